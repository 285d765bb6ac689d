// Linked into every test program: when a signal ends one, standard error says which signal it
// was and, when a process sent it, which one (with its command line and its parent's), before
// the program ends as the signal would have ended it. The test runner only says "terminated"
// or "killed", and a signal sent by another process of the run cannot be traced afterwards.
// Only signals whose action is still the default one at start are watched: an ignored signal
// stays ignored, and a handler the code under test installs later replaces this one.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace {

struct Watched {
  int number;
  const char* name;
};
constexpr Watched kWatched[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},
                                {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"},
                                {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}};

// Everything below runs in the handler: only write, open, read and close, no allocation.
void put(const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = write(2, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}
void put(const char* text) { put(text, strlen(text)); }
void put_number(long value) {
  char buf[24];
  int at = sizeof buf;
  bool negative = value < 0;
  unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do buf[--at] = static_cast<char>('0' + v % 10); while ((v /= 10) && at > 1);
  if (negative) buf[--at] = '-';
  put(buf + at, sizeof buf - at);
}

// Reads at most `size` bytes of /proc/<pid>/<what>; the count read, 0 when none.
size_t read_proc(long pid, const char* what, char* out, size_t size) {
  char path[64] = "/proc/";
  size_t at = strlen(path);
  char digits[24];
  int n = 0;
  do digits[n++] = static_cast<char>('0' + pid % 10); while ((pid /= 10) && n < 23);
  while (n > 0) path[at++] = digits[--n];
  path[at++] = '/';
  for (const char* w = what; *w && at < sizeof path - 1; ++w) path[at++] = *w;
  path[at] = '\0';
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t got = 0;
  while (got < size) {
    ssize_t r = read(fd, out + got, size - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  return got;
}

// "pid (command line)", or "pid (gone)" once the process has ended.
void put_process(long pid) {
  put_number(pid);
  char cmd[512];
  size_t n = read_proc(pid, "cmdline", cmd, sizeof cmd);
  for (size_t i = 0; i < n; ++i)
    if (cmd[i] == '\0') cmd[i] = ' ';
  while (n > 0 && cmd[n - 1] == ' ') --n;
  put(" (");
  if (n > 0) put(cmd, n);
  else put("gone");
  put(")");
}

// The parent's id from /proc/<pid>/stat (the field after the command's closing parenthesis).
long parent_of(long pid) {
  char stat[512];
  size_t n = read_proc(pid, "stat", stat, sizeof stat - 1);
  size_t at = n;
  while (at > 0 && stat[at - 1] != ')') --at;
  if (at == 0 || at + 3 > n) return -1;
  at += 3;  // ") S "
  long ppid = 0;
  bool any = false;
  for (; at < n && stat[at] >= '0' && stat[at] <= '9'; ++at, any = true) ppid = ppid * 10 + (stat[at] - '0');
  return any ? ppid : -1;
}

void report(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  const char* name = "?";
  for (const Watched& w : kWatched)
    if (w.number == sig) name = w.name;
  put("\n*** Test program ");
  put_number(getpid());
  put(" ended by ");
  put(name);
  put(" (");
  put_number(sig);
  put(")");
  // A signal a process sent carries its id; the kernel's (a pipe without reader) does not.
  if (info && info->si_code <= 0) {
    const long sender = info->si_pid;
    if (sender == getpid()) {
      put(", raised by the program itself");
    } else {
      put(", sent by process ");
      put_process(sender);
      const long parent = parent_of(sender);
      if (parent > 0) {
        put(", child of ");
        put_process(parent);
      }
    }
  }
  put("\n");
  errno = saved;
  // The action is back to the default one (SA_RESETHAND): the signal, raised again, ends the
  // program once this handler returns, with the status the runner expects of it.
  raise(sig);
}

struct Install {
  Install() {
    for (const Watched& w : kWatched) {
      struct sigaction old{};
      if (sigaction(w.number, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
          old.sa_handler != SIG_DFL)
        continue;
      struct sigaction act{};
      act.sa_sigaction = report;
      act.sa_flags = SA_SIGINFO | SA_RESETHAND;
      sigemptyset(&act.sa_mask);
      sigaction(w.number, &act, nullptr);
    }
  }
} install;

}  // namespace
