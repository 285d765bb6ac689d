// The browsing loads against a loopback service: the home feed's nine parts and its readers,
// overlapping feed loads, the search generations and loading flags of every tab, a feed or
// search request that throws when memory runs out, the debounce, the podcast search, the library search's ranking, and the statistics and recent
// loads keyed by what they were started for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_server.hpp"

// While a cap is set, a block larger than it cannot be had, as when memory runs out: reading a
// large enough reply then throws inside the request that reads it. The replacements pair
// malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::size_t> g_alloc_cap{0};
}  // namespace

void* operator new(std::size_t n) {
  const std::size_t cap = g_alloc_cap.load(std::memory_order_relaxed);
  if (cap && n > cap) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  const std::size_t cap = g_alloc_cap.load(std::memory_order_relaxed);
  return cap && n > cap ? nullptr : std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace testing_support;
using namespace std::chrono_literals;
using models::Json;
using models::Track;

namespace {

Track tr(std::string id, std::string title, std::string artist = "Artiste",
         std::optional<std::string> album = std::nullopt) {
  Track t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.artist = std::move(artist);
  t.album = std::move(album);
  return t;
}

std::string track_json(const std::string& id) {
  return R"({"id":")" + id + R"(","title":"Titre )" + id + R"(","artist":"A"})";
}

constexpr std::size_t kMemoryLeft = 8u << 20;

// Memory runs short for as long as it lives.
struct ShortOfMemory {
  ShortOfMemory() { g_alloc_cap = kMemoryLeft; }
  ~ShortOfMemory() { g_alloc_cap = 0; }
};

// A list of more tracks than the memory left can hold once read.
std::string too_many_tracks() {
  std::string body = "[{}";
  for (std::size_t i = 0; i < kMemoryLeft / sizeof(Track); ++i) body += ",{}";
  return body + "]";
}

class Browse : public ServedApp {
 protected:
  // Every route of the service answers JSON; the tests script the ones they look at.
  void routes() override {
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("{}", 404); });
  }
  std::size_t count(const std::string& path) { return requests(path).size(); }
};

// ---------------------------------------------------------------------------------------------
// Home feed

TEST_F(Browse, HomeFeedFillsEveryPartAndFailuresEmptyOnlyTheirOwn) {
  srv.on("GET", "/api/recent", Reply::json("[" + track_json("r1") + "]"));
  srv.on("GET", "/api/charts/top50", Reply::json(R"({"tracks":[)" + track_json("c1") + "," + track_json("c2") + "]}"));
  srv.on("GET", "/api/radio/daily-mixes", Reply::json(R"([{"id":"m1","name":"Mix 1","tracks":[)" + track_json("x") + "]}]"));
  srv.on("GET", "/api/radio/discover", Reply::json("[" + track_json("d1") + "]"));
  srv.on("GET", "/api/radio/for-you",
         Reply::json(R"({"tracks":[)" + track_json("f1") + R"(],"basedOn":["Zaz"," zaz ",{"artist":"ZAZ"},"","Stromae"]})"));
  srv.on("GET", "/api/radio/memories", Reply::json(R"({"forgotten":[)" + track_json("o1") + R"(],"yearAgo":[]})"));
  srv.on("GET", "/api/moods", Reply::json("oops", 500));  // only the moods fail
  srv.on("GET", "/api/friends/feed",
         Reply::json(R"({"groups":[{"friend":{"id":42,"username":"Léa"},"type":"likes","count":1,"tracks":[)" +
                     track_json("g1") + "]}]}"));
  srv.on("GET", "/api/stats/recap-teaser",
         Reply::json(R"({"season":"2025","eligible":true,"year":2025,"covers":["a","b"],"totalMinutes":1234.9})"));
  a->refresh_home();
  ASSERT_TRUE(until([&] { return a->browsing.home.has_value(); }));
  const app::Home& h = *a->browsing.home;
  EXPECT_EQ(h.recent.size(), 1u);
  EXPECT_EQ(h.top50.size(), 2u);
  EXPECT_EQ(h.mixes.size(), 1u);
  EXPECT_EQ(h.discover.size(), 1u);
  EXPECT_EQ(h.for_you.size(), 1u);
  EXPECT_EQ(h.based_on, (std::vector<std::string>{"Zaz", "Stromae"}));
  EXPECT_EQ(h.rediscover.size(), 1u);
  EXPECT_TRUE(h.year_ago.empty());
  EXPECT_TRUE(h.moods.empty());
  EXPECT_FALSE(h.coverage);
  ASSERT_EQ(h.feed.size(), 1u);
  EXPECT_EQ(h.feed[0].friend_id, "42");
  EXPECT_EQ(h.feed[0].kind, "likes");
  ASSERT_TRUE(h.recap);
  EXPECT_EQ(h.recap->year, 2025);
  EXPECT_EQ(h.recap->total_minutes, 1234);
  EXPECT_EQ(h.recap->covers.size(), 2u);
}

TEST_F(Browse, EveryHomeRequestFailingIsAFailedFeedNotAnEmptyOne) {
  a->refresh_home();
  ASSERT_TRUE(until([&] { return a->loads.has_failed(app::SignedInLoad::Home); }));
  EXPECT_FALSE(a->browsing.home.has_value());
  // Every part went out at once, each once.
  for (const char* p : {"/api/recent", "/api/charts/top50", "/api/radio/daily-mixes", "/api/radio/discover",
                        "/api/radio/for-you", "/api/radio/memories", "/api/moods", "/api/friends/feed",
                        "/api/stats/recap-teaser"})
    EXPECT_EQ(count(p), 1u) << p;
}

TEST_F(Browse, A401FromAnyHomePartSignsOutWhateverFailedBeforeIt) {
  // The first part fails another way, a later one is refused: the token is what was refused.
  Reply cut = Reply::json("[" + track_json("r1") + "," + track_json("r2") + "]");
  cut.drop_after = 10;
  const std::pair<const char*, Reply> earlier[] = {{"500", Reply::json("oops", 500)}, {"réponse coupée", cut}};
  for (const auto& [name, reply] : earlier) {
    SCOPED_TRACE(name);
    a->login.user = signed_in_user();
    srv.on("GET", "/api/recent", reply);
    srv.on("GET", "/api/stats/recap-teaser", Reply::json("{}", 401));
    a->refresh_home();
    ASSERT_TRUE(until([&] { return !a->login.user; }));
    EXPECT_EQ(a->login.state, app::LoginState::failed(api::kSessionExpired));
  }
}

TEST_F(Browse, AHomeRequestThatThrowsFailsOnlyItsOwnPart) {
  srv.on("GET", "/api/recent", Reply::json(too_many_tracks()));
  srv.on("GET", "/api/radio/discover", Reply::json("[" + track_json("d1") + "]"));
  {
    ShortOfMemory short_of_memory;
    a->refresh_home();
    ASSERT_TRUE(until([&] { return a->browsing.home.has_value(); }));
  }
  const app::Home& h = *a->browsing.home;
  EXPECT_TRUE(h.recent.empty());
  EXPECT_EQ(h.failed.at(app::HomePart::Recent), "Opération impossible : mémoire insuffisante");
  EXPECT_EQ(h.discover.size(), 1u);
  EXPECT_FALSE(h.failed.contains(app::HomePart::Discover));
  EXPECT_TRUE(a->loads.has_failed(app::SignedInLoad::Home));
}

TEST_F(Browse, OfTwoOverlappingFeedLoadsTheLaterStartedWins) {
  // The first load's chart answers slowly, the second's at once: the first ends last, and is
  // not shown over the second.
  std::atomic<int> calls{0};
  srv.on("GET", "/api/charts/top50", [&](const Request&) {
    Reply r = Reply::json(R"({"tracks":[)" + track_json(calls++ == 0 ? "old" : "new") + "]}");
    if (calls == 1) r.delay_ms = 1500;
    return r;
  });
  a->refresh_home();
  ASSERT_TRUE(until([&] { return calls >= 1; }));
  a->refresh_home();
  wait_repaints(2);
  a->tick();
  ASSERT_TRUE(a->browsing.home);
  EXPECT_EQ(a->browsing.home->top50.at(0).id, "new");
}

TEST(HomeReaders, MoodsFeedAndTeaser) {
  // Coverage: both members must be integers.
  EXPECT_EQ(app::parse_coverage(Json::parse(R"({"coverage":{"analyzed":12,"total":40}})")),
            (std::pair<std::int64_t, std::int64_t>{12, 40}));
  EXPECT_FALSE(app::parse_coverage(Json::parse(R"({"coverage":{"analyzed":12.5,"total":40}})")));
  EXPECT_FALSE(app::parse_coverage(Json::parse(R"({"coverage":{"analyzed":18446744073709551615,"total":40}})")));
  // Moods without tracks are dropped; the coverage is read all the same.
  const Json moods = Json::parse(R"({"moods":[{"id":"calme","tracks":[]},7],"coverage":{"analyzed":1,"total":2}})");
  EXPECT_TRUE(app::parse_moods(moods).empty());
  EXPECT_TRUE(app::parse_coverage(moods));

  // The feed keeps its first six groups, in order, with empty texts for what is missing.
  Json groups = Json::array();
  for (int i = 0; i < 10; ++i) groups.push_back({{"friend", {{"id", "u" + std::to_string(i)}}}, {"count", 2.5}});
  groups[0] = {{"friend", "nobody"}, {"playlist", {{"name", "Été"}}}, {"tracks", {Json::parse(track_json("t"))}}};
  auto feed = app::parse_feed(Json{{"groups", groups}});
  ASSERT_EQ(feed.size(), 6u);
  EXPECT_EQ(feed[0].friend_id, "");
  EXPECT_EQ(feed[0].playlist_name, "Été");
  EXPECT_EQ(feed[0].tracks.size(), 1u);
  EXPECT_EQ(feed[5].friend_id, "u5");
  EXPECT_EQ(feed[5].count, 0);  // not an integer
  EXPECT_TRUE(app::parse_feed(Json::array()).empty());

  struct Case {
    const char* reply;
    bool teaser;
  } cases[] = {
      {R"({"season":"s","eligible":true,"year":2025})", true},
      {R"({"season":1,"eligible":true,"year":2025})", true},
      {R"({"season":"s","year":2025})", false},
      {R"({"season":null,"eligible":true,"year":2025})", false},
      {R"({"season":false,"eligible":true,"year":2025})", false},
      {R"({"eligible":true,"year":2025})", false},
      {R"({"season":"s","eligible":true,"year":0})", false},
      {R"({"season":"s","eligible":true,"year":2025.0})", false},
      {R"({"season":"s","eligible":"true","year":2025})", false},
      {R"([1])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app::parse_teaser(Json::parse(c.reply)).has_value(), c.teaser) << c.reply;
  auto t = app::parse_teaser(Json::parse(
      R"({"season":"s","eligible":true,"year":2025,"covers":[1,"a","b","c","d","e"],"totalMinutes":"x"})"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->covers, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(t->total_minutes, 0);
  t = app::parse_teaser(Json::parse(R"({"season":"s","eligible":true,"year":2025,"totalMinutes":1e300})"));
  EXPECT_EQ(t->total_minutes, std::numeric_limits<std::int64_t>::max());
}

TEST(HomeTexts, Greeting) {
  EXPECT_STREQ(app::greeting(0), "Bonjour");
  EXPECT_STREQ(app::greeting(11), "Bonjour");
  EXPECT_STREQ(app::greeting(12), "Bon après-midi");
  EXPECT_STREQ(app::greeting(17), "Bon après-midi");
  EXPECT_STREQ(app::greeting(18), "Bonsoir");
  EXPECT_STREQ(app::greeting(23), "Bonsoir");
}

// ---------------------------------------------------------------------------------------------
// Search

class SearchJobs : public Browse {
 protected:
  void routes() override {
    Browse::routes();
    // Each answer names its query; "lent" answers slowly.
    srv.on("GET", "/api/search", [](const Request& r) {
      const bool slow = r.query.find("lent") != std::string::npos;
      std::string body;
      if (r.query.find("type=songs") != std::string::npos) body = "[" + track_json(r.query) + "]";
      else if (r.query.find("type=artists") != std::string::npos) return Reply::json("no", 500);
      else if (r.query.find("type=albums") != std::string::npos) body = R"([{"id":"al","name":"Album"}])";
      else if (r.query.find("type=videos") != std::string::npos) body = R"({"not":"a list"})";
      else body = "[" + track_json("sc") + "]";
      Reply rep = Reply::json(body);
      if (slow) rep.delay_ms = 300;
      return rep;
    });
    srv.on("GET", "/api/users/search", Reply::json(R"([{"id":"u1","username":"zoé"}])"));
  }
  void search(const std::string& q, app::SearchTab tab) {
    a->browsing.search.query = q;
    a->browsing.search.tab = tab;
    a->run_search();
  }
};

TEST_F(SearchJobs, OnlyTheNewestSearchLandsAndEachFailureEmptiesItsOwnKind) {
  search("lent", app::SearchTab::Tracks);
  search(" vite ", app::SearchTab::Tracks);
  ASSERT_TRUE(until([&] { return static_cast<bool>(a->browsing.search.results); }));
  EXPECT_EQ((*a->browsing.search.results)->query, "vite");
  EXPECT_EQ((*a->browsing.search.results)->tracks.size(), 1u);
  EXPECT_TRUE((*a->browsing.search.results)->artists.empty());  // the artists request failed
  EXPECT_EQ((*a->browsing.search.results)->albums.size(), 1u);
  EXPECT_FALSE(a->browsing.search.searching);
  // The slow first query is cancelled: nothing of it lands later.
  ASSERT_TRUE(until([&] { return app::jobs_in_flight() == 0; }));
  a->tick();
  EXPECT_EQ((*a->browsing.search.results)->query, "vite");
  EXPECT_FALSE(a->browsing.search.searching);
}

TEST_F(SearchJobs, ARequestThatThrowsEmptiesOnlyItsOwnKind) {
  // Memory runs out reading the tracks: that request throws, the two others land.
  srv.on("GET", "/api/search", [](const Request& r) {
    if (r.query.find("type=songs") != std::string::npos) return Reply::json(too_many_tracks());
    if (r.query.find("type=artists") != std::string::npos) return Reply::json(R"([{"id":"ar","name":"Artiste"}])");
    return Reply::json(R"([{"id":"al","name":"Album"}])");
  });
  {
    ShortOfMemory short_of_memory;
    search("beaucoup", app::SearchTab::Tracks);
    ASSERT_TRUE(until([&] { return static_cast<bool>(a->browsing.search.results); }));
  }
  const app::SearchResults& r = **a->browsing.search.results;
  EXPECT_TRUE(r.tracks.empty());
  EXPECT_EQ(r.tracks_failure, "Opération impossible : mémoire insuffisante");
  EXPECT_EQ(r.artists.size(), 1u);
  EXPECT_FALSE(r.artists_failure);
  EXPECT_EQ(r.albums.size(), 1u);
  EXPECT_FALSE(r.albums_failure);
  EXPECT_FALSE(a->browsing.search.searching);
}

TEST_F(SearchJobs, LoadingFlagsFollowTheNewestSearchOnly) {
  // A catalogue search, then a single-kind one before it answers: the catalogue answer is
  // dropped and its flag does not stay set.
  search("lent", app::SearchTab::Artists);
  EXPECT_TRUE(a->browsing.search.searching);
  search("lent", app::SearchTab::SoundCloud);
  EXPECT_FALSE(a->browsing.search.searching);
  EXPECT_TRUE(a->browsing.search.typed_searching);
  ASSERT_TRUE(until([&] { return a->browsing.search.typed.has_value(); }));
  EXPECT_EQ(a->browsing.search.typed->soundcloud.size(), 1u);
  EXPECT_FALSE(a->browsing.search.typed_searching);
  ASSERT_TRUE(until([&] { return app::jobs_in_flight() == 0; }));
  a->tick();
  EXPECT_FALSE(a->browsing.search.results);
  EXPECT_FALSE(a->browsing.search.searching);

  // An empty query clears both records and both flags and asks nothing.
  search("lent", app::SearchTab::Videos);
  ASSERT_TRUE(until([&] {
    const auto all = srv.requests();
    return std::any_of(all.begin(), all.end(), [](const Request& r) { return r.query.find("type=videos") != std::string::npos; });
  }));
  const auto before = srv.requests().size();
  search("  ", app::SearchTab::Videos);
  EXPECT_FALSE(a->browsing.search.typed || a->browsing.search.results || a->browsing.search.searching || a->browsing.search.typed_searching);
  EXPECT_EQ(srv.requests().size(), before);
  ASSERT_TRUE(until([&] { return app::jobs_in_flight() == 0; }));
  a->tick();
  EXPECT_FALSE(a->browsing.search.typed);
}

TEST_F(SearchJobs, SingleKindTabsFillOnlyTheirList) {
  search("abc", app::SearchTab::Videos);
  ASSERT_TRUE(until([&] { return a->browsing.search.typed.has_value(); }));
  EXPECT_TRUE(a->browsing.search.typed->videos.empty());  // an object, not a list
  EXPECT_EQ(a->browsing.search.typed->query, "abc");
  EXPECT_FALSE(a->browsing.search.typed_searching);
  search("abc", app::SearchTab::Profiles);
  ASSERT_TRUE(until([&] { return a->browsing.search.typed && !a->browsing.search.typed->users.empty(); }));
  EXPECT_EQ(a->browsing.search.typed->users[0].username, "zoé");
  EXPECT_EQ(requests("/api/users/search").at(0).query, "q=abc");
}

TEST_F(SearchJobs, LibraryHitsOnTheTracksTabOnly) {
  a->library.liked = {tr("l1", "Déjà vu")};
  search("deja", app::SearchTab::Tracks);
  ASSERT_EQ(a->browsing.search.library_hits.size(), 1u);
  search("deja", app::SearchTab::Videos);
  EXPECT_TRUE(a->browsing.search.library_hits.empty());
}

TEST_F(SearchJobs, DebounceSearchesOncePerPause) {
  a->browsing.search.query = "ab";
  a->search_edited();
  clock->advance(200ms);
  a->search_step();
  EXPECT_EQ(a->browsing.search.gen, 0u);
  a->search_edited();  // typed again
  clock->advance(350ms);
  a->search_step();
  EXPECT_EQ(a->browsing.search.gen, 0u);  // 350 ms is not more than 350 ms
  clock->advance(1ms);
  a->search_step();
  EXPECT_EQ(a->browsing.search.gen, 1u);
  a->search_step();
  EXPECT_EQ(a->browsing.search.gen, 1u);
  ASSERT_TRUE(until([&] { return static_cast<bool>(a->browsing.search.results); }));
  EXPECT_TRUE(until([&] { return count("/api/search/suggestions") == 1; }));
}

TEST_F(SearchJobs, SuggestionsShowOnlyUnderATypedQuery) {
  srv.on("GET", "/api/search/suggestions", Reply::json(R"(["dua lipa"])"));
  auto suggest = [&](const std::string& q) {
    a->browsing.search.query = q;
    a->search_edited();
    clock->advance(251ms);
    a->search_step();
  };
  // The query emptied while the suggestions were on their way: they are dropped.
  suggest("dua");
  a->browsing.search.query = "  ";
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(count("/api/search/suggestions"), 1u);
  EXPECT_TRUE(a->browsing.search.suggestions.empty());
  suggest("dua");
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(a->browsing.search.suggestions, std::vector<std::string>{"dua lipa"});
}

TEST_F(SearchJobs, PodcastSearchesCarryAGeneration) {
  std::atomic<int> calls{0};
  srv.on("GET", "/api/podcasts/search", [&](const Request& r) {
    Reply rep = Reply::json(R"([{"id":")" + r.query + R"(","title":"t"}])");
    if (calls++ == 0) rep.delay_ms = 300;
    return rep;
  });
  a->browsing.podcasts.query = "lent";
  a->search_podcasts();
  a->browsing.podcasts.query = "vite";
  a->search_podcasts();
  EXPECT_TRUE(a->browsing.podcasts.results.is_loading());
  ASSERT_TRUE(until([&] { return a->browsing.podcasts.results.is_ready(); }));
  EXPECT_EQ(a->browsing.podcasts.results.value()->at(0).id, "q=vite");
  wait_repaints(2);
  a->tick();
  EXPECT_EQ(a->browsing.podcasts.results.value()->at(0).id, "q=vite");
  // A failed search keeps the error's words for the page, not the popular list.
  srv.on("GET", "/api/podcasts/search", Reply::json(R"({"error":"Recherche en panne"})", 503));
  a->search_podcasts();
  ASSERT_TRUE(until([&] { return a->browsing.podcasts.results.is_failed(); }));
  EXPECT_EQ(*a->browsing.podcasts.results.failure(), "Recherche en panne");
  a->browsing.podcasts.query = " ";
  a->search_podcasts();
  EXPECT_TRUE(a->browsing.podcasts.results.is_not_asked());
}

TEST(LibrarySearch, RanksFoldsAndDeduplicates) {
  auto ids = [](const std::vector<Track>& v) {
    std::vector<std::string> out;
    for (const auto& t : v) out.push_back(t.id);
    return out;
  };
  models::Playlist p;
  p.tracks = {tr("p1", "Deja Vu (Live)"), tr("both", "Noël blanc"), tr("p3", "Autre", "Noël")};
  std::vector<Track> liked = {tr("both", "Noël blanc"), tr("l2", "Chanson", "X", std::string("Album noel"))};
  std::vector<Track> recent = {tr("radio:1", "Noël FM"), tr("pod:1", "Noël cast"), tr("e", "", "Noël")};
  recent[0].extra["radio"] = true;

  // Artist, album and title matches; the liked copy outranks the playlist's; radio, podcast
  // and title-less tracks never come back.
  EXPECT_EQ(ids(app::library_search("noel", recent, liked, {p})), (std::vector<std::string>{"both", "l2", "p3"}));
  // The first word beginning the title earns more than one inside it.
  EXPECT_EQ(ids(app::library_search("Déjà Vu", {}, {}, {p})), (std::vector<std::string>{"p1"}));
  EXPECT_EQ(ids(app::library_search("vu deja", {}, {}, {p})), (std::vector<std::string>{"p1"}));
  EXPECT_TRUE(app::library_search("deja nulle", {}, {}, {p}).empty());
  EXPECT_TRUE(app::library_search("   ", recent, liked, {p}).empty());

  // Same title and artist under two ids: the best one only. Six equals: the first five.
  std::vector<Track> many;
  for (int i = 0; i < 6; ++i) many.push_back(tr("m" + std::to_string(i), "Titre " + std::to_string(i)));
  many.push_back(tr("dup", "Titre 0"));
  EXPECT_EQ(ids(app::library_search("titre", {}, many, {})),
            (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
  // A title beginning with the word beats a better source without the bonus.
  EXPECT_EQ(ids(app::library_search("rose", {tr("r", "La vie", "Rose")}, {tr("t", "Rose")}, {})),
            (std::vector<std::string>{"t", "r"}));
}

// ---------------------------------------------------------------------------------------------
// Statistics and recent plays

TEST_F(Browse, StatisticsAnswersForAnotherRangeAreDropped) {
  srv.on("GET", "/api/stats", [](const Request& r) {
    Reply rep = Reply::json(R"({"range":")" + r.query.substr(6) + R"(","totalPlays":3})");
    if (r.query == "range=4weeks") rep.delay_ms = 300;
    return rep;
  });
  a->set_stats_range("4weeks");
  a->set_stats_range("all");
  ASSERT_TRUE(until([&] { return a->browsing.stats.data.is_ready(); }));
  EXPECT_EQ(a->browsing.stats.data.value()->range, "all");
  wait_repaints(2);
  a->tick();
  EXPECT_EQ(a->browsing.stats.data.value()->range, "all");
  // Ready for the selected range: opening the page again asks nothing.
  a->load_stats();
  a->set_stats_range("all");
  EXPECT_EQ(count("/api/stats"), 2u);
}

TEST_F(Browse, RecentFailureKeepsTheLastGoodList) {
  std::atomic<bool> fail{false};
  srv.on("GET", "/api/recent", [&](const Request&) {
    return fail ? Reply::json("x", 503) : Reply::json("[" + track_json("a") + "," + track_json("b") + "]");
  });
  a->load_recent();
  ASSERT_TRUE(until([&] { return a->browsing.recent_tracks.size() == 2; }));
  EXPECT_EQ(requests("/api/recent").at(0).query, "limit=30");
  fail = true;
  a->load_recent();
  wait_repaints(2);
  a->tick();
  EXPECT_EQ(a->browsing.recent_tracks.size(), 2u);
}

}  // namespace
