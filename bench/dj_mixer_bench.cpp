// One 2,048-frame device buffer of the DJ mixer with four decks playing, key lock (the grain
// stretcher) on two of them, two effects on every channel and the master limiter; and the same
// console with its decks stopped. The counter "share_of_realtime" is the render time over the
// buffer's 42.7 ms of audio, on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dj/engine/engine.hpp"

namespace {

namespace en = dj::engine;

std::unique_ptr<en::Mixer> busy_mixer(std::uint8_t fx1, std::uint8_t fx2) {
  auto m = std::make_unique<en::Mixer>(48000);
  for (int d = 0; d < 4; ++d) {
    auto pcm = std::make_shared<en::Pcm>();
    const std::size_t n = 48000 * 30;
    pcm->left.resize(n);
    pcm->right.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = i / 48000.0;
      pcm->left[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * (110 * (d + 1)) * t) + 0.1 * std::sin(t * 9000));
      pcm->right[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * (112 * (d + 1)) * t));
    }
    m->players[d].load(pcm);
    m->players[d].playing = true;
    m->players[d].rate = d < 2 ? 1.04 : 1.0;
    m->players[d].stretch = d < 2;
    m->channels[d].low.target = -3.f;
    m->channels[d].low.coef = 0.001f;
  }
  const std::uint8_t types[2] = {fx1, fx2};
  for (int unit = 0; unit < 2; ++unit) {
    auto procs = en::build_unit(types[unit], 48000);
    m->install_fx(unit, procs);
    en::FxUnit u;
    u.type = types[unit];
    u.on = true;
    u.assign = {true, true, true, true};
    u.master = false;
    m->update_fx(unit, u, {0.5, 0.5, 0.5, 0.5}, 0.5);
  }
  return m;
}

void BM_MixerBuffer(benchmark::State& state, std::uint8_t fx1, std::uint8_t fx2) {
  auto m = busy_mixer(fx1, fx2);
  std::vector<float> out(2 * 2048);
  for (auto _ : state) {
    m->render(out, 2);
    benchmark::DoNotOptimize(out.data());
    // Keep the decks inside their tracks.
    if (m->players[0].position > 48000 * 25)
      for (auto& p : m->players) p.position = 0;
  }
  const double buffer_s = 2048.0 / 48000.0;
  state.counters["share_of_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * buffer_s,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_MixerBuffer, echo_phaser, en::Echo, en::Phaser)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MixerBuffer, reverb_flanger, en::ReverbFx, en::Flanger)->Unit(benchmark::kMicrosecond);

// The console open with two decks loaded and stopped, after the last sound has died away: what
// the output callback costs per buffer while nothing plays.
void BM_MixerBufferStopped(benchmark::State& state) {
  auto m = busy_mixer(en::Echo, en::Phaser);
  for (auto& p : m->players) p.playing = false;
  m->players[2].load(nullptr);
  m->players[3].load(nullptr);
  std::vector<float> out(2 * 2048);
  for (int i = 0; i < 48000 * 12 / 2048; ++i) m->render(out, 2);
  for (auto _ : state) {
    m->render(out, 2);
    benchmark::DoNotOptimize(out.data());
  }
  const double buffer_s = 2048.0 / 48000.0;
  state.counters["share_of_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * buffer_s,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerBufferStopped)->Unit(benchmark::kMicrosecond);

void BM_StretcherDeck(benchmark::State& state) {
  en::Player p(48000);
  auto pcm = std::make_shared<en::Pcm>();
  pcm->left.assign(48000 * 30, 0.f);
  pcm->right.assign(48000 * 30, 0.f);
  for (std::size_t i = 0; i < pcm->left.size(); ++i) pcm->left[i] = pcm->right[i] = static_cast<float>(std::sin(i * 0.05));
  p.load(pcm);
  p.playing = true;
  p.rate = 0.9;
  p.stretch = true;
  for (auto _ : state) {
    for (int i = 0; i < 2048; ++i) benchmark::DoNotOptimize(p.step());
    if (p.position > 48000 * 25) p.position = 0;
  }
}
BENCHMARK(BM_StretcherDeck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
