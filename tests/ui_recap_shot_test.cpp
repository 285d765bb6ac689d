// The statistics page, the monthly recap modal, profiles, the yearly recap story slide by slide
// and the home page's recap banner drawn for real against a service that answers with
// real-looking data: long French titles, CJK and emoji, missing covers, a pile of trophies, a
// long biography. Each picture must be the window's size and show the texts of its state, laid
// out apart; an overlay must hide the page beneath it.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <stb/stb_image_write.h>


#include "app/home.hpp"
#include "support/shot.hpp"
#include "ui/kit/icons.hpp"

using namespace testing_support;

namespace {

// A 64 × 64 PNG in two colours, served as every cover and avatar; or 64 wide and three times
// as tall, a red band above and below the same squares: a tall cover.
std::string png(bool tall = false) {
  const int h = tall ? 192 : 64;
  std::vector<std::uint8_t> px(64 * h * 4);
  for (int i = 0; i < 64 * h; ++i) {
    const int y = i / 64 - (tall ? 64 : 0);
    const bool a = (i % 64 < 32) != (y < 32);
    const bool band = y < 0 || y >= 64;
    px[i * 4] = band ? 255 : a ? 230 : 40, px[i * 4 + 1] = band ? 0 : a ? 120 : 90,
    px[i * 4 + 2] = band ? 0 : a ? 60 : 200, px[i * 4 + 3] = 255;
  }
  std::string out;
  stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                         &out, 64, h, 4, px.data(), 64 * 4);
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
  // The picture shows `says` (each phrase may wrap over lines), no two of its texts drawn over
  // each other.
  void expect_texts(const std::string& name, const std::vector<std::string>& says) {
    const std::string all = joined(shown());
    for (const std::string& part : says)
      EXPECT_NE(all.find(part), std::string::npos) << name << " lacks «" << part << "»; it shows:\n" << shown_list();
    EXPECT_EQ(overlapping(shown()), "") << name;
  }
  // The overlay that starts with the text `first` shows `says` over the whole window: its texts
  // are drawn after the page's and apart from each other, and the page's texts in two corners
  // the overlay leaves bare (the top bar's back arrow, the player's line) do not show through.
  void expect_overlay(const std::string& name, const std::string& first, const std::vector<std::string>& says) {
    const std::vector<Shown> own = shown_from(first);
    ASSERT_FALSE(own.empty()) << name << " lacks «" << first << "»; it shows:\n" << shown_list();
    const std::string all = joined(own);
    for (const std::string& part : says)
      EXPECT_NE(all.find(part), std::string::npos) << name << " lacks «" << part << "»; it shows:\n" << shown_list();
    EXPECT_EQ(overlapping(own), "") << name;
    for (const char* page : {ui::icon::chevron_left, "Aucun titre en cours"}) {
      const std::optional<Shown> under = shown_text(page);
      ASSERT_TRUE(under) << name << ": the page beneath is not drawn";
      EXPECT_TRUE(blank_at(picture_, *under)) << name << ": «" << page << "» shows through";
    }
  }

  void SetUp() override {
    Screenshot::SetUp();
    const std::string img = png();
    server_.on_prefix("GET", "/img/", [img](const Request&) { return Reply::text(img, 200, "image/png"); });
    server_.on("GET", "/img/tall.png", Reply::text(png(true), 200, "image/png"));
    server_.on_prefix("GET", "/api/avatars/", [img](const Request&) { return Reply::text(img, 200, "image/png"); });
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
                 "covers":["/img/tall.png","/img/t2.png","/img/t4.png","/img/t5.png"]})"));
  }
};

TEST_F(RecapShots, StatisticsPageAndMonthlyRecap) {
  OM_NEED_DISPLAY();
  env_.set("OM_DEBUG_PAGE", "stats");
  const std::vector<std::string> head = {"Mes statistiques", "Cette année", "Récap du mois", "253 h 54 min", "ÉCOUTÉES",
                                         "4821", "912", "TITRES DIFFÉRENTS", "148", "Top artistes"};
  wait_for = {"Mes statistiques", "253 h 54 min"};
  expect_shot("1400x900", 1400, 900, "stats-1400");
  std::vector<std::string> wide = head;
  // Counts in the singular, a listening time where the count is 0, and a title drawn whole.
  for (const char* t : {"412 lectures", "1 lecture", "1 h 30 min", "Top titres", "58×", "2 min",
                        "Balance ton quoi (version longue remasterisée en public à l'Olympia)"})
    wide.emplace_back(t);
  expect_texts("stats-1400", wide);
  expect_shot("900x600", 900, 600, "stats-900");
  expect_texts("stats-900", head);
  expect_shot("820x540", 820, 540, "stats-820");
  expect_texts("stats-820", std::vector<std::string>(head.begin(), head.end() - 1));
  env_.set("OM_DEBUG_DIALOG", "month-recap");
  wait_for = {"Janvier 2026", "Écouter mon top", "Top artistes", "912"};  // the page under it loaded too
  const std::vector<std::string> month = {"RÉCAP DU MOIS", "Janvier 2026", "2\u202F345", "minutes d'écoute",
                                          "412 titres écoutés jusqu'au bout, 57 artistes",
                                          "-12 % par rapport au mois d'avant", "Ton top 5", "21 écoutes", "1 écoute",
                                          "Tout va bien 🎉", "Fermer", "Écouter mon top"};
  for (const char* size : {"1400x900", "820x540"}) {
    const std::string name = std::string("month-") + (size[0] == '1' ? "1400" : "820");
    expect_shot(size, size[0] == '1' ? 1400 : 820, size[0] == '1' ? 900 : 540, name);
    // The modal is drawn after the page; the page's words where it lies (its icons aside: the
    // modal's own arrows come before its first word) show nowhere.
    const std::vector<Shown> modal = shown_from("RÉCAP DU MOIS");
    ASSERT_FALSE(modal.empty()) << name << shown_list();
    const std::string all = joined(modal);
    for (const std::string& part : month) EXPECT_NE(all.find(part), std::string::npos) << name << " lacks «" << part << "»";
    EXPECT_EQ(overlapping(modal), "") << name;
    Shown frame = modal.front();
    for (const Shown& t : modal)
      frame.x0 = std::min(frame.x0, t.x0), frame.y0 = std::min(frame.y0, t.y0), frame.x1 = std::max(frame.x1, t.x1),
      frame.y1 = std::max(frame.y1, t.y1);
    int hidden = 0;
    for (auto t = shown().begin(); t != shown().end() - static_cast<std::ptrdiff_t>(modal.size()); ++t) {
      const bool inside = t->x0 >= frame.x0 && t->x1 <= frame.x1 && t->y0 >= frame.y0 && t->y1 <= frame.y1;
      if (!inside || t->text.starts_with("\xEF") || std::any_of(modal.begin(), modal.end(), [&](const Shown& m) { return intersect(m, *t); })) continue;
      EXPECT_TRUE(blank_at(picture_, *t)) << name << ": the page's «" << t->text << "» shows through the modal";
      ++hidden;
    }
    EXPECT_GT(hidden, 0) << name << ": no text of the page lies under the modal";
  }
}

TEST_F(RecapShots, OwnAndFriendProfiles) {
  OM_NEED_DISPLAY();
  env_.set("OM_DEBUG_PAGE", "profile");
  const std::vector<std::string> head = {
      "PROFIL", "zoé", "12 amis", "Administrateur", "Membre depuis mai 2024",
      "Je passe mes journées entre la musique classique japonaise, la chanson française des années soixante et tout "
      "ce qui sort de nouveau le vendredi. Si vous avez une recommandation, envoyez-la moi : je l'écouterai en entier, "
      "promis, même si elle dure quarante minutes.",
      "Sons créés (1)"};
  wait_for = {"PROFIL", "Sons créés (1)"};
  expect_shot("1400x900", 1400, 900, "profile-own-1400");
  std::vector<std::string> own = head;
  // Two trophies of five obtained, the newest first; the progress of the others, a goal of 0 too.
  for (const char* t : {"zoe_music", "Démo dans ma chambre", "Trophées", "2 / 5", "Noctambule", "Obtenu le 12 juin 2024",
                        "Premier pas", "912 / 1000", "31 / 50", "2 / 0", "Playlists",
                        "Ce que voient vos amis ; les privées restent pour vous"})
    own.emplace_back(t);
  expect_texts("profile-own-1400", own);
  const auto noctambule = shown_text("Noctambule"), premier = shown_text("Premier pas");
  ASSERT_TRUE(noctambule && premier);
  EXPECT_LT(noctambule->x1, premier->x0) << "the trophy unlocked last leads";
  // The last fact (the Discord account) shows whole at the smallest window as at the largest.
  const auto wide = shown_text("zoe_music");
  // At the smallest window the facts wrap and the sections start below the fold.
  wait_for = {"PROFIL", "zoe_music"};
  expect_shot("820x540", 820, 540, "profile-own-820");
  const auto narrow = shown_text("zoe_music");
  ASSERT_TRUE(wide && narrow) << shown_list();
  EXPECT_NEAR(narrow->x1 - narrow->x0, wide->x1 - wide->x0, 0.5f);
  expect_texts("profile-own-820", std::vector<std::string>(head.begin(), head.end() - 1));
  wait_for = {"Personnaliser mon profil", "Été 2025 ☀️"};
  expect_shot("1400x2400", 1400, 2400, "profile-editor");  // tall enough for the editor
  expect_texts("profile-editor", {"Été 2025 ☀️", "42 titres", "Nuits blanches", "Privée", "東京の夜", "1 titre",
                                  "Personnaliser mon profil", "IMAGE PERSONNALISÉE", "Importer une image",
                                  "AVATAR EMOJI", "COULEUR D'ACCENT", "BIO", "200/200", "Enregistrer"});
  // The editor follows the playlists, its button at its foot.
  const auto shelf = shown_text("Nuits blanches"), editor = shown_text("Personnaliser mon profil"),
             save = shown_text("Enregistrer"), bio = shown_text("BIO");
  ASSERT_TRUE(shelf && editor && save && bio);
  EXPECT_LT(shelf->y1, editor->y0);
  EXPECT_LT(bio->y1, save->y0);
  env_.set("OM_DEBUG_PAGE", "profile:lea");
  wait_for = {"Léa", "Nuits blanches"};
  expect_shot("1400x900", 1400, 900, "profile-friend-1400");
  expect_texts("profile-friend-1400", {"PROFIL", "Léa", "1 ami", "Membre depuis mars 2024", "Retirer des amis",
                                       "Playlists", "Été 2025 ☀️", "Nuits blanches", "Privée"});
  // A friend's page: no editor, no sounds, no subtitle for the playlists, no trophies when
  // none is obtained.
  for (const char* never : {"Personnaliser mon profil", "Sons créés", "Ce que voient vos amis", "Trophées", "Verrouillé"})
    EXPECT_FALSE(shows(never)) << "profile-friend-1400 shows «" << never << "»";
}

// Each slide alone, from the debug hook, at the three sizes: a slide's column is laid out
// anew at each, and a phrase that fits at one may run into another text at the next. One test
// per slide: together they took half a test's time limit under the sanitizers.
class RecapSlideShots : public RecapShots, public ::testing::WithParamInterface<int> {};

// What each slide of the document above shows: its first text, then phrases of it (a phrase
// may wrap over lines at the smaller sizes).
struct SlideSays {
  const char* first;
  std::vector<std::string> says;
};
const SlideSays kSlides[] = {
    {"Onmira · Récap 2026",
     {"Zoé-Marguerite, voici ton année en musique.", "48\u202F213 titres, 1\u202F487 artistes, 341 jours. Tout est là.",
      "Lancer mon récap"}},
    {"Le tout premier titre",
     {"Ton année a commencé avec", "La Javanaise", "Serge Gainsbourg", "Le 1er janvier, à 00 h 04."}},
    {"Temps d'écoute",
     {"152\u202F340", "minutes passées avec ta musique.", "Soit 105,8 jours entiers de musique.",
      "Historique disponible à partir du 14 février."}},
    {"Ton calendrier",
     {"341 jours en musique", "sur 365 cette année.", "14 juillet", "Record : 12 h 22 d'écoute", "57 jours",
      "d'affilée, du 1er mars au 26 avril"}},
    {"Ton rythme",
     {"Oiseau de nuit", "Heure de pointe : 22 h.", "Matin", "Après-midi", "Soir", "Nuit",
      "Plus longue session : 6 h 52 d'affilée, le 2 novembre."}},
    {"Tes ères",
     {"Une année en 4 chapitres", "janvier à mars 坂本龍一 avril à juillet Christine and the Queens août Aya Nakamura 🎤 "
      "septembre à décembre Zaho de Sagazan"}},
    {"Découvertes",
     {"312", "nouveaux artistes", "21 % des artistes que tu as écoutés cette année étaient nouveaux.",
      "Plus belle découverte : Zaho de Sagazan, 35 h 40 depuis mars."}},
    {"Ton aura",
     {"Mélancolie et Soirée", "Tonalités mineures, cœur ouvert.", "Mélancolie  38 %", "Soirée  27 %", "Détente  14 %",
      "Énergie  3 %", "Tempo moyen 112.4 BPM · 61 % en mineur · d'après l'analyse de 8\u202F021 titres."}},
    {"Statut musical",
     {"Cœur d'artichaut", "Un cœur qui s'emballe pour chaque nouveau son : 312 artistes découverts."}},
    {"Quiz", {"Quel a été ton titre n°1 ?", "戦場のメリークリスマス", "Tout va bien 🎉", "Balance ton quoi", "Papaoutai"}},
    {"Ton titre n°1",
     {"Balance ton quoi (version longue remasterisée en public à l'Olympia)", "Angèle", "412", "écoutes complètes",
      "21 h 36", "au total", "Record en boucle : 戦場のメリークリスマス, 31 fois le 24 décembre."}},
    {"Ton top 5",
     {"Les titres de l'année", "1", "Angèle · 412 écoutes", "坂本龍一 · 301 écoutes", "Orelsan · 287 écoutes",
      "Papaoutai", "Stromae · 201 écoutes", "Djadja", "Aya Nakamura · 199 écoutes"}},
    {"Ton artiste n°1",
     {"Angèle", "10\u202F234 minutes, soit 6.7 % de ton année.", "Fan n°3 sur 12\u202F480 auditeurs Onmira."}},
    {"La course de l'année", {"Mois après mois, tes artistes", "Angèle", "坂本龍一", "Aya Nakamura 🎤", "Stromae", "min"}},
    {"Ton année",
     {"152\u202F340 minutes", "TOP ARTISTES", "1. Angèle", "5. Aya Nakamura 🎤", "TOP TITRES", "2. 戦場のメリークリスマス",
      "5. Djadja", "1\u202F487", "artistes", "341", "jours", "Cœur d'artichaut", "statut", "Ajouter la playlist",
      "Copier le lien", "Revoir"}},
};

TEST_P(RecapSlideShots, EachAtItsSizes) {
  OM_NEED_DISPLAY();
  env_.set("OM_DEBUG_PAGE", "home");
  const int slide = GetParam();
  env_.set("OM_DEBUG_RECAP", std::to_string(slide));
  const SlideSays& s = kSlides[slide];
  wait_for = {s.first};
  // One picture more, 2 s later, before the one kept: a slide's entrance takes 2 s.
  struct Size {
    const char* size;
    int w, h;
  } sizes[] = {{"1400x900", 1400, 900}, {"900x600", 900, 600}, {"820x540", 820, 540}};
  for (const Size& z : sizes) {
    const std::string name = "recap-" + std::to_string(slide) + "-" + std::to_string(z.w);
    expect_shot(z.size, z.w, z.h, name, 1);
    expect_overlay(name, s.first, s.says);
  }
}

INSTANTIATE_TEST_SUITE_P(EverySlide, RecapSlideShots, ::testing::Range(0, 15));

TEST_F(RecapShots, EmptyAndFailedRecaps) {
  OM_NEED_DISPLAY();
  env_.set("OM_DEBUG_PAGE", "home");
  // A friend's recap without listening, and a page without its data.
  server_.on("GET", "/recap/preview/2026",
             Reply::text(R"(<script id="recap-data">{"preview":false,"recap":{"year":2026,"username":"Léa 🌙"}}</script>)",
                         200, "text/html"));
  env_.set("OM_DEBUG_RECAP", "0");
  wait_for = {"Récap 2026"};
  const std::vector<std::string> empty = {"La bande-son reste à écrire.", "Léa 🌙 n'a encore rien écouté cette année."};
  expect_shot("1400x900", 1400, 900, "recap-empty-1400");
  expect_overlay("recap-empty-1400", "Récap 2026", empty);
  expect_shot("820x540", 820, 540, "recap-empty-820");
  expect_overlay("recap-empty-820", "Récap 2026", empty);
  EXPECT_FALSE(shows("Lancer mon récap"));
  server_.on("GET", "/recap/preview/2026", Reply::text("<html>rien</html>", 200, "text/html"));
  wait_for = {"Récap illisible"};
  expect_shot("900x600", 900, 600, "recap-failed-900");
  expect_overlay("recap-failed-900", "Récap illisible", {"Réessayer"});
  // The message and its button centred one under the other.
  const auto message = shown_text("Récap illisible"), again = shown_text("Réessayer");
  ASSERT_TRUE(message && again);
  EXPECT_LT(message->y1, again->y0);
  for (const Shown& t : {*message, *again}) EXPECT_NEAR((t.x0 + t.x1) / 2, 450, 2) << t.text;
}

TEST_F(RecapShots, HomePageRecapBanner) {
  OM_NEED_DISPLAY();
  env_.set("OM_DEBUG_PAGE", "home");
  // The greeting follows the client's local hour. The client runs in a time zone of the test's
  // choosing, where it is now some hours from the next change of greeting (and of day): a run
  // across an hour boundary sees the same one.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const int hour = utc.tm_hour < 10 ? 6 : utc.tm_hour < 18 ? 15 : 21;  // morning, afternoon, evening
  // POSIX counts the offset west of Greenwich: "UTC-3" is three hours ahead.
  env_.set("TZ", "UTC" + std::to_string(utc.tm_hour - hour));
  const std::string greeting = app::greeting(hour);
  wait_for = {"Ton année 2026 en musique est prête", greeting};
  // The first cover is tall: cropped to its middle square, it shows no red.
  for (const auto& [w, h] : {std::pair{1400, 900}, {900, 600}, {820, 540}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string name = "home-banner-" + std::to_string(w);
    expect_shot(size, w, h, name);
    expect_texts(name, {"RÉCAP 2026", "Ton année 2026 en musique est prête",
                        "152\u202F340 minutes, tes artistes, tes ères, ton aura. En 3D, avec le son.", "Voir mon récap"});
    // The banner heads the page, above its greeting.
    const auto kicker = shown_text("RÉCAP 2026"), button = shown_text("Voir mon récap"), hello = shown_text(greeting);
    ASSERT_TRUE(kicker && button && hello) << name;
    EXPECT_LT(button->y1, hello->y0) << name;
    EXPECT_LT(kicker->y1, hello->y0) << name;
    std::size_t red = 0;
    for (std::size_t i = 0; i + 3 < picture_.rgba.size(); i += 4)
      red += picture_.rgba[i] > 220 && picture_.rgba[i + 1] < 40 && picture_.rgba[i + 2] < 40;
    EXPECT_EQ(red, 0u) << name << ": the tall cover is squeezed, its red bands show";
    // No red also shows when the cover is not drawn at all: down the middle of the first
    // cover (in front of the others, 146 points left of the text column) its two colours show
    // over most of its 92 points.
    const int x = static_cast<int>(kicker->x0 - 146);
    ASSERT_GE(x, 0) << name;
    int drawn = 0;
    for (int y = std::max(0, static_cast<int>(kicker->y0) - 80); y < std::min(h, static_cast<int>(kicker->y0) + 200); ++y) {
      const std::uint8_t* p = &picture_.rgba[(static_cast<std::size_t>(y) * picture_.width + x) * 4];
      auto near = [&](int r, int g, int b) { return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40; };
      drawn += near(230, 120, 60) || near(40, 90, 200);
    }
    EXPECT_GT(drawn, 60) << name << ": the tall cover is not drawn";
  }
}

}  // namespace
