#pragma once
// Starts the real on-mira program for a test: private home, configuration, data and runtime
// folders, a chosen service origin, a fake xdg-open that records what it was asked to open,
// and standard error kept in a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.hpp"

extern char** environ;

namespace shell_harness {

// Waits for a condition, by default for kWaitLimit: generous for a loaded machine, and it
// ends as soon as the condition holds.
inline bool WaitUntil(const std::function<bool()>& done,
                      int timeout_ms = std::chrono::milliseconds(testing_support::kWaitLimit).count()) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// One private world for the shell: the folders, the environment and the fake xdg-open.
class World {
 public:
  explicit World(const std::string& origin) {
    for (const char* d : {"home", "config", "data", "run", "bin"})
      mkdir((dir_ / d).c_str(), 0700);
    env_ = {{"HOME", dir_ / "home"},          {"XDG_CONFIG_HOME", dir_ / "config"},
            {"XDG_DATA_HOME", dir_ / "data"}, {"XDG_RUNTIME_DIR", dir_ / "run"},
            {"XDG_CACHE_HOME", dir_ / "home/.cache"}, {"ONMIRA_ORIGIN", origin}};
    const char* path = getenv("PATH");
    env_["PATH"] = dir_ / "bin" + ":" + (path ? path : "/usr/bin:/bin");
    testing_support::write_all(dir_ / "bin/xdg-open",
                               "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" + opened_path() + "'\n");
    chmod((dir_ / "bin/xdg-open").c_str(), 0755);
  }
  std::string path(const std::string& rel) const { return dir_ / rel; }
  std::string opened_path() const { return dir_ / "opened.txt"; }
  // Every "argument count:first argument" line xdg-open was started with.
  std::string opened() const { return testing_support::read_all(opened_path()); }
  std::map<std::string, std::string>& env() { return env_; }

 private:
  testing_support::TempDir dir_;
  std::map<std::string, std::string> env_;
};

class Shell {
 public:
  Shell(World& world, const std::vector<std::string>& args, const std::string& log_name,
        const std::string& program = WS_PROGRAM)
      : log_(world.path(log_name)) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      std::string key = kv.substr(0, kv.find('='));
      if (!world.env().count(key)) env_text.push_back(kv);
    }
    for (auto& [k, v] : world.env()) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_text) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Shell() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Only while the process is unreaped: once `Wait` has reaped it, its id may be another's.
  void Signal(int sig) {
    if (pid_ > 0 && !exited_) kill(pid_, sig);
  }
  // Waits for the end (by default for kWaitLimit); the exit status, or -1 when it did not end
  // in time.
  int Wait(int timeout_ms = std::chrono::milliseconds(testing_support::kWaitLimit).count()) {
    if (exited_) return status_;
    int st = 0;
    bool done = WaitUntil([&] { return waitpid(pid_, &st, WNOHANG) == pid_; }, timeout_ms);
    if (!done) return -1;
    exited_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
  }
  std::string Log() const { return testing_support::read_all(log_); }

 private:
  std::string log_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

}  // namespace shell_harness
