// The desktop integrations for real: the MPRIS player on a private session bus that the test
// starts, driven with busctl and dbus-send and watched with a libdbus client; the Discord
// presence against a fake Discord on a Unix socket.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "desktop/integrations.hpp"
#include "support/test_env.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
using integrations::Remote;
using K = integrations::Remote::Kind;

namespace {

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A private session bus for one test, stopped at the end.
class Bus : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    bus = std::make_unique<testing_support::PrivateBus>();
    address = bus->address;
    ASSERT_FALSE(address.empty()) << "no session bus of the test's own";
    env_.set("DBUS_SESSION_BUS_ADDRESS", address);
    auto [t, r] = channel::make<Remote>();
    rx = std::move(r);
    controls = integrations::MediaControls::create(std::move(t), [this] { ++repaints; });
    ASSERT_TRUE(controls);
    watch = dbus_connection_open_private(address.c_str(), nullptr);
    ASSERT_TRUE(watch);
    ASSERT_TRUE(dbus_bus_register(watch, nullptr));
    dbus_bus_add_match(watch, "type='signal',path='/org/mpris/MediaPlayer2'", nullptr);
    dbus_connection_flush(watch);
  }
  void TearDown() override {
    controls.reset();
    if (watch) {
      dbus_connection_close(watch);
      dbus_connection_unref(watch);
    }
    bus.reset();
  }
  std::string busctl(const std::string& args) { return run("busctl --address='" + address + "' " + args); }
  std::string call(const std::string& method, const std::string& args = "") {
    return run("dbus-send --bus='" + address + "' --print-reply --dest=" + kName +
               " /org/mpris/MediaPlayer2 " + method + " " + args);
  }
  std::string prop(const std::string& iface, const std::string& name) {
    return busctl(std::string("get-property ") + kName + " /org/mpris/MediaPlayer2 " + iface + " " + name);
  }
  // The member names of the signals received within the time given, with the
  // PlaybackStatus or position they carry. With `enough`, the signals are awaited past that
  // time (up to kWaitLimit) until they are enough: a loaded machine may send them late.
  using Enough = std::function<bool(const std::vector<std::string>&)>;
  std::vector<std::string> signals(std::chrono::milliseconds wait = 300ms, const Enough& enough = {}) {
    std::vector<std::string> out;
    const auto until = std::chrono::steady_clock::now() + wait;
    const auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
    for (auto now = std::chrono::steady_clock::now();
         now < until || (enough && !enough(out) && now < give_up); now = std::chrono::steady_clock::now()) {
      dbus_connection_read_write(watch, 20);
      while (DBusMessage* m = dbus_connection_pop_message(watch)) {
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL) {
          std::string s = dbus_message_get_member(m);
          DBusMessageIter it;
          dbus_message_iter_init(m, &it);
          if (s == "Seeked") {
            dbus_int64_t us = 0;
            dbus_message_iter_get_basic(&it, &us);
            s += " " + std::to_string(us);
          } else if (s == "PropertiesChanged") {
            dbus_message_iter_next(&it);
            DBusMessageIter arr;
            dbus_message_iter_recurse(&it, &arr);
            while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_DICT_ENTRY) {
              DBusMessageIter e, v;
              dbus_message_iter_recurse(&arr, &e);
              const char* key = nullptr;
              dbus_message_iter_get_basic(&e, &key);
              s += std::string(" ") + key;
              dbus_message_iter_next(&e);
              dbus_message_iter_recurse(&e, &v);
              if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
                const char* val = nullptr;
                dbus_message_iter_get_basic(&v, &val);
                s += std::string("=") + val;
              }
              dbus_message_iter_next(&arr);
            }
          }
          out.push_back(s);
        }
        dbus_message_unref(m);
      }
    }
    return out;
  }
  // The first `n` commands received (fewer when they do not come within kWaitLimit).
  std::vector<Remote> received(std::size_t n) {
    std::vector<Remote> out;
    const auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
    while (out.size() < n && std::chrono::steady_clock::now() < give_up)
      if (auto r = rx.recv_timeout(20ms)) out.push_back(*r);
    return out;
  }
  static Enough at_least(std::size_t n) {
    return [n](const std::vector<std::string>& got) { return got.size() >= n; };
  }
  static Enough having(std::vector<std::string> wanted) {
    return [wanted](const std::vector<std::string>& got) {
      for (const auto& w : wanted)
        if (std::find(got.begin(), got.end(), w) == got.end()) return false;
      return true;
    };
  }
  static constexpr const char* kName = "org.mpris.MediaPlayer2.onmira_tavrel";
  std::unique_ptr<testing_support::PrivateBus> bus;
  std::string address;
  channel::Receiver<Remote> rx;
  std::unique_ptr<integrations::MediaControls> controls;
  std::atomic<int> repaints{0};
  DBusConnection* watch = nullptr;
};

models::Track video() {
  models::Track t;
  t.id = "dQw4w9WgXcQ";
  t.title = "Titre";
  t.artist = "Artiste";
  t.album = "Album";
  t.durationMs = 200000;
  return t;
}

}  // namespace

TEST_F(Bus, IdentityAndASecondOwnerRefused) {
  EXPECT_EQ(prop("org.mpris.MediaPlayer2", "Identity"), "s \"Onmira Tavrel\"\n");
  EXPECT_EQ(prop("org.mpris.MediaPlayer2", "DesktopEntry"), "s \"onmira-tavrel\"\n");
  EXPECT_EQ(prop("org.mpris.MediaPlayer2", "CanRaise"), "b true\n");
  EXPECT_EQ(prop("org.mpris.MediaPlayer2.Player", "PlaybackStatus"), "s \"Stopped\"\n");
  auto [t2, r2] = channel::make<Remote>();
  EXPECT_FALSE(integrations::MediaControls::create(std::move(t2), nullptr));
}

TEST_F(Bus, MetadataAndStatusArePublishedOnChange) {
  signals(100ms);
  models::Track t = video();
  controls->update(&t, true, 12.0);
  auto first = signals(300ms, at_least(2));
  ASSERT_EQ(first.size(), 2u) << ::testing::PrintToString(first);
  EXPECT_EQ(first[0], "PropertiesChanged Metadata");
  EXPECT_EQ(first[1], "PropertiesChanged PlaybackStatus=Playing");
  std::string md = prop("org.mpris.MediaPlayer2.Player", "Metadata");
  EXPECT_NE(md.find("\"mpris:length\" x 200000000"), std::string::npos) << md;
  EXPECT_NE(md.find("\"mpris:trackid\" o \"/org/mpris/MediaPlayer2/track/tdQw4w9WgXcQ\""), std::string::npos) << md;
  EXPECT_NE(md.find("\"mpris:artUrl\" s \"https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg\""), std::string::npos) << md;
  EXPECT_NE(md.find("\"xesam:artist\" as 1 \"Artiste\""), std::string::npos) << md;
  std::string pos = prop("org.mpris.MediaPlayer2.Player", "Position");
  ASSERT_EQ(pos.substr(0, 2), "x ");
  EXPECT_GE(std::stoll(pos.substr(2)), 12000000);

  // The same track again, a seek alone: nothing published. Pause then play: both.
  controls->update(&t, true, 40.0);
  EXPECT_TRUE(signals().empty());
  controls->update(&t, false, 41.0);
  controls->update(&t, true, 41.0);
  EXPECT_EQ(signals(300ms, at_least(2)), (std::vector<std::string>{"PropertiesChanged PlaybackStatus=Paused",
                                                 "PropertiesChanged PlaybackStatus=Playing"}));
  // Without a thumbnail or a video id: no cover. The queue empties: stopped, once.
  models::Track other = t;
  other.id = "cat-1";
  controls->update(&other, true, 0);
  signals(300ms, at_least(1));
  EXPECT_EQ(prop("org.mpris.MediaPlayer2.Player", "Metadata").find("artUrl"), std::string::npos);
  controls->update(nullptr, false, 0);
  controls->update(nullptr, false, 0);
  auto stop = signals(300ms, at_least(1));
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_EQ(stop[0], "PropertiesChanged Metadata PlaybackStatus=Stopped");
}

TEST_F(Bus, DesktopRequestsBecomeCommands) {
  models::Track t = video();
  controls->update(&t, true, 12.0);
  signals(100ms, at_least(2));
  const std::string p = "org.mpris.MediaPlayer2.Player.";
  call(p + "Play");
  call(p + "Pause");
  call(p + "Stop");
  call(p + "PlayPause");
  call(p + "Next");
  call(p + "Previous");
  call(p + "Seek", "int64:-30000000");
  call(p + "SetPosition", "objpath:/org/mpris/MediaPlayer2/track/tdQw4w9WgXcQ int64:5000000");
  call(p + "SetPosition", "objpath:/org/mpris/MediaPlayer2/track/tother int64:7000000");
  call(p + "SetPosition", "objpath:/org/mpris/MediaPlayer2/track/tdQw4w9WgXcQ int64:200000001");
  call(p + "OpenUri", "string:https://x");
  call("org.mpris.MediaPlayer2.Raise");
  call("org.mpris.MediaPlayer2.Quit");
  EXPECT_NE(busctl(std::string("set-property ") + kName + " /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player Volume d 0.2"),
            "x");
  auto got = received(10);
  std::vector<Remote> want = {{K::Play},  {K::Pause},        {K::Pause},      {K::Toggle},
                              {K::Next},  {K::Previous},     {K::SeekBy, -30}, {K::SeekTo, 5},
                              {K::Show},  {K::Quit}};
  EXPECT_EQ(got, want);
  EXPECT_GE(repaints.load(), 10);
  // Seek is relative and emits Seeked with the new position, never before the start.
  auto sig = signals(300ms, having({"Seeked 0", "Seeked 5000000"}));
  EXPECT_NE(std::find(sig.begin(), sig.end(), "Seeked 0"), sig.end()) << ::testing::PrintToString(sig);
  EXPECT_NE(std::find(sig.begin(), sig.end(), "Seeked 5000000"), sig.end());
  // Past the end, Seeked says the end of the track; read-only properties refuse a change.
  call(p + "Seek", "int64:900000000");
  EXPECT_EQ(received(1), (std::vector<Remote>{{K::SeekBy, 900}}));
  sig = signals(300ms, having({"Seeked 200000000"}));
  EXPECT_NE(std::find(sig.begin(), sig.end(), "Seeked 200000000"), sig.end()) << ::testing::PrintToString(sig);
  EXPECT_NE(busctl(std::string("set-property ") + kName +
                   " /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2 Identity s x")
                .find("lecture seule"),
            std::string::npos);
  // A wrong argument is an error, not a command: the next command is the next one received.
  EXPECT_NE(call(p + "Seek", "string:x").find("Error"), std::string::npos);
  call(p + "Play");
  EXPECT_EQ(received(1), (std::vector<Remote>{{K::Play}}));
}

TEST_F(Bus, PositionStandsStillWhilePausedAndRunsWhilePlaying) {
  models::Track t = video();
  auto position = [&] {
    const std::string p = prop("org.mpris.MediaPlayer2.Player", "Position");
    EXPECT_EQ(p.substr(0, 2), "x ") << p;
    return p.size() > 2 ? std::stoll(p.substr(2)) : -1;
  };
  controls->update(&t, false, 41.0);
  // Asked again and again for a fifth of a second: it does not move.
  for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < 200ms;)
    ASSERT_EQ(position(), 41000000);
  // A seek while paused moves it once, to stay there.
  call("org.mpris.MediaPlayer2.Player.Seek", "int64:5000000");
  EXPECT_EQ(received(1), (std::vector<Remote>{{K::SeekBy, 5}}));
  for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < 200ms;)
    ASSERT_EQ(position(), 46000000);
  // Playing, it runs on from there.
  controls->update(&t, true, 46.0);
  const long long from = position();
  EXPECT_GE(from, 46000000);
  EXPECT_TRUE(wait_until([&] { return position() > from; }));
}

TEST_F(Bus, LengthsNearTheLimitSaturate) {
  // The service may send any 64-bit count of milliseconds; in microseconds it stops at the top.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t ms;
    const char* us;
  } cases[] = {
      {kMax, "9223372036854775807"},
      {kMax / 1000 + 1, "9223372036854775807"},
      {kMax / 1000, "9223372036854775000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    models::Track t = video();
    t.id = "long-" + std::to_string(n++);
    t.durationMs = c.ms;
    controls->update(&t, true, 1.0);
    const std::string md = prop("org.mpris.MediaPlayer2.Player", "Metadata");
    EXPECT_NE(md.find(std::string("\"mpris:length\" x ") + c.us), std::string::npos) << c.ms << " " << md;
  }
}

TEST(MediaControlsNoBus, AbsentWithoutASessionBus) {
  ScopedEnv env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  auto [t, r] = channel::make<Remote>();
  EXPECT_FALSE(integrations::MediaControls::create(std::move(t), nullptr));
}

// ---------------------------------------------------------------------------------------------
// Discord presence

TEST(Activity, FromAPresenceValue) {
  ScopedEnv env;
  env.set("ONMIRA_ORIGIN", "https://o.test");
  integrations::PresenceInfo p{video(), 10, 200, true};
  p.track.title = "x";
  p.track.artist = "y";
  auto a = integrations::build_activity(p, 2.5, 1'000'000);
  EXPECT_EQ(a.details, "x  ");
  EXPECT_EQ(a.state, "Onmira");
  EXPECT_EQ(a.large_image, "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg");
  EXPECT_EQ(a.large_text, "Album");
  EXPECT_EQ(a.small_image, "play");
  EXPECT_EQ(a.small_text, "En lecture");
  EXPECT_EQ(a.start_ms, 1'000'000 - 12'500);
  EXPECT_EQ(a.end_ms, 1'000'000 - 12'500 + 200'000);
  // The public web site, never the configured API origin.
  EXPECT_EQ(a.button, (std::pair<std::string, std::string>{"Écouter sur Onmira", "https://onmira.fr/?play=dQw4w9WgXcQ"}));

  // Paused, another id, no album, position past the end.
  p.playing = false;
  p.track.id = "a b";
  p.track.album.reset();
  p.track.artist = "Deux";
  p.position = 500;
  a = integrations::build_activity(p, 9, 1'000'000);
  EXPECT_EQ(a.state, "Deux");
  EXPECT_EQ(a.large_image, "onmira_logo");
  EXPECT_EQ(a.large_text, "x  ");
  EXPECT_EQ(a.small_text, "En pause");
  EXPECT_FALSE(a.start_ms);
  EXPECT_FALSE(a.button);
  EXPECT_EQ(integrations::activity_json(a).dump(),
            R"({"assets":{"large_image":"onmira_logo","large_text":"x  ","small_image":"pause","small_text":"En pause"},"details":"x  ","state":"Deux"})");
}

TEST(Activity, TimestampsSaturateAtTheEndsOfTheRange) {
  // Lengths the service may send, up to its 64-bit limit in milliseconds, against a clock.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* name;
    double position, duration;
    std::int64_t now_ms, start, end;
  } cases[] = {
      {"the longest length", 0, double(kMax) / 1000, 1'700'000'000'000, 1'700'000'000'000, kMax},
      {"a near-limit length on a late clock", 0, 9.19e15, 40'000'000'000'000'000, 40'000'000'000'000'000, kMax},
      {"a near-limit length that fits", 0, 9.19e15, 1'000, 1'000, 9'190'000'000'000'001'000},
      {"a position far before the start", -9.3e15, 10, 1'000, kMax, kMax},
      {"a position at the end of the longest length", double(kMax) / 1000, double(kMax) / 1000, 1'000,
       1'000 - kMax, 1'000},
  };
  for (const auto& c : cases) {
    integrations::PresenceInfo p{video(), c.position, c.duration, true};
    const auto a = integrations::build_activity(p, 0, c.now_ms);
    EXPECT_EQ(a.start_ms, c.start) << c.name;
    EXPECT_EQ(a.end_ms, c.end) << c.name;
  }
}

namespace {

// A fake Discord: one listening socket; each connection gets READY after the handshake and
// an answer to every command. What it read is kept.
class FakeDiscord {
 public:
  explicit FakeDiscord(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDiscord() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    ::unlink(path_.c_str());
  }
  // Waits until `n` frames were read.
  std::vector<std::pair<std::uint32_t, models::Json>> frames(std::size_t n, std::chrono::seconds wait = kWaitLimit) {
    auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      {
        std::lock_guard<std::mutex> g(mu_);
        if (frames_.size() >= n || std::chrono::steady_clock::now() > until) return frames_;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  std::atomic<int> closed{0};
  // The next command is read and left unanswered, and the connection closed once `let_go`
  // is set: the test decides what reaches the client before it sees the connection lost.
  std::atomic<bool> hang_up{false};
  std::atomic<bool> let_go{false};
  // How long the handshake's READY takes: a slow Discord.
  std::atomic<int> ready_delay_ms{0};
  // The handshake is read and the connection closed without READY: no Discord behind it.
  std::atomic<bool> unready{false};
  std::vector<std::chrono::steady_clock::time_point> times() {
    std::lock_guard<std::mutex> g(mu_);
    return times_;
  }

 private:
  static bool read_all(int fd, void* p, std::size_t n) {
    auto* c = static_cast<char*>(p);
    while (n) {
      ssize_t r = ::recv(fd, c, n, 0);
      if (r <= 0) return false;
      c += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  static void write_frame(int fd, std::uint32_t op, const std::string& body) {
    std::uint32_t head[2] = {op, static_cast<std::uint32_t>(body.size())};
    (void)::send(fd, head, 8, MSG_NOSIGNAL);
    (void)::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
  }
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      for (;;) {
        std::uint32_t head[2];
        if (!read_all(c, head, 8)) break;
        std::string body(head[1], '\0');
        if (!read_all(c, body.data(), body.size())) break;
        auto j = models::Json::parse(body, nullptr, false);
        {
          std::lock_guard<std::mutex> g(mu_);
          frames_.push_back({head[0], j});
          times_.push_back(std::chrono::steady_clock::now());
        }
        if (head[0] == 0 && unready) break;
        if (head[0] != 0 && hang_up.exchange(false)) {
          while (!let_go && !stop_) std::this_thread::sleep_for(5ms);
          break;
        }
        if (head[0] == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(ready_delay_ms.load()));
          write_frame(c, 1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
        } else {
          write_frame(c, 1, models::Json{{"cmd", "SET_ACTIVITY"}, {"evt", nullptr}, {"nonce", j["nonce"]}}.dump());
        }
      }
      ::close(c);
      ++closed;
    }
  }
  std::string path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::pair<std::uint32_t, models::Json>> frames_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

class Presence : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    ::mkdir(runtime_dir().c_str(), 0700);
    env_.set("XDG_RUNTIME_DIR", runtime_dir());
    env_.set("ONMIRA_DISCORD_APP", "1234567890123456789");
  }
  std::string socket() const { return runtime_dir() + "/discord-ipc-0"; }
};

}  // namespace

TEST_F(Presence, HandshakeAndActivityOverTheSocket) {
  FakeDiscord discord(socket());
  integrations::DiscordIpc ipc("1234567890123456789");
  ASSERT_TRUE(ipc.connect());
  integrations::PresenceInfo p{video(), 10, 200, true};
  ASSERT_TRUE(ipc.set_activity(integrations::build_activity(p, 0, 5'000'000)));
  ASSERT_TRUE(ipc.clear_activity());
  auto f = discord.frames(3);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].first, 0u);
  EXPECT_EQ(f[0].second.dump(), R"({"client_id":"1234567890123456789","v":1})");
  EXPECT_EQ(f[1].second["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(f[1].second["args"]["pid"], ::getpid());
  EXPECT_EQ(f[1].second["args"]["activity"]["details"], "Titre");
  EXPECT_EQ(f[1].second["args"]["activity"]["timestamps"]["start"], 5'000'000 - 10'000);
  EXPECT_FALSE(f[2].second["args"].contains("activity"));
}

TEST_F(Presence, SandboxedDiscordIsFoundAfterTheRuntimeFolder) {
  // The Flatpak build of Discord listens inside its own folder of the runtime directory.
  const std::string flatpak = runtime_dir() + "/app/com.discordapp.Discord";
  ASSERT_EQ(::mkdir((runtime_dir() + "/app").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(flatpak.c_str(), 0700), 0);
  FakeDiscord discord(flatpak + "/discord-ipc-0");
  integrations::DiscordIpc ipc("1234567890123456789");
  ASSERT_TRUE(ipc.connect());
  EXPECT_EQ(discord.frames(1).size(), 1u);
}

TEST_F(Presence, SocketOfAnotherUserIsRefused) {
  FakeDiscord discord(socket());
  ASSERT_EQ(::chown(socket().c_str(), 65534, 65534), 0);
  integrations::DiscordIpc ipc("1");
  EXPECT_FALSE(ipc.connect());
  EXPECT_TRUE(discord.frames(1, std::chrono::seconds(0)).empty());
}

TEST_F(Presence, ThreadPushesMergesAndClearsAtTheEnd) {
  FakeDiscord discord(socket());
  auto tx = integrations::Discord::start();
  ASSERT_TRUE(tx);
  integrations::PresenceInfo p{video(), 10, 200, true};
  tx->send(p);
  auto f = discord.frames(2);
  ASSERT_EQ(f.size(), 2u);  // handshake, then the activity
  EXPECT_EQ(f[1].second["args"]["activity"]["state"], "Artiste");
  // Two values right after a push are merged: only the latest goes out, 1.5 s later.
  p.track.title = "Deux";
  tx->send(p);
  p.track.title = "Trois";
  tx->send(p);
  f = discord.frames(3);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[2].second["args"]["activity"]["details"], "Trois");
  EXPECT_EQ(discord.frames(4, std::chrono::seconds(2)).size(), 3u);
  // None then the sender dropped: cleared, and the connection closed. The none may go out
  // before the thread sees the channel close, which clears once more.
  tx->send(std::nullopt);
  tx.reset();
  EXPECT_TRUE(wait_until([&] { return discord.closed > 0; }, 20ms));
  EXPECT_EQ(discord.closed, 1);
  f = discord.frames(4);
  ASSERT_GE(f.size(), 4u);
  ASSERT_LE(f.size(), 5u);
  for (std::size_t k = 3; k < f.size(); ++k) EXPECT_FALSE(f[k].second["args"].contains("activity"));
}

TEST_F(Presence, NothingToShowMakesNoConnection) {
  FakeDiscord discord(socket());
  auto tx = integrations::Discord::start();
  ASSERT_TRUE(tx);
  tx->send(std::nullopt);
  EXPECT_TRUE(discord.frames(1, std::chrono::seconds(1)).empty());
}

// The pacing with short periods: retry 0.8 s, refresh 1.5 s, push gap 0.3 s.
const integrations::Discord::Timing kQuick{300ms, 800ms, 1500ms};

TEST_F(Presence, DiscordStartedLaterShowsTheTrackWithinARetry) {
  // Each attempt looks in the runtime folder first, where Discord is not yet, and ends at a
  // socket of the temporary folder that hangs up on the handshake: it counts the attempts.
  const std::string tmp = home() + "/tmp";
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  env_.set("TMPDIR", tmp);
  env_.unset("TMP");
  env_.unset("TEMP");
  FakeDiscord probe(tmp + "/discord-ipc-0");
  probe.unready = true;
  auto tx = integrations::Discord::start(kQuick);
  ASSERT_TRUE(tx);
  integrations::PresenceInfo p{video(), 10, 200, false};
  tx->send(p);
  ASSERT_GE(probe.frames(2).size(), 2u);  // two attempts failed
  FakeDiscord discord(socket());
  auto f = discord.frames(2);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].first, 0u);
  EXPECT_EQ(f[1].second["args"]["activity"]["details"], "Titre");
  // The attempts are a retry apart, and the one after the last failure finds Discord.
  const auto failed = probe.times();
  EXPECT_GE(failed[1] - failed[0], 700ms);
  EXPECT_LT(discord.times()[0] - failed.back(), scaled_time(2 * kQuick.retry));
  tx.reset();
}

TEST_F(Presence, UnchangedPresenceIsRefreshedAndALostOneComesBack) {
  FakeDiscord discord(socket());
  // A slow handshake must not shift the start of the first push: it is the time a loaded
  // machine takes too.
  discord.ready_delay_ms = 400;
  auto tx = integrations::Discord::start(kQuick);
  ASSERT_TRUE(tx);
  integrations::PresenceInfo p{video(), 10, 200, true};
  tx->send(p);
  auto f = discord.frames(3);  // handshake, the activity, its refresh
  ASSERT_EQ(f.size(), 3u);
  auto t = discord.times();
  EXPECT_GE(t[2] - t[1], 1400ms);
  // The refresh recomputes the timestamps; a playing track keeps its start.
  EXPECT_NEAR(f[2].second["args"]["activity"]["timestamps"]["start"].get<double>(),
              f[1].second["args"]["activity"]["timestamps"]["start"].get<double>(), 100);

  // Discord hangs up on the next push, after a newer value was sent: the thread connects again
  // one retry later and pushes the latest value.
  discord.hang_up = true;
  p.track.title = "Perdu";
  tx->send(p);
  f = discord.frames(4);
  ASSERT_EQ(f.size(), 4u);
  p.track.title = "Retrouvé";
  tx->send(p);
  discord.let_go = true;
  f = discord.frames(6);
  ASSERT_EQ(f.size(), 6u);
  t = discord.times();
  EXPECT_EQ(f[4].first, 0u);
  EXPECT_GE(t[4] - t[3], 700ms);
  EXPECT_EQ(f[5].second["args"]["activity"]["details"], "Retrouvé");
  EXPECT_EQ(discord.closed, 1);
  tx.reset();
}
