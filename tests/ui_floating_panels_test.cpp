// The queue and social panels drawn headless over the whole window: the queue edits reached
// through their links, buttons and drags; the social panel's refresh, search, answers and
// suggestions against the loopback service; what a friend's row says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/view_test.hpp"
#include "ui/css.hpp"
#include "ui/panels.hpp"

namespace {

using namespace testing_support;
using namespace testing_support::people;
using models::Track;
using queues::ids;
using queues::timed;
using ui::Id;
using ui::Vec2;
namespace panels = ui::panels;

TEST(QueuePanel, HeightDragAndName) {
  EXPECT_FLOAT_EQ(panels::queue_height(std::nullopt, 800), 480);  // unmeasured: the largest
  EXPECT_FLOAT_EQ(panels::queue_height(60, 800), 120);
  EXPECT_FLOAT_EQ(panels::queue_height(300, 800), 300);
  EXPECT_FLOAT_EQ(panels::queue_height(5000, 800), 480);

  const float h = 56;
  EXPECT_EQ(panels::drag_rows(1.5f * h, h), 2);
  EXPECT_EQ(panels::drag_rows(0.49f * h, h), 0);
  EXPECT_EQ(panels::drag_rows(-1.5f * h, h), -2);
  EXPECT_EQ(panels::drag_rows(NAN, h), 0);
  EXPECT_EQ(panels::drag_rows(1e30f, h), std::numeric_limits<std::int64_t>::max());

  EXPECT_EQ(panels::save_queue_name(2027, 1, 1), "File du 1 janvier 2027");
  EXPECT_EQ(panels::save_queue_name(2026, 8, 15), "File du 15 août 2026");
  // 23:30 UTC on 31 December: still the 31st in London, already the 1st in Paris.
  const std::int64_t late = 1798759800000;  // 2026-12-31T23:30:00Z
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  struct Zone {
    const char* tz;
    int year, month, day;
  } zones[] = {{"UTC0", 2026, 12, 31}, {"CET-1CEST,M3.5.0,M10.5.0/3", 2027, 1, 1}};
  for (const auto& z : zones) {
    setenv("TZ", z.tz, 1);
    tzset();
    const auto d = panels::local_date(late);
    EXPECT_EQ(d.year, z.year) << z.tz;
    EXPECT_EQ(d.month, z.month) << z.tz;
    EXPECT_EQ(d.day, z.day) << z.tz;
  }
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

class Floating : public ViewTest {
 public:
  Floating() { screen = {1400, 900}; }
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user("me");
  }
  // The queue panel's scroll area, where its widgets hang.
  Id queue_area() const {
    return Id::of("queue-panel").with("card").with("content").with("queue-scroll-" + std::to_string(static_cast<int>(a->chrome.queue_tab)));
  }
  Id social_area() const {
    return Id::of("social-panel-card").with("card").with("content").with("social-area").with("social-body");
  }
  std::optional<ui::Rect> card() const { return rect_of(Id::of("queue-panel").with("block")); }
  void drag(Vec2 from, Vec2 to) {
    frame(from);
    frame(from, true);
    frame(Vec2{from.x, (from.y + to.y) / 2}, true);
    frame(to, true);
    frame(to, false);
    frame(to);
  }
};

TEST_F(Floating, QueueTabShowsTheCurrentAndUpcomingEntries) {
  a->playback.queue = {timed("h"), timed("c"), timed("u1"), timed("u2"), timed("u3")};
  a->playback.queue_index = 1;
  a->chrome.right_panel = app::RightPanel::Queue;
  frames(3);
  ASSERT_TRUE(card());
  // The card sits above the player bar's right end and fits its content.
  const auto toggle = rect_of(Id::of("root").with("player-bar").with("css-btn").with("queue"));
  ASSERT_TRUE(toggle);
  EXPECT_TRUE(inside_window(*card()));
  EXPECT_LT(card()->max.y, toggle->min.y);  // clear of the bar
  EXPECT_GT(card()->max.x, toggle->max.x);  // at the bar's right end, past its button
  EXPECT_FLOAT_EQ(card()->width(), 360);
  EXPECT_LT(card()->height(), 0.6f * 900);
  EXPECT_GE(card()->height(), 120);
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_TRUE(rect_of(queue_area().with("qact").with(i))) << i;
  EXPECT_FALSE(rect_of(queue_area().with("qrow").with(0)));  // history is not shown
  for (std::uint64_t i = 1; i < 5; ++i) EXPECT_TRUE(rect_of(queue_area().with("qrow").with(i))) << i;

  // A click on an upcoming row plays it; the current row does nothing.
  ASSERT_TRUE(click(queue_area().with("qrow").with(1)));
  EXPECT_EQ(a->playback.queue_index, 1u);
  ASSERT_TRUE(click(queue_area().with("qrow").with(3)));
  EXPECT_EQ(a->playback.queue_index, 3u);
  EXPECT_EQ(engine->last_id(), "u2");

  // An upcoming title without a duration still ends 12 points before where its duration would
  // end: the right edge of the other upcoming rows' durations.
  models::Track bare = timed("bare");
  bare.durationMs.reset();
  bare.title = std::string(40, 'W');
  a->playback.queue.push_back(bare);
  frames(3);
  const auto row = rect_of(queue_area().with("qrow").with(5));
  ASSERT_TRUE(row);
  float durations = row->max.x;  // the right edge of the durations of the rows above
  int timed_rows = 0;
  for (std::uint64_t i = *a->playback.queue_index + 1; i < 5; ++i) {  // the upcoming rows above
    const auto other = rect_of(queue_area().with("qrow").with(i));
    ASSERT_TRUE(other) << i;
    for (const auto& t : ctx.drawn_texts())
      if (other->contains(t.shown.center()) && t.text.find(':') != std::string::npos &&
          t.text.find_first_not_of("0123456789:") == std::string::npos) {
        durations = std::min(durations, t.shown.max.x);
        ++timed_rows;
      }
  }
  ASSERT_GE(timed_rows, 1) << "no upcoming row above shows its duration";
  bool seen = false;
  for (const auto& t : ctx.drawn_texts())
    if (t.text.rfind("WWW", 0) == 0) {
      seen = true;
      EXPECT_TRUE(row->contains(t.shown.center()));
      EXPECT_LE(t.shown.max.x, durations - 12 + 0.5f) << "the title runs into the durations' column";
    }
  EXPECT_TRUE(seen);
}

TEST_F(Floating, QueueEditsFromThePanel) {
  a->playback.queue = {timed("h"), timed("c"), timed("u1"), timed("u2"), timed("u3"), timed("u4")};
  a->playback.queue_index = 1;
  a->chrome.right_panel = app::RightPanel::Queue;
  frames(3);

  // Released 1.5 rows below its centre: two places down.
  auto row = rect_of(queue_area().with("qrow").with(2));
  ASSERT_TRUE(row);
  drag(row->center(), row->center() + Vec2{0, 1.5f * row->height()});
  EXPECT_EQ(ids(a->playback.queue), "h,c,u2,u3,u1,u4");
  // Dragged far above: it stops at the first upcoming place.
  row = rect_of(queue_area().with("qrow").with(5));
  drag(row->center(), Vec2{row->center().x, 20});
  EXPECT_EQ(ids(a->playback.queue), "h,c,u4,u2,u3,u1");

  // The remove button shows on the hovered row.
  row = rect_of(queue_area().with("qrow").with(3));
  hover(row->center());
  hover(row->center());  // the frame that drew the button is finished
  const Id rm = queue_area().with("css-btn").with("qrm3");
  ASSERT_TRUE(rect_of(rm));
  ASSERT_TRUE(click(rm));
  EXPECT_EQ(ids(a->playback.queue), "h,c,u4,u3,u1");
  frames(3);  // the card fits the shorter list

  ASSERT_TRUE(click(queue_area().with("qact").with(2)));  // "Enregistrer"
  ASSERT_TRUE(a->dialogs.save_queue);
  const auto d = panels::local_date(clock->wall_ms());
  EXPECT_EQ(a->dialogs.save_queue->name, panels::save_queue_name(d.year, d.month, d.day));
  a->dialogs.save_queue.reset();
  frames(3);

  ASSERT_TRUE(click(queue_area().with("qact").with(0)));  // "Vider"
  EXPECT_EQ(ids(a->playback.queue), "h,c");
  EXPECT_EQ(toast(), "File vidée");
  frames(3);
  EXPECT_FALSE(rect_of(queue_area().with("qact").with(0)));  // nothing left to act on

  ASSERT_TRUE(click(Id::of("queue-panel").with("card").with("content").with("queue-scroll-0")
                        .with("css-btn").with("queue-close")));
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::Closed);
}

// A click on an upcoming row plays it; "Partager 24 h" shares the queue from the current entry
// on and copies the service's link.
TEST_F(Floating, AnUpcomingRowPlaysAndTheQueueIsSharedForADay) {
  srv.on("POST", "/api/queue-shares", Reply::json(R"({"url":"https://onmira.fr/q/abc"})"));
  a->playback.queue = {timed("h"), timed("c"), timed("u1"), timed("u2")};
  a->playback.queue_index = 1;
  a->chrome.right_panel = app::RightPanel::Queue;
  frames(3);
  ASSERT_TRUE(click(queue_area().with("qrow").with(3)));
  EXPECT_EQ(a->playback.queue_index, 3u);
  EXPECT_EQ(engine->last_id(), "u2");

  a->playback.queue_index = 2;  // one upcoming entry again: the actions show
  frames(3);
  ASSERT_TRUE(click(queue_area().with("qact").with(1)));  // "Partager 24 h"
  ASSERT_TRUE(toasted("Lien copié · valable 24 h · https://onmira.fr/q/abc"));
  EXPECT_EQ(a->chrome.clipboard, "https://onmira.fr/q/abc");
  const auto sent = srv.last("/api/queue-shares");
  ASSERT_TRUE(sent);
  std::vector<std::string> shared;
  const api::Json body = body_of(*sent);
  for (const auto& t : body["tracks"]) shared.push_back(t.value("id", ""));
  EXPECT_EQ(shared, (std::vector<std::string>{"u1", "u2"}));
}

TEST_F(Floating, LongQueueScrollsInsideTheLargestCard) {
  for (int i = 0; i < 500; ++i) a->playback.queue.push_back(timed("t" + std::to_string(i)));
  a->playback.queue_index = 0;
  a->chrome.right_panel = app::RightPanel::Queue;
  frames(3);
  ASSERT_TRUE(card());
  EXPECT_FLOAT_EQ(card()->height(), 0.6f * 900);
  // Rows below the card take no input.
  EXPECT_TRUE(rect_of(queue_area().with("qrow").with(3)));
  EXPECT_FALSE(rect_of(queue_area().with("qrow").with(400)));
}

// In the smallest window three entries fit the largest card but its bottom padding does not:
// the padding shrinks rather than make the card scroll for nothing.
TEST_F(Floating, TheBottomPaddingAloneNeverMakesTheCardScroll) {
  screen = {820, 540};
  for (int i = 0; i < 3; ++i) a->playback.queue.push_back(timed("t" + std::to_string(i)));
  a->playback.queue_index = 0;
  a->chrome.right_panel = app::RightPanel::Queue;
  frames(3);
  const auto box = card();
  const auto last = rect_of(queue_area().with("qrow").with(2));
  ASSERT_TRUE(box && last);
  EXPECT_LE(last->max.y, box->max.y);
  const Vec2 over{last->center().x, last->min.y + 4};
  frame(over);
  ctx.feed_wheel(-1);
  frames(3);
  const auto after = rect_of(queue_area().with("qrow").with(2));
  ASSERT_TRUE(after);
  EXPECT_FLOAT_EQ(after->min.y, last->min.y) << "the card scrolled";
}

TEST_F(Floating, RecentTabLoadsAndPlaysTheList) {
  srv.on("GET", "/api/recent", Reply::json(R"([{"id":"r1","title":"Un"},{"id":"r2","title":"Deux"}])"));
  a->chrome.right_panel = app::RightPanel::Queue;
  frames(3);  // the card takes its measured height
  ASSERT_TRUE(click(queue_area().with("qtab").with(1)));
  EXPECT_EQ(a->chrome.queue_tab, app::QueueTab::Recent);
  ASSERT_TRUE(drawn_until([&] { return a->browsing.recent_tracks.size() == 2; }));
  frames(3);
  ASSERT_TRUE(click(queue_area().with("qrow").with(1)));
  EXPECT_EQ(ids(a->playback.queue), "r1,r2");
  EXPECT_EQ(a->playback.queue_index, 1u);
}

TEST_F(Floating, SocialPanelRefreshesSearchesAndAnswers) {
  srv.on("GET", "/api/friends/activity", Reply::json(R"([{"id":"f1","username":"Amélie","online":true}])"));
  srv.on("GET", "/api/friends/requests", Reply::json(R"([{"id":"r1","username":"Rémi"}])"));
  srv.on("GET", "/api/users/search",
         Reply::json(R"([{"id":"f1","username":"Amélie"},{"id":"r1","username":"Rémi"},{"id":"n1","username":"Noé"}])"));
  srv.on("POST", "/api/friends/n1", Reply::json("{}"));
  srv.on("POST", "/api/friends/accept/r1", Reply::json("{}"));
  a->chrome.social_panel = true;
  a->chrome.social_focus = true;
  frame();
  ASSERT_TRUE(drawn_until([&] { return a->social.friends.size() == 1 && a->social.requests.size() == 1; }));
  EXPECT_EQ(srv.count("GET", "/api/friends/activity"), 1u);
  // Reopened at once: no second refresh.
  a->chrome.social_panel = false;
  frames(2);
  a->chrome.social_panel = true;
  a->chrome.social_focus = true;  // as the top bar's button does
  frames(2);
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("GET", "/api/friends/activity"), 1u);

  // The field took the focus: typing searches at every change.
  type("  ");
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("GET", "/api/users/search"), 0u);  // blanks: the normal sections
  EXPECT_TRUE(rect_of(social_area().with("person").with("r1")));
  type("a");
  ASSERT_TRUE(drawn_until([&] { return user_hits(*a).size() == 3; }));
  frames(2);
  // A friend shows the word "Ami" only; a requester can be accepted; anyone else added.
  EXPECT_FALSE(rect_of(social_area().with("person").with("f1").with("act")));
  ASSERT_TRUE(click(social_area().with("person").with("n1").with("act")));
  ASSERT_TRUE(drawn_until([&] { return toast() == "Demande envoyée"; }));
  ASSERT_TRUE(click(social_area().with("person").with("r1").with("act")));
  ASSERT_TRUE(drawn_until([&] { return toast() == "Demande acceptée"; }));
  EXPECT_EQ(srv.count("POST", "/api/friends/n1"), 1u);
  EXPECT_TRUE(a->chrome.social_panel);

  // A click on a person opens the profile and closes the panel.
  ASSERT_TRUE(click(social_area().with("person").with("n1")));
  EXPECT_FALSE(a->chrome.social_panel);
  EXPECT_EQ(a->navigation.page, app::Page::profile("n1"));
}

TEST_F(Floating, SocialSectionsSuggestionsAndEscape) {
  srv.on("POST", "/api/friends/d1", [](const Request&) {
    Reply r = Reply::json("{}");
    r.delay_ms = 300;
    return r;
  });
  srv.on("GET", "/api/friends/activity", Reply::json("[]", 503));  // the lists stay as set
  srv.on("GET", "/api/friends/requests", Reply::json("[]", 503));
  a->social.friends = {friend_of("f1", "Amélie", false)};
  a->social.discord_suggestions = {friend_of("d1", "Ōkami 🐺", false), friend_of("d2", "李雷", false)};
  a->chrome.social_panel = true;
  frames(3);
  // Nobody online: the section and its note are there; the offline friend below.
  EXPECT_TRUE(rect_of(social_area().with("person").with("f1")));
  ASSERT_TRUE(click(social_area().with("person").with("d1").with("act")));
  // Gone from the list before the service answers.
  ASSERT_EQ(a->social.discord_suggestions.size(), 1u);
  EXPECT_EQ(a->social.discord_suggestions[0].id, "d2");
  frames(1);
  EXPECT_FALSE(rect_of(social_area().with("person").with("d1")));

  press(ui::Key::Escape);
  EXPECT_FALSE(a->chrome.social_panel);

  // Without friends, no suggestions are shown.
  a->social.friends.clear();
  a->chrome.social_panel = true;
  frames(3);
  EXPECT_FALSE(rect_of(social_area().with("person").with("d2")));
}

TEST_F(Floating, WhatAFriendRowSays) {
  const std::int64_t now = 1'750'000'000'000;
  auto last = [&](std::optional<api::Json> played) {
    Track t = timed("l1");
    t.title = "Ne me quitte pas";
    t.artist = "Jacques Brel";
    if (played) t.extra["playedAt"] = *played;
    return t;
  };
  using K = panels::RowAction::Kind;
  struct Case {
    const char* what;
    models::Friend f;
    std::string label, subtitle;
    K action;
    float opacity;
  };
  models::Friend base = friend_of("f1", "Amélie", true);
  auto with = [&](auto edit) {
    models::Friend f = base;
    edit(f);
    return f;
  };
  models::FriendNowPlaying np;
  np.track = last(std::nullopt);
  np.track->title = "La Vie en rose";
  np.track->artist = "";
  std::vector<Case> cases = {
      {"online, nothing else", base, "Amélie", "En ligne", K::None, 1},
      {"offline, nothing", with([](auto& f) { f.online = false; }), "Amélie", "", K::None, 0.55f},
      {"offline, last track", with([&](auto& f) {
         f.online = false;
         f.lastTrack = last(api::Json(now - 5 * 60000));
       }),
       "Amélie", "Ne me quitte pas · Jacques Brel · il y a 5 min", K::PlayLast, 0.6f},
      {"last track, time not a number", with([&](auto& f) { f.lastTrack = last(api::Json("hier")); }),
       "Amélie", "Ne me quitte pas · Jacques Brel", K::PlayLast, 1},
      {"last track at 0", with([&](auto& f) { f.lastTrack = last(api::Json(0)); }), "Amélie",
       "Ne me quitte pas · Jacques Brel", K::PlayLast, 1},
      {"listening", with([&](auto& f) {
         f.listening = true;
         f.nowPlaying = np;
         f.session = models::FriendSession{"listener", "Bob", 0};
       }),
       "Amélie", "La Vie en rose", K::Button, 1},
      {"listener elsewhere", with([&](auto& f) { f.session = models::FriendSession{"listener", "Bob", 0}; }),
       "Amélie", "Écoute avec Bob", K::Button, 1},
      {"host of one", with([&](auto& f) { f.session = models::FriendSession{"host", "", 1}; }),
       "Amélie · 1 auditeur", "En ligne", K::Button, 1},
      {"host of three", with([&](auto& f) { f.session = models::FriendSession{"host", "", 3}; }),
       "Amélie · 3 auditeurs", "En ligne", K::Button, 1},
      {"host alone", with([&](auto& f) { f.session = models::FriendSession{"host", "", 0}; }), "Amélie",
       "En ligne", K::Button, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto look = panels::friend_look(*a, c.f, now);
    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.subtitle ? look.subtitle->text : "", c.subtitle);
    EXPECT_EQ(look.action.kind, c.action);
    EXPECT_FLOAT_EQ(look.opacity, c.opacity);
    EXPECT_FALSE(look.in_session);
  }
  // In the friend's session as listener: "Quitter", whatever else holds.
  a->remote.together.role = app::Role::Listener;
  a->remote.together.host = together::Member{"f1", "Amélie"};
  auto look = panels::friend_look(*a, cases[2].f, now);
  EXPECT_TRUE(look.in_session);
  EXPECT_EQ(look.action.kind, K::Leave);

  together::Suggestion s{last(std::nullopt), 1, false};
  EXPECT_EQ(panels::proposal_subtitle(s, true), "Passe ensuite · Jacques Brel · 1 vote");
  s.votes = 0;
  EXPECT_EQ(panels::proposal_subtitle(s, false), "Jacques Brel · 0 votes");
}

}  // namespace
