#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
using app::App;
using ui::Color;

namespace {

const char* kCss = R"([data-theme="dark"] { --bg: #101010; --primary: #123456; }
[data-theme="ocean"] { --bg: #0a1520; })";
const char* kHtml = R"(<button class="theme-option" data-theme="ocean"><span>Océan</span></button>)";

class Appearance : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    env_.unset("OM_DEBUG_SHOT");
    srv.on("PUT", "/api/settings", [](const Request&) { return Reply::json("{}"); });
  }
  std::unique_ptr<App> make() {
    auto [ltx, lrx] = channel::make<std::string>();
    links = std::move(ltx);
    app::Services s;
    s.repaint = [this] {
      std::lock_guard<std::mutex> g(mu);
      ++repaints;
      cv.notify_all();
    };
    auto a = App::create(std::move(s), std::nullopt, std::move(lrx));
    // Without stored sessions the start-up import job ends at once; count only later jobs.
    std::unique_lock<std::mutex> g(mu);
    EXPECT_TRUE(cv.wait_for(g, 10s, [&] { return repaints >= 1; }));
    repaints = 0;
    return a;
  }
  // Waits for the jobs started so far, then lets the tick apply their answers.
  void settle(App& a, int jobs) {
    {
      std::unique_lock<std::mutex> g(mu);
      ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return repaints >= jobs; }));
    }
    a.tick();
  }
  std::string settings_bodies() {
    std::string all;
    for (auto& r : srv.requests())
      if (r.path == "/api/settings") all += r.method + " " + r.body + "\n";
    return all;
  }
  TestServer srv;
  channel::Sender<std::string> links;
  std::mutex mu;
  std::condition_variable cv;
  int repaints = 0;
};

TEST_F(Appearance, ThemeAndAccentAreStoredSentAndApplied) {
  auto a = make();
  EXPECT_EQ(a->palette, theme::Palette::of("dark", {}));
  a->set_theme("light");
  a->set_accent("bleu");
  settle(*a, 2);
  EXPECT_EQ(a->palette.primary, Color::hex(0x3B82F6));
  EXPECT_EQ(a->palette.accent_text, Color::hex(0x1D5FD1));
  auto stored = session::Prefs::load();
  EXPECT_EQ(stored.theme, "light");
  EXPECT_EQ(stored.accent, std::optional<std::string>("bleu"));

  // No accent: JSON null goes out, the preference goes, the theme's own accent comes back.
  a->set_accent(std::nullopt);
  a->set_theme("light");  // the same id is still saved and sent
  settle(*a, 4);
  EXPECT_EQ(a->palette, theme::Palette::of("light", {}));
  EXPECT_FALSE(session::Prefs::load().accent);
  EXPECT_EQ(settings_bodies(), "PUT {\"theme\":\"light\"}\nPUT {\"accent\":\"bleu\"}\n"
                               "PUT {\"accent\":null}\nPUT {\"theme\":\"light\"}\n");
}

TEST_F(Appearance, FailedUpdateShowsItsMessageAndKeepsTheChange) {
  srv.on("PUT", "/api/settings",
         [](const Request&) { return Reply::json(R"({"error":"Thème refusé"})", 400); });
  auto a = make();
  a->set_theme("ocean");
  settle(*a, 1);
  ASSERT_TRUE(a->current_toast());
  EXPECT_EQ(a->current_toast()->text, "Thème refusé");
  EXPECT_EQ(a->theme, "ocean");
  EXPECT_EQ(a->palette.bg, Color::hex(0x0A1520));
}

TEST_F(Appearance, UiStyleIsSentWithoutPreference) {
  auto a = make();
  auto before = a->palette;
  a->set_ui_style("compact");
  settle(*a, 1);
  EXPECT_EQ(a->ui_style, std::optional<std::string>("compact"));
  EXPECT_EQ(a->palette, before);
  EXPECT_EQ(settings_bodies(), "PUT {\"uiStyle\":\"compact\"}\n");
}

TEST_F(Appearance, SiteThemesFetchedCachedAndUsed) {
  srv.on("GET", "/styles.css", [](const Request&) { return Reply::text(kCss, 200, "text/css"); });
  srv.on("GET", "/", [](const Request&) { return Reply::text(kHtml, 200, "text/html"); });
  auto a = make();
  a->fetch_themes();
  settle(*a, 1);
  ASSERT_EQ(a->site_themes.size(), 2u);
  EXPECT_EQ(a->site_themes[0].name, "Océan");
  EXPECT_EQ(a->palette.primary, Color::hex(0x123456));  // the site's dark replaces the built-in
  // The next start reads them from themes.json before any fetch.
  auto b = make();
  EXPECT_EQ(b->site_themes, a->site_themes);
  EXPECT_EQ(b->palette.bg, Color::hex(0x101010));
}

TEST_F(Appearance, FailedStylesheetKeepsThemesAndCache) {
  std::vector<theme::site::ThemeDef> cached = {{"dark", "Sombre", {{"--bg", "#010101"}}, false, true}};
  theme::site::save_cache(cached);
  std::string before = read_all(config_dir() + "/themes.json");
  srv.on("GET", "/styles.css", [](const Request&) { return Reply::text("non", 500); });
  auto a = make();
  a->fetch_themes();
  settle(*a, 1);
  EXPECT_EQ(a->site_themes, cached);
  EXPECT_EQ(read_all(config_dir() + "/themes.json"), before);
  EXPECT_EQ(srv.count("GET", "/"), 0u);
}

TEST_F(Appearance, RefreshPaletteOrder) {
  auto a = make();
  // A shop theme counts only while its id is the chosen theme.
  a->shop_theme = theme::site::ThemeDef{"theme-x", "", {{"--bg", "#202020"}}};
  a->theme = "dark";
  a->refresh_palette();
  EXPECT_EQ(a->palette.bg, Color::hex(0x121212));
  a->theme = "theme-x";
  a->refresh_palette();
  EXPECT_EQ(a->palette.bg, Color::hex(0x202020));

  // "custom" without colours: the not-built-in fallback, and no accent applied.
  a->theme = "custom";
  a->accent = "rose";
  a->refresh_palette();
  EXPECT_EQ(a->palette, theme::Palette::of("dark", {}));
  a->custom_colours = api::Json{{"primary", "#ff0000"}};
  a->refresh_palette();
  EXPECT_EQ(a->palette.primary, Color::hex(0xFF0000));

  // Glass: dark translucent backgrounds whatever the theme; on a light theme the text turns
  // light so that it stays readable on them.
  a->theme = "light";
  a->accent.reset();
  a->glass = true;
  a->refresh_palette();
  EXPECT_TRUE(a->palette.glass);
  EXPECT_EQ(a->palette.bg, (Color{14, 14, 20, 255}));
  EXPECT_EQ(a->palette.bg_elevated, (Color{7, 7, 10, 117}));
  EXPECT_EQ(a->palette.text, Color::hex(0xFFFFFF));
  EXPECT_EQ(a->palette.text_muted, Color::hex(0x9B9B9B));
  a->theme = "spt-nord";
  a->refresh_palette();
  EXPECT_EQ(a->palette.text, Color::hex(0xECEFF4));  // a dark theme keeps its own text
}

}  // namespace
