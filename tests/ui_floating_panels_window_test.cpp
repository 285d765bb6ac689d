// The queue and social panels drawn for real in a window of the test display, with long French
// names, CJK and emoji, empty and long lists, at the three sizes the client meets; and a share
// link reaching the system clipboard and read back from it. With OM_TEST_SHOT_DIR set the
// pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/app.hpp"
#include "base/imaging.hpp"
#include "base/platform.hpp"
#include "support/realistic.hpp"
#include "support/view_test.hpp"
#include "live/together.hpp"
#include "ui/frame.hpp"

namespace {

using namespace testing_support;
using namespace testing_support::people;
using models::Track;

Track tr(std::size_t i) { return realistic::track(i); }

class PanelsWindow : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    // The refresh would replace the lists with the loopback service's empty answers.
    srv.on("GET", "/api/friends/activity", Reply::json("{}", 503));
    srv.on("GET", "/api/friends/requests", Reply::json("{}", 503));
    srv.on("GET", "/api/users/search", Reply::json("{}", 503));
    a->login.user = signed_in_user("me");
  }
  // The pictures at each size (kept under OM_TEST_SHOT_DIR), and the texts the panel must show
  // in each of them, as the toolkit laid them out at that size, and those it must not; the
  // rows lower in the list show in the largest window, the smaller ones scroll to them.
  void shots(const std::string& name, std::initializer_list<const char*> shown = {},
             std::initializer_list<const char*> absent = {}, std::initializer_list<const char*> lower = {}) {
    bool largest = true;
    EXPECT_TRUE(shot_each_size("panels-" + name, {}, [&](const std::string& at) {
      for (const char* t : shown) EXPECT_TRUE(this->shows(t)) << at << ": " << t;
      for (const char* t : absent) EXPECT_FALSE(this->shows(t)) << at << ": " << t;
      if (std::exchange(largest, false)) {
        for (const char* t : lower) EXPECT_TRUE(this->shows(t)) << at << ": " << t;
      }
    })) << "no display";
  }
  void queue_of(std::size_t n, std::size_t current) {
    a->playback.queue.clear();
    for (std::size_t i = 0; i < n; ++i) a->playback.queue.push_back(tr(i));
    a->playback.queue_index = current;
    a->chrome.right_panel = app::RightPanel::Queue;
  }
};

TEST_F(PanelsWindow, Queue) {
  a->chrome.right_panel = app::RightPanel::Queue;
  shots("queue-empty");
  queue_of(3, 0);
  shots("queue-3");
  queue_of(500, 2);
  shots("queue-500");
  queue_of(12, 0);
  a->toggle_shuffle_local();
  shots("queue-shuffled");
  // The first row to come, found by its title as drawn, held and carried two rows down:
  // nothing moves until it is let go.
  {
    const auto saved = draw;
    const std::vector<std::string> before = [&] {
      std::vector<std::string> ids;
      for (const auto& t : a->playback.queue) ids.push_back(t.id);
      return ids;
    }();
    const std::string title = a->playback.queue[*a->playback.queue_index + 1].title;
    std::optional<ui::Vec2> held;
    int n = 0, found = 0;
    draw = [&](ui::Context& c) {
      c.record_texts(true);
      if (!held) {
        for (const auto& t : c.drawn_texts()) {
          std::string shown = t.text;
          if (shown.ends_with("…")) shown.resize(shown.size() - std::string_view("…").size());
          if (shown.size() >= 3 && title.starts_with(shown)) {
            held = t.shown.center();
            ++found;
            break;
          }
        }
      }
      const float dy[] = {0, 0, 20, 60, 100, 112, 112, 112};
      if (held) {
        const int i = std::min(n++, 7);
        c.feed_pointer(ui::Vec2{held->x, held->y + dy[i]}, i >= 1);
      }
      saved(c);
    };
    ASSERT_TRUE(shot_each_size("panels-queue-dragging", [&] { n = 0, held.reset(); })) << "no display";
    draw = saved;
    EXPECT_EQ(found, 3) << "the row to drag was not drawn at every size";
    std::vector<std::string> after;
    for (const auto& t : a->playback.queue) after.push_back(t.id);
    EXPECT_EQ(after, before);
  }
  a->move_in_queue(2, 3);
  shots("queue-dragged");
  a->chrome.queue_tab = app::QueueTab::Recent;
  shots("queue-recent-empty");
}

TEST_F(PanelsWindow, Social) {
  // No friends: the service's empty answer is applied first, else the panel still waits for it.
  srv.on("GET", "/api/friends/activity", Reply::json("[]"));
  a->chrome.social_panel = true;
  ASSERT_TRUE(drawn_until([&] { return a->loads.has_arrived(app::SignedInLoad::Friends); }));
  srv.on("GET", "/api/friends/activity", Reply::json("{}", 503));
  a->chrome.toast.reset();  // the other loads' outage notice, not this picture's subject
  shots("social-no-friends", {"Aucun ami pour l'instant."}, {"Chargement des amis…"});

  a->social.requests = {person("r1", "Marie-Antoinette de Saint-Exupéry-Villeneuve"), person("r2", "王小明"),
                        person("r3", "Chloé 🌸")};
  a->social.friends = {friend_of("f3", "Bérénice", false), friend_of("f4", "Jean-Baptiste Poquelin", false)};
  shots("social-requests", {"DEMANDES", "王小明", "Chloé 🌸"}, {"Aucun ami"}, {"Bérénice"});

  a->social.requests.clear();
  models::Friend lea = friend_of("f1", "Léa Dupré-Saint-Martin", true);
  lea.listening = true;
  lea.nowPlaying = models::FriendNowPlaying{tr(0), 0, true};
  models::Friend kenji = friend_of("f2", "健二 🎧", true);
  kenji.session = models::FriendSession{"host", "", 3};
  kenji.listening = true;
  kenji.nowPlaying = models::FriendNowPlaying{tr(1), 0, true};
  models::Friend old = friend_of("f5", "Anaïs", false);
  old.lastTrack = tr(3);
  old.lastTrack->extra["playedAt"] = clock->wall_ms() - 3 * 3600 * 1000;
  a->social.friends = {lea, kenji, friend_of("f6", "Théo", true), old, friend_of("f7", "Gaëlle", false)};
  a->social.discord_suggestions = {friend_of("d1", "Ōkami 🐺", false)};
  a->social.discord_suggestions[0].sharedGuildCount = 2;
  a->remote.together.role = app::Role::Host;
  a->remote.together.jam = true;
  a->remote.together.suggestions = {{tr(5), 3, true}, {tr(6), 1, false}};
  shots("social-listening", {"EN LIGNE", "健二 🎧", "Théo"}, {"DEMANDES", "Personne en ligne"}, {"Ōkami 🐺"});

  // A listener in 健二's session: the tinted row with "Quitter", the jam note, votes only.
  a->remote.together.role = app::Role::Listener;
  a->remote.together.host = together::Member{"f2", "健二 🎧"};
  shots("social-session", {"Quitter"});

  a->remote.together = {};
  a->social.query = "lé";
  models::PendingRequest hit;
  hit.id = "f1";
  hit.username = "Léa Dupré-Saint-Martin";
  models::PendingRequest other;
  other.id = "n1";
  other.username = "Léonard de Vinci-Montmorency-Laval";
  a->social.results = user_hits_of({hit, other});
  shots("social-search", {"Léonard", "Léa Dupré"}, {"Personne ne porte ce nom."});
  a->social.query = "zzz";
  a->social.results = user_hits_of({});
  shots("social-search-none", {"Personne ne porte ce nom."}, {"Léonard"});

  // Signed out, the window shows the sign-in form and no panel.
  a->login.user.reset();
  shots("social-signed-out", {}, {"AMIS", "EN LIGNE"});
}

// The share link's text goes to the real clipboard through the toolkit and reads back.
TEST_F(PanelsWindow, ShareLinkReachesTheClipboard) {
  a->chrome.clipboard = "https://onmira.fr/q/Zx9 · é";
  std::string read;
  draw = [&](ui::Context& c) {
    ui::frame(c, *a, nullptr);
    read = c.clipboard_text();
  };
  ui::ColorImage img = shot("panels-clipboard");
  if (img.width == 0) GTEST_SKIP() << "no display";
  EXPECT_FALSE(a->chrome.clipboard);
  EXPECT_EQ(read, "https://onmira.fr/q/Zx9 · é");
}

}  // namespace

namespace {

// The update card over the home page, drawn for real: title, notes cut to four lines, and its
// two compact buttons side by side inside the card and the window.
TEST_F(PanelsWindow, UpdateCard) {
  a->updates.state = updater::state::Ready{
      updater::Release{.version = "1.2.0",
                       .notes = "Le mode DJ gagne un troisième effet, les paroles défilent plus doucement, la "
                                "file d'attente garde son ordre après un redémarrage et les pochettes se chargent "
                                "plus vite sur les connexions lentes.",
                       .url = {}, .sha256 = {}, .mandatory = false},
      home() + "/OnmiraTavrelSetup.exe"};
  EXPECT_TRUE(shot_each_size("update-card", {}, [&](const std::string& at) {
    const auto card = rect_of(ui::Id::of("update-card-surface"));
    const auto restart = text_rect("Redémarrer"), later = text_rect("Plus tard");
    ASSERT_TRUE(card && restart && later) << at;
    EXPECT_TRUE(inside_window(*card)) << at;
    EXPECT_TRUE(drawn_whole("Version 1.2.0 prête")) << at;
    EXPECT_TRUE(drawn_whole("Redémarrer") && drawn_whole("Plus tard")) << at;
    EXPECT_TRUE(card->contains(restart->min) && card->contains(later->max)) << at;
    EXPECT_GE(later->min.x - restart->max.x, 10 + 2 * 14 - 0.5f) << at << ": the buttons run together";
  })) << "no display";
}

}  // namespace
