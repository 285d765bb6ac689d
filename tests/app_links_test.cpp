// Deep links, the debug commands of screenshot mode and the changelog's check, against the
// loopback service.
#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "dj/console/mod.hpp"
#include "service/library.hpp"
#include "support/app_fakes.hpp"

using namespace testing_support;
using app::LinkKind;
using Kind = app::Page::Kind;

namespace {

// parse_link is checked on its own, without a client. Outer blanks go, the scheme may be spelled
// either way, doubled or left out, and one closing slash is dropped. A scheme with an unknown kind
// or an empty id gives Unknown, while plain text such as "activate" gives None, so ordinary launch
// words are no broken links.
TEST(Links, Forms) {
  struct Case {
    const char* text;
    app::Link want;
  } cases[] = {
      {"on-mira://track/abc/", {LinkKind::Track, "abc"}},
      {"onmira://track/abc", {LinkKind::Track, "abc"}},
      {"track/abc", {LinkKind::Track, "abc"}},
      {"  on-mira://onmira://playlist/xyz ", {LinkKind::Playlist, "xyz"}},
      {"on-mira://on-mira://track/a b", {LinkKind::Track, "a b"}},
      {"on-mira://playlist/", {LinkKind::Unknown, ""}},
      {"on-mira://track/", {LinkKind::Unknown, ""}},
      {"on-mira://album/1", {LinkKind::Unknown, ""}},
      {"on-mira://abcd", {LinkKind::Unknown, ""}},
      {"debug:eq:2:-3.5", {LinkKind::Debug, "eq:2:-3.5"}},
      {"  activate \n", {LinkKind::None, ""}},
      {"", {LinkKind::None, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::parse_link(c.text), c.want) << c.text;
}

class LinksApp : public ServedApp {
 protected:
  // One id is found and the other is refused with a JSON error, which covers both outcomes of a
  // track link.
  void routes() override {
    srv.on("GET", "/api/track-info/abc",
           Reply::json(R"({"id":"abc","title":"Un titre","artist":"Quelqu'un"})"));
    srv.on("GET", "/api/track-info/nope", Reply::json(R"({"error":"Titre inconnu"})", 404));
  }
  // Puts the account straight into the login state, so a test can choose the moment somebody is
  // signed in.
  void sign_in() {
    a->login.user = signed_in_user();
  }
};

TEST_F(LinksApp, TrackLinkPlaysTheTrackAndAFailureSaysSo) {
  sign_in();
  a->handle_uri("on-mira://track/abc/");
  // The track's details are fetched in the background, so the queue fills only after some ticks.
  ASSERT_TRUE(until(*a, [&] { return a->playback.queue.size() == 1; }));
  EXPECT_EQ(a->playback.queue[0].id, "abc");
  EXPECT_EQ(engine->last_id(), "abc");

  a->handle_uri("track/nope");
  EXPECT_TRUE(until(*a, [&] {
    // The toast is compared by its fixed beginning; the reason that follows is left open.
    const auto& t = a->current_toast();
    return t && t->text.starts_with("Titre introuvable : ");
  }));
}

// A link that arrives before the sign-in is stored with its outer blanks removed but its scheme
// kept, and is parsed only later.
TEST_F(LinksApp, LinksWaitForTheSignIn) {
  a->handle_uri("  onmira://track/abc ");
  EXPECT_EQ(a->login.pending_link, "onmira://track/abc");
  // Once the outstanding jobs have ended, a count of zero means the link was held back, not merely
  // slow.
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("GET", "/api/track-info/abc"), 0u);
  EXPECT_EQ(a->login.pending_link, "onmira://track/abc");
  sign_in();
  a->tick();  // the waiting link is handled once somebody is signed in
  EXPECT_FALSE(a->login.pending_link);
  EXPECT_TRUE(until(*a, [&] { return a->playback.queue.size() == 1; }));
}

TEST_F(LinksApp, PlaylistLinkOpensTheSharedPage) {
  sign_in();
  a->handle_uri("on-mira://onmira://playlist/xyz");
  // The page changes within handle_uri itself, so no tick is needed before the check.
  EXPECT_EQ(a->navigation.page, app::Page::shared("xyz"));
}

// The mode is looked up at each command: the same client ignores them first and obeys once
// OM_DEBUG_SHOT is set halfway through. The sign-in comes first because links wait without it.
TEST_F(LinksApp, DebugCommandsOnlyInScreenshotMode) {
  sign_in();
  a->handle_uri("debug:settings");
  EXPECT_FALSE(a->navigation.page.is(Kind::Settings));
  a->handle_uri("debug:eq:2:-3.5");
  EXPECT_FALSE(a->prefs.eq_enabled);

  env_.set("OM_DEBUG_SHOT", home() + "/shot.png");
  a->handle_uri("debug:settings");
  EXPECT_TRUE(a->navigation.page.is(Kind::Settings));

  // Sets gain 2 to -3.5 and switches the equalizer on. Both the preferences and the engine must
  // get the change.
  a->handle_uri("debug:eq:2:-3.5");
  EXPECT_TRUE(a->prefs.eq_enabled);
  EXPECT_FLOAT_EQ(a->prefs.eq_gains[2], -3.5f);
  ASSERT_TRUE(engine->eq);
  EXPECT_TRUE(engine->eq->first);
  EXPECT_FLOAT_EQ(engine->eq->second[2], -3.5f);
  // The fake engine keeps the last equalizer call. Emptying it lets the next two commands, an
  // index out of range and one that is no number, show that they reach no engine.
  engine->eq.reset();
  a->handle_uri("debug:eq:7:1");
  EXPECT_FALSE(engine->eq);
  a->handle_uri("debug:eq:x:1");
  EXPECT_FALSE(engine->eq);

  // Too high a value is cut to the top step, 4. This differs from 300 below, which fails to parse
  // and so gives 0 instead of 4.
  a->handle_uri("debug:bass:9");
  EXPECT_EQ(a->prefs.bass_boost, 4);
  a->handle_uri("debug:bass:300");  // not an 8-bit number: 0
  EXPECT_EQ(a->prefs.bass_boost, 0);

  // The query is all that follows the second colon, blank included.
  a->handle_uri("debug:search:daft punk");
  EXPECT_EQ(a->browsing.search.query, "daft punk");
  EXPECT_TRUE(a->navigation.page.is(Kind::Search));

  a->handle_uri("debug:album:al-1");
  EXPECT_EQ(a->navigation.page, app::Page::album("al-1"));

  a->library.playlists.edit().resize(2);
  a->library.playlists.edit()[0].id = "p0";
  a->library.playlists.edit()[1].id = "p1";
  // A leading plus is accepted, so "+1" is index 1, the second playlist.
  a->handle_uri("debug:playlist:+1");
  EXPECT_EQ(a->navigation.page, app::Page::playlist("p1"));
  a->handle_uri("debug:playlist:junk");  // counts as 0
  EXPECT_EQ(a->navigation.page, app::Page::playlist("p0"));
  a->handle_uri("debug:playlist:5");  // past the end: nothing
  EXPECT_EQ(a->navigation.page, app::Page::playlist("p0"));

  a->handle_uri("debug:smart:x");  // no smart playlists: nothing
  EXPECT_EQ(a->navigation.page, app::Page::playlist("p0"));
  a->library.smart_playlists.edit().resize(2);
  a->library.smart_playlists.edit()[0].id = "s0";
  a->library.smart_playlists.edit()[1] = {"s1", "Les Oubliés", {}, 0, "", {}, {}};
  // A part of the name is enough: "oublié" lies within "les oubliés". The lower-casing has to
  // cover accented letters, or É would not match é.
  a->handle_uri("debug:smart:OUBLIÉ");  // compared lower-cased
  EXPECT_EQ(a->navigation.page, app::Page::smart("s1"));
  a->handle_uri("debug:smart:rien");  // no match: the first
  EXPECT_EQ(a->navigation.page, app::Page::smart("s0"));

  // The three commands write the same field, so each replaces the panel before it; the social
  // panel has a flag of its own.
  a->handle_uri("debug:queue");
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::Queue);
  a->handle_uri("debug:lyrics");
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::NowPlaying);
  a->handle_uri("debug:noside");
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::Closed);
  a->handle_uri("debug:social");
  EXPECT_TRUE(a->chrome.social_panel);
  a->handle_uri("debug:dialog:folder");
  ASSERT_TRUE(a->dialogs.new_folder);
  EXPECT_EQ(a->dialogs.new_folder->name, "");
  EXPECT_FALSE(a->dialogs.new_folder->playlist_id);
  a->handle_uri("debug:dialog:playlist");
  ASSERT_TRUE(a->dialogs.new_playlist);
  EXPECT_EQ(a->dialogs.new_playlist->name, "");
  // Unlike the two dialogs above, which open with an empty name, this one starts with a
  // suggestion.
  a->handle_uri("debug:dialog:queue");
  ASSERT_TRUE(a->dialogs.save_queue);
  EXPECT_EQ(a->dialogs.save_queue->name, "File du jour");
  // An editor open on the existing playlist s1. Both its name and its id must be gone afterwards,
  // as a left-over id would still point at s1.
  a->dialogs.smart_editor = app::SmartEditor{{}, "Ancien", "s1"};
  a->handle_uri("debug:dialog:smart");  // a new definition replaces the open editor
  ASSERT_TRUE(a->dialogs.smart_editor);
  EXPECT_EQ(a->dialogs.smart_editor->name, "");
  EXPECT_FALSE(a->dialogs.smart_editor->id);
  a->handle_uri("debug:Settings");  // names are case-sensitive
  EXPECT_FALSE(a->navigation.page.is(Kind::Settings));

  a->handle_uri("debug:dj:shift:1");  // no DJ mode yet: nothing
  EXPECT_FALSE(a->dj);
  a->open_dj();
  ASSERT_TRUE(a->dj);
  a->handle_uri("debug:dj:shift:1");  // held
  EXPECT_TRUE(a->dj->shift);
  a->handle_uri("debug:dj:shift");  // pressed and released
  EXPECT_FALSE(a->dj->shift);
}

// ---- changelog

TEST(Changelog, SinceAndPath) {
  // The account has no creation date yet, which matters for the first checks.
  models::User u;
  // A head already seen wins over whatever the account says.
  EXPECT_EQ(app::changelog_since("h1", u, "2026-12-31"), "h1");
  EXPECT_FALSE(app::changelog_since("", std::nullopt, "2026-12-31"));
  EXPECT_FALSE(app::changelog_since("", u, "2026-12-31"));
  // With nothing seen, an account created before the given day asks from "first".
  u.createdAt = "2024-05-01T10:00:00Z";
  EXPECT_EQ(app::changelog_since("", u, "2026-12-31"), "first");
  u.createdAt = "2026-12-31T00:00:01Z";  // created today
  EXPECT_FALSE(app::changelog_since("", u, "2026-12-31"));
  // A date without its day cannot be compared, so it counts as no date.
  u.createdAt = "2024-05";
  EXPECT_FALSE(app::changelog_since("", u, "2026-12-31"));
  EXPECT_EQ(app::changelog_path(std::nullopt), "/api/changelog");
  // The value is percent-encoded: the blank becomes %20 and the slash %2F, so neither can break
  // the query.
  EXPECT_EQ(app::changelog_path(std::string("a b/c")), "/api/changelog?since=a%20b%2Fc");
}

class ChangelogApp : public ServedApp {
 protected:
  void routes() override {
    // The handler reads the reply member at each request, so a test can change the answer after
    // set-up, and notes the query for the checks.
    srv.on("GET", "/api/changelog", [this](const Request& r) {
      last_query = r.query;
      return Reply::json(reply);
    });
  }
  void sign_in(std::string created) {
    a->login.user = signed_in_user();
    a->login.user->createdAt = std::move(created);
  }
  std::vector<Request> setting_writes() { return requests("/api/settings"); }
  std::string reply = R"({"head":"h2","entries":[{"kind":"new","area":"app","title":"Nouveau"}]})";
  std::string last_query;
};

TEST_F(ChangelogApp, AnOldAccountSeesTheNewListOnce) {
  sign_in("2024-05-01");
  models::ServerSettings s;
  // The settings go in before the check, because they carry the head this account has already
  // seen.
  a->apply_server_settings(s);
  a->changelog_after_settings();
  // Set as soon as the check starts, before its answer, which is what keeps a second arrival from
  // asking again.
  EXPECT_TRUE(a->changelog.checked);
  ASSERT_TRUE(until(*a, [&] { return a->changelog.shown.has_value(); }));
  EXPECT_EQ(last_query, "since=first");
  EXPECT_EQ(a->changelog.shown->title, "Quoi de neuf");
  EXPECT_EQ(a->changelog.shown->head, "h2");
  // A second arrival updates the fields and does not check again.
  s.changelogSeen = "h2";
  s.showChangelog = false;
  a->apply_server_settings(s);
  a->changelog_after_settings();
  EXPECT_EQ(a->account_settings.seen_changelog, "h2");
  EXPECT_FALSE(a->account_settings.show_changelog);
  EXPECT_EQ(srv.count("GET", "/api/changelog"), 1u);
}

TEST_F(ChangelogApp, ANewAccountOrASwitchedOffListIsMarkedSeen) {
  // Created today, so there is no "since" and the query stays empty. The head that comes back is
  // stored and sent as seen, although the reply holds an entry.
  sign_in(library::today() + "T08:00:00Z");
  a->check_changelog();
  ASSERT_TRUE(until(*a, [&] { return !setting_writes().empty(); }));
  EXPECT_EQ(last_query, "");
  EXPECT_FALSE(a->changelog.shown);
  EXPECT_EQ(a->account_settings.seen_changelog, "h2");
  auto w = setting_writes();
  ASSERT_EQ(w.size(), 1u);
  // The write carries this single field, so it cannot overwrite other settings.
  EXPECT_EQ(w[0].body, R"({"changelogSeen":"h2"})");
}

// The reply still lists an entry here; the equal head alone decides that nothing opens.
TEST_F(ChangelogApp, TheSameHeadOpensNothingAndSendsNothing) {
  sign_in("2024-05-01");
  a->account_settings.seen_changelog = "h2";
  a->check_changelog();
  // Success leaves no trace to wait for, so the test lets things settle before checking that
  // nothing happened.
  settle(1);
  EXPECT_EQ(last_query, "since=h2");
  EXPECT_FALSE(a->changelog.shown);
  EXPECT_TRUE(setting_writes().empty());
}

TEST_F(ChangelogApp, OnDemandAndScreenshotMode) {
  sign_in("2024-05-01");
  reply = R"({"head":"h3","entries":[]})";
  // Opened on request, the list is shown even when empty, and under a different title from the
  // automatic one.
  a->open_changelog();
  ASSERT_TRUE(until(*a, [&] { return a->changelog.shown.has_value(); }));
  EXPECT_EQ(a->changelog.shown->title, "Nouveautés");
  EXPECT_TRUE(a->changelog.shown->entries.empty());

  env_.set("OM_DEBUG_SHOT", home() + "/shot.png");
  // In screenshot mode neither the check nor the marking does anything: the one request counted
  // below is the one from open_changelog.
  a->check_changelog();
  a->changelog_seen("h9");
  EXPECT_EQ(a->account_settings.seen_changelog, "");
  EXPECT_EQ(srv.count("GET", "/api/changelog"), 1u);
}

TEST_F(ChangelogApp, AFailedOnDemandLoadSaysSo) {
  // Replaces the route set by the fixture. A load the user asked for must report its failure.
  srv.on("GET", "/api/changelog", Reply::json("{}", 500));
  sign_in("2024-05-01");
  a->open_changelog();
  ASSERT_TRUE(until(*a, [&] { return a->current_toast().has_value(); }));
  EXPECT_EQ(a->current_toast()->text, "Impossible de charger les nouveautés");
}

}  // namespace
