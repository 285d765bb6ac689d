// The settings page drawn for real: the client runs off-screen under the test display against
// a loopback service holding the account's settings, disliked items, concert alerts, the
// podcast token and Subsonic credentials, and the page is read back scrolled through every
// card, each picture checked by the texts the client drew in it; OM_TEST_SHOT_DIR keeps them
// to be looked at.
#include <gtest/gtest.h>

#include <set>
#include <string>


#include "support/shot.hpp"
#include "theme/site.hpp"
#include "ui/settings.hpp"

using namespace testing_support;
using namespace std::chrono_literals;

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

// The heading of every card of the page, from the top.
constexpr const char* kCardHeadings[] = {
    "Thème", "Mode transparent", "Suggestions écartées", "Qualité audio", "Niveau sonore", "Égaliseur",
    "Confidentialité", "Webhooks", "Mini-lecteur flottant", "Nouveautés", "Artistes épinglés",
    "Importer un son", "Télécharger l'application", "Compte Google", "Compte Discord",
    "Importer depuis vos plateformes", "Nettoyer la bibliothèque", "Import / Export", "Flux podcast RSS",
    "Cache audio", "Compte", "Sécurité", "Légal"};

class SettingsShots : public Screenshot {
 protected:
  // The client's quit, a second at most of its own work: on a loaded machine the time it
  // takes is mostly the wait for a core, so the claim is on the processor time it used, and
  // the time it took only shows it did not hang.
  void expect_quick_quit() {
    ASSERT_TRUE(quit_cpu_) << "the client's processor time was not read";
    EXPECT_LT(*quit_cpu_, scaled_time(1000ms)) << "the quit used " << quit_cpu_->count() << " ms of processor time";
    EXPECT_LT(quit_took_, kWaitLimit) << "quit took " << quit_took_.count() << " ms";
  }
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
  // Shoots the page at each offset; the picture must not be one flat colour. The texts every
  // picture showed, together.
  std::set<std::string> scroll_through(const std::string& size, const std::string& label,
                                       const std::vector<int>& offsets) {
    std::set<std::string> seen;
    for (int off : offsets) {
      env_.set("OM_DEBUG_SCROLL", std::to_string(off));
      auto img = shoot(size, {}, 1, "settings-" + label + "-" + size + "-" + std::to_string(off));
      EXPECT_TRUE(img) << size << " " << off;
      if (!img) break;
      EXPECT_GE(colours(*img, 8), 8u) << label << " " << size << " " << off;
      for (const Shown& t : shown()) seen.insert(t.text);
    }
    return seen;
  }
};

// Scrolled through at the largest size, every card shows its heading in one picture or
// another.
TEST_F(SettingsShots, EveryCardAtTheLargestSize) {
  OM_NEED_DISPLAY();
  std::vector<int> offsets;
  for (int off = 0; off <= 6300; off += 700) offsets.push_back(off);
  settings_json(R"({"theme":"dark","glass":true,"glassSource":"color","glassIntensity":60,"quality":"auto"})");
  const std::set<std::string> seen = scroll_through("1400x900", "dark", offsets);
  for (const char* heading : kCardHeadings)
    EXPECT_TRUE(seen.count(heading)) << "no picture shows the card «" << heading << "»";
}

// At the smallest window too every card's heading shows whole in one picture or another.
TEST_F(SettingsShots, EveryCardAtTheSmallestSize) {
  OM_NEED_DISPLAY();
  settings_json(R"({"theme":"dark","glass":true,"glassSource":"color","glassIntensity":60,"quality":"auto"})");
  std::set<std::string> whole;
  for (int off = 0; off <= 12600; off += 420) {
    env_.set("OM_DEBUG_SCROLL", std::to_string(off));
    auto img = shoot("820x540", {}, 1, "settings-dark-820x540-" + std::to_string(off));
    ASSERT_TRUE(img) << off;
    for (const Shown& t : shown())
      if (t.x0 >= 0 && t.x1 <= 820 && !t.text.ends_with("…")) whole.insert(t.text);
    if (shows("Légal") && off > 0) break;
  }
  for (const char* heading : kCardHeadings)
    EXPECT_TRUE(whole.count(heading)) << "no picture shows the card «" << heading << "» whole";
}

// The smaller sizes, the light and terminal looks and the glass backdrop, each shot where they
// differ.
TEST_F(SettingsShots, SmallerSizesAndOtherLooks) {
  OM_NEED_DISPLAY();
  settings_json(R"({"theme":"dark","glass":true,"glassSource":"color","glassIntensity":60,"quality":"auto"})");
  for (const char* size : {"900x600", "820x540"}) {
    const std::set<std::string> top = scroll_through(size, "dark", {0});
    EXPECT_TRUE(top.count("Paramètres") && top.count("Thème")) << size;
  }
  settings_json(R"({"theme":"light","accent":"violet"})");
  EXPECT_TRUE(scroll_through("1400x900", "light", {0}).count("Thème"));
  // The terminal look writes its buttons' labels in capitals.
  settings_json(R"({"theme":"spt-gruvbox"})");
  const std::set<std::string> term = scroll_through("1400x900", "term", {3500, 4200, 4900});
  EXPECT_TRUE(term.count("EXPORTER MES DONNÉES"));
  EXPECT_FALSE(term.count("Exporter mes données"));
  env_.set("OM_DEBUG_GLASS", "cover");
  settings_json(R"({"theme":"dark"})");
  EXPECT_TRUE(scroll_through("900x600", "glass", {0}).count("Paramètres"));
}

// A site that lists 58,435 themes, none in its menu, so that each is a tile: the page shows the
// grid's first rows at once and one deep inside it, keeps drawing, and the client quits within
// a second; the cache file, read at start, holds them all.
TEST_F(SettingsShots, ManySiteThemesKeepThePageDrawingAndQuitQuick) {
  OM_NEED_DISPLAY();
  constexpr std::size_t kThemes = 58435;
  // Numbered in base 36, so that the file holds them all within its bound.
  auto base36 = [](std::size_t i, const char* digits) {
    std::string out;
    do out.insert(out.begin(), digits[i % 36]);
    while (i /= 36);
    return out;
  };
  std::vector<theme::site::ThemeDef> themes;
  for (std::size_t i = 0; i < kThemes; ++i) {
    theme::site::ThemeDef d{"t" + base36(i, "0123456789abcdefghijklmnopqrstuvwxyz"),
                            (i % 50 ? "Rose " : "Nuit d'été ") + base36(i, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), {}, false,
                            false};
    if (i % 20 == 0) d.vars["--bg"] = "#234";
    themes.push_back(std::move(d));
  }
  const std::string cache = theme::site::encode_cache(themes);
  ASSERT_LE(cache.size(), theme::site::kMaxCacheBytes);
  write_all(theme::site::cache_path(), cache);
  settings_json(R"({"theme":"t3"})");
  for (const char* size : {"1400x900", "900x600", "820x540"}) {
    SCOPED_TRACE(size);
    wait_for = {"Rose 1", "Rose 2"};
    auto img = shoot(size, {}, 1, std::string("settings-many-themes-") + size);
    ASSERT_TRUE(img);
    EXPECT_TRUE(exit_ok_);
    expect_quick_quit();
    EXPECT_TRUE(shows("Rose 1") && shows("Nuit d'été 0")) << shown_list();
    EXPECT_EQ(overlapping(shown()), "");
  }
  // Far down the grid: the tiles there are drawn, with their labels.
  wait_for = {};
  env_.set("OM_DEBUG_SCROLL", "100000");
  auto img = shoot("1400x900", {}, 1, "settings-many-themes-deep");
  ASSERT_TRUE(img);
  expect_quick_quit();
  std::size_t labels = 0;
  for (const Shown& t : shown())
    if (t.text.starts_with("Rose ") || t.text.starts_with("Nuit d'été ")) ++labels;
  EXPECT_GE(labels, 50u) << shown_list();
  EXPECT_EQ(overlapping(shown()), "");
  EXPECT_FALSE(shown_text("Rose 1")) << "the grid's top is still in view";
}

}  // namespace
