// The top bar's popups (notifications, user menu), the avatar's fallback look and the
// relative time. The popups are driven through the top bar in a headless context with the
// pointer fed frame by frame; answers to friend requests reach a loopback service.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "base/platform.hpp"
#include "support/app_fakes.hpp"
#include "support/view_test.hpp"
#include "support/test_app.hpp"
#include "ui/fonts.hpp"
#include "theme/site.hpp"
#include "ui/css.hpp"
#include "ui/panels.hpp"
#include "ui/frame/topbar.hpp"

namespace {

using namespace testing_support;
using namespace testing_support::people;
using ui::Color;
using ui::FontId;
using ui::Rect;
using ui::Vec2;
namespace panels = ui::panels;

models::User user(std::string name, std::optional<std::string> email = std::nullopt,
                  api::Json profile = nullptr, bool admin = false) {
  models::User u;
  u.id = "me";
  u.username = std::move(name);
  u.email = std::move(email);
  u.profile = std::move(profile);
  u.isAdmin = admin;
  return u;
}

TEST(RelativeTime, Steps) {
  const std::int64_t now = 1'750'000'000'000;  // 15/06/2025
  const std::int64_t s = 1000, min = 60 * s, h = 60 * min, d = 24 * h;
  struct Case {
    std::int64_t ago;
    const char* want;
  } cases[] = {
      {29 * s, "à l'instant"},
      {-10 * s, "à l'instant"},  // in the future
      {30 * s, "il y a 1 min"},
      {90 * s, "il y a 2 min"},
      {59 * min + 29 * s, "il y a 59 min"},
      {59 * min + 30 * s, "il y a 1 h"},
      {h + 29 * min + 29 * s, "il y a 1 h"},
      {h + 29 * min + 30 * s, "il y a 2 h"},
      {23 * h + 29 * min + 29 * s, "il y a 23 h"},
      {23 * h + 29 * min + 30 * s, "il y a 1 j"},
      {35 * h + 29 * min + 30 * s, "il y a 2 j"},
      {29 * d + 11 * h + 29 * min + 29 * s, "il y a 29 j"},
      {29 * d + 11 * h + 29 * min + 30 * s, "17/05/2025"},
      {45 * d, "01/05/2025"},
  };
  for (const auto& c : cases) EXPECT_EQ(panels::relative_time(now - c.ago, now), c.want) << c.ago;
  EXPECT_EQ(panels::relative_time(0, now), "");
  EXPECT_EQ(panels::relative_time(-5, now), "");
  EXPECT_EQ(panels::relative_time(1741132800000, now), "05/03/2025");  // year unpadded, 2 digits else
  EXPECT_EQ(panels::relative_time(1, now), "01/01/1970");
  // The clock's own now: a stamp of a moment ago.
  using namespace std::chrono;
  auto wall = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_EQ(panels::relative_time(wall - 5 * min), "il y a 5 min");
}

TEST(UserMenu, HeaderText) {
  const api::Json with_mail = {{"email", "p@x.fr"}};
  struct Case {
    models::User u;
    const char* want;
  } cases[] = {
      {user("zoé", "z@x.fr", with_mail), "zoé z@x.fr"},
      {user("zoé", std::nullopt, with_mail), "zoé p@x.fr"},  // the profile's address
      {user("zoé", "", with_mail), "zoé"},                  // present but empty wins
      {user("zoé"), "zoé"},                                 // no trailing space
      {user("zoé", std::nullopt, api::Json{{"email", 5}}), "zoé"},
      {user("zoé", std::nullopt, api::Json::array({"p@x.fr"})), "zoé"},
      {user(" zoé\u00A0", " z@x.fr "), "zoé\u00A0  z@x.fr"},  // only the ends
      {user("", "z@x.fr"), "z@x.fr"},
  };
  for (const auto& c : cases) EXPECT_EQ(panels::user_menu_header(c.u), c.want) << c.want;
}

TEST(UserMenu, StaffSeeTheAdministration) {
  auto labels = [](const models::User& u) {
    std::vector<std::string> l;
    for (const auto& e : panels::user_menu_entries(u)) l.push_back(e.label);
    return l;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(labels(user("a")), (V{"Mon profil", "Mes statistiques", "Support", "Déconnexion"}));
  auto staff = panels::user_menu_entries(user("a", std::nullopt, nullptr, true));
  EXPECT_EQ(labels(user("a", std::nullopt, nullptr, true)),
            (V{"Mon profil", "Mes statistiques", "Administration", "Support", "Déconnexion"}));
  EXPECT_EQ(staff[0].page, app::Page::profile("me"));
  EXPECT_EQ(staff[2].page, app::Page(app::Page::Kind::Admin));
  EXPECT_EQ(staff[2].glyph, "\uF3ED");
  EXPECT_FALSE(staff[4].page);  // the sign-out
}

class Panels : public ViewTest {
 public:
  Panels() { screen = {1000, 700}; }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) {
      ui::Ui u = c.screen_ui();
      ui::topbar(u, *a, kBar, 64, coin);
    };
    frame();
  }
  // The buttons' ids: the bell is a kit button of the bar, the account button has its own.
  ui::Id button_id(std::string_view button) const {
    return button == "bell" ? ctx.screen_ui().id().with("css-btn").with("bell") : ui::Id::of(button);
  }
  // The popups' ids, under their buttons'.
  ui::Id popup_id(std::string_view button) const { return button_id(button).with("menu-popup"); }
  bool open(std::string_view button) const { return ctx.is_popup_open(popup_id(button)); }
  // The popup's size as last drawn.
  Vec2 size(std::string_view button) const {
    return ctx.data_get<Vec2>(popup_id(button).with("size")).value_or(Vec2{});
  }
  float line(const FontId& f) { return ui::css::line_h(ctx.screen_ui(), f); }
  float px() { return ui::css::hairline(ctx.screen_ui()); }

  static constexpr Rect kBar{{0, 0}, {1000, 64}};
  const Vec2 bell{1000 - 120, 32};
  const Vec2 account{1000 - 40, 32};
  ui::TextureHandle coin;
};

TEST_F(Panels, NotificationsListTheRequests) {
  a->login.user = user("zoé");
  const float head = line(FontId::named(13, "bold")) + 24 + px();
  frame();  // the bar of a signed-in user
  ASSERT_TRUE(click(button_id("bell")));
  ASSERT_TRUE(open("bell"));
  EXPECT_EQ(size("bell"), Vec2(320, head + line(FontId::proportional(13)) + 40));
  // Asked and not answered: on its way; failed first: the error's words; answered: none.
  using L = app::SignedInLoad;
  a->loads.asked.insert(L::Requests);
  frame(bell);
  frame(bell);  // the texts read are the last frame ended
  EXPECT_TRUE(shows("Chargement…"));
  EXPECT_FALSE(shows("Aucune notification"));
  a->loads.failed[L::Requests] = "Serveur injoignable";
  frame(bell);
  frame(bell);
  EXPECT_TRUE(shows("Serveur injoignable"));
  EXPECT_FALSE(shows("Aucune notification"));
  a->loads.failed.clear();
  a->loads.arrived.insert(L::Requests);
  frame(bell);
  frame(bell);
  EXPECT_TRUE(shows("Aucune notification"));

  a->social.requests = {person("u1", "léa"), person("u2", "max"), person("u3", "inès")};
  frame(bell);
  frame(bell);
  // The popup grows to hold the three requests: each name whole, in order, apart, in the popup.
  const auto heading = text_rect("Notifications");
  ASSERT_TRUE(heading);
  EXPECT_GT(heading->min.y, kBar.max.y);
  std::optional<Rect> above = heading;
  for (const char* name : {"léa", "max", "inès"}) {
    const auto r = text_rect(name);
    ASSERT_TRUE(r && drawn_whole(name)) << name;
    EXPECT_GE(r->min.y, above->max.y) << name;
    EXPECT_LE(r->max.y, heading->min.y + size("bell").y) << name << " inside the popup";
    EXPECT_TRUE(inside_window(*r)) << name;
    above = r;
  }
  EXPECT_EQ(size("bell").x, 320);

  // A click inside, on its heading under the bar, closes it too.
  click(heading->center());
  EXPECT_FALSE(open("bell"));
  click(bell);
  ASSERT_TRUE(open("bell"));
  click(bell);  // the button toggles
  EXPECT_FALSE(open("bell"));
}

// A request's tick accepts it and its cross refuses it: gone from the list at once, the service
// told that and nothing else, and the requests asked again; only the acceptance is said.
TEST_F(Panels, AcceptAndRefuseTakeTheRequestAwayAtOnceAndTellTheService) {
  srv.on("POST", "/api/friends/accept/u2", Reply::json("{}"));
  srv.on("DELETE", "/api/friends/u2", Reply::json("{}"));
  srv.on("GET", "/api/friends/requests", Reply::json(R"([{"id":"u1","username":"léa"}])"));
  a->login.user = user("zoé");
  const struct {
    const char* button;
    const char* method;
    const char* path;
    const char* other_method;
    const char* other_path;
    const char* said;
  } cases[] = {{"ok", "POST", "/api/friends/accept/u2", "DELETE", "/api/friends/u2", "Demande acceptée"},
               {"no", "DELETE", "/api/friends/u2", "POST", "/api/friends/accept/u2", ""}};
  for (const auto& c : cases) {
    srv.clear();
    a->chrome.toast.reset();
    a->social.requests = {person("u1", "léa"), person("u2", "max")};
    click(bell);
    ASSERT_TRUE(open("bell")) << c.button;
    frames(2);
    // The second row's button, found by its id.
    ASSERT_TRUE(click(popup_id("bell").with(c.button).with("u2"))) << c.button;
    ASSERT_EQ(a->social.requests.size(), 1u) << c.button;
    EXPECT_EQ(a->social.requests[0].id, "u1") << c.button;
    frame();
    EXPECT_FALSE(open("bell")) << c.button;  // the popup closes on the answer given
    ASSERT_TRUE(until([&] { return srv.count(c.method, c.path) == 1; })) << c.button;
    ASSERT_TRUE(all_answered()) << c.button;
    EXPECT_EQ(srv.count(c.other_method, c.other_path), 0u) << c.button;
    EXPECT_GE(srv.count("GET", "/api/friends/requests"), 1u) << c.button;
    EXPECT_EQ(toast(), c.said) << c.button;
  }
}

TEST_F(Panels, UserMenuWidthAndEntries) {
  const FontId head_f = FontId::proportional(16);
  const float head = line(head_f) + 32 + px();
  const float row = 24 + line(FontId::proportional(14));
  const std::string long_text = "Camille-Dominique de la Fontaine camille.fontaine@exemple.fr";
  const float long_w = ui::css::width(ctx.screen_ui(), long_text, head_f) + 32;
  ASSERT_GT(long_w, 220);
  struct Case {
    models::User u;
    float w;
    int rows;
  } cases[] = {
      {user("zoé"), 220, 4},
      {user("zoé", std::nullopt, nullptr, true), 220, 5},
      {user("Camille-Dominique de la Fontaine", "camille.fontaine@exemple.fr"), long_w, 4},
  };
  for (const auto& c : cases) {
    a->login.user = c.u;
    frame();
    ASSERT_TRUE(click(button_id("user-menu")));
    ASSERT_TRUE(open("user-menu")) << c.u.username;
    frame(account);
    EXPECT_FLOAT_EQ(size("user-menu").x, c.w) << c.u.username;
    EXPECT_FLOAT_EQ(size("user-menu").y, head + c.rows * row) << c.u.username;
    click({10, 300});  // a click elsewhere closes it
    EXPECT_FALSE(open("user-menu"));
  }
}

TEST_F(Panels, UserMenuEntriesActAndSignOutCloses) {
  a->login.user = user("zoé");
  click(account);
  ASSERT_TRUE(open("user-menu"));
  frames(2);
  ASSERT_TRUE(click_text("Mes statistiques"));
  EXPECT_EQ(a->navigation.page, app::Page(app::Page::Kind::Stats));
  EXPECT_FALSE(open("user-menu"));

  click(account);
  frames(2);
  ASSERT_TRUE(click_text("Déconnexion"));
  EXPECT_FALSE(a->login.user);
  EXPECT_FALSE(open("user-menu"));

  click(account);  // signed out: the button opens nothing
  EXPECT_FALSE(open("user-menu"));
}

// The bar's arrows step back and forth through the pages visited.
TEST_F(Panels, ArrowsStepThroughTheHistory) {
  a->login.user = user("zoé");
  a->navigate(app::Page(app::Page::Kind::Stats));
  a->navigate(app::Page(app::Page::Kind::Settings));
  auto arrow = [&](const char* name) { return ctx.screen_ui().id().with("css-btn").with(name); };
  const struct {
    const char* arrow;
    app::Page::Kind page;
  } steps[] = {{"Page précédente", app::Page::Kind::Stats},
               {"Page précédente", app::Page::Kind::Home},
               {"Page précédente", app::Page::Kind::Home},  // nothing further back
               {"Page suivante", app::Page::Kind::Stats},
               {"Page suivante", app::Page::Kind::Settings},
               {"Page suivante", app::Page::Kind::Settings}};
  for (const auto& s : steps) {
    frames(2);
    ASSERT_TRUE(click(arrow(s.arrow))) << s.arrow;
    EXPECT_TRUE(a->navigation.page.is(s.page)) << s.arrow;
  }
  ASSERT_TRUE(all_answered());
}

TEST_F(Panels, AvatarFallback) {
  models::Friend lea;
  lea.id = "f1";
  lea.profile = {{"accentColor", "#1db954"}};
  models::Friend bad = lea;
  bad.id = "f2";
  bad.profile = {{"accentColor", "vert"}};
  a->social.friends = {lea, bad};
  const Color primary = a->appearance.palette.primary;
  const Color green = *theme::parse_hex("#1db954");

  auto l = panels::avatar_look(*a, "f1", "léa", 1);
  EXPECT_EQ(l.disc, green);
  EXPECT_EQ(l.initial, "L");
  EXPECT_EQ(l.ink, (Color{0, 0, 0, 255}));
  EXPECT_EQ(panels::avatar_look(*a, "f2", "x", 1).disc, primary);  // an accent that is no colour
  // A requester who is no friend keeps the primary whatever accent its record holds.
  EXPECT_EQ(panels::avatar_look(*a, "u9", "élise", 1).disc, primary);
  EXPECT_EQ(panels::avatar_look(*a, "u9", "élise", 1).initial, "É");
  EXPECT_EQ(panels::avatar_look(*a, "u9", "ßeta", 1).initial, "SS");
  EXPECT_EQ(panels::avatar_look(*a, "u9", "", 1).initial, "");

  auto faded = panels::avatar_look(*a, "f1", "léa", 0.55f);
  EXPECT_EQ(faded.ink, (Color{0, 0, 0, 140}));
  EXPECT_EQ(faded.disc, green.faded(0.55f));
  EXPECT_EQ(faded.disc.a, 140);
  EXPECT_EQ(api::avatar_url("a/b"), platform::service_origin() + "/api/avatars/a%2Fb");
}

}  // namespace
