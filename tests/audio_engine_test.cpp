#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/engine.hpp"
#include "audio/mixer.hpp"
#include "base/platform.hpp"
#include "support/media.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using audio::Engine;
using audio::Status;
using testing_support::media;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

// An output thread of the test's own: a device that plays through the real mixer ten times
// faster than real time while `run` is set, and stays idle otherwise.
struct FastDevice {
  std::shared_ptr<std::atomic<bool>> run = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> quit = std::make_shared<std::atomic<bool>>(false);
  audio::OutputBody body() {
    return [run = run, quit = quit](std::shared_ptr<audio::Ring> ring, std::shared_ptr<audio::Parker>,
                                    audio::Repaint) {
      audio::Mixer mixer(ring, 2, 48000);
      std::vector<float> buf(2 * 480);
      while (!quit->load()) {
        if (run->load()) mixer.fill(buf.data(), buf.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
  }
  ~FastDevice() { quit->store(true); }
};

class AudioEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"tone48.wav", "tone44.flac", "tone8s.wav", "tone79.wav", "noise.flac"})
      srv.on("GET", std::string("/f/") + name,
             Reply::text(media(name), 200, testing_support::media_type(name)));
    engine = Engine::create([n = repaints] { ++*n; }, device.body());
  }
  void TearDown() override { engine->stop(); }
  std::string url(const std::string& name) { return srv.url("/f/" + name); }
  template <class F>
  static bool wait_for(F f) {
    return testing_support::wait_until(f);
  }
  Status::Kind kind() { return engine->snapshot().status.kind; }
  // Leaves about `seconds` of samples in the queue, as played-out audio would.
  void leave(double seconds) {
    auto& r = *engine->ring();
    std::lock_guard<std::mutex> g(r.mu);
    std::size_t keep = std::size_t(seconds * 48000) * 2;
    while (r.samples.size() > keep) r.samples.pop_front();
  }

  TestServer srv;
  FastDevice device;
  // Shared with threads that may outlive the test.
  std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<Engine> engine;
};

}  // namespace

TEST_F(AudioEngine, ANewHandleIsIdleAndPaused) {
  auto s = engine->snapshot();
  EXPECT_EQ(s.status, Status::idle());
  EXPECT_EQ(s.position, 0);
  EXPECT_FALSE(s.playing);
  EXPECT_FALSE(s.buffering);
  EXPECT_FALSE(s.no_output);
  auto& r = *engine->ring();
  EXPECT_FLOAT_EQ(r.volume.load(), 0.8f);
  EXPECT_FLOAT_EQ(r.speed.load(), 1.0f);
  EXPECT_TRUE(r.paused.load());
  EXPECT_FALSE(engine->take_ended());
  engine->seek(10);  // no decoder: nothing happens
  EXPECT_EQ(r.played.load(), 0u);
}

TEST_F(AudioEngine, LoadStartsAtItsPositionAndPlaysWhenAsked) {
  // The position reads the start at once, before any sample; the caller's length holds until
  // the stream gives its own.
  Reply late = Reply::text(media("noise.flac"), 200, "audio/flac");
  late.delay_ms = 400;
  srv.on("GET", "/late", late);
  engine->load(srv.url("/late"), std::nullopt, false, 5.5, 120);
  auto s = engine->snapshot();
  EXPECT_EQ(s.status, Status::loading());
  EXPECT_DOUBLE_EQ(s.position, 5.5);
  EXPECT_DOUBLE_EQ(s.duration, 120);
  EXPECT_TRUE(s.buffering);
  EXPECT_FALSE(s.playing);
  ASSERT_TRUE(wait_for([&] { return kind() == Status::Kind::Playing; }));
  s = engine->snapshot();
  EXPECT_NEAR(s.duration, 10, 0.001);
  EXPECT_DOUBLE_EQ(s.position, 5.5);
  EXPECT_FALSE(s.playing);  // loaded paused
  EXPECT_FALSE(s.buffering);
  EXPECT_GT(repaints->load(), 0);

  // A seek below zero seeks to 0; the queue and position follow at once.
  engine->seek(-3);
  EXPECT_EQ(engine->ring()->played.load(), 0u);
  ASSERT_TRUE(wait_for([&] { return engine->ring()->queued() > 0; }));
  // A position that is no number goes to the start as well.
  engine->seek(std::nan(""));
  ASSERT_TRUE(wait_for([&] { return engine->ring()->queued() > 0; }));
  EXPECT_EQ(engine->ring()->played.load(), 0u);

  // The position never passes a known length.
  engine->ring()->played.store(48000 * 11);
  EXPECT_NEAR(engine->snapshot().position, 10, 0.001);

  // An ordinary load fades in over 960 frames; with play the track is playing at once.
  engine->load(url("tone48.wav"), std::nullopt, true, 0, 0);
  EXPECT_EQ(engine->ring()->fade_len.load(), 960u);
  EXPECT_EQ(engine->ring()->fade_left.load(), 960u);
  EXPECT_TRUE(engine->snapshot().playing);
  EXPECT_EQ(engine->ring()->loads.load(), 2u);
}

TEST_F(AudioEngine, PlaysToTheEndOnceAndStopForgetsTheTrack) {
  device.run->store(true);
  engine->load(url("tone48.wav"), std::nullopt, true, 0, 0);
  ASSERT_TRUE(wait_for([&] { return engine->take_ended(); }));
  EXPECT_FALSE(engine->take_ended());  // once per end
  auto s = engine->snapshot();
  EXPECT_EQ(s.status, Status::playing());
  EXPECT_NEAR(s.position, 3, 0.001);

  engine->ring()->ended.store(true);
  engine->stop();
  EXPECT_FALSE(engine->take_ended());  // no current decoder
  s = engine->snapshot();
  EXPECT_EQ(s.status, Status::idle());
  EXPECT_EQ(s.position, 0);
  EXPECT_EQ(s.duration, 0);
  EXPECT_FALSE(s.playing);
  EXPECT_TRUE(engine->ring()->paused.load());
}

TEST_F(AudioEngine, AnOldLoadNeverChangesWhatTheNewOneShows) {
  Reply refused = Reply::json("{}", 401);
  refused.delay_ms = 300;
  srv.on("GET", "/refused", refused);
  engine->load(srv.url("/refused"), std::nullopt, false, 0, 0);
  engine->load(url("tone44.flac"), std::nullopt, false, 0, 0);
  ASSERT_TRUE(wait_for([&] { return kind() == Status::Kind::Playing; }));
  // The refused load's decoder has had its answer and ended: only the playing one is left.
  ASSERT_TRUE(wait_for([] { return platform::services_running() == 1; }));
  EXPECT_EQ(engine->snapshot().status, Status::playing());

  // An error of the current load shows, and counts as playing while not paused.
  engine->load(srv.url("/refused"), std::nullopt, true, 0, 0);
  ASSERT_TRUE(wait_for([&] { return kind() == Status::Kind::Error; }));
  auto s = engine->snapshot();
  EXPECT_EQ(s.status.error, "Session expirée, reconnecte-toi");
  EXPECT_TRUE(s.playing);
}

TEST_F(AudioEngine, AFailedTrackIsNeverBuffering) {
  // A page where the stream should be fails at once, while the device goes on asking for
  // samples: the queue stays empty and short, yet nothing is on its way.
  srv.on("GET", "/page", Reply::text("<!doctype html><html><body>" + std::string(70000, 'x') + "</body></html>", 200,
                                     "text/html"));
  device.run->store(true);
  engine->load(srv.url("/page"), std::nullopt, true, 0, 0);
  ASSERT_TRUE(wait_for([&] { return kind() == Status::Kind::Error; }));
  ASSERT_TRUE(wait_for([&] { return engine->ring()->underrun.load(); }));
  const auto s = engine->snapshot();
  EXPECT_EQ(s.status.error, "Format audio non pris en charge");
  EXPECT_TRUE(s.playing);
  EXPECT_FALSE(s.sounding());
  EXPECT_FALSE(s.buffering);
}

TEST_F(AudioEngine, ChainReadyWhenTheRestFitsTheCrossfade) {
  auto& r = *engine->ring();
  r.crossfade = 6;
  struct Case {
    const char* name;
    bool long_enough;  // lasts at least the crossfade plus 2 s
  } cases[] = {{"tone79.wav", false}, {"tone8s.wav", true}};
  for (auto& c : cases) {
    engine->load(url(c.name), std::nullopt, true, 0, 0);
    ASSERT_TRUE(wait_for([&] { return r.eof.load(); })) << c.name;  // all of it is queued
    EXPECT_FALSE(engine->chain_ready()) << c.name;                 // 7.9 s or 8 s left
    leave(5.0);
    EXPECT_EQ(engine->chain_ready(), c.long_enough) << c.name;
  }
  leave(6.0);
  EXPECT_TRUE(engine->chain_ready());  // 6 s left: inclusive
  r.paused = true;
  EXPECT_FALSE(engine->chain_ready());
  r.paused = false;
  leave(0.05);
  EXPECT_FALSE(engine->chain_ready());  // too little left to blend
  r.crossfade = 0;
  leave(1);
  EXPECT_FALSE(engine->chain_ready());
}

TEST_F(AudioEngine, ACrossfadedLoadTurnsTheRestIntoTheTail) {
  auto& r = *engine->ring();
  r.crossfade = 1;
  engine->load(url("tone48.wav"), std::nullopt, true, 0, 0);
  ASSERT_TRUE(wait_for([&] { return r.eof.load(); }));
  leave(0.8);
  engine->chain = true;
  engine->load(url("tone44.flac"), std::nullopt, true, 0, 0);
  EXPECT_FALSE(engine->chain.load());
  {
    std::lock_guard<std::mutex> g(r.mu);
    std::lock_guard<std::mutex> t(r.tail_mu);
    EXPECT_EQ(r.tail.samples.size(), std::size_t(0.8 * 48000) * 2);
    EXPECT_EQ(r.tail.fade_step, 0);
  }
  EXPECT_EQ(r.fade_left.load(), 0u);  // the crossfade's rise replaces the fade-in

  // A seek drops the tail.
  engine->seek(1);
  std::lock_guard<std::mutex> t(r.tail_mu);
  EXPECT_TRUE(r.tail.samples.empty());
}

TEST_F(AudioEngine, SetEqClampsAndFillsMissingGains) {
  engine->set_eq(true, {20, -30, 3.5f}, true);
  auto& r = *engine->ring();
  EXPECT_TRUE(r.eq_enabled.load());
  EXPECT_TRUE(r.normalize.load());
  float want[] = {12, -12, 3.5f, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(r.eq_gains[i].load(), want[i]) << i;
}

TEST(AudioEngineOutput, PlaysThroughTheDefaultDeviceToTheEnd) {
  TestServer srv;
  srv.on("GET", "/mono.wav", Reply::text(media("mono.wav"), 200, "audio/wav"));
  auto repaints = std::make_shared<std::atomic<int>>(0);
  auto engine = Engine::create([repaints] { ++*repaints; });
  engine->load(srv.url("/mono.wav"), std::nullopt, true, 0, 0);
  EXPECT_TRUE(testing_support::wait_until([&] { return engine->take_ended(); }));
  auto s = engine->snapshot();
  EXPECT_FALSE(s.no_output);
  EXPECT_NEAR(s.position, 1.0, 0.01);
  engine->stop();
}
