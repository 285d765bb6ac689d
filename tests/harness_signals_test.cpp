// The test programs' signal report: a test program that another process signals says on
// standard error which signal ended it and who sent it, and still ends by that signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

// A copy of this program (forked: it has the report installed) that a shell it starts
// signals; what it wrote to standard error and how it ended.
struct Ended {
  std::string err;
  int status = 0;
};
Ended SignalledByAnother(int sig) {
  int err[2];
  EXPECT_EQ(pipe(err), 0);
  Ended out;
  pid_t child = fork();
  if (child == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    // The sender stays a while after its signal, so that its command line can still be read.
    const std::string script = "kill -" + std::to_string(sig) + " " + std::to_string(getpid()) + "; sleep 2";
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t killer = 0;
    if (posix_spawnp(&killer, "sh", &quiet, nullptr, const_cast<char**>(argv), environ) != 0) _exit(3);
    sigset_t none;
    sigemptyset(&none);
    for (int i = 0; i < 200; ++i) sigsuspend(&none);
    _exit(4);
  }
  close(err[1]);
  char buf[4096];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) out.err.append(buf, static_cast<size_t>(n));
  close(err[0]);
  waitpid(child, &out.status, 0);
  return out;
}

TEST(SignalReport, NamesTheSignalAndItsSenderAndEndsByIt) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Ended e = SignalledByAnother(sig);
    ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status << "\n" << e.err;
    EXPECT_EQ(WTERMSIG(e.status), sig);
    const std::string name = sig == SIGTERM ? "SIGTERM (15)" : "SIGHUP (1)";
    EXPECT_NE(e.err.find(" ended by " + name + ", sent by process "), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("(sh -c kill -" + std::to_string(sig) + " "), std::string::npos) << e.err;
    EXPECT_NE(e.err.find(", child of "), std::string::npos) << e.err;
  }
}

}  // namespace
