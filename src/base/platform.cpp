/*
 * Finds the program's folders from the environment, starts other programs and threads, and passes
 * text from a later start to the instance already running. acquire_instance and listen_instances
 * are the two ends of that channel: the first tries the lock and, when it is held, connects and
 * writes its message; the second accepts, checks the user, reads to the end of the stream and
 * hands the text to a channel. Both take their paths from runtime_path, so they meet only when
 * their environments agree. spawn_thread and run_started share two atomic counters, raised before
 * a thread starts and lowered after its closure is destroyed.
 */
#include "base/platform.hpp"

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "base/applog.hpp"
#include "base/stored.hpp"
#include "base/textutil.hpp"

extern char** environ;

namespace platform {
namespace {

constexpr const char* kTarget = "onmira_tavrel::platform";
// user-dirs.dirs holds a dozen lines; past this it is no such file.
constexpr std::size_t kUserDirsCap = 64u << 10;

// The pointer leads into the environment and is not owned; a later change of the variable may
// invalidate it. Null means unset, which differs from set but empty.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v;
}

bool is_dir(const std::string& p) {
  // stat follows links, so a link to a folder counts as a folder.
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sleeps on the monotonic clock, resuming after interruptions.
void sleep_ms(long ms) {
  // 1500 ms becomes 1 s and 500000000 ns. The call writes the time left back into `ts`, so an
  // interruption does not lengthen the sleep, and it returns its error instead of setting errno.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

bool fill_sockaddr(const std::string& path, sockaddr_un& addr) {
  // The comparison is >= because the path needs room for a closing NUL, which the memset supplies.
  // An embedded NUL would cut the path short and name another socket.
  if (path.size() >= sizeof(addr.sun_path) || path.find('\0') != std::string::npos) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

// No copy is made: the view points into the environment or at the built-in text, so it holds only
// while the variable is unchanged. Closing slashes are dropped from the variable's value, not from
// the default.
std::string_view service_origin_view() {
  const char* v = env("ONMIRA_ORIGIN");
  if (!v || !*v) return OM_DEFAULT_ORIGIN;
  std::string_view s(v);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

std::string service_origin() { return std::string(service_origin_view()); }

std::string xdg(const char* var, const char* fallback) {
  const char* v = env(var);
  std::string base;
  // Only an absolute value counts; an empty or relative one is treated as unset, so the folder
  // never depends on the working directory. The same test applies to HOME.
  if (v && *v == '/') {
    base = v;
  } else {
    const char* home = env("HOME");
    base = (home && *home == '/') ? join(home, fallback) : std::string("/nonexistent");
  }
  return join(base, kDirName);
}

std::string config_dir() { return private_dir(xdg("XDG_CONFIG_HOME", ".config")); }
std::string data_dir() { return private_dir(xdg("XDG_DATA_HOME", ".local/share")); }

std::string runtime_path(std::string_view suffix) {
  std::string dir;
  const char* rt = env("XDG_RUNTIME_DIR");
  // A variable that names no existing folder is passed over for the configuration folder.
  if (rt && is_dir(rt)) dir = rt;
  else dir = config_dir();
  std::string base = kDirName;
  const char* inst = env("ONMIRA_INSTANCE");
  // With the instance "b" and the suffix "sock", the file name is kDirName followed by "-b.sock".
  // Each instance name thus has its own lock and socket.
  if (inst && *inst) {
    base += "-";
    base += inst;
  }
  return join(dir, base + "." + std::string(suffix));
}

std::string protect(std::string_view bytes) { return std::string(bytes); }

bool spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // The pointers lead into the strings of `argv`, which outlive the call. The cast only meets the
  // C signature.
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A fresh process group keeps the child out of our terminal's signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Looks the program up in PATH, without a shell, and returns the error number instead of setting
  // errno.
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  // Reap it in the background so no zombie stays behind.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

// Captures standard output only: the input is /dev/null and the error stream stays the parent's.
// The result is present whenever the program started, even if it failed, so a caller who cares
// must look at `exit_code`.
std::optional<std::string> run_output(const std::vector<std::string>& argv, int* exit_code) {
  if (argv.empty()) return std::nullopt;
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  // O_CLOEXEC keeps both ends out of other children started meanwhile. The copy made on descriptor
  // 1 does not carry the flag, so the child keeps its output.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  // The parent's own writing end is closed by now; while it stayed open, the reads below would
  // never meet the end of the stream.
  std::string out;
  char buf[4096];
  // Reads to the end before waiting: a child that writes more than the pipe holds would block, and
  // waiting for it first would then never finish.
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  ::close(fds[0]);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // -1 stands for a program ended by a signal, which has no exit code.
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

void open_url(std::string_view url) {
  // The prefix test is case-sensitive, and it also keeps a text that begins with "-" from reaching
  // xdg-open as an option.
  if (!(url.starts_with("https://") || url.starts_with("http://"))) {
    applog::warn(kTarget, "Lien refusé (schéma inattendu)");
    return;
  }
  spawn_detached({"xdg-open", std::string(url)});
}

void open_folder(const std::string& path) {
  (void)make_dirs(path, 0777);
  spawn_detached({"xdg-open", path});
}

std::optional<std::string> user_dir(std::string_view key, std::string_view fallback) {
  const char* home = env("HOME");
  if (!home) return std::nullopt;
  const char* cfg = env("XDG_CONFIG_HOME");
  std::string base = cfg ? std::string(cfg) : join(home, ".config");
  // A missing or unreadable file counts as empty, which leads to the fallback.
  std::string text = read_file(join(base, "user-dirs.dirs"), kUserDirsCap).value_or("");
  std::string prefix = "XDG_" + std::string(key) + "_DIR=";
  std::optional<std::string> path;
  std::size_t i = 0;
  // The first matching line wins. An empty text still makes one pass with an empty line, and the
  // break below ends the loop after a last line without a newline.
  while (i <= text.size() && !path) {
    std::size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto b = line.find_first_not_of(" \t\r\n\v\f");
    auto e = line.find_last_not_of(" \t\r\n\v\f");
    line = b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
    if (line.starts_with(prefix)) {
      std::string v = line.substr(prefix.size());
      while (!v.empty() && v.front() == '"') v.erase(v.begin());
      while (!v.empty() && v.back() == '"') v.pop_back();
      // With the key "MUSIC", the line XDG_MUSIC_DIR="$HOME/Son" loses its prefix and quotes, and
      // the 6 characters of "$HOME/" give way to the home folder. Other values are kept as
      // written.
      if (v.size() > 5 && v.starts_with("$HOME/")) path = join(home, v.substr(6));
      else path = v;
    }
    if (j == text.size()) break;
    i = j + 1;
  }
  if (!path) path = join(home, fallback);
  // A configured folder that does not exist gives an absent result; the fallback is not tried in
  // its place.
  if (is_dir(*path)) return path;
  return std::nullopt;
}

// `other` tells whether the lock was held elsewhere, and `delivered` whether the message then went
// out whole. Both stay unset for the first instance and also when the lock file cannot be used.
Instance acquire_instance(std::string_view message) {
  Instance r;
  std::string lock = runtime_path("lock");
  int error = 0;
  int fd = open_lock(lock, &error);
  if (fd < 0) {
    // A pipe, a folder or a user's file there is left alone: this start runs without the
    // single-instance guard rather than never opening its window.
    applog::warn(kTarget, applog::fill("Verrou d'instance unique inutilisable ({}) : {}",
                                       {lock, stored::reason(error)}));
    return r;
  }
  // The lock belongs to the open descriptor, so the first instance must keep it open. The kernel
  // drops it when the process ends, even by a crash, so a leftover lock file blocks nobody.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    r.fd = fd;
    return r;
  }
  r.other = true;
  r.fd = fd;
  // The holder may have the lock but not listen yet, so connecting is tried 20 times, 150 ms
  // apart: about 3 s in all.
  for (int attempt = 0; attempt < 20; ++attempt) {
    sockaddr_un addr;
    std::string sock = runtime_path("sock");
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = s >= 0 && fill_sockaddr(sock, addr) &&
              ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok) {
      if (s >= 0) ::close(s);
      sleep_ms(150);
      continue;
    }
    const char* p = message.data();
    // An empty message skips the loop and counts as sent; the listener then only repaints.
    std::size_t n = message.size();
    bool sent = true;
    while (n > 0) {
      // May take only part of the text, hence the loop. MSG_NOSIGNAL turns a peer that has closed
      // into an error instead of a SIGPIPE that would end this process.
      ssize_t w = ::send(s, p, n, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        sent = false;
        break;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    ::close(s);
    // Means the socket took every byte, not that the other side has read them. A failed send is
    // not tried again, unlike a failed connection.
    r.delivered = sent;
    break;
  }
  ::close(fd);
  return r;
}

namespace {
// The whole time one peer may take, however slowly it writes: one connection is served at a
// time, and a peer trickling bytes must not hold the links behind it.
constexpr auto kPeerTime = std::chrono::seconds(2);

// The text of one connection: until the end of its stream or kPeerTime, whichever comes first
// (what arrived by then is the message). A text longer than kMaxInstanceMessage is refused
// whole: its head alone is no link the user sent.
std::string read_instance_message(int c) {
  std::string msg;
  // One byte more than the limit, so that a text that is too long can be told from one that fits
  // exactly.
  char buf[kMaxInstanceMessage + 1];
  const auto deadline = std::chrono::steady_clock::now() + kPeerTime;
  for (;;) {
    // Rounded up: with 0.4 ms left the wait is 1 ms, and zero is reached only once the deadline
    // has passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{c, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // The room left is at least 1, since a longer text has already returned, so a result of 0
    // means the end of the stream and not a full buffer. MSG_DONTWAIT keeps a false wake-up from
    // blocking past the deadline.
    ssize_t n = ::recv(c, buf, sizeof buf - msg.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    msg.append(buf, static_cast<std::size_t>(n));
    if (msg.size() > kMaxInstanceMessage) {
      applog::warn(kTarget, applog::fill("Message d'une autre instance refusé : plus de {} octets",
                                         {std::to_string(kMaxInstanceMessage)}));
      return {};
    }
  }
  return msg;
}
}  // namespace

void listen_instances(channel::Sender<std::string> out, std::function<void()> repaint) {
  std::string path = runtime_path("sock");
  // Only an old socket of ours is replaced; a user's file at that path stays.
  if (const int e = clear_socket_path(path)) {
    applog::warn(kTarget, applog::fill("Canal entre instances indisponible ({}) : {}",
                                       {path, e == EEXIST ? std::string("ce n'est pas un socket") : stored::reason(e)}));
    return;
  }
  sockaddr_un addr;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int err = 0;
  if (s < 0) {
    err = errno;
  } else if (!fill_sockaddr(path, addr)) {
    // fill_sockaddr sets no errno, so the reason is chosen here.
    err = ENAMETOOLONG;
  } else if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
             ::listen(s, SOMAXCONN) != 0) {
    err = errno;
  }
  if (err) {
    if (s >= 0) ::close(s);
    applog::warn(kTarget, applog::fill("Canal entre instances indisponible : {}", {std::strerror(err)}));
    return;
  }
  // The closure takes the socket and both callbacks with it, because the thread outlives this
  // call.
  auto listen = [s, out = std::move(out), repaint = std::move(repaint)] {
    const uid_t me = ::geteuid();
    int failures = 0;
    for (;;) {
      int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors or memory the same call fails again at once: the thread waits,
        // longer after each failure (10 ms up to 1 s), instead of spinning.
        if (failures == 0)
          applog::warn(kTarget, applog::fill("Canal entre instances : connexion refusée ({})",
                                             {std::strerror(errno)}));
        // The waits run 10, 20, 40 and so on to 640 ms, then 1280 cut to 1000. Capping the shift
        // at 7 keeps it from overflowing however long the failures last.
        sleep_ms(std::min(1000L, 10L << std::min(failures, 7)));
        ++failures;
        continue;
      }
      // Starts the waits afresh and lets the next run of failures log its one warning.
      failures = 0;
      // Only the same user may hand us a link: a deep link can start playback or, in
      // screenshot mode, run debug commands.
      ucred cred{};
      socklen_t len = sizeof cred;
      // The kernel recorded these credentials when the peer connected, so they do not rest on
      // anything the peer writes.
      if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != me) {
        ::close(c);
        continue;
      }
      std::string msg = read_instance_message(c);
      ::close(c);
      // A text that is not valid UTF-8 is dropped whole, but the repaint below still takes place.
      if (!textutil::valid_utf8(msg)) msg.clear();
      if (!msg.empty() && !out.send(msg)) {
        ::close(s);
        return;
      }
      if (repaint) repaint();
    }
  };
  // A returned reason means no thread took over the socket, so it is closed here.
  if (spawn_thread("instances", std::move(listen), ThreadLife::Listener)) ::close(s);
}

// Linux takes at most 15 bytes; a longer name is refused and the thread keeps its former one.
void set_thread_name(const char* name) { pthread_setname_np(pthread_self(), name); }

namespace {
std::atomic<int> g_tasks{0};
std::atomic<int> g_services{0};
// Null for a listener: it is not counted, and both users of the pointer test for that.
std::atomic<int>* counter_of(ThreadLife life) {
  switch (life) {
    case ThreadLife::Task: return &g_tasks;
    case ThreadLife::Service: return &g_services;
    case ThreadLife::Listener: break;
  }
  return nullptr;
}
}  // namespace

int tasks_running() { return g_tasks.load(); }
int services_running() { return g_services.load(); }

namespace {
// What the new thread needs, kept on the heap because spawn_thread may return before the thread
// has begun.
struct Started {
  std::string name;
  std::function<void()> body;
  std::atomic<int>* running;
};

void* run_started(void* arg) {
  std::unique_ptr<Started> s(static_cast<Started*>(arg));
  if (!s->name.empty()) set_thread_name(s->name.c_str());
  applog::guard_thread();
  s->body();
  // Copied out because the next step destroys the structure that holds it. Whoever sees the count
  // fall can then rely on the closure's captures being gone.
  std::atomic<int>* running = s->running;
  s.reset();  // the body's closure goes before the thread is counted out
  if (running) --*running;
  return nullptr;
}
}  // namespace

// Starts a detached thread, so nobody can join it; the counters are the trace of its end. Absent
// means success, and a text is the reason for failure.
std::optional<std::string> spawn_thread(std::string name, std::function<void()> body, ThreadLife life,
                                        std::size_t stack) {
  std::atomic<int>* running = counter_of(life);
  auto s = std::make_unique<Started>(Started{std::move(name), std::move(body), running});
  pthread_attr_t attr;
  if (int rc = ::pthread_attr_init(&attr); rc != 0) return stored::reason(rc);
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack > 0) {
    // The size is rounded up to whole pages: 100000 bytes with pages of 4096 become 25 pages,
    // 102400 bytes. Zero keeps the system's default.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ::pthread_attr_setstacksize(&attr, std::max<std::size_t>((stack + page - 1) / page * page, PTHREAD_STACK_MIN));
  }
  // Raised before the thread exists: a short body could otherwise finish and lower the count
  // first, and a reader could see 0 while it runs.
  if (running) ++*running;
  pthread_t t;
  // Ownership stays here until the call has succeeded, so a failure frees the structure. The
  // thread may already have deleted it by the time of the release below, which only forgets the
  // pointer.
  const int rc = ::pthread_create(&t, &attr, &run_started, s.get());
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    if (running) --*running;
    // Callers may show it: our words, not the system's English.
    return stored::reason(rc);
  }
  (void)s.release();  // the thread owns it now
  return std::nullopt;
}

long open_file_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  // RLIM_INFINITY does not fit a long as a positive number, so it is replaced by 1048576.
  return lim.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(lim.rlim_cur);
}

std::string thread_name() {
  // On Linux the main thread's id equals the process id.
  if (::getpid() == static_cast<pid_t>(::gettid())) return "main";
  char buf[32] = {0};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return "?";
  std::string n(buf);
  // An unnamed thread inherits the program's name from its creator.
  static const std::string prog = [] {
    // Read once, on the first call that gets this far. The kernel ends the name with a newline,
    // which would spoil the comparison below.
    std::string b = read_file("/proc/self/comm", 64).value_or("");
    if (auto nl = b.find('\n'); nl != std::string::npos) b.resize(nl);
    return b;
  }();
  if (n.empty() || n == prog) return "?";
  return n;
}

}  // namespace platform
