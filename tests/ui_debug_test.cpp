// The debug page and panel driven by their variables, the shortcut actions on the central
// state, and the whole frame drawn in a headless context.
#include <gtest/gtest.h>

#include "dj/console/mod.hpp"
#include "support/app_fakes.hpp"
#include "ui/fonts.hpp"
#include "ui/frame/debug.hpp"
#include "ui/frame.hpp"
#include "ui/frame/mod.hpp"
#include "ui/frame/shortcuts.hpp"

using namespace testing_support;
using Kind = app::Page::Kind;

namespace {

class DebugPage : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    for (const char* v : {"OM_DEBUG_PAGE", "OM_DEBUG_FLIP", "OM_DEBUG_PANEL", "OM_DEBUG_DIALOG",
                          "OM_DEBUG_GLASS", "OM_DEBUG_RECAP", "OM_DEBUG_REPAIR", "OM_DEBUG_FS"})
      env_.unset(v);
    a = make();
  }
  void sign_in() {
    a->login.user = signed_in_user();
  }
  // One frame of the debug page at this input time.
  void frame(double t) {
    ctx.input_mut().time = t;
    ui::debug_page(*a, ctx);
  }
  ui::Context ctx = ui::Context::headless({1280, 800}, 1);
  std::unique_ptr<app::App> a;
};

TEST_F(DebugPage, WaitsForTheUserThenOpensThePageOnce) {
  env_.set("OM_DEBUG_PAGE", "settings");
  env_.set("OM_DEBUG_PANEL", "now");
  frame(0.1);
  EXPECT_TRUE(a->navigation.page.is(Kind::Home));
  sign_in();
  frame(0.2);
  EXPECT_TRUE(a->navigation.page.is(Kind::Settings));
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::NowPlaying);
  a->navigate(app::Page::home());
  frame(0.3);
  EXPECT_TRUE(a->navigation.page.is(Kind::Home));  // applied once only
}

TEST_F(DebugPage, UnknownNamesOpenHomeAndDialogsNeedAKindPage) {
  sign_in();
  env_.set("OM_DEBUG_PAGE", "liked");
  env_.set("OM_DEBUG_DIALOG", "delete");
  env_.set("OM_DEBUG_PANEL", "bogus");
  a->chrome.right_panel = app::RightPanel::Devices;
  a->chrome.social_panel = true;
  frame(0.1);
  EXPECT_TRUE(a->navigation.page.is(Kind::Liked));
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::Closed);
  EXPECT_FALSE(a->chrome.social_panel);
}

TEST_F(DebugPage, KindPagesWaitForTheirList) {
  sign_in();
  env_.set("OM_DEBUG_PAGE", "playlist:Chill");
  env_.set("OM_DEBUG_PANEL", "social");
  frame(0.1);
  EXPECT_TRUE(a->navigation.page.is(Kind::Home));
  models::Playlist p;
  p.id = "p7";
  p.name = "Soirée CHILL";
  a->library.playlists.push_back(p);
  frame(0.2);
  EXPECT_EQ(a->navigation.page, app::Page::playlist("p7"));
  EXPECT_TRUE(a->chrome.social_panel);
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::Closed);
}

TEST_F(DebugPage, DjWaitsForTwoLikedTracksThenLoadsBothDecks) {
  sign_in();
  env_.set("OM_DEBUG_PAGE", "dj");
  models::Track t1, t2;
  t1.id = "t1";
  t1.title = "Un";
  t2.id = "t2";
  t2.title = "Deux";
  a->library.liked = {t1};
  frame(0.1);
  EXPECT_FALSE(a->dj);
  a->library.liked.push_back(t2);
  frame(0.2);
  ASSERT_TRUE(a->dj);
  EXPECT_EQ(a->dj->browser.source, "liked");
  ASSERT_TRUE(a->dj->decks[0].track && a->dj->decks[1].track);
  EXPECT_EQ(a->dj->decks[0].track->id, "t1");
  EXPECT_EQ(a->dj->decks[1].track->id, "t2");
}

// While the DJ mode is open the window shows the console instead of the pages; Escape leaves it
// and the next frame is the client's again, the DJ state kept for the next opening.
TEST_F(DebugPage, DjConsoleTakesTheWindowUntilEscape) {
  sign_in();
  a->open_dj();
  ASSERT_TRUE(a->dj && a->dj->open);
  auto next = [&] {
    ctx.end_frame();
    ctx.begin_frame();
    ui::frame(ctx, *a, nullptr);
  };
  const ui::Id close = ui::Id::of("djx-down").with("#close");
  next();
  EXPECT_TRUE(ctx.data_get<bool>(close));
  ctx.end_frame();
  ctx.feed_key(ui::Key::Escape, true);
  ctx.begin_frame();
  ui::frame(ctx, *a, nullptr);
  EXPECT_FALSE(a->dj->open);
  ctx.data_remove<bool>(close);
  next();
  EXPECT_FALSE(ctx.data_get<bool>(close));
  a->open_dj();
  EXPECT_TRUE(a->dj->open);
}

TEST_F(DebugPage, FlipModeAlternatesAndNeverAppliesThePage) {
  sign_in();
  env_.set("OM_DEBUG_PAGE", "stats");
  env_.set("OM_DEBUG_FLIP", "5");
  frame(1);
  EXPECT_TRUE(a->navigation.page.is(Kind::Home));
  frame(5.5);
  EXPECT_TRUE(a->navigation.page.is(Kind::Settings));
  frame(10.2);
  EXPECT_TRUE(a->navigation.page.is(Kind::Home));
  // The pages' jobs read the environment (the service origin): it changes once they are done.
  wait_for_tasks();
  env_.unset("OM_DEBUG_FLIP");
  frame(11);
  EXPECT_TRUE(a->navigation.page.is(Kind::Stats));  // "debug-page-done" was never set
}

TEST_F(DebugPage, GlassTurnsOnOnce) {
  sign_in();
  env_.set("OM_DEBUG_PAGE", "home");
  env_.set("OM_DEBUG_GLASS", "cover-color");
  frame(0.1);
  EXPECT_TRUE(a->appearance.glass.on);
  EXPECT_EQ(a->appearance.glass.source, "cover-color");
}

TEST_F(DebugPage, ShortcutActions) {
  sign_in();
  a->sound.volume = 0.98f;
  ui::run_shortcuts(*a, ui::Shortcuts{.volume_up = true});
  EXPECT_FLOAT_EQ(a->sound.volume, 1.0f);
  ui::run_shortcuts(*a, ui::Shortcuts{.volume_down = true});
  EXPECT_NEAR(a->sound.volume, 0.95f, 1e-6);
  ui::run_shortcuts(*a, ui::Shortcuts{.search = true});
  EXPECT_TRUE(a->chrome.focus_search);
  EXPECT_TRUE(a->navigation.page.is(Kind::Search));
  ui::run_shortcuts(*a, ui::Shortcuts{.back = true});
  EXPECT_TRUE(a->navigation.page.is(Kind::Home));
  ui::run_shortcuts(*a, ui::Shortcuts{.forward = true});
  EXPECT_TRUE(a->navigation.page.is(Kind::Search));
}

TEST_F(DebugPage, VersionBannerOnceAfterAnUpgrade) {
  struct Case {
    const char* before;
    bool shot;
    const char* after;
    bool banner;
  } cases[] = {
      {"", false, "1.1.0", false},        // first run ever: recorded, no banner
      {"1.0.9", false, "1.1.0", true},    // upgraded
      {"1.1.0", false, "1.1.0", false},   // the next start
      {"1.0.9", true, "1.0.9", false},    // screenshot mode leaves it for a normal start
  };
  for (const auto& c : cases) {
    if (c.shot) env_.set("OM_DEBUG_SHOT", home() + "/shot.png");
    else env_.unset("OM_DEBUG_SHOT");
    auto b = make();
    b->prefs.last_version = c.before;
    ui::first_frame(*b);
    EXPECT_EQ(b->prefs.last_version, c.after) << c.before;
    ASSERT_EQ(b->current_toast().has_value(), c.banner) << c.before;
    if (c.banner) { EXPECT_EQ(b->current_toast()->text, "Onmira Tavrel est passé à la version 1.1.0"); }
  }
  env_.unset("OM_DEBUG_SHOT");
}

TEST_F(DebugPage, FrameDrawsEveryChoiceWithoutFailing) {
  // Signed out, then signed in on a few pages and sizes, with a toast and a ready update: each
  // frame shows its page, the toast and the update card.
  ui::install_fonts(ctx);
  ctx.record_texts(true);
  auto drawn = [&] {
    ui::frame(ctx, *a, nullptr);
    ctx.end_frame();
    ctx.begin_frame();
    std::string all;
    for (const auto& t : ctx.drawn_texts()) all += t.text + " | ";
    return all;
  };
  EXPECT_NE(drawn().find("Connecte-toi pour écouter ta musique"), std::string::npos);
  sign_in();
  a->toast("Bonjour");
  updater::Release release;
  release.version = "1.2.0";
  a->updates.state = updater::state::Ready{release, "/x"};
  a->browsing.search.query = "daft";
  a->browsing.search.suggestions = {"daft punk"};
  const std::pair<app::Page, const char*> pages[] = {{app::Page::home(), "Titres likés"},
                                                     {app::Page(Kind::Search), "Profils"},  // a search not yet run has no results to speak of
                                                     {app::Page::album("a1"), "SoundCloud"},
                                                     {app::Page(Kind::Support), "Nouveau ticket"}};
  for (const auto& [page, text] : pages) {
    a->navigation.page = page;
    for (app::RightPanel panel : {app::RightPanel::Closed, app::RightPanel::NowPlaying}) {
      a->chrome.right_panel = panel;
      const std::string all = drawn();
      const std::string where = std::string(app::Page::name(page.kind())) + " " + std::to_string(static_cast<int>(panel)) + ": " + all;
      EXPECT_NE(all.find(text), std::string::npos) << where;
      EXPECT_NE(all.find("| Bonjour |"), std::string::npos) << where;
      EXPECT_NE(all.find("Version 1.2.0 prête"), std::string::npos) << where;
      EXPECT_EQ(all.find("En cours de lecture") != std::string::npos, panel == app::RightPanel::NowPlaying) << where;
    }
  }
}

}  // namespace
