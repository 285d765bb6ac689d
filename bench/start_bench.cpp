// Time to the first frame (needs a display): the client, started as a user starts it, against
// a bare SDL2 + OpenGL window (bench/bare_window.cpp), started alternately so that a busy
// machine weighs on both alike. Each start counts from the spawn to the line both write on
// standard error once their first frame is out. Counters, medians over the runs:
// - client_ms, bare_ms and ratio: wall time;
// - client_cpu_ms, bare_cpu_ms and cpu_ratio: the CPU time of the process's threads by then,
//   which moves less with the machine's load;
// - *_lo and *_hi: the fastest and slowest run, for the spread;
// - client_cold_ms: the first start, before the driver's shader cache holds the client's
//   shaders (the runs after it are warm starts, as every start after a user's first).
// The client runs in a private home, against a closed loopback port, signed out.
// OM_BENCH_CLIENT names another build of the client to measure (a before and after).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_env.hpp"

extern char** environ;

namespace {

struct Start {
  double wall_ms = -1;
  double cpu_ms = -1;
};

// The CPU time so far of every thread of `pid`, from the scheduler's own count.
double cpu_ms_of(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double ns = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(dir + "/" + e->d_name + "/schedstat");
      double run = 0;
      if (f >> run) ns += run;
    }
    closedir(d);
  }
  return ns / 1e6;
}

// Starts `program` with `env` added to the environment; waits (at most 30 s) for its first
// frame's line, then kills it.
Start start_once(const std::string& program, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  std::vector<std::string> all = env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('=') + 1);
    if (std::none_of(env.begin(), env.end(), [&](const std::string& o) { return o.starts_with(key); }))
      all.push_back(kv);
  }
  std::vector<char*> envp;
  for (auto& s : all) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  Start s;
  if (rc == 0) {
    std::string seen;
    const auto deadline = t0 + std::chrono::seconds(30);
    while (s.wall_ms < 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
      if (seen.starts_with("[vp]") || seen.find("\n[vp]") != std::string::npos) {
        s.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        s.cpu_ms = cpu_ms_of(pid);
      }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void FirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  const int runs = static_cast<int>(state.range(0));
  const char* other = std::getenv("OM_BENCH_CLIENT");
  const std::string client = other && *other ? other : OM_PROGRAM;
  for (auto _ : state) {
    testing_support::TempDir home;
    int n = 0;
    // Each start gets a runtime folder of its own (the single-instance socket lives there);
    // the configuration and caches are the same home's throughout.
    auto env = [&] {
      const std::string run = home / ("run" + std::to_string(n++));
      mkdir(run.c_str(), 0700);
      return std::vector<std::string>{"HOME=" + std::string(home.path()),
                                      "XDG_CONFIG_HOME=" + (home / "config"),
                                      "XDG_DATA_HOME=" + (home / "data"),
                                      "XDG_CACHE_HOME=" + (home / "cache"),
                                      "XDG_RUNTIME_DIR=" + run,
                                      "ONMIRA_ORIGIN=http://127.0.0.1:9",
                                      "OM_DEBUG_LOG=1"};
    };
    const Start cold = start_once(client, env());
    start_once(OM_BARE_WINDOW, env());
    if (cold.wall_ms < 0) {
      state.SkipWithError("the client showed no frame");
      return;
    }
    std::vector<double> cw, cc, bw, bc;
    for (int i = 0; i < runs; ++i) {
      const Start c = start_once(client, env());
      const Start b = start_once(OM_BARE_WINDOW, env());
      if (c.wall_ms < 0 || b.wall_ms < 0) {
        state.SkipWithError("a start showed no frame");
        return;
      }
      cw.push_back(c.wall_ms);
      cc.push_back(c.cpu_ms);
      bw.push_back(b.wall_ms);
      bc.push_back(b.cpu_ms);
    }
    auto& k = state.counters;
    k["client_ms"] = median(cw);
    k["bare_ms"] = median(bw);
    k["ratio"] = median(cw) / median(bw);
    k["client_cpu_ms"] = median(cc);
    k["bare_cpu_ms"] = median(bc);
    k["cpu_ratio"] = median(cc) / median(bc);
    k["client_ms_lo"] = *std::min_element(cw.begin(), cw.end());
    k["client_ms_hi"] = *std::max_element(cw.begin(), cw.end());
    k["bare_ms_lo"] = *std::min_element(bw.begin(), bw.end());
    k["bare_ms_hi"] = *std::max_element(bw.begin(), bw.end());
    k["client_cold_ms"] = cold.wall_ms;
  }
}
BENCHMARK(FirstFrame)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
