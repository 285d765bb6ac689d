#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <algorithm>

#include "app/app.hpp"
#include "support/test_app.hpp"
#include "support/test_server.hpp"
#include "ui/color.hpp"

using namespace testing_support;
using app::App;
using ui::Color;

namespace {

const char* kCss = R"([data-theme="dark"] { --bg: #101010; --primary: #123456; }
[data-theme="ocean"] { --bg: #0a1520; })";
const char* kHtml = R"(<button class="theme-option" data-theme="ocean"><span>Océan</span></button>)";

class Appearance : public AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    srv.on("PUT", "/api/settings", [](const Request&) { return Reply::json("{}"); });
  }
  // The settings updates received, sorted.
  std::string settings_bodies() {
    std::vector<std::string> all;
    for (auto& r : srv.requests())
      if (r.path == "/api/settings") all.push_back(r.method + " " + r.body + "\n");
    std::sort(all.begin(), all.end());
    std::string out;
    for (auto& b : all) out += b;
    return out;
  }
  std::size_t puts() const { return srv.count("PUT", "/api/settings"); }
  TestServer srv;
};

TEST_F(Appearance, ThemeAndAccentAreStoredSentAndApplied) {
  auto a = make();
  EXPECT_EQ(a->appearance.palette, theme::Palette::of("dark", {}));
  a->set_theme("light");
  a->set_accent("bleu");
  ASSERT_TRUE(until(*a, [&] { return puts() == 2; }));
  EXPECT_EQ(a->appearance.palette.primary, Color::hex(0x3B82F6));
  EXPECT_EQ(a->appearance.palette.accent_text, Color::hex(0x1D5FD1));
  auto stored = session::Prefs::load();
  EXPECT_EQ(stored.theme, "light");
  EXPECT_EQ(stored.accent, std::optional<std::string>("bleu"));

  // No accent: JSON null goes out, the preference goes, the theme's own accent comes back.
  a->set_accent(std::nullopt);
  a->set_theme("light");  // the same id is still saved and sent
  ASSERT_TRUE(until(*a, [&] { return puts() == 4; }));
  EXPECT_EQ(a->appearance.palette, theme::Palette::of("light", {}));
  EXPECT_FALSE(session::Prefs::load().accent);
  // Each change is its own job: they may reach the service in either order.
  EXPECT_EQ(settings_bodies(), "PUT {\"accent\":\"bleu\"}\nPUT {\"accent\":null}\n"
                               "PUT {\"theme\":\"light\"}\nPUT {\"theme\":\"light\"}\n");
}

TEST_F(Appearance, FailedUpdateShowsItsMessageAndKeepsTheChange) {
  srv.on("PUT", "/api/settings",
         [](const Request&) { return Reply::json(R"({"error":"Thème refusé"})", 400); });
  auto a = make();
  a->set_theme("ocean");
  ASSERT_TRUE(until(*a, [&] { return a->current_toast().has_value(); }));
  EXPECT_EQ(a->current_toast()->text, "Thème refusé");  // the error's own message
  EXPECT_EQ(a->appearance.theme, "ocean");
  EXPECT_EQ(a->appearance.palette.bg, Color::hex(0x0A1520));
}

TEST_F(Appearance, UiStyleIsSentWithoutPreference) {
  auto a = make();
  auto before = a->appearance.palette;
  a->set_ui_style("compact");
  ASSERT_TRUE(until(*a, [&] { return puts() == 1; }));
  EXPECT_EQ(a->appearance.ui_style, std::optional<std::string>("compact"));
  EXPECT_EQ(a->appearance.palette, before);
  EXPECT_EQ(settings_bodies(), "PUT {\"uiStyle\":\"compact\"}\n");
}

TEST_F(Appearance, SiteThemesFetchedCachedAndUsed) {
  srv.on("GET", "/styles.css", [](const Request&) { return Reply::text(kCss, 200, "text/css"); });
  srv.on("GET", "/", [](const Request&) { return Reply::text(kHtml, 200, "text/html"); });
  auto a = make();
  a->fetch_themes();
  ASSERT_TRUE(until(*a, [&] { return !a->appearance.site_themes.empty(); }));
  ASSERT_EQ(a->appearance.site_themes.size(), 2u);
  EXPECT_EQ(a->appearance.site_themes[0].name, "Océan");
  EXPECT_EQ(a->appearance.palette.primary, Color::hex(0x123456));  // the site's dark replaces the built-in
  // The next start reads them from themes.json before any fetch.
  auto b = make();
  EXPECT_EQ(b->appearance.site_themes, a->appearance.site_themes);
  EXPECT_EQ(b->appearance.palette.bg, Color::hex(0x101010));
}

TEST_F(Appearance, TheLastDeclarationOfTheSiteWinsNowAndAtTheNextStart) {
  // The background is declared three times, the primary colour overridden by a later rule.
  srv.on("GET", "/styles.css", [](const Request&) {
    return Reply::text(R"([data-theme="dark"] { --bg: #101010; --primary: #123456; --bg: #202020; }
[data-theme="dark"] { --bg: #303030; --primary: #654321; })", 200, "text/css");
  });
  srv.on("GET", "/", [](const Request&) { return Reply::text("", 200, "text/html"); });
  auto a = make();
  a->fetch_themes();
  ASSERT_TRUE(until(*a, [&] { return !a->appearance.site_themes.empty(); }));
  EXPECT_EQ(a->appearance.palette.bg, Color::hex(0x303030));
  EXPECT_EQ(a->appearance.palette.primary, Color::hex(0x654321));
  auto b = make();
  EXPECT_EQ(b->appearance.palette.bg, Color::hex(0x303030));
  EXPECT_EQ(b->appearance.palette.primary, Color::hex(0x654321));
}

TEST_F(Appearance, ASheetWithoutThemesOrACacheThatCannotBeWrittenLosesNothing) {
  std::vector<theme::site::ThemeDef> cached = {{"dark", "Sombre", {{"--bg", "#010101"}}, false, true}};
  theme::site::save_cache(cached);
  const std::string before = read_all(config_dir() + "/themes.json");
  // A sheet the site published without any theme: the themes and their cache stay.
  srv.on("GET", "/styles.css", [](const Request&) { return Reply::text(":root { --bg: #fff; }", 200, "text/css"); });
  srv.on("GET", "/", [](const Request&) { return Reply::text("", 200, "text/html"); });
  auto a = make();
  a->fetch_themes();
  ASSERT_TRUE(until(*a, [&] { return srv.count("GET", "/") == 1; }));
  ASSERT_TRUE(all_answered(*a));
  EXPECT_EQ(a->appearance.site_themes, cached);
  EXPECT_EQ(a->appearance.palette.bg, Color::hex(0x010101));
  EXPECT_EQ(read_all(config_dir() + "/themes.json"), before);

  // A cache that cannot be written: the themes read are still the ones shown.
  std::filesystem::remove(config_dir() + "/themes.json");
  std::filesystem::create_directory(config_dir() + "/themes.json");
  srv.on("GET", "/styles.css", [](const Request&) { return Reply::text(kCss, 200, "text/css"); });
  a->fetch_themes();
  ASSERT_TRUE(until(*a, [&] { return a->appearance.site_themes.size() == 2; }));
  EXPECT_EQ(a->appearance.palette.primary, Color::hex(0x123456));
  EXPECT_TRUE(std::filesystem::is_directory(config_dir() + "/themes.json"));
}

TEST_F(Appearance, FailedStylesheetKeepsThemesAndCache) {
  std::vector<theme::site::ThemeDef> cached = {{"dark", "Sombre", {{"--bg", "#010101"}}, false, true}};
  theme::site::save_cache(cached);
  std::string before = read_all(config_dir() + "/themes.json");
  srv.on("GET", "/styles.css", [](const Request&) { return Reply::text("non", 500); });
  auto a = make();
  a->fetch_themes();
  ASSERT_TRUE(until(*a, [&] { return srv.count("GET", "/styles.css") == 1; }));
  ASSERT_TRUE(all_answered(*a));
  EXPECT_EQ(a->appearance.site_themes, cached);
  EXPECT_EQ(read_all(config_dir() + "/themes.json"), before);
  EXPECT_EQ(srv.count("GET", "/"), 0u);
}

TEST_F(Appearance, RefreshPaletteOrder) {
  auto a = make();
  // A shop theme counts only while its id is the chosen theme.
  a->appearance.shop_theme = theme::site::ThemeDef{"theme-x", "", {{"--bg", "#202020"}}};
  a->appearance.theme = "dark";
  a->refresh_palette();
  EXPECT_EQ(a->appearance.palette.bg, Color::hex(0x121212));
  a->appearance.theme = "theme-x";
  a->refresh_palette();
  EXPECT_EQ(a->appearance.palette.bg, Color::hex(0x202020));

  // "custom" without colours: the not-built-in fallback, and no accent applied.
  a->appearance.theme = "custom";
  a->appearance.accent = "rose";
  a->refresh_palette();
  EXPECT_EQ(a->appearance.palette, theme::Palette::of("dark", {}));
  a->appearance.custom_colours = api::Json{{"primary", "#ff0000"}};
  a->refresh_palette();
  EXPECT_EQ(a->appearance.palette.primary, Color::hex(0xFF0000));

  // Glass: dark translucent backgrounds whatever the theme; on a light theme the text turns
  // light so that it stays readable on them.
  a->appearance.theme = "light";
  a->appearance.accent.reset();
  a->appearance.glass.on = true;
  a->refresh_palette();
  EXPECT_TRUE(a->appearance.palette.glass);
  EXPECT_EQ(a->appearance.palette.bg, (Color{14, 14, 20, 255}));
  EXPECT_EQ(a->appearance.palette.bg_elevated, (Color{7, 7, 10, 117}));
  EXPECT_EQ(a->appearance.palette.text, Color::hex(0xFFFFFF));
  EXPECT_EQ(a->appearance.palette.text_muted, Color::hex(0x9B9B9B));
  a->appearance.theme = "spt-nord";
  a->refresh_palette();
  EXPECT_EQ(a->appearance.palette.text, Color::hex(0xECEFF4));  // a dark theme keeps its own text
}

}  // namespace

namespace {

TEST_F(Appearance, SettingsPageLoads) {
  srv.on("GET", "/api/radio/dislikes", Reply::json(R"({"tracks":[],"artists":[]})"));
  srv.on("GET", "/podcast/token", Reply::json("{}", 500));
  srv.on("GET", "/api/subsonic", Reply::json("{}", 500));
  auto a = make();
  a->navigate(app::Page(app::Page::Kind::Settings));
  ASSERT_TRUE(until(*a, [&] { return !a->account_settings.dislikes.is_loading() && srv.count("GET", "/api/subsonic") == 1; }));
  // The token's answer may still be on its way once the other two have come.
  ASSERT_TRUE(all_answered(*a));
  EXPECT_TRUE(a->account_settings.dislikes.is_ready());
  ASSERT_TRUE(a->account_settings.podcast_token.failure());
  EXPECT_EQ(*a->account_settings.podcast_token.failure(), "Erreur du serveur (500)");
  // A failure leaves the access unknown rather than offering new credentials over ones that
  // may still work; the next opening asks again, and once it is known no more.
  EXPECT_TRUE(a->account_settings.subsonic.is_failed());
  srv.on("GET", "/api/subsonic", Reply::json(R"({"enabled":true,"serverUrl":"https://x/rest","username":"z","password":"p"})"));
  a->navigate(app::Page(app::Page::Kind::Home));
  a->navigate(app::Page(app::Page::Kind::Settings));
  ASSERT_TRUE(until(*a, [&] { return a->account_settings.subsonic.is_ready(); }));
  EXPECT_TRUE(a->account_settings.subsonic.value()->enabled);
  a->navigate(app::Page(app::Page::Kind::Home));
  a->navigate(app::Page(app::Page::Kind::Settings));
  ASSERT_TRUE(until(*a, [&] { return srv.count("GET", "/api/radio/dislikes") == 3; }));
  ASSERT_TRUE(all_answered(*a));
  EXPECT_EQ(srv.count("GET", "/api/subsonic"), 2u);
}

}  // namespace
