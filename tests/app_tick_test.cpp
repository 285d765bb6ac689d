// The tick's order and its rules over a fake clock and engine: debounces, the alarm going
// off, the sleep timer's podcast hold, the now-playing report; and the account settings.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using queues::tr;
using namespace std::chrono_literals;
using app::App;
using app::Msg;
using models::Track;

namespace {

class Tick : public ServedApp {
 protected:
  void routes() override {
    srv.on("POST", "/api/now-playing", [](const Request&) { return Reply::json("{}"); });
    srv.on("GET", "/api/search/suggestions", [](const Request& r) {
      return Reply::json(r.query == "q=ab%20c" ? R"(["abc",3,null,"abd"])" : "[]");
    });
  }
  models::ServerSettings settings(const std::string& json) {
    auto d = models::ServerSettings::from_json(models::Json::parse(json));
    EXPECT_TRUE(d.ok());
    return std::move(d).value();
  }
};

}  // namespace

TEST_F(Tick, StepsRunInTheirOrder) {
  // An answer and a media-key press in one frame: the answer (step 4) is applied before the
  // command (step 6), so the command already sees the queue the answer started.
  auto [rtx, rrx] = channel::make<integrations::Remote>();
  a->desktop.remote_rx = std::move(rrx);
  a->tx.send(Msg{a->login.account_gen, Msg::Apply{app::Once([](App& s) { s.play_list({tr("a"), tr("b")}, 0); })}});
  rtx.send({integrations::Remote::Kind::Next});
  a->tick();
  EXPECT_EQ(a->playback.queue_index, 1u);

  // The equaliser save (step 3) runs before the messages: a deadline set by an answer waits
  // for the next frame.
  a->tx.send(Msg{a->login.account_gen, Msg::Apply{app::Once([](App& s) { s.sound.eq_save_at = s.now(); })}});
  a->tick();
  EXPECT_TRUE(a->sound.eq_save_at);
  a->tick();
  EXPECT_FALSE(a->sound.eq_save_at);

  // A timed sleep that ends skips the alarm of the same frame.
  a->prefs.alarm.enabled = true;
  a->prefs.alarm.days.clear();
  a->sleep.deadline = clock->t;
  a->tick();
  EXPECT_FALSE(a->sleep.alarm_next_ms);
  EXPECT_EQ(a->current_toast()->text, "Minuterie terminée, bonne nuit");
  a->tick();
  EXPECT_TRUE(a->sleep.alarm_next_ms);
}

TEST_F(Tick, MessagesBeyondTheFramesTimeWaitForTheNextFrame) {
  // Each answer keeps the UI thread busy for 5 ms: one or two spend the frame's 8 ms, the rest
  // wait, in order, and the frame asks for the next one at once.
  std::vector<int> applied;
  for (int i = 0; i < 5; ++i)
    a->tx.send(Msg{a->login.account_gen, Msg::Apply{app::Once([&applied, i](App&) {
                     const auto until = std::chrono::steady_clock::now() + 5ms;
                     while (std::chrono::steady_clock::now() < until) {
                     }
                     applied.push_back(i);
                   })}});
  window.repaints.clear();
  a->tick();
  EXPECT_GE(applied.size(), 1u);
  EXPECT_LE(applied.size(), 2u);
  EXPECT_EQ(window.earliest(), 0ms);
  ASSERT_TRUE(until([&] { return applied.size() == 5; }));
  EXPECT_EQ(applied, (std::vector<int>{0, 1, 2, 3, 4}));
  // Outside the tick nothing is ever out of time.
  EXPECT_FALSE(a->message_time_spent());
}

TEST_F(Tick, SuggestionsWaitForTypingToPause) {
  a->browsing.search.query = " ab c ";
  a->browsing.search.suggest_due = clock->t;
  clock->advance(250ms);
  a->tick();
  EXPECT_TRUE(a->browsing.search.suggest_due);  // 250 ms is not more than 250 ms
  a->browsing.search.suggest_due = clock->t;    // typed again
  clock->advance(251ms);
  const int n = answered();
  a->tick();
  EXPECT_FALSE(a->browsing.search.suggest_due);
  settle(n + 1);
  EXPECT_EQ(a->browsing.search.suggestions, (std::vector<std::string>{"abc", "abd"}));
  EXPECT_EQ(requests("/api/search/suggestions").size(), 1u);
  // Blank text: nothing asked; an instant in the future is not due.
  a->browsing.search.query = "  ";
  a->browsing.search.suggest_due = clock->t;
  clock->advance(1s);
  a->tick();
  a->browsing.search.suggest_due = clock->t + 1h;
  a->tick();
  EXPECT_TRUE(a->browsing.search.suggest_due);
  EXPECT_EQ(requests("/api/search/suggestions").size(), 1u);
}

TEST_F(Tick, AlarmPlaysItsSourceWithoutStreamsAndRamps) {
  a->prefs.alarm.enabled = true;
  a->prefs.alarm.days.clear();
  a->prefs.alarm.ramp_min = 10;
  a->sound.volume = 0.8f;
  Track radio = tr("radio:x");
  a->library.liked = {radio};
  a->sleep.alarm_next_ms = clock->wall;
  a->tick();
  EXPECT_EQ(a->current_toast()->text, "⏰ Réveil : la playlist choisie est vide");
  EXPECT_TRUE(engine->loads.empty());

  models::Playlist pl;
  pl.id = "p1";
  pl.tracks = {tr("a"), radio, tr("b"), tr("c")};
  a->library.playlists = {pl};
  a->prefs.alarm.source = "playlist:p1";
  a->sleep.alarm_next_ms = clock->wall;
  a->tick();
  EXPECT_EQ(a->current_toast()->text, "⏰ Bonjour !");
  EXPECT_EQ(a->playback.queue.size(), 3u);
  ASSERT_TRUE(a->sleep.alarm_ramp);
  EXPECT_FLOAT_EQ(engine->out_volume, 0.0f);
  // Halfway through the ramp: a quarter of the target.
  engine->play(1, 300);
  clock->advance(5min);
  a->tick();
  EXPECT_NEAR(engine->out_volume, 0.2f, 1e-4);
}

TEST_F(Tick, AnAlarmOnOneWeekdayRingsAgainOnThatDayNextWeek) {
  a->prefs.alarm.enabled = true;
  a->prefs.alarm.time = "07:30";
  a->prefs.alarm.days = {3};  // Wednesdays only
  a->library.liked = {tr("a"), tr("b")};
  clock->lt = {7, 29, 50, 3};
  a->tick();
  ASSERT_TRUE(a->sleep.alarm_next_ms);
  EXPECT_EQ(*a->sleep.alarm_next_ms, clock->wall + 10'000);
  constexpr std::int64_t kWeekMs = 7 * 24 * 3600 * 1000LL;
  for (int week = 0; week < 2; ++week) {
    SCOPED_TRACE(week);
    // Wednesday 07:30: it rings.
    clock->advance(std::chrono::milliseconds(*a->sleep.alarm_next_ms - clock->wall));
    clock->lt = {7, 30, 0, 3};
    a->toast("-");
    engine->snap.playing = false;
    a->tick();
    EXPECT_EQ(toast(), "⏰ Bonjour !");
    EXPECT_EQ(engine->loads.size(), static_cast<std::size_t>(week + 1));
    // The next frame, still in that minute, arms the following Wednesday at 07:30.
    clock->advance(1s);
    clock->lt = {7, 30, 1, 3};
    a->tick();
    ASSERT_TRUE(a->sleep.alarm_next_ms);
    EXPECT_EQ(*a->sleep.alarm_next_ms, clock->wall - 1000 + kWeekMs);
    // Nothing rings in between: the next day, the same time.
    const std::int64_t next = *a->sleep.alarm_next_ms;
    clock->advance(24h);
    clock->lt = {7, 30, 1, 4};
    a->toast("-");
    a->tick();
    EXPECT_EQ(toast(), "-");
    EXPECT_EQ(a->sleep.alarm_next_ms, next);
  }
  // A changed time reschedules at once (Thursday 07:30:01 → Wednesday 08:00); off, nothing waits.
  session::Alarm later = a->prefs.alarm;
  later.time = "08:00";
  a->set_alarm(later);
  a->tick();
  ASSERT_TRUE(a->sleep.alarm_next_ms);
  EXPECT_EQ(*a->sleep.alarm_next_ms, clock->wall - 1000 + (6 * 1440 + 30) * 60'000LL);
  later.enabled = false;
  a->set_alarm(later);
  a->tick();
  EXPECT_FALSE(a->sleep.alarm_next_ms);
}

TEST_F(Tick, SleepTimerHeldWhileAPodcastPlays) {
  a->prefs.sleep_skip_podcasts = true;
  a->play_list({tr("pod:e1")}, 0);
  engine->play(10, 3600);
  a->sleep.deadline = clock->t + 20s;  // inside the fade window
  a->tick();
  clock->advance(10s);
  a->tick();
  EXPECT_EQ(*a->sleep.deadline - clock->t, 20s);  // held, and not faded
  EXPECT_FALSE(a->sleep.fading);
  engine->set_paused(true);  // paused: it runs down
  clock->advance(10s);
  a->tick();
  EXPECT_EQ(*a->sleep.deadline - clock->t, 10s);
  EXPECT_TRUE(a->sleep.fading);
}

TEST_F(Tick, SleepEndOfQueueFadesOnTheLastTrackOnly) {
  a->play_list({tr("a"), tr("b")}, 0);
  a->sleep.end_of_queue = true;
  engine->play(190, 200);
  a->tick();
  EXPECT_FALSE(a->sleep.fading);
  a->play_index(1, true, 0);
  engine->play(190, 200);
  a->tick();
  EXPECT_TRUE(a->sleep.fading);
}

TEST_F(Tick, NowPlayingFollowsTheClockAndReportsSeeks) {
  models::User u;
  u.id = "u";
  a->login.user = u;
  a->play_list({tr("a")}, 0);
  a->playback.state_changed_at.reset();  // no session save in between
  engine->play(0, 200);
  int n = answered();
  a->tick();
  wait_repaints(n + 1);
  clock->advance(1s);
  engine->snap.position = 1.0;
  a->tick();
  clock->advance(1s);
  engine->snap.position = 3.5;  // within 2 s of the clock's course
  a->tick();
  n = answered();
  engine->snap.position = 13.5;  // a seek of 10 s
  a->tick();
  wait_repaints(n + 1);
  auto reports = requests("/api/now-playing");
  ASSERT_EQ(reports.size(), 2u);
  auto first = models::Json::parse(reports[0].body);
  auto second = models::Json::parse(reports[1].body);
  EXPECT_FALSE(first.contains("update"));
  EXPECT_EQ(first["track"]["id"], "a");
  EXPECT_EQ(first["track"]["durationMs"], 200000);  // the engine's, the track had none
  EXPECT_EQ(second["update"], true);
  EXPECT_EQ(second["positionMs"], 13500);
  EXPECT_EQ(second["playing"], true);
}

// The engine's duration comes from the stream's container: one past the 64-bit range of
// milliseconds, or infinite, is reported as the largest count; one not above 0 is left out.
TEST_F(Tick, NowPlayingDurationFromTheStreamSaturates) {
  models::User u;
  u.id = "u";
  a->login.user = u;
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double seconds;
    std::optional<std::int64_t> ms;
  } cases[] = {{inf, INT64_MAX},  {1e300, INT64_MAX},        {9.3e15, INT64_MAX}, {9.2e15, 9200000000000000000},
               {1.5, 1500},       {std::nan(""), std::nullopt}, {-5, std::nullopt}, {-inf, std::nullopt}};
  std::size_t sent = 0;
  for (const auto& c : cases) {
    const std::string at = "duration " + testing::PrintToString(c.seconds);
    a->play_list({tr("t" + std::to_string(sent))}, 0);
    a->playback.state_changed_at.reset();
    engine->play(0, c.seconds);
    const int n = answered();
    a->tick();
    wait_repaints(n + 1);
    const auto reports = requests("/api/now-playing");
    ASSERT_EQ(reports.size(), ++sent) << at;
    const auto track = models::Json::parse(reports.back().body)["track"];
    EXPECT_EQ(track["id"], "t" + std::to_string(sent - 1)) << at;
    if (c.ms) {
      EXPECT_EQ(track.value("durationMs", std::int64_t(0)), *c.ms) << at;
    } else {
      EXPECT_FALSE(track.contains("durationMs")) << at;
    }
  }
}

TEST_F(Tick, SettingsLookAndFeelAndPlayback) {
  a->appearance.theme = "ocean";
  a->appearance.accent = "pink";
  a->apply_server_settings(settings(
      R"({"theme":"","glassSource":"Color","glassIntensity":250,"eq":{"enabled":true,"gains":[15,1,2,3,4]},
          "quality":"low","crossfadeDuration":4.5,"libraryOrder":["b","a"]})"));
  EXPECT_EQ(a->appearance.theme, "ocean");  // an empty theme keeps it
  EXPECT_FALSE(a->appearance.accent);       // an absent accent clears it
  EXPECT_EQ(a->appearance.glass.source, "cover");
  EXPECT_FLOAT_EQ(a->appearance.glass.motion, 200.0f);
  EXPECT_TRUE(a->prefs.eq_enabled);
  EXPECT_FLOAT_EQ(a->prefs.eq_gains[0], 15.0f);
  EXPECT_FLOAT_EQ(engine->eq->second[0], 12.0f);  // the engine takes it clamped
  EXPECT_TRUE(a->prefs.low_quality);
  EXPECT_FLOAT_EQ(a->prefs.crossfade_duration, 4.5f);
  EXPECT_EQ(a->account_settings.library_order, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(session::Prefs::load().theme, "ocean");  // saved

  a->apply_server_settings(settings(R"({"theme":"dark","accent":"blue","glassSource":"cover-color","glass":true})"));
  EXPECT_EQ(a->appearance.theme, "dark");
  EXPECT_EQ(a->appearance.accent, "blue");
  EXPECT_EQ(a->appearance.glass.source, "cover-color");
  EXPECT_TRUE(a->appearance.glass.on);
  EXPECT_TRUE(a->prefs.low_quality);  // an absent key keeps the current value
  EXPECT_TRUE(a->prefs.eq_enabled);
}

TEST_F(Tick, SettingsRestoreTheSessionOnlyWhenNothingIsLoaded) {
  // The saved track is not in its saved queue: put in front, index 0, loaded paused.
  a->apply_server_settings(settings(
      R"({"session":{"track":{"id":"t"},"time":-4,"queue":[{"id":"x"},{"id":"y"}],"queueIndex":9,
          "shuffle":true,"repeat":"one"}})"));
  EXPECT_EQ(a->playback.queue.size(), 3u);
  EXPECT_EQ(a->playback.queue[0].id, "t");
  EXPECT_EQ(a->playback.queue_index, 0u);
  EXPECT_EQ(a->playback.repeat, app::Repeat::One);
  EXPECT_TRUE(a->playback.shuffle);
  ASSERT_EQ(engine->loads.size(), 1u);
  EXPECT_FALSE(engine->loads[0].play);
  EXPECT_EQ(engine->loads[0].start, 0);

  // Already playing: untouched.
  a->apply_server_settings(settings(R"({"session":{"track":{"id":"z"},"queue":[{"id":"z"}]}})"));
  EXPECT_EQ(a->playback.queue[0].id, "t");
  EXPECT_EQ(engine->loads.size(), 1u);
}

TEST_F(Tick, SettingsRestoreFindsTheSavedTrack) {
  a->apply_server_settings(settings(
      R"({"session":{"track":{"id":"y"},"time":30,"queue":[{"id":"x"},{"id":"y"}],"queueIndex":0,"repeat":"all"}})"));
  EXPECT_EQ(a->playback.queue_index, 1u);
  EXPECT_EQ(a->playback.repeat, app::Repeat::All);
  EXPECT_EQ(engine->loads.back().start, 30);
}

TEST_F(Tick, SettingsAnswerOfAnEarlierAccountIsDropped) {
  const auto gen = a->login.account_gen;
  a->new_account_generation();
  auto arrive = [](models::ServerSettings s) {
    return Msg::Apply{app::Once([s](app::App& app) { app.apply_server_settings(s); })};
  };
  a->tx.send(Msg{gen, arrive(settings(R"({"theme":"light"})"))});
  a->tx.send(Msg{a->login.account_gen, arrive(settings(R"({"accent":"green"})"))});
  a->tick();
  EXPECT_EQ(a->appearance.theme, "dark");
  EXPECT_EQ(a->appearance.accent, "green");
}

// ---------------------------------------------------------------------------------------------
// Page loads

TEST_F(Tick, CachedPagesLoadOnceReady) {
  std::atomic<int> calls{0};
  srv.on("GET", "/api/artist/a b", [&](const Request&) {
    return ++calls == 1 ? Reply::json(R"({"error":"Indisponible"})", 503) : Reply::json(R"({"name":"Lea"})");
  });
  a->navigate(app::Page::artist("a b"));
  EXPECT_TRUE(a->library.artist_pages["a b"].is_loading());
  // Other jobs of the pages answer too: wait for this entry rather than for a count of answers.
  ASSERT_TRUE(until([&] { return a->library.artist_pages["a b"].is_failed(); }));
  EXPECT_EQ(*a->library.artist_pages["a b"].failure(), "Indisponible");
  // A failure is fetched again on the next visit; a Ready entry is not.
  a->navigate(app::Page::home());
  a->back();
  ASSERT_TRUE(until([&] { return a->library.artist_pages["a b"].is_ready(); }));
  EXPECT_EQ(a->library.artist_pages["a b"].value()->name, "Lea");
  a->go_forward();
  a->back();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(requests("/api/artist/a b")[0].target, "/api/artist/a%20b");
}

TEST_F(Tick, SharedPagesOfAFriendAndByCode) {
  srv.on("GET", "/api/users/lea/playlists/p 1", [](const Request&) { return Reply::json(R"({"name":"Amie"})"); });
  srv.on("GET", "/api/share/playlist/friend:lea", [](const Request&) { return Reply::json(R"({"name":"Code"})", 404); });
  // Each page is left once loaded: leaving one cancels its load.
  int n = answered();
  a->navigate(app::Page::shared("friend:lea/p 1"));
  settle(n + 1);
  a->navigate(app::Page::shared("friend:lea"));
  settle(n + 2);
  EXPECT_EQ(a->library.shared_collections["friend:lea/p 1"].value()->name, "Amie");
  EXPECT_TRUE(a->library.shared_collections["friend:lea"].is_failed());
  // Present, even failed: never fetched again.
  a->navigate(app::Page::shared("friend:lea/p 1"));
  a->back();
  EXPECT_EQ(requests("/api/share/playlist/friend:lea").size(), 1u);
}

TEST_F(Tick, LibraryListsAndTheSessionCheck) {
  srv.on("GET", "/api/liked", [](const Request&) { return Reply::json(R"([{"id":"x"},{"nope":1},{"id":"y"}])"); });
  int n = answered();
  a->navigate(app::Page(app::Page::Kind::Liked));
  settle(n + 1);
  EXPECT_EQ(a->library.liked.size(), 2u);
  EXPECT_EQ(a->library.liked_ids, (std::set<std::string>{"x", "y"}));
  // 500 changes nothing; 401 ends the session.
  models::User u;
  u.id = "u";
  a->login.user = u;
  srv.on("GET", "/api/liked", [](const Request&) { return Reply::json("{}", 500); });
  n = answered();
  a->load_liked();
  settle(n + 1);
  EXPECT_EQ(a->library.liked.size(), 2u);
  EXPECT_TRUE(a->login.user);
  srv.on("POST", "/api/auth/logout", [](const Request&) { return Reply::json("{}"); });
  srv.on("GET", "/api/playlists", [](const Request&) { return Reply::json("{}", 401); });
  n = answered();
  a->navigate(app::Page(app::Page::Kind::Library));
  settle(n + 1);
  EXPECT_FALSE(a->login.user);
}
