// Remote devices and remote control over the devices channel's messages: the device list and
// its records, the state reports, handing playback over, driving a device, carrying out
// incoming commands (with the listener guard) and pairing a TV; over a fake clock and engine.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "live/devices.hpp"
#include "support/app_fakes.hpp"

using namespace testing_support;
using namespace testing_support::queues;
using namespace std::chrono_literals;
using api::Json;
using models::Track;

namespace {

class Devices : public ServedApp {
 protected:
  void SetUp() override {
    ServedApp::SetUp();
    a->remote.devices.out.emplace();
    inbox.emplace(a->remote.devices.out->state());
  }
  // What the client queued on the channel since the last call.
  std::vector<Json> sent() { return take_sent(*inbox); }
  void msg(const std::string& text) { a->on_device_message(Json::parse(text)); }
  void register_with(const std::string& devices) {
    msg(R"({"type":"registered","deviceId":"me","devices":)" + devices + "}");
    sent();
  }
  std::optional<devices::Inbox> inbox;
};

}  // namespace

TEST_F(Devices, RegisteredListsTheOthersRenamesAndReports) {
  a->sound.volume = 0.5f;
  msg(R"({"type":"registered","deviceId":"A","devices":[{"deviceId":"A","name":"Moi"},
        {"deviceId":"B","name":42},{"name":"sans id"},{"deviceId":"C","name":"","kind":"tv"}]})");
  EXPECT_EQ(a->remote.devices.own_id, "A");
  EXPECT_EQ(a->remote.devices.own_name, "Onmira Tavrel");
  ASSERT_EQ(a->remote.devices.devices.size(), 2u);
  EXPECT_EQ(a->remote.devices.devices[0].name, "Appareil");  // a name that is not a text
  EXPECT_EQ(a->remote.devices.devices[0].kind, "browser");
  EXPECT_EQ(a->remote.devices.devices[1].name, "");
  EXPECT_EQ(a->remote.devices.devices[1].kind, "tv");
  auto out = sent();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], Json({{"type", "rename"}, {"name", "Onmira Tavrel"}}));
  // Nothing plays: no track, not playing.
  EXPECT_EQ(out[1], Json::parse(R"({"type":"state-update","track":null,"isPlaying":false,"volume":0.5,
      "currentTime":0.0,"duration":0.0,"shuffle":false,"smartShuffle":false,"repeat":"off"})"));
}

TEST_F(Devices, ListUpdates) {
  register_with(R"([{"deviceId":"B","name":"Tel"},{"deviceId":"C","name":"TV"}])");
  msg(R"({"type":"device-joined","device":{"deviceId":"B","name":"Tel 2","kind":"mobile"}})");
  EXPECT_EQ(a->remote.devices.devices.back().name, "Tel 2");  // replaced, now last
  EXPECT_EQ(a->remote.devices.devices.size(), 2u);
  msg(R"({"type":"device-joined","device":{"deviceId":"me"}})");  // this client: never listed
  EXPECT_EQ(a->remote.devices.devices.size(), 2u);
  msg(R"({"type":"device-renamed","deviceId":"C","name":"Salon"})");
  msg(R"({"type":"device-renamed","deviceId":"me","name":"Bureau"})");
  msg(R"({"type":"device-renamed","deviceId":"X","name":"?"})");
  EXPECT_EQ(a->remote.devices.devices[0].name, "Salon");
  EXPECT_EQ(a->remote.devices.own_name, "Bureau");

  a->remote.devices.controlled_id = "C";
  msg(R"({"type":"device-state","deviceId":"C","isPlaying":true,"currentTime":12,"duration":200})");
  EXPECT_TRUE(a->shown_snapshot().playing);
  msg(R"({"type":"device-list","devices":[{"deviceId":"B"}]})");
  EXPECT_FALSE(a->remote.devices.controlled_id);  // gone from the list
  EXPECT_FALSE(a->shown_snapshot().playing);  // the engine's own again
  a->remote.devices.controlled_id = "B";
  msg(R"({"type":"device-left","deviceId":"B"})");
  EXPECT_FALSE(a->remote.devices.controlled_id);
  EXPECT_TRUE(a->remote.devices.devices.empty());
}

TEST(RemoteDevice, StateAndClockPosition) {
  const app::Instant t0{std::chrono::hours(5)};
  auto d = *devices::RemoteDevice::from_value(Json::parse(
      R"({"deviceId":"B","track":{"id":"x","title":"X"},"isPlaying":true,"currentTime":30,"duration":200})"), t0);
  EXPECT_EQ(d.track->id, "x");
  EXPECT_DOUBLE_EQ(d.position_now(t0 + 5s), 35.0);
  d.apply_state(Json::parse(R"({"currentTime":198,"volume":"fort"})"), t0);
  EXPECT_DOUBLE_EQ(d.position_now(t0 + 10s), 200.0);  // never past the end
  EXPECT_FLOAT_EQ(d.volume, 0.8f);                    // a text changes nothing
  EXPECT_EQ(d.track->id, "x");                        // no "track" key: kept
  d.apply_state(Json::parse(R"({"duration":0})"), t0);
  EXPECT_DOUBLE_EQ(d.position_now(t0 + 10s), 208.0);
  EXPECT_DOUBLE_EQ(d.position_now(t0 - 10s), 198.0);  // a clock that went back adds nothing
  d.apply_state(Json::parse(R"({"track":{"id":""}})"), t0);
  EXPECT_FALSE(d.track);
  d.track = tr("y");
  d.apply_state(Json::parse(R"({"track":null})"), t0);
  EXPECT_FALSE(d.track);
}

TEST_F(Devices, ReportsEveryFiveSecondsOnlyOnceRegistered) {
  a->playback.queue = {tr("a")};
  a->playback.queue_index = 0;
  a->playback.repeat = app::Repeat::One;
  for (int i = 0; i < 3; ++i) a->tick();
  EXPECT_TRUE(sent().empty());  // no "registered": no report, whatever happens
  register_with("[]");
  a->tick();
  EXPECT_TRUE(sent().empty());
  clock->advance(5s);
  a->tick();
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["track"], Json::parse(R"({"id":"a","title":"Titre a","artist":"Artiste","thumbnail":null,"local":false})"));
  EXPECT_EQ(out[0]["isPlaying"], false);  // paused
  EXPECT_EQ(out[0]["repeat"], "one");
  // Every command received asks for a report on the next frame.
  a->execute_remote("inconnue", nullptr);
  a->tick();
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(Devices, HandingPlaybackOverAndBack) {
  register_with(R"([{"deviceId":"tv","name":"TV"}])");
  a->select_device("tv");  // nothing plays here: only the choice
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(a->remote.devices.controlled_id, "tv");
  EXPECT_TRUE(engine->is_paused);

  a->remote.devices.controlled_id.reset();
  a->play_list(tracks(300), 4);
  engine->play(61.5, 180);
  a->select_device("tv");
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  const Json& args = out[0]["args"];
  EXPECT_EQ(out[0]["command"], "play");
  EXPECT_EQ(args["track"]["id"], "t4");
  EXPECT_EQ(args["queue"].size(), 200u);
  EXPECT_EQ(args["queue"][0]["id"], "t4");
  EXPECT_EQ(args["queueIndex"], 0);
  EXPECT_EQ(args["currentTime"], 61.5);
  EXPECT_TRUE(engine->is_paused);

  // Play/pause drives the device and its shown state flips at once.
  a->remote.devices.devices[0].is_playing = true;
  a->toggle_play();
  EXPECT_FALSE(a->shown_snapshot().playing);
  EXPECT_EQ(sent().at(0)["command"], "toggle");
  EXPECT_TRUE(engine->is_paused);  // the local engine is not touched

  a->select_device("me");  // this client's own row
  EXPECT_FALSE(a->remote.devices.controlled_id);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Devices, PausingADrivenDeviceKeepsThePositionItReached) {
  register_with(R"([{"deviceId":"tv","name":"TV"}])");
  a->select_device("tv");
  msg(R"({"type":"device-state","deviceId":"tv","track":{"id":"x","title":"X"},"isPlaying":true,"currentTime":30,"duration":200})");
  clock->advance(12s);
  EXPECT_DOUBLE_EQ(a->shown_snapshot().position, 42);
  a->toggle_play();  // paused at 42, not at the 30 of its last report
  EXPECT_EQ(sent().at(0)["command"], "toggle");
  EXPECT_FALSE(a->shown_snapshot().playing);
  EXPECT_DOUBLE_EQ(a->shown_snapshot().position, 42);
  clock->advance(20s);
  EXPECT_DOUBLE_EQ(a->shown_snapshot().position, 42);  // and it stands there
  a->seek(60);  // moved while paused: it stands at the new place
  EXPECT_EQ(sent().at(0)["command"], "seek");
  clock->advance(5s);
  EXPECT_DOUBLE_EQ(a->shown_snapshot().position, 60);
  a->toggle_play();  // on again from there
  clock->advance(3s);
  EXPECT_TRUE(a->shown_snapshot().playing);
  EXPECT_DOUBLE_EQ(a->shown_snapshot().position, 63);
  // The device's own word wins when it comes.
  msg(R"({"type":"device-state","deviceId":"tv","isPlaying":false,"currentTime":44.5})");
  clock->advance(5s);
  EXPECT_DOUBLE_EQ(a->shown_snapshot().position, 44.5);
}

TEST_F(Devices, IncomingPlay) {
  auto play = [&](const std::string& args) { a->execute_remote("play", Json::parse(args)); };
  a->remote.devices.controlled_id = "tv";
  play(R"({"track":{"id":"x","title":"X"},"queue":[{"id":"a"},{"id":"b"}],"currentTime":40})");
  EXPECT_EQ(ids(a->playback.queue), "x");  // the track is not in the queue: it alone
  EXPECT_FALSE(a->remote.devices.controlled_id);
  play(R"({"track":{"id":"c","durationMs":100000},"queue":[{"id":"a"},7,{"id":"c"},{"id":"d"}],
          "currentTime":25,"isPlaying":false})");
  EXPECT_EQ(ids(a->playback.queue), "a,c,d");
  EXPECT_EQ(a->playback.queue_index, 1u);
  EXPECT_EQ(engine->seeks.back(), 25.0);
  EXPECT_TRUE(engine->is_paused);
  const std::size_t loads = engine->loads.size();
  play(R"({"queue":[]})");  // no track: resume only
  EXPECT_FALSE(engine->is_paused);
  EXPECT_EQ(engine->loads.size(), loads);
  play(R"({"track":7})");  // playing already: nothing
  EXPECT_FALSE(engine->is_paused);
}

TEST_F(Devices, IncomingCommandsAndTheListenerGuard) {
  a->play_list(tracks(3), 0);
  struct Case {
    const char* command;
    const char* args;
    float volume;
  } volumes[] = {{"volume", R"({"volume":1.7})", 1.0f}, {"volume", R"({"volume":-3})", 0.0f},
                 {"volume", R"({"volume":"fort"})", 0.0f}, {"volume", R"({"volume":0.25})", 0.25f}};
  for (const auto& c : volumes) {
    a->execute_remote(c.command, Json::parse(c.args));
    EXPECT_FLOAT_EQ(a->sound.volume, c.volume) << c.args;
  }
  a->playback.repeat = app::Repeat::One;
  a->execute_remote("repeat", nullptr);
  EXPECT_EQ(a->playback.repeat, app::Repeat::Off);
  engine->play(10, 100);
  a->execute_remote("seek", Json::parse(R"({"time":500})"));
  EXPECT_EQ(engine->seeks.back(), 500.0);  // taken as sent, not clamped
  a->execute_remote("seek", Json::parse(R"({"time":"1"})"));
  EXPECT_EQ(engine->seeks.size(), 1u);
  a->execute_remote("queue", Json::parse(R"({"track":{"id":"q"}})"));
  EXPECT_EQ(a->playback.queue.back().id, "q");
  a->execute_remote("next", nullptr);
  EXPECT_EQ(a->playback.queue_index, 1u);
  a->execute_remote("pause", nullptr);
  EXPECT_TRUE(engine->is_paused);

  // Following a host: everything that moves playback is refused, volume and repeat are not.
  a->remote.together.role = app::Role::Listener;
  engine->play(10, 100);
  for (const char* c : {"pause", "toggle", "next", "prev", "shuffle"}) {
    a->chrome.toast.reset();
    a->execute_remote(c, nullptr);
    EXPECT_EQ(toast(), app::kListenerToast) << c;
  }
  a->chrome.toast.reset();
  a->execute_remote("seek", Json::parse(R"({"time":3})"));
  EXPECT_EQ(toast(), app::kListenerToast);
  a->execute_remote("play", Json::parse(R"({"track":{"id":"z"}})"));
  EXPECT_EQ(a->playback.queue_index, 1u);
  EXPECT_FALSE(engine->is_paused);
  a->execute_remote("volume", Json::parse(R"({"volume":0.5})"));
  EXPECT_FLOAT_EQ(a->sound.volume, 0.5f);
  a->execute_remote("repeat", nullptr);
  EXPECT_EQ(a->playback.repeat, app::Repeat::All);
}

TEST_F(Devices, TvPairing) {
  srv.on("POST", "/api/tv/pair-confirm", [](const Request& r) {
    return body_of(r)["code"] == "XK7P2QZM" ? Reply::json("{}") : Reply::json(R"({"error":"Code inconnu"})", 404);
  });
  for (const char* bad : {"ab-cd123", "abcd12345", "abcdé123", ""}) {
    a->dialogs.tv_pairing = devices::TvPairing{bad, ""};
    a->pair_tv();
    EXPECT_EQ(a->dialogs.tv_pairing->error, "Le code doit contenir 8 caractères.") << bad;
  }
  a->dialogs.tv_pairing = devices::TvPairing{"abcd2345", ""};
  a->pair_tv();
  EXPECT_EQ(a->dialogs.tv_pairing->code, "ABCD2345");
  ASSERT_TRUE(until([&] { return a->dialogs.tv_pairing && a->dialogs.tv_pairing->error == "Code inconnu"; }));

  a->dialogs.tv_pairing = devices::TvPairing{"  xk7p2qzm ", ""};
  a->pair_tv();
  EXPECT_EQ(a->dialogs.tv_pairing->code, "XK7P2QZM");
  ASSERT_TRUE(toasted("TV connectée, elle apparaîtra dans la liste des appareils"));
  EXPECT_FALSE(a->dialogs.tv_pairing);
  EXPECT_EQ(srv.count("POST", "/api/tv/pair-confirm"), 2u);
}
