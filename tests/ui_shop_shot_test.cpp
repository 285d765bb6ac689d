// The shop drawn for real: the client runs off-screen under the test display against a
// loopback service holding a full catalogue (events, every kind, long French, CJK and emoji
// names), an inventory, a battle pass, a leaderboard and past seasons, and each tab is read back
// as a screenshot in the dark, light and terminal-look themes, showing its texts apart on the
// theme's ground. With OM_TEST_SHOT_DIR set the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "support/shot.hpp"
#include "theme/palette.hpp"

using namespace testing_support;

namespace {

constexpr const char* kShop = R"({"balance":12345,"events":[
  {"id":"ev1","name":"Anniversaire d'Onmira","desc":"Un an de musique ensemble : des objets qui ne reviendront pas.","endsAt":"2099-03-01T18:00"}],
 "items":[
  {"id":"theme-anniv-1an","type":"theme","name":"Un an","price":1500,"limited":true,"event":"ev1"},
  {"id":"banner-anniv-party","type":"banner","name":"Fête","price":800,"limited":true,"event":"ev1","affordable":true},
  {"id":"frame-anniv-confetti","type":"frame","name":"Confettis","price":600,"event":"ev1","affordable":true},
  {"id":"theme-neon","type":"theme","name":"Néon","desc":"Des couleurs qui brillent la nuit.","price":300,"affordable":true},
  {"id":"theme-vapor","type":"theme","name":"Vaporwave","price":300,"owned":true},
  {"id":"theme-dyn","type":"theme","name":"Thème sur mesure","price":900,"dynamic":true,"vars":{"bg":"#0a0a0a","surface":"#3a0ca3","primary":"#ff2a6d"}},
  {"id":"theme-winter","type":"theme","name":"Hiver","price":400,"seasonal":true,"inSeason":false},
  {"id":"frame-gold","type":"frame","name":"Cadre doré","price":250,"affordable":true},
  {"id":"frame-rainbow","type":"frame","name":"Arc-en-ciel","price":450},
  {"id":"frame-bp2-pulse","type":"frame","name":"Pulsation","price":700,"seasonal":true,"inSeason":true},
  {"id":"badge-fire","type":"badge","name":"Flamme","price":120,"affordable":true},
  {"id":"badge-crown","type":"badge","name":"Couronne","price":2000},
  {"id":"name-rainbow","type":"nameStyle","name":"Pseudo arc-en-ciel","price":500,"affordable":true},
  {"id":"name-anniv-gold","type":"nameStyle","name":"Or d'anniversaire","price":750},
  {"id":"banner-aurora","type":"banner","name":"Aurore boréale au-dessus des fjords de Norvège en plein hiver","price":350,"affordable":true},
  {"id":"banner-bp2-waves","type":"banner","name":"波 🌊 Vagues","price":350,"affordable":true},
  {"id":"banner-bp2-equalizer","type":"banner","name":"Égaliseur","price":350}
 ]})";

constexpr const char* kInventory = R"({"items":[
  {"id":"theme-vapor","type":"theme","name":"Vaporwave","equipped":true},
  {"id":"theme-bp-eclipse","type":"theme","name":"Éclipse","exclusive":true,"passSeason":"season-2"},
  {"id":"frame-gold","type":"frame","name":"Cadre doré","equipped":true},
  {"id":"badge-star","type":"badge","name":"Étoile"},
  {"id":"name-bp-nebula","type":"nameStyle","name":"Nébuleuse","exclusive":true,"passSeason":"season-1","equipped":true},
  {"id":"banner-bp-nebula","type":"banner","name":"Nébuleuse","limited":true}
 ]})";

std::string tiers() {
  std::string out;
  const char* kinds[] = {"badge", "frame", "nameStyle", "banner", "theme"};
  const char* ids[] = {"badge-bp-rocket", "frame-bp-aurora", "name-bp2-aurora", "banner-bp2-waves", "theme-bp2-synthwave"};
  for (int i = 1; i <= 12; ++i) {
    if (i > 1) out += ",";
    const std::string name = i == 3 ? "Une récompense au nom vraiment très long qui ne tiendrait jamais sur quatre lignes de la carte de palier du Battle Pass"
                                    : std::string("Récompense ") + std::to_string(i);
    out += "{\"level\":" + std::to_string(i) + ",\"reward\":{\"id\":\"" + ids[i % 5] + "\",\"type\":\"" + kinds[i % 5] +
           "\",\"name\":\"" + name + "\"},\"reached\":" + (i <= 6 ? "true" : "false") +
           ",\"claimed\":" + (i <= 2 ? "true" : "false") + ",\"claimable\":" + (i >= 3 && i <= 4 ? "true" : "false") + "}";
  }
  return out;
}

std::string rows(int n) {
  std::string out;
  const char* names[] = {"Élodie", "kenji_東京", "Marc-Antoine de la Fontaine-Saint-Éloi", "zoé", "🎧 dj", "Lucas"};
  const char* frames[] = {"frame-gold", "frame-bp2-pulse", "frame-rainbow", "", "frame-neon", "frame-bp2-vinyl"};
  const char* badges[] = {"badge-crown", "", "badge-bp2-vinyl", "badge-star", "", "badge-fire"};
  const char* styles[] = {"name-anniv-gold", "name-bp2-aurora", "", "name-bp-nebula", "name-fire", "name-bp2-synthwave"};
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += ",";
    const int k = (i - 1) % 6;
    out += "{\"rank\":" + std::to_string(i) + ",\"id\":\"" + (i == 5 ? "" : "u" + std::to_string(i)) +
           "\",\"username\":\"" + names[k] + "\",\"level\":" + std::to_string(60 - i) + ",\"xp\":" +
           std::to_string(1234567 / i) + ",\"isSelf\":" + (i == 4 ? "true" : "false") +
           ",\"accentColor\":\"#" + (i % 2 ? "8b5cf6" : "f97316") + "\",\"frame\":\"" + frames[k] +
           "\",\"badge\":\"" + badges[k] + "\",\"nameStyle\":\"" + styles[k] + "\"}";
  }
  return out;
}

class ShopWindow : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    not_before = std::chrono::seconds(4);  // the first picture may be taken before every reply arrived
    server_.on("GET", "/api/economy/me", Reply::json(R"({"balance":12345,"level":17,"xp":4200,"dailyAvailable":true,"dailyBonus":50})"));
    server_.on("GET", "/api/economy/shop", Reply::json(kShop));
    server_.on("GET", "/api/economy/inventory", Reply::json(kInventory));
    server_.on("GET", "/api/economy/battlepass",
               Reply::json(R"({"id":"s3","name":"Saison 3 : Synthwave","price":2500,"startedAt":"2026-12-01","owned":false,"balance":1800,"level":6,"intoLevel":640,"levelSpan":1000,"xp":5640,"tiers":[)" +
                           tiers() + "]}"));
    server_.on("GET", "/api/economy/leaderboard",
               Reply::json(R"({"season":{"id":"s3","name":"Saison 3"},"me":{"rank":4,"xp":12345,"level":7},"total":1234,"top":[)" +
                           rows(12) + "]}"));
    server_.on("GET", "/api/economy/battlepass/history",
               Reply::json(R"({"current":{"name":"Saison 3 : Synthwave","startedAt":"2026-12-01"},"seasons":[
             {"id":"s2","name":"Saison 2 : Vinyle","total":1234,"startedAt":"2026-09-01","endedAt":"2026-11-30",
              "me":{"rank":4,"total":1234,"level":42,"xp":123456,"passOwned":true,"claimed":12},
              "rewards":[{"id":"badge-bp2-vinyl","type":"badge","name":"Vinyle","owned":true},{"id":"frame-bp2-vinyl","type":"frame","name":"Cadre vinyle","owned":true},{"id":"banner-bp2-equalizer","type":"banner","name":"Égaliseur"},{"id":"theme-bp2-obsidian","type":"theme","name":"Obsidienne"},{"id":"name-bp2-synthwave","type":"nameStyle","name":"Synthwave","owned":true}],
              "top":[)" + rows(12) + R"(]},
             {"id":"s1","name":"Saison 1","total":1,"endedAt":"2026-08-31","top":[)" + rows(3) + "]}]}"));
  }

  // The page in the theme. The client starts in it, as a user who chose it finds it: the
  // service's settings, on their way in a thread of their own, may come after the tab's first
  // text, and a picture taken before would show the theme of the client before.
  std::optional<imaging::Image> shoot_shop(const std::string& size, const std::string& page, const std::string& theme,
                                           const std::string& dialog = "") {
    server_.on("GET", "/api/settings", Reply::json("{\"theme\":\"" + theme + "\"}"));
    write_all(config_dir() + "/desktop.json", "{\"theme\":\"" + theme + "\"}");
    if (dialog.empty()) env_.unset("OM_DEBUG_DIALOG");
    else env_.set("OM_DEBUG_DIALOG", dialog);
    env_.set("OM_DEBUG_PAGE", page);
    return shoot(size, {}, 0, "shop-" + page + dialog + "-" + theme + "-" + size);
  }
};


// What each tab shows of the service's data: its first text drawn as it is, then phrases
// (wrapped, or split into words around a coin, joined by spaces). None is written in capitals
// by the terminal look.
const std::map<std::string, std::vector<std::string>> kTabSays = {
    {"shop", {"Anniversaire d'Onmira", "Un an de musique ensemble : des objets qui ne", "Édition limitée"}},
    {"inventory", {"Vaporwave", "Tout ce que vous possédez. Équipez vos thèmes et décorations ici.", "Éclipse"}},
    {"pass", {"Saison 3 : Synthwave", "Niv. 6"}},
    {"rank", {"Classement : Saison 3", "Classements des saisons passées", "Élodie", "kenji_東京"}},
    {"seasons", {"Votre rang", "Le classement final de chaque saison du Battle Pass.", "Saison 2", "Vinyle",
                 "Du 1 septembre 2026 au 30 novembre 2026"}},
};

// The share of the picture's pixels of the colour (within a few steps of each channel).
double share_of(const imaging::Image& img, om::Color c) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    n += std::abs(img.rgba[i] - c.r) <= 4 && std::abs(img.rgba[i + 1] - c.g) <= 4 && std::abs(img.rgba[i + 2] - c.b) <= 4;
  return img.rgba.empty() ? 0 : double(n) / double(img.rgba.size() / 4);
}

// Every tab at the largest size, one test per theme: together they took close to two minutes
// under the sanitizers, each picture being a start of the client.
class ShopTabs : public ShopWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShopTabs, EveryTabInTheTheme) {
  OM_NEED_DISPLAY();
  const std::string theme = GetParam();
  ASSERT_TRUE(theme::Palette::known(theme, {}));
  const theme::Palette palette = theme::Palette::of(theme, {});
  // A picture counts once it shows the tab's first text, as soon as the client's first one.
  not_before = {};
  std::set<std::vector<std::uint8_t>> seen;
  for (const char* page : {"shop", "inventory", "pass", "rank", "seasons"}) {
    const std::vector<std::string>& says = kTabSays.at(page);
    wait_for = {says.front()};
    auto img = shoot_shop("1400x900", page, theme);
    ASSERT_TRUE(img) << page << " " << theme;
    EXPECT_EQ(img->width, 1400);
    // Covers, gradients and painters: a picture of many colours, different for every tab.
    EXPECT_GT(colours(*img, 64, 7), 20u) << page << " " << theme;
    EXPECT_TRUE(seen.insert(img->rgba).second) << page << " " << theme;
    // The tab's own texts, apart, on the theme's raised ground (the page's panel).
    const std::string all = joined(shown());
    for (const std::string& part : says)
      EXPECT_NE(all.find(part), std::string::npos) << page << " " << theme << " lacks «" << part << "»:\n" << shown_list();
    EXPECT_EQ(overlapping(shown()), "") << page << " " << theme;
    EXPECT_GT(share_of(*img, palette.bg_elevated), 0.3) << page << " " << theme;
  }
}

INSTANTIATE_TEST_SUITE_P(ThreeThemes, ShopTabs, ::testing::Values("dark", "light", "spt-nord"),
                         [](const auto& info) { return std::string(info.param[0] == 's' ? "nord" : info.param); });

// The narrow window and the minimum size.
TEST_F(ShopWindow, TabsAtTheSmallerSizes) {
  OM_NEED_DISPLAY();
  not_before = {};
  for (const char* size : {"900x600", "820x540"})
    for (const char* page : {"shop", "pass", "seasons"}) {
      const std::vector<std::string>& says = kTabSays.at(page);
      wait_for = {says.front()};
      auto img = shoot_shop(size, page, "dark");
      ASSERT_TRUE(img) << page << " " << size;
      const std::string all = joined(shown());
      for (const std::string& part : says)
        EXPECT_NE(all.find(part), std::string::npos) << page << " " << size << " lacks «" << part << "»:\n" << shown_list();
      EXPECT_EQ(overlapping(shown()), "") << page << " " << size;
      if (std::string_view(page) != "seasons") continue;
      // A past season's name is drawn whole, on two lines if need be, never cut.
      EXPECT_TRUE(shows("Vinyle")) << size << "\n" << shown_list();
      for (const Shown& t : shown())
        EXPECT_FALSE(t.text.starts_with("Saison") && t.text.find("…") != std::string::npos) << t.text << " " << size;
    }
}

TEST_F(ShopWindow, TryOnBarAndDecorationDialog) {
  OM_NEED_DISPLAY();
  std::optional<imaging::Image> plain = shoot_shop("1400x900", "shop", "dark");
  ASSERT_TRUE(plain);
  // The first theme of the catalogue is tried on the whole window: the picture changes.
  for (const char* theme : {"dark", "light", "spt-nord"}) {
    auto img = shoot_shop("1400x900", "shop", theme, "theme-bar");
    ASSERT_TRUE(img) << theme;
    EXPECT_NE(img->rgba, plain->rgba) << theme;
    // The bar names the theme tried on, as its card does, with its price and the way out.
    const std::vector<Shown> bar = shown_from("Aperçu du thème ");
    ASSERT_FALSE(bar.empty()) << theme << ":\n" << shown_list();
    EXPECT_NE(joined(bar).find("Un an 1\u202F500"), std::string::npos) << theme << ":\n" << shown_list();
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](const Shown& t) { return t.text == "Fermer" || t.text == "FERMER"; }));
  }
  // Each decoration's dialog: its name, and the signed-in user's name it decorates.
  struct Dialog {
    const char *kind, *theme, *name;
  } dialogs[] = {{"frame", "dark", "Confettis"}, {"badge", "light", "Flamme"},
                 {"nameStyle", "spt-nord", "Pseudo arc-en-"}, {"banner", "dark", "Fête"}};
  for (const Dialog& d : dialogs) {
    auto img = shoot_shop("1400x900", "shop", d.theme, d.kind);
    ASSERT_TRUE(img) << d.kind;
    EXPECT_NE(img->rgba, plain->rgba) << d.kind;
    const std::vector<Shown> dialog = shown_from(std::string("Aperçu : ") + d.name);
    ASSERT_FALSE(dialog.empty()) << d.kind << ":\n" << shown_list();
    const std::string all = joined(dialog);
    for (const char* part : {"Voici comment cet objet apparaîtra sur ton", "zoé"})
      EXPECT_NE(all.find(part), std::string::npos) << d.kind << " lacks «" << part << "»";
  }
}

}  // namespace
