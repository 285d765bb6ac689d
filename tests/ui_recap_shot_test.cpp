// The statistics page, the monthly recap modal, profiles, the yearly recap story slide by slide
// and the home page's recap banner drawn for real against a service that answers with
// real-looking data: long French titles, CJK and emoji, missing covers, a pile of trophies, a
// long biography. Each picture must be the window's size and show more than a flat page.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>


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

// Every slide's data: fifteen slides, long names, CJK and emoji, some covers missing.
const char* kYear = R"J({"preview":true,
  "theme":{"bg":"#0E0B1A","primary":"#FF5C8A","second":"#7AD3FF","text":"#FFFFFF","muted":"#B9B3CC"},
  "monthNames":["janvier","février","mars","avril","mai","juin","juillet","août","septembre","octobre","novembre","décembre"],
  "recap":{"year":2026,"username":"Zoé-Marguerite","totalPlays":48213,"totalMinutes":152340,"uniqueArtists":1487,
    "uniqueTracks":9120,"activeDays":341,"daysInYear":365,"eligible":true,"completionPercent":72.5,"status":"artichaut",
    "coverageStart":"2023-02-14","community":{"members":18234,"percentBelow":96.5},
    "firstTrack":{"id":"f1","title":"La Javanaise (version remasterisée en public à l'Olympia, 1969)","artist":"Serge Gainsbourg","thumbnail":"/img/f.png","ts":1767225840000},
    "byDay":[BYDAY],
    "biggestDay":{"date":"2026-07-14","minutes":742},"longestStreak":{"days":57,"start":"2026-03-01","end":"2026-04-26"},
    "peakHour":22,"dayparts":{"morning":12.5,"afternoon":24,"evening":31,"night":32.5},
    "longestSession":{"minutes":412,"date":"2026-11-02"},
    "eras":[{"from":0,"to":2,"artist":"坂本龍一","thumbnail":"/img/e1.png"},{"from":3,"to":6,"artist":"Christine and the Queens","thumbnail":"/img/e2.png"},
            {"from":7,"to":7,"artist":"Aya Nakamura 🎤"},{"from":8,"to":11,"artist":"Zaho de Sagazan","thumbnail":"/img/e4.png"}],
    "discovery":{"newArtists":312,"percent":21,"biggest":{"artist":"Zaho de Sagazan","thumbnail":"/img/d.png","minutes":2140,"month":2}},
    "aura":{"moods":[{"id":"melancolie","percent":38},{"id":"soiree","percent":27},{"id":"inconnu","percent":9},
                     {"id":"detente","percent":14},{"id":"energie","percent":3},{"id":"focus","percent":1}],
            "bpm":112.4,"minorPercent":61,"analyzedTracks":8021},
    "topTracks":[{"id":"t1","title":"Balance ton quoi (version longue remasterisée en public à l'Olympia)","artist":"Angèle","thumbnail":"/img/t1.png","count":412,"minutes":1296},
                 {"id":"t2","title":"戦場のメリークリスマス","artist":"坂本龍一","thumbnail":"/img/t2.png","count":301,"minutes":1480},
                 {"id":"t3","title":"Tout va bien 🎉","artist":"Orelsan","count":287,"minutes":850},
                 {"id":"t4","title":"Papaoutai","artist":"Stromae","thumbnail":"/img/t4.png","count":201,"minutes":700},
                 {"id":"t5","title":"Djadja","artist":"Aya Nakamura","thumbnail":"/img/t5.png","count":199,"minutes":590}],
    "topArtists":[{"artist":"Angèle","thumbnail":"/img/a1.png","minutes":10234,"days":187,"monthly":[900,820,700,1000,640,1200,800,950,700,880,900,744]},
                  {"artist":"坂本龍一","thumbnail":"/img/a2.png","minutes":8120,"days":120,"monthly":[2000,1800,1400,200,100,0,0,300,600,700,520,500]},
                  {"artist":"Christine and the Queens","minutes":7300,"days":98,"monthly":[0,0,200,900,1600,1500,1200,800,500,300,200,100]},
                  {"artist":"Stromae","thumbnail":"/img/a4.png","minutes":5100,"days":70,"monthly":[300,300,300,300,300,300,600,700,600,500,500,400]},
                  {"artist":"Aya Nakamura 🎤","thumbnail":"/img/a5.png","minutes":4300,"days":66,"monthly":[100,100,100,100,400,800,900,700,400,300,200,200]}],
    "topArtistSharePercent":6.7,"topArtistRank":{"rank":3,"listeners":12480},
    "repeat":{"track":{"id":"t2","title":"戦場のメリークリスマス"},"count":31,"date":"2026-12-24"}}})J";

std::string year_page() {
  std::string days;
  for (int i = 0; i < 365; ++i) days += (i ? "," : "") + std::to_string(i % 11 == 0 ? 0 : (i * 37) % 240);
  std::string doc = kYear;
  doc.replace(doc.find("BYDAY"), 5, days);
  return "<html><body><script id=\"recap-data\" type=\"application/json\">" + doc + "</script></body></html>";
}

class RecapShots : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    const std::string img = png();
    server_.on_prefix("GET", "/img/", [img](const Request&) { return Reply::text(img, 200, "image/png"); });
    server_.on_prefix("GET", "/api/avatars/", [img](const Request&) { return Reply::text(img, 200, "image/png"); });
    for (const char* path : {"/api/liked-albums", "/api/pinned-artists"}) server_.on("GET", path, Reply::json("[]"));
    server_.on("GET", "/api/stats", Reply::json(kStats));
    server_.on("GET", "/api/stats/month-recap", Reply::json(kMonth));
    server_.on("GET", "/api/users/u1", Reply::json(kOwn));
    server_.on("GET", "/api/users/lea", Reply::json(kFriend));
    server_.on("GET", "/api/trophies", Reply::json(kTrophies));
    server_.on("GET", "/api/users/lea/trophies", Reply::json(R"({"trophies":[{"name":"Verrouillé","progress":{"value":1,"goal":3}}]})"));
    server_.on("GET", "/api/users/u1/playlists", Reply::json(kPlaylists));
    server_.on("GET", "/api/users/lea/playlists", Reply::json(kPlaylists));
    server_.on("GET", "/recap/preview/2026", Reply::text(year_page(), 200, "text/html"));
    server_.on("GET", "/api/stats/recap-teaser",
               Reply::json(R"({"season":{"id":1},"eligible":true,"year":2026,"totalMinutes":152340,
                 "covers":["/img/t1.png","/img/t2.png","/img/t4.png","/img/t5.png"]})"));
  }
};

TEST_F(RecapShots, StatisticsPageAndMonthlyRecap) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  env_.set("OM_DEBUG_PAGE", "stats");
  expect_shot("1400x900", 1400, 900, "stats-1400");
  expect_shot("900x600", 900, 600, "stats-900");
  env_.set("OM_DEBUG_DIALOG", "month-recap");
  expect_shot("1400x900", 1400, 900, "month-1400");
  expect_shot("820x540", 820, 540, "month-820");
}

TEST_F(RecapShots, OwnAndFriendProfiles) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  env_.set("OM_DEBUG_PAGE", "profile");
  expect_shot("1400x900", 1400, 900, "profile-own-1400");
  expect_shot("820x540", 820, 540, "profile-own-820");
  expect_shot("1400x2400", 1400, 2400, "profile-editor");  // tall enough for the editor
  env_.set("OM_DEBUG_PAGE", "profile:lea");
  expect_shot("1400x900", 1400, 900, "profile-friend-1400");
}

// Each slide alone, from the debug hook, at the three sizes (the whole set at the smaller two
// with OM_TEST_RECAP_ALL, else a sample). One test per slide: together they took half a
// test's time limit under the sanitizers.
class RecapSlideShots : public RecapShots, public ::testing::WithParamInterface<int> {};

TEST_P(RecapSlideShots, EachAtItsSizes) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  env_.set("OM_DEBUG_PAGE", "home");
  const bool all = std::getenv("OM_TEST_RECAP_ALL") != nullptr;
  const int slide = GetParam();
  env_.set("OM_DEBUG_RECAP", std::to_string(slide));
  // One picture more, 2 s later, before the one kept: a slide's entrance takes 2 s.
  expect_shot("1400x900", 1400, 900, "recap-" + std::to_string(slide) + "-1400", 1);
  if (all || slide % 5 == 0) expect_shot("900x600", 900, 600, "recap-" + std::to_string(slide) + "-900", 1);
  if (all || slide == 14) expect_shot("820x540", 820, 540, "recap-" + std::to_string(slide) + "-820", 1);
}

INSTANTIATE_TEST_SUITE_P(EverySlide, RecapSlideShots, ::testing::Range(0, 15));

TEST_F(RecapShots, EmptyAndFailedRecaps) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  env_.set("OM_DEBUG_PAGE", "home");
  // A friend's recap without listening, and a page without its data.
  server_.on("GET", "/recap/preview/2026",
             Reply::text(R"(<script id="recap-data">{"preview":false,"recap":{"year":2026,"username":"Léa 🌙"}}</script>)",
                         200, "text/html"));
  env_.set("OM_DEBUG_RECAP", "0");
  expect_shot("1400x900", 1400, 900, "recap-empty-1400");
  expect_shot("820x540", 820, 540, "recap-empty-820");
  server_.on("GET", "/recap/preview/2026", Reply::text("<html>rien</html>", 200, "text/html"));
  expect_shot("900x600", 900, 600, "recap-failed-900");
}

TEST_F(RecapShots, HomePageRecapBanner) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  env_.set("OM_DEBUG_PAGE", "home");
  expect_shot("1400x900", 1400, 900, "home-banner-1400");
  expect_shot("820x540", 820, 540, "home-banner-820");
}

}  // namespace
