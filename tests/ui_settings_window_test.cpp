// The settings page drawn for real: the client runs off-screen under the test display against
// a loopback service holding the account's settings, disliked items, concert alerts, the
// podcast token and Subsonic credentials, and the page is read back scrolled through every
// card. With OM_TEST_SHOT_DIR set, every offset is shot at every size and theme and kept
// there to be looked at; otherwise a few. The custom theme's colour picker is shot open.
#include <gtest/gtest.h>


#include "support/shot.hpp"
#include "support/view_test.hpp"
#include "ui/settings.hpp"

using namespace testing_support;

namespace {

std::string dislikes() {
  std::string tracks;
  const char* titles[] = {"Soleil d'hiver sur la Croisette", "東京ナイト 🌙", "Une chanson au titre vraiment très long qui ne tient pas",
                          "Ça plane pour moi", "Nuit blanche"};
  for (int i = 0; i < 14; ++i) {
    if (i) tracks += ",";
    tracks += "{\"id\":\"d" + std::to_string(i) + "\",\"title\":\"" + titles[i % 5] + "\",\"artist\":\"" +
              (i % 4 == 0 ? "" : "Léa Martin") + "\"}";
  }
  return R"({"artists":[{"name":"Yuki & Zoé"},{"name":"Les Négresses Vertes"}],"tracks":[)" + tracks + "]}";
}

class SettingsShots : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    server_.on("GET", "/api/auth/me", Reply::json(R"({"user":{"id":"u1","username":"zoé","email":"zoe@exemple.fr",
      "isAdmin":true,"discord":{"id":"80351110224678912","username":"zoe_music","globalName":"Zoé 🎧"}}})"));
    server_.on("GET", "/api/radio/dislikes", Reply::json(dislikes()));
    server_.on("GET", "/api/concerts",
               Reply::json(R"({"configured":true,"location":{"city":"Lille","country":"FR","radiusKm":50}})"));
    server_.on("GET", "/podcast/token", Reply::json(R"({"token":"pk_4f9a2c7e1b"})"));
    server_.on("GET", "/api/subsonic", Reply::json(R"({"enabled":true,"serverUrl":"https://onmira.fr/rest",
      "username":"zoe","password":"s3cr3t-pa55"})"));
    env_.set("OM_DEBUG_PAGE", "settings");
  }
  void settings_json(const std::string& body) { server_.on("GET", "/api/settings", Reply::json(body)); }
  // Shoots the page at each offset; the picture must not be one flat colour.
  void scroll_through(const std::string& size, const std::string& label, const std::vector<int>& offsets) {
    for (int off : offsets) {
      env_.set("OM_DEBUG_SCROLL", std::to_string(off));
      auto img = shoot(size, {}, 1, "settings-" + label + "-" + size + "-" + std::to_string(off));
      ASSERT_TRUE(img) << size << " " << off;
      EXPECT_GE(colours(*img, 8), 8u) << label << " " << size << " " << off;
    }
  }
};

TEST_F(SettingsShots, EveryCardInEachTheme) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const bool all = std::getenv("OM_TEST_SHOT_DIR") != nullptr;
  std::vector<int> offsets;
  for (int off = 0; off <= (all ? 6400 : 0); off += 700) offsets.push_back(off);
  settings_json(R"({"theme":"dark","glass":true,"glassSource":"color","glassIntensity":60,"quality":"auto"})");
  for (const char* size : {"1400x900", "900x600", "820x540"}) {
    scroll_through(size, "dark", offsets);
    if (!all) break;
  }
  if (!all) return;
  settings_json(R"({"theme":"light","accent":"violet"})");
  scroll_through("1400x900", "light", {0, 1400, 2800});
  settings_json(R"({"theme":"spt-gruvbox"})");
  scroll_through("1400x900", "term", {0, 700, 1400, 2100, 2800, 3500, 4200, 4900, 5600});
  env_.set("OM_DEBUG_GLASS", "cover");
  settings_json(R"({"theme":"dark"})");
  scroll_through("900x600", "glass", {0, 600});
}

// The custom-theme editor with the colour picker of its "Fond" field open.
class SettingsPicker : public ViewTest {};

TEST_F(SettingsPicker, CustomThemePickerOpen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  a->user = signed_in_user();
  a->settings_page.custom_open = true;
  a->refresh_palette();
  const ui::Id popup = ui::Id::of("root").with("settings").with("Thème").with("color").with("Fond").with("menu-popup");
  draw = [&](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    root.painter().rect_filled(c.screen_rect(), 0, a->palette.bg);
    ui::Ui page = root.child(c.screen_rect().shrink(24), "page");
    ui::Ui inner(c, ui::Id::of("root"), page.max_rect(), page.painter());
    ui::settings::show(inner, *a);
    if (!c.is_popup_open(popup)) c.open_popup(popup);
  };
  frames();
  const auto img = shot("settings-custom-picker");
  EXPECT_GT(img.width, 0);
}

}  // namespace
