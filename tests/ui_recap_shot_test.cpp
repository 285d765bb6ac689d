// The statistics page, the monthly recap modal and profiles drawn for real against a service
// that answers with real-looking data: long French titles, CJK and emoji, a pile of trophies, a
// long biography. Each picture must be the window's size and show more than a flat page.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <set>

#include "support/shot.hpp"

using namespace testing_support;

namespace {

// A 64 × 64 PNG in two colours, served as every cover and avatar.
std::string png() {
  std::vector<std::uint8_t> px(64 * 64 * 4);
  for (int i = 0; i < 64 * 64; ++i) {
    const bool a = (i % 64 < 32) != (i / 64 < 32);
    px[i * 4] = a ? 230 : 40, px[i * 4 + 1] = a ? 120 : 90, px[i * 4 + 2] = a ? 60 : 200, px[i * 4 + 3] = 255;
  }
  std::string out;
  stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                         &out, 64, 64, 4, px.data(), 64 * 4);
  return out;
}

const char* kStats = R"J({"range":"year","totalPlays":4821,"totalMs":0,"totalMinutes":15234,"uniqueTracks":912,
  "uniqueArtists":148,
  "topArtists":[{"artist":"Angèle","count":412,"thumbnail":"/img/a.png"},{"artist":"坂本龍一","count":1,"thumbnail":null},
    {"artist":"Christine and the Queens","count":0,"ms":5400000},{"artist":"Stromae","count":98},
    {"artist":"Aya Nakamura","count":77},{"artist":"Orelsan","count":60},{"artist":"Septième","count":2}],
  "topTracks":[{"id":"t1","title":"Balance ton quoi (version longue remasterisée en public à l'Olympia)","artist":"Angèle","thumbnail":"/img/t.png","count":58},
    {"id":"t2","title":"戦場のメリークリスマス","artist":"坂本龍一","count":31},
    {"id":"t3","title":"Tout va bien 🎉","artist":"Orelsan","count":0,"ms":90000},
    {"id":"t4","title":"Papaoutai","artist":"Stromae","count":12}],
  "byHour":[1,0,0,0,0,0,2,7,12,9,6,8,14,11,9,8,10,15,22,30,28,19,9,3]})J";

const char* kMonth = R"J({"year":2026,"month":0,"monthName":"Janvier","isLatest":true,"eligible":true,
  "totalMinutes":2345,"totalPlays":412,"uniqueArtists":57,"changePct":-12,
  "topTracks":[{"id":"t1","title":"Balance ton quoi (version longue remasterisée en public)","artist":"Angèle","thumbnail":"/img/t.png","count":21},
    {"id":"t2","title":"戦場のメリークリスマス","artist":"坂本龍一","count":1},{"id":"t3","title":"Tout va bien 🎉","artist":"Orelsan","count":9}],
  "topArtists":[{"artist":"Angèle","thumbnail":"/img/a.png","minutes":320},{"artist":"坂本龍一","minutes":95}],
  "discoveries":{"count":3,"top":[{"artist":"Zaho de Sagazan","minutes":40},{"artist":"Yoa","minutes":20},{"artist":"Luidji","minutes":10}]},
  "busiestDay":{"day":1,"minutes":125}})J";

const char* kOwn = R"J({"id":"u1","username":"zoé","friendStatus":"self","createdAt":"2024-05-01T10:00:00Z",
  "friendsCount":12,"isAdmin":true,"discord":{"id":"42","username":"zoe_music"},
  "profile":{"avatar":"🦊","accentColor":"#9C27B0","banner":"banner-aurora","frame":"frame-gold",
    "badge":"badge-crown","nameStyle":"name-ocean","bio":"Je passe mes journées entre la musique classique japonaise, la chanson française des années soixante et tout ce qui sort de nouveau le vendredi. Si vous avez une recommandation, envoyez-la moi : je l'écouterai en entier, promis, même si elle dure quarante minutes."},
  "importedTracks":[{"id":"local_1","title":"Démo dans ma chambre","artist":"zoé"}]})J";

const char* kFriend = R"J({"id":"lea","username":"Léa","friendStatus":"friends","createdAt":"1709596800000",
  "friendsCount":1,"profile":{"accentColor":"#1E90FF"},"importedTracks":[]})J";

const char* kTrophies = R"J({"trophies":[
  {"name":"Premier pas","description":"Écouter un premier titre","icon":"fa-music","unlockedAt":1717200000000},
  {"name":"Noctambule","description":"Écouter après minuit dix soirs de suite","icon":"fa-moon","unlockedAt":1718200000000},
  {"name":"Explorateur","description":"Découvrir cinquante nouveaux artistes","icon":"fa-compass","progress":{"value":31,"goal":50}},
  {"name":"Marathon","description":"Dix heures d'écoute en une journée","icon":"fa-inconnue","progress":{"value":2,"goal":0}},
  {"name":"Mélomane","description":"Mille titres différents","icon":"fa-headphones","progress":{"value":912,"goal":1000}}]})J";

const char* kPlaylists = R"J([{"id":"p1","name":"Été 2025 ☀️","trackCount":42,"tracks":[]},
  {"id":"p2","name":"Nuits blanches","private":true,"trackCount":8,"tracks":[]},
  {"id":"p3","name":"東京の夜","trackCount":0,"tracks":[{"id":"x","title":"a","artist":"b"}]}])J";

class RecapShots : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    const std::string img = png();
    server_.on_prefix("GET", "/img/", [img](const Request&) { return Reply::text(img, 200, "image/png"); });
    server_.on_prefix("GET", "/api/avatars/", [img](const Request&) { return Reply::text(img, 200, "image/png"); });
    server_.on("GET", "/api/stats", Reply::json(kStats));
    server_.on("GET", "/api/stats/month-recap", Reply::json(kMonth));
    server_.on("GET", "/api/users/u1", Reply::json(kOwn));
    server_.on("GET", "/api/users/lea", Reply::json(kFriend));
    server_.on("GET", "/api/trophies", Reply::json(kTrophies));
    server_.on("GET", "/api/users/lea/trophies", Reply::json(R"({"trophies":[{"name":"Verrouillé","progress":{"value":1,"goal":3}}]})"));
    server_.on("GET", "/api/users/u1/playlists", Reply::json(kPlaylists));
    server_.on("GET", "/api/users/lea/playlists", Reply::json(kPlaylists));
  }

  void expect_picture(const std::string& size, int w, int h, const std::string& name) {
    auto img = shoot(size, {}, 0, name);
    ASSERT_TRUE(img) << "no screenshot of " << name;
    EXPECT_EQ(img->width, w);
    EXPECT_EQ(img->height, h);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < img->rgba.size() && colours.size() < 16; i += 4)
      colours.insert(std::uint32_t(img->rgba[i]) << 16 | std::uint32_t(img->rgba[i + 1]) << 8 | img->rgba[i + 2]);
    EXPECT_GE(colours.size(), 16u) << name;
    EXPECT_TRUE(exit_ok_) << name;
  }
};

TEST_F(RecapShots, StatisticsPageAndMonthlyRecap) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  env_.set("OM_DEBUG_PAGE", "stats");
  expect_picture("1400x900", 1400, 900, "stats-1400");
  expect_picture("900x600", 900, 600, "stats-900");
  env_.set("OM_DEBUG_DIALOG", "month-recap");
  expect_picture("1400x900", 1400, 900, "month-1400");
  expect_picture("820x540", 820, 540, "month-820");
}

TEST_F(RecapShots, OwnAndFriendProfiles) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  env_.set("OM_DEBUG_PAGE", "profile");
  expect_picture("1400x900", 1400, 900, "profile-own-1400");
  expect_picture("820x540", 820, 540, "profile-own-820");
  expect_picture("1400x2400", 1400, 2400, "profile-editor");  // tall enough for the editor
  env_.set("OM_DEBUG_PAGE", "profile:lea");
  expect_picture("1400x900", 1400, 900, "profile-friend-1400");
}

}  // namespace
