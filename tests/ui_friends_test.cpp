// The friends page: its sections per state, what a friend's line says, the buttons each row
// offers, the search submitted by Enter only, and a click on a row against one on its buttons,
// drawn headless against the loopback service.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"
#include "support/view_test.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/pages.hpp"
#include "ui/toolkit.hpp"

namespace {

using namespace testing_support;
using namespace testing_support::people;
using ui::Id;
using ui::Vec2;
namespace pages = ui::pages;
using B = pages::SocialButtons;

models::Track tr(std::string title, std::string artist) {
  models::Track t;
  t.id = title;
  t.title = std::move(title);
  t.artist = std::move(artist);
  return t;
}

std::vector<std::string> titles(const std::vector<pages::SocialSection>& s) {
  std::vector<std::string> out;
  for (const auto& x : s) out.push_back(x.title);
  return out;
}

class FriendsPage : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user("me");
    a->navigation.page = app::Page(app::Page::Kind::Friends);
    // The page alone, over the whole screen: its widgets hang under the screen's id.
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      pages::friends(root, *a);
    };
  }
  void routes() override {
    // The refresh after an answer would replace the lists with the service's; keep them.
    srv.on("GET", "/api/friends/activity", Reply::json("{}", 503));
    srv.on("GET", "/api/friends/requests", Reply::json("{}", 503));
    srv.on_prefix("POST", "/api/friends/", [](const Request&) { return Reply::json("{}"); });
    srv.on_prefix("DELETE", "/api/friends/", [](const Request&) { return Reply::json("{}"); });
    srv.on("GET", "/api/users/search", Reply::json(R"([{"id":"u9","username":"Léa"}])"));
  }
  Id row(const std::string& id, bool result = false) const {
    return Id::of("root").with("social-row").with(id).with(result ? 1ull : 0ull);
  }
  // A row's buttons sit side by side from the start of its last 250 points, on its centre line.
  Vec2 button(const std::string& id, int n, bool result = false) {
    const auto r = rect_of(row(id, result));
    EXPECT_TRUE(r) << id;
    ui::css::Btn b;
    b.label = "Accepter";
    b.size = 14;
    b.pad = {32, 10};
    const float first = b.measure(ctx.screen_ui()).x;
    return {r->max.x - 250 + (n == 0 ? 10 : first + 8 + 10), r->center().y};
  }
  Vec2 body(const std::string& id, bool result = false) {
    const auto r = rect_of(row(id, result));
    EXPECT_TRUE(r) << id;
    return {r->min.x + 200, r->center().y};
  }
  bool on_friends() const { return a->navigation.page.is(app::Page::Kind::Friends); }
  void back() { a->navigation.page = app::Page(app::Page::Kind::Friends); }
  std::size_t asked(const std::string& method, const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : srv.requests()) n += r.method == method && r.path == path;
    return n;
  }
};

TEST_F(FriendsPage, SectionsPerState) {
  // Nothing at all: "Amis" alone, empty.
  auto s = pages::friends_sections(*a);
  EXPECT_EQ(titles(s), std::vector<std::string>{"Amis"});
  EXPECT_EQ(s.back().count, 0u);

  a->social.requests = {person("r1", "Marie-Antoinette"), person("r2", "王小明"), person("r3", "Chloé 🌸")};
  s = pages::friends_sections(*a);
  EXPECT_EQ(titles(s), (std::vector<std::string>{"Demandes (3)", "Amis"}));
  ASSERT_EQ(s[0].count, 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto r = pages::social_row_at(*a, s[0], i);
    EXPECT_EQ(r.subtitle, "Veut être ton ami");
    EXPECT_FALSE(r.result);
  }
  EXPECT_EQ(pages::social_row_at(*a, s[0], 1).name, "王小明");

  a->social.results = user_hits_of({person("u1", "Léa"), person("u2", "Léo")});
  a->social.friends = {friend_of("f1", "Théo", true), friend_of("f2", "Anaïs")};
  s = pages::friends_sections(*a);
  EXPECT_EQ(titles(s), (std::vector<std::string>{"Résultats", "Demandes (3)", "Amis"}));
  EXPECT_TRUE(pages::social_row_at(*a, s[0], 0).result);
  EXPECT_FALSE(pages::social_row_at(*a, s[0], 0).subtitle);
  EXPECT_EQ(pages::social_row_at(*a, s[2], 0).id, "f1");
  EXPECT_TRUE(pages::social_row_at(*a, s[2], 0).online);
  EXPECT_FALSE(pages::social_row_at(*a, s[2], 1).online);

  // Drawn: every row is there, in list order, one under the other.
  frames(2);
  float last = -1;
  for (auto [id, result] : {std::pair{"u1", true}, {"u2", true}, {"r1", false}, {"r2", false}, {"r3", false},
                            {"f1", false}, {"f2", false}}) {
    const auto r = rect_of(row(id, result));
    ASSERT_TRUE(r) << id;
    EXPECT_FLOAT_EQ(r->height(), 58) << id;
    EXPECT_GT(r->min.y, last) << id;
    last = r->min.y;
  }
}

// Two hundred friends: only the rows in view are drawn and fetch their avatar through the
// image cache (a window's App has one); the others keep their place.
class FriendsPageLong : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    ui::install_fonts(ctx);
    app::Services s;
    s.toolkit = ui::toolkit_of(ctx);
    a = app::App::create(std::move(s), std::nullopt, channel::make<std::string>().second);
  }
  TestServer srv;
  ui::Context ctx = ui::Context::headless({1400, 900}, 1);
  std::unique_ptr<app::App> a;
};

TEST_F(FriendsPageLong, OnlyTheRowsInViewFetchTheirAvatar) {
  for (int i = 0; i < 200; ++i) a->social.friends.push_back(friend_of("f" + std::to_string(i), "Ami numéro " + std::to_string(i)));
  float bottom = 0;
  auto avatars = [&] {
    std::size_t n = 0;
    for (const auto& r : srv.requests()) n += r.path.rfind("/api/avatars/", 0) == 0;
    return n;
  };
  testing_support::wait_until([&] {
    if (avatars() >= 12) return true;
    ctx.end_frame();
    ctx.begin_frame();
    ui::Ui root = ctx.screen_ui();
    pages::friends(root, *a);
    bottom = root.cursor().y;
    a->tick();
    return false;
  });
  // Every avatar asked for has come back or failed: no request is still on its way.
  ASSERT_TRUE(a->images);
  auto settled = [&] {
    for (const auto& [key, e] : a->images->entries())
      if (e.state == images::Entry::State::Loading) return false;
    return true;
  };
  ASSERT_TRUE(testing_support::wait_until([&] {
    if (settled()) return true;
    ctx.end_frame();
    ctx.begin_frame();
    a->images->begin_frame();
    return false;
  }));
  EXPECT_GE(avatars(), 12u);
  EXPECT_LE(avatars(), 16u);  // 900 points hold about a dozen 58-point rows
  EXPECT_GT(bottom, 200 * 58.0f);  // every row keeps its place
}

TEST(FriendLine, SubtitlePrecedence) {
  struct Case {
    const char* what;
    bool playing, has_track, last, online;
    std::optional<std::string> want;
  } cases[] = {
      {"playing wins over the last track", true, true, true, true, "Écoute Je veux - Zaz"},
      {"playing, offline", true, true, false, false, "Écoute Je veux - Zaz"},
      {"now playing without a track", true, false, true, true, "Dernier titre : 夜に駆ける - YOASOBI"},
      {"online with a last track", false, false, true, true, "Dernier titre : 夜に駆ける - YOASOBI"},
      {"nothing: no line (the row says En ligne)", false, false, false, true, std::nullopt},
      {"offline without either", false, false, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    models::Friend f = friend_of("f", "F", c.online);
    if (c.playing) f.nowPlaying = models::FriendNowPlaying{};
    if (c.has_track) f.nowPlaying->track = tr("Je veux", "Zaz");
    if (c.last) f.lastTrack = tr("夜に駆ける", "YOASOBI");
    EXPECT_EQ(pages::friend_subtitle(f), c.want) << c.what;
  }
}

TEST_F(FriendsPage, ButtonsPerRow) {
  a->social.requests = {person("f1", "Théo")};
  // A search result always offers "Ajouter", also for a friend who asked.
  EXPECT_EQ(pages::social_buttons(*a, {"f1", "Théo", std::nullopt, false, true}), B::Add);
  // A friend whose id is among the requests is answered, not opened.
  EXPECT_EQ(pages::social_buttons(*a, {"f1", "Théo", std::nullopt, true, false}), B::AcceptRefuse);
  EXPECT_EQ(pages::social_buttons(*a, {"f2", "Anaïs", std::nullopt, true, false}), B::Profile);
}

// Enter in the field searches; Tab, or a click elsewhere that takes the focus away, does not.
TEST_F(FriendsPage, EnterSearchesLeavingDoesNot) {
  frames(2);
  const auto field = rect_of(Id::of("root").with("user-search").with("field"));
  ASSERT_TRUE(field);
  click(field->center());
  type("lé");
  press(ui::Key::Tab);
  EXPECT_EQ(a->social.search_gen, 0u);
  click({700, 800});  // the empty page: the field lets go
  frames(1);
  EXPECT_EQ(a->social.search_gen, 0u);

  click(field->center());
  type("a");
  press(ui::Key::Enter);
  EXPECT_EQ(a->social.query, "léa");
  EXPECT_EQ(a->social.search_gen, 1u);
  ASSERT_TRUE(drawn_until([&] { return user_hits(*a).size() == 1; }));
  EXPECT_EQ(user_hits(*a)[0].username, "Léa");
  frames(1);
  EXPECT_TRUE(rect_of(row("u9", true)));
}

TEST_F(FriendsPage, RowClicksOpenTheProfileButtonClicksDoNot) {
  a->social.results = user_hits_of({person("u1", "Léonard de Vinci-Montmorency-Laval")});
  a->social.requests = {person("r1", "Marie"), person("r2", "王小明")};
  a->social.friends = {friend_of("f1", "Théo", true)};
  frames(2);

  click(button("u1", 0, true));  // "Ajouter"
  EXPECT_TRUE(on_friends());
  EXPECT_TRUE(until([&] { return asked("POST", "/api/friends/u1") == 1; }));
  click(body("u1", true));
  EXPECT_EQ(a->navigation.page, app::Page::profile("u1"));
  back();

  click(body("r1"));
  EXPECT_EQ(a->navigation.page, app::Page::profile("r1"));
  back();
  click(button("r2", 1));  // "Refuser": off the list at once
  EXPECT_TRUE(on_friends());
  ASSERT_EQ(a->social.requests.size(), 1u);
  EXPECT_EQ(a->social.requests[0].id, "r1");
  EXPECT_TRUE(until([&] { return asked("DELETE", "/api/friends/r2") == 1; }));
  frames(1);
  click(button("r1", 0));  // "Accepter"
  EXPECT_TRUE(on_friends());
  EXPECT_TRUE(a->social.requests.empty());
  EXPECT_TRUE(until([&] { return asked("POST", "/api/friends/accept/r1") == 1; }));
  frames(1);

  click(button("f1", 0));  // "Profil"
  EXPECT_EQ(a->navigation.page, app::Page::profile("f1"));
  back();
  click(body("f1"));
  EXPECT_EQ(a->navigation.page, app::Page::profile("f1"));
}

}  // namespace
