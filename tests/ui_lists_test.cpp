// The track-list pages and the listening pages of the second part, over a served App: the
// display order of a list per sort key and direction, its in-list search and cache, the sort
// choice's clicks, the playlist menu per viewer, the shared-playlist save, the artist
// biography's retries, the radio filters and the podcasts' grid, episodes and playback; the
// buttons of a list's head.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_server.hpp"
#include "support/view_test.hpp"
#include "ui/kit/icons.hpp"
#include "ui/fonts.hpp"
#include "ui/listen.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"

using namespace testing_support;
using models::Track;
using Kind = app::Page::Kind;

namespace {

Track tr(std::string id, std::string title, std::string artist = "Artiste", std::optional<std::int64_t> ms = {},
         std::optional<api::Json> added = {}) {
  Track t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.artist = std::move(artist);
  t.durationMs = ms;
  if (added) t.extra["addedAt"] = *added;
  return t;
}

std::vector<std::string> ids(app::App& a, const app::Page& page) {
  const auto& tracks = ui::lists::tracks_of(a, page);
  const auto order = ui::lists::order_of(a, page, ui::lists::list_key(page));
  std::vector<std::string> out;
  for (auto i : *order) out.push_back(tracks[i].id);
  return out;
}

// Waits for every job's answer to be applied: a request that should not have been sent has
// arrived by then.
void quiet(app::App& a) { ASSERT_TRUE(all_answered(a)); }

class Lists : public ServedApp {
 protected:
  void routes() override {
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
  }
  void SetUp() override {
    ServedApp::SetUp();
    a->login.user = models::User{};
  }
};

TEST_F(Lists, OrderPerSortKeyAndDirection) {
  // Positions in the list: a0 … a5.
  a->library.liked = {
      tr("a0", "Zèbre", "Mano", 200000, api::Json(30)),
      tr("a1", "etude", "alpha", std::nullopt, api::Json("2024-01-01")),  // a date text counts as 0
      tr("a2", "Été", "Mano", 90000, api::Json(10.9)),
      tr("a3", "Été", "Béla", 90000),
      tr("a4", "Arbre", "mano", 5000, api::Json(20)),
      tr("a5", "bateau", "Zed", std::nullopt),
  };
  struct Case {
    const char* mode;
    bool desc;
    std::vector<std::string> order;
  } cases[] = {
      {"custom", false, {"a0", "a1", "a2", "a3", "a4", "a5"}},
      {"custom", true, {"a5", "a4", "a3", "a2", "a1", "a0"}},
      // ete, ete, etude, zebre, arbre, bateau in byte order; equal titles keep list order.
      {"title", false, {"a4", "a5", "a2", "a3", "a1", "a0"}},
      {"title", true, {"a0", "a1", "a3", "a2", "a5", "a4"}},
      // artist then title: alpha, bela, mano/arbre, mano/ete, mano/zebre, zed.
      {"artist", false, {"a1", "a3", "a4", "a2", "a0", "a5"}},
      // missing or text addedAt is 0 and keeps list order; 10.9 truncates to 10.
      {"added", false, {"a1", "a3", "a5", "a2", "a4", "a0"}},
      {"duration", false, {"a1", "a5", "a4", "a2", "a3", "a0"}},
      {"duration", true, {"a0", "a3", "a2", "a4", "a5", "a1"}},
      {"nonsense", false, {"a0", "a1", "a2", "a3", "a4", "a5"}},
  };
  const app::Page liked(Kind::Liked);
  for (const auto& c : cases) {
    a->prefs.list_sorts["liked"] = {c.mode, c.desc};
    EXPECT_EQ(ids(*a, liked), c.order) << c.mode << (c.desc ? " desc" : "");
  }
  // Played from the third row, the queue follows what the user sees.
  a->prefs.list_sorts["liked"] = {"title", false};
  const auto order = ui::lists::order_of(*a, liked, "liked");
  auto shown = ui::lists::ordered(*order, a->library.liked);
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[2].id, "a2");
  // An order taken before the list shrank skips what is gone.
  std::vector<Track> shorter(a->library.liked.begin(), a->library.liked.begin() + 2);
  EXPECT_EQ(ui::lists::ordered(*order, shorter).size(), 2u);
}

TEST_F(Lists, SearchFiltersOnlyItsOwnListAndTheCacheHoldsUntilSomethingChanges) {
  a->library.liked = {tr("l1", "Chanson douce", "Henri"), tr("l2", "Autre", "Salvador"), tr("l3", "Rien", "x")};
  models::Playlist p;
  p.id = "p1";
  p.tracks = {tr("p1a", "Chanson", "y"), tr("p1b", "Nope", "z")};
  a->library.playlists = {p};
  const app::Page liked(Kind::Liked), pl = app::Page::playlist("p1");

  a->navigation.list_filter = {"liked", "   "};  // spaces only: nothing filtered
  EXPECT_EQ(ids(*a, liked).size(), 3u);
  a->navigation.list_filter = {"liked", " SALVA "};  // matches the artist, trimmed and lower-cased
  EXPECT_EQ(ids(*a, liked), (std::vector<std::string>{"l2"}));
  a->navigation.list_filter = {"liked", "chanson"};
  EXPECT_EQ(ids(*a, liked), (std::vector<std::string>{"l1"}));
  EXPECT_EQ(ids(*a, pl).size(), 2u);  // another list is not filtered by it
  a->navigation.list_filter = {"liked", "zzz"};
  EXPECT_TRUE(ids(*a, liked).empty());

  // Pages without a list key are never filtered nor sorted.
  app::Home h;
  h.top50 = {tr("c1", "B"), tr("c2", "A")};
  a->browsing.home = h;
  a->navigation.list_filter = {"", "A"};
  a->prefs.list_sorts[""] = {"title", false};
  EXPECT_EQ(ids(*a, app::Page(Kind::Top50)), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_TRUE(ui::lists::sort_options(app::Page(Kind::Top50)).empty());
  EXPECT_EQ(ui::lists::sort_options(liked).size(), 4u);
  EXPECT_EQ(ui::lists::sort_options(app::Page::shared("c")).size(), 5u);
  EXPECT_EQ(ui::lists::list_key(app::Page::shared("c")), "shared:c");

  // The same inputs give the same shared order; a changed id recomputes it.
  a->navigation.list_filter = {};
  auto o1 = ui::lists::order_of(*a, liked, "liked");
  auto o2 = ui::lists::order_of(*a, liked, "liked");
  EXPECT_EQ(o1.get(), o2.get());
  a->library.liked.edit()[1].id = "l2b";
  EXPECT_NE(ui::lists::order_of(*a, liked, "liked").get(), o1.get());
  a->library.liked.edit()[1].title = "Changed in place";  // a rename is searched anew, once
  auto o3 = ui::lists::order_of(*a, liked, "liked");
  EXPECT_NE(o3.get(), o1.get());
  EXPECT_EQ(ui::lists::order_of(*a, liked, "liked").get(), o3.get());
}

TEST_F(Lists, SearchMatchesCaseButNotAccentsAndKeepsTheSortedOrder) {
  // The search lower-cases the query and each title and artist (full Unicode case mapping,
  // accents kept); the matches keep the order of the sort, whose keys also fold accents.
  a->library.liked = {
      tr("t0", "Été indien", "Joe Dassin"), tr("t1", "ÉTÉ", "Zaz"),        tr("t2", "ete", "Mano"),
      tr("t3", "夜に駆ける", "YOASOBI"),    tr("t4", "Straße", "Rammstein"), tr("t5", "Noël", "Tino Rossi"),
      tr("t6", "東京", "椎名林檎"),         tr("t7", "Étoile", "été"),
  };
  struct Case {
    const char* query;
    const char* mode;
    bool desc;
    std::vector<std::string> ids;
  } cases[] = {
      {"e", "custom", false, {"t0", "t2", "t4", "t7"}},  // "e" is not "é": ÉTÉ and Noël stay out
      {"e", "title", false, {"t2", "t0", "t7", "t4"}},   // ete, ete indien, etoile, strasse
      {"e", "title", true, {"t4", "t7", "t0", "t2"}},
      {"ÉTÉ", "custom", false, {"t0", "t1", "t7"}},  // the artist "été" matches too
      {"été", "title", false, {"t1", "t0", "t7"}},   // ete, ete indien, etoile
      {"été", "artist", false, {"t7", "t0", "t1"}},  // ete, joe dassin, zaz
      {"  Été  ", "custom", false, {"t0", "t1", "t7"}},
      {"NOËL", "custom", false, {"t5"}},
      {"noel", "custom", false, {}},
      {"ß", "custom", false, {"t4"}},
      {"夜", "custom", false, {"t3"}},
      {"椎名", "title", false, {"t6"}},
      {"yoasobi", "artist", false, {"t3"}},
      {"o", "artist", false, {"t7", "t0", "t2", "t5", "t3"}},  // ete, joe dassin, mano, tino rossi, yoasobi
      {"", "title", false, {"t1", "t2", "t0", "t7", "t5", "t4", "t3", "t6"}},  // equal keys keep the list's order
  };
  const app::Page liked(Kind::Liked);
  for (const auto& c : cases) {
    a->navigation.list_filter = {"liked", c.query};
    a->prefs.list_sorts["liked"] = {c.mode, c.desc};
    EXPECT_EQ(ids(*a, liked), c.ids) << "«" << c.query << "» " << c.mode << (c.desc ? " desc" : "");
  }
}

TEST_F(Lists, AnOpenSearchFollowsTheLikedListAsItChanges) {
  a->library.liked = {tr("l1", "Chanson douce", "Henri"), tr("l2", "Autre", "Salvador")};
  a->library.liked_ids = {"l1", "l2"};
  a->prefs.list_sorts["liked"] = {"title", false};
  const app::Page liked(Kind::Liked);
  a->navigation.list_filter = {"liked", "chanson"};
  EXPECT_EQ(ids(*a, liked), (std::vector<std::string>{"l1"}));
  // A like while the search is open lands in the matches, in the sort's place.
  a->toggle_like(tr("l3", "Une chanson", "Zoé"));
  EXPECT_EQ(ids(*a, liked), (std::vector<std::string>{"l1", "l3"}));
  a->toggle_like(tr("l4", "Autre chose", "Chansonnier"));
  EXPECT_EQ(ids(*a, liked), (std::vector<std::string>{"l4", "l1", "l3"}));
  // An unlike leaves them.
  a->toggle_like(a->library.liked[a->library.liked.size() - 2]);  // l1, whose place moved with the likes
  EXPECT_EQ(ids(*a, liked), (std::vector<std::string>{"l4", "l3"}));
  // A title changed in place is searched and sorted by its new text.
  a->library.liked.edit()[0].title = "Zèbre chanson";  // l4
  EXPECT_EQ(ids(*a, liked), (std::vector<std::string>{"l3", "l4"}));
  a->navigation.list_filter = {"liked", "zèbre"};
  EXPECT_EQ(ids(*a, liked), (std::vector<std::string>{"l4"}));
}

// The orders kept up to date through changes of the list (a like, an unlike, a rename, a
// move, a changed duration or date, a reload, a repeated id) agree after each one with those of
// a cache that starts afresh, in every sort mode and direction, searched or not: for the liked
// list, which counts its changes, and a shared playlist, compared track by track.
TEST_F(Lists, OrdersFollowingChangesAgreeWithAFreshSort) {
  const char* titles[] = {"Été", "ete", "Zèbre", "arbre", "Arbre", "étude", "Chanson", "chanson douce", "B"};
  const char* artists[] = {"Mano", "mano", "Béla", "Zed", "alpha"};
  const char* modes[] = {"custom", "added", "title", "artist", "duration"};
  const char* queries[] = {"", "é", "an", "mano"};
  std::mt19937 rng(77);
  auto pick = [&](const auto& from) { return from[rng() % std::size(from)]; };
  int made = 0;
  // Few titles, artists, durations and dates: many equal keys, kept in list order.
  auto make = [&] {
    const auto ms = static_cast<std::int64_t>(rng() % 4) * 60000;
    std::optional<api::Json> added;
    if (rng() % 4) added = api::Json(static_cast<int>(rng() % 5) * 1000);
    return tr("n" + std::to_string(made++), pick(titles), pick(artists),
              ms ? std::optional<std::int64_t>(ms) : std::nullopt, added);
  };
  std::vector<Track> start;
  for (int i = 0; i < 40; ++i) start.push_back(make());
  a->library.liked = start;
  models::SharedCollection shared;
  shared.tracks = start;
  a->library.shared_collections["c"] = app::Loadable<models::SharedCollection>::ready(shared);

  struct Subject {
    app::Page page;
    std::function<std::vector<Track>&()> edit;    // a change in place
    std::function<void(std::vector<Track>)> load;  // the list replaced whole
  } subjects[] = {
      {app::Page(Kind::Liked), [&]() -> std::vector<Track>& { return a->library.liked.edit(); },
       [&](std::vector<Track> v) { a->library.liked = std::move(v); }},
      {app::Page::shared("c"),
       [&]() -> std::vector<Track>& { return a->library.shared_collections["c"].edit()->tracks; },
       [&](std::vector<Track> v) {
         shared.tracks = std::move(v);
         a->library.shared_collections["c"] = app::Loadable<models::SharedCollection>::ready(shared);
       }},
  };
  auto fresh = [&](const app::Page& page) {
    auto kept = std::move(a->browsing.list_order_cache);
    a->browsing.list_order_cache = {};
    auto out = ids(*a, page);
    a->browsing.list_order_cache = std::move(kept);
    return out;
  };
  for (const Subject& s : subjects) {
    const std::string key = ui::lists::list_key(s.page);
    for (int step = 0; step < 300; ++step) {
      std::vector<Track>& list = s.edit();
      const std::size_t n = list.size();
      const std::size_t at = n ? rng() % n : 0;
      const int change = static_cast<int>(rng() % 8);
      if (change == 0 || n < 3) list.insert(list.begin() + static_cast<std::ptrdiff_t>(rng() % (n + 1)), make());
      else if (change == 1) list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
      else if (change == 2) list[at].title = pick(titles);
      else if (change == 3) list[at].artist = pick(artists);
      else if (change == 4) {
        Track moved = list[at];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(rng() % n), std::move(moved));
      } else if (change == 5) {
        if (rng() % 2) list[at].durationMs = static_cast<std::int64_t>(rng() % 4 + 1) * 60000;
        else list[at].extra["addedAt"] = static_cast<int>(rng() % 5) * 1000;
      } else if (change == 6) {
        std::vector<Track> again = list;
        again[rng() % n].title = pick(titles);
        std::swap(again[rng() % n], again[rng() % n]);
        s.load(std::move(again));
      } else {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(rng() % (n + 1)), list[at]);  // the same id twice
      }
      for (const char* mode : modes)
        for (bool desc : {false, true}) {
          a->prefs.list_sorts[key] = {mode, desc};
          a->navigation.list_filter = {key, queries[(step + (desc ? 1 : 0)) % std::size(queries)]};
          const auto kept = ids(*a, s.page);
          ASSERT_EQ(kept, fresh(s.page)) << s.page.debug() << " step " << step << " change " << change << ", " << mode
                                         << (desc ? " desc" : "") << " «" << a->navigation.list_filter.second << "»";
        }
    }
  }
}

TEST_F(Lists, SortClicksFlipTheDirectionAndTheDefaultIsNotStored) {
  const std::string key = "p1";
  EXPECT_EQ(a->list_sort(key), (std::pair<std::string, bool>{"custom", false}));
  a->choose_list_sort(key, "title");
  EXPECT_EQ(a->list_sort(key), (std::pair<std::string, bool>{"title", false}));
  a->choose_list_sort(key, "title");
  EXPECT_EQ(a->list_sort(key), (std::pair<std::string, bool>{"title", true}));
  a->choose_list_sort(key, "title");
  EXPECT_EQ(a->list_sort(key), (std::pair<std::string, bool>{"title", false}));
  a->choose_list_sort(key, "custom");
  EXPECT_FALSE(a->prefs.list_sorts.count(key));
  a->choose_list_sort(key, "custom");  // current and ascending: descending
  EXPECT_EQ(a->prefs.list_sorts.at(key), (std::pair<std::string, bool>{"custom", true}));
  a->choose_list_sort(key, "custom");  // back to ascending: the entry goes
  EXPECT_FALSE(a->prefs.list_sorts.count(key));
  // Stored at once: the saved preferences read back the same.
  a->choose_list_sort(key, "duration");
  EXPECT_EQ(session::Prefs::load().list_sorts.at(key), (std::pair<std::string, bool>{"duration", false}));
}

TEST(PlaylistMenu, EntriesPerViewer) {
  auto labels = [](bool owner, bool priv) {
    std::vector<std::string> out;
    for (const auto& e : ui::lists::playlist_menu_entries(owner, priv)) out.push_back(e.label);
    return out;
  };
  EXPECT_EQ(labels(false, false), (std::vector<std::string>{"Ranger dans un dossier"}));
  EXPECT_EQ(labels(false, true), (std::vector<std::string>{"Ranger dans un dossier"}));
  EXPECT_EQ(labels(true, false),
            (std::vector<std::string>{"Modifier", "Partager le lien", "Ne plus partager", "Ranger dans un dossier",
                                      "Rendre privée", "Réparer la playlist", "Supprimer"}));
  EXPECT_EQ(labels(true, true)[4], "Rendre visible par vos amis");
}

TEST_F(Lists, TracksOfEveryPageKind) {
  app::Home h;
  models::DailyMix m;
  m.id = "m2";
  m.tracks = {tr("mx", "x")};
  h.mixes = {m};
  h.recent = {tr("r", "x")};
  h.discover = {tr("d", "x"), tr("d2", "x")};
  models::AlbumPage al;
  al.tracks = {tr("al", "x")};
  a->library.album_pages["b1"] = app::Loadable<models::AlbumPage>::ready(al);
  a->library.album_pages["b2"] = app::Loadable<models::AlbumPage>::loading();
  a->browsing.track_radios["t"] = {"Radio : x", app::Loadable<std::vector<Track>>::ready({tr("tr", "x")})};
  EXPECT_TRUE(ui::lists::tracks_of(*a, app::Page::mix("m2")).empty());  // no feed yet
  a->browsing.home = h;
  EXPECT_EQ(ui::lists::tracks_of(*a, app::Page::mix("m2")).size(), 1u);
  EXPECT_TRUE(ui::lists::tracks_of(*a, app::Page::mix("zz")).empty());
  EXPECT_EQ(ui::lists::tracks_of(*a, app::Page(Kind::Discover)).size(), 2u);
  EXPECT_EQ(ui::lists::tracks_of(*a, app::Page::album("b1")).front().id, "al");
  EXPECT_TRUE(ui::lists::tracks_of(*a, app::Page::album("b2")).empty());
  EXPECT_EQ(ui::lists::tracks_of(*a, app::Page::track_radio("t")).front().id, "tr");
  EXPECT_TRUE(ui::lists::tracks_of(*a, app::Page::playlist("none")).empty());
  EXPECT_TRUE(ui::lists::tracks_of(*a, app::Page(Kind::Radio)).empty());
}

class SavedShare : public ServedApp {
 protected:
  void routes() override {
    srv.on("POST", "/api/share/playlist/okcode/save", Reply::json("{}"));
    srv.on("POST", "/api/share/playlist/gone/save",
           Reply::json(R"({"error":"Lien de partage expiré"})", 410));
    srv.on_prefix("GET", "/api/playlists", [](const Request&) { return Reply::json("[]"); });
  }
};

TEST_F(SavedShare, SaysSavedOnlyOnceTheServiceAgreed) {
  a->save_shared("okcode");
  EXPECT_FALSE(a->current_toast().has_value());  // nothing said before the answer
  ASSERT_TRUE(until([&] { return toasted("Playlist enregistrée"); }));
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/playlists") >= 1; }));  // the library reloads
  a->chrome.toast.reset();
  a->save_shared("gone");
  ASSERT_TRUE(until([&] { return a->current_toast().has_value(); }));
  EXPECT_EQ(a->current_toast()->text, "Lien de partage expiré");
}

class ArtistAbout : public ServedApp {
 protected:
  int asked = 0;
  void routes() override {
    srv.on_prefix("GET", "/api/artists/about", [this](const Request&) {
      ++asked;
      return Reply::json(R"({"pending":true})");
    });
  }
};

TEST_F(ArtistAbout, AsksAgainEveryFiveSecondsWhilePendingAndNineTimesAtMost) {
  auto settle_answer = [&](int n) { ASSERT_TRUE(until([&] { return srv.count("GET", "/api/artists/about") >= static_cast<std::size_t>(n) && a->browsing.artist_about["ar1"].attempt == static_cast<std::uint32_t>(n); })); };
  a->want_artist_about("ar1", "Angèle");
  settle_answer(1);
  EXPECT_TRUE(a->browsing.artist_about["ar1"].pending);
  a->want_artist_about("ar1", "Angèle");  // not due yet: no request
  clock->advance(std::chrono::milliseconds(4900));
  a->want_artist_about("ar1", "Angèle");
  quiet(*a);
  EXPECT_EQ(srv.count("GET", "/api/artists/about"), 1u);
  for (int n = 2; n <= 9; ++n) {
    clock->advance(std::chrono::seconds(5));
    a->want_artist_about("ar1", "Angèle");
    settle_answer(n);
  }
  // The ninth answer still says pending: it gives up, and nothing is asked any more.
  EXPECT_FALSE(a->browsing.artist_about["ar1"].pending);
  EXPECT_FALSE(a->browsing.artist_about["ar1"].retry_at.has_value());
  clock->advance(std::chrono::seconds(60));
  a->want_artist_about("ar1", "Angèle");
  quiet(*a);
  EXPECT_EQ(srv.count("GET", "/api/artists/about"), 9u);
}

TEST(RadioFilters, CountriesStationsAndColumns) {
  auto country = [](std::string name, std::string code) {
    models::RadioCountry c;
    c.name = std::move(name);
    c.code = std::move(code);
    return c;
  };
  const auto de = country("Allemagne", "DE"), fr = country("France", "FR"), nd = country("Pays de Galles", "GB");
  EXPECT_TRUE(ui::listen::country_passes(de, "de"));   // the whole code
  EXPECT_TRUE(ui::listen::country_passes(nd, "de"));   // inside the name
  EXPECT_FALSE(ui::listen::country_passes(fr, "de"));
  EXPECT_FALSE(ui::listen::country_passes(de, "d"));   // a code matches only whole
  EXPECT_TRUE(ui::listen::country_passes(fr, ""));
  EXPECT_EQ(ui::listen::country_columns(149), 1);
  EXPECT_EQ(ui::listen::country_columns(312), 2);

  models::RadioStation s;
  s.name = "FIP";
  s.tags = " ,rock,,pop,jazz";
  EXPECT_EQ(ui::listen::station_meta(s), "rock, pop");
  s.codec = "mp3";
  s.bitrate = 128;
  EXPECT_EQ(ui::listen::station_meta(s), "MP3 · 128 kbps · rock, pop");
  models::RadioStation bare;
  EXPECT_EQ(ui::listen::station_meta(bare), "");
  EXPECT_TRUE(ui::listen::station_passes(s, "jazz"));  // tags count
  EXPECT_TRUE(ui::listen::station_passes(s, "fi"));
  EXPECT_FALSE(ui::listen::station_passes(s, "soul"));
  const std::vector<models::RadioStation> both{s, bare};
  EXPECT_EQ(ui::listen::stations(both, "").size(), 2u);
  const auto rock = ui::listen::stations(both, "rock");
  ASSERT_EQ(rock.size(), 1u);
  EXPECT_EQ(rock[0], &both[0]);
}

class RadioLoads : public ServedApp {
 protected:
  void routes() override {
    srv.on("GET", "/api/radio-stations/stations/FR",
           Reply::json(R"([{"uuid":"u1","name":"FIP","url":"https://radio.example/fip"}])"));
    srv.on("GET", "/api/radio-stations/countries", Reply::json(R"([{"name":"France","code":"FR"}])"));
  }
};

TEST_F(RadioLoads, AReadyCountryIsNotAskedAgain) {
  models::RadioCountry fr;
  fr.name = "France";
  fr.code = "FR";
  a->browsing.radio.filter = "x";
  a->select_radio_country(fr);
  EXPECT_TRUE(a->browsing.radio.filter.empty());
  EXPECT_TRUE(a->browsing.radio.stations.at("FR").is_loading());
  ASSERT_TRUE(until([&] { return a->browsing.radio.stations.at("FR").is_ready(); }));
  a->browsing.radio.country.reset();
  a->select_radio_country(fr);
  quiet(*a);
  EXPECT_EQ(srv.count("GET", "/api/radio-stations/stations/FR"), 1u);
  a->load_radio_countries();
  ASSERT_TRUE(until([&] { return !a->browsing.radio.countries.is_loading(); }));
  a->load_radio_countries();  // loaded once a run
  quiet(*a);
  EXPECT_EQ(srv.count("GET", "/api/radio-stations/countries"), 1u);
}

TEST(PodcastTexts, ColumnsAndEpisodeMeta) {
  EXPECT_EQ(ui::listen::podcast_columns(100), 1);
  EXPECT_EQ(ui::listen::podcast_columns(178 * 4 - 18), 4);
  struct Case {
    const char* date;
    std::int64_t ms;
    const char* meta;
  } cases[] = {
      {"2024-05-05", 0, "5 mai 2024"},
      {"2024-02-09T10:00:00Z", 61499, "9 févr. 2024 • 1:01"},
      {"2024-12-31", 3600000 - 500, "31 déc. 2024 • 1:00:00"},
      {"2024-13-01", 30000, " • 0:30"},
      {"hier", -5, ""},
      {"2024-1-01", 0, ""},
      {"2024-0a-07", 0, ""},  // within "01".."12" as text, but no month
      {"2024-0:-07", 0, ""},
  };
  for (const auto& c : cases) {
    models::PodcastEpisode e;
    e.pubDate = c.date;
    e.durationMs = c.ms;
    EXPECT_EQ(ui::listen::episode_meta(e), c.meta) << c.date;
  }
}

class Podcasts : public ServedApp {
 protected:
  void routes() override {
    srv.on_prefix("GET", "/api/podcasts/episodes", [](const Request& r) {
      if (r.target.find("source=youtube") != std::string::npos)
        return Reply::json(R"([{"title":"Vidéo","audioUrl":"https://v.example/1.mp3","pubDate":"2024-01-02"}])");
      return Reply::json(R"([{"title":"Un","audioUrl":"https://a.example/1.mp3","pubDate":"2024-01-02"},
                             {"title":"Sans son","pubDate":"2024-01-01"},
                             {"title":"Deux","audioUrl":"https://a.example/2.mp3","pubDate":"2024-01-03"}])");
    });
    srv.on("GET", "/api/podcasts/popular", Reply::json(R"([{"id":"s1","title":"Show"}])"));
  }
};

TEST_F(Podcasts, EpisodesComeFromTheShowsSourceAndPlayWithinTheirList) {
  models::Podcast feed;
  feed.id = "s1";
  feed.title = "Les Pieds sur terre";
  feed.provider = "itunes";
  feed.feedUrl = "https://feeds.example/pieds.xml";
  models::Podcast yt;
  yt.id = "s2";
  yt.provider = "youtube";
  yt.youtubePlaylistId = "PL1";
  a->open_podcast(feed);
  EXPECT_TRUE(a->navigation.page.is(Kind::Podcasts));
  a->open_podcast(yt);  // opened before the first answer: that answer is dropped
  ASSERT_TRUE(until([&] { return a->browsing.podcasts.episodes.is_ready(); }));
  quiet(*a);
  ASSERT_EQ(a->browsing.podcasts.episodes.value()->size(), 1u);
  EXPECT_EQ(a->browsing.podcasts.episodes.value()->front().title, "Vidéo");
  const auto reqs = srv.requests();
  EXPECT_TRUE(std::any_of(reqs.begin(), reqs.end(), [](const Request& r) {
    return r.path == "/api/podcasts/episodes" && r.query == "source=youtube&id=PL1";
  }));

  a->open_podcast(feed);
  ASSERT_TRUE(until([&] { return a->browsing.podcasts.episodes.is_ready(); }));
  const auto eps = *a->browsing.podcasts.episodes.value();
  ASSERT_EQ(eps.size(), 3u);
  a->play_episode(eps[2]);  // the episode without audio is left out of the queue
  ASSERT_EQ(a->playback.queue.size(), 2u);
  EXPECT_EQ(a->playback.queue_index, 1u);
  a->play_episode(eps[1]);  // no audio: nothing happens
  EXPECT_EQ(a->playback.queue_index, 1u);

  // Opening the page loaded the popular shows once; a later load asks nothing more.
  ASSERT_TRUE(until([&] { return a->browsing.podcasts.popular.is_ready(); }));
  a->load_podcasts();
  quiet(*a);
  EXPECT_EQ(srv.count("GET", "/api/podcasts/popular"), 1u);
}

}  // namespace

namespace {

// A track-list page's head drawn alone: the shuffle button, and the buttons of the liked titles
// and of a smart playlist.
class ListHead : public ViewTest {
 public:
  void routes() override {
    srv.on("POST", "/api/liked/share", Reply::json(R"({"url":"/s/liked-abc"})"));
    srv.on("DELETE", "/api/smart-playlists/s1", Reply::json("{}"));
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
  }
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::lists::collection(root, *a, shown);
    };
  }
  static ui::Id button(const char* name) { return ui::Id::of("root").with("css-btn").with(name); }
  app::Page shown = app::Page(Kind::Liked);
};

TEST_F(ListHead, ShuffleAndTheLikedTitlesShare) {
  a->library.liked = {tr("l1", "Un"), tr("l2", "Deux"), tr("l3", "Trois")};
  frames();
  ASSERT_TRUE(click(button("shuffle-list")));
  EXPECT_TRUE(a->playback.shuffle);
  ASSERT_EQ(a->playback.queue.size(), 3u);
  EXPECT_FALSE(engine->loads.empty());

  ASSERT_TRUE(click(button("share-liked")));
  ASSERT_TRUE(toasted("Lien copié"));
  EXPECT_EQ(srv.count("POST", "/api/liked/share"), 1u);
  EXPECT_EQ(a->chrome.clipboard, models::absolute_url("/s/liked-abc"));
}

TEST_F(ListHead, ASmartPlaylistsRuleOpensItsEditorAndTheBinDeletesIt) {
  models::SmartPlaylist s;
  s.id = "s1";
  s.name = "Les Oubliés";
  s.rules.source = "history";
  s.rules.minPlays = 3;
  s.rules.limit = 25;
  a->library.smart_playlists.edit() = {s};
  a->library.smart_loaded["s1"] = app::Loadable<models::SmartPlaylist>::ready(s);
  shown = app::Page::smart("s1");
  a->navigate(shown);
  frames();
  // Its painted cover carries the magic wand with sparkles, as the sidebar's button does.
  const std::optional<Painted> wand = text_drawn(ui::icon::wand_magic_sparkles);
  ASSERT_TRUE(wand) << "no sparkling wand on the cover";
  EXPECT_GT(wand->rect.height(), 50);  // the cover's glyph, not the sidebar's
  EXPECT_FALSE(text_drawn("\uF0D0")) << "the plain wand";
  ASSERT_TRUE(click(button("edit-smart")));
  ASSERT_TRUE(a->dialogs.smart_editor);
  EXPECT_EQ(a->dialogs.smart_editor->id, "s1");
  EXPECT_EQ(a->dialogs.smart_editor->name, "Les Oubliés");
  EXPECT_EQ(a->dialogs.smart_editor->rules, s.rules);

  ASSERT_TRUE(click(button("del-smart")));
  EXPECT_TRUE(a->library.smart_playlists->empty());
  ASSERT_TRUE(toasted("Playlist intelligente supprimée"));
  EXPECT_EQ(srv.count("DELETE", "/api/smart-playlists/s1"), 1u);
}

}  // namespace
