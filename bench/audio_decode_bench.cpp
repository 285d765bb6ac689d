// Decode speed of five-minute tracks as a multiple of real time (counter "x_realtime"), with
// the bytes served by the loopback server, and the time from `Engine::load` to the first
// decoded samples in the queue (counter "first_ms").
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/decode.hpp"
#include "audio/engine.hpp"
#include "support/media.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

namespace {

using testing_support::media;
using testing_support::media_type;

testing_support::TestServer& server() {
  static testing_support::TestServer srv;
  static bool ready = [] {
    for (const char* name : {"long.opus.webm", "long.m4a", "tone44.flac"})
      srv.on("GET", std::string("/") + name,
             testing_support::Reply::text(media(name), 200, media_type(name)));
    return true;
  }();
  (void)ready;
  return srv;
}

void decode_whole(benchmark::State& state, const char* name) {
  std::string url = server().url(std::string("/") + name);
  double seconds = 0;
  for (auto _ : state) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto r = audio::decode::decode_all(url, std::nullopt, cancel, nullptr);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    seconds = double(r->left.size()) / 48000.0;
    benchmark::DoNotOptimize(r->left.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(
      seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeAllOpus(benchmark::State& state) { decode_whole(state, "long.opus.webm"); }
void BM_DecodeAllAac(benchmark::State& state) { decode_whole(state, "long.m4a"); }

double cpu_of(int who) {
  rusage r{};
  getrusage(who, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The CPU time of decoding the 44.1 kHz AAC track to 48 kHz, as a multiple of what the ffmpeg
// command line takes for the same work on one thread; CPU time, so that a busy machine changes
// little. Each iteration runs both, one after the other, and gives one ratio: "x_ffmpeg" is
// their median, "x_ffmpeg_lo" and "x_ffmpeg_hi" the spread. The first decode also loads the
// decoding libraries, as the command line does at every run.
void BM_AacCpuAgainstFfmpeg(benchmark::State& state) {
  std::string url = server().url("/long.m4a");
  testing_support::TempDir dir;
  const std::string file = dir / "long.m4a";
  testing_support::write_all(file, media("long.m4a"));
  double ours = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double c0 = cpu_of(RUSAGE_SELF);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto r = audio::decode::decode_all(url, std::nullopt, cancel, nullptr);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    const double mine = cpu_of(RUSAGE_SELF) - c0;
    ours += mine;
    const double f0 = cpu_of(RUSAGE_CHILDREN);
    testing_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", file,
                                  "-ar", "48000", "-f", "null", "-"});
    const double theirs = cpu_of(RUSAGE_CHILDREN) - f0;
    if (theirs > 0) ratios.push_back(mine / theirs);
  }
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  state.counters["x_ffmpeg"] = n == 0 ? 0 : n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  state.counters["x_ffmpeg_lo"] = n ? ratios.front() : 0;
  state.counters["x_ffmpeg_hi"] = n ? ratios.back() : 0;
  state.counters["cpu_ms"] = 1000 * ours / double(state.iterations());
}

void BM_LoadToFirstSamples(benchmark::State& state) {
  std::string url = server().url("/tone44.flac");
  auto engine = audio::Engine::create([] {}, [](auto, auto, auto) {});
  double total_ms = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    engine->load(url, std::nullopt, false, 0, 0);
    while (engine->ring()->queued() == 0) std::this_thread::yield();
    auto t1 = std::chrono::steady_clock::now();
    total_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  engine->stop();
  state.counters["first_ms"] = total_ms / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_DecodeAllOpus)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecodeAllAac)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AacCpuAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_LoadToFirstSamples)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
