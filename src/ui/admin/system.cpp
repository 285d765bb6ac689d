// The console's health tabs: the service's smoke test and the published releases, the recent
// playback failures of the server, and the crash reports the desktop clients sent, with their
// log and dump.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "service/account.hpp"
#include "ui/admin.hpp"
#include "ui/admin/internal.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::admin {

namespace {
// Shows the health of the service in three tabs, each turning loosely shaped JSON into cards.
// system_tab draws the smoke test from its own request state, then the releases from the console's
// data or from the error kept for each of them. playback_tab and crashes_tab take a list, answer
// an empty one with a notice, and otherwise draw a table or one card per report. The helpers above
// the tabs turn dates, releases and failure codes into text and never draw. Buttons only call into
// app; the tabs store nothing.
constexpr Color kPass = Color::hex(0x1DB954), kCritical = Color::hex(0xE74C3C), kDegraded = Color::hex(0xE67E22),
                kCrashLine = Color::hex(0xED4245);

// One line of text at the layout's cursor.
void line(Ui& ui, const FontId& f, Color c, std::string_view text) {
  const Rect r = ui.allocate_space({ui.available_width(), css::line_h(ui, f)});
  css::text_mid(ui, f, c, text, r.min.x, r.center().y, r.width());
}

// Takes 13 in height: the rule of 1 with 6 on either side.
void separator(Ui& ui, const theme::Palette& pal) {
  ui.add_space(6);
  const Rect r = ui.allocate_space({ui.available_width(), 1});
  css::hline(ui, pal.border, r.min.x, r.max.x, r.min.y);
  ui.add_space(6);
}

// "{} {}{}" count lines of the playback and crash tabs.
std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

// A value that does not convert to a time gives an empty text, which leaves the cell blank.
std::string when(const api::Json& v) {
  const auto ms = ::account::to_ms(v);
  return ms ? ::account::fr_datetime(*ms) : std::string();
}
}  // namespace

// Version "1.2.3" with a size of 52428800 bytes gives "v1.2.3 · 50,0 Mo". Null and an empty object
// both count as no release; any other value that is not an object gives the bare "v".
std::string release_text(const api::Json& release) {
  if (release.is_null() || (release.is_object() && release.empty())) return "aucune";
  if (!release.is_object()) return "v";
  api::Json version = member(release, "versionName");
  if (version.is_null()) version = member(release, "version");
  // A version that is not text is written as its JSON, so the number 42 reads "v42".
  std::string text = version.is_null() ? std::string() : version.is_string() ? version.get<std::string>() : version.dump();
  std::string size;
  const api::Json s = member(release, "size");
  if (s.is_number()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " · %.1f Mo", s.get<double>() / 1048576.0);
    size = buf;
    // Applied to the size alone, before the parts are joined, so that the dots of the version
    // number stay.
    std::replace(size.begin(), size.end(), '.', ',');
  }
  return "v" + text + size;
}

// Codes are compared exactly, including case. A code outside the table is returned as it came, so
// a new one still shows something; a value that is not text gives an empty cause.
std::string failure_cause(const api::Json& reason) {
  if (!reason.is_string()) return {};
  const std::string r = reason.get<std::string>();
  static const std::pair<const char*, const char*> kCauses[] = {
      {"failed", "Échec d'extraction"}, {"blocked", "Extraction refusée (YouTube)"}, {"age", "Vérification d'âge"},
      {"region", "Bloqué dans la région"}, {"private", "Privé"}, {"removed", "Supprimé"}};
  for (const auto& [code, text] : kCauses)
    if (r == code) return text;
  return r;
}

void system_tab(Ui& ui, app::App& app, const api::Json& console) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId head = kit::bold(16);
  card(ui, app, "smoke", [&](Ui& c) {
    const std::string run_icon = icon::play;
    const Vec2 bs = abtn_size(c, run_icon, "Lancer");
    const Rect row = c.allocate_space({c.available_width(), std::max(css::line_h(c, head), bs.y)});
    glyph_text(c, icon::heart_pulse, 16, "Smoke test", head, pal.text, row.min.x, row.center().y);
    const auto& smoke = app.admin.admin_smoke;
    // The button is left out while a test runs, so a second one cannot be started from here. The
    // row was sized with the button in mind and keeps its height.
    if (!smoke.is_loading()) {
      const Rect b({row.max.x - bs.x, row.center().y - bs.y / 2}, {row.max.x, row.center().y + bs.y / 2});
      if (abtn(c, app, run_icon, "Lancer", pal.accent_text, b).clicked) app.admin_smoke();
    }
    css::block_text(c, FontId::proportional(13), pal.text_secondary,
                    "Vérifie yt-dlp, l'accès disque (data + cache) et la résolution d'un flux YouTube de bout en bout.");
    c.add_space(8);
    // The states are taken in turn: not asked, running, failed, and only then is the value read.
    // Each return leaves this card's content only; the releases card below is still drawn.
    if (smoke.is_not_asked()) return;
    if (smoke.is_loading()) {
      const FontId f = FontId::proportional(13);
      const Rect r = c.allocate_space({c.available_width(), std::max(css::line_h(c, f), 14.0f)});
      kit::spinner(c, pal.text_secondary, {r.min.x + 7, r.center().y}, 14);
      css::text_mid(c, f, pal.text_secondary, "Test en cours… (jusqu'à ~30 s)", r.min.x + 22, r.center().y, INFINITY);
      return;
    }
    if (const std::string* failure = smoke.failure()) {
      css::block_text(c, FontId::proportional(13), kCritical, *failure);
      return;
    }
    const api::Json& report = *smoke.value();
    // The verdict is the report's own flag and is not worked out from the checks listed under it.
    const bool ok = flag(report, "ok");
    line(c, kit::bold(14), ok ? kPass : kCritical,
         ok ? "Tous les systèmes critiques sont opérationnels" : "Un système critique est en panne");
    const api::Json checks = member(report, "checks");
    if (!checks.is_array()) return;
    for (const auto& check : checks) {
      separator(c, pal);
      const FontId nf = kit::semibold(13.5f), sf = kit::bold(13);
      const bool passed = flag(check, "ok"), critical = flag(check, "critical");
      // A passed check is OK whether or not it is critical; the critical flag only separates a red
      // failure from an orange degradation.
      const char* word = passed ? "OK" : critical ? "ÉCHEC" : "DÉGRADÉ";
      const Color colour = passed ? kPass : critical ? kCritical : kDegraded;
      const std::string name = str(check, "name");
      const Rect r = c.allocate_space({c.available_width(), css::line_h(c, nf)});
      css::text_mid(c, nf, pal.text, name, r.min.x, r.center().y, r.width());
      // The word starts 10 after the measured width of the name, so it follows names of different
      // lengths instead of forming a column.
      css::text_mid(c, sf, colour, word, r.min.x + css::width(c, name, nf) + 10, r.center().y, INFINITY);
      const std::string detail = str(check, "detail");
      if (!detail.empty()) css::block_text(c, FontId::proportional(12), pal.text_secondary, detail);
    }
  });

  card(ui, app, "releases", [&](Ui& c) {
    const Rect title = c.allocate_space({c.available_width(), css::line_h(c, head)});
    glyph_text(c, icon::mobile_screen_button, 16, "Versions publiées", head, pal.text, title.min.x, title.center().y);
    c.add_space(8);
    const FontId f = FontId::proportional(13.5f);
    // A release whose request failed shows the error's words in place of "aucune".
    const auto& failed = app.admin.admin_failed;
    auto row = [&](const std::string& platform, const std::string& text, Color colour) {
      const Rect r = c.allocate_space({c.available_width(), css::line_h(c, f) + 4});
      css::text_mid(c, f, pal.text_secondary, platform, r.min.x, r.center().y, r.width() / 2);
      css::text_right(c, f, colour, text, r.max.x, r.center().y);
    };
    // The same key names the release in the console and its error in failed, and the error is
    // looked up first.
    auto release_row = [&](const std::string& platform, const char* key) {
      if (auto it = failed.find(key); it != failed.end()) row(platform, it->second, pal.error);
      else row(platform, release_text(member(console, key)), pal.text);
    };
    release_row("Android", "androidRelease");
    release_row("Wear OS", "wearRelease");
    release_row("Nintendo 3DS", "threedsRelease");
    // One request brings all the desktop builds, so its failure takes a single row and ends the
    // card.
    if (auto it = failed.find("downloads"); it != failed.end()) {
      row("Bureau", it->second, pal.error);
      return;
    }
    // The list sits one level down, in a member of the same name.
    const api::Json downloads = member(member(console, "downloads"), "downloads");
    if (downloads.is_array())
      for (const auto& d : downloads) {
        const std::string os = str(d, "os");
        // These two platforms already have rows of their own above; the others are listed as
        // desktop builds.
        if (os == "android" || os == "3ds") continue;
        row("Bureau (" + os + ")", release_text(d), pal.text);
      }
  });
}

void playback_tab(Ui& ui, app::App& app, const api::Json& failures) {
  const theme::Palette& pal = app.appearance.palette;
  if (failures.empty()) {
    widgets::empty_state(ui, app, "Aucun échec de lecture récent depuis le dernier démarrage du serveur.");
    return;
  }
  const std::size_t n = failures.size();
  css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                  std::to_string(n) + " échec" + plural(n) + " depuis le dernier démarrage, le plus récent d'abord.");
  ui.add_space(10);
  card(ui, app, "failures", [&](Ui& c) {
    const Color hc = pal.text_secondary;
    table_row(c, {{"Quand", 150, hc}, {"Titre", 120, hc}, {"Cause", 170, hc}, {"Compte", 120, hc}, {"Détail", 380, hc}});
    separator(c, pal);
    // Rows of one height: those out of view only take their place.
    const Rect clip = c.clip_rect();
    for (const auto& f : failures) {
      const float y = c.cursor().y;
      // The 18 must equal the height table_row allocates, or the rows would shift as they scroll.
      // With a clip from 100 to 400, a row at 81 ends at 99 and is skipped, while one at 82
      // touches the edge and is drawn.
      if (y > clip.max.y || y + 18 < clip.min.y) {
        c.add_space(18);
        continue;
      }
      std::string account = str(f, "username");
      if (account.empty()) account = "-";
      table_row(c, {{when(member(f, "at")), 150, pal.text},
                    {str(f, "videoId"), 120, pal.accent_text},
                    {failure_cause(member(f, "reason")), 170, pal.text},
                    {account, 120, pal.text},
                    {str(f, "detail"), 380, pal.text_secondary}});
    }
  });
}

void crashes_tab(Ui& ui, app::App& app, const api::Json& reports) {
  const theme::Palette& pal = app.appearance.palette;
  if (reports.empty()) {
    widgets::empty_state(ui, app,
                         "Aucun plantage reçu. L'application de bureau envoie ici ses plantages au lancement suivant.");
    return;
  }
  const std::size_t n = reports.size();
  css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                  std::to_string(n) + " rapport" + plural(n) +
                      ", le plus récent d'abord. Ouvrez le fichier de plantage dans WinDbg avec les symboles de la "
                      "même version.");
  ui.add_space(10);
  // Cards are keyed by position, not by report: "crash-0", "crash-1" and so on. The counter moves
  // once per report.
  std::size_t index = 0;
  for (const auto& report : reports) {
    const std::string id = id_of(report);
    card(ui, app, "crash-" + std::to_string(index++), [&](Ui& c) {
      const std::string del = icon::trash, log = icon::file_lines, dump = icon::download;
      const Vec2 s1 = abtn_size(c, del, ""), s2 = abtn_size(c, log, "Journal"), s3 = abtn_size(c, dump, ".dmp");
      // The 12 is the two gaps of 6 that place leaves between the three buttons.
      const float buttons_w = s1.x + s2.x + s3.x + 12;
      const FontId f1 = kit::semibold(14), f2 = FontId::proportional(12.5f), f3 = FontId::proportional(12);
      const float h1 = css::line_h(c, f1), h2 = css::line_h(c, f2), h3 = css::line_h(c, f3);
      // One labelled button stands for all three, since abtn_size never makes an icon-only button
      // taller than a labelled one.
      const Rect row = c.allocate_space({c.available_width(), std::max(h1 + h2 + h3, s2.y)});
      // The text takes what the buttons leave, less a gap of 12: a row of 800 with 204 of buttons
      // gives 584. The floor of 0 keeps a narrow window from yielding a negative width.
      const float tw = std::max(0.0f, row.width() - buttons_w - 12);
      std::string where = str(report, "code");
      const std::string address = str(report, "address");
      // Code and address are joined when both exist and either stands alone otherwise; the kind is
      // used only when both are empty.
      if (!address.empty()) where = where.empty() ? address : where + " à " + address;
      if (where.empty()) where = str(report, "kind");
      // The three lines are centred as one block. Heights of 18, 16 and 14 around a centre of 40
      // start at 16 and have their middles at 25, 42 and 57.
      const float top = row.center().y - (h1 + h2 + h3) / 2;
      css::text_mid(c, f1, pal.text, when(member(report, "receivedAt")) + " · v" + str(report, "version"), row.min.x,
                    top + h1 / 2, tw);
      css::text_mid(c, f2, kCrashLine, where, row.min.x, top + h1 + h2 / 2, tw);
      css::text_mid(c, f3, pal.text_secondary, str(report, "system") + " · " + str(report, "machine"), row.min.x,
                    top + h1 + h2 + h3 / 2, tw);
      const float cy = row.center().y;
      float x = row.max.x;
      // Works from the right edge to the left, so the order of the calls is the order on screen
      // reversed. With the edge at 800, a button of 32 takes 768 to 800 and the next one ends at
      // 762.
      auto place = [&](Vec2 s) {
        const Rect r({x - s.x, cy - s.y / 2}, {x, cy + s.y / 2});
        x -= s.x + 6;
        return r;
      };
      const Response d = abtn(c, app, del, "", std::nullopt, place(s1));
      // The button has no label, so the tooltip is what names it.
      c.tooltip(d, "Supprimer");
      if (d.clicked) app.admin_ask(Act{Act::Kind::DeleteCrash, id}, "");
      // Encoded because the id becomes one segment of the request path.
      const std::string path = "/api/admin/crash-reports/" + ::account::urlencode(id);
      if (abtn(c, app, log, "Journal", std::nullopt, place(s2)).clicked)
        app.download_file(path + "/log", "crash-" + id + ".log");
      if (abtn(c, app, dump, ".dmp", std::nullopt, place(s3)).clicked)
        app.download_file(path + "/dump", "crash-" + id + ".dmp");
    });
  }
}

}  // namespace ui::admin
