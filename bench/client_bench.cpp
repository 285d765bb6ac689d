// The client itself in a real window (needs a display), signed in on the home page against the
// loopback service: SignedInHome/playlists:N/cover_px:P serves an account as a user has one
// (N playlists of 20 tracks, 200 liked tracks, 40 liked albums, pinned artists, smart
// playlists, friends and their requests, the coins, the settings and the site's themes) and
// the whole home feed (recent, chart, mixes, discoveries, recommendations, memories, moods,
// the friends feed, the recap teaser), with long French, CJK and emoji texts; every cover is
// one of eight JPEGs of P pixels (0: no covers at all). Once the page has settled (no cover
// asked for 3 s) it prints what the process holds:
// "private_mib" (private pages, as /proc/PID/smaps_rollup counts them: the clean ones include
// the pages of libraries no other process maps at that moment, so they vary with what else
// runs), "dirty_mib" (the private pages written), "heap_mib" (anonymous pages: the heap, the
// threads' arenas and the driver's buffers), "syslib_clean_mib" (the clean private pages of
// the system's libraries and fonts, the part of private_mib that goes when another program
// maps them too, as on a desktop), "own_mib" (private_mib without them: the figure that does
// not depend on what else runs), "back_buffer_mib" (the software driver's image of the
// window, shared with the X server while the window is on screen), "covers_asked" and
// "unserved" (requests no route answered, each printed once: 0 unless the client asks for
// something new), and "added_mib" (own_mib less that of the last run of the small library,
// playlists:3/cover_px:0/onscreen:0, in this process: what the large library and its covers
// add; absent until that case has run).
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
#include <mutex>
#include <set>
#include <cstdio>
#include <vector>

#include "base/imaging.hpp"
#include "base/textutil.hpp"
#include "served.hpp"
#include "service/session.hpp"
#include "support/test_server.hpp"

extern char** environ;

namespace {

using testing_support::Reply;

// A photo-like picture (smooth gradients and some noise), so that its JPEG has a cover's size;
// each `variant` has its own colours, as covers of different records do.
std::string cover_jpeg(int px, int variant = 0) {
  imaging::Image img{px, px, std::vector<std::uint8_t>(static_cast<std::size_t>(px) * px * 4)};
  std::uint32_t seed = 12345 + static_cast<std::uint32_t>(variant);
  const int hue = variant * 53 % 256;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 28) - 8;
      std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * px + x) * 4];
      p[0] = static_cast<std::uint8_t>(std::clamp((x * 255 / px + hue) % 256 + n, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(y * 200 / px + n, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(((x + y) * 90 / px + 60 + hue * 3) % 256 + n, 0, 255));
      p[3] = 255;
    }
  return imaging::encode_jpeg(img, 85);
}

// Texts as a French listener's library has them: long titles with apostrophes and dashes,
// Japanese, Korean and Chinese records, and emoji.
constexpr const char* kTitles[] = {
    "Une chanson au titre assez long, numéro ",
    "La nuit où les étoiles se sont éteintes au-dessus de Montmartre (version acoustique) ",
    "夜に駆ける ",
    "밤편지 ",
    "Ça ira mieux demain 🌧️→☀️ ",
    "L’été indien — remasterisé en 2024, édition deluxe ",
    "月亮代表我的心 ",
    "Dernière danse (live à l’Olympia) 🎤 ",
    "Les feuilles mortes ",
    "Tokyo Flash 東京フラッシュ ",
};
constexpr const char* kArtists[] = {
    "Stromae", "宇多田ヒカル", "Angèle", "아이유", "Christine and the Queens", "YOASOBI",
    "Zaz 🎶", "Françoise Hardy", "邓丽君", "Orchestre national de Lyon & Chœur de l’Opéra",
};

std::string pick(const char* const (&pool)[10], int i) { return pool[static_cast<unsigned>(i) % 10]; }

std::string track_json(int i, bool covers) {
  std::string t = R"({"id":"t)" + std::to_string(i) + R"(","title":")" + pick(kTitles, i) + std::to_string(i) +
                  R"(","artist":")" + pick(kArtists, i / 3 + i % 7) + R"(","album":"Album )" +
                  std::to_string(i % 41) + " — " + pick(kTitles, i % 41 + 3) + R"(","durationMs":)" +
                  std::to_string(180000 + i * 37);
  if (covers) t += R"(,"thumbnail":"/c/t)" + std::to_string(i % 400) + R"(.jpg")";
  return t + "}";
}

std::string tracks_json(int from, int n, bool covers) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + track_json(from + i, covers);
  return out + "]";
}

// A friend, as the friends list and the feed describe one.
std::string friend_json(int i, bool covers) {
  static constexpr const char* kNames[] = {"léa", "山田花子", "민준", "hugo_🎧", "chloé.b", "李娜"};
  static constexpr const char* kAccents[] = {"#e91e63", "#3f51b5", "#009688", "#ff9800", "#9c27b0", "#4caf50"};
  std::string f = R"({"id":"f)" + std::to_string(i) + R"(","username":")" + kNames[i % 6] +
                  (i >= 6 ? std::to_string(i) : "") + R"(","profile":{"accentColor":")" + kAccents[i % 6] +
                  R"(","avatar":")" + std::string(i % 2 ? "🎸" : "★") + "\"";
  if (covers) f += R"(,"avatarImage":"/c/a)" + std::to_string(i) + R"(.jpg")";
  return f + "}}";
}

// Everything the signed-in client asks for at start and on the home page, for a library of n
// playlists of 20 tracks, 200 liked tracks and 40 liked albums; every cover a JPEG of `px`
// pixels (0: no covers, no pictures at all). Only the live channels are missing: the test
// server speaks no WebSocket, so they wait and try again as they do offline.
void serve_account(testing_support::TestServer& srv, int n, int px) {
  const bool covers = px > 0;
  auto jpegs = std::make_shared<std::vector<std::string>>();
  for (int v = 0; covers && v < 8; ++v) jpegs->push_back(cover_jpeg(px, v));
  srv.on_prefix("GET", "/c/", [jpegs](const testing_support::Request& r) {
    return Reply::text((*jpegs)[std::hash<std::string>{}(r.path) % jpegs->size()], 200, "image/jpeg");
  });
  srv.on_prefix("GET", "/api/avatars/", [jpegs](const testing_support::Request&) {
    if (jpegs->empty()) return Reply::json(R"({"error":"Pas d'avatar"})", 404);
    return Reply::text(jpegs->front(), 200, "image/jpeg");
  });
  srv.on_prefix("GET", "/ws/", [](const testing_support::Request&) { return Reply::json("{}", 404); });
  srv.on("GET", "/api/auth/me", Reply::json(R"({"user":{"id":"u1","username":"zoé","createdAt":"2024-05-01"}})"));
  srv.on("POST", "/api/auth/token/exchange", Reply::json(R"({"token":"tok-tui-456"})"));
  srv.on("GET", "/api/settings",
         Reply::json(R"({"theme":"dark","quality":"high","volume":0.8,"discoverable":true,)"
                     R"("shareLikesWithFriends":true,"autoplay":true,"crossfade":false,"changelogSeen":"c42"})"));
  srv.on("PUT", "/api/settings", Reply::json(R"({"ok":true})"));
  srv.on("GET", "/styles.css",
         Reply::text(":root,[data-theme=\"dark\"]{--bg:#0b0b0f;--text:#f2f2f5;--primary:#8b5cf6}\n"
                     "[data-theme=\"ocean\"]{--bg:#06202b;--primary:#22d3ee}\n",
                     200, "text/css"));
  srv.on("GET", "/", Reply::text(R"(<select id="theme"><option value="dark">Sombre</option>)"
                                 R"(<option value="ocean">Océan</option></select>)",
                                 200, "text/html"));
  srv.on("GET", "/api/changelog", Reply::json(R"({"head":"c42","entries":[],"truncated":false})"));
  srv.on("GET", "/api/economy/me",
         Reply::json(R"({"balance":1250,"total_earned":8400,"level":7,"xp":5230,"intoLevel":230,"levelSpan":1000,)"
                     R"("dailyAvailable":false,"dailyBonus":50,"listenBankMs":1200000,"owned":[]})"));

  std::string lists = "[";
  for (int i = 0; i < n; ++i) {
    lists += (i ? "," : "") + std::string(R"({"id":"p)") + std::to_string(i) + R"(","name":")" +
             (i % 3 == 0 ? "Playlist du soir numéro " : i % 3 == 1 ? "雨の日に聴きたい曲 " : "Road trip 🚗 ") +
             std::to_string(i) + R"( — écoute prolongée")";
    if (covers) lists += R"(,"cover":"/c/p)" + std::to_string(i) + R"(.jpg")";
    lists += R"(,"trackCount":20,"tracks":)" + tracks_json(i * 20, 20, covers) + "}";
  }
  srv.on("GET", "/api/playlists", Reply::json(lists + "]"));
  srv.on("GET", "/api/playlists/collaborative", Reply::json("[]"));
  srv.on("GET", "/api/playlists/followed", Reply::json("[]"));
  std::string smart = "[";
  for (int i = 0; i < 3; ++i)
    smart += (i ? "," : "") + std::string(R"({"id":"s)") + std::to_string(i) + R"(","name":")" +
             (i ? "Mes préférés de l’année ✨" : "Oubliés depuis un mois") + R"(","trackCount":25,)" +
             R"("createdAt":"2025-03-0)" + std::to_string(i + 1) + R"(","rules":{"source":"liked","sort":"plays",)" +
             R"("limit":25},"tracks":)" + tracks_json(40000 + i * 25, 25, covers) + "}";
  srv.on("GET", "/api/smart-playlists", Reply::json(smart + "]"));
  srv.on("GET", "/api/liked", Reply::json(tracks_json(50000, 200, covers)));
  std::string albums = "[";
  for (int i = 0; i < 40; ++i) {
    albums += (i ? "," : "") + std::string(R"({"albumId":"al)") + std::to_string(i) + R"(","name":")" +
              pick(kTitles, i + 5) + R"(","artist":")" + pick(kArtists, i) + R"(","year":")" +
              std::to_string(1970 + i) + "\"";
    if (covers) albums += R"(,"thumbnail":"/c/al)" + std::to_string(i) + R"(.jpg")";
    albums += "}";
  }
  srv.on("GET", "/api/liked-albums", Reply::json(albums + "]"));
  std::string pinned = "[";
  for (int i = 0; i < 8; ++i) {
    pinned += (i ? "," : "") + std::string(R"({"artistId":"ar)") + std::to_string(i) + R"(","name":")" +
              pick(kArtists, i) + "\"";
    if (covers) pinned += R"(,"thumbnail":"/c/ar)" + std::to_string(i) + R"(.jpg")";
    pinned += "}";
  }
  srv.on("GET", "/api/pinned-artists", Reply::json(pinned + "]"));

  std::string friends = "[";
  for (int i = 0; i < 12; ++i) {
    std::string f = friend_json(i, covers);
    f.pop_back();
    friends += (i ? "," : "") + f + R"(,"online":)" + (i % 3 ? "true" : "false") + R"(,"listening":)" +
               (i % 3 == 1 ? "true" : "false");
    if (i % 3 == 1)
      friends += R"(,"nowPlaying":{"track":)" + track_json(70000 + i, covers) + R"(,"positionMs":61000,"playing":true})";
    else
      friends += R"(,"lastTrack":)" + track_json(70100 + i, covers);
    friends += "}";
  }
  srv.on("GET", "/api/friends/activity", Reply::json(friends + "]"));
  srv.on("GET", "/api/friends/requests",
         Reply::json(R"([{"id":"r1","username":"théo","profile":{"accentColor":"#795548","avatar":"T"}},)"
                     R"({"id":"r2","username":"さくら","profile":{"accentColor":"#ff5722","avatar":"🌸"}}])"));

  // The home feed.
  srv.on("GET", "/api/recent", Reply::json(tracks_json(60000, 30, covers)));
  srv.on("GET", "/api/radio/discover", Reply::json(tracks_json(61000, 20, covers)));
  srv.on("GET", "/api/charts/top50", Reply::json(R"({"tracks":)" + tracks_json(62000, 50, covers) + "}"));
  srv.on("GET", "/api/radio/for-you",
         Reply::json(R"({"tracks":)" + tracks_json(63000, 20, covers) + R"(,"basedOn":["Zaz","Stromae","宇多田ヒカル"]})"));
  srv.on("GET", "/api/radio/memories", Reply::json(R"({"forgotten":)" + tracks_json(64000, 20, covers) +
                                                   R"(,"yearAgo":)" + tracks_json(65000, 20, covers) + "}"));
  std::string mixes = "[";
  for (int i = 0; i < 6; ++i)
    mixes += (i ? "," : "") + std::string(R"({"id":"mix)") + std::to_string(i) + R"(","name":"Mix du jour )" +
             std::to_string(i + 1) + R"(","tracks":)" + tracks_json(66000 + i * 25, 25, covers) + "}";
  srv.on("GET", "/api/radio/daily-mixes", Reply::json(mixes + "]"));
  static constexpr const char* kMoods[][3] = {
      {"energy", "Énergie", "fa-bolt"},        {"focus", "Concentration", "fa-brain"},
      {"chill", "Détente du dimanche matin", "fa-mug-hot"}, {"melancholy", "Mélancolie ☔", "fa-cloud-rain"},
      {"party", "Soirée entre amis 🎉", "fa-champagne-glasses"}, {"night", "夜のドライブ", "fa-moon"},
  };
  std::string moods = R"({"coverage":{"analyzed":4180,"total":6000},"moods":[)";
  for (int i = 0; i < 6; ++i)
    moods += (i ? "," : "") + std::string(R"({"id":")") + kMoods[i][0] + R"(","name":")" + kMoods[i][1] +
             R"(","description":"Des titres de ta bibliothèque choisis pour ce moment","icon":")" + kMoods[i][2] +
             R"(","tracks":)" + tracks_json(67000 + i * 30, 30, covers) + "}";
  srv.on("GET", "/api/moods", Reply::json(moods + "]}"));
  std::string feed = R"({"groups":[)";
  for (int i = 0; i < 6; ++i)
    feed += (i ? "," : "") + std::string(R"({"friend":)") + friend_json(i, covers) + R"(,"type":")" +
            (i % 2 ? "likes" : "playlist") + R"(","playlist":{"name":"Découvertes de la semaine 🔥"},"count":)" +
            std::to_string(4 + i) + R"(,"tracks":)" + tracks_json(68000 + i * 10, 4 + i, covers) + "}";
  srv.on("GET", "/api/friends/feed", Reply::json(feed + "]}"));
  std::string teaser = R"({"season":"2026","eligible":true,"year":2026,"totalMinutes":18342.5,"covers":[)";
  for (int i = 0; covers && i < 4; ++i) teaser += (i ? "," : "") + std::string(R"("/c/r)") + std::to_string(i) + R"(.jpg")";
  srv.on("GET", "/api/stats/recap-teaser", Reply::json(teaser + "]}"));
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
  const double syslib_clean =
      bench::smaps_kib_of(pid, "Private_Clean:", [](const std::string& name) { return name.starts_with("/usr/"); }) /
      1024;
  state.counters["syslib_clean_mib"] = syslib_clean;
  state.counters["own_mib"] = bench::private_mib(pid) - syslib_clean;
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
  bench::PrivateHome home;
  testing_support::ScopedEnv& env = home.env;
  if (state.range(2)) {
    env.unset("OM_DEBUG_OFFSCREEN");
    env.set("ONMIRA_SIZE", "1400x900");
  } else {
    env.set("OM_DEBUG_OFFSCREEN", "1400x900");
  }
  // OM_BENCH_SHOT names a PNG the client keeps writing its window to (every 2 s, so the last one
  // shows the settled page): the picture to compare when a change must not alter what is drawn.
  if (const char* shot = std::getenv("OM_BENCH_SHOT")) env.set("OM_DEBUG_SHOT", shot);
  else env.unset("OM_DEBUG_SHOT");
  testing_support::TestServer srv;
  serve_account(srv, n, px);
  // What the client asks for and the bench does not serve is printed and counted, so that a
  // new request of the home page does not go unseen.
  auto unserved = std::make_shared<std::set<std::string>>();
  auto unserved_mu = std::make_shared<std::mutex>();
  for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"})
    srv.on_prefix(m, "/", [unserved, unserved_mu, m](const testing_support::Request& r) {
      std::lock_guard g(*unserved_mu);
      if (unserved->insert(std::string(m) + " " + r.path).second) std::fprintf(stderr, "unserved: %s %s\n", m, r.path.c_str());
      return Reply::json(R"({"error":"Route inconnue"})", 404);
    });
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
    // The small library's figure, the base of what a larger one adds.
    static double small_own = -1;
    if (n == 3 && px == 0 && !state.range(2)) small_own = state.counters["own_mib"];
    if (small_own >= 0) state.counters["added_mib"] = state.counters["own_mib"] - small_own;
    state.counters["covers_asked"] = static_cast<double>(asked);
    {
      std::lock_guard g(*unserved_mu);
      state.counters["unserved"] = static_cast<double>(unserved->size());
    }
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

// The bare window at the client's size, once its first frame is out and the same 6 s have
// passed.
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
    std::string program = OM_BARE_WINDOW, size = "1400x900";
    char* argv[] = {program.data(), size.data(), nullptr};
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
