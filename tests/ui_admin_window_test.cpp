// The staff console and the support page drawn for real in a window (Xvfb in the test run),
// inside the whole frame, with realistic data: every console tab, the prompt, and the three
// support screens. The pictures go to the build folder (admin-*.png) to be looked at; the test
// checks the sizes and a few pixels that tell the screens apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "support/window_scenario.hpp"

namespace {

using ui::Color;
using ui::Vec2;

// Builds the one JSON object that the console is drawn from. Flags and optional values follow
// different moduli of the row number, so a short list mixes many combinations, and the data is the
// same on every run.
api::Json console() {
  api::Json users = api::Json::array();
  // Ten names for forty users, so each name comes back four times and only the id tells those rows
  // apart. They mix a very long name, accents, Japanese and an emoji.
  const char* names[] = {"Zoé",   "Léa Dupont-Étienne de la Fontaine-aux-Loups", "ßtefan", "山田太郎", "Max 🎧",
                         "Inès",  "Noé",     "Camille", "Yanis", "Chloé"};
  for (int i = 0; i < 40; ++i) {
    // The ids run from "u0" to "u39" by row number, which lets a test name a row: "u5" is
    // names[5], "Inès".
    api::Json u{{"id", "u" + std::to_string(i)},
                {"username", names[i % 10]},
                {"email", i % 7 == 3 ? "placeholder@onmira.local" : std::string("user") + std::to_string(i) + "@exemple.fr"}};
    // Row 0 takes the id that SetUp gives the signed-in user, so the list also holds the account
    // that is looking at it.
    if (i == 0) u["id"] = "me";
    if (i % 4 == 0) u["isAdmin"] = true;
    // A flag that doesn't hold is left out rather than set to false, so the drawing code meets
    // missing keys. Row 4 is an admin and banned, and has no "confirmed" at all (4 % 3 == 1).
    if (i % 3 != 1) u["confirmed"] = true;
    if (i == 2) u["isOwner"] = true;
    if (i % 9 == 4) u["banned"] = true;
    if (i % 11 == 5) u["bugBanned"] = true;
    if (i % 5 == 1) u["nowPlaying"] = {{"title", "Les Feuilles mortes (version longue remasterisée)"}, {"artist", "Yves Montand"}};
    if (i % 6 == 2) u["themeStudio"] = true;
    // Each row with i % 12 == 2 also has i % 6 == 2, so a user with "themeShop" always has
    // "themeStudio" too; rows 8, 20 and 32 have the studio alone.
    if (i % 12 == 2) u["themeShop"] = true;
    users.push_back(u);
  }
  // Sixty entries a minute apart, oldest first. Every fourth has an empty username and leaves only
  // the userId to show; every fifth has status 403.
  api::Json log = api::Json::array();
  for (int i = 0; i < 60; ++i)
    log.push_back({{"ts", 1767000000 + 60 * i},
                   {"username", i % 4 == 0 ? "" : "Zoé"},
                   {"userId", "8f3c2a91e0b74d55"},
                   {"method", i % 2 ? "PUT" : "DELETE"},
                   {"path", "/api/admin/users/u" + std::to_string(i) + "/ban?raison=comportement-inapproprie-et-repete-sur-le-salon"},
                   {"status", i % 5 == 0 ? 403 : 200}});
  api::Json failures = api::Json::array();
  const char* reasons[] = {"failed", "blocked", "age", "region", "private", "removed", "timeout"};
  // Fourteen entries go through the seven reasons twice. The hour is "1" followed by i % 10, so it
  // stays within 10 to 19 and entries 10 to 13 repeat the times of 0 to 3.
  for (int i = 0; i < 14; ++i)
    failures.push_back({{"at", "2026-12-30T1" + std::to_string(i % 10) + ":42:00Z"},
                        {"videoId", "dQw4w9WgXcQ"},
                        {"reason", reasons[i % 7]},
                        {"username", i % 3 ? "léa" : ""},
                        {"detail", "ERROR: [youtube] Sign in to confirm you're not a bot. This helps protect our community."}});
  api::Json crashes = api::Json::array();
  // Three degrees of detail: crash 0 has a code and an address, crash 1 a code alone, crash 2
  // neither.
  for (int i = 0; i < 3; ++i)
    crashes.push_back({{"id", "c" + std::to_string(i)},
                       {"receivedAt", 1767100000 + 3600 * i},
                       {"version", "1.1.0"},
                       {"code", i == 2 ? "" : "0xC0000005"},
                       {"address", i == 0 ? "onmira_tavrel+0x1f2e3" : ""},
                       {"kind", "panic"},
                       {"system", "Debian GNU/Linux 12"},
                       {"machine", "x86_64, 16 Go"}});
  // The three releases come in three shapes: filled, an empty object and null. In the downloads,
  // the android entry has no size.
  return {{"users", users},
          {"androidRelease", {{"versionName", "2.4.0"}, {"size", 13000000}}},
          {"wearRelease", api::Json::object()},
          {"threedsRelease", nullptr},
          {"downloads", {{"downloads", {{{"os", "linux"}, {"version", "1.1.0"}, {"size", 48234496}},
                                        {{"os", "android"}, {"version", "2.4.0"}}}}}},
          {"actionLog", log},
          {"streamFailures", failures},
          {"crashReports", crashes},
          {"omid", {{"exclusive", false}}},
          {"owner", true}};
}

// The whole window over a signed-in staff account; each picture as admin-<name>-<w>x<h>.png.
class AdminWindow : public testing_support::ViewTest {
 protected:
  // The id "me" is also that of the console's first user and of the support thread's assignee, so
  // changing it here alone would break both matches.
  void SetUp() override {
    ViewTest::SetUp();
    models::User me;
    me.id = "me";
    me.username = "Zoé";
    me.isAdmin = true;
    a->login.user = me;
  }
  // The size is part of the file name, so one name can be drawn at several sizes without a picture
  // replacing another.
  ui::ColorImage run(const std::string& name, Vec2 size) {
    screen = size;
    return shot("admin-" + name + "-" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
  }
  // The window's picture once it shows what `shows` looks for: a modal is laid out unseen in
  // its first frame and drawn from a later one, so a picture taken after a fixed count of
  // frames may come before it. Pictures are read back one after another until one shows it,
  // for kWaitLimit at most; the last one is returned (and saved), so the check that follows
  // sees it.
  ui::ColorImage run_until(const std::string& name, Vec2 size, const std::function<bool(const ui::ColorImage&)>& shows) {
    using Next = testing_support::WindowScenario::Next;
    screen = size;
    ui::ColorImage last;
    // The callback below writes these locals by reference after the step that asked for the
    // picture has returned, so they have to outlive the whole window run.
    bool seen = false, reading = false;
    // The limit counts from before the window opens, so the time spent opening it is part of the
    // wait.
    const auto give_up = std::chrono::steady_clock::now() + testing_support::kWaitLimit;
    testing_support::WindowScenario sc;
    sc.step = [&](int f, ui::Context& c) {
      if (seen || std::chrono::steady_clock::now() > give_up) return Next::Close;
      // One read at a time: no new picture is asked for until the callback has cleared `reading`.
      if (f >= 2 && !reading) {
        reading = true;
        c.request_screenshot([&](ui::ColorImage img) {
          // The check has to come before the move, which leaves `img` without its pixels.
          seen = shows(img);
          last = std::move(img);
          reading = false;
        });
      }
      return Next::Frame;
    };
    sc.draw = [&](ui::Context& c) { draw(c); };
    const std::string shot_name = "admin-" + name + "-" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
    testing_support::run_in_window(shot_name, screen, std::move(sc));
    // If no picture was read before the limit, `last` still has width 0: nothing is saved and the
    // caller's checks fail on the empty image.
    if (last.width > 0) ui::save_png(std::string(OM_BINARY_DIR) + "/" + shot_name + ".png", last);
    frames();  // the headless frames at this size, as after `run`
    return last;
  }
};

// One matching pixel anywhere is enough, so the colour looked for must belong to the thing being
// tested alone. Alpha is ignored and `tol` is inclusive per channel: with 2, a red of 0xE7 (231)
// accepts 229 to 233. An empty image gives false.
bool has_colour(const ui::ColorImage& img, Color c, int tol = 2) {
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    if (std::abs(img.rgba[i] - c.r) <= tol && std::abs(img.rgba[i + 1] - c.g) <= tol &&
        std::abs(img.rgba[i + 2] - c.b) <= tol)
      return true;
  return false;
}

TEST_F(AdminWindow, EveryTabAndThePrompt) {
  OM_NEED_DISPLAY();
  a->navigation.page = app::Page(app::Page::Kind::Admin);
  a->admin.admin = app::Loadable<api::Json>::ready(console());
  // The raw string needs its J delimiter because the text itself contains `)"`, after "cache",
  // which would end a plain one. One check passes, one fails as critical with a detail, and one
  // fails with neither key, under an overall "ok" of false.
  a->admin.admin_smoke = app::Loadable<api::Json>::ready(api::Json::parse(
      R"J({"ok":false,"checks":[{"name":"yt-dlp","ok":true},{"name":"Disque (data + cache)","ok":false,"critical":true,
          "detail":"Espace libre : 120 Mo sur /var/lib/onmira"},{"name":"Flux YouTube","ok":false}]})J"));
  // Names for the pictures, indexed by the enum value cast below, so they must follow the order of
  // AdminTab. No check would notice a swap; the pictures would just be misnamed.
  const char* names[] = {"users", "system", "playback", "crashes", "log"};
  for (std::uint8_t tab = 0; tab < 5; ++tab) {
    a->admin.admin_tab = static_cast<app::admin::AdminTab>(tab);
    const ui::ColorImage shot = run(names[tab], {1400, 900});
    ASSERT_EQ(shot.width, 1400);
    EXPECT_TRUE(has_colour(shot, a->appearance.palette.primary)) << names[tab];  // the selected tab's pill
  }
  // The small windows keep every tab whole and in sight (a tab's label is drawn with its count).
  const auto tabs_whole = [&](const char* where) {
    for (const char* t : {"Utilisateurs", "Système", "Lecture", "Plantages", "Journal"}) {
      // Reads what the latest frames painted, so this must be called right after the `run` whose
      // size it is meant to judge.
      const std::vector<testing_support::Painted> all = testing_support::painted(ctx);
      const auto tab = std::find_if(all.begin(), all.end(), [&](const testing_support::Painted& p) {
        // The label must end there or be followed by a space: "Journal 60" matches, a longer word
        // starting with "Journal" doesn't. Both lengths are in bytes, so the accent in "Système"
        // does no harm.
        return p.text.starts_with(t) && (p.text.size() == std::strlen(t) || p.text[std::strlen(t)] == ' ');
      });
      // The test against end() comes first, as it keeps a missing label from being dereferenced.
      EXPECT_TRUE(tab != all.end() && drawn_whole(tab->text) && inside_window(tab->rect)) << where << ": «" << t << "»";
    }
  };
  a->admin.admin_tab = app::admin::AdminTab::Users;
  EXPECT_EQ(run("users", {900, 600}).width, 900);
  tabs_whole("users 900x600");
  a->admin.admin_tab = app::admin::AdminTab::System;
  EXPECT_TRUE(has_colour(run("system", {820, 540}), Color::hex(0xE74C3C)));  // the failed verdict
  tabs_whole("system 820x540");
  a->admin.admin_tab = app::admin::AdminTab::Users;

  // The id and the name both belong to row 5 of console(), a user who isn't banned yet.
  a->admin_ask({app::admin::Act::Kind::Ban, "u5"}, "Inès");
  // The same test ends the wait and judges the result, so a prompt that never appears fails below
  // on the last picture read.
  const auto danger = [](const ui::ColorImage& img) { return has_colour(img, Color::hex(0xff5555)); };
  const ui::ColorImage prompt = run_until("prompt", {1400, 900}, danger);
  EXPECT_EQ(prompt.width, 1400);
  EXPECT_TRUE(danger(prompt));  // the danger button, in every dialog's red
  // The prompt is cleared so that the next picture shows the page without a modal over it.
  a->admin.admin_prompt.reset();

  // An object without a single key of console(): the page has to draw with every section missing.
  a->admin.admin = app::Loadable<api::Json>::ready(api::Json::object());
  EXPECT_EQ(run("empty", {1400, 900}).width, 1400);
}

TEST_F(AdminWindow, SupportScreens) {
  OM_NEED_DISPLAY();
  a->navigation.page = app::Page(app::Page::Kind::Support);
  std::vector<api::Json> tickets;
  const char* statuses[] = {"open", "pending", "resolved", "closed"};
  const char* priorities[] = {"urgent", "high", "normal", "low"};
  // Statuses and priorities share an index that wraps after four, so tickets 4 and 5 repeat the
  // pairs of 0 and 1. Tickets 0 and 3 are unread, and only ticket 2 has an assignee's name.
  for (int i = 0; i < 6; ++i)
    tickets.push_back({{"id", "t" + std::to_string(i)},
                       {"subject", i == 1 ? "La lecture s'arrête toute seule après quelques secondes sur toutes mes playlists"
                                          : "Problème n°" + std::to_string(i + 1)},
                       {"unread", i % 3 == 0 ? 3 : 0},
                       {"status", statuses[i % 4]},
                       {"priority", priorities[i % 4]},
                       {"category", i % 2 ? "bug" : "billing"},
                       {"username", "léa"},
                       {"updatedAt", "2026-12-2" + std::to_string(i) + "T10:00:00Z"},
                       {"assignedToName", i == 2 ? "Zoé" : ""}});
  a->support.support_list = app::Loadable<std::vector<api::Json>>::ready(tickets);
  const ui::ColorImage list = run("support-list", {1400, 900});
  EXPECT_TRUE(has_colour(list, Color::hex(0xD83C3F)));  // an unread badge
  run("support-list", {900, 600});

  // A copy of the ticket with the long subject, so the fields added below don't touch the list. It
  // keeps the id "t1", which the opened ticket must carry too.
  api::Json thread = tickets[1];
  thread["createdAt"] = "2026-12-20T09:12:00Z";
  thread["assignedTo"] = "me";
  // One message or more for each of the three roles; the system line has neither username nor
  // date.
  thread["messages"] = {
      {{"role", "user"}, {"username", "léa"}, {"createdAt", "2026-12-20T09:12:00Z"},
       {"content", "Bonjour, depuis la mise à jour la lecture s'arrête au bout de dix secondes. J'ai essayé de vider le cache, "
                   "de me déconnecter et de me reconnecter, rien n'y fait."}},
      {{"role", "system"}, {"content", "Ticket pris en charge par Zoé"}},
      {{"role", "agent"}, {"username", "Zoé"}, {"createdAt", "2026-12-20T10:02:00Z"},
       {"content", "Merci pour votre message ! Pouvez-vous nous dire quelle version de l'application vous utilisez ?"}},
      {{"role", "user"}, {"username", "léa"}, {"createdAt", "2026-12-20T10:30:00Z"}, {"content", "La 1.1.0 😊"}},
  };
  a->support.support_ticket = app::SupportTicket{"t1", app::Loadable<api::Json>::ready(thread)};
  // A load time one hour ahead keeps the thread's age negative for the whole test, so no
  // comparison with the present can find it old.
  a->support.support_loaded_at = std::chrono::steady_clock::now() + std::chrono::hours(1);
  a->support.support_reply = "Merci, nous regardons cela.";
  const ui::ColorImage detail = run("support-thread", {1400, 900});
  EXPECT_TRUE(has_colour(detail, Color::hex(0x0A84FF)));  // the AGENT badge and the open pill
  run("support-thread", {900, 600});

  // Set while the thread is still open, with the last field left empty. Only the picture's width
  // is checked, so what the form looks like is judged by eye.
  a->support.support_new = app::SupportNew{"Impossible de payer", "billing", "high", ""};
  EXPECT_EQ(run("support-new", {1400, 900}).width, 1400);
}

}  // namespace
