#include "base/applog.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "base/platform.hpp"

namespace applog {
namespace {

constexpr long long kRotateAbove = 2 * 1024 * 1024;

struct FileLogger {
  std::mutex mu;
  int fd = -1;
  std::string path;
  std::atomic<bool> verbose{false};
};

FileLogger* g_logger = nullptr;  // LOGGER: filled once, never destroyed
std::once_flag g_once;
std::atomic<Level> g_max{Level::Info};


std::string log_dir() { return platform::join(platform::data_dir(), "logs"); }

// The log file open for appending, or -1: only a regular file is a log. A pipe in its place
// would block the start until something read it (O_NONBLOCK refuses one that nobody reads),
// and every line written to it would wait on that reader.
int open_log(const std::string& path) { return platform::open_append(path); }

// The file layer's warnings (a settings file held unread) go to this log.
void warn_files(std::string_view message) { log(Level::Warn, "onmira_tavrel::platform", message); }
const bool g_files_hooked = (files::set_log(&warn_files), true);

std::string stack_trace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** syms = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "  ";
    out += std::to_string(i);
    out += ": ";
    out += syms ? syms[i] : "?";
    out += '\n';
  }
  std::free(syms);
  return out;
}

std::atomic<bool> g_in_fatal{false};

void on_signal(int sig) {
  const char* what = sig == SIGSEGV ? "SIGSEGV (accès mémoire invalide)"
                     : sig == SIGABRT ? "SIGABRT (abandon)"
                     : sig == SIGFPE  ? "SIGFPE (erreur arithmétique)"
                     : sig == SIGBUS  ? "SIGBUS (erreur de bus)"
                     : sig == SIGILL  ? "SIGILL (instruction illégale)"
                                      : "signal";
  fatal(what);
}

void on_terminate() {
  std::string what = "exception non rattrapée";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what += " : ";
      what += ex.what();
    } catch (...) {
    }
  }
  fatal(what);
}

// The handler formats the record and walks the stack: far more than MINSIGSTKSZ. Mapped
// without being touched, it costs no memory until a crash uses it.
constexpr std::size_t kSignalStack = 256u << 10;

class SignalStack {
 public:
  SignalStack() {
    stack_t old{};
    // A stack set up already (a sanitizer's own) is kept.
    if (::sigaltstack(nullptr, &old) != 0 || !(old.ss_flags & SS_DISABLE)) return;
    void* mem = ::mmap(nullptr, kSignalStack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kSignalStack;
    if (::sigaltstack(&ss, nullptr) != 0) {
      ::munmap(mem, kSignalStack);
      return;
    }
    mem_ = mem;
  }
  ~SignalStack() {
    if (!mem_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(mem_, kSignalStack);
  }
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  void* mem_ = nullptr;
};

void install_hook() {
  std::set_terminate(on_terminate);
  // The first backtrace loads the unwinder; done here, a crash does not have to.
  void* frame[1];
  (void)::backtrace(frame, 1);
  guard_thread();
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int s : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) ::sigaction(s, &sa, nullptr);
}

}  // namespace

void guard_thread() { static thread_local SignalStack stack; }

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERREUR";
    case Level::Warn: return "ATTENTION";
    case Level::Info: return "INFO";
    default: return "DEBUG";
  }
}

std::string format_line(Level level, std::string_view message, long long sec, long nsec) {
  if (sec < 0) sec = 0, nsec = 0;
  time_t t = static_cast<time_t>(sec);
  struct tm tm {};
  localtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, nsec / 1000000);
  std::string line;
  line.reserve(message.size() + 40);
  line += stamp;
  line += " [";
  line += level_name(level);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

std::string log_path() { return platform::join(log_dir(), "onmira_tavrel.log"); }

std::string local_date() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return format_line(Level::Info, "", ts.tv_sec, ts.tv_nsec).substr(0, 10);
}

void init(bool verbose) {
  (void)g_files_hooked;
  (void)platform::make_dirs(log_dir(), 0777);
  const std::string path = log_path();
  int fd = open_log(path);
  bool fresh = false;
  std::call_once(g_once, [&] {
    g_logger = new FileLogger;
    g_logger->fd = fd;
    g_logger->path = path;
    g_logger->verbose = verbose;
    g_max = verbose ? Level::Debug : Level::Info;
    fresh = true;
  });
  if (!fresh) {
    // A later call sets the level again and follows the data directory, so a program that
    // moves it (each test of a test program has its own) logs where it now points.
    g_logger->verbose = verbose;
    g_max = verbose ? Level::Debug : Level::Info;
    std::lock_guard<std::mutex> g(g_logger->mu);
    if (fd >= 0 && path != g_logger->path) {
      if (g_logger->fd >= 0) ::close(g_logger->fd);
      g_logger->fd = fd;
      g_logger->path = path;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  install_hook();
}

void rotate() {
  if (!g_logger) return;
  std::string path = log_path();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_size <= kRotateAbove) return;
  if (::rename(path.c_str(), (path + ".1").c_str()) != 0) return;
  std::lock_guard<std::mutex> g(g_logger->mu);
  int fd = open_log(path);
  if (g_logger->fd >= 0) ::close(g_logger->fd);
  g_logger->fd = fd;
  g_logger->path = path;
}

bool enabled(Level level, std::string_view target) {
  if (!g_logger || level > g_max) return false;
  bool own = target.starts_with("onmira");
  if (!g_logger->verbose) return own && level <= Level::Info;
  return own || level <= Level::Warn;
}

void log(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::string line = format_line(level, message, ts.tv_sec, ts.tv_nsec);
  std::lock_guard<std::mutex> g(g_logger->mu);
  if (g_logger->fd < 0) return;
  platform::write_all(g_logger->fd, line);
}

void flush() {
  if (!g_logger) return;
  std::lock_guard<std::mutex> g(g_logger->mu);
}

std::string fill(std::string_view tpl, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(tpl.size() + 32);
  auto it = args.begin();
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    if (tpl[i] == '{' && i + 1 < tpl.size() && tpl[i + 1] == '}' && it != args.end()) {
      out += *it++;
      ++i;
    } else {
      out += tpl[i];
    }
  }
  return out;
}

void fatal(std::string_view description) {
  // A second failure while reporting the first must not recurse.
  if (g_in_fatal.exchange(true)) ::_exit(101);
  std::string name = platform::thread_name();
  std::string desc(description);
  log(Level::Error, "onmira_tavrel::applog",
      fill("Plantage dans le fil « {} » : {}", {name, desc}) + "\n" + stack_trace());
  flush();
  if (name == "main") {
    std::string text = fill(
        "{} a rencontré une erreur et doit se fermer.\n\n{}\n\nLe détail est dans le journal :\n{}",
        {"Onmira Tavrel", desc, log_path()});
    text += '\n';
    platform::write_all(2, text);
  }
  // The whole process ends: a thread cannot be stopped alone without leaving the state it
  // shares with the others half-changed.
  ::_exit(101);
}

}  // namespace applog
