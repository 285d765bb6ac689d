/*
 * Plays the first program start in the test process and forks a child for each later start, so
 * both sides of the single-instance lock run for real. The child's exit code carries its outcome
 * back, while delivered texts reach the parent through the listener's channel. A test holds the
 * lock by keeping the returned descriptor open.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "support/test_env.hpp"

using namespace testing_support;
using namespace std::chrono_literals;

class Instance : public TestEnv {
 protected:
  // Runs acquire_instance in a child process (a second start) and returns its result code:
  // 0 delivered, 1 other but lost, 2 first instance.
  int second_start(const std::string& msg) {
    pid_t pid = fork();
    if (pid == 0) {
      auto r = platform::acquire_instance(msg);
      // The delivered flag counts only when another instance was found. _exit ends the child
      // without running the exit handlers and buffered output it copied from the test program.
      _exit(!r.other ? 2 : r.delivered ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WEXITSTATUS(st);
  }
};

TEST_F(Instance, SecondStartDeliversItsMessage) {
  auto first = platform::acquire_instance("activate");
  ASSERT_FALSE(first.other);
  ASSERT_GE(first.fd, 0);
  auto [tx, rx] = channel::make<std::string>();
  std::atomic<int> repaints{0};
  platform::listen_instances(tx, [&] { ++repaints; });
  EXPECT_EQ(second_start("activate"), 0);
  auto got = rx.recv_timeout(5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "activate");
  EXPECT_EQ(second_start("on-mira://track/abc\n"), 0);
  got = rx.recv_timeout(5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "on-mira://track/abc\n");  // byte for byte, trailing line feed kept
  // 5000 bytes arrive cut to 4096.
  EXPECT_EQ(second_start(std::string(5000, 'z')), 0);
  got = rx.recv_timeout(5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 4096u);
  // A cut inside a multi-byte character empties the message: only a repaint follows.
  int before = repaints.load();
  // 4095 one-byte letters plus the two bytes of é make 4097, so the cut at 4096 leaves half a
  // character.
  EXPECT_EQ(second_start(std::string(4095, 'a') + "é"), 0);
  for (int i = 0; i < 100 && repaints.load() == before; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GT(repaints.load(), before);
  EXPECT_FALSE(rx.recv_timeout(200ms));
  ::close(first.fd);
}

TEST_F(Instance, LockedWithoutListenerLosesTheMessage) {
  auto first = platform::acquire_instance("activate");
  ASSERT_FALSE(first.other);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(second_start("activate"), 1);
  // A lost message is reported only after a wait of seconds, not at the first failure.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 2500ms);
  ::close(first.fd);
}

TEST_F(Instance, NamedInstancesRunSideBySide) {
  auto a = platform::acquire_instance("activate");
  ASSERT_FALSE(a.other);
  // Set before the fork, so the child inherits the other name while the first lock is still held.
  env_.set("ONMIRA_INSTANCE", "other-name");
  EXPECT_EQ(second_start("activate"), 2);
  ::close(a.fd);
}

TEST_F(Instance, ReleasedLockMakesTheNextStartFirst) {
  auto a = platform::acquire_instance("activate");
  ::close(a.fd);
  EXPECT_EQ(second_start("activate"), 2);
}
