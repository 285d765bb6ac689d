// The devices panel and the TV pairing dialog drawn for real: the client runs off-screen under
// the test display against a loopback service and a loopback WebSocket server that plays the
// devices channel (no channel, one device, several with long, CJK and emoji names, one of them
// driven by the remote-debug script), and each state is read back as a screenshot that must
// show the state's texts, none over another. With OM_TEST_SHOT_DIR set the pictures are kept
// there to be looked at.
#include <gtest/gtest.h>

#include <set>

#include "support/shot.hpp"
#include "support/ws_server.hpp"

using namespace testing_support;

namespace {

constexpr const char* kOne = R"([{"deviceId":"tv1","name":"Salon","kind":"tv"}])";
constexpr const char* kSeveral = R"([{"deviceId":"tv1","name":"Salon","kind":"tv"},
  {"deviceId":"p1","name":"Pixel de Zoé","kind":"mobile","isPlaying":true},
  {"deviceId":"w1","name":"Onmira Web Mobile","kind":"browser"},
  {"deviceId":"w2","name":"Ordinateur du bureau au troisième étage, côté fenêtre sur cour","kind":"browser"},
  {"deviceId":"k1","name":"東京のスピーカー 🎧","kind":"speaker"}])";

class DevicesWindow : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    not_before = std::chrono::seconds(4);  // a picture drawn after the registration
    server_.on("POST", "/api/tv/pair-confirm", Reply::json(R"({"error":"Code inconnu"})", 404));
    env_.set("OM_DEBUG_PAGE", "home");
    env_.set("OM_DEBUG_PANEL", "devices");
  }

  // `devices` is the list the channel registers this client with (none: the channel is down);
  // `script` drives a device through OM_DEBUG_REMOTE.
  std::optional<imaging::Image> shoot_devices(const std::string& name, const std::string& size,
                                              std::optional<std::string> devices, const std::string& script = "x",
                                              const std::string& dialog = "") {
    if (dialog.empty()) env_.unset("OM_DEBUG_DIALOG");
    else env_.set("OM_DEBUG_DIALOG", dialog);
    env_.set("OM_DEBUG_REMOTE", script);
    env_.set("OM_DEBUG_WS", devices ? "ws://127.0.0.1:" + std::to_string(ws.port()) : "ws://127.0.0.1:9");
    started = [&] {
      if (!devices) return;
      // The last picture's client may not have hung up yet: the list goes to this client's own
      // connection, the first opened after the last one served.
      int conn = 0;
      EXPECT_TRUE(WsServer::wait([&] {
        for (int c : ws.open_connections("devices"))
          if (c > served) conn = c;
        return conn != 0;
      }));
      served = conn;
      ws.send_to(conn, std::string(R"({"type":"registered","deviceId":"me","devices":)") + *devices + "}");
    };
    return shoot(size, {}, 0, "devices-" + name + "-" + size);
  }

  WsServer ws;
  int served = 0;  // the devices connection the last list went to
};

}  // namespace

TEST_F(DevicesWindow, PanelStatesAndPairingDialog) {
  OM_NEED_DISPLAY();
  std::set<std::vector<std::uint8_t>> seen;
  const std::vector<std::string> several = {"AUTRES APPAREILS", "Salon", "Pixel de Zoé", "Onmira Web Mobile",
                                            "Ordinateur du bureau au tro…", "東京のスピーカー 🎧"};
  const std::vector<std::string> dialog = {
      "Caster sur une TV", "Sur ta TV, ouvre onmira.fr/tv dans le navigateur. Entre ici le code à 8 caractères affiché.",
      "Valider", "Annuler"};
  auto with = [](std::vector<std::string> a, std::initializer_list<const char*> more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  struct Case {
    const char* name;
    std::optional<std::string> devices;
    std::string script, dialog;
    std::vector<std::string> says, never;
  } cases[] = {
      {"down", std::nullopt, "x", "", {"Écouter sur", "Connexion aux appareils…"}, {"Onmira Tavrel", "Salon"}},
      {"alone", "[]", "x", "", {"Onmira Tavrel", "Aucun autre appareil connecté", "Caster sur une TV…"}, {"Salon"}},
      {"one", kOne, "x", "", {"Onmira Tavrel", "AUTRES APPAREILS", "Salon"}, {"Pixel de Zoé", "Aucun autre appareil"}},
      {"several", kSeveral, "x", "", several, {}},
      {"selected", kSeveral, "pixel:1@resume,2@resume,3@resume,4@resume", "", several, {}},
      {"tv", kOne, "x", "tv", with(dialog, {"Salon"}), {"Le code doit contenir"}},
      {"tv-error", kOne, "x", "tv-error", with(dialog, {"AB-12", "Le code doit contenir 8 caractères."}), {}},
  };
  // The texts of the state, none over another; the dialog's own over the page it covers.
  auto expect_texts = [&](const std::string& name, const std::vector<std::string>& says,
                          const std::vector<std::string>& never) {
    const std::string all = joined(shown());
    for (const std::string& part : says)
      EXPECT_NE(all.find(part), std::string::npos) << name << " lacks «" << part << "»:\n" << shown_list();
    for (const std::string& part : never) EXPECT_FALSE(shows(part)) << name << " shows «" << part << "»";
    const bool modal = shown_text(dialog.front()).has_value();
    EXPECT_EQ(overlapping(modal ? shown_from(dialog.front()) : shown()), "") << name;
  };
  for (const auto& c : cases) {
    wait_for = {c.says.back()};
    auto img = shoot_devices(c.name, "1400x900", c.devices, c.script, c.dialog);
    ASSERT_TRUE(img) << c.name;
    EXPECT_EQ(img->width, 1400);
    EXPECT_TRUE(seen.insert(img->rgba).second) << c.name;  // every state looks different
    expect_texts(c.name, c.says, c.never);
  }
  for (const char* size : {"900x600", "820x540"}) {
    wait_for = {several.back()};
    ASSERT_TRUE(shoot_devices("several", size, kSeveral, "pixel:1@resume,2@resume,3@resume,4@resume"));
    expect_texts(std::string("several ") + size, several, {});
    wait_for = {"Le code doit contenir 8 caractères."};
    ASSERT_TRUE(shoot_devices("tv-error", size, kOne, "x", "tv-error"));
    expect_texts(std::string("tv-error ") + size, with(dialog, {"AB-12", "Le code doit contenir 8 caractères."}), {});
  }
}
