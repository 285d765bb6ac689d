#include "base/platform.hpp"

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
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

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v;
}

// Creates every missing directory of the path with the given mode; failures are ignored.
void mkdirs(const std::string& path, mode_t mode) {
  if (path.empty()) return;
  std::string cur;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty()) ::mkdir(cur.c_str(), mode);
    i = j + 1;
  }
}

std::string parent_of(const std::string& path) {
  auto p = path.rfind('/');
  if (p == std::string::npos) return {};
  if (p == 0) return "/";
  return path.substr(0, p);
}

bool is_dir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sleeps on the monotonic clock, resuming after interruptions.
void sleep_ms(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

bool fill_sockaddr(const std::string& path, sockaddr_un& addr) {
  if (path.size() >= sizeof(addr.sun_path) || path.find('\0') != std::string::npos) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

std::string_view service_origin_view() {
  const char* v = env("ONMIRA_ORIGIN");
  if (!v || !*v) return OM_DEFAULT_ORIGIN;
  std::string_view s(v);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

std::string service_origin() { return std::string(service_origin_view()); }

std::string join(std::string_view a, std::string_view b) {
  std::string r(a);
  if (!r.empty() && r.back() != '/') r += '/';
  r += b;
  return r;
}

std::string xdg(const char* var, const char* fallback) {
  const char* v = env(var);
  std::string base;
  if (v && *v == '/') {
    base = v;
  } else {
    const char* home = env("HOME");
    base = (home && *home == '/') ? join(home, fallback) : std::string("/nonexistent");
  }
  return join(base, kDirName);
}

std::string private_dir(const std::string& path) {
  if (!is_dir(path)) mkdirs(path, 0700);
  while (::chmod(path.c_str(), 0700) != 0 && errno == EINTR) {
  }
  return path;
}

std::string config_dir() { return private_dir(xdg("XDG_CONFIG_HOME", ".config")); }
std::string data_dir() { return private_dir(xdg("XDG_DATA_HOME", ".local/share")); }

std::string runtime_path(std::string_view suffix) {
  std::string dir;
  const char* rt = env("XDG_RUNTIME_DIR");
  if (rt && is_dir(rt)) dir = rt;
  else dir = config_dir();
  std::string base = kDirName;
  const char* inst = env("ONMIRA_INSTANCE");
  if (inst && *inst) {
    base += "-";
    base += inst;
  }
  return join(dir, base + "." + std::string(suffix));
}

std::string temp_path(const std::string& path) {
  static std::atomic<std::uint64_t> serial{0};
  std::uint64_t salt = 0;
  if (::getrandom(&salt, sizeof salt, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof salt))
    salt = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  salt ^= serial.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // The file's own name helps whoever finds one left by a crash; cut so that the whole stays
  // within the 255 bytes of a name.
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 160);
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%ld.%016llx.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(salt));
  return folder + "." + name + tail;
}

namespace {
std::mutex& stripe_for(const std::string& key) {
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<std::string>{}(key) % stripes.size()];
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

namespace {
// The file a path names at the end of its chain of symbolic links (a relative target is read
// from its link's folder); the path itself when it is no link, or a dangling link's target.
// Absent, errno ELOOP, past 40 links.
std::optional<std::string> link_target(std::string path) {
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (links == 40) {
      errno = ELOOP;
      return std::nullopt;
    }
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    ssize_t n;
    while ((n = ::readlink(path.c_str(), target.data(), target.size())) >= 0 &&
           static_cast<std::size_t>(n) == target.size())
      target.resize(target.size() * 2);  // the link changed since lstat: read it whole
    if (n <= 0) return path;  // gone meanwhile: written in its place
    target.resize(static_cast<std::size_t>(n));
    if (target.front() != '/') {
      const std::string folder = parent_of(path);
      if (!folder.empty()) target = join(folder, target);
    }
    path = std::move(target);
  }
}
}  // namespace

bool write_atomic(const std::string& path, std::string_view bytes) {
  // Read unread, the file holds what its reader could not take: nothing replaces it this run.
  if (auto error = stored::held(path)) {
    errno = *error;
    return false;
  }
  // A link (a dotfile manager's) stays: the file it points to is replaced, in its own folder.
  const std::optional<std::string> file = link_target(path);
  if (!file) return false;
  // Never in place of a folder, a device or a pipe a link leads to (/dev/zero, as root, would be
  // lost), and nothing is made beside it first.
  struct stat st;
  if (::stat(file->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : stored::kNotAFile;
    return false;
  }
  std::string parent = parent_of(*file);
  if (!parent.empty()) mkdirs(parent, 0777);
  // Saves of one file keep their order.
  std::lock_guard<std::mutex> guard(stripe_for(*file));
  // The temporary is ours alone: made new (O_EXCL) under a hidden name of this process, so no
  // file of the user's is ever opened, truncated or removed in its place.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = temp_path(*file);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // Cleaning up after a failure must not hide its cause from the caller.
  auto fail = [&tmp] {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return false;
  };
  // Flush before the rename so that a crash never leaves a renamed but empty file; any
  // failure (a full disk) removes the half-written temporary.
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  const int e = errno;
  if (::close(fd) != 0) ok = false;
  else errno = e;
  if (!ok) return fail();
  if (::rename(tmp.c_str(), file->c_str()) != 0) return fail();
  int dfd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::optional<std::string> keep_copy(const std::string& path, std::string_view bytes) {
  constexpr int kMaxCopies = 100;
  for (int n = 1; n <= kMaxCopies; ++n) {
    const std::string copy = path + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
    // A copy larger than these bytes cannot hold them.
    if (auto held = read_file(copy, bytes.size())) {
      if (*held == bytes) return copy;  // this very file was kept at an earlier start
      continue;
    }
    if (exists(copy)) continue;  // unreadable, but still someone's data
    if (!write_atomic(copy, bytes)) return std::nullopt;
    return copy;
  }
  return std::nullopt;
}

std::string protect(std::string_view bytes) { return std::string(bytes); }

std::optional<std::string_view> map_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    return std::nullopt;
  }
  void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return std::nullopt;
  return std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(st.st_size));
}

bool spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A fresh process group keeps the child out of our terminal's signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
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

std::optional<std::string> run_output(const std::vector<std::string>& argv, int* exit_code) {
  if (argv.empty()) return std::nullopt;
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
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
  std::string out;
  char buf[4096];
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
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

void open_url(std::string_view url) {
  if (!(url.starts_with("https://") || url.starts_with("http://"))) {
    applog::warn(kTarget, "Lien refusé (schéma inattendu)");
    return;
  }
  spawn_detached({"xdg-open", std::string(url)});
}

void open_folder(const std::string& path) {
  mkdirs(path, 0777);
  spawn_detached({"xdg-open", path});
}

std::optional<std::string> read_file(const std::string& path, std::size_t cap, int* error) {
  stored::Bytes got = stored::read_whole(path, cap);
  if (!got.bytes) {
    // A missing file reads as no error there; a caller asking why is told it is not there.
    const int e = got.error ? got.error : ENOENT;
    if (error) *error = e;
    errno = e;
  }
  return std::move(got.bytes);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> user_dir(std::string_view key, std::string_view fallback) {
  const char* home = env("HOME");
  if (!home) return std::nullopt;
  const char* cfg = env("XDG_CONFIG_HOME");
  std::string base = cfg ? std::string(cfg) : join(home, ".config");
  std::string text = read_file(join(base, "user-dirs.dirs"), kUserDirsCap).value_or("");
  std::string prefix = "XDG_" + std::string(key) + "_DIR=";
  std::optional<std::string> path;
  std::size_t i = 0;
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
      if (v.size() > 5 && v.starts_with("$HOME/")) path = join(home, v.substr(6));
      else path = v;
    }
    if (j == text.size()) break;
    i = j + 1;
  }
  if (!path) path = join(home, fallback);
  if (is_dir(*path)) return path;
  return std::nullopt;
}

Instance acquire_instance(std::string_view message) {
  Instance r;
  std::string lock = runtime_path("lock");
  int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return r;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    r.fd = fd;
    return r;
  }
  r.other = true;
  r.fd = fd;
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
    std::size_t n = message.size();
    bool sent = true;
    while (n > 0) {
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
  char buf[kMaxInstanceMessage + 1];
  const auto deadline = std::chrono::steady_clock::now() + kPeerTime;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{c, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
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
  ::unlink(path.c_str());
  sockaddr_un addr;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int err = 0;
  if (s < 0) {
    err = errno;
  } else if (!fill_sockaddr(path, addr)) {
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
        sleep_ms(std::min(1000L, 10L << std::min(failures, 7)));
        ++failures;
        continue;
      }
      failures = 0;
      // Only the same user may hand us a link: a deep link can start playback or, in
      // screenshot mode, run debug commands.
      ucred cred{};
      socklen_t len = sizeof cred;
      if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != me) {
        ::close(c);
        continue;
      }
      std::string msg = read_instance_message(c);
      ::close(c);
      if (!textutil::valid_utf8(msg)) msg.clear();
      if (!msg.empty() && !out.send(msg)) {
        ::close(s);
        return;
      }
      if (repaint) repaint();
    }
  };
  if (spawn_thread("instances", std::move(listen), ThreadLife::Listener)) ::close(s);
}

void set_thread_name(const char* name) { pthread_setname_np(pthread_self(), name); }

namespace {
std::atomic<int> g_tasks{0};
std::atomic<int> g_services{0};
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
  std::atomic<int>* running = s->running;
  s.reset();  // the body's closure goes before the thread is counted out
  if (running) --*running;
  return nullptr;
}
}  // namespace

std::optional<std::string> spawn_thread(std::string name, std::function<void()> body, ThreadLife life,
                                        std::size_t stack) {
  std::atomic<int>* running = counter_of(life);
  auto s = std::make_unique<Started>(Started{std::move(name), std::move(body), running});
  pthread_attr_t attr;
  if (int rc = ::pthread_attr_init(&attr); rc != 0) return stored::reason(rc);
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack > 0) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ::pthread_attr_setstacksize(&attr, std::max<std::size_t>((stack + page - 1) / page * page, PTHREAD_STACK_MIN));
  }
  if (running) ++*running;
  pthread_t t;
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
  return lim.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(lim.rlim_cur);
}

std::string thread_name() {
  if (::getpid() == static_cast<pid_t>(::gettid())) return "main";
  char buf[32] = {0};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return "?";
  std::string n(buf);
  // An unnamed thread inherits the program's name from its creator.
  static const std::string prog = [] {
    char b[32] = {0};
    std::ifstream f("/proc/self/comm");
    f.getline(b, sizeof b);
    return std::string(b);
  }();
  if (n.empty() || n == prog) return "?";
  return n;
}

}  // namespace platform
