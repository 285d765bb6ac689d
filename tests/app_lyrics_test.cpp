// The lyrics actions against the loopback service: one fetch per track, follow-ups while the
// service aligns, the vote, the karaoke voice on the fake engine, the translation, and the
// tools following the current track.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/lyrics.hpp"
#include "support/app_fakes.hpp"
#include "support/test_app.hpp"

namespace {

using namespace testing_support;
using app::lyrics::ToolState;

models::Track track(std::string id) {
  models::Track t;
  t.id = std::move(id);
  t.title = "Ça plane pour moi";
  t.artist = "Plastic Bertrand";
  t.durationMs = 181'900;
  return t;
}

const char* kTimed = R"({"synced":[{"time":1,"text":"un"},{"time":2,"text":"deux"}]})";

TEST(LyricsRules, LineKeysAndMerging) {
  EXPECT_EQ(app::lyrics::line_key("  Je  t'aime\u00a0encore\t"), "Je t'aime encore");
  EXPECT_EQ(app::lyrics::line_key(""), "");

  using L = app::Loadable<models::Lyrics>;
  models::Lyrics timed = models::Lyrics::from_json(api::Json::parse(kTimed)).value();
  const L cached = L::ready(timed);
  models::Lyrics pending;
  pending.refining = true;
  const L kept = app::lyrics::merged(&cached, pending);
  ASSERT_TRUE(kept.value());
  EXPECT_EQ(kept.value()->synced.size(), 2u);  // a reply without lines keeps the lines
  EXPECT_TRUE(kept.value()->refining);
  EXPECT_EQ(app::lyrics::merged(&cached, om::err(api::ApiError{"Panne", 500})), cached);
  const L failed = app::lyrics::merged(nullptr, om::err(api::ApiError{"Panne", 500}));
  EXPECT_EQ(*failed.failure(), "Panne");
  const L loading = L::loading();
  EXPECT_TRUE(app::lyrics::merged(&loading, pending).value());  // nothing ready: the reply stands
}

class Lyrics : public ServedApp {
 protected:
  void play(models::Track t) {
    a->playback.queue = {std::move(t)};
    a->play_index(0, true, 0);
    a->tick();
  }
};

TEST_F(Lyrics, OneFetchPerTrackAndErrorsKeepWhatWasShown) {
  srv.on("GET", "/api/lyrics/dQw4w9WgXcQ", Reply::json(kTimed));
  const models::Track t = track("dQw4w9WgXcQ");
  for (int i = 0; i < 5; ++i) a->fetch_lyrics(t);
  ASSERT_TRUE(until([&] { return a->lyrics.cache.at(t.id).is_ready(); }));
  for (int i = 0; i < 5; ++i) a->fetch_lyrics(t);
  settle(0);
  EXPECT_EQ(srv.count("GET", "/api/lyrics/dQw4w9WgXcQ"), 1u);
  EXPECT_EQ(srv.last("/api/lyrics/dQw4w9WgXcQ")->query, "title=%C3%87a%20plane%20pour%20moi&artist=Plastic%20Bertrand&duration=181");
  a->apply_lyrics(t.id, om::err(api::ApiError{"Panne", 500}));
  EXPECT_EQ(a->lyrics.cache.at(t.id).value()->synced.size(), 2u);
}

TEST_F(Lyrics, PendingRepliesPollAtMostTwentyTimesForTheCurrentTrack) {
  const models::Track t = track("aaaaaaaaaaa");
  play(t);
  models::Lyrics pending;
  pending.aligning = true;
  for (int i = 0; i < 25; ++i) a->apply_lyrics("other", pending);  // not playing: neither asked again nor counted
  EXPECT_EQ(a->lyrics.polls.count("other"), 0u);
  a->lyrics.polls["aaaaaaaaaaa"] = 19;
  pending.anchoring = true;        // the follow-up waits 4 s instead of 10
  a->apply_lyrics(t.id, pending);  // the 20th follow-up starts
  a->apply_lyrics(t.id, pending);  // the 21st does not
  EXPECT_EQ(a->lyrics.polls.at("aaaaaaaaaaa"), 20u);
}

TEST_F(Lyrics, VotesOnceAtATimeAndARealignFetchesAgain) {
  const models::Track t = track("bbbbbbbbbbb");
  play(t);
  Reply slow = Reply::json(R"({"realign":false})");
  slow.delay_ms = 150;
  srv.on("POST", "/api/lyrics/bbbbbbbbbbb/feedback", slow);
  a->lyrics.cache[t.id] = app::Loadable<models::Lyrics>::ready(models::Lyrics{});
  a->vote_lyrics(false);
  a->vote_lyrics(true);  // ignored while the first is out
  ASSERT_TRUE(toasted("Merci pour votre avis")) << toast();
  EXPECT_EQ(srv.count("POST", "/api/lyrics/bbbbbbbbbbb/feedback"), 1u);
  EXPECT_EQ(a->lyrics.cache.at(t.id).value()->feedback, -1);
  EXPECT_EQ(api::Json::parse(srv.last("/api/lyrics/bbbbbbbbbbb/feedback")->body), (api::Json{{"good", false}}));

  Reply realign = Reply::json(R"({"realign":true})");
  realign.delay_ms = 150;
  srv.on("POST", "/api/lyrics/bbbbbbbbbbb/feedback", realign);
  Reply lyr = Reply::json(kTimed);
  lyr.delay_ms = 300;
  srv.on("GET", "/api/lyrics/bbbbbbbbbbb", lyr);
  a->vote_lyrics(true);
  a->playback.queue.push_back(track("ddddddddddd"));
  a->playback.queue_index = 1;  // another track is current when the answer comes
  ASSERT_TRUE(toasted("Merci : la synchro va être refaite"));
  EXPECT_TRUE(a->lyrics.cache.at(t.id).is_loading());
  ASSERT_TRUE(until([&] { return a->lyrics.cache.at(t.id).is_ready(); }));
  // The fresh fetch is the voted track's, with its title, artist and length.
  EXPECT_EQ(srv.last("/api/lyrics/bbbbbbbbbbb")->query,
            "title=%C3%87a%20plane%20pour%20moi&artist=Plastic%20Bertrand&duration=181");
  a->playback.queue_index = 0;

  srv.on("POST", "/api/lyrics/bbbbbbbbbbb/feedback", Reply::json("{}", 500));
  a->vote_lyrics(true);
  ASSERT_TRUE(toasted("Avis non envoyé, réessayez plus tard"));
  EXPECT_FALSE(a->lyrics.tools.voting);
}

TEST_F(Lyrics, KaraokeSwapsTheVoiceAtThePositionAndFallsBack) {
  srv.on("GET", "/api/lyrics/ccccccccccc/instrumental", Reply::json(R"({"ready":true})"));
  const models::Track t = track("ccccccccccc");
  play(t);
  engine->snap.position = 42.5;
  a->toggle_karaoke();
  EXPECT_TRUE(a->prefs.karaoke);
  ASSERT_TRUE(until([&] { return a->lyrics.tools.instrumental; }));
  EXPECT_EQ(a->lyrics.tools.karaoke_state, ToolState::Ready);
  const auto& load = engine->loads.back();
  EXPECT_EQ(load.url, srv.origin() + "/api/lyrics/ccccccccccc/instrumental/audio");
  EXPECT_DOUBLE_EQ(load.start, 42.5);
  EXPECT_TRUE(load.play);
  EXPECT_DOUBLE_EQ(load.known, 181.9);

  // The instrumental stream fails: back to the normal one, playing, at the same place.
  engine->snap.status = audio::Status::failed("Lecture impossible");
  engine->snap.position = 50;
  a->tick();
  EXPECT_FALSE(a->lyrics.tools.instrumental);
  EXPECT_EQ(a->lyrics.tools.karaoke_state, ToolState::Failed);
  EXPECT_EQ(toast(), "Karaoké indisponible pour ce titre, retour à la version normale");
  EXPECT_NE(engine->loads.back().url.find("ccccccccccc"), std::string::npos);
  EXPECT_EQ(engine->loads.back().url.find("instrumental"), std::string::npos);
  EXPECT_DOUBLE_EQ(engine->loads.back().start, 50);
}

TEST_F(Lyrics, KaraokeIsOfferedOnlyForCatalogueTracksAndNotAfterUnavailable) {
  srv.on("GET", "/api/lyrics/ddddddddddd/instrumental", Reply::json(R"({"unavailable":true})"));
  for (const char* id : {"local_12345", "radio:abc"}) {
    play(track(id));
    EXPECT_FALSE(a->karaoke_possible()) << id;
  }
  play(track("ddddddddddd"));
  a->remote.devices.controlled_id = "tv";
  EXPECT_FALSE(a->karaoke_possible());
  a->remote.devices.controlled_id.reset();
  EXPECT_TRUE(a->karaoke_possible());
  a->prefs.karaoke = true;  // the track change loads at once
  play(track("eeeeeeeeeee"));
  play(track("ddddddddddd"));
  ASSERT_TRUE(until([&] { return a->lyrics.tools.karaoke_unavailable; }));
  EXPECT_EQ(a->lyrics.tools.karaoke_state, ToolState::Idle);
  EXPECT_FALSE(a->karaoke_possible());
  play(track("fffffffffff"));
  EXPECT_FALSE(a->karaoke_possible());
}

TEST_F(Lyrics, KaraokeSwitchedOffWhileLoadingIgnoresTheLateReply) {
  Reply slow = Reply::json(R"({"ready":true})");
  slow.delay_ms = 300;
  srv.on("GET", "/api/lyrics/ggggggggggg/instrumental", slow);
  play(track("ggggggggggg"));
  a->toggle_karaoke();
  EXPECT_EQ(a->lyrics.tools.karaoke_state, ToolState::Loading);
  a->toggle_karaoke();
  EXPECT_EQ(a->lyrics.tools.karaoke_state, ToolState::Idle);
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/lyrics/ggggggggggg/instrumental") == 1; }));
  settle(0);
  EXPECT_FALSE(a->lyrics.tools.instrumental);
}

TEST_F(Lyrics, TranslationsAreKeyedByTidyLinesAndResetWithTheTrack) {
  srv.on("GET", "/api/lyrics/hhhhhhhhhhh/translation",
         Reply::json(R"({"lines":{"I love you":"Je t'aime","bad":3}})"));
  play(track("hhhhhhhhhhh"));
  a->toggle_translation();
  ASSERT_TRUE(until([&] { return a->lyrics.tools.translation_state == ToolState::Ready; }));
  EXPECT_EQ(srv.last("/api/lyrics/hhhhhhhhhhh/translation")->query.rfind("lang=fr&title=", 0), 0u);
  EXPECT_EQ(a->translated("  I   love you "), "Je t'aime");
  EXPECT_FALSE(a->translated("bad"));
  a->prefs.lyrics_translation = false;
  EXPECT_FALSE(a->translated("I love you"));
  a->prefs.lyrics_translation = true;

  play(track("iiiiiiiiiii"));
  EXPECT_EQ(a->lyrics.tools.translation_state, ToolState::Idle);
  EXPECT_TRUE(a->lyrics.tools.translations.empty());

  srv.on("GET", "/api/lyrics/iiiiiiiiiii/translation", Reply::json(R"({"same":true})"));
  a->load_translation();
  ASSERT_TRUE(toasted("Ces paroles sont déjà en français"));
  EXPECT_EQ(a->lyrics.tools.translation_state, ToolState::Failed);

  srv.on("GET", "/api/lyrics/iiiiiiiiiii/translation", Reply::json("{}", 502));
  a->load_translation();
  ASSERT_TRUE(toasted("Traduction indisponible, réessayez plus tard"));
  EXPECT_FALSE(a->prefs.lyrics_translation);
  EXPECT_EQ(a->lyrics.tools.translation_state, ToolState::Idle);
}

// The translation is asked for by the track's title, artist and duration in whole seconds
// (truncated; 0 when the track has none), as the service finds the lyrics it translates.
TEST_F(Lyrics, TheTranslationRequestCarriesTheDurationInSeconds) {
  struct Case {
    const char* id;
    std::optional<std::int64_t> ms;
    const char* seconds;
  } cases[] = {{"nnnnnnnnnn1", 181'900, "181"}, {"nnnnnnnnnn2", 59'999, "59"}, {"nnnnnnnnnn3", std::nullopt, "0"}};
  a->prefs.lyrics_translation = true;
  for (const Case& c : cases) {
    const std::string path = std::string("/api/lyrics/") + c.id + "/translation";
    srv.on("GET", path, Reply::json(R"({"lines":{}})"));
    models::Track t = track(c.id);
    t.durationMs = c.ms;
    play(t);
    a->load_translation();
    ASSERT_TRUE(until([&] { return srv.count("GET", path) == 1; })) << c.id;
    EXPECT_EQ(srv.last(path)->query,
              std::string("lang=fr&title=%C3%87a%20plane%20pour%20moi&artist=Plastic%20Bertrand&duration=") + c.seconds);
  }
}

// A view asks for the translation in the frame the track became current, before the tick has
// followed it: the tick must not forget that request (the view would send a second one), and
// the lines of the track before must not show under the new one meanwhile.
TEST_F(Lyrics, TranslationAskedBeforeTheTickFollowsTheTrackIsKept) {
  srv.on("GET", "/api/lyrics/lllllllllll/translation", Reply::json(R"({"lines":{"un":"one"}})"));
  srv.on("GET", "/api/lyrics/mmmmmmmmmmm/translation", Reply::json(R"({"lines":{"deux":"two"}})"));
  a->prefs.lyrics_translation = true;
  a->playback.queue = {track("lllllllllll"), track("mmmmmmmmmmm")};
  a->play_index(0, true, 0);
  a->load_translation();
  a->tick();
  EXPECT_EQ(a->lyrics.tools.translation_state, ToolState::Loading);
  ASSERT_TRUE(until([&] { return a->translated("un").has_value(); }));
  EXPECT_EQ(srv.count("GET", "/api/lyrics/lllllllllll/translation"), 1u);

  a->play_index(1, true, 0);
  EXPECT_FALSE(a->translated("un"));  // the map is the last track's until the tick follows
  a->load_translation();
  a->tick();
  ASSERT_TRUE(until([&] { return a->translated("deux").has_value(); }));
  EXPECT_EQ(srv.count("GET", "/api/lyrics/mmmmmmmmmmm/translation"), 1u);
}

TEST_F(Lyrics, TheLyricsCommandOpensThePanelAndFetches) {
  srv.on("GET", "/api/lyrics/jjjjjjjjjjj", Reply::json(kTimed));
  play(track("jjjjjjjjjjj"));
  a->debug_command("lyrics");
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::NowPlaying);
  ASSERT_TRUE(until([&] { return a->lyrics.cache.count("jjjjjjjjjjj") && a->lyrics.cache.at("jjjjjjjjjjj").is_ready(); }));
  // A track starting while the panel shows lyrics fetches its own.
  srv.on("GET", "/api/lyrics/kkkkkkkkkkk", Reply::json(kTimed));
  play(track("kkkkkkkkkkk"));
  EXPECT_TRUE(a->lyrics.cache.count("kkkkkkkkkkk"));
  // A listener's track start fetches nothing there: following the host fetches them.
  a->remote.together.role = app::Role::Listener;
  a->remote.together.applying = true;
  play(track("lllllllllll"));
  EXPECT_EQ(a->playback.queue_index, 0u);
  EXPECT_FALSE(a->lyrics.cache.count("lllllllllll"));
}

}  // namespace
