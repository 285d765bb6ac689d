// Peak memory of the service client under hostile replies from a loopback server: replies of
// 100 MB, replies that never end, a gzip bomb, and a large reply that does parse, each asked by
// several jobs at once as the client does at start. "peak_mib" is the process's peak resident
// memory during the run (reset before each benchmark), the server's own memory included.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "service/api.hpp"
#include "support/test_server.hpp"

namespace {

constexpr int kJobs = 8;

double peak_mib() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string track(std::size_t i) {
  return R"({"id":"t)" + std::to_string(i) + R"(","title":"Titre","artist":"Artiste","plays":[1,2,3]},)";
}

// A JSON array of tracks, about `bytes` long, served in pieces of 64 KiB.
testing_support::Reply track_list(std::size_t bytes) {
  testing_support::Reply r;
  r.chunked = true;
  r.body = "[";
  r.pieces = [count = bytes >> 16](std::size_t i) -> std::string {
    if (i > count) return {};
    if (i == count) return R"({"id":"last"}])";
    std::string s;
    while (s.size() < 65536) s += track(i * 1000 + s.size());
    return s;
  };
  return r;
}

void run(benchmark::State& state, testing_support::Reply reply) {
  testing_support::TestServer srv;
  srv.on("GET", "/api/recent", std::move(reply));
  setenv("ONMIRA_ORIGIN", srv.origin().c_str(), 1);
  auto api = api::Api::create();
  reset_peak();
  int errors = 0;
  for (auto _ : state) {
    std::vector<std::thread> jobs;
    std::vector<int> failed(kJobs, 0);
    for (int j = 0; j < kJobs; ++j)
      jobs.emplace_back([&, j] { failed[j] = !api->get_list<models::Track>("/api/recent").ok(); });
    for (auto& t : jobs) t.join();
    for (int f : failed) errors += f;
  }
  state.counters["peak_mib"] = peak_mib();
  state.counters["errors_per_run"] = double(errors) / double(state.iterations());
}

void HundredMegabytes(benchmark::State& state) { run(state, track_list(100u << 20)); }
void Endless(benchmark::State& state) {
  testing_support::Reply r;
  r.chunked = true;
  r.body = "[";
  r.pieces = [](std::size_t i) { return std::string(65536, i % 2 ? ' ' : '\n'); };
  run(state, std::move(r));
}
void GzipBomb(benchmark::State& state) {
  testing_support::Reply r = testing_support::Reply::json(testing_support::gzip_filled("[", ' ', std::size_t{1} << 30));
  r.headers = {{"Content-Encoding", "gzip"}};
  run(state, std::move(r));
}
// Under the cap and valid: the tree is built and read into records.
void ParsedTwentyMegabytes(benchmark::State& state) { run(state, track_list(20u << 20)); }

}  // namespace

BENCHMARK(HundredMegabytes)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Endless)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GzipBomb)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParsedTwentyMegabytes)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
