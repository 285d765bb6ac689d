// The Discord IPC client and the rich presence against a fake Discord made by the test: a
// listening socket in the runtime folder that reads and writes the framed protocol.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "core.hpp"
#include "discord.hpp"
#include "page_harness.hpp"
#include "presence.hpp"
#include "support/test_env.hpp"

namespace {

using page_harness::Spin;

int Listen(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string Frame(uint32_t op, const std::string& payload) {
  std::string out(8, '\0');
  uint32_t len = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<char>(op >> (8 * i));
    out[4 + i] = static_cast<char>(len >> (8 * i));
  }
  return out + payload;
}

// The Discord application's side of one socket.
class FakeDiscord {
 public:
  explicit FakeDiscord(const std::string& path) : path_(path), listen_(Listen(path)) {}
  ~FakeDiscord() {
    Drop();
    if (listen_ >= 0) close(listen_);
    unlink(path_.c_str());
  }
  bool listening() const { return listen_ >= 0; }
  // Accepts and reads what is there; the frames received so far.
  const std::vector<std::pair<uint32_t, std::string>>& Poll() {
    if (client_ < 0) {
      client_ = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client_ >= 0) ++accepted_;
    }
    if (client_ >= 0) {
      char buf[4096];
      ssize_t n;
      while ((n = recv(client_, buf, sizeof buf, 0)) > 0) inbox_.append(buf, static_cast<size_t>(n));
      if (n == 0) peer_closed_ = true;
      while (inbox_.size() >= 8) {
        uint32_t op = 0, len = 0;
        for (int i = 3; i >= 0; --i) {
          op = (op << 8) | static_cast<unsigned char>(inbox_[i]);
          len = (len << 8) | static_cast<unsigned char>(inbox_[4 + i]);
        }
        if (inbox_.size() < 8 + len) break;
        frames_.emplace_back(op, inbox_.substr(8, len));
        inbox_.erase(0, 8 + len);
      }
    }
    return frames_;
  }
  void Write(const std::string& bytes) { ASSERT_EQ(send(client_, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size()); }
  void Drop() {
    if (client_ >= 0) close(client_);
    client_ = -1;
    inbox_.clear();
    peer_closed_ = false;
  }
  // Waits (turning the main loop) until `count` frames arrived.
  bool AwaitFrames(size_t count) {
    return Spin([&] { return Poll().size() >= count; });
  }
  std::string Payload(size_t i) { return frames_.at(i).second; }
  size_t frames() const { return frames_.size(); }
  int accepted() const { return accepted_; }
  bool peer_closed() const { return peer_closed_; }

 private:
  std::string path_;
  int listen_ = -1, client_ = -1, accepted_ = 0;
  bool peer_closed_ = false;
  std::string inbox_;
  std::vector<std::pair<uint32_t, std::string>> frames_;
};

std::string Dispatch(const std::string& evt, const std::string& data) {
  return Frame(1, R"({"cmd":"DISPATCH","evt":")" + evt + R"(","data":)" + data + "}");
}

// The payload without its random nonce.
std::string NoNonce(std::string payload) {
  size_t at = payload.find(",\"nonce\":\"");
  if (at != std::string::npos) payload.erase(at, payload.find('"', at + 10) + 1 - at);
  return payload;
}

// Every line the shell logs through GLib.
std::vector<std::string> logged;
void Capture(const gchar*, GLogLevelFlags, const gchar* message, gpointer) { logged.push_back(message); }
bool Logged(const std::string& part) {
  for (auto& l : logged)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

class DiscordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_harness::EmptyProcessDir();
    env_.set("XDG_RUNTIME_DIR", run());
    env_.set("TMPDIR", dir_ / "tmp");
    g_mkdir_with_parents(run().c_str(), 0700);
    g_mkdir_with_parents((dir_ / "tmp").c_str(), 0700);
    g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), Capture, nullptr);
  }
  void TearDown() override { presence::ShutdownPresence(); }
  std::string Flatpak() {
    std::string d = run() + "/app/com.discordapp.Discord";
    g_mkdir_with_parents(d.c_str(), 0700);
    return d;
  }
  // The runtime folder the page tests use too: GLib keeps the first one it reads.
  std::string run() const { return dir_ / "run"; }
  testing_support::TempDir& dir_ = page_harness::ProcessDir();
  testing_support::ScopedEnv env_;
};

TEST_F(DiscordTest, FindsOnlyOwnSocketsTalksFramesAndReconnects) {
  // In the runtime folder, a socket nobody listens on any more (refused).
  int stale = Listen(run() + "/discord-ipc-0");
  close(stale);
  // In the Flatpak folder, number 0 belongs to another user; number 1 is Discord.
  FakeDiscord foreign(Flatpak() + "/discord-ipc-0");
  bool can_chown = chown((Flatpak() + "/discord-ipc-0").c_str(), 12345, 12345) == 0;
  FakeDiscord discord(Flatpak() + "/discord-ipc-1");
  ASSERT_TRUE(discord.listening());

  presence::StartDiscord(nullptr);
  ASSERT_TRUE(discord.AwaitFrames(1));
  EXPECT_EQ(discord.Poll()[0].first, 0u);
  EXPECT_EQ(discord.Payload(0), R"({"v":1,"client_id":")" WS_DISCORD_APP_ID R"("})");
  EXPECT_TRUE(Logged("[Discord] Connected to socket: " + Flatpak() + "/discord-ipc-1"));
  if (can_chown) { EXPECT_EQ(foreign.Poll().size(), 0u); }
  EXPECT_FALSE(discord::IsDiscordReady());

  // READY and the start of the next frame in one write, the rest in two more writes, then a
  // frame of another opcode and a broken payload: each is handled once complete.
  std::string request = Dispatch("ACTIVITY_JOIN_REQUEST", R"({"user":{"id":"555"}})");
  discord.Write(Dispatch("READY", "{}") + request.substr(0, 11));
  ASSERT_TRUE(discord.AwaitFrames(4));  // two subscriptions, then the idle activity
  auto sent_idle = std::chrono::steady_clock::now();
  EXPECT_TRUE(discord::IsDiscordReady());
  EXPECT_EQ(NoNonce(discord.Payload(1)), R"({"cmd":"SUBSCRIBE","args":{"evt":"ACTIVITY_JOIN"}})");
  EXPECT_EQ(NoNonce(discord.Payload(2)), R"({"cmd":"SUBSCRIBE","args":{"evt":"ACTIVITY_JOIN_REQUEST"}})");
  EXPECT_EQ(discord.Payload(1).size() - NoNonce(discord.Payload(1)).size(), 47u);  // a UUID nonce
  std::string pid = std::to_string(getpid());
  EXPECT_EQ(NoNonce(discord.Payload(3)),
            R"({"cmd":"SET_ACTIVITY","args":{"activity":{"type":2,"details":"En attente...",)"
            R"("state":"Aucune musique","assets":{"large_image":"onmira_logo","large_text":"Onmira",)"
            R"("small_image":"pause","small_text":"En pause"},"timestamps":{}},"pid":)" + pid + "}}");
  discord.Write(request.substr(11, 20));
  page_harness::SpinFor(100);
  discord.Write(request.substr(31) + Frame(3, "{}") + Frame(1, "not json"));
  // Without a window to ask in, the join request is declined.
  ASSERT_TRUE(discord.AwaitFrames(5));
  EXPECT_EQ(NoNonce(discord.Payload(4)), R"({"cmd":"CLOSE_ACTIVITY_REQUEST","args":{"user_id":"555"}})");
  EXPECT_TRUE(Logged("[Discord] ACTIVITY_JOIN_REQUEST from 555"));

  // Two track updates 200 ms apart: one activity, the second, 1.5 s after the last send.
  presence::SetPresenceTrack("Chanson - Artiste", "Artiste", "", true, 10, 200);
  page_harness::SpinFor(200);
  presence::SetPresenceTrack("Deux", "", "https://i.ytimg.com/vi_webp/a-B_9/maxres.webp", false, 0, 0);
  ASSERT_TRUE(discord.AwaitFrames(6));
  EXPECT_GE(std::chrono::steady_clock::now() - sent_idle, std::chrono::milliseconds(1400));
  page_harness::SpinFor(300);
  EXPECT_EQ(discord.Poll().size(), 6u);
  EXPECT_EQ(NoNonce(discord.Payload(5)),
            R"({"cmd":"SET_ACTIVITY","args":{"activity":{"type":2,"details":"Deux","state":"  ",)"
            R"("assets":{"large_image":"https://i.ytimg.com/vi/a-B_9/hqdefault.jpg","large_text":"Deux",)"
            R"("small_image":"pause","small_text":"En pause"},"timestamps":{}},"pid":)" + pid + "}}");

  // A party: type 0, 1 of 99, the secret sent but never logged.
  presence::SetPresenceParty("p1", 0, 0, "sekret-42");
  ASSERT_TRUE(discord.AwaitFrames(7));
  EXPECT_NE(discord.Payload(6).find(R"("party":{"id":"p1","size":[1,99]},"secrets":{"join":"sekret-42"})"),
            std::string::npos) << discord.Payload(6);
  EXPECT_NE(discord.Payload(6).find(R"("type":0)"), std::string::npos);
  EXPECT_TRUE(Logged("\"join\":\"***\""));
  EXPECT_FALSE(Logged("sekret-42"));

  // Discord quits: the next one is found within 15 s, with nothing of the old connection.
  discord.Drop();
  ASSERT_TRUE(Spin([&] { return Logged("[Discord] EOF on socket.") || Logged("Socket closed"); }));
  EXPECT_FALSE(discord::IsDiscordReady());
  ASSERT_TRUE(Spin([&] { return discord.Poll().size() >= 8; }, 17000 * testing_support::kTimeScale));
  EXPECT_EQ(discord.accepted(), 2);
  EXPECT_EQ(discord.Poll()[7].first, 0u);
  // Shut down before READY: no activity command, the socket is closed.
  presence::ShutdownPresence();
  ASSERT_TRUE(Spin([&] { discord.Poll(); return discord.peer_closed(); }));
  EXPECT_EQ(discord.frames(), 8u);
}

TEST_F(DiscordTest, ShutdownWhileReadyClearsTheActivity) {
  FakeDiscord discord(run() + "/discord-ipc-3");
  discord::SetReadyCallback(nullptr, nullptr);
  discord::DiscordConnect();
  ASSERT_TRUE(discord.AwaitFrames(1));
  discord.Write(Dispatch("READY", R"({"v":1})"));
  ASSERT_TRUE(discord.AwaitFrames(3));
  discord::DiscordShutdown();
  ASSERT_TRUE(Spin([&] { discord.Poll(); return discord.peer_closed(); }));
  ASSERT_EQ(discord.frames(), 4u);
  EXPECT_EQ(NoNonce(discord.Payload(3)),
            R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + std::to_string(getpid()) + "}}");
}

TEST_F(DiscordTest, NoDiscordMeansOneWarningAndARetry) {
  discord::DiscordConnect();
  EXPECT_TRUE(Logged("[Discord] Could not connect to Discord socket. Retrying in 15 seconds..."));
  presence::SetPresenceTrack("Titre", "Artiste", "", true, 0, 0);
  EXPECT_TRUE(Logged("[Discord] Update requested, but connection is not ready."));
}

TEST(Presence, ActivityTextsAndCovers) {
  EXPECT_EQ(presence::ClampActivityText(""), "  ");
  EXPECT_EQ(presence::ClampActivityText("a"), "a ");
  EXPECT_EQ(presence::ClampActivityText("ab"), "ab");
  EXPECT_EQ(presence::ClampActivityText(std::string(128, 'x')), std::string(128, 'x'));
  EXPECT_EQ(presence::ClampActivityText(std::string(300, 'x')), std::string(125, 'x') + "...");
  // 124 ASCII bytes then "é": the cut steps back before the two-byte character.
  std::string accented = std::string(124, 'x') + "é" + std::string(10, 'y');
  EXPECT_EQ(presence::ClampActivityText(accented), std::string(124, 'x') + "...");
  EXPECT_EQ(presence::CoverFor(""), "onmira_logo");
  EXPECT_EQ(presence::CoverFor("https://i.ytimg.com/vi/dQw4w9WgXcQ/mqdefault.jpg"),
            "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg");
  EXPECT_EQ(presence::CoverFor("https://cdn.example/cover.jpg"), "https://cdn.example/cover.jpg");
  EXPECT_EQ(discord::MaskSecrets(R"({"cmd":"SET_ACTIVITY","args":{"activity":{"secrets":{"join":"s"}}}})"),
            R"({"cmd":"SET_ACTIVITY","args":{"activity":{"secrets":{"join":"***"}}}})");
}

TEST(Presence, PlayingTracksCarryTheirTimes) {
  presence::SetPresencePlayback(true, 5, 100);  // before any track: nothing
  json_t* idle = presence::BuildActivity();
  EXPECT_EQ(core::JsonCompact(json_object_get(idle, "details"), ""), "\"  \"");
  json_decref(idle);
  int64_t before = g_get_real_time() / 1000;
  presence::SetPresenceTrack("Titre", "Artiste", nullptr, true, 12.5, 200);
  json_t* a = presence::BuildActivity();
  json_t* times = json_object_get(a, "timestamps");
  int64_t start = json_integer_value(json_object_get(times, "start"));
  EXPECT_NEAR(static_cast<double>(start), static_cast<double>(before - 12500), 1000);
  EXPECT_EQ(json_integer_value(json_object_get(times, "end")), start + 200000);
  EXPECT_STREQ(json_string_value(json_object_get(json_object_get(a, "assets"), "small_text")), "En lecture");
  json_decref(a);
  presence::SetPresencePlayback(false, 0, 0);
  a = presence::BuildActivity();
  EXPECT_EQ(json_object_size(json_object_get(a, "timestamps")), 0u);
  json_decref(a);
  presence::ShutdownPresence();
}

// The page may report any number: stamps saturate instead of wrapping (a position far in the
// past starts at the earliest stamp, one far ahead at the latest; not-a-number counts as 0).
TEST(Presence, OutlandishTimesSaturate) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    double position, duration;
    std::optional<int64_t> back;  // start = now − back; without it, start = kMax
    std::optional<int64_t> end;   // when the end must be the latest stamp
  };
  const Case cases[] = {
      {1e300, 200, kMax, {}}, {inf, 200, kMax, {}},  {1e19, 0, kMax, {}},    {-1e300, 200, {}, kMax},
      {-inf, 0, {}, {}},      {12.5, 1e19, 12500, kMax}, {12.5, 1e300, 12500, kMax}, {nan, nan, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << ", duration " << c.duration);
    const int64_t before = g_get_real_time() / 1000;
    presence::SetPresenceTrack("Titre", "Artiste", nullptr, true, c.position, c.duration);
    const int64_t after = g_get_real_time() / 1000;
    json_t* a = presence::BuildActivity();
    json_t* times = json_object_get(a, "timestamps");
    const int64_t start = json_integer_value(json_object_get(times, "start"));
    if (c.back) {
      EXPECT_GE(start, before - *c.back);
      EXPECT_LE(start, after - *c.back);
    } else {
      EXPECT_EQ(start, kMax);
    }
    json_t* end = json_object_get(times, "end");
    ASSERT_EQ(end != nullptr, c.duration > 0);
    if (end) {
      EXPECT_GE(json_integer_value(end), start);
    }
    if (c.end) {
      EXPECT_EQ(json_integer_value(end), *c.end);
    }
    json_decref(a);
  }
  presence::ShutdownPresence();
}

class DiscordPageTest : public page_harness::PageTest {
 protected:
  void TearDown() override {
    presence::ShutdownPresence();
    PageTest::TearDown();
  }
};

TEST_F(DiscordPageTest, JoinSecretsReachOnlyTheServicePage) {
  g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), Capture, nullptr);
  FakeDiscord discord(dir_ / "run/discord-ipc-0");
  Open("/", std::string("<!DOCTYPE html><html><body><script>") + page_harness::kReportJs +
                "window.addEventListener('discord:join-secret', function (e) { report(e.detail); });"
                "fetch('/listening');</script></body></html>");
  server_.on("GET", "/listening", testing_support::Reply::text("ok"));
  ASSERT_TRUE(Spin([&] { return server_.count("GET", "/listening") == 1; }));
  discord::SetView(view_.get());
  discord::DiscordConnect();
  ASSERT_TRUE(discord.AwaitFrames(1));
  discord.Write(Dispatch("READY", "{}") + Dispatch("ACTIVITY_JOIN", R"({"secret":"s3cr3t"})"));
  EXPECT_EQ(AwaitReport(), R"({"secret":"s3cr3t"})");
  EXPECT_TRUE(Logged("[Discord] ACTIVITY_JOIN received"));
  EXPECT_FALSE(Logged("s3cr3t"));
  discord::DiscordShutdown();
}

// The page reports a pause, a resume and jumps in the track; each activity Discord receives
// starts where the page's position puts it (now minus the position), so that its bar shows the
// place the listener is at, not the one the track began with.
TEST_F(DiscordPageTest, PresenceStartFollowsThePositionAfterAPauseOrASeek) {
  g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), Capture, nullptr);
  FakeDiscord discord(dir_ / "run/discord-ipc-0");
  presence::InstallPresenceBindings(view_.get());
  server_.on("GET", "/listening", testing_support::Reply::text("ok"));
  Open("/", "<!DOCTYPE html><html><body><script>fetch('/listening');</script></body></html>");
  ASSERT_TRUE(Spin([&] { return server_.count("GET", "/listening") == 1; }));
  ASSERT_TRUE(discord.AwaitFrames(1));
  discord.Write(Dispatch("READY", "{}"));
  ASSERT_TRUE(discord.AwaitFrames(4));  // two subscriptions, then the idle activity

  struct Step {
    const char* call;  // what the page calls
    double position;   // the position it gives, in seconds
    bool playing;
  } steps[] = {
      {"updatePresence({title: 'Titre', artist: 'Artiste', currentTime: 10, duration: 200})", 10, true},
      {"playbackState({playing: false, currentTime: 40, duration: 200})", 40, false},
      {"playbackState({playing: true, currentTime: 40, duration: 200})", 40, true},
      {"playbackState({currentTime: 150})", 150, true},
      {"playbackState({playing: false, currentTime: 150})", 150, false},
      {"playbackState({playing: true, currentTime: 90, duration: 0})", 90, true},
      {"updatePresence({title: 'Titre', artist: 'Artiste', currentTime: 5, duration: 200})", 5, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.call);
    const size_t seen = discord.frames();
    const int64_t before = g_get_real_time() / 1000;
    view_->eval(s.call);
    ASSERT_TRUE(discord.AwaitFrames(seen + 1));
    const int64_t after = g_get_real_time() / 1000;
    json_t* frame = json_loads(discord.Payload(seen).c_str(), 0, nullptr);
    json_t* times = json_object_get(json_object_get(json_object_get(frame, "args"), "activity"), "timestamps");
    ASSERT_TRUE(json_is_object(times)) << discord.Payload(seen);
    if (s.playing) {
      const int64_t start = json_integer_value(json_object_get(times, "start"));
      const int64_t back = static_cast<int64_t>(s.position * 1000);
      EXPECT_GE(start, before - back) << discord.Payload(seen);
      EXPECT_LE(start, after - back) << discord.Payload(seen);
      // The duration the page gave first stays when a later state gives none.
      EXPECT_EQ(json_integer_value(json_object_get(times, "end")), start + 200000);
    } else {
      EXPECT_EQ(json_object_size(times), 0u) << discord.Payload(seen);
    }
    json_decref(frame);
  }
}

// A page that reports far faster than the shell answers: every call is answered, the calls
// that wait are replaced by newer ones of the same name, and what the page said last still
// wins across names (here a track, then no track).
TEST_F(DiscordPageTest, ABurstOfReportsEndsOnThePagesLastWord) {
  g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), Capture, nullptr);
  FakeDiscord discord(dir_ / "run/discord-ipc-0");
  presence::InstallPresenceBindings(view_.get());
  server_.on("GET", "/listening", testing_support::Reply::text("ok"));
  Open("/", std::string("<!DOCTYPE html><html><body><script>") + page_harness::kReportJs +
                "window.burst = async function () { var calls = [];"
                " for (var i = 0; i < 500; i++) {"
                "  calls.push(updatePresence({title: 'A' + i, artist: 'x'}), clearPresence(),"
                "             updatePresence({title: 'B' + i, artist: 'x'}), clearPresence()); }"
                " var got = await Promise.all(calls);"
                " report([got.length, got.every(function (v) { return v === null; })]); };"
                "fetch('/listening');</script></body></html>");
  ASSERT_TRUE(Spin([&] { return server_.count("GET", "/listening") == 1; }));
  ASSERT_TRUE(discord.AwaitFrames(1));
  discord.Write(Dispatch("READY", "{}"));
  ASSERT_TRUE(discord.AwaitFrames(4));  // two subscriptions, then the idle activity
  view_->eval("updatePresence({title: 'Avant', artist: 'x'})");
  ASSERT_TRUE(discord.AwaitFrames(5));
  ASSERT_NE(discord.Payload(4).find(R"("details":"Avant")"), std::string::npos) << discord.Payload(4);

  view_->eval("burst()");
  EXPECT_EQ(AwaitReport(), "[2000,true]");
  auto last_is_idle = [&] {
    return discord.frames() > 5 &&
           discord.Payload(discord.frames() - 1).find(R"("details":"En attente...")") != std::string::npos;
  };
  EXPECT_TRUE(Spin([&] { discord.Poll(); return last_is_idle(); }));
  page_harness::SpinFor(1700);  // a later send would come 1.5 s after the last one
  discord.Poll();
  EXPECT_TRUE(last_is_idle()) << discord.Payload(discord.frames() - 1);
}

}  // namespace
