// The whole program under Xvfb: it starts on a local page standing in for the service, the
// page's bindings answer, links to other sites go to the desktop's browser, a second start
// forwards its link over the datagram socket, and SIGTERM ends it cleanly.
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "shell_harness.hpp"
#include "support/test_server.hpp"

namespace {

using shell_harness::Shell;
using shell_harness::WaitUntil;
using shell_harness::World;
using testing_support::Reply;
using testing_support::TestServer;

// The page checks the bridge from inside and posts what it saw to /report.
const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Onmira</title></head>
<body>
<a id="out" href="https://other.example/page" target="_blank">dehors</a>
<a id="own" href="/own" target="_blank">chez nous</a>
<a id="sub" href="http://sub.127.0.0.1/x" target="_blank">sous-domaine</a>
<script>
function report(r) { fetch('/report', {method: 'POST', body: JSON.stringify(r)}); }
window.addEventListener('load', async function () {
  var r = {};
  r.bound = ['openExternal', 'setFullscreen'].map(function (n) { return typeof window[n]; });
  try { r.ext = await window.openExternal('https://example.org/a?b=1'); } catch (e) { r.ext = 'rejected'; }
  try { r.extNumber = await window.openExternal(5); } catch (e) { r.extNumber = 'rejected'; }
  try { r.extFile = await window.openExternal('file:///etc/passwd'); } catch (e) { r.extFile = 'rejected'; }
  try { r.full = await window.setFullscreen(true); } catch (e) { r.full = 'rejected'; }
  document.getElementById('own').click();
  document.getElementById('out').click();
  r.stillHere = location.pathname;
  r.omPlayback = !!(window.AudioContext && window.AudioContext.__omPlayback);
  try {
    var ctx = new AudioContext();
    ctx.createMediaElementSource(document.createElement('audio'));
    r.fx = 'allowed';
  } catch (e) { r.fx = e.name + ': ' + e.message; }
  r.bar = !!document.getElementById('om-custom-bar');
  report(r);
});
</script></body></html>)";

// True when the process has a handler of its own for SIGTERM (its SigCgt mask).
bool CatchesSigterm(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

// How many links the shell's log says it opened.
std::size_t Openings(const std::string& log) {
  std::size_t n = 0;
  for (std::size_t at = log.find("[DeepLink] Opening "); at != std::string::npos;
       at = log.find("[DeepLink] Opening ", at + 1))
    ++n;
  return n;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OM_NEED_DISPLAY();
    server_.on("GET", "/", Reply::text(kPage, 200, "text/html"));
    server_.on("POST", "/report", Reply::text("ok"));
  }
  std::string Report() {
    auto r = server_.last("/report");
    return r ? r->body : "";
  }
  TestServer server_;
};

TEST_F(ShellTest, StartsBridgesForwardsAndStops) {
  World world(server_.origin());
  Shell first(world, {"--no-audio-fx", "--safe-mode"}, "first.log");
  ASSERT_GT(first.pid(), 0);
  // The update check cannot reach an https service here: the main window opens on the
  // service's page after the splash.
  ASSERT_TRUE(WaitUntil([&] { return !Report().empty(); })) << first.Log();
  std::string r = Report();
  EXPECT_NE(r.find(R"("bound":["function","function"])"), std::string::npos) << r;
  EXPECT_NE(r.find(R"("ext":null)"), std::string::npos) << r;
  EXPECT_NE(r.find(R"("extNumber":null)"), std::string::npos) << r;
  EXPECT_NE(r.find(R"("extFile":null)"), std::string::npos) << r;
  EXPECT_NE(r.find(R"("full":null)"), std::string::npos) << r;
  EXPECT_NE(r.find(R"("stillHere":"/")"), std::string::npos) << r;
  EXPECT_NE(r.find(R"("omPlayback":true)"), std::string::npos) << r;
  EXPECT_NE(r.find(R"x("fx":"NotSupportedError: Traitement audio désactivé (--no-audio-fx)")x"),
            std::string::npos) << r;
  EXPECT_NE(r.find(R"("bar":true)"), std::string::npos) << r;
  // The https address and the foreign link went to the browser, one argument each; the file
  // address, the number and the service's own link did not. Each starts a browser of its own,
  // so they may write in either order.
  auto opened = [&] {
    std::vector<std::string> lines;
    std::istringstream in(world.opened());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  ASSERT_TRUE(WaitUntil([&] { return opened().size() >= 2; })) << world.opened();
  EXPECT_EQ(opened(), (std::vector<std::string>{"1:https://example.org/a?b=1",
                                                "1:https://other.example/page"}))
      << world.opened();
  std::string log = first.Log();
  EXPECT_NE(log.find("[WARN ] Lien externe refusé (seuls http, https et mailto sont ouverts)"),
            std::string::npos) << log;
  EXPECT_NE(log.find("[INFO ] [Audio] Traitement Web Audio désactivé (ONMIRA_NO_AUDIO_FX)."),
            std::string::npos) << log;
  EXPECT_EQ(server_.count("GET", "/own"), 0u);

  struct stat st{};
  ASSERT_EQ(stat(world.path("run/on-mira-deep-link.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto reports = [&] {
    std::size_t n = 0;
    for (const auto& q : server_.requests()) n += q.path == "/report";
    return n;
  };
  // A second start hands its link over and ends; the first one opens it.
  Shell second(world, {"on-mira://track/abc%20d"}, "second.log");
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_NE(second.Log().find("Onmira is already running."), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return server_.last("/").has_value() &&
                                     server_.last("/")->query == "play=abc%20d"; }));
  EXPECT_NE(first.Log().find("[DeepLink] Opening " + server_.origin() + "/?play=abc%20d"),
            std::string::npos);
  // The opened link's page reports too. Its report is awaited here: arriving late, after the
  // count below, it would pass for the next instance's and that one would be signalled before
  // its handlers are in place.
  ASSERT_TRUE(WaitUntil([&] { return reports() >= 2; })) << first.Log();
  Shell third(world, {}, "third.log");
  EXPECT_EQ(third.Wait(), 0);

  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0) << first.Log();
  EXPECT_NE(stat(world.path("run/on-mira-deep-link.sock").c_str(), &st), 0);
  // The lock is free again: a new start runs as the first instance. It is signalled once its
  // page has reported, so its handlers are in place however slowly it started.
  const std::size_t before = reports();
  Shell again(world, {}, "again.log");
  ASSERT_TRUE(WaitUntil([&] { return reports() > before; })) << again.Log();
  EXPECT_EQ(again.Wait(100), -1);
  again.Signal(SIGINT);
  EXPECT_EQ(again.Wait(), 0);
}

// Writes datagrams to the shell's link socket the way a busy sender does: as fast as the kernel
// takes them, waiting for room whenever the shell's queue (a few datagrams) is full.
class LinkSender {
 public:
  explicit LinkSender(const std::string& path)
      : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~LinkSender() {
    if (fd_ >= 0) close(fd_);
  }
  // False when the datagram could not be queued before the deadline.
  bool Send(const std::string& text, std::chrono::steady_clock::time_point deadline) {
    while (connected_) {
      if (send(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) return true;
      if (errno != EAGAIN && errno != EINTR) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
    return false;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// A link's id is at most 256 bytes, three times that encoded: only a long service origin (a
// path on the test's server) makes addresses as long as the message limit of 2047 bytes. Those
// up to the limit reach the running shell whole; a longer one is not sent at all, and one sent
// anyway is not opened.
TEST_F(ShellTest, LongLinksReachTheRunningShellWhole) {
  const std::string base = "/" + std::string(1400 - server_.origin().size() - 8, 'p');
  const std::string prefix = server_.origin() + base + "/?play=";
  ASSERT_EQ(prefix.size(), 1400u);
  server_.on_prefix("GET", base, [](const testing_support::Request&) {
    return Reply::text("<!DOCTYPE html><title>Onmira</title>", 200, "text/html");
  });
  // The encoded id of `bytes` bytes: spaces ("%20") and, to make up the rest, letters.
  auto id = [](std::size_t bytes) {
    std::string out(bytes % 3, 'a');
    for (std::size_t i = 0; i < bytes / 3; ++i) out += "%20";
    return out;
  };
  auto opened = [&](const std::string& encoded) {
    for (const auto& q : server_.requests())
      if (q.path == base + "/" && q.query == "play=" + encoded) return true;
    return false;
  };
  World world(server_.origin() + base);
  Shell first(world, {}, "first.log");
  ASSERT_TRUE(WaitUntil([&] { return server_.count("GET", base) > 0; })) << first.Log();

  int n = 0;
  for (std::size_t length : {1500u, 2047u}) {
    std::string encoded = id(length - prefix.size());
    ASSERT_EQ((prefix + encoded).size(), length);
    Shell second(world, {"on-mira://track/" + encoded}, "second" + std::to_string(++n) + ".log");
    EXPECT_EQ(second.Wait(), 0) << second.Log();
    EXPECT_TRUE(WaitUntil([&] { return opened(encoded); }))
        << length << " bytes\n" << first.Log();
  }
  // One byte over: the later start still ends as usual, but sends nothing.
  // Datagrams arrive in order, so once the next link has been opened the long one would have
  // been logged before it.
  std::string over = id(2048 - prefix.size());
  Shell third(world, {"on-mira://track/" + over}, "third.log");
  EXPECT_EQ(third.Wait(), 0);
  EXPECT_NE(third.Log().find("Onmira is already running."), std::string::npos) << third.Log();
  // Another sender may write a longer datagram itself: it is dropped whole, not opened cut
  // at the limit.
  LinkSender sender(world.path("run/on-mira-deep-link.sock"));
  ASSERT_TRUE(sender.Send(prefix + over, std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  Shell fourth(world, {"on-mira://track/court"}, "fourth.log");
  EXPECT_EQ(fourth.Wait(), 0);
  ASSERT_TRUE(WaitUntil([&] { return opened("court"); })) << first.Log();
  EXPECT_FALSE(opened(over));
  std::string log = first.Log();
  EXPECT_EQ(Openings(log), 3u) << log;
}

// 20,000 links written as fast as the shell takes them, then a link sent by a later start as a
// user would: the shell keeps up with the flood instead of opening a page per link, so the
// flood is over soon and the user's link, sent after it, is the page shown.
TEST_F(ShellTest, ALinkSentAfterAFloodIsOpened) {
  server_.on_prefix("GET", "/", [](const testing_support::Request&) {
    return Reply::text("<!DOCTYPE html><title>Onmira</title>", 200, "text/html");
  });
  World world(server_.origin());
  Shell first(world, {}, "first.log");
  ASSERT_TRUE(WaitUntil([&] { return server_.count("GET", "/") > 0; })) << first.Log();
  LinkSender sender(world.path("run/on-mira-deep-link.sock"));
  const std::string prefix = server_.origin() + "/?play=";
  // A ceiling for a loaded machine; a shell that opens each link takes minutes there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int sent = 0;
  while (sent < 20000 && sender.Send(prefix + "flood-" + std::to_string(sent), deadline)) ++sent;
  ASSERT_EQ(sent, 20000) << "the flood was still being written at the ceiling";

  Shell second(world, {"on-mira://track/after-the-flood"}, "second.log");
  EXPECT_EQ(second.Wait(), 0) << second.Log();
  const std::string last = "[DeepLink] Opening " + prefix + "after-the-flood";
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& q : server_.requests())
      if (q.path == "/" && q.query == "play=after-the-flood") return true;
    return false;
  })) << "the link sent after the flood was not opened";
  // The flood was opened as a few of its links, and the user's link was the last one opened.
  std::string log = first.Log();
  EXPECT_LT(Openings(log), 1000u);
  EXPECT_EQ(log.rfind("[DeepLink] Opening "), log.rfind(last));
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

// Resident bytes of a process, from /proc (0 when it cannot be read).
std::size_t Resident(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::size_t size = 0, pages = 0;
  statm >> size >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The page tells the shell what plays thousands of times every few milliseconds: only the
// newest of each is wanted, so the shell keeps its size. (The page's own process grows and
// shrinks with the garbage the page makes; that is the page's.)
TEST_F(ShellTest, APresenceFloodKeepsTheShellItsSize) {
  server_.on("GET", "/", Reply::text(R"(<!DOCTYPE html><html><body><script>
var n = 0;
function flood() {
  for (var i = 0; i < 2000; ++i, ++n) {
    updatePresence({title: 'Titre ' + n, artist: 'Artiste', thumbnail: '', playing: n % 2 === 0,
                    currentTime: n % 300, duration: 300});
    playbackState({playing: n % 3 === 0, currentTime: n % 300, duration: 300});
    setParty({partyId: 'fête-' + n, partyMax: 8, partySize: 1 + n % 8, joinSecret: 's' + n});
  }
}
window.addEventListener('load', function () {
  setInterval(flood, 5);
  fetch('/flooding');
});
</script></body></html>)", 200, "text/html"));
  server_.on("GET", "/flooding", Reply::text("ok"));
  World world(server_.origin());
  // AddressSanitizer holds freed memory back up to its quarantine's size (256 MiB unless told);
  // a small one leaves only what the shell itself keeps to be measured.
  const char* asan = std::getenv("ASAN_OPTIONS");
  world.env()["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":quarantine_size_mb=8";
  Shell shell(world, {}, "shell.log");
  ASSERT_TRUE(WaitUntil([&] { return server_.count("GET", "/flooding") > 0; })) << shell.Log();
  // The first seconds of the flood fill what the shell caches; its size is followed from there.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const std::size_t start = Resident(shell.pid());
  ASSERT_GT(start, 0u);
  std::size_t peak = start;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end && peak - start < (std::size_t{200} << 20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    peak = std::max(peak, Resident(shell.pid()));
  }
  EXPECT_LT(peak - start, std::size_t{50} << 20)
      << (start >> 20) << " MiB at the start, " << (peak >> 20) << " MiB at the peak";
  // Still the shell's: it answers the end as always.
  ASSERT_EQ(shell.Wait(0), -1) << shell.Log();
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.Wait(), 0);
}

TEST_F(ShellTest, NoDisplayIsAFailedStart) {
  World world(server_.origin());
  world.env()["GDK_BACKEND"] = "x11";
  world.env()["DISPLAY"] = ":4093";
  world.env()["WAYLAND_DISPLAY"] = "/nonexistent/wayland-0";
  Shell shell(world, {}, "shell.log");
  EXPECT_EQ(shell.Wait(), 1) << shell.Log();
  EXPECT_NE(shell.Log().find("Onmira n'a pas pu ouvrir sa fenêtre"), std::string::npos) << shell.Log();
}

TEST_F(ShellTest, SigtermDuringTheSplashTearsDown) {
  World world(server_.origin());
  Shell shell(world, {}, "shell.log");
  // Signalled once it catches SIGTERM, which it does only once its window exists.
  ASSERT_TRUE(WaitUntil([&] { return CatchesSigterm(shell.pid()); })) << shell.Log();
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.Wait(), 0) << shell.Log();
  EXPECT_FALSE(g_file_test(world.path("run/on-mira-deep-link.sock").c_str(), G_FILE_TEST_EXISTS));
  // The main window never opened: the splash was still up.
  EXPECT_EQ(server_.count("GET", "/"), 0u);
}

}  // namespace
