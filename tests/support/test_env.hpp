#pragma once
// Points every directory the client uses at a fresh temporary folder, so no test touches
// the real home, and puts the environment back afterwards.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <optional>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

// Sets or unsets environment variables for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ~ScopedEnv();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// A temporary directory removed (recursively) on destruction.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Fixture: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and ONMIRA_INSTANCE in a
// fresh temporary folder; ONMIRA_ORIGIN unset.
class TestEnv : public ::testing::Test {
 protected:
  // Waits for the background tasks and services (sockets, image loaders) the test started, so
  // none of them reads the environment while it is put back (setenv may move the table a
  // reading thread walks). A change in the middle of a test waits for the tasks only: the
  // services of an App still alive run on.
  ~TestEnv() override;
  void SetUp() override;
  std::string home() const { return dir_.path() + "/home"; }
  std::string config_home() const { return dir_.path() + "/config"; }
  std::string data_home() const { return dir_.path() + "/data"; }
  std::string runtime_dir() const { return dir_.path() + "/run"; }
  // The client's own directories below those.
  std::string config_dir() const { return config_home() + "/onmira-tavrel"; }
  std::string data_dir() const { return data_home() + "/onmira-tavrel"; }
  TempDir dir_;
  ScopedEnv env_;
};

// Helpers on files for tests.
std::string read_all(const std::string& path);
void write_all(const std::string& path, const std::string& bytes);
unsigned file_mode(const std::string& path);  // permission bits, 0 when missing

// Runs a program, waits for it, and returns its exit status with what it printed.
struct RunResult {
  int status = -1;
  std::string out, err;
};
// Waits (at most 15 s) until no task thread started through platform::spawn_thread runs and
// no job is in flight.
void wait_for_tasks();
// The threads of this process, as the system counts them.
int threads_now();

// The sum of one field of /proc/PID/smaps_rollup (this process for 0), in KiB.
inline double smaps_kib(pid_t pid, const char* key) {
  std::ifstream f("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/smaps_rollup");
  double kib = 0;
  for (std::string k; f >> k;) {
    double v;
    if (k == key && f >> v) kib += v;
  }
  return kib;
}

// AddressSanitizer shadows every byte, keeps freed blocks in quarantine and gives job threads
// larger stacks: a bound on this process's memory, set for the plain build, is doubled there,
// which still tells a bound from growth without end.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kMemoryScale = 2;
#else
inline constexpr double kMemoryScale = 1;
#endif

// The sanitizers check every load and store and slow a client several times over: a bound on
// how long something takes, set near its claim for the plain build, is multiplied by this
// there, which still tells a delay within the claim's order from a hang or a missed wake-up.
// A wait for a condition (a picture, a state) is no such bound: it gets a limit generous for a
// loaded machine in every build (kWaitLimit) and ends as soon as the condition holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kTimeScale = 3;
#else
inline constexpr double kTimeScale = 1;
#endif
// A bound of `d` in the plain build, scaled for this build.
template <class Rep, class Period>
constexpr auto scaled_time(std::chrono::duration<Rep, Period> d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double, std::milli>(d) * kTimeScale);
}
// How long a test waits for a condition before it gives up: long enough for a client started
// on a machine running many tests at once, with the sanitizers on, to draw and answer.
inline constexpr std::chrono::seconds kWaitLimit{120};
// Looks every `poll` until the condition holds or kWaitLimit has passed; the condition's last
// value.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
  for (const auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
       std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(poll))
    if (done()) return true;
  return done();
}

// TCP connections of this machine whose local end is 127.0.0.1:`port`, in the state given as
// /proc/net/tcp writes it ("01" established, "08" closed by the other end, not yet by this
// one): for a test server, the connections it holds and those its client closed.
inline int tcp_connections(int port, const char* state) {
  std::ifstream f("/proc/net/tcp");
  std::string line;
  std::getline(f, line);
  char want[16];
  std::snprintf(want, sizeof want, "0100007F:%04X", port);
  int n = 0;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string sl, local, remote, st;
    if (in >> sl >> local >> remote >> st && local == want && st == state) ++n;
  }
  return n;
}

// Private pages, clean and dirty, in MiB.
inline double private_mib(pid_t pid = 0) {
  return (smaps_kib(pid, "Private_Clean:") + smaps_kib(pid, "Private_Dirty:")) / 1024;
}

RunResult run_program(const std::vector<std::string>& argv, int timeout_s = 60);

// Whether windows can be opened: a display (X11 or Wayland) is set. A run that promised one
// (scripts/with-services sets OM_TEST_DISPLAY) fails a test that finds none; one by hand
// without a display skips it.
inline bool have_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }
inline bool display_promised() {
  const char* v = std::getenv("OM_TEST_DISPLAY");
  return v && *v && std::string_view(v) != "0";
}
#define OM_NEED_DISPLAY()                                                                    \
  do {                                                                                       \
    if (!::testing_support::have_display()) {                                                \
      if (::testing_support::display_promised()) FAIL() << "no display, though OM_TEST_DISPLAY promised one"; \
      GTEST_SKIP() << "no display";                                                          \
    }                                                                                        \
  } while (0)

// A session bus of the test's own, stopped when this goes. The daemon is a child of the
// test's, writing to a pipe of its own, so nothing of it holds the test runner's pipe open.
// `address` is empty when it could not start.
struct PrivateBus {
  PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  ~PrivateBus();
  std::string address;
  int pid = -1;

 private:
  int output_ = -1;
};

// An X display of the test's own (Xvfb), stopped when this goes, for a test that counts what
// reaches its window: on the shared test display other tests' windows map over it and take the
// focus. `name` (":N") is empty when it could not start.
struct PrivateDisplay {
  explicit PrivateDisplay(int width = 1280, int height = 800);
  PrivateDisplay(const PrivateDisplay&) = delete;
  ~PrivateDisplay();
  std::string name;
  int pid = -1;
};

}  // namespace testing_support
