#include "support/test_env.hpp"

// The web shell builds these helpers without the native client's library.
#ifdef OM_NATIVE_CORE
#include "app/job_runner.hpp"
#include "base/platform.hpp"
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {
// Waits (at most 15 s) for the tasks, the jobs and the services: once the apps that own the
// services are gone, their sockets and loaders end at their next wake-up.
void wait_for_threads() {
#ifdef OM_NATIVE_CORE
  for (int i = 0;
       i < 1500 && platform::tasks_running() + app::jobs_in_flight() + platform::services_running() > 0; ++i)
    ::usleep(10000);
#endif
}
}  // namespace

ScopedEnv::~ScopedEnv() {
  // setenv and unsetenv may move the table a task's getenv is walking (the service origin, the
  // sound server): the variables are put back once the tasks a test started have ended.
  if (!saved_.empty()) wait_for_tasks();
  for (auto& [k, v] : saved_) {
    if (v) ::setenv(k.c_str(), v->c_str(), 1);
    else ::unsetenv(k.c_str());
  }
}
void ScopedEnv::remember(const std::string& name) {
  if (saved_.count(name)) return;
  const char* v = std::getenv(name.c_str());
  saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}
// A change in the middle of a test waits for the tasks the test's apps started (their start-up
// jobs read the home and config folders) for the same reason.
void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  wait_for_tasks();
  ::setenv(name.c_str(), value.c_str(), 1);
}
void ScopedEnv::unset(const std::string& name) {
  remember(name);
  wait_for_tasks();
  ::unsetenv(name.c_str());
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tpl = std::string(base && *base ? base : "/tmp") + "/omtest-XXXXXX";
  char* p = ::mkdtemp(tpl.data());
  if (!p) std::abort();
  path_ = p;
}
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int threads_now() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

void wait_for_tasks() {
#ifdef OM_NATIVE_CORE
  for (int i = 0; i < 1500 && platform::tasks_running() + app::jobs_in_flight() > 0; ++i) ::usleep(10000);
#endif
}

// The fixture's apps are gone by now, but their services may still run: a live channel's
// socket reads the service origin again before each attempt and notices its owner left only
// at its next wake-up. They end before env_ puts the variables back.
TestEnv::~TestEnv() { wait_for_threads(); }

void TestEnv::SetUp() {
  for (auto d : {home(), config_home(), data_home(), runtime_dir()})
    std::filesystem::create_directories(d);
  ::chmod(runtime_dir().c_str(), 0700);
  env_.set("HOME", home());
  env_.set("XDG_CONFIG_HOME", config_home());
  env_.set("XDG_DATA_HOME", data_home());
  env_.set("XDG_RUNTIME_DIR", runtime_dir());
  env_.set("ONMIRA_INSTANCE", "test-" + std::to_string(::getpid()));
  env_.unset("ONMIRA_ORIGIN");
}

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_all(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

unsigned file_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

RunResult run_program(const std::vector<std::string>& argv, int timeout_s) {
  RunResult r;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

namespace {
// A daemon started as our child, its descriptor `fd` a pipe of ours and its other standard
// streams on /dev/null, and the first line it wrote there (30 s at most; empty if none).
struct Telling {
  pid_t pid = -1;
  int pipe = -1;  // the reading end, still open
  std::string line;
};

Telling spawn_telling(std::vector<std::string> argv, int fd) {
  Telling t;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return t;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], fd);
  for (int std_fd : {0, 1, 2})
    if (std_fd != fd) posix_spawn_file_actions_addopen(&fa, std_fd, "/dev/null", std_fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t child;
  const int rc = posix_spawnp(&child, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return t;
  }
  t.pid = child;
  t.pipe = out[0];
  std::string got;
  pollfd pfd{t.pipe, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::poll(&pfd, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(t.pipe, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  if (const auto nl = got.find('\n'); nl != std::string::npos && nl > 0) t.line = got.substr(0, nl);
  return t;
}
}  // namespace

// The daemon stays this process's child: a child's id is not given to another process before
// it is reaped here, so the signal that stops it cannot reach a stranger. (A forked-away daemon
// that ended early would leave its id to be taken by whatever starts next, a test among them.)
// Its output is a pipe of ours, kept open while it runs, never the test runner's.
PrivateBus::PrivateBus() {
  Telling t = spawn_telling({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, 1);
  pid = t.pid;
  output_ = t.pipe;
  address = t.line;
}

PrivateBus::~PrivateBus() {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    int st = 0;
    ::waitpid(pid, &st, 0);
  }
  if (output_ >= 0) ::close(output_);
}

PrivateDisplay::PrivateDisplay(int width, int height) {
  // The server picks a free display number and writes it once it takes connections.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  Telling t = spawn_telling({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, 3);
  pid = t.pid;
  if (t.pipe >= 0) ::close(t.pipe);
  if (!t.line.empty()) name = ":" + t.line;
}

PrivateDisplay::~PrivateDisplay() {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int st = 0;
  ::waitpid(pid, &st, 0);
}

}  // namespace testing_support
