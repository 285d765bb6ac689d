#pragma once
// Things that are not files, put where a settings file is read: a pipe (which blocks a reader
// that waits for a writer) and links to devices that never end (which fill a reader's memory).
// With a rescue for the pipes, so that a reader that blocks on one fails its test instead of
// hanging it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

enum class Special { Pipe, Zero, Random };

inline const char* special_name(Special s) {
  switch (s) {
    case Special::Pipe:
      return "pipe";
    case Special::Zero:
      return "/dev/zero";
    case Special::Random:
      return "/dev/urandom";
  }
  return "?";
}

// Puts the special file at the path (its folder made); false when it could not.
inline bool make_special(const std::string& path, Special s) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::filesystem::remove(path, ec);
  if (s == Special::Pipe) return ::mkfifo(path.c_str(), 0600) == 0;
  std::filesystem::create_symlink(s == Special::Zero ? "/dev/zero" : "/dev/urandom", path, ec);
  return !ec;
}

// Still the special file it was made: a pipe, or a link to its device.
inline bool still_special(const std::string& path, Special s) {
  std::error_code ec;
  if (s == Special::Pipe) return std::filesystem::is_fifo(std::filesystem::symlink_status(path, ec));
  return std::filesystem::is_symlink(path, ec) &&
         std::filesystem::read_symlink(path, ec) == (s == Special::Zero ? "/dev/zero" : "/dev/urandom");
}

// A regular file of `size` zero bytes that takes no room on the disk: a huge file chosen or
// left by mistake, for readers that must stop at their cap.
inline bool make_sparse(const std::string& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return ok;
}

// For a child that runs a reader which might block or grow without end: it may map `room`
// bytes more than it does now and live `seconds`, then it dies instead of hanging the test or
// taking the machine's memory.
inline void bound_child(std::size_t room, unsigned seconds) {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0;
  in >> pages;
  const rlim_t bound = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + room;
  const rlimit r{bound, bound};
  ::setrlimit(RLIMIT_AS, &r);
  ::alarm(seconds);
}

// The peak of this process's resident memory since the last reset_peak, in bytes.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
inline std::size_t peak_resident() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}
// How far the peak rose above `base` (a peak_resident read after reset_peak). The kernel sums
// its per-processor counts only now and then, so a later read may come out a few pages lower.
inline std::size_t peak_rise(std::size_t base) {
  const std::size_t peak = peak_resident();
  return peak > base ? peak - base : 0;
}

// Once `after` has passed, opens each of the pipes for writing and closes it again, over and
// over until it goes: a reader blocked in open() waiting for a writer is let go (it then reads
// an empty file). `let_go` tells that one was.
class PipeRescue {
 public:
  explicit PipeRescue(std::vector<std::string> pipes, std::chrono::milliseconds after = std::chrono::seconds(5))
      : pipes_(std::move(pipes)), thread_([this, after] { run(after); }) {}
  PipeRescue(const PipeRescue&) = delete;
  ~PipeRescue() {
    {
      std::lock_guard<std::mutex> g(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool let_go() const { return let_go_; }

 private:
  void run(std::chrono::milliseconds after) {
    std::unique_lock<std::mutex> g(mu_);
    if (cv_.wait_for(g, after, [this] { return stop_; })) return;
    while (!cv_.wait_for(g, std::chrono::milliseconds(50), [this] { return stop_; })) {
      for (const std::string& p : pipes_) {
        // Without a reader waiting, a non-blocking open for writing fails (ENXIO).
        const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          let_go_ = true;
          ::close(fd);
        }
      }
    }
  }
  std::vector<std::string> pipes_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::atomic<bool> let_go_{false};
  std::thread thread_;
};

}  // namespace testing_support
