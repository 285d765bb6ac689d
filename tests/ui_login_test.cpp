// The login screen drawn for real in a window (under Xvfb in the test run) and read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "base/platform.hpp"
#include "support/test_app.hpp"
#include "base/textutil.hpp"
#include "support/test_server.hpp"
#include "support/window_scenario.hpp"
#include "ui/fonts.hpp"
#include "ui/gui.hpp"
#include "ui/frame.hpp"
#include "ui/frame/login.hpp"

using namespace testing_support;
using app::LoginState;
using ui::Color;

namespace {

// The login screen of a fresh state prepared by `setup`, drawn in a window for a few frames and
// read back as login-<name>.png.
class LoginScreen : public AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", "http://127.0.0.1:9");
    OM_NEED_DISPLAY();
  }
  ui::ColorImage shoot(const std::string& name, ui::Vec2 size, std::function<void(app::App&)> setup) {
    const std::vector<ui::ColorImage> shots = shoot_steps(name, size, std::move(setup), shot_at(4));
    return shots.empty() ? ui::ColorImage{} : shots.front();
  }
  // The same with steps of the test's own (input fed to the window, pictures when it says);
  // the texts are those of the last picture's frame.
  std::vector<ui::ColorImage> shoot_steps(const std::string& name, ui::Vec2 size,
                                          std::function<void(app::App&)> setup,
                                          std::function<WindowScenario::Next(int, ui::Context&)> step) {
    std::unique_ptr<app::App> state;
    WindowScenario sc;
    sc.open = [&](ui::Context c) {
      c.record_texts(true);
      state = make();
      // No stored session: the start-up import ends at once and leaves the form.
      until(*state, [&] { return !state->login.signing_in; });
      setup(*state);
    };
    // The texts of the frame before the picture: the state is the same in both.
    texts_.clear();
    shown_.clear();
    sc.step = [&](int f, ui::Context& c) {
      const WindowScenario::Next next = step(f, c);
      if (next == WindowScenario::Next::Shoot) {
        texts_.clear();
        shown_.clear();
        for (const ui::DrawnText& t : c.drawn_texts()) {
          texts_ += t.text + " ";
          shown_.push_back(t);
        }
      }
      return next;
    };
    // The window's whole frame, as the client draws it while nobody is signed in.
    sc.draw = [&](ui::Context& c) { ui::frame(c, *state, nullptr); };
    return run_in_window("login-" + name, size, std::move(sc)).shots;
  }
  // Whether the picture's frame drew `part`, within one text or over the lines of a wrapped one.
  bool says(std::string_view part) const { return texts_.find(part) != std::string::npos; }
  std::string texts_;  // joined by spaces: a phrase wrapped over lines is found whole
  std::vector<ui::DrawnText> shown_;
  static Color px(const ui::ColorImage& img, int x, int y) {
    const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
    return Color::rgb(p[0], p[1], p[2]);
  }
  static bool near(Color a, Color b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
  }
  // Pixels of the colour inside the card's column.
  static int count(const ui::ColorImage& img, Color c) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = img.width / 2 - 180; x < img.width / 2 + 180; ++x) n += near(px(img, x, y), c);
    return n;
  }
};

const Color kBg = Color::hex(0x000000);
const Color kCard = Color::hex(0x181818);
const Color kAccent = Color::hex(0x1db954);
const Color kRaised = Color::hex(0x282828);
// The error colour at a quarter of its opacity over the card.
const Color kErrorFrame = Color::rgb(76, 23, 28);

}  // namespace

TEST(LoginLayout, TopSpaceAndLabelColour) {
  struct {
    float h, top;
  } tops[] = {{500, 24}, {647, 24}, {648, 24}, {700, 50}, {1000, 200}, {700.3f, 50.15625f}};
  for (auto c : tops) EXPECT_EQ(ui::login::top_space(c.h), c.top) << c.h;
  EXPECT_EQ(ui::login::label_colour(Color::hex(0xffffff)), Color::hex(0x000000));
  EXPECT_EQ(ui::login::label_colour(Color::hex(0x1db954)), Color::hex(0xffffff));
  // 299·R + 587·G + 114·B exactly 151000 is light.
  EXPECT_EQ(ui::login::label_colour(Color::rgb(0, 0, 0)), Color::hex(0xffffff));
  EXPECT_EQ(ui::login::label_colour(Color::rgb(255, 127, 35)),
            299 * 255 + 587 * 127 + 114 * 35 >= 151000 ? Color::hex(0) : Color::hex(0xffffff));
}

TEST_F(LoginScreen, FormCardAndColours) {
  auto img = shoot("idle", {900, 1000}, [](app::App&) {});
  ASSERT_EQ(img.width, 900);
  EXPECT_TRUE(near(px(img, 5, 5), kBg));
  // A tall window centres the top of the card: 1000 / 2 - 300 = 200 px above it.
  EXPECT_TRUE(near(px(img, 450, 195), kBg));
  EXPECT_TRUE(near(px(img, 240, 210), kCard));
  EXPECT_TRUE(near(px(img, 450, 203), kCard));
  // 440 wide (a 360 column and 40 on each side), centred: the window shows beside it.
  for (int x : {225, 675}) EXPECT_TRUE(near(px(img, x, 400), kBg)) << x;
  for (int x : {235, 665}) EXPECT_TRUE(near(px(img, x, 400), kCard)) << x;
  // Under the last line, "Créer un compte" (near y = 658), the card's 32-point margin, then the
  // window.
  int bottom = 670;
  while (bottom < img.height && near(px(img, 450, bottom), kCard)) ++bottom;
  EXPECT_GE(bottom, 685);
  EXPECT_LE(bottom, 710);
  for (int y = bottom; y < img.height; y += 10) EXPECT_TRUE(near(px(img, 450, y), kBg)) << y;
  EXPECT_GT(count(img, kAccent), 360 * 30);  // the primary button
  EXPECT_GT(count(img, kRaised), 2 * 170 * 30);  // Google, Discord, fields, "Se connecter"
  EXPECT_EQ(count(img, kErrorFrame), 0);
  for (const char* part : {"Connecte-toi pour écouter ta musique", "Se connecter avec OM'ID", "Google", "Discord",
                           "Ou avec un mot de passe", "Mot de passe", "Créer un compte"})
    EXPECT_TRUE(says(part)) << part << " in:\n" << texts_;
}

// The logo above the title is the accent blended into the card: its anti-aliased edge lies
// between the two colours, never darker than both (a premultiplied image taken as straight
// alpha darkens it).
TEST_F(LoginScreen, TheLogosEdgeBlendsIntoTheCard) {
  auto img = shoot("logo", {900, 1000}, [](app::App&) {});
  ASSERT_EQ(img.width, 900);
  int logo = 0, edge = 0, dark = 0;
  std::string first_dark;
  // The logo's 72-point square sits 32 points into the card, centred on the column.
  for (int y = 226; y < 310; ++y)
    for (int x = 406; x < 494; ++x) {
      const Color c = px(img, x, y);
      if (near(c, kCard)) continue;
      ++logo;
      if (!near(c, kAccent)) ++edge;
      const bool darker = c.r < std::min(kCard.r, kAccent.r) - 3 || c.g < std::min(kCard.g, kAccent.g) - 3 ||
                          c.b < std::min(kCard.b, kAccent.b) - 3;
      if (darker && dark++ == 0)
        first_dark = std::to_string(x) + "," + std::to_string(y) + " = " + std::to_string(c.r) + " " +
                     std::to_string(c.g) + " " + std::to_string(c.b);
    }
  EXPECT_GT(logo, 1500) << "the logo is drawn";
  EXPECT_GT(edge, 50) << "its edge is anti-aliased";
  EXPECT_EQ(dark, 0) << "edge pixels darker than the card and the accent, first at " << first_dark;
}

TEST_F(LoginScreen, FailureFrameAboveTheForm) {
  auto img = shoot("failed", {900, 640}, [](app::App& a) {
    a.login.state = LoginState::failed(
        "Un message d'erreur assez long pour passer à la ligne dans le cadre rouge au-dessus du "
        "formulaire, qui reste utilisable en dessous.");
  });
  EXPECT_TRUE(near(px(img, 450, 20), kBg));  // a short window keeps 24 px above the card
  EXPECT_TRUE(near(px(img, 450, 27), kCard));
  EXPECT_GT(count(img, kErrorFrame), 360 * 40);  // at least two lines high
  EXPECT_GT(count(img, kAccent), 360 * 30);
  EXPECT_TRUE(says("Un message d'erreur")) << texts_;
  EXPECT_TRUE(says("Se connecter avec OM'ID")) << "the form stays below it:\n" << texts_;
}

// A long failure from the service makes the card taller than a low window: the page scrolls,
// by its bar here, down to the card's end and the window under it. A card that fits does not
// move. Each picture is taken at the top and once the bar has been dragged to the bottom.
TEST_F(LoginScreen, ACardTallerThanTheWindowScrollsToItsEnd) {
  const std::string error =
      "Le service d'authentification ne répond pas (erreur 503) : une maintenance est en cours sur "
      "nos serveurs. Réessaie dans quelques minutes ; si le problème persiste, consulte la page "
      "d'état du service ou écris au support en indiquant l'heure de ta tentative.";
  struct Case {
    ui::Vec2 size;
    bool failed;
  } cases[] = {{{1400, 900}, true}, {{900, 600}, true}, {{820, 540}, true}, {{820, 540}, false}};
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.size.x), h = static_cast<int>(c.size.y);
    const std::string at = std::to_string(w) + "x" + std::to_string(h) + (c.failed ? "" : "-idle");
    // The bar's grab, at the window's right edge, pressed at the top and dragged to the bottom.
    const float bar_x = c.size.x - 6;
    const auto shots = shoot_steps(
        "scroll-" + at, c.size,
        [&](app::App& a) {
          if (c.failed) a.login.state = LoginState::failed(error);
        },
        [&](int f, ui::Context& cx) {
          using N = WindowScenario::Next;
          if (f == 4) return N::Shoot;
          if (f >= 5 && f <= 6) cx.feed_pointer(ui::Vec2(bar_x, 8), false);
          if (f >= 7 && f <= 8) cx.feed_pointer(ui::Vec2(bar_x, 8), true);
          if (f >= 9 && f <= 12) cx.feed_pointer(ui::Vec2(bar_x, c.size.y + 200), true);
          if (f >= 13 && f <= 14) cx.feed_pointer(std::nullopt, false);
          return f < 16 ? N::Frame : f == 16 ? N::Shoot : N::Close;
        });
    ASSERT_EQ(shots.size(), 2u) << at;
    const ui::ColorImage &top = shots[0], &end = shots[1];
    const int mid = w / 2 - 40;  // a column of the card clear of its texts' middle
    // At the top, the card stands where a card that fits stands.
    const int above = static_cast<int>(ui::login::top_space(c.size.y));
    EXPECT_TRUE(near(px(top, mid, above - 4), kBg)) << at;
    EXPECT_TRUE(near(px(top, mid, above + 3), kCard)) << at;
    // Scrolled to the end: the last line of the card shows whole, and under the card the window.
    const auto link = std::find_if(shown_.begin(), shown_.end(),
                                   [](const ui::DrawnText& t) { return t.text == "Créer un compte"; });
    ASSERT_NE(link, shown_.end()) << at << ": the last line of the card is out of sight";
    EXPECT_LE(link->shown.max.y, c.size.y - 32) << at << ": cut by the window's edge";
    // (A card that fits ends where it always has; one scrolled to its end, clear of the edge.)
    const bool scrolls = !near(px(top, mid, h - 1), kBg);
    int bottom = static_cast<int>(link->shown.max.y);
    while (bottom < h && near(px(end, mid, bottom), kCard)) ++bottom;
    EXPECT_LT(bottom, scrolls ? h - 20 : h - 4) << at << ": the card runs past the window";
    for (int y = bottom + 2; y < h; ++y) ASSERT_TRUE(near(px(end, mid, y), kBg)) << at << " at " << y;
    // A card that fits did not move, and no bar is painted beside it.
    if (!scrolls) {
      EXPECT_FALSE(c.failed && c.size.y <= 600) << at << ": the card fits the low window";
      EXPECT_TRUE(near(px(end, mid, above - 4), kBg)) << at;
      EXPECT_TRUE(near(px(end, mid, above + 3), kCard)) << at;
    }
    int bar = 0;
    for (int y = 0; y < h; ++y) bar += !near(px(end, static_cast<int>(bar_x), y), kBg);
    if (scrolls) EXPECT_GT(bar, 24) << at << ": no grab in the bar";
    else EXPECT_EQ(bar, 0) << at;
  }
}

TEST_F(LoginScreen, ReconnectingWinsOverEveryState) {
  auto img = shoot("reconnecting", {900, 800}, [](app::App& a) {
    a.login.signing_in = true;
    a.login.state = LoginState::failed("Connexion refusée");
  });
  EXPECT_EQ(count(img, kErrorFrame), 0);
  EXPECT_LT(count(img, kRaised), 200);  // no form
  EXPECT_LT(count(img, kAccent), 2000);  // only the spinner and the logo
  EXPECT_GT(count(img, kAccent), 20);
  EXPECT_TRUE(says("Reconnexion…")) << texts_;
  for (const char* part : {"Connexion refusée", "Se connecter", "Mot de passe"}) EXPECT_FALSE(says(part)) << part;
}

TEST_F(LoginScreen, WaitingForTheBrowser) {
  auto img = shoot("waiting", {900, 800}, [](app::App& a) {
    a.login.state = LoginState::waiting("http://127.0.0.1:9/auth/oidc/login?device_code=x", a.now());
  });
  EXPECT_GT(count(img, kRaised), 2 * 360 * 30);  // "Rouvrir la page de connexion", "Annuler"
  EXPECT_LT(count(img, kAccent), 2000);           // no primary button
  for (const char* part : {"Termine la connexion dans ton navigateur", "Rouvrir la page de connexion", "Annuler"})
    EXPECT_TRUE(says(part)) << part << " in:\n" << texts_;
  EXPECT_FALSE(says("Se connecter avec OM'ID"));
}

// The screen's buttons clicked in a window-less context: the pointer goes down a column of the
// card and presses until the state answers.
class LoginClicks : public AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    std::string bin = dir_ / "bin";
    platform::private_dir(bin);
    write_all(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened() + "\"\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    env_.set("PATH", bin + ":" + std::string(std::getenv("PATH")));
    srv.on("POST", "/api/auth/device-code", Reply::json("{}"));
    ui::install_fonts(ctx);
    a = make();
    settle([&] { return !a->login.signing_in; });
  }
  std::string opened() const { return dir_.path() + "/opened.txt"; }
  void frame(std::optional<ui::Vec2> p, bool down) {
    ctx.end_frame();
    ctx.feed_pointer(p, down);
    ctx.begin_frame();
    a->tick();
    auto u = ctx.screen_ui();
    ui::login::show(u, *a);
  }
  // Clicks down the column from `from` until the condition holds; the row it held at.
  int click_down(float x, int from, const std::function<bool()>& changed) {
    for (int y = from; y < 780; y += 4) {
      frame(ui::Vec2(x, y), false);
      frame(ui::Vec2(x, y), true);
      frame(ui::Vec2(x, y), false);
      if (changed()) return y;
    }
    return -1;
  }
  bool settle(const std::function<bool()>& done) {
    return wait_until([&] {
      frame(std::nullopt, false);
      return done();
    });
  }
  bool is(LoginState::Kind k) const { return a->login.state.is(k); }
  // Text typed into the field that has the keyboard.
  void type(const std::string& text) {
    ctx.end_frame();
    ctx.feed_text(text);
    ctx.begin_frame();
    a->tick();
    auto u = ctx.screen_ui();
    ui::login::show(u, *a);
    frame(std::nullopt, false);
  }

  TestServer srv;
  ui::Context ctx = ui::Context::headless({900, 800}, 1);
  std::unique_ptr<app::App> a;
};

TEST_F(LoginClicks, EveryButtonOfTheForm) {
  using Kind = LoginState::Kind;
  auto browser_path = [&] {
    EXPECT_TRUE(settle([&] { return is(Kind::Waiting); }));
    std::string url = a->login.state.text;
    std::string path = url.substr(srv.origin().size(), url.find('?') - srv.origin().size());
    a->cancel_login();
    return path;
  };
  // The primary button, then Google below it and Discord beside Google.
  int primary = click_down(300, 100, [&] { return !is(Kind::Idle); });
  ASSERT_GT(primary, 0);
  EXPECT_EQ(a->login.state, LoginState::busy("Ouverture du navigateur…"));
  EXPECT_EQ(browser_path(), "/auth/oidc/login");
  int google = click_down(300, primary + 44, [&] { return !is(Kind::Idle); });
  ASSERT_GT(google, 0);
  EXPECT_EQ(browser_path(), "/auth/google/signin");
  ASSERT_EQ(click_down(600, google, [&] { return !is(Kind::Idle); }), google);
  EXPECT_EQ(browser_path(), "/auth/discord/signin");

  // Past the two fields, "Se connecter" with nothing typed.
  int submit = click_down(300, google + 44, [&] { return !is(Kind::Idle); });
  ASSERT_GT(submit, google + 60);
  EXPECT_EQ(a->login.state, LoginState::failed("Identifiant et mot de passe requis"));
  ASSERT_TRUE(all_answered(*a));
  EXPECT_EQ(srv.count("POST", "/api/auth/token"), 0u);

  // While waiting: reopen the very same page, then cancel.
  a->login.state = LoginState::waiting(srv.origin() + "/auth/oidc/login?device_code=abc", a->now());
  const auto attempt = a->login.attempt->load();
  // The three pages opened above have all been handed to the opener before it starts afresh.
  const auto three = [&] {
    const std::string all = read_all(opened());
    return std::count(all.begin(), all.end(), '\n') == 3;
  };
  ASSERT_TRUE(wait_until(three)) << read_all(opened());
  std::remove(opened().c_str());
  int reopen = click_down(300, 100, [&] { return platform::exists(opened()); });
  ASSERT_GT(reopen, 0);
  EXPECT_TRUE(is(Kind::Waiting));
  wait_until([&] { return !read_all(opened()).empty(); });
  // The opener runs on its own, so the scan may press the button once more before it shows.
  const std::string lines = read_all(opened());
  ASSERT_FALSE(lines.empty());
  for (auto line : textutil::split(textutil::trim(lines), '\n'))
    EXPECT_EQ(line, srv.origin() + "/auth/oidc/login?device_code=abc");
  ASSERT_GT(click_down(300, reopen + 44, [&] { return is(Kind::Idle); }), 0);
  EXPECT_EQ(a->login.attempt->load(), attempt + 1);
}

// The same at the least window, under a failure long enough to push the card's lower half out
// of it: the wheel over the card brings each control into view, where a click works.
class LoginClicksLow : public LoginClicks {
 protected:
  void SetUp() override {
    ctx = ui::Context::headless({820, 540}, 1);
    LoginClicks::SetUp();
    ctx.record_texts(true);
  }
};

TEST_F(LoginClicksLow, EveryControlOfTheCardScrollsIntoReach) {
  using Kind = LoginState::Kind;
  const std::string error =
      "Le service d'authentification ne répond pas (erreur 503) : une maintenance est en cours sur "
      "nos serveurs. Réessaie dans quelques minutes ; si le problème persiste, consulte la page "
      "d'état du service ou écris au support en indiquant l'heure de ta tentative.";
  const auto failed = [&] { a->login.state = LoginState::failed(error); };
  // Where the text shows whole, clear of the window's edges, once the wheel has turned the page
  // down as far as needed; two frames at each step, so that the texts read are where the
  // current frame draws them.
  const auto reach = [&](std::string_view label) -> std::optional<ui::Vec2> {
    for (int turn = 0; turn < 40; ++turn) {
      frame(ui::Vec2(410, 270), false);
      frame(ui::Vec2(410, 270), false);
      for (const ui::DrawnText& t : ctx.drawn_texts())
        if (t.text == label && t.shown.min.y >= 8 && t.shown.max.y <= 540 - 8) return t.shown.center();
      ctx.feed_wheel(-0.5f);
    }
    return std::nullopt;
  };
  const auto click = [&](ui::Vec2 at) {
    frame(at, false);
    frame(at, true);
    frame(at, false);
  };
  const auto browser_path = [&] {
    EXPECT_TRUE(settle([&] { return is(Kind::Waiting); }));
    const std::string url = a->login.state.text;
    const std::string path = url.substr(srv.origin().size(), url.find('?') - srv.origin().size());
    a->cancel_login();
    return path;
  };
  // Each control of the card, from the top down, and what a click on it does.
  struct Control {
    const char* label;
    std::function<void()> check;
  } controls[] = {
      {"Se connecter avec OM'ID", [&] { EXPECT_EQ(browser_path(), "/auth/oidc/login"); }},
      {"Google", [&] { EXPECT_EQ(browser_path(), "/auth/google/signin"); }},
      {"Discord", [&] { EXPECT_EQ(browser_path(), "/auth/discord/signin"); }},
      {"Se connecter", [&] { EXPECT_EQ(a->login.state, LoginState::failed("Identifiant et mot de passe requis")); }},
      {"E-mail ou nom d'utilisateur",
       [&] {
         type("léa");
         EXPECT_EQ(a->login.identifier, "léa");
       }},
      {"Mot de passe",
       [&] {
         type("secret");
         EXPECT_EQ(a->login.password, "secret");
       }},
      {"Créer un compte",
       [&] {
         wait_until([&] { return read_all(opened()).find("signup=1") != std::string::npos; });
         EXPECT_NE(read_all(opened()).find("/auth/oidc/login?signup=1"), std::string::npos) << read_all(opened());
       }},
  };
  for (const Control& c : controls) {
    failed();
    const std::optional<ui::Vec2> at = reach(c.label);
    ASSERT_TRUE(at) << c.label << ": never in view";
    click(*at);
    c.check();
  }
}
