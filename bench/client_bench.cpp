// The client itself in a real window (needs a display), signed in on the home page against the
// loopback service: SignedInHome/playlists:N/cover_px:P serves a library of N playlists of 20
// tracks, 200 liked tracks and a full home feed, every cover a P-pixel JPEG (0: no covers at
// all). Once the page has settled (no cover asked for 3 s) it prints what the process holds:
// "private_mib" (private pages, as /proc/PID/smaps_rollup counts them: the clean ones include
// the pages of libraries no other process maps at that moment, so they vary with what else
// runs), "dirty_mib" (the private pages written), "heap_mib" (anonymous pages: the heap, the
// threads' arenas and the driver's buffers), "syslib_clean_mib" (the clean private pages of
// the system's libraries and fonts, the part of private_mib that goes when another program
// maps them too, as on a desktop), "back_buffer_mib" (the software driver's image of the
// window, shared with the X server while the window is on screen) and "covers_asked".
// onscreen:1 opens the window on the display, as a user sees it; onscreen:0 out of its sight.
// Each case runs its own client, so the figures of one do not leak into the next.
// BareWindow gives the same figures for a bare SDL2 + OpenGL window (bench/bare_window.cpp).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/imaging.hpp"
#include "base/textutil.hpp"
#include "served.hpp"
#include "service/session.hpp"
#include "support/test_server.hpp"

extern char** environ;

namespace {

using testing_support::Reply;

// A photo-like picture (smooth gradients and some noise), so that its JPEG has a cover's size.
std::string cover_jpeg(int px) {
  imaging::Image img{px, px, std::vector<std::uint8_t>(static_cast<std::size_t>(px) * px * 4)};
  std::uint32_t seed = 12345;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 28) - 8;
      std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * px + x) * 4];
      p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / px + n, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(y * 200 / px + n, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp((x + y) * 90 / px + 60 + n, 0, 255));
      p[3] = 255;
    }
  return imaging::encode_jpeg(img, 85);
}

std::string track_json(int i, bool covers) {
  std::string t = R"({"id":"t)" + std::to_string(i) + R"(","title":"Une chanson au titre assez long, numéro )" +
                  std::to_string(i) + R"(","artist":"Artiste )" + std::to_string(i % 97) +
                  R"(","album":"Album )" + std::to_string(i % 41) + R"(","durationMs":)" +
                  std::to_string(180000 + i * 37);
  if (covers) t += R"(,"thumbnail":"/c/t)" + std::to_string(i % 400) + R"(.jpg")";
  return t + "}";
}

std::string tracks_json(int from, int n, bool covers) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + track_json(from + i, covers);
  return out + "]";
}

// The client's process: the one spawned, or under a wrapper the one of its group that runs the
// client's program.
pid_t client_in_group(pid_t group, const std::string& program) {
  std::error_code ec;
  const auto want = std::filesystem::canonical(program, ec);
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const pid_t p = std::stoi(name);
    if (getpgid(p) != group) continue;
    std::error_code e2;
    if (std::filesystem::read_symlink(e.path() / "exe", e2) == want) return p;
  }
  return group;
}

// What the process holds, as the counters the header names.
void count_memory(benchmark::State& state, pid_t pid) {
  state.counters["private_mib"] = bench::private_mib(pid);
  state.counters["dirty_mib"] = bench::smaps_kib(pid, "Private_Dirty:") / 1024;
  state.counters["heap_mib"] = bench::smaps_kib(pid, "Anonymous:") / 1024;
  state.counters["syslib_clean_mib"] =
      bench::smaps_kib_of(pid, "Private_Clean:", [](const std::string& name) { return name.starts_with("/usr/"); }) /
      1024;
  auto sysv = [](const std::string& name) { return name.starts_with("/SYSV"); };
  state.counters["back_buffer_mib"] =
      (bench::smaps_kib_of(pid, "Private_Clean:", sysv) + bench::smaps_kib_of(pid, "Private_Dirty:", sysv)) / 1024;
  if (const char* copy = std::getenv("OM_BENCH_SMAPS")) {  // what holds the pages, mapping by mapping
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream(copy) << in.rdbuf();
  }
}

void SignedInHome(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const int px = static_cast<int>(state.range(1));
  const bool covers = px > 0;
  bench::PrivateHome home;
  testing_support::ScopedEnv& env = home.env;
  if (state.range(2)) {
    env.unset("OM_DEBUG_OFFSCREEN");
    env.set("ONMIRA_SIZE", "1400x900");
  } else {
    env.set("OM_DEBUG_OFFSCREEN", "1400x900");
  }
  env.unset("OM_DEBUG_SHOT");
  testing_support::TestServer srv;
  const std::string jpeg = covers ? cover_jpeg(px) : std::string();
  srv.on_prefix("GET", "/c/", [&](const testing_support::Request&) { return Reply::text(jpeg, 200, "image/jpeg"); });
  srv.on("GET", "/api/auth/me", Reply::json(R"({"user":{"id":"u1","username":"zoé","createdAt":"2024-05-01"}})"));
  std::string lists = "[";
  for (int i = 0; i < n; ++i) {
    lists += (i ? "," : "") + std::string(R"({"id":"p)") + std::to_string(i) +
             R"(","name":"Playlist du soir numéro )" + std::to_string(i) + R"( — écoute prolongée")";
    if (covers) lists += R"(,"cover":"/c/p)" + std::to_string(i) + R"(.jpg")";
    lists += R"(,"trackCount":20,"tracks":)" + tracks_json(i * 20, 20, covers) + "}";
  }
  srv.on("GET", "/api/playlists", Reply::json(lists + "]"));
  srv.on("GET", "/api/liked", Reply::json(tracks_json(50000, 200, covers)));
  srv.on("GET", "/api/recent", Reply::json(tracks_json(60000, 30, covers)));
  srv.on("GET", "/api/radio/discover", Reply::json(tracks_json(61000, 20, covers)));
  srv.on("GET", "/api/charts/top50", Reply::json(R"({"tracks":)" + tracks_json(62000, 50, covers) + "}"));
  srv.on("GET", "/api/radio/for-you",
         Reply::json(R"({"tracks":)" + tracks_json(63000, 20, covers) + R"(,"basedOn":["Zaz","Stromae","Angèle"]})"));
  srv.on("GET", "/api/radio/memories", Reply::json(R"({"forgotten":)" + tracks_json(64000, 20, covers) +
                                                   R"(,"yearAgo":)" + tracks_json(65000, 20, covers) + "}"));
  std::string mixes = "[";
  for (int i = 0; i < 6; ++i)
    mixes += (i ? "," : "") + std::string(R"({"id":"mix)") + std::to_string(i) + R"(","name":"Mix du jour )" +
             std::to_string(i + 1) + R"(","tracks":)" + tracks_json(66000 + i * 25, 25, covers) + "}";
  srv.on("GET", "/api/radio/daily-mixes", Reply::json(mixes + "]"));
  env.set("ONMIRA_ORIGIN", srv.origin());
  session::StoredSession s{srv.origin(), "tok-123", "u1", "zoé", false};
  if (!session::write_sealed(session::desktop_session_path(), s, "Onmira")) {
    state.SkipWithError("no session");
    return;
  }
  // OM_BENCH_CLIENT names another build of the client to compare with; OM_BENCH_WRAP a program
  // it runs under (a heap profiler); OM_BENCH_SMAPS a file that gets the client's smaps.
  const char* client = std::getenv("OM_BENCH_CLIENT") ? std::getenv("OM_BENCH_CLIENT") : OM_PROGRAM;
  const char* wrap = std::getenv("OM_BENCH_WRAP");
  for (auto _ : state) {
    pid_t pid = 0;
    std::vector<std::string> args;
    if (wrap)
      for (auto part : textutil::split(wrap, ' ')) args.emplace_back(part);
    args.emplace_back(client);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A group of its own, where the client is found under a wrapper too.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int spawned = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
      state.SkipWithError("the client did not start");
      return;
    }
    // Settled: the playlists were served, then no cover was asked for 3 s, after 6 s at least
    // (OM_BENCH_MIN_S more under a slow wrapper) and 30 s at most.
    const double min_s = std::getenv("OM_BENCH_MIN_S") ? std::atof(std::getenv("OM_BENCH_MIN_S")) : 6.0;
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto last_change = t0;
    std::size_t asked = 0;
    while (clock::now() - t0 < std::chrono::duration<double>(std::max(30.0, min_s + 10))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::size_t now_asked = 0;
      for (const auto& r : srv.requests())
        if (r.path.rfind("/c/", 0) == 0) ++now_asked;
      if (now_asked != asked) {
        asked = now_asked;
        last_change = clock::now();
      }
      if (srv.count("GET", "/api/playlists") > 0 && clock::now() - last_change > std::chrono::seconds(3) &&
          clock::now() - t0 > std::chrono::duration<double>(min_s))
        break;
    }
    const pid_t measured = client_in_group(pid, client);
    count_memory(state, measured);
    state.counters["covers_asked"] = static_cast<double>(asked);
    kill(measured, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(SignedInHome)
    ->ArgNames({"playlists", "cover_px", "onscreen"})
    ->Args({3, 0, 0})
    ->Args({300, 0, 0})
    ->Args({10, 640, 0})
    ->Args({300, 120, 0})
    ->Args({300, 640, 0})
    ->Args({300, 0, 1})
    ->Args({300, 120, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bare window, once its first frame is out and the same 6 s have passed.
void BareWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::string program = OM_BARE_WINDOW;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      state.SkipWithError("the bare window did not start");
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::string seen;
    char buf[256];
    while (seen.find("[vp] first frame") == std::string::npos) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    std::this_thread::sleep_until(t0 + std::chrono::seconds(6));
    count_memory(state, pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BareWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
