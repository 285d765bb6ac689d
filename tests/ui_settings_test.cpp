// The settings page driven through a headless context against a loopback service: the row
// widgets' values and bounds, the theme, accent and custom-theme choices, transparent mode's
// one save per drag, the listening cards, the privacy and local switches, the concert
// preferences and the Subsonic and cache actions with their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/app.hpp"
#include "desktop/images.hpp"
#include "support/test_server.hpp"
#include "support/settings_view.hpp"
#include "theme/custom.hpp"
#include "ui/settings.hpp"

using namespace testing_support;
using ui::Id;
using ui::Rect;
using ui::Vec2;

namespace {

// ---- Pure helpers -----------------------------------------------------------------------------

TEST(SettingsHelpers, SizesTextsAndSteps) {
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "1 Mo"}, {1, "1 Mo"}, {5242880, "5 Mo"}, {1073741823, "1023 Mo"}, {1073741824, "1,0 Go"}, {1610612736, "1,5 Go"}};
  for (const auto& [n, text] : sizes) EXPECT_EQ(ui::settings::bytes(n), text) << n;

  EXPECT_EQ(ui::settings::glass_intensity(0), 0);
  EXPECT_EQ(ui::settings::glass_intensity(1), 200);
  EXPECT_EQ(ui::settings::glass_intensity(0.151f), 30);
  EXPECT_EQ(ui::settings::glass_intensity(-3), 0);

  EXPECT_EQ(ui::settings::gain_label(12), "+12");
  EXPECT_EQ(ui::settings::gain_label(0), "0");
  EXPECT_EQ(ui::settings::gain_label(-12), "\xE2\x88\x92" "12");
  EXPECT_EQ(ui::settings::eq_preset_of({4, 2, -1, 2, 4}).value_or(99), 4u);  // Rock
  EXPECT_EQ(ui::settings::eq_preset_of({0, 0, 0, 0, 0}).value_or(99), 0u);  // Plat
  EXPECT_FALSE(ui::settings::eq_preset_of({1, 0, 0, 0, 0}));

  EXPECT_EQ(ui::settings::shown_email(std::nullopt), "Aucune");
  EXPECT_EQ(ui::settings::shown_email("zoe@box.invalid"), "Aucune");
  EXPECT_EQ(ui::settings::shown_email("zoe@host.local"), "Aucune");
  EXPECT_EQ(ui::settings::shown_email("zoe@hostlocal"), "zoe@hostlocal");

  // Discord's default avatar: the id shifted right by 22 bits, modulo 6.
  EXPECT_EQ(ui::settings::discord_default_avatar("80351110224678912"), (80351110224678912ull >> 22) % 6);
  EXPECT_EQ(ui::settings::discord_default_avatar("abc"), 0u);
}

TEST(SettingsHelpers, ThemeListAndCustomColours) {
  EXPECT_EQ(ui::settings::theme_list({}).size(), 15u);
  EXPECT_EQ(ui::settings::theme_list({}).back().id, "custom");
  theme::site::ThemeDef a{"site-a", "A", {}, false, false}, b{"site-b", "B", {}, false, true};
  const std::vector<theme::site::ThemeDef> two_a{a, a}, a_b{a, b};
  auto unlisted = ui::settings::theme_list(two_a);
  EXPECT_EQ(unlisted.size(), 3u);  // none listed: all of them, then custom
  auto listed = ui::settings::theme_list(a_b);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, "site-b");
  EXPECT_EQ(listed[0].def, &a_b[1]);  // each tile knows its definition: no search per tile
  EXPECT_EQ(listed[1].def, nullptr);

  // Swatches: the table's colours; a site theme's own, falling back when unreadable; under the
  // terminal look every border is the palette's, but a prompt keeps its theme's colour.
  theme::Palette dark = theme::Palette::of("dark", {}), term = dark;
  term.term = true;
  term.border = ui::Color::hex(0x444444);
  theme::site::ThemeDef s{"site-s", "S", {{"--bg", "#102030"}, {"--primary", "rouge"}}, false, true};
  struct Row {
    const char* id;
    const theme::Palette* pal;
    std::uint32_t fill, border;
    std::optional<std::uint32_t> prompt;
  };
  for (const Row& r : {Row{"forest", &dark, 0x0d1f0d, 0x1a3a1a, {}}, Row{"spt-nord", &dark, 0x2e3440, 0x88c0d0, 0x88c0d0},
                       Row{"spt-nord", &term, 0x2e3440, 0x444444, 0x88c0d0}, Row{"site-s", &dark, 0x102030, 0x333333, {}},
                       Row{"nope", &term, 0x121212, 0x444444, {}}}) {
    const auto look = ui::settings::swatch_look(r.id, std::string_view(r.id) == s.id ? &s : nullptr, *r.pal);
    EXPECT_EQ(look.fill, ui::Color::hex(r.fill)) << r.id;
    EXPECT_EQ(look.border, ui::Color::hex(r.border)) << r.id;
    EXPECT_EQ(look.prompt, r.prompt ? std::optional(ui::Color::hex(*r.prompt)) : std::nullopt) << r.id;
  }

  // Unreadable stored values fall back to each field's default.
  const auto c = theme::custom_colours(api::Json{{"primary", "#ff0000"}, {"bg", 12}, {"text", "nope"}});
  EXPECT_EQ(c[0], ui::Color::hex(0xff0000));
  EXPECT_EQ(c[1], ui::Color::hex(0x121212));
  EXPECT_EQ(c[3], ui::Color::hex(0xffffff));
  // A translucent colour is written opaque, six lower-case digits.
  EXPECT_EQ(theme::hex(ui::Color{0xAB, 0x0C, 0xEF, 0x80}), "#ab0cef");
  EXPECT_EQ(theme::custom_object(theme::custom_colours(std::nullopt)).dump(),
            R"({"bg":"#121212","primary":"#1db954","surface":"#282828","text":"#ffffff"})");
}

TEST(SettingsHelpers, RichTextBreaksBetweenWordsOnly) {
  // Every character 10 points wide.
  auto measure = [](std::size_t, std::string_view t) { return 10.0f * static_cast<float>(t.size()); };
  auto lines_of = [&](std::vector<ui::settings::Span> spans, float w) {
    std::vector<std::string> out;
    for (const auto& line : ui::settings::rich_lines(spans, w, measure)) {
      std::string s;
      for (const auto& p : line) s += p.second + "|";
      out.push_back(s);
    }
    return out;
  };
  const ui::FontId f = ui::FontId::proportional(14);
  // A compound breaks after its hyphen; a code with a digit after it does not.
  EXPECT_EQ(lines_of({{f, "porte-clé", 0, {}}}, 60), (std::vector<std::string>{"porte-|", "clé|"}));
  EXPECT_EQ(lines_of({{f, "A-1", 0, {}}}, 20), (std::vector<std::string>{"A-1|"}));
  // A word spread over two spans stays whole; the trailing space may hang past the edge.
  EXPECT_EQ(lines_of({{f, "ab ", 0, {}}, {f, "cd", 0, {}}, {f, ".", 1, {}}}, 50),
            (std::vector<std::string>{"ab |", "cd|.|"}));
  EXPECT_EQ(lines_of({{f, "ab ", 0, {}}}, 20), (std::vector<std::string>{"ab |"}));
  // 0.05 over the width still fits; more wraps.
  EXPECT_EQ(lines_of({{f, "ab cd", 0, {}}}, 49.96f).size(), 1u);
  EXPECT_EQ(lines_of({{f, "ab cd", 0, {}}}, 49.9f).size(), 2u);
  // Empty spans still make one line.
  EXPECT_EQ(lines_of({{f, "", 0, {}}}, 100).size(), 1u);
}

// ---- The page -------------------------------------------------------------------------------------

class SettingsPage : public SettingsView {
 public:
  void routes() override {
    srv.on("GET", "/api/concerts", [this](const Request&) { return Reply::json(concerts_reply); });
    srv.on("PUT", "/api/concerts/location", [this](const Request&) { return Reply::json(save_reply, save_status); });
  }
  // What reached the account settings once the writer has nothing left to send: each key's
  // values in the order the service saw them, and the bodies.
  std::map<std::string, std::vector<api::Json>> sent() {
    EXPECT_TRUE(until([&] { return a->settings_out.sending.empty() && a->settings_out.waiting.empty(); }));
    std::map<std::string, std::vector<api::Json>> out;
    for (const auto& body : bodies())
      for (auto& [k, v] : body.items()) out[k].push_back(v);
    return out;
  }
  std::vector<api::Json> bodies() {
    std::vector<api::Json> out;
    for (const auto& r : requests("/api/settings"))
      if (r.method == "PUT") out.push_back(api::Json::parse(r.body));
    return out;
  }
  static std::vector<api::Json> vals(std::initializer_list<api::Json> l) { return l; }

  std::string concerts_reply = R"({"configured":true,"location":null})";
  std::string save_reply = "{}";
  int save_status = 200;
};

// The site's themes on their way, then failed: the card says so above the tiles, which still
// apply; its retry asks the stylesheet again, whose answer takes the notice away.
TEST_F(SettingsPage, SiteThemesLoadingAndFailedAboveTheTiles) {
  using L = app::SignedInLoad;
  const Id tile = in_card("Thème").with("theme").with("dark");
  a->loads.asked = {L::Themes};
  frames();
  EXPECT_TRUE(shows("Chargement des thèmes du site…"));
  EXPECT_TRUE(has(tile));
  a->loads.failed[L::Themes] = "Serveur injoignable (Connection Failed)";
  frames();
  EXPECT_TRUE(shows("Serveur injoignable (Connection Failed)"));
  EXPECT_FALSE(shows("Chargement des thèmes du site…"));
  EXPECT_TRUE(has(tile));
  srv.on("GET", "/styles.css", Reply::text(R"([data-theme="ocean"] { --bg: #0a1520; })", 200, "text/css"));
  srv.on("GET", "/", Reply::text("", 200, "text/html"));
  ASSERT_TRUE(press("Thème", "Réessayer"));
  ASSERT_TRUE(drawn_until([&] { return a->loads.has_arrived(L::Themes); }));
  frames();
  EXPECT_EQ(srv.count("GET", "/styles.css"), 1u);
  EXPECT_FALSE(shows("Serveur injoignable"));
  EXPECT_FALSE(shows("Chargement des thèmes du site…"));
  EXPECT_TRUE(has(in_card("Thème").with("theme").with("ocean")));
}

TEST_F(SettingsPage, ThemeTilesAndCustomEditor) {
  frames();
  const Id card = in_card("Thème");
  ASSERT_TRUE(click(card.with("theme").with("dark")));  // the current theme: nothing
  EXPECT_TRUE(sent().empty());
  ASSERT_TRUE(click(card.with("theme").with("forest")));
  EXPECT_EQ(a->appearance.theme, "forest");
  EXPECT_EQ(a->prefs.theme, "forest");
  // Under forest the accents are dimmed and take no click.
  ASSERT_TRUE(click(card.with("accent").with("Bleu")));
  EXPECT_FALSE(a->appearance.accent);
  ASSERT_TRUE(click(card.with("theme").with("light")));
  ASSERT_TRUE(click(card.with("accent").with("Bleu")));
  EXPECT_EQ(a->appearance.accent, "bleu");
  ASSERT_TRUE(click(card.with("accent").with("Couleur du thème")));
  EXPECT_FALSE(a->appearance.accent);
  auto got = sent();
  EXPECT_EQ(got["theme"], vals({"forest", "light"}));
  EXPECT_EQ(got["accent"], vals({"bleu", nullptr}));

  // The custom tile opens and closes the editor; its fields start from the defaults.
  EXPECT_FALSE(ctx.widget_rect(card.with("color").with("Fond")));
  ASSERT_TRUE(click(card.with("theme").with("custom")));
  EXPECT_TRUE(ctx.widget_rect(card.with("color").with("Fond")));
  ASSERT_TRUE(click(card.with("theme").with("custom")));
  EXPECT_FALSE(ctx.widget_rect(card.with("color").with("Fond")));

  a->apply_custom_theme(theme::custom_colours(std::nullopt));
  EXPECT_EQ(a->appearance.theme, "custom");
  EXPECT_EQ(toast(), "Thème personnalisé appliqué");
  got = sent();
  EXPECT_EQ(got["theme"].back(), "custom");
  EXPECT_EQ(got["customTheme"], vals({api::Json::parse(R"({"bg":"#121212","primary":"#1db954","surface":"#282828","text":"#ffffff"})")}));
  frames();
  EXPECT_TRUE(ctx.widget_rect(card.with("color").with("Fond")));  // stays open under "custom"
}

// The page in a column whose width changes under the same toolkit memory, as a smaller window
// or the side panel opened gives it: the theme tiles and the disliked chips are placed again
// at each width, every one inside its card, their wrapped rows the flow's gap apart.
TEST_F(SettingsPage, FlowsFollowTheWidthTheirCardHas) {
  float width = 1200;
  draw = [&](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::Ui column(c, root.id(), Rect({0, 0}, {width, root.max_rect().max.y}), root.painter());
    ui::settings::show(column, *a);
  };
  models::Dislikes d;
  for (int i = 0; i < 24; ++i) d.tracks.push_back({"t" + std::to_string(i), "Titre écarté " + std::to_string(i), "Léa", ""});
  a->account_settings.dislikes = app::Loadable<models::Dislikes>::ready(d);
  constexpr float kCardInset = 24, kTileGap = 12, kChipH = 30, kChipGap = 6;
  // The distinct tops of the rectangles' rows, and each row's bottom.
  auto rows_of = [](const std::vector<Rect>& rs) {
    std::map<float, float> rows;
    for (const Rect& r : rs) rows[std::round(r.min.y * 4) / 4] = std::max(rows[std::round(r.min.y * 4) / 4], r.max.y);
    return rows;
  };
  for (const float w : {1200.0f, 560.0f, 900.0f, 420.0f}) {
    width = w;
    frames();
    const std::string at = "at " + std::to_string(int(w));
    std::vector<Rect> tiles;
    for (const ui::settings::ThemeTile& t : ui::settings::theme_list(a->appearance.site_themes)) {
      const std::optional<Rect> r = ctx.widget_rect(in_card("Thème").with("theme").with(t.id));
      ASSERT_TRUE(r) << t.id << " " << at;
      EXPECT_GE(r->min.x, kCardInset - 0.5f) << t.id << " " << at;
      EXPECT_LE(r->max.x, w - kCardInset + 0.5f) << t.id << " runs out of the card " << at;
      tiles.push_back(*r);
    }
    const auto rows = rows_of(tiles);
    EXPECT_GE(rows.size(), 2u) << at;
    for (auto it = rows.begin(); std::next(it) != rows.end(); ++it)
      EXPECT_NEAR(std::next(it)->first - it->second, kTileGap, 0.5f) << "the tiles' rows " << at;
    // A chip's restore button stands at its right end, on its middle.
    std::vector<float> mids;
    for (const auto& t : d.tracks) {
      const std::optional<Rect> b = ctx.widget_rect(in_card("Suggestions écartées").with("css-btn").with("undislike-" + t.id));
      ASSERT_TRUE(b) << t.id << " " << at;
      EXPECT_LE(b->center().x + 15, w - kCardInset + 0.5f) << t.id << " runs out of the card " << at;
      mids.push_back(std::round(b->center().y * 4) / 4);
    }
    std::sort(mids.begin(), mids.end());
    mids.erase(std::unique(mids.begin(), mids.end()), mids.end());
    EXPECT_GE(mids.size(), 2u) << at;
    for (std::size_t i = 1; i < mids.size(); ++i)
      EXPECT_NEAR(mids[i] - mids[i - 1], kChipH + kChipGap, 0.5f) << "the chips' rows " << at;
  }
}

TEST_F(SettingsPage, StyleAndGlassSaveOncePerGesture) {
  frames();
  const Id style = in_card("Style de l'interface");
  ASSERT_TRUE(click(style.with("ui-style").with("standard")));  // unset reads standard: nothing
  EXPECT_TRUE(sent().empty());
  ASSERT_TRUE(click(style.with("ui-style").with("8bit")));
  EXPECT_EQ(a->appearance.ui_style, "8bit");

  const Id glass = in_card("Mode transparent");
  EXPECT_FALSE(ctx.widget_rect(glass.with("range").with("glass")));  // off: toggle only
  ASSERT_TRUE(click(glass.with("toggle").with("Activer le mode transparent")));
  EXPECT_TRUE(a->appearance.glass.on);
  EXPECT_TRUE(a->appearance.palette.glass);
  frames();
  // Dragging the intensity from 100 to 30 sends one request, on release.
  const Rect r = rect(glass.with("range").with("glass"));
  ASSERT_GT(r.width(), 0);
  auto at = [&](float f) { return Vec2{r.min.x + 8 + f * (r.width() - 16), r.center().y}; };
  frame(at(0.5f), false);
  for (float f : {0.5f, 0.4f, 0.3f, 0.2f, 0.15f}) frame(at(f), true);
  EXPECT_EQ(a->appearance.glass.motion, 30);
  EXPECT_FALSE(sent().count("glassIntensity"));  // nothing during the drag
  frame(at(0.15f), false);
  frames(2);
  // The save goes out on a job: wait for the service to have it.
  ASSERT_TRUE(drawn_until([&] { return sent().count("glassIntensity") > 0; }));
  EXPECT_EQ(bodies().back(), api::Json::parse(R"({"glassColor":null,"glassIntensity":30.0})"));
  EXPECT_EQ(sent()["glassIntensity"].size(), 1u);
  // The far ends give 0 and 200.
  for (auto [x, want] : {std::pair{r.min.x - 20, 0.0f}, std::pair{r.max.x + 40, 200.0f}}) {
    frame(Vec2{r.min.x + 2, r.center().y}, false);
    frame(Vec2{r.min.x + 2, r.center().y}, true);
    frame(Vec2{x, r.center().y}, true);
    frame(Vec2{x, r.center().y}, true);
    frame(Vec2{x, r.center().y}, false);
    EXPECT_EQ(a->appearance.glass.motion, want);
  }

  // "Couleur" shows the swatches in the same frame; with no colour the ring follows --primary.
  ASSERT_TRUE(click(glass.with("glass-source").with("color")));
  EXPECT_EQ(a->appearance.glass.source, "color");
  ASSERT_TRUE(click(glass.with("glass-color").with(std::uint64_t{1})));
  EXPECT_EQ(a->appearance.glass.color, ui::Color::hex(0x2e86de));
  auto after = sent();
  EXPECT_EQ(after["glassSource"], vals({"color"}));
  EXPECT_EQ(after["glassColor"].back(), "#2e86de");
  EXPECT_EQ(after["uiStyle"], vals({"8bit"}));
}

TEST_F(SettingsPage, ListeningCards) {
  models::Dislikes d;
  for (int i = 0; i < 100; ++i) d.tracks.push_back({"t" + std::to_string(i), "Titre " + std::to_string(i), i == 0 ? "" : "Léa", ""});
  for (const char* n : {"A", "B", "C"}) d.artists.push_back({n});
  frames();
  EXPECT_FALSE(ctx.widget_rect(in_card("Suggestions écartées").with("css-btn").with("undislike-A")));
  a->account_settings.dislikes = app::Loadable<models::Dislikes>::ready(d);
  frames();
  // 3 artists then the first 60 tracks; a restore click reloads the list.
  const Id chips = in_card("Suggestions écartées").with("css-btn");
  for (const char* key : {"undislike-A", "undislike-C", "undislike-t0", "undislike-t59"})
    EXPECT_TRUE(ctx.widget_rect(chips.with(key))) << key;
  EXPECT_FALSE(ctx.widget_rect(chips.with("undislike-t60")));
  ASSERT_TRUE(click(chips.with("undislike-t3")));
  // The list fetched after the removal replaces this one (and moves the cards below it): wait
  // for it before clicking further down.
  ASSERT_TRUE(drawn_until([&] {
    const models::Dislikes* now = a->account_settings.dislikes.value();
    return srv.count("POST", "/api/radio/dislikes/remove") == 1 && !(now && now->tracks.size() == 100);
  }));
  EXPECT_EQ(requests("/api/radio/dislikes/remove")[0].body, R"({"id":"t3"})");

  // Quality: AUTO selected by default, a click on it sends nothing.
  const Id q = in_card("Qualité audio");
  ASSERT_TRUE(click(q.with("quality").with("auto")));
  EXPECT_FALSE(sent().count("quality"));
  ASSERT_TRUE(click(q.with("quality").with("low")));
  EXPECT_EQ(a->sound.quality, "low");
  EXPECT_EQ(toast(), "Qualité compressée");

  // Rock while the equaliser is off: the gains, the equaliser on, one engine update.
  a->prefs.eq_enabled = false;
  const Id eq = in_card("Égaliseur");
  ASSERT_TRUE(click(eq.with("eq").with("Rock")));
  EXPECT_EQ(a->prefs.eq_gains, (std::vector<float>{4, 2, -1, 2, 4}));
  EXPECT_TRUE(a->prefs.eq_enabled);
  EXPECT_TRUE(a->sound.eq_save_at.has_value());
  // A band dragged to the top gives +12, to the bottom −12.
  const Rect band = rect(eq.with("range").with("eq-0"));
  ASSERT_GT(band.height(), 100);
  for (auto [y, want] : {std::pair{band.min.y - 30, 12.0f}, std::pair{band.max.y + 30, -12.0f}}) {
    frame(band.center(), false);
    frame(band.center(), true);
    frame(Vec2{band.center().x, y}, true);
    frame(Vec2{band.center().x, y}, false);
    EXPECT_EQ(a->prefs.eq_gains[0], want);
  }
  // The loudness switch sends its setting and reaches the engine through apply_eq.
  a->sound.eq_save_at.reset();
  ASSERT_TRUE(click(in_card("Niveau sonore").with("toggle").with("Égaliser le volume entre les titres")));
  EXPECT_TRUE(a->prefs.normalize);
  EXPECT_TRUE(a->sound.eq_save_at.has_value());
  EXPECT_EQ(sent()["normalize"].front(), true);
}

TEST_F(SettingsPage, SwitchesSendOneRequestPerClick) {
  frames();
  ASSERT_TRUE(click(in_card("Confidentialité").with("toggle").with("Apparaître dans la recherche d'amis")));
  ASSERT_TRUE(click(in_card("Confidentialité")
                        .with("toggle")
                        .with("Montrer mes likes à mes amis (fil « Cette semaine chez vos amis »)")));
  EXPECT_TRUE(a->account_settings.discoverable);
  EXPECT_TRUE(a->account_settings.share_likes);
  ASSERT_TRUE(click(in_card("Artistes épinglés").with("toggle").with("Mode artistes épinglés uniquement")));
  EXPECT_TRUE(a->prefs.pinned_only);
  EXPECT_EQ(toast(), "Mode artistes épinglés activé");
  // The mini player is this device's alone.
  ASSERT_TRUE(click(in_card("Mini-lecteur flottant").with("toggle").with("Activer le mini-lecteur sur cet appareil")));
  EXPECT_TRUE(a->prefs.mini_player);
  auto got = sent();
  EXPECT_EQ(got["discoverable"], vals({true}));
  EXPECT_EQ(got["shareLikesWithFriends"], vals({true}));
  EXPECT_EQ(got["pinnedOnly"], vals({true}));
  EXPECT_EQ(got.size(), 3u);  // nothing for the mini player
  frames();  // the page as it is after the answers
  ASSERT_TRUE(click(in_card("Artistes épinglés").with("toggle").with("Mode artistes épinglés uniquement")));
  EXPECT_FALSE(a->prefs.pinned_only);
  EXPECT_EQ(toast(), "Mode artistes épinglés désactivé");
}

TEST_F(SettingsPage, ConcertPreferences) {
  // Before the service answers, the form offers France and 100 km.
  EXPECT_EQ(a->account_settings.concerts.country, "FR");
  EXPECT_EQ(a->account_settings.concerts.radius_text, "100");
  // Not configured: no card at all.
  concerts_reply = R"({"configured":"yes","location":{"city":"Lille","country":"FR","radiusKm":50}})";
  ASSERT_TRUE(drawn_until([&] { return a->account_settings.concerts.saved_city.has_value(); }));
  const Id city = in_card("Concerts près de chez vous").with("input").with("concerts-city");
  EXPECT_FALSE(ctx.widget_rect(city));
  EXPECT_EQ(a->account_settings.concerts.city, "Lille");
  EXPECT_EQ(a->account_settings.concerts.radius_text, "50");
  a->settings_page.concerts_configured = true;
  frames();
  EXPECT_TRUE(ctx.widget_rect(city));

  // The city is sent trimmed; an unreadable radius goes as 100; the reply replaces the form.
  a->account_settings.concerts.city = "  Nantes \t";
  a->account_settings.concerts.radius_text = "abc";
  save_reply = R"({"location":{"city":"Nantes","country":"FR","radiusKm":12.5}})";
  a->save_concerts();
  ASSERT_TRUE(toasted("Concerts autour de Nantes : c'est noté"));
  EXPECT_EQ(requests("/api/concerts/location").back().body, R"({"city":"Nantes","country":"FR","radiusKm":100})");
  EXPECT_EQ(a->account_settings.concerts.radius_text, "100");

  // A reply without a location turns the alerts off and keeps what was typed.
  a->account_settings.concerts.city = "Rennes";
  save_reply = R"({"location":null})";
  a->save_concerts();
  ASSERT_TRUE(toasted("Alertes concerts désactivées"));
  EXPECT_FALSE(a->account_settings.concerts.saved_city);
  EXPECT_EQ(a->account_settings.concerts.city, "Rennes");

  // A failed save shows the service's message and changes nothing.
  save_reply = R"({"error":"Ville inconnue"})";
  save_status = 400;
  a->save_concerts();
  ASSERT_TRUE(toasted("Ville inconnue"));
  EXPECT_EQ(a->account_settings.concerts.city, "Rennes");
}

TEST_F(SettingsPage, SubsonicFailuresKeepWhatIsKnown) {
  srv.on("GET", "/api/subsonic", Reply::json(R"({"error":"down"})", 500));
  srv.on("POST", "/api/subsonic/disable", Reply::json(R"({"error":"Refusé"})", 500));
  a->load_settings_extras();
  settle(3);
  EXPECT_TRUE(a->account_settings.subsonic.is_failed());  // not offered as new credentials

  models::SubsonicAccess s{true, "https://x/rest", "zoe", "pw-secret"};
  a->account_settings.subsonic = app::Loadable<models::SubsonicAccess>::ready(s);
  a->subsonic_toggle(false);
  ASSERT_TRUE(toasted("Refusé"));
  EXPECT_EQ(*a->account_settings.subsonic.value(), s);  // the credentials may still work

  srv.on("POST", "/api/subsonic/disable", Reply::json("{}"));
  a->subsonic_toggle(false);
  ASSERT_TRUE(until([&] { return a->account_settings.subsonic.is_ready() && !a->account_settings.subsonic.value()->enabled; }));
}

TEST_F(SettingsPage, EmptyingTheCache) {
  namespace fs = std::filesystem;
  const fs::path cache = fs::path(images::cache_dir()).parent_path();
  // Only the cache's own files go: a file of the user's in its folder, and an outside folder
  // reached through a link beside it, stay.
  const fs::path outside = fs::path(home()) / "keep";
  fs::create_directories(outside);
  std::ofstream(outside / "precious.txt") << "x";
  fs::create_directories(images::cache_dir());
  std::ofstream(images::cache_file("https://example.com/a.jpg")) << "x";
  std::ofstream(fs::path(images::cache_dir()) / "notes.txt") << "x";
  fs::create_symlink(outside, cache / "link");
  a->clear_cache();
  ASSERT_TRUE(toasted("Cache vidé"));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  EXPECT_FALSE(fs::exists(images::cache_file("https://example.com/a.jpg")));
  EXPECT_TRUE(fs::exists(fs::path(images::cache_dir()) / "notes.txt"));
  EXPECT_TRUE(fs::is_symlink(cache / "link"));
  EXPECT_TRUE(fs::is_directory(images::cache_dir()));
}

}  // namespace

// The equaliser's band labels are readable on their card: 4.5:1 at least (WCAG AA), in every
// built-in theme.
TEST_F(SettingsPage, EqualiserLabelsAreReadable) {
  auto luminance = [](ui::Color c) {
    auto lin = [](std::uint8_t v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  };
  a->prefs.eq_enabled = true;
  for (const char* theme : {"dark", "light"}) {
    a->appearance.theme = theme;
    a->refresh_palette();
    frames();
    for (const char* band : {"230", "910", "14k"}) {
      const auto t = text_drawn(band);
      ASSERT_TRUE(t) << band;
      const double l1 = luminance(t->color), l2 = luminance(a->appearance.palette.surface);
      EXPECT_GE((std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05), 4.5) << theme << " " << band;
    }
  }
}
