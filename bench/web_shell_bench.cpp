// The web shell at rest: on-mira shows a page of the service's stand-in with nothing playing,
// and the CPU time of the shell and all its WebKit processes is measured over 10 s (counter
// "idle_cpu_percent", of one core). Needs a display (scripts/with-services).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.hpp"
#include "support/test_server.hpp"

// Runs the web shell as a child process against a local test server and turns the CPU time of its
// process tree into a percentage. tree_cpu takes one snapshot of /proc and sums the tree below a
// pid. WebShellIdle calls it twice, 10 s apart, after waiting for the page request and a settling
// pause, so start-up work stays out of the difference. The child is terminated and reaped before
// the test server goes out of scope.
extern char** environ;

namespace {

// CPU seconds of the process and every descendant still running, from /proc.
double tree_cpu(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, double> cpu;
  const double tick = double(sysconf(_SC_CLK_TCK));
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    std::string line;
    // A process can end between the directory listing and this read; it is then left out.
    if (!std::getline(f, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or ")", so the fields are
    // split only after the last one: in "812 (a) b) S 640" the rest starts at "S".
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    long long ppid, skip, utime, stime;
    rest >> state >> ppid;
    // Skips fields 5 to 13 of the stat line; utime and stime are fields 14 and 15, in clock ticks.
    for (int i = 0; i < 9; ++i) rest >> skip;
    rest >> utime >> stime;
    const pid_t pid = std::stoi(name);
    parent[pid] = static_cast<pid_t>(ppid);
    cpu[pid] = double(utime + stime) / tick;
  }
  double total = 0;
  for (const auto& [pid, c] : cpu) {
    // Climbs through the parents until the root is met. A parent absent from the snapshot gives 0,
    // which ends the climb, as does pid 1.
    for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0)
      if (p == root) {
        total += c;
        break;
      }
  }
  return total;
}

void WebShellIdle(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  testing_support::TestServer srv;
  srv.on("GET", "/", testing_support::Reply::text(
                         "<!DOCTYPE html><html><body><h1>Onmira</h1><p>Rien ne joue.</p></body></html>",
                         200, "text/html; charset=utf-8"));
  testing_support::TempDir dir;
  for (const char* d : {"home", "config", "data", "run"}) std::filesystem::create_directories(dir / d);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (auto kv : {"HOME=" + dir / "home", "XDG_CONFIG_HOME=" + dir / "config", "XDG_DATA_HOME=" + dir / "data",
                  "XDG_RUNTIME_DIR=" + dir / "run", "ONMIRA_ORIGIN=" + srv.origin()})
    env.push_back(kv);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not grow or change from here on.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = std::string(OM_BINARY_DIR) + "/web-shell/on-mira";
  char* argv[] = {program.data(), nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, envp.data()) != 0) {
      posix_spawn_file_actions_destroy(&fa);
      state.SkipWithError("on-mira could not start");
      return;
    }
    posix_spawn_file_actions_destroy(&fa);
    // The splash, then the page: measure once the page has been served and settled.
    for (int i = 0; i < 300 && srv.count("GET", "/") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double c0 = tree_cpu(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double c1 = tree_cpu(pid);
    // 0.25 CPU seconds over the 10 s give 2.5; several busy processes together can pass 100.
    state.counters["idle_cpu_percent"] = (c1 - c0) / 10.0 * 100.0;
    // The wait for the page gives up after about 30 s, so a 0 here means the figure was taken
    // without the page.
    state.counters["page_served"] = double(srv.count("GET", "/"));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(WebShellIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
