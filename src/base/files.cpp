// The file layer: every open, make, rename, chmod and removal of a path of both programs.
// See files.hpp for the rules each function keeps.
#include "base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "base/stored.hpp"

namespace files {
namespace {
std::atomic<LogHook> g_hook{nullptr};
}  // namespace

void set_log(LogHook hook) { g_hook.store(hook); }

void warn(std::string_view message) {
  if (LogHook hook = g_hook.load()) {
    hook(message);
    return;
  }
  std::string line = "[WARN] ";
  line.append(message);
  line += '\n';
  (void)platform::write_all(2, line);
}

}  // namespace files

namespace platform {
namespace {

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

std::mutex& stripe_for(const std::string& key) {
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<std::string>{}(key) % stripes.size()];
}

// Where a path's chain of symbolic links ends (a relative target is read from its link's
// folder): the path itself when it is no link, else the last target, which may not exist.
// Absent, errno ELOOP, past 40 links.
struct Target {
  std::string path;
  bool linked = false;
};
std::optional<Target> link_target(std::string path) {
  Target out;
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out.path = std::move(path);
      return out;
    }
    if (links == 40) {
      errno = ELOOP;
      return std::nullopt;
    }
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    ssize_t n;
    while ((n = ::readlink(path.c_str(), target.data(), target.size())) >= 0 &&
           static_cast<std::size_t>(n) == target.size())
      target.resize(target.size() * 2);  // the link changed since lstat: read it whole
    if (n <= 0) {  // gone meanwhile: written in its place
      out.path = std::move(path);
      return out;
    }
    target.resize(static_cast<std::size_t>(n));
    if (target.front() != '/') {
      const std::string folder = parent_of(path);
      if (!folder.empty()) target = join(folder, target);
    }
    path = std::move(target);
    out.linked = true;
  }
}

}  // namespace

std::string join(std::string_view a, std::string_view b) {
  std::string r(a);
  if (!r.empty() && r.back() != '/') r += '/';
  r += b;
  return r;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int make_dirs(const std::string& path, mode_t mode) {
  if (path.empty()) return ENOENT;
  if (is_dir(path)) return 0;
  int first = 0;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string cur = path.substr(0, j);
    if (!cur.empty() && ::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST && first == 0) first = errno;
    i = j + 1;
  }
  if (is_dir(path)) return 0;
  // Every mkdir found something there: a file (or a link to one) stands where a folder must.
  return first ? first : ENOTDIR;
}

std::string private_dir(const std::string& path, int* error) {
  int e = make_dirs(path, 0700);
  struct stat st;
  // A link is the user's own arrangement: used as it leads, never chmodded through.
  if (e == 0 && ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      e = errno;
    } else {
      while (::fchmod(fd, 0700) != 0) {
        if (errno == EINTR) continue;
        e = errno;
        break;
      }
      ::close(fd);
    }
  }
  if (error) *error = e;
  return path;
}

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

bool write_atomic(const std::string& path, std::string_view bytes, mode_t mode) {
  // Read unread, the file holds what its reader could not take: nothing replaces it this run.
  if (auto error = stored::held(path)) {
    errno = *error;
    return false;
  }
  // A link (a dotfile manager's) stays: the file it points to is replaced, in its own folder.
  const std::optional<Target> file = link_target(path);
  if (!file) return false;
  // Never in place of a folder, a device or a pipe a link leads to (/dev/zero, as root, would be
  // lost), and nothing is made beside it first.
  struct stat st;
  const bool there = ::stat(file->path.c_str(), &st) == 0;
  if (there && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : stored::kNotAFile;
    return false;
  }
  // A link to nothing names no file of ours: nothing is written, and no folder made, out there.
  if (!there && file->linked) {
    errno = ENOENT;
    return false;
  }
  // The user's file at the end of a link keeps its mode; ours is private unless told.
  const mode_t wanted = there && file->linked ? (st.st_mode & 07777) : mode;
  const std::string parent = parent_of(file->path);
  if (!parent.empty()) {
    if (const int e = make_dirs(parent, 0777)) {
      errno = e;
      return false;
    }
  }
  // Saves of one file keep their order.
  std::lock_guard<std::mutex> guard(stripe_for(file->path));
  // The temporary is ours alone: made new (O_EXCL) under a hidden name of this process, so no
  // file of the user's is ever opened, truncated or removed in its place.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = temp_path(file->path);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
  // failure (a full disk) removes the half-written temporary. The mode is set on our own
  // descriptor, whatever the umask.
  bool ok = (wanted == 0600 || ::fchmod(fd, wanted) == 0) && write_all(fd, bytes) && ::fsync(fd) == 0;
  const int e = errno;
  if (::close(fd) != 0) ok = false;
  else errno = e;
  if (!ok) return fail();
  if (::rename(tmp.c_str(), file->path.c_str()) != 0) return fail();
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
    struct stat st;
    if (::lstat(copy.c_str(), &st) == 0) continue;  // a link to nothing: someone's too
    if (!write_atomic(copy, bytes)) return std::nullopt;
    return copy;
  }
  return std::nullopt;
}

std::optional<std::string_view> map_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return std::nullopt;
  }
  void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return std::nullopt;
  return std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(st.st_size));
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

int create_new(const std::string& path, mode_t mode, int* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (error) *error = fd < 0 ? errno : 0;
  return fd;
}

int open_partial(const std::string& path, mode_t mode, int* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  int e = fd < 0 ? errno : 0;
  if (fd < 0 && e == EEXIST) {
    // Without O_NONBLOCK a pipe there would wait for a reader; O_NOFOLLOW refuses a link.
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    e = fd < 0 ? errno : 0;
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0) e = errno;
    else if (fd >= 0 && !S_ISREG(st.st_mode)) e = stored::kNotAFile;
    else if (fd >= 0 && ::ftruncate(fd, 0) != 0) e = errno;
    if (e == ELOOP || e == ENXIO) e = stored::kNotAFile;
    if (e && fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (error) *error = e;
  if (e) errno = e;
  return fd;
}

int open_append(const std::string& path, int* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
  int e = fd < 0 ? errno : 0;
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) != 0) e = errno;
  else if (fd >= 0 && !S_ISREG(st.st_mode)) e = stored::kNotAFile;
  if (e && fd >= 0) ::close(fd);
  if (error) *error = e;
  return e ? -1 : fd;
}

int open_lock(const std::string& path, int* error) {
  // Read-only is enough for flock, and opening a pipe so never waits for its other end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
  int e = fd < 0 ? errno : 0;
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) != 0) e = errno;
  else if (fd >= 0 && S_ISDIR(st.st_mode)) e = EISDIR;
  else if (fd >= 0 && !S_ISREG(st.st_mode)) e = stored::kNotAFile;
  else if (fd >= 0 && st.st_size > 0) e = EEXIST;  // our lock holds no byte: this is a user's file
  if (e && fd >= 0) ::close(fd);
  if (e == ELOOP || e == EMLINK) e = ELOOP;  // O_NOFOLLOW met a link
  if (error) *error = e;
  return e ? -1 : fd;
}

int clear_socket_path(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISSOCK(st.st_mode)) return EEXIST;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}

int chmod_socket(const std::string& path, mode_t mode) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISSOCK(st.st_mode)) return stored::kNotAFile;
  return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

}  // namespace platform

// ---- What a program removes, renames or lists in its own folders

namespace platform {
namespace {

// Closes a descriptor on every way out, keeping errno for the caller.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) {
      const int e = errno;
      ::close(fd);
      errno = e;
    }
  }
};

// One name of a folder: no separator, not "." or "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Why `name` in the folder could not be opened as a folder: ELOOP for a link, ENOTDIR for
// anything else that is no folder, else the open's own error.
int why_not_dir(int parent, const char* name, int error) {
  struct stat st;
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return error;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return error;
}

// The folder at the path, its last step never a link. -1 with errno (ELOOP for a link).
int open_dir(const std::string& dir) {
  int fd;
  do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  const int e = errno;
  struct stat st;
  if (::lstat(dir.c_str(), &st) == 0) errno = S_ISLNK(st.st_mode) ? ELOOP : (S_ISDIR(st.st_mode) ? e : ENOTDIR);
  else errno = e;
  return -1;
}

// The entry's own status, a link not followed; false with errno.
bool entry_stat(int dfd, std::string_view name, struct stat& st) {
  if (!plain_name(name)) {
    errno = EINVAL;
    return false;
  }
  return ::fstatat(dfd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The entry is a regular file; else false, errno telling why (stored::kNotAFile for a link, a
// folder, a pipe or a device).
bool regular_entry(int dfd, std::string_view name) {
  struct stat st;
  if (!entry_stat(dfd, name, st)) return false;
  if (S_ISREG(st.st_mode)) return true;
  errno = stored::kNotAFile;
  return false;
}

// The name is free or holds a regular file: what a write or a rename may replace.
bool replaceable_entry(int dfd, std::string_view name) {
  return regular_entry(dfd, name) || errno == ENOENT;
}

}  // namespace

std::optional<std::string> own_dir(const std::string& base, std::string_view rel, bool make) {
  if (make) (void)make_dirs(base, 0777);
  int fd;
  do fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::string path = base;
  std::size_t i = 0;
  while (i < rel.size()) {
    std::size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    const std::string step(rel.substr(i, j - i));
    i = j + 1;
    if (step.empty()) continue;
    if (!plain_name(step)) {
      ::close(fd);
      errno = EINVAL;
      return std::nullopt;
    }
    int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && make) {
      if (::mkdirat(fd, step.c_str(), 0777) != 0 && errno != EEXIST) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return std::nullopt;
      }
      next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      const int e = why_not_dir(fd, step.c_str(), errno);
      ::close(fd);
      errno = e;
      return std::nullopt;
    }
    ::close(fd);
    fd = next;
    if (path.empty() || path.back() != '/') path += '/';
    path += step;
  }
  ::close(fd);
  return path;
}

std::optional<std::vector<OwnEntry>> list_own(const std::string& dir,
                                              const std::function<bool(std::string_view)>& own) {
  const int fd = open_dir(dir);
  if (fd < 0) return std::nullopt;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return std::nullopt;
  }
  std::vector<OwnEntry> out;
  while (const dirent* ent = ::readdir(d)) {
    const std::string_view name = ent->d_name;
    if (!plain_name(name) || !own(name)) continue;
    struct stat st;
    if (::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back({std::string(name), static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
  }
  ::closedir(d);
  return out;
}

bool remove_own(const std::string& dir, std::string_view name) {
  Fd d(open_dir(dir));
  if (d.fd < 0 || !regular_entry(d.fd, name)) return false;
  // Between the look and the removal a link could take the name: unlinkat removes the link
  // itself, never what it points to.
  return ::unlinkat(d.fd, std::string(name).c_str(), 0) == 0;
}

bool remove_own_dir(const std::string& base, std::string_view rel) {
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  const std::size_t slash = rel.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  const std::string_view up = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
  const auto parent = own_dir(base, up, false);
  if (!parent) return false;
  Fd d(::open(parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) return false;
  struct stat st;
  if (!entry_stat(d.fd, last, st)) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  // Only an empty folder goes: whatever else lies in it stays.
  return ::unlinkat(d.fd, std::string(last).c_str(), AT_REMOVEDIR) == 0;
}

bool own_file(const std::string& dir, std::string_view name) {
  Fd d(open_dir(dir));
  return d.fd >= 0 && regular_entry(d.fd, name);
}

bool write_own(const std::string& dir, std::string_view name, std::string_view bytes) {
  {
    Fd d(open_dir(dir));
    if (d.fd < 0 || !replaceable_entry(d.fd, name)) return false;
  }
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return write_atomic(path, bytes);
}

int open_own(const std::string& dir, std::string_view name) {
  Fd d(open_dir(dir));
  if (d.fd < 0) return -1;
  if (!plain_name(name)) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do fd = ::openat(d.fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) errno = stored::kNotAFile;  // a link: not one of ours
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = stored::kNotAFile;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool rename_own(const std::string& dir, std::string_view from, std::string_view to) {
  Fd d(open_dir(dir));
  if (d.fd < 0 || !regular_entry(d.fd, from) || !replaceable_entry(d.fd, to)) return false;
  return ::renameat(d.fd, std::string(from).c_str(), d.fd, std::string(to).c_str()) == 0;
}

std::optional<std::string> fresh_dir(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = tmp && *tmp == '/' ? tmp : "/tmp";
  if (path.back() != '/') path += '/';
  path += prefix;
  path += "XXXXXX";
  if (!::mkdtemp(path.data())) return std::nullopt;
  return path;
}

bool rename_new(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link is never made over a name that is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool stale_temporary(std::string_view name, const std::function<bool(std::string_view)>& of_name) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() < 1 + kTail.size() + 18 || name.front() != '.' || !name.ends_with(kTail)) return false;
  std::string_view rest = name.substr(1, name.size() - 1 - kTail.size());
  // ".<name>.<pid>.<salt>": the salt, 16 hex digits.
  if (rest.size() < 17 || rest[rest.size() - 17] != '.') return false;
  for (char c : rest.substr(rest.size() - 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  rest.remove_suffix(17);
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == rest.size()) return false;
  long pid = 0;
  for (char c : rest.substr(dot + 1)) {
    if (c < '0' || c > '9' || pid > 1'000'000'000) return false;
    pid = pid * 10 + (c - '0');
  }
  // This process's own temporary is a write still under way.
  if (pid == static_cast<long>(::getpid())) return false;
  return of_name(rest.substr(0, dot));
}

long files_open() {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return 0;
  long n = 0;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

}  // namespace platform
