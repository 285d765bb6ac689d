// Two clients through one live-channel server: the loopback WebSocket server plays the service
// (it registers each devices connection, relays commands to their target, and carries a
// follow, the host's answer and its state between the listen-along connections), and two App
// instances see each other, one drives the other, then one listens with the other.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "live/devices.hpp"
#include "support/app_fakes.hpp"
#include "support/ws_server.hpp"

using namespace testing_support;
using api::Json;
using app::Role;

namespace {

// What the service does with the two channels' messages, reduced to what the test needs: it
// answers on the server's thread, and registers a new devices connection when the test says.
struct Service {
  explicit Service(WsServer& server) : ws(server) {}
  WsServer& ws;
  std::mutex mu;
  std::map<int, std::string> device_of;   // devices connection → device id
  std::map<int, std::string> user_of;     // listen-along connection → user id
  std::map<std::string, std::string> name_of{{"ua", "Zoé"}, {"ub", "Léa"}};
  int host = 0, listener = 0;

  int conn_of_user(const std::string& user) const {
    for (const auto& [c, u] : user_of)
      if (u == user) return c;
    return 0;
  }
  // The service greets every devices connection: its id, and the user's other devices.
  void register_new_devices() {
    std::lock_guard<std::mutex> g(mu);
    for (int conn : ws.open_connections("devices")) {
      if (device_of.count(conn)) continue;
      const std::string id = "d" + std::to_string(device_of.size() + 1);
      Json others = Json::array();
      for (const auto& [c, d] : device_of) others.push_back({{"deviceId", d}, {"name", "Onmira Tavrel"}, {"kind", "desktop"}});
      ws.send_to(conn, Json{{"type", "registered"}, {"deviceId", id}, {"devices", others}}.dump());
      for (const auto& [c, d] : device_of)
        ws.send_to(c, Json{{"type", "device-joined"}, {"device", {{"deviceId", id}, {"name", "Onmira Tavrel"}, {"kind", "desktop"}}}}.dump());
      device_of[conn] = id;
    }
  }
  void on(const WsText& t) {
    std::lock_guard<std::mutex> g(mu);
    const Json v = Json::parse(t.text, nullptr, false);
    const std::string type = v.value("type", std::string());
    if (t.channel == "devices") {
      if (type == "command") {
        for (const auto& [c, d] : device_of)
          if (d == v.value("target", std::string()))
            ws.send_to(c, Json{{"type", "remote-command"}, {"command", v["command"]}, {"args", v["args"]}}.dump());
      }
      return;
    }
    // listen-along: the token of the connection's handshake names its user.
    for (const auto& h : ws.handshakes())
      if (h.path == "/ws/listen-along" && h.query.rfind("token=tok-", 0) == 0) user_of.emplace(h.conn, h.query.substr(10));
    const std::string me = user_of[t.conn];
    if (type == "follow") {
      host = conn_of_user(v.value("userId", std::string()));
      listener = t.conn;
      ws.send_to(host, Json{{"type", "host-request"}, {"user", {{"id", me}, {"username", name_of[me]}}}}.dump());
    } else if (type == "create" && t.conn == host) {
      ws.send_to(host, Json{{"type", "session-created"}, {"implicit", v.value("implicit", false)}}.dump());
      Json state = v;
      state.erase("type");
      state.erase("implicit");
      ws.send_to(listener, Json{{"type", "session-joined"}, {"host", {{"id", "ua"}, {"username", "Zoé"}}}, {"state", state}}.dump());
      ws.send_to(host, Json{{"type", "listener-joined"}, {"user", {{"id", "ub"}, {"username", "Léa"}}}}.dump());
    } else if (type == "host-state" && t.conn == host && listener) {
      Json state = v;
      state["type"] = "session-state";
      ws.send_to(listener, state.dump());
    }
  }
};

class TwoClients : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    env_.set("ONMIRA_ORIGIN", ws.origin());
    ws.on_text([this](const WsText& t) { service.on(t); });
  }
  // A signed-in client with both channels open, its engine its own.
  std::unique_ptr<app::App> client(const std::string& id, const std::string& name,
                                   std::shared_ptr<FakeEngine> own_engine) {
    app::Services s = services();
    s.engine = own_engine;
    auto c = make(std::nullopt, std::move(s));
    // The start-up sign-in (no stored session here, so it clears the token as it gives up) ends
    // before the test signs the client in: a slow one must not undo it.
    EXPECT_TRUE(tick_until(*c, [&] { return !c->login.signing_in; }));
    c->prefs.autoplay = false;
    models::User u;
    u.id = id;
    u.username = name;
    c->login.user = u;
    c->api->set_token("tok-" + id);
    c->open_channels();
    return c;
  }
  // Ticks both clients until the condition holds; false after kWaitLimit.
  bool both_until(const std::function<bool()>& done) {
    return testing_support::wait_until([&] {
      a->tick();
      b->tick();
      return done();
    });
  }
  WsServer ws;
  Service service{ws};
  std::shared_ptr<FakeEngine> engine_b = std::make_shared<FakeEngine>();
  std::unique_ptr<app::App> a, b;
};

TEST_F(TwoClients, SeeEachOtherDriveEachOtherAndListenTogether) {
  a = client("ua", "Zoé", engine);
  ASSERT_TRUE(tick_until(*a, [&] { return a->remote.devices.connected && a->remote.together.connected; }));
  service.register_new_devices();
  ASSERT_TRUE(tick_until(*a, [&] { return a->remote.devices.own_id.has_value(); }));
  b = client("ub", "Léa", engine_b);
  ASSERT_TRUE(both_until([&] { return b->remote.devices.connected && b->remote.together.connected; }));
  service.register_new_devices();
  ASSERT_TRUE(both_until([&] { return b->remote.devices.own_id && !a->remote.devices.devices.empty(); }));
  // Each sees the other, never itself.
  EXPECT_EQ(a->remote.devices.devices.at(0).id, *b->remote.devices.own_id);
  ASSERT_EQ(b->remote.devices.devices.size(), 1u);
  EXPECT_EQ(b->remote.devices.devices[0].id, *a->remote.devices.own_id);

  // Zoé hands her track over to Léa's client, then sets its volume past the top of the range.
  a->play_list({queues::timed("a"), queues::timed("b"), queues::timed("c")}, 1);
  engine->play(12, 200);
  a->select_device(*b->remote.devices.own_id);
  ASSERT_TRUE(both_until([&] { return engine_b->last_id() == "b"; }));
  EXPECT_TRUE(engine->is_paused);  // the driving client falls silent
  EXPECT_TRUE(a->remote_command("volume", {{"volume", 7.5}}));
  ASSERT_TRUE(both_until([&] { return engine_b->out_volume >= 0; }));
  EXPECT_FLOAT_EQ(engine_b->out_volume, 1.0f);
  a->select_device(std::nullopt);

  // Léa follows Zoé: Zoé's client answers the request and hosts; Léa's plays what Zoé plays.
  engine->play(30, 200);
  a->tick();
  b->follow_friend("ua");
  ASSERT_TRUE(both_until([&] { return a->remote.together.role == Role::Host && b->remote.together.role == Role::Listener; }));
  EXPECT_EQ(b->remote.together.host->name, "Zoé");
  ASSERT_EQ(a->remote.together.listeners.size(), 1u);
  EXPECT_EQ(a->remote.together.listeners[0].name, "Léa");
  ASSERT_TRUE(both_until([&] { return engine_b->last_id() == "b"; }));
  // Zoé moves on; Léa's client follows her to the next track.
  a->next(false);
  engine->play(0, 200);
  ASSERT_TRUE(both_until([&] { return engine_b->last_id() == "c"; }));
}

}  // namespace
