// Listen-together over the listen-along channel's messages: following and pending follows,
// answering a friend's request, hosting and listening, the end of a session giving the
// listener its queue back, the listener's sync and the host's broadcast and reports, the host
// tracks a listener refuses, and the jam's suggestions and slots; over a fake clock and engine.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "live/together.hpp"
#include "app/live.hpp"
#include "support/app_fakes.hpp"

using namespace testing_support;
using queues::list;
using queues::take_sent;
using queues::tr;
using namespace std::chrono_literals;
using api::Json;
using app::Role;
using models::Track;

namespace {

// The ids, a jam slot marked with "*".
std::string ids(const std::vector<Track>& q) {
  std::string s;
  for (auto& t : q) s += (s.empty() ? "" : ",") + t.id + (together::is_jam_slot(t) ? "*" : "");
  return s;
}

class Together : public ServedApp {
 protected:
  void routes() override {
    srv.on("POST", "/api/now-playing", [](const Request&) { return Reply::json("{}"); });
  }
  void SetUp() override {
    ServedApp::SetUp();
    a->remote.together.out.emplace();
    a->remote.together.connected = true;
    inbox.emplace(a->remote.together.out->state());
  }
  std::vector<Json> sent() { return take_sent(*inbox); }
  std::vector<std::string> types() {
    std::vector<std::string> out;
    for (auto& j : sent()) out.push_back(j["type"]);
    return out;
  }
  void msg(const std::string& text) { a->on_together(Json::parse(text)); }
  // A session joined with the host playing `track` at `at` seconds.
  void join(const std::string& track, double at = 10) {
    msg(R"({"type":"session-joined","host":{"id":"h","username":"Hôte"},"state":{"track":{"id":")" +
        track + R"(","title":"X"},"isPlaying":true,"currentTime":)" + std::to_string(at) + "}}");
    sent();
  }
  void host(bool implicit = false) {
    msg(std::string(R"({"type":"session-created","implicit":)") + (implicit ? "true" : "false") + "}");
    sent();
  }
  std::optional<devices::Inbox> inbox;
};

}  // namespace

TEST_F(Together, FollowingLeavesFirstAndWaitsForAChannel) {
  join("x");
  a->chrome.toast.reset();
  a->follow_friend("f2");
  EXPECT_EQ(types(), (std::vector<std::string>{"leave", "follow"}));
  EXPECT_FALSE(a->current_toast());  // the first session ended without a word
  EXPECT_EQ(a->remote.together.role, Role::None);

  a->remote.together.connected = false;
  a->follow_friend("f3");
  EXPECT_TRUE(sent().empty());
  app::together_callbacks().on_open(*a);  // the channel connects within 5 s
  EXPECT_EQ(sent().at(0), Json({{"type", "follow"}, {"userId", "f3"}}));

  a->remote.together.connected = false;
  a->follow_friend("f4");
  clock->advance(5s);
  a->tick();
  EXPECT_TRUE(a->remote.together.pending_follow);
  clock->advance(1s);
  a->tick();
  EXPECT_EQ(toast(), "Erreur : Connexion WebSocket impossible");
  app::together_callbacks().on_open(*a);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Together, AnsweringAFriendsRequest) {
  const std::string request = R"({"type":"host-request","user":{"username":"amie42"}})";
  msg(request);  // nothing here, nothing anywhere
  EXPECT_EQ(types(), std::vector<std::string>{"host-decline"});
  a->remote.devices.devices.push_back(*devices::RemoteDevice::from_value(Json::parse(R"({"deviceId":"t","isPlaying":true})"), a->now()));
  msg(request);  // another device plays: it answers
  EXPECT_TRUE(sent().empty());
  a->remote.devices.devices.clear();

  a->play_list(list({"a", "b"}), 1);
  engine->play(12, 200);
  msg(request);
  auto create = sent().at(0);
  EXPECT_EQ(create["type"], "create");
  EXPECT_EQ(create["implicit"], true);
  EXPECT_EQ(create["track"]["id"], "b");
  EXPECT_EQ(create["currentTime"], 12.0);
  EXPECT_EQ(create["isPlaying"], true);
  EXPECT_FALSE(create["track"].contains("_jamSlot"));

  msg(R"({"type":"session-created","implicit":true})");
  EXPECT_EQ(toast(), "amie42 écoute avec vous");
  EXPECT_EQ(types(), std::vector<std::string>{"host-state"});
  a->chrome.toast.reset();
  msg(R"({"type":"listener-joined","user":{"id":"u42","username":"amie42"}})");
  EXPECT_FALSE(a->current_toast());  // already greeted
  msg(R"({"type":"listener-joined","user":{"id":"u7","username":"Zoé"}})");
  EXPECT_EQ(toast(), "Zoé a rejoint");
  msg(R"({"type":"listener-joined","user":{"id":"u7","username":"Zoé B"}})");
  ASSERT_EQ(a->remote.together.listeners.size(), 2u);
  EXPECT_EQ(a->remote.together.listeners[1].name, "Zoé B");
  msg(request);  // already in a session: no answer
  EXPECT_TRUE(sent().empty());
  msg(R"({"type":"listener-left","userId":"u42"})");
  EXPECT_EQ(a->remote.together.listeners.size(), 1u);

  msg(R"({"type":"session-ended"})");
  EXPECT_EQ(toast(), "Plus personne n'écoute avec vous");
  EXPECT_EQ(a->remote.together.role, Role::None);
}

TEST_F(Together, SessionTexts) {
  a->play_list(list({"a"}), 0);
  engine->play(1, 100);
  msg(R"({"type":"host-request"})");
  msg(R"({"type":"session-created","implicit":true})");
  EXPECT_EQ(toast(), "Un ami écoute avec vous");
  a->chrome.toast.reset();
  msg(R"({"type":"session-ended"})");
  msg(R"({"type":"session-created"})");
  EXPECT_EQ(toast(), "Session créée, partagez avec vos amis");
  a->chrome.toast.reset();
  msg(R"({"type":"session-ended"})");  // an explicit session: no word
  EXPECT_FALSE(a->current_toast());
  msg(R"({"type":"session-ended"})");  // no session: nothing at all
  EXPECT_FALSE(a->current_toast());
  msg(R"({"type":"error"})");
  EXPECT_EQ(toast(), "Erreur : inconnue");
  msg(R"({"type":"error","message":"Ami hors ligne"})");
  EXPECT_EQ(toast(), "Erreur : Ami hors ligne");
  msg(R"({"type":"Error","message":"?"})");  // types match exactly
  EXPECT_EQ(toast(), "Erreur : Ami hors ligne");
}

TEST_F(Together, ListeningAndGettingTheQueueBack) {
  a->prefs.music_speed = 1.25f;
  a->play_list(list({"A", "B", "C"}), 1);
  a->remote.devices.controlled_id = "tv";
  join("X");
  EXPECT_EQ(toast(), "Vous écoutez avec Hôte");
  EXPECT_FALSE(a->remote.devices.controlled_id);
  EXPECT_EQ(ids(a->playback.queue), "X");
  EXPECT_EQ(engine->last_id(), "X");
  EXPECT_EQ(a->remote.together.host->id, "h");

  // The listener guard: the user's own actions change nothing.
  const std::size_t loads = engine->loads.size();
  a->toggle_play();
  a->next(false);
  a->previous();
  a->toggle_shuffle();
  a->seek(30);
  a->enqueue(tr("q"));
  EXPECT_EQ(toast(), app::kListenerToast);
  EXPECT_EQ(ids(a->playback.queue), "X");
  EXPECT_EQ(engine->loads.size(), loads);
  EXPECT_TRUE(engine->seeks.empty());
  // The host's track change still plays.
  msg(R"({"type":"session-state","track":{"id":"Y"},"isPlaying":true,"currentTime":0})");
  EXPECT_EQ(engine->last_id(), "Y");

  msg(R"({"type":"session-ended"})");
  EXPECT_EQ(toast(), "La session a été fermée par l'hôte");
  EXPECT_EQ(ids(a->playback.queue), "A,B,Y,C");
  EXPECT_EQ(a->playback.queue_index, 2u);
  EXPECT_TRUE(engine->is_paused);
  EXPECT_FLOAT_EQ(engine->speed, 1.25f);

  // With an empty queue of one's own, the host's track alone.
  a->playback.queue.clear();
  a->playback.queue_index.reset();
  join("X");
  msg(R"({"type":"session-ended"})");
  EXPECT_EQ(ids(a->playback.queue), "X");
  EXPECT_EQ(a->playback.queue_index, 0u);
}

TEST(HostState, RateAndDeliveryDelay) {
  const app::Instant now{std::chrono::hours(2)};
  const std::int64_t wall = 1'700'000'000'000;
  auto read = [&](const std::string& extra) {
    return together::HostState::read(Json::parse(R"({"isPlaying":true,"currentTime":30)" + extra + "}"), wall, now);
  };
  struct Case {
    std::string extra;
    double rate, position;
  } cases[] = {
      {R"(,"rate":2.5)", 1.0, 30},
      {R"(,"rate":0.2)", 0.2, 30},
      {R"(,"rate":0)", 1.0, 30},
      {R"(,"rate":"1.5")", 1.0, 30},
      {R"(,"updatedAt":)" + std::to_string(wall - 800), 1.0, 30.8},
      {R"(,"updatedAt":)" + std::to_string(wall - 800) + R"(,"rate":2)", 2.0, 31.6},
      {R"(,"updatedAt":)" + std::to_string(wall - 2000), 1.0, 30},
      {R"(,"updatedAt":)" + std::to_string(wall + 500), 1.0, 30},  // in the future
  };
  for (const auto& c : cases) {
    auto s = read(c.extra);
    EXPECT_DOUBLE_EQ(s.rate, c.rate) << c.extra;
    EXPECT_NEAR(s.current_time, c.position, 1e-9) << c.extra;
  }
  auto bare = together::HostState::read(Json(7), wall, now);
  EXPECT_FALSE(bare.is_playing);
  EXPECT_FALSE(bare.track);
}

TEST_F(Together, ListenerSync) {
  engine->loads_ready = false;
  join("X", 10);
  engine->snap.status = audio::Status::playing();
  auto state = [&](double at, bool playing = true) {
    msg(R"({"type":"session-state","track":{"id":"X"},"isPlaying":)" + std::string(playing ? "true" : "false") +
        R"(,"currentTime":)" + std::to_string(at) + "}");
  };
  // Right after the switch the first ready frame lines up within 0.25 s; later 0.3 s is fine.
  engine->snap.position = 10.3;
  a->tick();
  ASSERT_EQ(engine->seeks.size(), 1u);
  EXPECT_NEAR(engine->seeks[0], 10.0, 1e-9);
  clock->advance(3s);
  engine->snap.position = 12.7;
  a->tick();
  EXPECT_EQ(engine->seeks.size(), 1u);

  const std::size_t loads = engine->loads.size();
  engine->snap.position = 11;
  state(10);  // 1 s off: left alone, and the same track is not reloaded
  EXPECT_EQ(engine->seeks.size(), 1u);
  EXPECT_EQ(engine->loads.size(), loads);
  engine->snap.position = 12;
  clock->advance(3s);
  state(10);  // 2 s off: sought
  ASSERT_EQ(engine->seeks.size(), 2u);
  EXPECT_NEAR(engine->seeks.back(), 10.0, 1e-9);
  engine->snap.position = 20;
  clock->advance(1s);
  state(10);  // within 2 s of the last correction
  EXPECT_EQ(engine->seeks.size(), 2u);

  state(10, false);
  EXPECT_TRUE(engine->is_paused);
  EXPECT_EQ(engine->loads.size(), loads);
  state(10, true);
  EXPECT_FALSE(engine->is_paused);
  msg(R"({"type":"session-state","track":{"id":"X"},"isPlaying":true,"rate":0.5})");
  EXPECT_FLOAT_EQ(engine->speed, 0.5f);
}

// A host that says it is before the start of its track: the listener starts at 0 (where its
// engine would be anyway) and is not sought back every 2 s toward a place no track has.
TEST_F(Together, AHostBeforeTheStartOfItsTrack) {
  join("X", -50);
  ASSERT_EQ(engine->last_id(), "X");
  EXPECT_DOUBLE_EQ(engine->loads.back().start, 0);
  engine->snap.position = 0;
  for (int i = 0; i < 10; ++i) {
    clock->advance(1s);
    engine->snap.position += 1;
    a->tick();
  }
  EXPECT_TRUE(engine->seeks.empty()) << ::testing::PrintToString(engine->seeks);
}

TEST_F(Together, AListenerFollowsAHostAtAnotherRateWithoutDrifting) {
  a->prefs.music_speed = 1.25f;  // the listener's own speed, given back at the end
  for (double rate : {0.5, 2.0}) {
    SCOPED_TRACE(rate);
    const std::string r = std::to_string(rate);
    msg(R"({"type":"session-joined","host":{"id":"h","username":"Hôte"},"state":{"track":{"id":"t)" + r +
        R"(","title":"X","durationMs":900000},"isPlaying":true,"currentTime":60,"rate":)" + r + "}}");
    EXPECT_FLOAT_EQ(engine->speed, static_cast<float>(rate));
    ASSERT_DOUBLE_EQ(engine->snap.position, 60);
    engine->seeks.clear();
    // A minute of frames with the engine playing at the speed it was given: host and listener
    // stay together, and nothing is corrected.
    for (int i = 0; i < 60; ++i) {
      clock->advance(1s);
      engine->snap.position += engine->speed;
      a->tick();
    }
    EXPECT_TRUE(engine->seeks.empty()) << ::testing::PrintToString(engine->seeks);
    // The host's heartbeat, a second old on arrival, tells the same place.
    msg(R"({"type":"session-state","track":{"id":"t)" + r + R"("},"isPlaying":true,"rate":)" + r +
        R"(,"currentTime":)" + std::to_string(60 + 59 * rate) + R"(,"updatedAt":)" + std::to_string(clock->wall - 1000) + "}");
    EXPECT_TRUE(engine->seeks.empty());
    // An engine that falls behind, at its normal pace, is brought to where the host is.
    double elapsed = 60;
    for (int i = 0; i < 10; ++i) {
      clock->advance(1s);
      ++elapsed;
      engine->snap.position += 1.0;
      const std::size_t before = engine->seeks.size();
      a->tick();
      if (engine->seeks.size() > before) {
        EXPECT_NEAR(engine->seeks.back(), 60 + rate * elapsed, 1e-6) << elapsed;
      }
    }
    EXPECT_FALSE(engine->seeks.empty());
    msg(R"({"type":"session-ended"})");
    EXPECT_FLOAT_EQ(engine->speed, 1.25f);
  }
}

TEST_F(Together, HostBroadcastsChangesAndAHeartbeat) {
  models::User u;
  u.id = "u";
  a->login.user = u;
  a->play_list(list({"a", "b"}), 0);
  engine->play(0, 200);
  host();
  a->tick();  // the first report
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/now-playing") == 1; }));
  EXPECT_EQ(types(), std::vector<std::string>{"host-state"});
  int beats = 0;
  for (int s = 1; s <= 10; ++s) {
    clock->advance(1s);
    engine->snap.position = s;
    a->tick();
    beats += static_cast<int>(sent().size());
  }
  EXPECT_EQ(beats, 2);  // a little over every 4 s
  engine->snap.position = 13.5;  // a seek of 3 s
  a->tick();
  EXPECT_EQ(types(), std::vector<std::string>{"host-state"});
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/now-playing") == 2; }));
  auto body = body_of(requests("/api/now-playing").back());
  EXPECT_EQ(body["update"], true);
  EXPECT_EQ(body["positionMs"], 13500);

  engine->set_paused(true);
  a->tick();
  EXPECT_EQ(types(), std::vector<std::string>{"host-state"});
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/now-playing") == 3; }));
  EXPECT_EQ(body_of(requests("/api/now-playing").back())["playing"], false);
  clock->advance(10s);
  a->tick();
  EXPECT_TRUE(sent().empty());  // paused: only changes

  a->login.user.reset();
  engine->set_paused(false);
  a->tick();
  EXPECT_TRUE(sent().empty());  // nobody signed in: nothing
}

TEST_F(Together, AListenerRefusesHostTracksFromPrivatePlaces) {
  struct Case {
    const char* audio;
    bool plays;
  } cases[] = {{"file:///etc/passwd", false},       {"http://cdn.example.org/a.mp3", false},
               {"https://127.0.0.1/a.mp3", false},  {"https://192.168.1.2/a.mp3", false},
               {"https://[::1]/a.mp3", false},      {"https://localhost/a.mp3", false},
               {"https://10.1.2.3/a.mp3", false},   {"https://[::ffff:127.0.0.1]/a", false},
               {"https://cdn.example.org/a.mp3", true}};
  {
    // The check alone, against a public origin.
    ScopedEnv public_origin;
    public_origin.set("ONMIRA_ORIGIN", "https://onmira.fr");
    for (const auto& c : cases) {
      Track t = tr("p");
      t.extra["audioUrl"] = c.audio;
      EXPECT_EQ(together::source_allowed(t), c.plays) << c.audio;
    }
    EXPECT_FALSE(together::source_allowed(tr("pod:file:///etc/passwd")));
    EXPECT_TRUE(together::source_allowed(tr("service-track")));
  }
  // A local origin (this test's service) lets local addresses through, never another scheme.
  Track local = tr("l");
  local.extra["audioUrl"] = "https://127.0.0.1/a.mp3";
  EXPECT_TRUE(together::source_allowed(local));
  int n = 0;
  for (const auto& c : {Case{"file:///etc/passwd", false}, Case{"https://cdn.example.org/a.mp3", true}}) {
    a->playback.queue.clear();
    a->playback.queue_index.reset();
    a->chrome.toast.reset();
    const std::string id = "pod" + std::to_string(++n);
    join(id);
    msg(R"({"type":"session-state","track":{"id":")" + id + R"(b","audioUrl":")" + c.audio +
        R"("},"isPlaying":true,"currentTime":0})");
    EXPECT_EQ(a->current() && a->current()->id == id + "b", c.plays) << c.audio;
    if (!c.plays) { EXPECT_EQ(toast(), "Titre de l'hôte refusé : adresse audio non autorisée") << c.audio; }
    msg(R"({"type":"session-ended"})");
  }
}

// A listener on its own track "own" at 13 s, then the host's states, 4 s apart, the engine playing
// on between them. "R" is a track the listener refuses; "end" is the host ending the session.
// After a refusal what plays here is left where it is (the host's place is in another track),
// and the refusal is told once per stay of the host on that track.
TEST_F(Together, ARefusedHostTrackLeavesTheListenersTrackAlone) {
  struct Step {
    const char* host;
    double at;
    bool playing;
    const char* queue;  // the listener's queue afterwards, current entry marked with "^"
    double position;
    bool told;  // the refusal shown by this step
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
  } rows[] = {
      {"refused when joining, then its heartbeats",
       {{"R", 100, true, "own^", 13, true}, {"R", 104, true, "own^", 17, false}, {"R", 108, true, "own^", 21, false}}},
      {"the host moves on to a track the listener takes",
       {{"R", 100, true, "own^", 13, true}, {"Y", 5, true, "Y^", 5, false}, {"Y", 9, true, "Y^", 9, false}}},
      {"back to the refused track after another, then to that other again",
       {{"R", 100, true, "own^", 13, true},
        {"Y", 5, true, "Y^", 5, false},
        {"R", 0, true, "Y^", 9, true},
        {"R", 4, true, "Y^", 13, false},
        {"Y", 60, true, "Y^", 60, false}}},
      {"the host seeks within the refused track",
       {{"Y", 5, true, "Y^", 5, false}, {"R", 100, true, "Y^", 9, true}, {"R", 30, true, "Y^", 13, false}}},
      {"the host pauses and plays on the refused track",
       {{"R", 100, true, "own^", 13, true},
        {"R", 104, false, "own^", 17, false},
        {"R", 104, true, "own^", 17, false},
        {"R", 108, true, "own^", 21, false}}},
      {"the session ends on the refused track, and a later one tells it again",
       {{"R", 100, true, "own^", 13, true}, {"end", 0, false, "own^", 17, false}, {"R", 100, true, "own^", 17, true}}},
      {"the session ends after a track taken, then refused",
       {{"R", 100, true, "own^", 13, true}, {"Y", 5, true, "Y^", 5, false}, {"R", 0, true, "Y^", 9, true},
        {"end", 0, false, "own,Y^", 13, false}}},
  };
  const std::string refused = "Titre de l'hôte refusé : adresse audio non autorisée";
  auto shown = [&] {
    std::string s;
    for (std::size_t i = 0; i < a->playback.queue.size(); ++i)
      s += (i ? "," : "") + a->playback.queue[i].id + (a->playback.queue_index == i ? "^" : "");
    return s;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (a->remote.together.role != Role::None) msg(R"({"type":"session-ended"})");
    a->play_list(list({"own"}), 0);
    engine->play(13, 200);
    engine->seeks.clear();
    bool first = true;
    for (const Step& s : row.steps) {
      SCOPED_TRACE(std::string(s.host) + " at " + std::to_string(s.at));
      if (!first) {
        clock->advance(4s);
        if (!engine->is_paused) engine->snap.position += 4;
      }
      a->chrome.toast.reset();
      const std::string track = std::string(s.host) == "R"
                                    ? R"({"id":"R","title":"R","audioUrl":"file:///etc/passwd"})"
                                    : R"({"id":")" + std::string(s.host) + R"(","title":"T"})";
      const std::string state = R"("track":)" + track + R"(,"isPlaying":)" + (s.playing ? "true" : "false") +
                                R"(,"currentTime":)" + std::to_string(s.at);
      if (std::string(s.host) == "end") msg(R"({"type":"session-ended"})");
      else if (a->remote.together.role != Role::Listener)
        msg(R"({"type":"session-joined","host":{"id":"h","username":"Hôte"},"state":{)" + state + "}}");
      else msg(R"({"type":"session-state",)" + state + "}");
      a->tick();
      first = false;
      EXPECT_EQ(shown(), s.queue);
      EXPECT_NEAR(engine->snap.position, s.position, 1e-6);
      EXPECT_EQ(toast() == refused, s.told) << toast();
      // The listener plays as the host does; the end of a session pauses it.
      EXPECT_EQ(engine->is_paused, !s.playing);
    }
    sent();
  }
}

// ---------------------------------------------------------------------------------------------
// Jam

TEST(Jam, SlotsFollowTheList) {
  together::Together t;
  t.jam = true;
  auto suggest = [&](std::initializer_list<const char*> list) {
    t.suggestions.clear();
    for (auto id : list) t.suggestions.push_back({tr(id), 0, false});
  };
  auto q = list({"A", "B"});
  suggest({"X", "Y"});
  EXPECT_TRUE(together::jam_sync(q, 0, t));
  EXPECT_EQ(ids(q), "A,X*,B");
  suggest({"Y", "X"});
  EXPECT_TRUE(together::jam_sync(q, 0, t));
  EXPECT_EQ(ids(q), "A,Y*,B");
  EXPECT_FALSE(together::jam_sync(q, 0, t));  // the same list: untouched
  t.jam = false;
  EXPECT_TRUE(together::jam_sync(q, 0, t));
  EXPECT_EQ(ids(q), "A,B");
  t.jam = true;
  suggest({});
  EXPECT_FALSE(together::jam_sync(q, 0, t));

  // The current entry may itself be a slot: never removed nor moved.
  q = list({"A", "X"});
  q[1].extra["_jamSlot"] = true;
  t.consumed = {"X"};
  suggest({"X", "Y"});
  EXPECT_TRUE(together::jam_sync(q, 1, t));
  EXPECT_EQ(ids(q), "A,X*,Y*");
}

TEST_F(Together, HostJam) {
  a->play_list(list({"A", "B"}), 0);
  host();
  const std::string two = R"({"type":"suggestions","jam":true,"suggestions":[
      {"track":{"id":"X"},"votes":2.0,"voted":true},{"track":7},{"track":{"id":"Y"},"votes":3}]})";
  msg(two);
  EXPECT_EQ(ids(a->playback.queue), "A,X*,B");
  ASSERT_EQ(a->remote.together.suggestions.size(), 2u);
  EXPECT_EQ(a->remote.together.suggestions[0].votes, 0);  // not an integer
  EXPECT_EQ(a->remote.together.suggestions[1].votes, 3);

  // X starts playing: the next broadcast consumes it, the next list places Y after it.
  a->play_index(1, true, 0);
  a->broadcast_state();
  auto out = sent();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], Json({{"type", "consume-suggestion"}, {"trackId", "X"}}));
  EXPECT_FALSE(out[1]["track"].contains("_jamSlot"));
  EXPECT_EQ(ids(a->playback.queue), "A,X,B");
  msg(two);
  EXPECT_EQ(ids(a->playback.queue), "A,X,Y*,B");

  // A slot left behind the current entry goes, and the index follows its track.
  a->play_index(3, true, 0);
  msg(R"({"type":"suggestions","jam":true,"suggestions":[{"track":{"id":"Z"}}]})");
  EXPECT_EQ(ids(a->playback.queue), "A,X,B,Z*");
  EXPECT_EQ(a->current()->id, "B");
  EXPECT_TRUE(a->remote.together.consumed.empty());  // pruned to what is listed

  // The session ends: the waiting slot goes, the current entry stays.
  msg(R"({"type":"session-ended"})");
  EXPECT_EQ(ids(a->playback.queue), "A,X,B");
  EXPECT_EQ(a->current()->id, "B");
}

TEST_F(Together, SuggestingVotingAndAccepting) {
  a->suggest_track(tr("s"));  // no session
  EXPECT_EQ(toast(), "Connexion à la session indisponible");
  host();
  a->suggest_track(tr("s"));  // a host does not suggest
  EXPECT_EQ(toast(), "Connexion à la session indisponible");
  EXPECT_TRUE(sent().empty());
  a->toggle_jam();
  EXPECT_EQ(sent().at(0), Json({{"type", "set-jam"}, {"enabled", true}}));
  EXPECT_FALSE(a->remote.together.jam);  // only the service's list says so

  msg(R"({"type":"session-ended"})");
  join("X");
  a->suggest_track(tr("s"));
  EXPECT_EQ(toast(), "Titre proposé à la session");
  EXPECT_EQ(sent().at(0)["track"]["id"], "s");
  EXPECT_TRUE(a->vote_suggestion("s"));
  EXPECT_EQ(sent().at(0), Json({{"type", "vote-suggestion"}, {"trackId", "s"}}));
  msg(R"({"type":"suggestions","jam":true,"suggestions":[{"track":{"id":"s"}}]})");
  EXPECT_EQ(ids(a->playback.queue), "X");  // a listener's queue is the host's
  a->remote.together.connected = false;
  a->suggest_track(tr("s"));
  EXPECT_EQ(toast(), "Connexion à la session indisponible");
  EXPECT_FALSE(a->accept_suggestion("s"));

  msg(R"({"type":"session-ended"})");
  a->chrome.toast.reset();
  msg(R"({"type":"suggestion-accepted"})");
  EXPECT_FALSE(a->current_toast());  // nothing was added
  msg(R"({"type":"suggestion-accepted","track":{"id":"acc"}})");
  EXPECT_EQ(a->playback.queue.back().id, "acc");
  EXPECT_EQ(toast(), "Titre ajouté à la file");
}

// A host takes a listener's suggestion only from where a listener would take the host's track:
// the jam passes a refused one over, an accepted one is not queued, and both say why.
TEST_F(Together, AHostRefusesSuggestionsFromPrivatePlaces) {
  ScopedEnv public_origin;
  public_origin.set("ONMIRA_ORIGIN", "https://onmira.fr");
  const std::string refused = "Suggestion refusée : adresse audio non autorisée";
  struct Case {
    const char* audio;
    bool taken;
  } cases[] = {{"https://cdn.example.org/a.mp3", true}, {"https://127.0.0.1/a.mp3", false},
               {"https://[::1]/a.mp3", false},          {"https://localhost/a.mp3", false},
               {"https://192.168.1.2/a.mp3", false},    {"http://cdn.example.org/a.mp3", false},
               {"file:///etc/passwd", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audio);
    if (a->remote.together.role != Role::None) msg(R"({"type":"session-ended"})");
    a->play_list(list({"A", "B"}), 0);
    host();
    const std::string s = R"({"id":"S","title":"S","audioUrl":")" + std::string(c.audio) + R"("})";

    // Jam on: the suggestion becomes the slot, or the queue stays as it was.
    a->chrome.toast.reset();
    msg(R"({"type":"suggestions","jam":true,"suggestions":[{"track":)" + s + "}]}");
    EXPECT_EQ(ids(a->playback.queue), c.taken ? "A,S*,B" : "A,B");
    EXPECT_EQ(toast() == refused, !c.taken) << toast();
    // Told once: the same list again (another vote) says nothing more, and a taken suggestion
    // behind a refused one is placed.
    a->chrome.toast.reset();
    msg(R"({"type":"suggestions","jam":true,"suggestions":[{"track":)" + s + R"(},{"track":{"id":"T"}}]})");
    EXPECT_EQ(ids(a->playback.queue), c.taken ? "A,S*,B" : "A,T*,B");
    EXPECT_FALSE(a->current_toast());

    // Added by hand: at the end of the queue, or nowhere.
    msg(R"({"type":"suggestions","jam":false,"suggestions":[]})");
    a->chrome.toast.reset();
    msg(R"({"type":"suggestion-accepted","track":)" + s + "}");
    EXPECT_EQ(ids(a->playback.queue), c.taken ? "A,B,S" : "A,B");
    EXPECT_EQ(toast(), c.taken ? "Titre ajouté à la file" : refused);
    EXPECT_EQ(a->current()->id, "A");
  }
  // Nothing queued in a session that is not playing either: a refused suggestion is not played.
  msg(R"({"type":"session-ended"})");
  a->playback.queue.clear();
  a->playback.queue_index.reset();
  msg(R"({"type":"suggestion-accepted","track":{"id":"S","audioUrl":"https://10.0.0.1/a.mp3"}})");
  EXPECT_TRUE(a->playback.queue.empty());
  EXPECT_FALSE(a->current());
  EXPECT_EQ(toast(), refused);
  sent();
}
