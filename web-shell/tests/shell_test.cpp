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
#include <atomic>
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
  EXPECT_LT(peak - start, static_cast<std::size_t>((50 << 20) * testing_support::kMemoryScale))
      << (start >> 20) << " MiB at the start, " << (peak >> 20) << " MiB at the peak";
  // Still the shell's: it answers the end as always.
  ASSERT_EQ(shell.Wait(0), -1) << shell.Log();
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.Wait(), 0);
}

// The page asks what the settings files hold and saves through them.
const char* kFilesPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Onmira</title></head>
<body><script>
function report(r) { fetch('/report', {method: 'POST', body: JSON.stringify(r)}); }
async function settle(p) { try { return {ok: await p}; } catch (e) { return {err: e}; } }
window.addEventListener('load', async function () {
  var r = {};
  var list = await settle(omPluginsList());
  r.list = list.ok ? [list.ok.enabled, list.ok.plugins.length] : list;
  r.off = await settle(omPluginsSetEnabled('*', false));
  r.state = await settle(omTuiLinkState());
  r.save = await settle(omTuiLinkSave('F'.repeat(64), '7', 'zoé'));
  report(r);
});
</script></body></html>)";

bool IsFifo(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Pipes in place of plugins.json, tui-session.json and the single-instance lock, and then a
// user's file at the link socket's path: the shell starts, answers every call of its page, quits
// on SIGTERM, says why it runs without the guard or the socket, and leaves each as it was.
TEST_F(ShellTest, PipesInPlaceOfItsFilesNeitherFreezeNorAreReplaced) {
  server_.on("GET", "/", Reply::text(kFilesPage, 200, "text/html"));
  World world(server_.origin());
  const std::string folder = world.path("config/on-mira");
  g_mkdir_with_parents(folder.c_str(), 0700);
  const std::string lock = world.path("run/on-mira.lock");
  const std::vector<std::string> pipes = {folder + "/plugins.json", folder + "/tui-session.json", lock};
  for (const std::string& p : pipes) ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << p;
  const std::string sock = world.path("run/on-mira-deep-link.sock");
  struct Start {
    const char* log_name;
    const char* told;
  } starts[] = {{"first.log", "Verrou d'instance unique inutilisable ("},
                {"second.log", "Liens entre instances indisponibles ("}};
  for (const Start& start : starts) {
    SCOPED_TRACE(start.log_name);
    if (start.log_name == std::string("second.log")) {
      ASSERT_EQ(unlink(lock.c_str()), 0);
      testing_support::write_all(sock, "mine");
    }
    const std::size_t reports = server_.count("POST", "/report");
    Shell shell(world, {"--no-audio-fx", "--safe-mode"}, start.log_name);
    ASSERT_TRUE(WaitUntil([&] { return server_.count("POST", "/report") > reports; }, 60000)) << shell.Log();
    EXPECT_EQ(Report(), R"({"list":[true,0],"off":{"err":"Impossible d'enregistrer le réglage"},)"
                        R"("state":{"ok":null},"save":{"err":false}})");
    shell.Signal(SIGTERM);
    EXPECT_EQ(shell.Wait(20000), 0) << shell.Log();
    const std::string log = shell.Log();
    EXPECT_NE(log.find("plugins.json illisible (ce n'est pas un fichier ordinaire)"), std::string::npos) << log;
    EXPECT_NE(log.find(start.told), std::string::npos) << log;
  }
  for (const std::string& p : {pipes[0], pipes[1]}) EXPECT_TRUE(IsFifo(p)) << p;
  EXPECT_EQ(testing_support::read_all(sock), "mine");
}

// The settings files kept in a dotfiles folder and linked into place, and a link to the user's
// notes where the old writer put its temporary: the saves go to the links' targets, which keep
// their mode; the links stay links; the notes and a user's own *.tmp beside the files are
// untouched, and the token is written nowhere else.
TEST_F(ShellTest, SavesGoThroughLinksAndLeaveTheUsersFilesAlone) {
  server_.on("GET", "/", Reply::text(kFilesPage, 200, "text/html"));
  World world(server_.origin());
  const std::string folder = world.path("config/on-mira");
  const std::string dots = world.path("home/dots");
  g_mkdir_with_parents(folder.c_str(), 0700);
  g_mkdir_with_parents(dots.c_str(), 0700);
  using testing_support::read_all;
  using testing_support::write_all;
  write_all(dots + "/plugins.json", "{}");
  write_all(dots + "/session.json", "");
  chmod((dots + "/session.json").c_str(), 0640);
  write_all(dots + "/notes.txt", "mes notes");
  chmod((dots + "/notes.txt").c_str(), 0644);
  write_all(folder + "/plugins.json.tmp", "à moi");
  ASSERT_EQ(symlink("../../home/dots/plugins.json", (folder + "/plugins.json").c_str()), 0);
  ASSERT_EQ(symlink("../../home/dots/session.json", (folder + "/tui-session.json").c_str()), 0);
  ASSERT_EQ(symlink((dots + "/notes.txt").c_str(), (folder + "/tui-session.json.tmp").c_str()), 0);
  Shell shell(world, {"--no-audio-fx", "--safe-mode"}, "shell.log");
  ASSERT_TRUE(WaitUntil([&] { return !Report().empty(); }, 60000)) << shell.Log();
  EXPECT_EQ(Report(), R"({"list":[true,0],"off":{"ok":true},"state":{"ok":null},"save":{"ok":true}})");
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.Wait(20000), 0) << shell.Log();
  auto is_link = [](const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };
  for (const char* name : {"plugins.json", "tui-session.json", "tui-session.json.tmp"})
    EXPECT_TRUE(is_link(folder + "/" + name)) << name;
  EXPECT_NE(read_all(dots + "/plugins.json").find("\"enabled\": false"), std::string::npos)
      << read_all(dots + "/plugins.json");
  EXPECT_NE(read_all(dots + "/session.json").find(std::string(64, 'F')), std::string::npos);
  EXPECT_EQ(testing_support::file_mode(dots + "/session.json"), 0640u);
  EXPECT_EQ(read_all(dots + "/notes.txt"), "mes notes");
  EXPECT_EQ(testing_support::file_mode(dots + "/notes.txt"), 0644u);
  EXPECT_EQ(read_all(folder + "/plugins.json.tmp"), "à moi");
  // Only the files the saves meant: no temporary of ours is left in either folder.
  for (const std::string& d : {folder, dots}) {
    GDir* dir = g_dir_open(d.c_str(), 0, nullptr);
    ASSERT_TRUE(dir);
    while (const char* n = g_dir_read_name(dir)) EXPECT_NE(n[0], '.') << d << "/" << n;
    g_dir_close(dir);
  }
}

// What a page may run to reach the shell past its bindings: the channel the bindings post on
// is the name of the queue object they share, without its last letter.
const char* kBypassJs = R"(
var queueName = Object.getOwnPropertyNames(window).filter(function (n) {
  return /^om[0-9a-f]{32}q$/.test(n);
})[0];
// Looked up at each call: the shell may have given the page a new one.
function direct(name, args) {
  try {
    var channel = window.webkit.messageHandlers[queueName.slice(0, -1)];
    return channel.postMessage(name + '\n' + JSON.stringify(args));
  } catch (e) {
    return Promise.reject(e);
  }
}
function report(r) { fetch('/report', {method: 'POST', body: JSON.stringify(r)}); }
)";

// Peak resident bytes since the last reset (VmHWM), and its reset to what is resident now.
std::size_t PeakResident(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) << 10;
  return 0;
}
bool ResetPeak(pid_t pid) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

// Every bound function with arguments a page might send, call `n` of a flood. (The functions
// that start programs or open dialogs have tests of their own.)
const char* kFloodJs = R"(
function floodArgs(name, n) {
  switch (name) {
    case 'updatePresence': return [{title: 'Titre ' + n, artist: 'Artiste', thumbnail: '',
                                    playing: n % 2 === 0, currentTime: n % 300, duration: 300}];
    case 'playbackState': return [{playing: n % 3 === 0, currentTime: n % 300, duration: 300}];
    case 'setParty': return [{partyId: 'fête-' + n, partyMax: 8, partySize: 1 + n % 8,
                              joinSecret: 's' + n}];
    case 'omTraySync': return [{playing: n % 2 === 0, title: 'Titre ' + n, artist: 'Artiste'}];
    case 'setFullscreen': return [n % 2 === 0];
    case 'omTuiLinkSave': return ['0123456789abcdef0123456789abcdef', 'u' + n, 'Nom ' + n];
    case 'omPluginsSetEnabled': return ['p' + (n % 10) + '.js', n % 2 === 0];
    case 'omPluginsSetSafeMode': return [n % 2 === 0];
    case 'omPluginsRemove': return ['absent.js'];
    default: return [];
  }
}
var floodNames = ['updatePresence', 'playbackState', 'clearPresence', 'setParty', 'clearParty',
                  'omTraySync', 'setFullscreen', 'omTuiLinkState', 'omTuiLinkSave',
                  'omPluginsList', 'omPluginsSetEnabled', 'omPluginsSetSafeMode',
                  'omPluginsRemove', 'omPluginsBoot'];
)";

struct Flood {
  const char* name;
  const char* call;  // JavaScript calling function `name` with the array `args`
};

// The page floods every bound function at once, 2,000 calls of each every 5 ms, in one of the
// ways a page can reach the shell; the shell keeps its size whatever the way.
class ShellFloodTest : public ShellTest, public ::testing::WithParamInterface<Flood> {};

TEST_P(ShellFloodTest, KeepsTheShellItsSize) {
  std::string page = std::string("<!DOCTYPE html><html><body><script>") + kBypassJs + kFloodJs +
                     "function call(name, args) {" + GetParam().call + "}" + R"(
var n = 0;
function flood() {
  for (var i = 0; i < 2000; ++i, ++n)
    for (var j = 0; j < floodNames.length; ++j) {
      try { call(floodNames[j], floodArgs(floodNames[j], n)).catch(function () {}); } catch (e) {}
    }
}
window.addEventListener('load', function () {
  setInterval(flood, 5);
  fetch('/flooding');
});
</script></body></html>)";
  server_.on("GET", "/", Reply::text(page, 200, "text/html"));
  server_.on("GET", "/flooding", Reply::text("ok"));
  World world(server_.origin());
  const char* asan = std::getenv("ASAN_OPTIONS");
  world.env()["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":quarantine_size_mb=8";
  Shell shell(world, {}, "shell.log");
  ASSERT_TRUE(WaitUntil([&] { return server_.count("GET", "/flooding") > 0; }, 60000)) << shell.Log();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const std::size_t start = Resident(shell.pid());
  ASSERT_GT(start, 0u);
  const std::size_t bound = static_cast<std::size_t>((50 << 20) * testing_support::kMemoryScale);
  std::size_t peak = start;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end && peak - start < 4 * bound &&
         shell.Wait(0) == -1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    peak = std::max(peak, Resident(shell.pid()));
  }
  EXPECT_LT(peak - start, bound)
      << (start >> 20) << " MiB at the start, " << (peak >> 20) << " MiB at the peak";
  ASSERT_EQ(shell.Wait(0), -1) << shell.Log();
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.Wait(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ShellFloodTest,
    ::testing::Values(
        // The bindings as injected, their shared queue held open before every call so that
        // each one is posted at once.
        Flood{"QueueHeldOpen", "window[queueName].busy = false; window[queueName].wait.length = 0;"
                               "return window[name].apply(window, args);"},
        // The shell's message handler, posted to directly.
        Flood{"DirectPosts", "return direct(name, args);"}),
    [](const ::testing::TestParamInfo<Flood>& info) { return std::string(info.param.name); });

// Hundreds of presence reports posted at once: the shell answers each, but its native side
// hears only a few of them, the last one among them, with the newest arguments.
TEST_F(ShellTest, AReplacedCallCarriesTheNewestArguments) {
  server_.on("GET", "/", Reply::text(std::string("<!DOCTYPE html><html><body><script>") +
                                         kBypassJs + R"(
window.addEventListener('load', async function () {
  var calls = [];
  for (var n = 0; n < 500; ++n)
    calls.push(direct('updatePresence', [{title: n === 499 ? 'Dernier' : 'Titre ' + n,
                                          artist: 'Artiste', playing: true, duration: 300}]));
  var answers = await Promise.all(calls);
  report({answered: answers.length, nulls: answers.filter(function (a) {
    return JSON.parse(a).v === null; }).length});
});
</script></body></html>)", 200, "text/html"));
  World world(server_.origin());
  Shell shell(world, {}, "shell.log");
  ASSERT_TRUE(WaitUntil([&] { return !Report().empty(); }, 60000)) << shell.Log();
  EXPECT_EQ(Report(), R"({"answered":500,"nulls":500})");
  const std::string last = "[Discord] Track Update: Dernier - Artiste";
  ASSERT_TRUE(WaitUntil([&] { return shell.Log().find(last) != std::string::npos; }, 20000))
      << shell.Log();
  std::string log = shell.Log();
  std::size_t heard = 0;
  for (std::size_t at = log.find("Track Update: "); at != std::string::npos;
       at = log.find("Track Update: ", at + 1))
    ++heard;
  EXPECT_LT(heard, 50u) << log;
  EXPECT_EQ(log.rfind("[Discord] Track Update: "), log.rfind(last));
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.Wait(20000), 0);
}

// Links opened by a flood, through the binding and posted directly: a few at a time, one
// program at a time, each of them reaped; the calls past the pace are told so.
TEST_F(ShellTest, AnOpenExternalFloodStartsNoMoreThanItsPace) {
  server_.on("GET", "/", Reply::text(std::string("<!DOCTYPE html><html><body><script>") +
                                         kBypassJs + R"(
window.addEventListener('load', function () {
  var refused = 0, opened = 0, n = 0, begun = Date.now();
  function count(p) { p.then(function () { opened++; }, function (e) {
    if (String(e).indexOf('ouvertures') >= 0 || String(e).indexOf('attente') >= 0) refused++; }); }
  var flood = setInterval(function () {
    for (var i = 0; i < 100; ++i, ++n) {
      count(openExternal('https://example.org/' + n));
      count(direct('openExternal', ['https://example.org/d' + n]).then(function (r) {
        if (JSON.parse(r).s !== 0) throw JSON.parse(r).v; }));
    }
    if (Date.now() - begun > 3000) {
      clearInterval(flood);
      setTimeout(function () { report({refused: refused, sent: 2 * n}); }, 500);
    }
  }, 10);
});
</script></body></html>)", 200, "text/html"));
  World world(server_.origin());
  // Each start and end of the desktop's opener, which takes a moment as a real one does.
  const std::string runs = world.path("runs.txt");
  testing_support::write_all(world.path("bin/xdg-open"),
                             "#!/bin/sh\necho + >> '" + runs + "'\nsleep 0.2\necho - >> '" + runs + "'\n");
  chmod(world.path("bin/xdg-open").c_str(), 0755);
  Shell shell(world, {}, "shell.log");
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return !Report().empty(); }, 60000)) << shell.Log();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  std::string r = Report();
  // Three at once, then one a second, counted from the start of the shell.
  auto starts = [&] {
    std::string text = testing_support::read_all(runs);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '+'));
  };
  EXPECT_LE(starts(), 3 + static_cast<std::size_t>(seconds) + 1) << seconds << " s";
  EXPECT_GE(starts(), 1u);
  EXPECT_EQ(r.find(R"("refused":0,)"), std::string::npos) << r;
  // One at a time: every start follows the end of the one before.
  ASSERT_TRUE(WaitUntil([&] {
    std::string text = testing_support::read_all(runs);
    return std::count(text.begin(), text.end(), '-') == std::count(text.begin(), text.end(), '+');
  }, 10000));
  std::string text = testing_support::read_all(runs);
  int running = 0, most = 0;
  for (char c : text) {
    running += c == '+' ? 1 : c == '-' ? -1 : 0;
    most = std::max(most, running);
  }
  EXPECT_EQ(most, 1) << text;
  // The ended programs were reaped: none is left as the shell's zombie.
  auto zombies = [&] {
    int found = 0;
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    while (const char* e = proc ? g_dir_read_name(proc) : nullptr) {
      std::ifstream in(std::string("/proc/") + e + "/stat");
      std::string stat;
      if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos) continue;
      std::istringstream rest(stat.substr(stat.rfind(')') + 2));
      char state = 0;
      int ppid = 0;
      rest >> state >> ppid;
      found += ppid == shell.pid() && state == 'Z';
    }
    if (proc) g_dir_close(proc);
    return found;
  };
  EXPECT_TRUE(WaitUntil([&] { return zombies() == 0; }, 5000)) << zombies() << " zombies";
  EXPECT_NE(shell.Log().find("[Bridge] Ouverture refusée : trop d'ouvertures à la suite"),
            std::string::npos) << shell.Log();
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.Wait(20000), 0);
}

// A 10 MiB title for the tray and three 10 MB presence texts: through the bindings they are
// refused before they reach the shell, which keeps its size; posted directly, the shell refuses
// them before it reads them, and lives on.
TEST_F(ShellTest, HugeArgumentsNeitherEndTheShellNorGrowIt) {
  server_.on("GET", "/", Reply::text(std::string(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>") + kBypassJs + R"(
async function settle(p) { try { return await p; } catch (e) { return 'refusé : ' + e; } }
async function huge() {
  var r = {};
  var title = 'é'.repeat(5 << 20), big = 'x'.repeat(10000000);
  r.tray = await settle(omTraySync({playing: true, title: title, artist: 'a'}));
  r.presence = await settle(updatePresence({title: big, artist: big, thumbnail: big}));
  r.small = await settle(omTraySync({playing: true, title: 'é'.repeat(1000), artist: 'a'}));
  await fetch('/report', {method: 'POST', body: JSON.stringify(r)});
  await fetch('/go?direct');
  var d = {};
  d.tray = JSON.parse(await direct('omTraySync', [{title: title}]));
  d.presence = JSON.parse(await direct('updatePresence', [{title: big, artist: big, thumbnail: big}]));
  fetch('/direct', {method: 'POST', body: JSON.stringify(d)});
}
window.addEventListener('load', function () { fetch('/go').then(huge); });
</script></body></html>)", 200, "text/html; charset=utf-8"));
  server_.on("POST", "/direct", Reply::text("ok"));
  // The page waits for the word before it sends: its start-up is not measured.
  std::atomic<bool> asked{false}, go{false};
  server_.on_prefix("GET", "/go", [&](const testing_support::Request&) {
    asked = true;
    WaitUntil([&] { return go.load(); }, 60000);
    return Reply::text("ok");
  });
  World world(server_.origin());
  const char* asan = std::getenv("ASAN_OPTIONS");
  world.env()["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":quarantine_size_mb=8";
  Shell shell(world, {}, "shell.log");
  ASSERT_TRUE(WaitUntil([&] { return asked.load(); }, 60000)) << shell.Log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::size_t start = Resident(shell.pid());
  ASSERT_GT(start, 0u);
  ASSERT_TRUE(ResetPeak(shell.pid()));
  go = true;
  ASSERT_TRUE(WaitUntil([&] { return !Report().empty() || shell.Wait(0) != -1; }, 60000))
      << shell.Log();
  const std::size_t peak = PeakResident(shell.pid());
  ASSERT_EQ(shell.Wait(0), -1) << "the shell ended\n" << shell.Log();
  const std::size_t bound = static_cast<std::size_t>((50 << 20) * testing_support::kMemoryScale);
  EXPECT_LT(peak - std::min(peak, start), bound)
      << (start >> 20) << " MiB at the start, " << (peak >> 20) << " MiB at the peak";
  EXPECT_EQ(Report(), R"({"tray":"refusé : Demande trop volumineuse",)"
                      R"("presence":"refusé : Demande trop volumineuse","small":null})");
  auto direct = [&] {
    auto d = server_.last("/direct");
    return d ? d->body : "";
  };
  ASSERT_TRUE(WaitUntil([&] { return !direct().empty() || shell.Wait(0) != -1; }, 60000))
      << shell.Log();
  ASSERT_EQ(shell.Wait(0), -1) << "the shell ended\n" << shell.Log();
  EXPECT_EQ(direct(), R"({"tray":{"s":1,"v":"Demande trop volumineuse"},)"
                      R"("presence":{"s":1,"v":"Demande trop volumineuse"}})");
  EXPECT_NE(shell.Log().find("[Bridge] Appel omTraySync refusé : 5242905 caractères, au plus 65536"),
            std::string::npos) << shell.Log();
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.Wait(20000), 0);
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
