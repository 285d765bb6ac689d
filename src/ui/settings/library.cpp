// The library-side cards: importing from other platforms, cleaning the library, moving one's
// data in and out, the music archive, the podcast feed and the Subsonic credentials.
#include "applog.hpp"
#include "platform.hpp"
#include "ui/settings/internal.hpp"
#include "ui/side.hpp"

namespace ui::settings {
namespace {

struct Platform {
  const char* name;
  std::uint32_t fill, hover, text;
  const char* icon;
};
constexpr Platform kPlatforms[] = {{"Spotify", 0x1db954, 0x1ed760, 0x000000, "\xEF\x86\xBC"},
                                   {"Deezer", 0xa238ff, 0xb75bff, 0xffffff, "\xEE\x81\xB7"},
                                   {"YouTube Music", 0xff0033, 0xff3358, 0xffffff, "\xEF\x85\xA7"}};

}  // namespace

void platform_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.palette;
  describe(ui, pal, "Connectez une plateforme pour importer vos playlists automatiquement.");
  // PLATFORM-IMPORT: the running import (screen A) and the waiting or listed link state with
  // ui::settings::platform_list (screen B) go before the idle screen, once App holds them.
  const float w = std::max((ui.available_width() - 20) / 3, 130.0f);
  const FontId font = bold(14);
  const float h = std::max(css::line_h(ui, font), 18.0f) + 20;
  const Vec2 sizes[] = {{w, h}, {w, h}, {w, h}};
  const std::vector<Rect> at = flow(ui, sizes, 10, 10);
  for (std::size_t i = 0; i < std::size(kPlatforms); ++i) {
    const Platform& p = kPlatforms[i];
    const Response r = ui.interact(at[i], ui.id().with("platform").with(p.name), Sense::Click);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const Rect b = r.hovered ? Rect::from_center_size(at[i].center(), at[i].size() * 1.02f) : at[i];
    ui.painter().rect_filled(b, sq(24), Color::hex(r.hovered ? p.hover : p.fill));
    const Color text = Color::hex(p.text);
    const float iw = css::icon_w(ui, p.icon, 18), tw = css::width(ui, p.name, font);
    const float x0 = b.center().x - (iw + 10 + tw) / 2;
    css::icon_left(ui, p.icon, text, x0, b.center().y, 18);
    css::text_mid(ui, font, text, p.name, x0 + iw + 10, b.center().y, INFINITY);
    if (r.clicked) {
      // PLATFORM-IMPORT: App::connect_platform(i), once the platform import exists.
    }
  }
  ui.add_space(12);
  const FontId or_f = prop(13);
  const Rect div = css::row(ui, css::line_h(ui, or_f));
  const Rect t = css::text_center(ui, or_f, Color::hex(0x888888), "ou", div.center().x, div.center().y);
  const float px = css::hairline(ui);
  css::hline(ui, Color::hex(0x444444), div.min.x, t.min.x - 12, div.center().y - px / 2);
  css::hline(ui, Color::hex(0x444444), t.max.x + 12, div.max.x, div.center().y - px / 2);
  ui.add_space(12);
  css::Btn exportify = button("\xEF\x95\xAF", "Importer un export Exportify (.csv ou .zip)", false);
  exportify.left = true;
  const Vec2 es = exportify.measure(ui);
  const Rect er = css::row(ui, es.y);
  if (exportify.paint(ui, pal, er).clicked) {
    // PLATFORM-IMPORT: App::import_exportify, once the Exportify import exists.
  }
  ui.add_space(8);
  const Span spans[] = {
      {prop(12), "Exportez vos playlists Spotify sur ", 0, pal.text_secondary},
      {semibold(12), "exportify.app", 1, pal.accent_text},
      {prop(12),
       " : « Export All » donne un .zip avec toutes les playlists et vos titres likés, ou exportez-les une par une en "
       ".csv. Importez ensuite le fichier ici.",
       0, pal.text_secondary}};
  if (rich(ui, spans, false)) platform::open_url("https://exportify.app/");
  ui.add_space(16);
}

void cleanup_section(Ui& ui, app::App& app) {
  describe(ui, app.palette,
           "Repère les titres qui ne se lisent plus, les doublons, les pochettes manquantes et les playlists vides. Rien "
           "n'est modifié avant votre validation, et tout s'annule.");
  // REPAIR: "Annuler la réparation" (App::undo_repair) joins while the repair's undo deadline
  // lies ahead, once the repair tool exists.
  if (one_button(ui, app.palette, button("\xEF\x80\x82", "Analyser ma bibliothèque", false))) {
    // REPAIR: App::open_repair, once the repair tool exists.
  }
}

void transfer_section(Ui& ui, app::App& app) {
  describe(ui, app.palette, "Transférez vos playlists et titres likés");
  const css::Btn list[] = {button("\xEF\x80\x99", "Exporter mes données", false),
                           button("\xEF\x82\x93", "Importer des données", false)};
  if (auto i = buttons(ui, app.palette, list)) {
    // TRANSFER: App::export_data (0) and App::import_data (1), once the data transfer exists.
    (void)i;
  }
}

bool archive_shown(const app::App&) {
  // EXPORT-OFFER: true once App::poll_library_export found the service offering the archive.
  return false;
}

void archive_section(Ui& ui, app::App& app) {
  describe(ui, app.palette,
           "Une archive ZIP avec vos titres likés et ceux de vos playlists, un fichier par titre, et une liste par "
           "playlist (.m3u8) qui s'ouvre dans VLC, foobar2000 ou tout autre lecteur. La préparation peut prendre du "
           "temps : l'archive reste ensuite disponible 24 heures.");
  // EXPORT: the ready, progress and idle states of App's library export, once it exists.
}

void podcast_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.palette;
  describe(ui, pal,
           "Écoutez vos titres likés depuis VLC ou toute autre application compatible podcasts RSS. Copiez le lien "
           "ci-dessous et collez-le dans votre lecteur.");
  if (!app.podcast_token) {
    css::block_text(ui, prop(14), pal.text_secondary.faded(0.5f), "Impossible de charger le lien podcast.");
    ui.add_space(16);
    return;
  }
  const std::string link = applog::fill("{}/podcast?token={}", {side::kWebOrigin, *app.podcast_token});
  if (readonly(ui, pal, "podcast-rss", link, "Copier le lien")) {
    ui.ctx().copy_text(link);
    app.toast("Lien copié dans le presse-papiers");
  }
  ui.add_space(8);
  css::block_text(ui, prop(12), pal.text_secondary.faded(0.75f),
                  "Collez ce lien dans VLC (Visionneuse > Podcasts > +) ou tout lecteur compatible RSS.");
  ui.add_space(16);
}

void subsonic_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.palette;
  describe(ui, pal,
           "Il n'existe pas encore d'application Onmira sur iPhone. En attendant, le serveur parle le protocole "
           "Subsonic : n'importe quelle application compatible (Amperfy, substreamer, play:Sub, iSub) devient un "
           "lecteur Onmira, avec vos titres aimés, vos playlists et vos paroles.");
  if (!app.subsonic) {
    css::block_text(ui, prop(14), pal.text_secondary.faded(0.5f), "Impossible de charger l'accès Subsonic.");
    ui.add_space(16);
    return;
  }
  const models::SubsonicAccess& s = *app.subsonic;
  if (!s.enabled) {
    if (one_button(ui, pal, button("\xEF\x82\x84", "Générer mes identifiants", true, 32))) app.subsonic_toggle(true);
    return;
  }
  const std::pair<const char*, const std::string*> fields[] = {
      {"Adresse du serveur", &s.serverUrl}, {"Nom d'utilisateur", &s.username}, {"Mot de passe", &s.password}};
  std::optional<std::string> copied;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    css::block_text(ui, prop(12), pal.text_secondary, fields[i].first);
    ui.add_space(4);
    if (readonly(ui, pal, fields[i].first, *fields[i].second, "Copier", i == 2)) copied = *fields[i].second;
    ui.add_space(i < 2 ? 10 : 12);
  }
  if (copied) {
    ui.ctx().copy_text(*copied);
    app.toast("Copié dans le presse-papiers");
  }
  css::block_text(ui, prop(12), pal.text_secondary.faded(0.75f),
                  "Dans votre application, choisissez « Subsonic » ou « Navidrome » comme type de serveur, puis "
                  "recopiez ces trois champs. Le mot de passe ne sert qu'à la lecture : il ne donne accès ni à votre "
                  "compte, ni à vos amis, ni à la boutique.");
  ui.add_space(16);
  const css::Btn list[] = {button("\xEF\x8B\xB1", "Regénérer", false), button("\xEF\x81\x9E", "Révoquer l'accès", false)};
  if (auto i = buttons(ui, pal, list)) app.subsonic_toggle(*i == 0);
}

}  // namespace ui::settings
