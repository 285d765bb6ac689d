// Decode speed of five-minute tracks as a multiple of real time (counter "x_realtime"), with
// the bytes served by the loopback server, and the time from `Engine::load` to the first
// decoded samples in the queue (counter "first_ms").
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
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

// The CPU time so far of every other thread of this process, by thread id, from the
// scheduler's own count.
std::map<std::string, double> other_threads_cpu() {
  std::map<std::string, double> cpu;
  const std::string self = std::to_string(gettid());
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || self == e->d_name) continue;
      std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/schedstat");
      double ns = 0;
      if (f >> ns) cpu[e->d_name] = ns / 1e9;
    }
    closedir(d);
  }
  return cpu;
}

// The CPU time of decoding the 44.1 kHz AAC track to 48 kHz, as a multiple of what the ffmpeg
// command line takes for the same work on one thread; CPU time, so that a busy machine changes
// little. Each iteration runs both, one after the other, and gives one ratio: "x_ffmpeg" is
// their median, "x_ffmpeg_lo" and "x_ffmpeg_hi" the spread. Ours counts every thread of the
// decode (the download's too) but not the loopback server's, which stands for the service and
// copies the whole file for every request; "x_ffmpeg_with_server" counts it as well. The first
// decode also loads the decoding libraries, as the command line does at every run.
void BM_AacCpuAgainstFfmpeg(benchmark::State& state) {
  std::string url = server().url("/long.m4a");
  testing_support::TempDir dir;
  const std::string file = dir / "long.m4a";
  testing_support::write_all(file, media("long.m4a"));
  double ours = 0;
  std::vector<double> ratios, with_server;
  for (auto _ : state) {
    // The threads already there are the loopback server's; the decode starts its own.
    const auto before = other_threads_cpu();
    const double c0 = cpu_of(RUSAGE_SELF);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto r = audio::decode::decode_all(url, std::nullopt, cancel, nullptr);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    const double all = cpu_of(RUSAGE_SELF) - c0;
    double served = 0;
    for (const auto& [tid, cpu] : other_threads_cpu())
      if (auto it = before.find(tid); it != before.end()) served += cpu - it->second;
    const double mine = all - served;
    ours += mine;
    const double f0 = cpu_of(RUSAGE_CHILDREN);
    testing_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", file,
                                  "-ar", "48000", "-f", "null", "-"});
    const double theirs = cpu_of(RUSAGE_CHILDREN) - f0;
    if (theirs > 0) {
      ratios.push_back(mine / theirs);
      with_server.push_back(all / theirs);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  state.counters["x_ffmpeg"] = median(ratios);
  state.counters["x_ffmpeg_lo"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
  state.counters["x_ffmpeg_hi"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
  state.counters["x_ffmpeg_with_server"] = median(with_server);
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
