// Catalogue, search, radio and podcast endpoints against a real loopback server: the request
// each method sends and how its reply is read, broken replies included.
#include <gtest/gtest.h>

#include "support/api_fixture.hpp"

using api::Api;
using api::ApiError;
using api::Json;
using testing_support::kUnexpectedError;
using testing_support::Reply;
using testing_support::track;

namespace {

// Adds nothing to the shared fixture and exists to name the suite. GoogleTest builds a new
// ApiCatalogue object for each TEST_F, and the tests reach srv, api and the log helpers through
// the base class.
class ApiCatalogue : public testing_support::ApiFixture {};

// Results are cast to void because this test looks at the requests alone. Each row holds a label,
// the call, the expected method, the expected target and the expected JSON body, with std::nullopt
// where no body is expected. Parameter order is part of the target: search_tracks puts type before
// q, while search_typed puts q before type.
TEST_F(ApiCatalogue, RequestShapes) {
  // Two ways to mark an upload: an id starting with "local_", as here, or the boolean "local":true
  // on an ordinary id such as x1. Either one sends lyrics to /api/local-tracks/<id>/lyrics, with
  // no title or artist in the query.
  const auto local = track(R"({"id":"local_42","title":"t"})");
  const auto flagged = track(R"({"id":"x1","local":true})");
  // Here "local" is the string "true" and not a boolean, so the track counts as an ordinary one
  // and takes the /api/lyrics route. It has no durationMs either, which gives duration=0.
  const auto not_flagged = track(R"({"id":"x2","local":"true","title":"t","artist":"a"})");
  // The lyrics query takes whole seconds and drops the remainder: 215999 ms becomes duration=215,
  // not 216.
  const auto plain = track(R"({"id":"abc","title":"A B","artist":"C&D","durationMs":215999})");
  // Values are percent-encoded byte by byte: a space becomes %20 and never "+", and é becomes its
  // two UTF-8 bytes, %C3%A9. A slash inside an id becomes %2F, so "t/1" stays one path segment.
  // JSON bodies carry the raw text instead, as choose_version shows with "c&d é".
  expect_shapes({
      {"search_tracks", [](const Api& a) { (void)a.search_tracks("a b&é"); }, "GET",
       "/api/search?type=songs&q=a%20b%26%C3%A9", std::nullopt},
      {"search_albums", [](const Api& a) { (void)a.search_albums("x/y"); }, "GET",
       "/api/search?type=albums&q=x%2Fy", std::nullopt},
      {"search_artists", [](const Api& a) { (void)a.search_artists("a+b"); }, "GET",
       "/api/search?type=artists&q=a%2Bb", std::nullopt},
      {"search_users", [](const Api& a) { (void)a.search_users("lia"); }, "GET",
       "/api/users/search?q=lia", std::nullopt},
      {"search_typed", [](const Api& a) { (void)a.search_typed("a b", "videos"); }, "GET",
       "/api/search?q=a%20b&type=videos", std::nullopt},
      {"suggestions", [](const Api& a) { (void)a.suggestions("ab"); }, "GET",
       "/api/search/suggestions?q=ab", std::nullopt},
      {"track_radio", [](const Api& a) { (void)a.track_radio("t/1"); }, "GET",
       "/api/radio/track/t%2F1", std::nullopt},
      {"daily_mixes", [](const Api& a) { (void)a.daily_mixes(); }, "GET", "/api/radio/daily-mixes",
       std::nullopt},
      {"track_info", [](const Api& a) { (void)a.track_info("t 1"); }, "GET",
       "/api/track-info/t%201", std::nullopt},
      {"choose_version", [](const Api& a) { (void)a.choose_version("t/1", "c&d é"); }, "PUT",
       "/api/versions/t%2F1", Json{{"candidateId", "c&d é"}}},
      {"album", [](const Api& a) { (void)a.album("a/b"); }, "GET", "/api/album/a%2Fb",
       std::nullopt},
      {"artist", [](const Api& a) { (void)a.artist("x y"); }, "GET", "/api/artist/x%20y",
       std::nullopt},
      {"top50", [](const Api& a) { (void)a.top50(); }, "GET", "/api/charts/top50", std::nullopt},
      {"for_you", [](const Api& a) { (void)a.for_you(); }, "GET", "/api/radio/for-you",
       std::nullopt},
      {"autoplay", [](const Api& a) { (void)a.autoplay({}, {"x", "y"}); }, "POST",
       "/api/radio/autoplay",
       Json{{"seeds", Json::array()}, {"exclude", {"x", "y"}}, {"limit", 10}}},
      {"memories", [](const Api& a) { (void)a.memories(); }, "GET", "/api/radio/memories",
       std::nullopt},
      {"lyrics of an upload", [&](const Api& a) { (void)a.lyrics(local); }, "GET",
       "/api/local-tracks/local_42/lyrics", std::nullopt},
      {"lyrics of a flagged upload", [&](const Api& a) { (void)a.lyrics(flagged); }, "GET",
       "/api/local-tracks/x1/lyrics", std::nullopt},
      {"lyrics", [&](const Api& a) { (void)a.lyrics(plain); }, "GET",
       "/api/lyrics/abc?title=A%20B&artist=C%26D&duration=215", std::nullopt},
      {"lyrics without duration", [&](const Api& a) { (void)a.lyrics(not_flagged); }, "GET",
       "/api/lyrics/x2?title=t&artist=a&duration=0", std::nullopt},
      {"versions", [](const Api& a) { (void)a.versions("i d", "T", "A&B"); }, "GET",
       "/api/versions/i%20d?title=T&artist=A%26B", std::nullopt},
      {"podcast_episodes", [](const Api& a) { (void)a.podcast_episodes("itunes", "1 2"); },
       "GET", "/api/podcasts/episodes?source=itunes&id=1%202", std::nullopt},
      {"radio_countries", [](const Api& a) { (void)a.radio_countries(); }, "GET",
       "/api/radio-stations/countries", std::nullopt},
      {"radio_stations", [](const Api& a) { (void)a.radio_stations("F R/"); }, "GET",
       "/api/radio-stations/stations/F%20R%2F", std::nullopt},
      {"podcasts_search", [](const Api& a) { (void)a.podcasts_search("rock & roll"); }, "GET",
       "/api/podcasts/search?q=rock%20%26%20roll", std::nullopt},
      {"podcasts_search empty", [](const Api& a) { (void)a.podcasts_search(""); }, "GET",
       "/api/podcasts/search?q=", std::nullopt},
      {"podcast_token", [](const Api& a) { (void)a.podcast_token(); }, "GET", "/podcast/token",
       std::nullopt},
  });
}

TEST_F(ApiCatalogue, SearchListsAndSuggestions) {
  // Bad elements are dropped one at a time without failing the list. Of four, the object with no
  // id and the number 4 go, which leaves a and b. A missing title is no reason to drop b.
  srv.on("GET", "/api/search",
         Reply::json(R"([{"id":"a","title":"A"}, {"title":"sans id"}, 4, {"id":"b"}])"));
  auto tracks = api->search_tracks("q");
  ASSERT_TRUE(tracks.ok());
  ASSERT_EQ(tracks->size(), 2u);
  EXPECT_EQ((*tracks)[1].id, "b");

  // Only strings survive: 3 and null are skipped, and the order of the rest is kept.
  srv.on("GET", "/api/search/suggestions", Reply::json(R"(["abc", 3, null, "de"])"));
  auto s = api->suggestions("a");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value(), (std::vector<std::string>{"abc", "de"}));
  // Registering the same method and path again replaces the earlier reply, and the tests rely on
  // this throughout. An object where an array is expected reads as an empty list.
  srv.on("GET", "/api/search/suggestions", Reply::json(R"({"abc":1})"));
  EXPECT_TRUE(api->suggestions("a")->empty());

  // search_typed hands back the parsed JSON untouched, so an object that search_tracks could not
  // use as a list comes through whole.
  srv.on("GET", "/api/search", Reply::json(R"({"songs":[]})"));
  auto raw = api->search_typed("a", "soundcloud");
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw.value(), Json::parse(R"({"songs":[]})"));

  // The body offers no text, so the message is the one tied to status 429. The comparison covers
  // both message and status.
  srv.on("GET", "/api/search", Reply::json("{}", 429));
  EXPECT_EQ(api->search_albums("a").error(),
            (ApiError{"Trop de requêtes, réessaie dans un instant", 429}));
}

TEST_F(ApiCatalogue, RecordPagesAndTheWarning) {
  // Numbers in text fields are turned into text, 7 into "7" and 1999 into "1999". A missing artist
  // stays without a value and missing tracks become an empty list.
  srv.on("GET", "/api/album/x", Reply::json(R"({"name":7,"year":1999})"));
  auto album = api->album("x");
  ASSERT_TRUE(album.ok());
  EXPECT_EQ(album->name, "7");
  EXPECT_EQ(album->year, "1999");
  EXPECT_FALSE(album->artist.has_value());
  EXPECT_TRUE(album->tracks.empty());

  // An empty body is no album: the call fails although the status is a success, and exactly one
  // warning naming the path is logged.
  srv.on("GET", "/api/album/vide", Reply::json(""));
  EXPECT_EQ(api->album("vide").error(), kUnexpectedError);
  EXPECT_EQ(log_count("[ATTENTION] Lecture de /api/album/vide impossible : "), 1u);

  // Each field is read on its own. Songs given as a single object become an empty list, while the
  // albums beside them are still read.
  srv.on("GET", "/api/artist/a",
         Reply::json(R"({"name":"N","songs":{"id":"s"},"albums":[{"id":"al","name":"Al"}]})"));
  auto artist = api->artist("a");
  ASSERT_TRUE(artist.ok());
  EXPECT_TRUE(artist->songs.empty());
  ASSERT_EQ(artist->albums.size(), 1u);
  EXPECT_EQ(artist->albums[0].albumId, "al");
  // An artist page has no required field, so {} is accepted. A track differs: without an id,
  // track_info below fails and logs a warning.
  srv.on("GET", "/api/artist/a", Reply::json("{}"));
  EXPECT_TRUE(api->artist("a").ok());

  srv.on("GET", "/api/track-info/t", Reply::json(R"({"title":"sans id"})"));
  EXPECT_EQ(api->track_info("t").error(), kUnexpectedError);
  EXPECT_EQ(log_count("Lecture de /api/track-info/t impossible"), 1u);
  srv.on("GET", "/api/track-info/t", Reply::json(R"({"id":"t","title":"T"})"));
  EXPECT_EQ(api->track_info("t")->title, "T");
}

TEST_F(ApiCatalogue, TopFifty) {
  // Two layouts are charts: an object with "tracks", or an array of one element standing for the
  // track list. [{"id":"a"}] has one element that is not a list, so it counts 0 tracks. [[],[]]
  // has two elements and is refused.
  struct Case {
    const char* body;
    std::optional<std::size_t> count;  // none: not a chart
  } cases[] = {
      {R"({"tracks":[{"id":"a"},{"id":"b"},null]})", 2},
      {R"({"tracks":{}})", 0},
      {R"([[{"id":"a"}]])", 1},
      {R"([{"id":"a"}])", 0},
      {R"([[],[]])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    srv.on("GET", "/api/charts/top50", Reply::json(c.body));
    auto r = api->top50();
    if (c.count) {
      ASSERT_TRUE(r.ok()) << c.body;
      EXPECT_EQ(r->size(), *c.count) << c.body;
    } else {
      ASSERT_FALSE(r.ok()) << c.body;
      EXPECT_EQ(r.error(), kUnexpectedError);
    }
  }
  // Two of the six rows have no count, hence two warnings. Rows that yield an empty chart must not
  // log.
  EXPECT_EQ(log_count("Lecture de /api/charts/top50 impossible"), 2u);
}

TEST_F(ApiCatalogue, HomeRows) {
  // basedOn mixes plain names and objects with an artist. Names are compared after trimming and
  // without regard to case, so "  nova TRIO " repeats "Nova Trio" and the first spelling stays.
  // The numeric artist, the empty name and the object without an artist add nothing, which leaves
  // two names.
  srv.on("GET", "/api/radio/for-you", Reply::json(R"({
      "tracks": [{"id":"a"}, 5],
      "basedOn": ["Nova Trio", {"artist":"  nova TRIO "}, {"artist":3}, "Lune", "", {"name":"x"}]})"));
  auto fy = api->for_you();
  ASSERT_TRUE(fy.ok());
  EXPECT_EQ(fy->first.size(), 1u);
  EXPECT_EQ(fy->second, (std::vector<std::string>{"Nova Trio", "Lune"}));

  // An empty body is a success with two empty lists here, unlike the album page, where it is an
  // error.
  srv.on("GET", "/api/radio/for-you", Reply::json(""));
  fy = api->for_you();
  ASSERT_TRUE(fy.ok());
  EXPECT_TRUE(fy->first.empty() && fy->second.empty());

  // The two lists are read separately: the text in yearAgo empties the second without costing the
  // first its two tracks.
  srv.on("GET", "/api/radio/memories",
         Reply::json(R"({"forgotten":[{"id":"a"},{"id":"b"}],"yearAgo":"x"})"));
  auto mem = api->memories();
  ASSERT_TRUE(mem.ok());
  EXPECT_EQ(mem->first.size(), 2u);
  EXPECT_TRUE(mem->second.empty());

  // Only an object whose "tracks" is an array gives tracks. A bare array counts 0, and so does an
  // empty body, all without an error.
  struct Case {
    const char* body;
    std::size_t count;
  } autoplay[] = {{R"({"tracks":[{"id":"a"},1,{"id":"b"}]})", 2},
                  {R"([{"id":"a"}])", 0},
                  {R"({"tracks":{"id":"a"}})", 0},
                  {"", 0}};
  for (const auto& c : autoplay) {
    srv.on("POST", "/api/radio/autoplay", Reply::json(c.body));
    auto r = api->autoplay({"s"}, {});
    ASSERT_TRUE(r.ok()) << c.body;
    EXPECT_EQ(r->size(), c.count) << c.body;
  }

  srv.on("GET", "/api/radio/daily-mixes",
         Reply::json(R"([{"id":"m","name":"Mix","tracks":[{"id":"t"}]}, "x"])"));
  auto mixes = api->daily_mixes();
  ASSERT_TRUE(mixes.ok());
  ASSERT_EQ(mixes->size(), 1u);
  EXPECT_EQ((*mixes)[0].tracks.size(), 1u);
}

TEST_F(ApiCatalogue, LyricsVersionsAndEpisodes) {
  srv.on("GET", "/api/lyrics/a", Reply::json(R"({"lyrics":["un","deux"]})"));
  auto ly = api->lyrics(track(R"({"id":"a","title":"t","artist":"r"})"));
  ASSERT_TRUE(ly.ok());
  EXPECT_EQ(ly->lyrics.size(), 2u);

  // versions returns raw JSON, so an empty body becomes a JSON null inside a successful result.
  srv.on("GET", "/api/versions/a", Reply::json(""));
  auto v = api->versions("a", "t", "r");
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(v->is_null());

  // The list must be the top-level value: one wrapped in "episodes" is not unwrapped and reads as
  // empty. In the bare array that follows, the 3 is dropped and an episode with only a title is
  // kept.
  srv.on("GET", "/api/podcasts/episodes", Reply::json(R"({"episodes":[{"title":"e"}]})"));
  EXPECT_TRUE(api->podcast_episodes("youtube", "p")->empty());
  srv.on("GET", "/api/podcasts/episodes", Reply::json(R"([{"title":"e"}, 3])"));
  EXPECT_EQ(api->podcast_episodes("youtube", "p")->size(), 1u);
}

TEST_F(ApiCatalogue, RadioAndPodcasts) {
  // An object and null read as no countries, just like an empty array.
  for (const char* body : {"[]", "{}", "null"}) {
    srv.on("GET", "/api/radio-stations/countries", Reply::json(body));
    auto r = api->radio_countries();
    ASSERT_TRUE(r.ok()) << body;
    EXPECT_TRUE(r->empty());
  }
  srv.on("GET", "/api/radio-stations/stations/FR",
         Reply::json(R"([{"stationuuid":"s1","name":"Un"}, 7, {"stationuuid":"s2","name":"Deux"}])"));
  auto st = api->radio_stations("FR");
  ASSERT_TRUE(st.ok());
  ASSERT_EQ(st->size(), 2u);
  EXPECT_EQ((*st)[1].name, "Deux");

  // p2 has no title and carries text in "playable". It is dropped without affecting p1.
  srv.on("GET", "/api/podcasts/search",
         Reply::json(R"([{"id":"p1","title":"P","playable":true}, {"id":"p2","playable":"oui"}])"));
  auto pods = api->podcasts_search("p");
  ASSERT_TRUE(pods.ok());
  ASSERT_EQ(pods->size(), 1u);
  EXPECT_EQ((*pods)[0].id, "p1");

  // A lone space is not JSON, so the token call fails and logs once. An object without a token
  // field succeeds, so success alone does not prove that a token came back.
  srv.on("GET", "/podcast/token", Reply::json(" "));
  EXPECT_EQ(api->podcast_token().error(), kUnexpectedError);
  EXPECT_EQ(log_count("[ATTENTION] Lecture de /podcast/token impossible : "), 1u);
  srv.on("GET", "/podcast/token", Reply::json("{}"));
  auto tok = api->podcast_token();
  ASSERT_TRUE(tok.ok());
  EXPECT_EQ(tok->token, "");

  // These replies replace the ones registered above. The message for 401 wins over the "detail"
  // text in the body.
  for (const char* path : {"/api/radio-stations/countries", "/api/radio-stations/stations/FR",
                           "/api/podcasts/search", "/podcast/token"})
    srv.on("GET", path, Reply::json(R"({"detail":"x"})", 401));
  const ApiError expired{"Session expirée, reconnecte-toi", 401};
  EXPECT_EQ(api->radio_countries().error(), expired);
  EXPECT_EQ(api->radio_stations("FR").error(), expired);
  EXPECT_EQ(api->podcasts_search("p").error(), expired);
  EXPECT_EQ(api->podcast_token().error(), expired);
}

TEST_F(ApiCatalogue, StreamUrls) {
  const std::string o = srv.origin();
  // The rows fix the order of precedence. A stationuuid wins even over a "local_" id, then comes a
  // non-empty audioUrl, then an address after "pod:", then a "local_" id, and last the plain
  // stream route. "pod:" and "pod:x" hold no address, so they fall through to that last route. The
  // low flag adds quality=low there and changes nothing in the station and upload rows.
  struct Case {
    const char* track;
    bool low;
    std::string url;
  } cases[] = {
      {R"({"id":"radio:abc","stationuuid":"u 1"})", false, "/api/radio-stations/stream/u%201?format=mp3"},
      {R"({"id":"local_1","stationuuid":"s"})", true, "/api/radio-stations/stream/s?format=mp3"},
      {R"({"id":"e1","audioUrl":"https://p/a.mp3?x=1"})", false,
       "/api/podcasts/audio?url=https%3A%2F%2Fp%2Fa.mp3%3Fx%3D1"},
      {R"({"id":"pod:https://p/b.mp3"})", false, "/api/podcasts/audio?url=https%3A%2F%2Fp%2Fb.mp3"},
      {R"({"id":"pod:"})", false, "/api/stream/pod%3A"},
      {R"({"id":"pod:x","audioUrl":""})", false, "/api/stream/pod%3Ax"},
      {R"({"id":"local_5","audioUrl":"https://p/c"})", false, "/api/podcasts/audio?url=https%3A%2F%2Fp%2Fc"},
      {R"({"id":"local_12345"})", true, "/api/local-tracks/local_12345/audio"},
      {R"({"id":"dQw4w9WgXcQ"})", true, "/api/stream/dQw4w9WgXcQ?quality=low"},
      {R"({"id":"a/b"})", false, "/api/stream/a%2Fb"},
  };
  // stream_url is called on the class and not on api, so the origin it puts in front comes from
  // outside any Api object. The check after the loop shows that building a URL sends no request.
  for (const auto& c : cases) EXPECT_EQ(Api::stream_url(track(c.track), c.low), o + c.url) << c.track;
  EXPECT_TRUE(srv.requests().empty());
}

}  // namespace
