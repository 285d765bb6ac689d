// Whole-track analysis of a 6-minute stereo track at 48 kHz, reported as a multiple of real
// time on one core (counter "x_realtime").
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dj/engine/analysis.hpp"

namespace {

constexpr double kRate = 48000;
constexpr double kSeconds = 360;

struct Track {
  std::vector<float> left, right;
};

// Ticks at 126 BPM with a bass note on each bar and a slowly changing chord pad.
const Track& track() {
  static const Track t = [] {
    Track s;
    const std::size_t n = static_cast<std::size_t>(kRate * kSeconds);
    s.left.resize(n);
    s.right.resize(n);
    const double period = 60.0 / 126.0;
    const double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = i / kRate;
      const double beat = std::fmod(t, period);
      const bool bar = std::fmod(t, 4 * period) < period;
      double v = 0.3 * std::exp(-beat / 0.004) * std::sin(2 * pi * 2000 * beat);
      if (bar) v += 0.5 * std::min(beat / 0.08, 1.0) * std::exp(-beat / 0.15) * std::sin(2 * pi * 55 * beat);
      const int chord = static_cast<int>(t / 2) % 3;
      const double root = 261.63 * std::pow(2.0, (chord * 5 % 12) / 12.0);
      v += 0.1 * (std::sin(2 * pi * root * t) + std::sin(2 * pi * root * 1.26 * t) + std::sin(2 * pi * root * 1.5 * t));
      s.left[i] = static_cast<float>(v);
      s.right[i] = static_cast<float>(0.9 * v);
    }
    return s;
  }();
  return t;
}

void BM_AnalyseSixMinutes(benchmark::State& state) {
  const Track& t = track();
  for (auto _ : state) {
    // As the loading jobs do: mono mix, then the analysis.
    std::vector<float> mono(t.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (t.left[i] + t.right[i]);
    dj::analysis::Analysis a = dj::analysis::analyse(mono, kRate, 70, 180);
    benchmark::DoNotOptimize(a);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyseSixMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
