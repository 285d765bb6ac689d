// Cost of the device callback per 2,048-frame buffer, in percent of the buffer's real-time
// duration on one core (counter "rt_percent").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/mixer.hpp"

namespace {

// Both cases go through one loop that tops up a ring shared with the mixer, then times a single
// fill call. They differ only in the ring's settings and in whether its tail is kept stocked.
constexpr std::size_t FRAMES = 2048;

std::vector<float> tone(std::size_t frames, double freq) {
  std::vector<float> v;
  v.reserve(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    auto x = static_cast<float>(0.7 * std::sin(2 * std::numbers::pi * freq * double(i) / 48000));
    v.push_back(x);
    // Samples are interleaved, and the second channel is the first inverted, so the two never
    // carry the same signal except at zero.
    v.push_back(-x);
  }
  return v;
}

void run(benchmark::State& state, bool everything) {
  auto ring = std::make_shared<audio::Ring>();
  ring->paused = false;
  ring->volume = 0.9f;
  if (everything) {
    ring->eq_enabled = true;
    // Gives the five bands -4, -2, 0, 2 and 4.
    for (int i = 0; i < 5; ++i) ring->eq_gains[i] = float(i * 2 - 4);
    ring->bass = 3;
    ring->normalize = true;
    ring->speed = 1.3f;
  }
  const auto track = tone(48000 * 4, 440);
  const auto old = tone(48000 * 12, 660);
  audio::Mixer mixer(ring, 2, 48000);
  std::vector<float> buf(FRAMES * 2);
  std::chrono::duration<double> spent{0};
  for (auto _ : state) {
    // Three buffers are 12,288 floats; at speed 1.3 one fill needs about 5,325, so topping up here
    // keeps it from running dry.
    if (ring->samples.size() < FRAMES * 2 * 3 || (everything && ring->tail.samples.empty())) {
      state.PauseTiming();
      if (ring->samples.size() < FRAMES * 2 * 3) ring->push(track.data(), track.size());
      if (everything && ring->tail.samples.empty()) {
        ring->tail.clear();
        ring->tail.samples = old;
      }
      state.ResumeTiming();
    }
    auto t0 = std::chrono::steady_clock::now();
    mixer.fill(buf.data(), buf.size());
    spent += std::chrono::steady_clock::now() - t0;
    benchmark::DoNotOptimize(buf.data());
  }
  // One buffer lasts about 42.67 ms, so a mean fill of 0.4267 ms reads as 1 percent.
  double seconds = double(FRAMES) / 48000;
  state.counters["rt_percent"] = 100 * spent.count() / (double(state.iterations()) * seconds);
}

void BM_FillPlain(benchmark::State& state) { run(state, false); }
void BM_FillEveryStage(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_FillPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillEveryStage)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
