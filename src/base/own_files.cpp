/*
 * Works on folder entries through an open descriptor of the folder, so that the look at an entry
 * and the act on it concern the same folder even when its path is renamed in between. open_dir and
 * entry_stat are the shared steps: one refuses a link as the last step of the path, the other
 * refuses a name that is not a single entry and looks without following a link. own_dir builds the
 * path of a nested folder and remove_own_dir relies on it to find the parent. Operations that fail
 * leave the reason in errno, so clean-up must not overwrite it.
 */
#include "base/own_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/platform.hpp"
#include "base/stored.hpp"

namespace platform {
namespace {

// Closes a descriptor on every way out, keeping errno for the caller.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  // A copy would close the same number twice, and the second close could hit a descriptor another
  // thread has opened since.
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) {
      // This runs after the function's result is computed but before the caller reads errno, so a
      // failing close must not replace the reason.
      const int e = errno;
      ::close(fd);
      errno = e;
    }
  }
};

// One name of a folder: no separator, not "." or "..".
bool plain_name(std::string_view name) {
  // The NUL matters because names are passed on as C strings: "a", NUL, "b" would reach the system
  // as "a" and touch another entry.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Why `name` in the folder could not be opened as a folder: ELOOP for a link, ENOTDIR for
// anything else that is no folder, else the open's own error.
int why_not_dir(int parent, const char* name, int error) {
  struct stat st;
  // An open with O_DIRECTORY and O_NOFOLLOW can report ENOTDIR for a link too, so only this look
  // tells the two apart. If the entry has gone meanwhile, the open's error stands.
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return error;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return error;
}

// The folder at the path, its last step never a link. -1 with errno (ELOOP for a link).
int open_dir(const std::string& dir) {
  int fd;
  // O_NOFOLLOW concerns the last step alone; links earlier in the path are followed.
  do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  const int e = errno;
  struct stat st;
  // A real folder that would not open keeps the open's error, such as EACCES. The error was saved
  // first because lstat may change errno.
  if (::lstat(dir.c_str(), &st) == 0) errno = S_ISLNK(st.st_mode) ? ELOOP : (S_ISDIR(st.st_mode) ? e : ENOTDIR);
  else errno = e;
  return -1;
}

// The entry's own status, a link not followed; false with errno.
bool entry_stat(int dfd, std::string_view name, struct stat& st) {
  // Checked before the call because a name like "a/b" or ".." would lead out of the folder. `st`
  // is filled only when the result is true.
  if (!plain_name(name)) {
    errno = EINVAL;
    return false;
  }
  return ::fstatat(dfd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Makes each prefix in turn: "/a/b" gives "/a", then "/a/b". The search starts at 1 so that a
// leading slash is not taken for an empty name. Results are ignored, since a folder that exists
// fails with EEXIST; a real failure shows when own_dir opens the base.
void make_parents(const std::string& path) {
  std::size_t i = 1;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    ::mkdir(path.substr(0, j).c_str(), 0777);
    i = j + 1;
  }
}

}  // namespace

// Walks `rel` step by step, holding the descriptor of the folder reached so far and opening the
// next one relative to it. A folder already passed cannot be swapped for a link to divert the rest
// of the walk. Empty steps are skipped, so "a//b" equals "a/b", and an empty `rel` gives the base
// itself.
std::optional<std::string> own_dir(const std::string& base, std::string_view rel, bool make) {
  if (make) make_parents(base);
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
      // EEXIST is no failure: another thread or process may have made the entry since the first
      // open. The second open decides whether it is a real folder.
      if (::mkdirat(fd, step.c_str(), 0777) != 0 && errno != EEXIST) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return std::nullopt;
      }
      next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      // Needs the parent's descriptor, so it comes before the close.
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
  // On success the stream owns the descriptor and closedir closes it; only the failure path closes
  // it by hand. Until then `fd` still serves for fstatat.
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
    // An entry removed since readdir returned it fails here and is simply left out.
    if (::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    out.push_back({std::string(name), static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
  }
  ::closedir(d);
  return out;
}

bool remove_own(const std::string& dir, std::string_view name) {
  Fd d(open_dir(dir));
  if (d.fd < 0) return false;
  struct stat st;
  if (!entry_stat(d.fd, name, st)) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = stored::kNotAFile;
    return false;
  }
  // Between the look and the removal a link could take the name: unlinkat removes the link
  // itself, never what it points to.
  return ::unlinkat(d.fd, std::string(name).c_str(), 0) == 0;
}

bool remove_own_dir(const std::string& base, std::string_view rel) {
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  // "cache/images" splits into "cache" and "images"; "cache" alone has an empty upper part, so its
  // parent is the base. An empty `rel` leaves an empty last name, which entry_stat refuses with
  // EINVAL, so the base itself is not removed.
  const std::size_t slash = rel.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  const std::string_view up = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
  // Not made when missing: a removal must not create the parents of what it looks for.
  const auto parent = own_dir(base, up, false);
  if (!parent) return false;
  // Opened without O_NOFOLLOW, unlike open_dir, because the parent may be the base, which is
  // allowed to be a link.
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
  struct stat st;
  // The order counts: `st` holds nothing to read until entry_stat has succeeded.
  return d.fd >= 0 && entry_stat(d.fd, name, st) && S_ISREG(st.st_mode);
}

bool write_own(const std::string& dir, std::string_view name, std::string_view bytes) {
  {
    Fd d(open_dir(dir));
    if (d.fd < 0) return false;
    struct stat st;
    // Goes on for a regular file or a free name (ENOENT). A name that is not plain gives EINVAL
    // and ends below, before it is joined to the path.
    if (entry_stat(d.fd, name, st)) {
      if (!S_ISREG(st.st_mode)) {
        errno = stored::kNotAFile;
        return false;
      }
    } else if (errno != ENOENT) {
      return false;
    }
  }
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return write_atomic(path, bytes);
}

int create_own(const std::string& dir, std::string_view name, unsigned mode) {
  Fd d(open_dir(dir));
  if (d.fd < 0) return -1;
  if (!plain_name(name)) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  // O_EXCL makes the test and the creation one step, so no look is needed first, and even a link
  // that points nowhere counts as taken. The caller owns the descriptor returned.
  do fd = ::openat(d.fd, std::string(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode));
  while (fd < 0 && errno == EINTR);
  return fd;
}

int open_own(const std::string& dir, std::string_view name) {
  Fd d(open_dir(dir));
  if (d.fd < 0) return -1;
  if (!plain_name(name)) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  // Without O_NONBLOCK, opening a pipe that has no writer would wait for one. The flag is taken
  // off again once the entry is known to be a regular file.
  do fd = ::openat(d.fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) errno = stored::kNotAFile;  // a link: not one of ours
    return -1;
  }
  struct stat st;
  // Looks at the descriptor, not the name, so the file checked is the very one that will be read.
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
  if (d.fd < 0) return false;
  struct stat st;
  if (!entry_stat(d.fd, from, st)) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = stored::kNotAFile;
    return false;
  }
  // `st` is reused, the source having been judged already. When both names are the same, both
  // looks pass and the rename succeeds without changing anything.
  if (entry_stat(d.fd, to, st)) {
    if (!S_ISREG(st.st_mode)) {
      errno = stored::kNotAFile;
      return false;
    }
  } else if (errno != ENOENT) {
    return false;
  }
  return ::renameat(d.fd, std::string(from).c_str(), d.fd, std::string(to).c_str()) == 0;
}

bool rename_new(const std::string& from, const std::string& to) {
  // The kernel tests the name and moves the file in one step; a separate look would leave a gap in
  // which the name could be taken.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link is never made over a name that is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool stale_temporary(std::string_view name, const std::function<bool(std::string_view)>& of_name) {
  constexpr std::string_view kTail = ".tmp";
  // A quick refusal by length, which also guarantees that the rest has at least 18 characters, so
  // the index 17 from its end is valid.
  if (name.size() < 1 + kTail.size() + 18 || name.front() != '.' || !name.ends_with(kTail)) return false;
  std::string_view rest = name.substr(1, name.size() - 1 - kTail.size());
  // ".<name>.<pid>.<salt>": the salt, 16 hex digits.
  if (rest.size() < 17 || rest[rest.size() - 17] != '.') return false;
  for (char c : rest.substr(rest.size() - 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  // For ".a.png.42.0123456789abcdef.tmp" this leaves "a.png.42". The last dot then parts the pid
  // 42 from "a.png", which may hold dots of its own.
  rest.remove_suffix(17);
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == rest.size()) return false;
  long pid = 0;
  for (char c : rest.substr(dot + 1)) {
    // The bound is tested before each multiplication, so the number stays at most 10000000009,
    // which fits a 64-bit long.
    if (c < '0' || c > '9' || pid > 1'000'000'000) return false;
    pid = pid * 10 + (c - '0');
  }
  // This process's own temporary is a write still under way.
  if (pid == static_cast<long>(::getpid())) return false;
  return of_name(rest.substr(0, dot));
}

}  // namespace platform
