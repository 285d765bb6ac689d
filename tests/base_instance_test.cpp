#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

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
      _exit(!r.other ? 2 : r.delivered ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WEXITSTATUS(st);
  }

 public:
  // Connects the socket to the running instance's listener, as a local peer.
  static bool connect_peer(int c) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = platform::runtime_path("sock");
    std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
    return ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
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
  auto got = rx.recv_timeout(kWaitLimit);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "activate");
  EXPECT_EQ(second_start("on-mira://track/abc\n"), 0);
  got = rx.recv_timeout(kWaitLimit);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "on-mira://track/abc\n");  // byte for byte, trailing line feed kept
  // A text of at most 4096 valid UTF-8 bytes arrives whole; a longer one or broken UTF-8 is
  // refused: nothing reaches the channel, the window still repaints.
  struct Case {
    std::string msg;
    bool delivered;
  } cases[] = {
      {std::string(4094, 'a') + "é", true},
      {std::string(4096, 'z'), true},
      {std::string(4097, 'z'), false},
      {"on-mira://track/" + std::string(100 * 1024, '7'), false},
      {"on-mira://track/\xff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg.size());
    int before = repaints.load();
    // A refused text may end the sending early: the listener closes after 4096 bytes while
    // the messenger is still writing, so only "another instance runs" is certain then.
    if (c.delivered) {
      EXPECT_EQ(second_start(c.msg), 0);
    } else {
      EXPECT_NE(second_start(c.msg), 2);
    }
    EXPECT_TRUE(wait_until([&] { return repaints.load() > before; }, 20ms));
    got = rx.recv_timeout(c.delivered ? std::chrono::milliseconds(kWaitLimit) : 200ms);
    EXPECT_EQ(got.has_value(), c.delivered);
    if (got) { EXPECT_EQ(*got, c.msg); }
  }
  ::close(first.fd);
}

TEST_F(Instance, ASlowPeerHoldsTheListenerForTwoSecondsAtMost) {
  auto first = platform::acquire_instance("activate");
  ASSERT_FALSE(first.other);
  auto [tx, rx] = channel::make<std::string>();
  platform::listen_instances(tx, nullptr);
  // A local peer that writes one byte every 200 ms for 20 s.
  std::atomic<bool> stop{false}, connected{false};
  std::thread slow([&] {
    int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = connect_peer(c);
    connected = true;
    if (ok)
      for (int i = 0; i < 100 && !stop; ++i) {
        if (::send(c, "a", 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(200ms);
      }
    ::close(c);
  });
  // The slow peer is served first: connections are taken in the order they came.
  while (!connected) std::this_thread::yield();
  EXPECT_EQ(second_start("activate"), 0);
  // What the slow peer sent within its time is its message; the link after it comes next.
  std::optional<std::string> got;
  for (int i = 0; i < 3 && got != "activate"; ++i) got = rx.recv_timeout(5s);
  EXPECT_EQ(got, "activate");
  stop = true;
  slow.join();
  ::close(first.fd);
}

// Voluntary switches (each a sleep or a blocking wait) and processor time of the threads of
// this process other than the calling one.
static std::pair<long, double> other_threads() {
  rusage all{}, me{};
  ::getrusage(RUSAGE_SELF, &all);
  ::getrusage(RUSAGE_THREAD, &me);
  auto us = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
  };
  return {all.ru_nvcsw - me.ru_nvcsw, us(all) - us(me)};
}

// A listener whose every accept fails for want of descriptors, then gets them back: 0 when it
// kept calm meanwhile and served the waiting peer afterwards.
static int starved_listener() {
  auto first = platform::acquire_instance("activate");
  auto [tx, rx] = channel::make<std::string>();
  int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = std::min<rlim_t>(lim.rlim_cur, 256);
  ::setrlimit(RLIMIT_NOFILE, &lim);
  // The undefined-behaviour checker checks a thread's type the first time one starts, reading
  // memory through a pipe that a full table would refuse (and then reports a bad type): one
  // thread is started while descriptors remain.
  std::atomic<bool> warmed{false};
  platform::spawn_thread("", [&warmed] { warmed = true; });
  wait_until([&warmed] { return warmed.load(); });
  std::vector<int> filler;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  // One descriptor is left, for the listening socket: the listener's first accept already
  // finds none (a thread blocked in accept would hold one for the connection it waits for).
  ::close(filler.back());
  filler.pop_back();
  platform::listen_instances(tx, nullptr);
  // A peer waits in the backlog, its end kept open so that no descriptor frees meanwhile.
  const bool sent = Instance::connect_peer(c) && ::send(c, "activate", 8, MSG_NOSIGNAL) == 8;
  // A listener retrying at once never sleeps and burns a core; one that waits between its
  // attempts sleeps again and again and uses next to no processor time.
  const auto [slept, ran] = other_threads();
  const bool waited = wait_until([&, slept = slept] { return other_threads().first >= slept + 5; });
  const bool calm = waited && other_threads().second - ran < 50e3 * kTimeScale;
  for (int fd : filler) ::close(fd);
  ::close(c);
  auto got = rx.recv_timeout(kWaitLimit);
  ::close(first.fd);
  if (!sent) return 3;
  if (!calm) return 1;
  return got == "activate" ? 0 : 2;
}

TEST_F(Instance, TheListenerWaitsOutOfDescriptorsAndServesOnceFreed) {
  // In a process of its own: it lowers its descriptor limit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(starved_listener()), ::testing::ExitedWithCode(0), "");
}

TEST_F(Instance, LockedWithoutListenerLosesTheMessage) {
  auto first = platform::acquire_instance("activate");
  ASSERT_FALSE(first.other);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(second_start("activate"), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 2500ms);
  ::close(first.fd);
}

TEST_F(Instance, NamedInstancesRunSideBySide) {
  auto a = platform::acquire_instance("activate");
  ASSERT_FALSE(a.other);
  env_.set("ONMIRA_INSTANCE", "other-name");
  EXPECT_EQ(second_start("activate"), 2);
  ::close(a.fd);
}

TEST_F(Instance, ReleasedLockMakesTheNextStartFirst) {
  auto a = platform::acquire_instance("activate");
  ::close(a.fd);
  EXPECT_EQ(second_start("activate"), 2);
}

// What a user (or another program) left at the lock's path is not ours to take: a pipe, a
// folder, a link or a file with bytes in it is refused at once and left as it was, and the start
// goes on without the guard. Each start runs in a child with a deadline, so that an open that
// blocks on a pipe fails the test instead of hanging it.
TEST_F(Instance, ALockPathNotOursIsRefusedAtOnceAndLeftAlone) {
  namespace fs = std::filesystem;
  const std::string lock = platform::runtime_path("lock");
  write_all(dir_ / "notes.txt", "");
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<bool()> intact;
  } cases[] = {
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       [&] { return fs::is_fifo(fs::symlink_status(lock)); }},
      {"a folder", [&] { fs::create_directories(lock); }, [&] { return fs::is_directory(lock); }},
      {"a link to a user's file", [&] { fs::create_symlink(dir_ / "notes.txt", lock); },
       [&] { return fs::is_symlink(lock) && fs::file_size(dir_ / "notes.txt") == 0; }},
      {"a file with the user's bytes", [&] { write_all(lock, "mine"); }, [&] { return read_all(lock) == "mine"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(lock, ec);
    c.make();
    pid_t pid = fork();
    if (pid == 0) {
      ::alarm(10);  // a blocked open ends the child, and the test fails
      auto r = platform::acquire_instance("activate");
      _exit(r.fd < 0 && !r.other ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_TRUE(c.intact());
  }
  std::error_code ec;
  fs::remove_all(lock, ec);
  // An empty lock file of an earlier run is ours and taken again.
  write_all(lock, "");
  auto first = platform::acquire_instance("activate");
  EXPECT_GE(first.fd, 0);
  EXPECT_FALSE(first.other);
  ::close(first.fd);
}

// Only a socket is replaced at the socket's path: a user's file there stays (the links of a
// second start are then lost, and that is said in the log); an old socket of a crashed run is
// replaced and served.
TEST_F(Instance, AUserFileAtTheSocketPathStays) {
  const std::string sock = platform::runtime_path("sock");
  write_all(sock, "mine");
  auto [tx, rx] = channel::make<std::string>();
  platform::listen_instances(tx, nullptr);
  EXPECT_EQ(read_all(sock), "mine");
  ::unlink(sock.c_str());
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, sock.data(), sock.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);
  auto first = platform::acquire_instance("activate");
  ASSERT_FALSE(first.other);
  platform::listen_instances(tx, nullptr);
  EXPECT_EQ(second_start("activate"), 0);
  auto got = rx.recv_timeout(5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "activate");
  ::close(first.fd);
}
