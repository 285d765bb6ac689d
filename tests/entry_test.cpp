#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "entry.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "service/session.hpp"
#include "service/api.hpp"
#include "support/special_files.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using namespace testing_support;

TEST(Entry, Arguments) {
  auto a = entry::parse_args({"--foo", "--debug-log", "on-mira://track/1", "x"});
  EXPECT_TRUE(a.debug_log);
  EXPECT_FALSE(a.crash_test);
  EXPECT_EQ(a.deep_link, "on-mira://track/1");
  EXPECT_EQ(entry::parse_args({"--a", "--b", "link"}).deep_link, "link");
  EXPECT_EQ(entry::parse_args({"--a", ""}).deep_link, "");
  EXPECT_EQ(entry::parse_args({"-"}).deep_link, "-");
  EXPECT_FALSE(entry::parse_args({"--crash-test"}).deep_link);
  // An overlong link is refused, not cut, and no later argument stands in for it.
  const std::string longest = "on-mira://track/" + std::string(4096 - 16, '7');
  EXPECT_EQ(entry::parse_args({longest}).deep_link, longest);
  auto overlong = entry::parse_args({longest + "7", "x"});
  EXPECT_FALSE(overlong.deep_link);
  EXPECT_TRUE(overlong.link_too_long);
}

TEST(Entry, WindowSizeTable) {
  struct Case {
    float pw, ph;
    bool pmax, first;
    std::optional<std::string> size, off;
    float w, h;
    bool max;
    bool has_off;
  } cases[] = {
      {1200, 800, false, true, std::nullopt, std::nullopt, 1200, 800, true, false},
      {300, 200, false, false, std::nullopt, std::nullopt, 800, 560, false, false},
      {1200, 800, false, false, " 1280 , 800 ", std::nullopt, 1280, 800, false, false},
      {1200, 800, false, false, "1280x800x600", std::nullopt, 1200, 800, false, false},
      {1200, 800, false, false, "1280xabcx800", std::nullopt, 1280, 800, false, false},
      {1200, 800, true, true, "", std::nullopt, 1200, 800, false, false},
      {NAN, NAN, true, false, std::nullopt, std::nullopt, 800, 560, true, false},
      {1e30f, INFINITY, false, false, std::nullopt, std::nullopt, 16384, 16384, false, false},
      {-INFINITY, -1e30f, false, false, std::nullopt, std::nullopt, 800, 560, false, false},
      {1200, 800, false, true, std::nullopt, "1920x1080", 1200, 800, false, true},
      {1200, 800, false, false, std::nullopt, "1920X1080", 1200, 800, false, false},
  };
  for (const auto& c : cases) {
    auto p = entry::plan_window(c.pw, c.ph, c.pmax, c.first, c.size, c.off);
    SCOPED_TRACE(c.size.value_or("-") + " / " + c.off.value_or("-"));
    EXPECT_EQ(p.size.w, c.w);
    EXPECT_EQ(p.size.h, c.h);
    EXPECT_EQ(p.maximized, c.max);
    EXPECT_EQ(p.offscreen.has_value(), c.has_off);
  }
  auto off = entry::parse_offscreen("1920x1080");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->w, 1920);
  EXPECT_EQ(off->h, 1080);
  EXPECT_FALSE(entry::parse_offscreen(" 1920x1080"));
}

class Program : public TestEnv {};

TEST_F(Program, CrashTestWritesFatalTextAndLogLine) {
  auto r = run_program({OM_PROGRAM, "--crash-test"});
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.err.find("Onmira Tavrel a rencontré une erreur et doit se fermer.\n\n"
                       "--crash-test : plantage volontaire"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Le détail est dans le journal :\n" + data_dir() +
                       "/logs/onmira_tavrel.log\n"),
            std::string::npos);
  std::string log = read_all(data_dir() + "/logs/onmira_tavrel.log");
  EXPECT_NE(log.find("[INFO] Onmira Tavrel 1.1.0 démarre (x86_64)\n"), std::string::npos);
  EXPECT_NE(log.find("[ERREUR] Plantage dans le fil « main » : --crash-test : plantage volontaire"),
            std::string::npos);
}

TEST(Entry, WindowOptions) {
  entry::WindowPlan normal{{1280, 800}, true, std::nullopt};
  auto o = entry::window_options(normal);
  EXPECT_EQ(o.app_id, "com.onmira.tavrel");
  EXPECT_EQ(o.inner_size, ui::Vec2(1280, 800));
  EXPECT_EQ(o.min_inner_size, ui::Vec2(820, 540));
  EXPECT_TRUE(o.maximized);
  EXPECT_TRUE(o.decorations);
  EXPECT_TRUE(o.active);
  EXPECT_FALSE(o.position);

  entry::WindowPlan off{{1200, 800}, false, entry::Size{1920, 1080}};
  o = entry::window_options(off);
  EXPECT_EQ(o.inner_size, ui::Vec2(1920, 1080));
  EXPECT_EQ(o.position, ui::Vec2(-6000, -6000));
  EXPECT_FALSE(o.maximized);
  EXPECT_FALSE(o.decorations);
  EXPECT_FALSE(o.active);
}

TEST_F(Program, NoDisplayWritesTheFatalTextAndFails) {
  env_.unset("DISPLAY");
  env_.set("WAYLAND_DISPLAY", "/nonexistent/wayland-0");
  env_.unset("SDL_VIDEODRIVER");
  auto r = run_program({OM_PROGRAM});
  EXPECT_EQ(r.status, 1);
  std::string log_path = data_dir() + "/logs/onmira_tavrel.log";
  // French alone: the toolkit's English reason goes to the log only.
  EXPECT_EQ(r.err, "Onmira Tavrel n'a pas pu ouvrir sa fenêtre : aucun affichage graphique (X11 ou Wayland) "
                   "n'a pu être ouvert.\n\nLe détail est dans le journal :\n" + log_path + "\n");
  std::string log = read_all(log_path);
  EXPECT_NE(log.find("[INFO] Rendu : OpenGL\n"), std::string::npos);
  EXPECT_NE(log.find("[ATTENTION] Rendu OpenGL indisponible : "), std::string::npos);
  EXPECT_NE(log.find("[ERREUR] Fenêtre impossible à créer : "), std::string::npos);
  EXPECT_EQ(log.find("[INFO] Arrêt normal\n"), std::string::npos);
  // The lock was released: a next start is a first instance again.
  r = run_program({OM_PROGRAM});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_all(log_path).find("Une instance tourne déjà"), std::string::npos);
}

TEST_F(Program, SecondStartSaysWhenItsMessageWasLost) {
  // The lock is held but nobody listens: the message cannot get through.
  auto first = platform::acquire_instance("activate");
  ASSERT_FALSE(first.other);
  auto r = run_program({OM_PROGRAM, "on-mira://track/abc"});
  EXPECT_EQ(r.status, 0);
  const std::string log = read_all(data_dir() + "/logs/onmira_tavrel.log");
  EXPECT_NE(log.find("[ATTENTION] Une instance tourne déjà, mais le message n'a pas pu lui être transmis"),
            std::string::npos);
  EXPECT_EQ(log.find("message transmis"), std::string::npos);
  ::close(first.fd);
}

TEST_F(Program, ASecondStartRefusesAnOverlongLink) {
  auto first = platform::acquire_instance("activate");
  ASSERT_FALSE(first.other);
  auto [tx, rx] = channel::make<std::string>();
  platform::listen_instances(tx, nullptr);
  auto r = run_program({OM_PROGRAM, "on-mira://track/" + std::string(100 * 1024, '7')});
  EXPECT_EQ(r.status, 0);
  // The running client is only brought forward.
  auto got = rx.recv_timeout(kWaitLimit);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "activate");
  EXPECT_NE(read_all(data_dir() + "/logs/onmira_tavrel.log").find("[ATTENTION] Lien refusé : plus de 4096 octets"),
            std::string::npos);
  ::close(first.fd);
}

TEST_F(Program, OffscreenWindowOpensAndClosesCleanly) {
  OM_NEED_DISPLAY();
  env_.set("OM_DEBUG_OFFSCREEN", "900x600");
  pid_t pid = 0;
  const char* argv[] = {OM_PROGRAM, nullptr};
  ASSERT_EQ(posix_spawn(&pid, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  std::string log_path = data_dir() + "/logs/onmira_tavrel.log";
  // Wait for the first frame (it stores the preferences with the version it ran), then close
  // the window the way the desktop's session does.
  const std::string prefs = config_dir() + "/desktop.json";
  EXPECT_TRUE(wait_until([&] { return platform::exists(prefs); }, std::chrono::milliseconds(20))) << read_all(log_path);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string log = read_all(log_path);
  EXPECT_EQ(log.find("Fenêtre impossible"), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO] Fermeture demandée\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO] Arrêt normal\n"), std::string::npos);
}

namespace {

// The peak of the process's resident memory, in bytes (0 when it cannot be read).
std::size_t peak_resident(pid_t pid) {
  std::istringstream in(read_all("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace

// A pipe or a link to a device that never ends in the place of each settings file read at start,
// and then of the log file too, with a crash report pending (its upload reads the log's tail):
// the client opens its window, keeps drawing, stays small, closes cleanly, and leaves them as
// they were. Every wait is bounded, and a client past the memory bound is stopped, so that a
// reader that blocks or grows fails the test instead of hanging it or taking the machine.
TEST_F(Program, SpecialSettingsFilesLeaveTheWindowDrawing) {
  OM_NEED_DISPLAY();
  constexpr std::size_t kBound = std::size_t{500} << 20;
  TestServer server;
  server.on("POST", "/api/desktop/crash-reports", Reply::json("{}", 201));
  env_.set("ONMIRA_ORIGIN", server.origin());
  const std::vector<std::string> settings = {config_dir() + "/desktop.json", config_dir() + "/desktop-session.dat",
                                             config_dir() + "/themes.json"};
  const std::string logs = data_dir() + "/logs";
  const std::string shot = dir_ / "shot.png";
  env_.set("OM_DEBUG_OFFSCREEN", "900x600");
  env_.set("OM_DEBUG_SHOT", shot);
  for (const bool log_too : {false, true}) {
    for (const Special kind : {Special::Pipe, Special::Zero}) {
      SCOPED_TRACE(std::string(special_name(kind)) + (log_too ? ", the log too" : ""));
      std::vector<std::string> files = settings;
      if (log_too) files.push_back(logs + "/onmira_tavrel.log");
      for (const std::string& f : files) ASSERT_TRUE(make_special(f, kind)) << f;
      const std::string dump = logs + (kind == Special::Pipe ? "/crash-pipe.dmp" : "/crash-zero.dmp");
      if (log_too) write_all(dump, "MDMP dump");
      const std::size_t reports = server.count("POST", "/api/desktop/crash-reports");
      std::filesystem::remove(shot);
      pid_t pid = 0;
      const char* argv[] = {OM_PROGRAM, nullptr};
      ASSERT_EQ(posix_spawn(&pid, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
      bool too_big = false;
      // A picture is taken every 2 s while the window draws: two in a row show it is not frozen.
      auto drawn = [&] {
        return wait_until([&] {
          too_big = too_big || peak_resident(pid) > kBound;
          return too_big || platform::exists(shot);
        }, std::chrono::milliseconds(20)) && !too_big;
      };
      const bool first = drawn();
      std::filesystem::remove(shot);
      const bool second = first && drawn();
      EXPECT_TRUE(first && second) << "first picture " << first << ", second " << second;
      // The report went out, with no tail of a log that is none.
      const bool reported = !log_too || (!too_big && wait_until([&] {
        return server.count("POST", "/api/desktop/crash-reports") > reports;
      }, std::chrono::milliseconds(20)));
      EXPECT_TRUE(reported);
      EXPECT_FALSE(too_big) << "past 500 MiB";
      const std::size_t peak = peak_resident(pid);
      EXPECT_LT(peak, kBound);
      kill(pid, first && second && !too_big ? SIGTERM : SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (first && second && !too_big) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
      for (const std::string& f : files) EXPECT_TRUE(still_special(f, kind)) << f;
      if (log_too) {
        EXPECT_EQ(read_all(dump), "MDMP dump");
        for (const auto& r : server.requests()) {
          if (r.path != "/api/desktop/crash-reports") continue;
          const auto report = api::Json::parse(r.body);
          EXPECT_EQ(report["log"], "");
          EXPECT_EQ(report["dump"], "TURNUCBkdW1w");
        }
      } else {
        const std::string log = read_all(logs + "/onmira_tavrel.log");
        EXPECT_NE(log.find(files[0] + " illisible (ce n'est pas un fichier ordinaire)"), std::string::npos) << log;
      }
    }
  }
}

// A pipe at the single-instance lock's path and a user's file at the socket's: the window opens
// and draws (this start runs without the guard and says why), and both are left as they were.
TEST_F(Program, ALockAndASocketPathNotOursLeaveTheWindowOpening) {
  OM_NEED_DISPLAY();
  const std::string lock = platform::runtime_path("lock");
  const std::string sock = platform::runtime_path("sock");
  ASSERT_TRUE(make_special(lock, Special::Pipe));
  write_all(sock, "mine");
  const std::string shot = dir_ / "shot.png";
  env_.set("OM_DEBUG_OFFSCREEN", "900x600");
  env_.set("OM_DEBUG_SHOT", shot);
  pid_t pid = 0;
  const char* argv[] = {OM_PROGRAM, nullptr};
  ASSERT_EQ(posix_spawn(&pid, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  bool drawn = false;
  for (int i = 0; i < 3000 && !drawn; ++i) {  // 60 s
    drawn = platform::exists(shot);
    if (!drawn) usleep(20000);
  }
  kill(pid, drawn ? SIGTERM : SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string log = read_all(data_dir() + "/logs/onmira_tavrel.log");
  EXPECT_TRUE(drawn) << log;
  if (drawn) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(log.find("Verrou d'instance unique inutilisable (" + lock + ") : ce n'est pas un fichier ordinaire"),
            std::string::npos) << log;
  EXPECT_NE(log.find("Canal entre instances indisponible (" + sock + ") : ce n'est pas un socket"),
            std::string::npos) << log;
  EXPECT_TRUE(still_special(lock, Special::Pipe));
  EXPECT_EQ(read_all(sock), "mine");
}

// A sort chosen for each of 100,000 lists (3.4 MB, within the settings cap): the first frame,
// which stores the running version, comes at once, and what it writes is read back whole at the
// next start, every setting with it.
TEST_F(Program, AHundredThousandListSortsOpenTheWindowAndTheNextStartKeepsEverySetting) {
  OM_NEED_DISPLAY();
  env_.set("OM_DEBUG_OFFSCREEN", "900x600");
  const std::string prefs = config_dir() + "/desktop.json";
  const std::string log_path = data_dir() + "/logs/onmira_tavrel.log";
  // Starts the client and waits for its first frame, which stores the running version; the
  // time it took, or absent when it never came. The client is then asked to quit.
  const auto start_until_drawn = [&](int* status) -> std::optional<std::chrono::steady_clock::duration> {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const char* argv[] = {OM_PROGRAM, nullptr};
    if (posix_spawn(&pid, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return std::nullopt;
    bool drawn = false;
    while (!drawn && std::chrono::steady_clock::now() - start < kWaitLimit) {
      drawn = read_all(prefs).find("\"last_version\": \"0.9.0\"") == std::string::npos;
      if (!drawn) usleep(20000);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    kill(pid, SIGTERM);
    waitpid(pid, status, 0);
    if (!drawn) return std::nullopt;
    return took;
  };
  platform::private_dir(config_dir());
  // What a start costs on this machine as loaded as it is now, without the sorts: the sorts may
  // add no more than 2 s to it (a quadratic build took 13 s and more).
  write_all(prefs, R"({"volume":0.25,"theme":"light","last_version": "0.9.0"})");
  int status = 0;
  const auto plain = start_until_drawn(&status);
  ASSERT_TRUE(plain);
  std::string text = R"({"volume":0.25,"theme":"light","last_version": "0.9.0","list_sorts":{)";
  for (int i = 0; i < 100000; ++i)
    text += (i ? ",\"playlist:" : "\"playlist:") + std::to_string(1000000 + i) + R"(":["title",true])";
  text += "}}";
  ASSERT_LT(text.size(), stored::kSettingsCap);
  write_all(prefs, text);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first start" : "next start");
    const auto took = start_until_drawn(&status);
    ASSERT_TRUE(took);
    EXPECT_LT(*took, *plain + scaled_time(std::chrono::seconds(2)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    text = read_all(prefs);
    EXPECT_LE(text.size(), stored::kSettingsCap);
    const auto back = session::read_prefs(text);
    EXPECT_TRUE(back.flaws.empty());
    EXPECT_EQ(back.prefs.volume, 0.25f);
    EXPECT_EQ(back.prefs.theme, "light");
    EXPECT_NE(back.prefs.last_version, "0.9.0");
    EXPECT_GT(back.prefs.list_sorts.size(), 50000u);
    EXPECT_TRUE(back.prefs.list_sorts.count("playlist:1099999"));
    const std::string log = read_all(log_path);
    EXPECT_EQ(log.find("desktop.json illisible"), std::string::npos) << log;
    // The next start runs an older version first, so that its first frame writes again.
    const auto at = text.find("\"last_version\": \"");
    ASSERT_NE(at, std::string::npos);
    const auto end = text.find('"', at + 17);
    text.replace(at + 17, end - (at + 17), "0.9.0");
    write_all(prefs, text);
  }
}
