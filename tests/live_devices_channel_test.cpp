// The live channels against a real WebSocket server on 127.0.0.1: what the handshake carries,
// redirects, the screenshot switches, delivery in both directions, closing, reconnecting and
// signing out; and the outbox that holds texts while a channel is down.
#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "live/devices.hpp"
#include "live/devices/ws.hpp"
#include "support/app_fakes.hpp"
#include "support/ws_server.hpp"

using namespace std::chrono_literals;
using testing_support::WsServer;

namespace {

class Channel : public testing_support::AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    env_.set("ONMIRA_ORIGIN", ws.origin());
  }
  // An app with a token whose channels are open.
  std::unique_ptr<app::App> opened(const std::string& token = "tok") {
    auto a = make();
    a->api->set_token(token);
    a->open_channels();
    return a;
  }
  bool until(app::App& a, const std::function<bool()>& done) { return testing_support::tick_until(a, done); }
  api::Json last_json(const std::string& channel) {
    auto r = ws.received(channel);
    return r.empty() ? api::Json() : api::Json::parse(r.back(), nullptr, false);
  }
  WsServer ws;
};

TEST_F(Channel, HandshakeCarriesTheEncodedTokenAndTheClientsHeaders) {
  auto a = opened("a+b/c=d");
  ASSERT_TRUE(WsServer::wait([&] { return ws.handshakes().size() >= 2; }));
  auto hs = ws.handshakes();
  std::sort(hs.begin(), hs.end(), [](auto& x, auto& y) { return x.path < y.path; });
  EXPECT_EQ(hs[0].path, "/ws/devices");
  EXPECT_EQ(hs[1].path, "/ws/listen-along");
  for (const auto& h : hs) {
    EXPECT_EQ(h.query, "token=a%2Bb%2Fc%3Dd");
    EXPECT_EQ(h.headers.at("user-agent"), "Onmira Tavrel/1.1.0 (Linux)");
    EXPECT_EQ(h.headers.at("origin"), ws.origin());
  }
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.connected && a->remote.together.connected; }));
  // Opening again while both run changes nothing: no socket thread starts.
  const int sockets = platform::services_running();
  a->open_channels();
  EXPECT_EQ(platform::services_running(), sockets);
  EXPECT_EQ(ws.handshakes().size(), 2u);
}

TEST_F(Channel, MessagesFlowBothWaysAndBadTextIsDropped) {
  auto a = opened();
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.connected; }));
  ws.send("devices", "{");    // not JSON: the thread drops it
  ws.send("devices", "[1]");  // JSON but not a message: the handler ignores it
  ws.send("devices", R"({"type":"registered","deviceId":"me","devices":[{"deviceId":"tv","name":"Salon","kind":"tv"}]})");
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.own_id == "me"; }));
  ASSERT_EQ(a->remote.devices.devices.size(), 1u);
  ASSERT_TRUE(WsServer::wait([&] { return ws.received("devices").size() >= 2; }));
  auto got = ws.received("devices");
  EXPECT_EQ(got[0], R"({"name":"Onmira Tavrel","type":"rename"})");
  EXPECT_EQ(api::Json::parse(got[1])["type"], "state-update");
}

TEST_F(Channel, OverDeepMessagesAreDroppedAndLoggedOnce) {
  applog::init(false);
  auto a = opened();
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.connected; }));
  // Copied on the UI thread, a value this deep would overflow its stack.
  const std::string deep = std::string(150000, '[') + std::string(150000, ']');
  for (int i = 0; i < 3; ++i)
    ws.send("devices", R"({"type":"remote-command","command":"pause","args":)" + deep + "}");
  ws.send("devices", R"({"type":"registered","deviceId":"me","devices":[]})");
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.own_id == "me"; }));
  const std::string log = testing_support::read_all(applog::log_path());
  const std::string line = "devices : message trop imbriqué ignoré";
  const auto first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos);
}

TEST_F(Channel, CloseReconnectsAfterThePauseAndSendsWhatWasQueued) {
  auto a = opened();
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.connected && a->remote.together.connected; }));
  a->remote.devices.controlled_id = "gone";
  ws.close("devices");
  ASSERT_TRUE(until(*a, [&] { return !a->remote.devices.connected; }));
  EXPECT_FALSE(a->remote.devices.controlled_id);  // playback comes back here
  EXPECT_TRUE(a->remote.together.connected);      // the other channel is its own
  const auto down = std::chrono::steady_clock::now();
  for (int i = 1; i <= 3; ++i) a->remote.devices.send({{"type", "n"}, {"i", i}});
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.connected; }));
  EXPECT_GE(std::chrono::steady_clock::now() - down, 2500ms);
  ASSERT_TRUE(WsServer::wait([&] { return ws.received("devices").size() >= 3; }));
  // Nothing queued while the channel was down is lost, and the order holds.
  EXPECT_EQ(ws.received("devices"),
            (std::vector<std::string>{R"({"i":1,"type":"n"})", R"({"i":2,"type":"n"})", R"({"i":3,"type":"n"})"}));
  EXPECT_EQ(ws.handshakes().size(), 3u);
}

TEST_F(Channel, AFloodWaitsInTheSocketAndTheNewestDeviceListWins) {
  auto a = opened();
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.connected; }));
  auto q = a->remote.devices.out->state();
  auto waiting = [&] {
    std::lock_guard<std::mutex> g(q->mu);
    return q->arrivals.size();
  };
  auto last_type = [&] {
    std::lock_guard<std::mutex> g(q->mu);
    if (q->arrivals.empty() || !q->arrivals.back().value.is_object()) return std::string();
    return q->arrivals.back().value.value("type", std::string());
  };
  const std::string marker = R"({"type":"end-of-flood"})";

  // Device lists, without a frame to take them: only the newest waits.
  for (int i = 0; i < 3000; ++i)
    ws.send("devices", R"({"type":"device-list","devices":[{"deviceId":"d)" + std::to_string(i) + R"("}]})");
  ws.send("devices", marker);
  ASSERT_TRUE(WsServer::wait([&] { return last_type() == "end-of-flood"; }));
  EXPECT_EQ(waiting(), 2u);
  ASSERT_TRUE(until(*a, [&] { return waiting() == 0; }));
  ASSERT_EQ(a->remote.devices.devices.size(), 1u);
  EXPECT_EQ(a->remote.devices.devices[0].id, "d2999");

  // States each count: the channel stops reading at the bound, and once frames take them
  // every one is applied in order.
  for (int i = 1; i <= 1000; ++i)
    ws.send("devices", R"({"type":"device-state","deviceId":"d2999","volume":)" + std::to_string(i / 1000.0) + "}");
  ws.send("devices", marker);
  ASSERT_TRUE(WsServer::wait([&] { return waiting() == devices::kArrivalsMax; }));
  EXPECT_NE(last_type(), "end-of-flood");
  std::vector<float> volumes;
  ASSERT_TRUE(until(*a, [&] {
    volumes.push_back(a->remote.devices.devices[0].volume);
    return waiting() == 0 && last_type().empty() && a->remote.devices.devices[0].volume == 1.0f;
  }));
  EXPECT_TRUE(std::is_sorted(volumes.begin(), volumes.end()));
}

TEST_F(Channel, SignOutClosesBothChannelsAndEndsTheirThreads) {
  auto a = opened();
  ASSERT_TRUE(until(*a, [&] { return a->remote.devices.connected && a->remote.together.connected; }));
  auto dq = a->remote.devices.out->state();
  auto tq = a->remote.together.out->state();
  a->logout();
  ASSERT_TRUE(WsServer::wait([&] { return ws.closed_count("devices") == 1 && ws.closed_count("listen-along") == 1; },
                             testing_support::scaled_time(2s)));
  ASSERT_TRUE(WsServer::wait([&] { return !dq->thread_alive && !tq->thread_alive; }, testing_support::scaled_time(2s)));
  // Only the sign-out request follows (this server is the whole service here).
  auto hs = ws.handshakes();
  EXPECT_EQ(std::count_if(hs.begin(), hs.end(), [](auto& h) { return h.upgraded; }), 2);
}

TEST_F(Channel, ScreenshotModeOpensOnlyWhatItsSwitchesName) {
  env_.set("OM_DEBUG_SHOT", "/tmp/x.png");
  auto a = opened();
  EXPECT_FALSE(a->remote.devices.out);
  EXPECT_FALSE(a->remote.together.out);

  env_.set("OM_DEBUG_WS", ws.origin().replace(0, 4, "ws"));
  a->open_channels();
  EXPECT_FALSE(a->remote.devices.out);
  ASSERT_TRUE(a->remote.together.out);
  EXPECT_EQ(engine->out_volume, 0.0f);
  ASSERT_TRUE(WsServer::wait([&] { return ws.handshakes().size() == 1; }));
  EXPECT_EQ(ws.handshakes()[0].target, "/ws/listen-along");

  // A channel whose thread ended on its own is opened afresh, not left to queue for nobody.
  env_.set("OM_DEBUG_WS", "pas une adresse");
  ws.close("listen-along");
  // It ends after its 3 s pause and one more look at the address.
  ASSERT_TRUE(WsServer::wait([&] { return !a->remote.together.out->thread_alive(); }));
  env_.set("OM_DEBUG_WS", ws.origin().replace(0, 4, "ws"));
  a->open_channels();
  ASSERT_TRUE(WsServer::wait([&] { return ws.handshakes().size() == 2; }));
  env_.unset("OM_DEBUG_WS");
}

// ---------------------------------------------------------------------------------------------
// The connection itself.

TEST_F(Channel, RedirectsAreFollowedThreeTimesAtMost) {
  const std::string base = ws.origin().replace(0, 4, "ws");
  ws.redirect("/r1", base + "/r2");
  ws.redirect("/r2", "ws://localhost:" + std::to_string(ws.port()) + "/r3");  // another host
  ws.redirect("/r3", "/ws/devices");                                            // a path
  ws.redirect("/r0", base + "/r1");
  ws.redirect("/bare", "");
  ws.refuse("/nope", 404);
  auto three = devices::ws::connect(base + "/r1", {}, 3);
  ASSERT_TRUE(three.ok()) << three.error();
  EXPECT_EQ(ws.handshakes().back().path, "/ws/devices");
  EXPECT_TRUE(ws.handshakes().back().upgraded);

  auto four = devices::ws::connect(base + "/r0", {}, 3);
  ASSERT_FALSE(four.ok());
  EXPECT_EQ(four.error(), "trop de redirections");
  EXPECT_FALSE(devices::ws::connect(base + "/bare", {}, 3).ok());
  auto refused = devices::ws::connect(base + "/nope", {}, 3);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "refus du serveur (404)");

  // Nothing listens there: a plain failure, with no address in its text.
  auto none = devices::ws::connect("ws://127.0.0.1:9/ws/devices?token=secret", {}, 3);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().find("secret"), std::string::npos);
}

TEST(ChannelUrl, Parse) {
  using devices::ws::Target;
  struct Case {
    const char* url;
    std::optional<Target> want;
  } cases[] = {
      {"wss://onmira.fr/ws/devices?token=x", Target{true, "onmira.fr", "443", "/ws/devices?token=x"}},
      {"ws://127.0.0.1:8080/ws/listen-along", Target{false, "127.0.0.1", "8080", "/ws/listen-along"}},
      {"WS://Host.Example", Target{false, "host.example", "80", "/"}},
      {"ws://[::1]:9/a", Target{false, "::1", "9", "/a"}},
      {"https://h/a?b", Target{true, "h", "443", "/a?b"}},
      {"ftp://h/a", std::nullopt},
      {"ws:///a", std::nullopt},
      {"ws://h:99999/a", std::nullopt},
      {"ws://user@h/a", std::nullopt},
      {"ws://h/a b", std::nullopt},
      {"pas une adresse/ws/devices", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(devices::ws::parse_url(c.url), c.want) << c.url;
  EXPECT_TRUE(devices::ws::header_value_ok("Onmira Tavrel/1.1.0 (Linux)\t"));
  EXPECT_FALSE(devices::ws::header_value_ok("a\nb"));
}

TEST(Outbox, BoundedWithStaleReportsGivingWayFirst) {
  devices::Outbox out;
  devices::Inbox in(out.state());
  out.push("first-command");
  for (int i = 0; i < 300; ++i) out.push("report " + std::to_string(i), true);
  out.push("last-command");
  EXPECT_EQ(out.size(), devices::kOutboxMax);
  EXPECT_EQ(in.peek(), "first-command");
  in.pop();
  EXPECT_EQ(in.peek(), "report 46");  // the oldest reports went
  EXPECT_FALSE(in.sender_gone());
  { devices::Outbox gone = std::move(out); }
  EXPECT_TRUE(in.sender_gone());
  EXPECT_TRUE(in.wait_gone(0ms));
}

}  // namespace
