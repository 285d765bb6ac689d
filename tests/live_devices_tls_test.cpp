// The live channels over wss: a server certificate from an authority the system trusts opens
// both channels; an unknown authority or a certificate for another name opens none, and the
// token never reaches the log.
#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "live/devices.hpp"
#include "support/app_fakes.hpp"
#include "support/tls_front.hpp"
#include "support/ws_server.hpp"

using namespace std::chrono_literals;
using testing_support::TlsFront;
using testing_support::WsServer;

namespace {

class Tls : public testing_support::AppHarness {
 protected:
  // An app whose channels open against `origin`, trusting only the authority in `ca`.
  std::unique_ptr<app::App> opened(const std::string& origin, const std::string& ca) {
    env_.set("ONMIRA_ORIGIN", origin);
    env_.set("SSL_CERT_FILE", ca);
    env_.set("SSL_CERT_DIR", "/nonexistent");
    auto a = make();
    a->api->set_token(kToken);
    a->open_channels();
    return a;
  }
  static constexpr const char* kToken = "jeton-tres-secret";
  WsServer ws;
};

TEST_F(Tls, ATrustedAuthorityOpensBothChannelsOverWss) {
  TlsFront front(ws.port());
  auto a = opened(front.origin(), front.ca_file());
  ASSERT_TRUE(testing_support::tick_until(*a, [&] { return a->remote.devices.connected && a->remote.together.connected; }));
  auto hs = ws.handshakes();
  ASSERT_EQ(hs.size(), 2u);
  for (const auto& h : hs) EXPECT_EQ(h.headers.at("origin"), front.origin());
  ws.send("devices", R"({"type":"registered","deviceId":"me","devices":[]})");
  EXPECT_TRUE(testing_support::tick_until(*a, [&] { return a->remote.devices.own_id == "me"; }));
}

TEST_F(Tls, AnUnknownAuthorityOrAnotherNameOpensNothing) {
  TlsFront stranger(ws.port());  // only its authority is used: one the fronts below never signed with
  struct Case {
    const char* what;
    std::string name;
    bool own_authority;
  } cases[] = {
      {"unknown authority", "127.0.0.1", false},
      {"certificate for another name", "ailleurs.example", true},
  };
  for (const auto& c : cases) {
    TlsFront front(ws.port(), c.name);
    {
      auto a = opened(front.origin(), c.own_authority ? front.ca_file() : stranger.ca_file());
      // Both channels reached the front and gave up on its certificate.
      ASSERT_TRUE(testing_support::tick_until(*a, [&] { return front.refused() >= 2; })) << c.what;
      a->tick();
      EXPECT_FALSE(a->remote.devices.connected) << c.what;
      EXPECT_FALSE(a->remote.together.connected) << c.what;
    }
    EXPECT_TRUE(ws.handshakes().empty()) << c.what;
  }
  EXPECT_EQ(testing_support::read_all(applog::log_path()).find(kToken), std::string::npos);
}

}  // namespace
