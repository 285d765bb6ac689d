// The visualiser on the real engine: a 440 Hz tone played into the private PulseAudio null
// sink reaches the tap while its flag is on and lights the band of its pitch; once the output
// is muted the engine says so through the tap and the bars fall to nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "audio/device.hpp"
#include "audio/engine.hpp"
#include "support/app_fakes.hpp"
#include "support/media.hpp"
#include "ui/fullscreen.hpp"

using namespace testing_support;

namespace {

class SpectrumSink : public ServedApp {};

TEST_F(SpectrumSink, TheToneLightsItsBandAndMutingDropsTheBars) {
  if (!audio::device::pulse_named()) GTEST_SKIP() << "no PulseAudio server (run under scripts/with-services)";
  srv.on("GET", "/tone.wav", Reply::text(media("tone8s.wav"), 200, media_type("tone8s.wav")));
  auto engine = audio::Engine::create([] {});
  a->engine = app::playback_of(engine);
  a->engine->set_volume(1);
  a->engine->set_viz(true);
  engine->load(srv.url("/tone.wav"), std::nullopt, true, 0, 0);
  audio::viz::Tap* tap = a->engine->tap();
  ASSERT_TRUE(tap);
  // A full tap of the tone itself: silence comes first while the stream starts.
  auto full = [&] {
    std::lock_guard<std::mutex> g(tap->mu);
    return tap->samples.size() == audio::viz::Tap::KEEP && engine->snapshot().position > 0.5;
  };
  ASSERT_TRUE(testing_support::wait_until(full)) << "the tap got no samples";
  {
    std::lock_guard<std::mutex> g(tap->mu);
    float peak = 0;
    for (float v : tap->samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f) << "rate " << tap->rate << " muted " << tap->muted.load();
  }

  ui::Context ctx = ui::Context::headless({1000, 600}, 1);
  auto frame = [&] {
    ui::Ui u = ctx.screen_ui();
    ui::fullscreen::spectrum(u, *a, u.painter(), u.max_rect());
    ctx.end_frame();
    ctx.begin_frame();
  };
  for (int i = 0; i < 30; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<float>& bars = a->chrome.viz_bars;
  ASSERT_EQ(bars.size(), 45u);
  const auto peak = static_cast<double>(std::max_element(bars.begin(), bars.end()) - bars.begin());
  const double band = 45 * std::log(440.0 / 50) / std::log(16000.0 / 50);  // 440 Hz sits near a band edge
  EXPECT_NEAR(peak, std::floor(band), 1);
  EXPECT_GT(*std::max_element(bars.begin(), bars.end()), 0.3f);

  a->engine->set_volume(0);
  ASSERT_TRUE(testing_support::wait_until([&] { return tap->muted.load(); }));
  for (int i = 0; i < 200; ++i) frame();
  EXPECT_LE(*std::max_element(a->chrome.viz_bars.begin(), a->chrome.viz_bars.end()), 0.01f);
  engine->stop();
}

}  // namespace
