// The DJ console end to end, as a user drives it: two click tracks put on the decks with the
// browser's load buttons, beat-matched with SYNC, a hot cue set and a loop started on the pads
// and loop row, a sampler pad fired, and the mix heard on the PulseAudio null sink.
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/device.hpp"
#include "dj/console/mod.hpp"
#include "dj/console/view.hpp"
#include "support/media.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"
#include "ui/fonts.hpp"

using namespace testing_support;
using ui::Vec2;

namespace {

// Clicks of 40 ms every `period` seconds for `seconds`: a track whose tempo the analysis finds.
std::string clicks(const std::string& dir, const std::string& name, double period, double seconds) {
  const std::string path = dir + "/" + name;
  const int n = static_cast<int>(seconds / period) - 1;
  auto r = run_program({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", "0.04", "sine", "90",
                        "vol", "0.8", "pad", "0", std::to_string(period - 0.04), "repeat", std::to_string(n)});
  EXPECT_EQ(r.status, 0) << r.err;
  return read_all(path);
}

class DjConsoleSink : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    if (!audio::device::pulse_named()) GTEST_SKIP() << "no PulseAudio server (run under scripts/with-services)";
    ui::install_fonts(ctx);
  }

  // One console frame over the browser's rows, the pointer where the test puts it.
  void frame(std::optional<Vec2> p = std::nullopt, bool down = false) {
    ctx.end_frame();
    ctx.feed_pointer(p, down);
    ctx.begin_frame();
    ui::Ui root = ctx.screen_ui();
    dj::view::Ctx c = dj::view::make_ctx(root.max_rect(), ui::Color::hex(0x1db954));
    d->tick();
    c.tracks = dj::view::display_rows(*d, source);
    c.api = api;
    dj::view::frame(root, *d, c);
  }
  bool click(ui::Id id) {
    frame();
    frame();
    const std::optional<ui::Rect> r = ctx.widget_rect(id);
    if (!r) return false;
    frame(r->center());
    frame(r->center(), true);
    frame(r->center());
    return true;
  }
  template <class F>
  bool frames_until(F cond) {
    return wait_until([&] {
      frame();
      return cond();
    }, std::chrono::milliseconds(10));
  }
  static ui::Id control(const std::string& name) { return ui::Id::of("djx").with(name); }

  ui::Context ctx = ui::Context::headless({1400, 900}, 1);
  TestServer server;
  std::shared_ptr<api::Api> api = api::Api::create();
  std::unique_ptr<dj::Dj> d;
  std::vector<models::Track> source;
};

}  // namespace

TEST_F(DjConsoleSink, TwoTracksFromTheBrowserBeatMatchedAndHeard) {
  server.on("GET", "/stream/a", Reply::text(clicks(home(), "a.wav", 0.5, 40), 200, "audio/wav"));
  server.on("GET", "/stream/b", Reply::text(clicks(home(), "b.wav", 0.48, 40), 200, "audio/wav"));
  dj::Services s = dj::system_services(nullptr);
  s.stream_url = [this](const api::Api&, const models::Track& t) { return server.url("/stream/" + t.id); };
  d = std::make_unique<dj::Dj>(std::move(s));
  d->open = true;
  source = {models::Track{.id = "a", .title = "Soleil d'hiver", .artist = "Léa", .durationMs = 40000},
            models::Track{.id = "b", .title = "東京ナイト 🌙", .artist = "Yuki", .durationMs = 40000}};

  // The load buttons of the rows: row 0 onto deck 1, row 1 onto deck 2.
  ASSERT_TRUE(click(ui::Id::of("djx-load").with(std::uint64_t{0})));
  ASSERT_TRUE(click(ui::Id::of("djx-load").with(std::uint64_t{5})));
  ASSERT_TRUE(d->decks[0].track && d->decks[1].track);
  EXPECT_EQ(d->decks[1].track->id, "b");
  ASSERT_TRUE(frames_until([&] { return d->decks[0].loaded && d->decks[1].loaded && !d->decks[0].status && !d->decks[1].status; }));
  ASSERT_GT(d->decks[0].bpm(), 0);
  ASSERT_GT(d->decks[1].bpm(), 0);
  EXPECT_NEAR(d->decks[0].bpm(), 120, 1.5);
  EXPECT_NEAR(d->decks[1].bpm(), 125, 1.5);

  // Deck 1 leads; deck 2 syncs onto it.
  ASSERT_TRUE(click(control("a.master")));
  ASSERT_TRUE(click(control("a.play")));
  ASSERT_TRUE(click(control("b.sync")));
  ASSERT_TRUE(click(control("b.play")));
  EXPECT_TRUE(d->decks[0].playing && d->decks[1].playing);
  EXPECT_TRUE(d->decks[1].sync);
  // The tempo is matched; the rate may still carry the short nudge that brings the beats into
  // phase (at most 3 %), which depends on where the decks stand when the second one starts.
  auto tempo = [&](int i) { return d->decks[i].bpm() * (1 + d->decks[i].pitch); };
  EXPECT_NEAR(tempo(1), tempo(0), 0.05);
  EXPECT_LE(std::fabs(d->decks[1].phase_fix), 0.03);

  // A hot cue on deck 1's first pad, a four-beat loop, a sampler pad.
  ASSERT_TRUE(click(control("a.pad.1")));
  EXPECT_TRUE(d->decks[0].hot_cues[0]);
  ASSERT_TRUE(click(control("a.loop.auto")));
  EXPECT_TRUE(d->decks[0].loop_on);
  ASSERT_TRUE(click(control("sampler.1")));

  // The null sink may hold the first stream back for a while: wait for the mix to flow.
  std::vector<float> heard;
  double rms = 0;
  for (int attempt = 0; attempt < 8 && rms < 0.02; ++attempt) {
    heard = testing_support::capture_sink();
    double sum = 0;
    for (float v : heard) sum += static_cast<double>(v) * v;
    rms = heard.empty() ? 0 : std::sqrt(sum / static_cast<double>(heard.size()));
    frame();
  }
  EXPECT_GT(heard.size(), 48000u);
  EXPECT_GT(rms, 0.02) << "the mix was not heard on the sink";
  EXPECT_TRUE(d->decks[0].loop_on);
  EXPECT_LT(d->decks[0].position, d->decks[0].loop_out + 0.1);  // still looping
}
