// The profile page's data against the loopback service: the fetch of a profile once it is
// ready, its silent refresh, the trophies and playlists once per visit, the editor's save and
// avatar removal with their toasts, and the page's pure rules (relation buttons, facts, dates,
// trophy glyphs and grid); the page's relation buttons.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/held.hpp"
#include "support/test_app.hpp"
#include "support/view_test.hpp"
#include "ui/fonts.hpp"
#include "ui/pages.hpp"
#include "ui/profile.hpp"

using namespace testing_support;

namespace {

// Drives the app object `a` against a scripted server `srv`: a test registers replies, makes an
// app call, then waits with until or toasted before reading the page, form or user state that the
// answer changed. The requests recorded by the server show what was sent and how often. The rule
// tests further down need neither; they parse small JSON profiles and compare the values returned.
// The last fixture draws the page and clicks its buttons, so the relation calls are reached
// through the interface as well.
class Profiles : public ServedApp {
 protected:
  // Sets the user directly, with no login request. The bio "avant" lets a test tell an untouched
  // profile from one that a reply has replaced.
  void sign_in() {
    a->login.user = signed_in_user("me");
    a->login.user->profile = api::Json{{"bio", "avant"}};
  }
};

TEST_F(Profiles, APageFetchesItsProfileOnceItIsReady) {
  // The space in the id checks the encoding: the route and the requests lookup use the decoded
  // path, while target keeps what was really sent, with %20.
  srv.on("GET", "/api/users/u 2", Reply::json(R"({"id":"u 2","username":"léa","friendStatus":"friends"})"));
  srv.on("GET", "/api/users/nobody", Reply::json(R"({"error":"Introuvable"})", 404));
  a->navigate(app::Page::profile("u 2"));
  ASSERT_TRUE(a->profiles.pages.count("u 2"));
  // navigate itself puts the entry into loading, so this holds before any answer has been applied.
  EXPECT_TRUE(a->profiles.pages["u 2"].is_loading());
  ASSERT_TRUE(until([&] { return a->profiles.pages["u 2"].is_ready(); }));
  EXPECT_EQ(a->profiles.pages["u 2"].value()->username, "léa");
  EXPECT_EQ(requests("/api/users/u 2").at(0).target, "/api/users/u%202");

  a->navigate(app::Page::home());
  a->navigate(app::Page::profile("u 2"));  // ready: kept, not fetched again
  EXPECT_TRUE(a->profiles.pages["u 2"].is_ready());

  a->navigate(app::Page::profile("nobody"));
  ASSERT_TRUE(until([&] { return a->profiles.pages["nobody"].is_failed(); }));
  a->navigate(app::Page::home());
  a->navigate(app::Page::profile("nobody"));  // a failure is fetched again
  ASSERT_TRUE(until([&] { return requests("/api/users/nobody").size() == 2; }));
  EXPECT_EQ(requests("/api/users/u 2").size(), 1u);
}

TEST_F(Profiles, TrophiesAndPlaylistsAreAskedOncePerVisit) {
  srv.on("GET", "/api/users/u2", Reply::json(R"({"id":"u2","username":"léa"})"));
  srv.on("GET", "/api/trophies", Reply::json(R"({"trophies":[{"name":"Premier","unlockedAt":5},{"name":"Second"}]})"));
  srv.on("GET", "/api/users/u2/trophies", Reply::json(R"({"trophies":[]})"));
  // The bare string in the list cannot become a playlist. The size of 1 expected below means it is
  // dropped without failing the whole answer.
  srv.on("GET", "/api/users/u2/playlists", Reply::json(R"([{"id":"p1","name":"Été"},"illisible"])"));
  srv.on("GET", "/api/users/me/playlists", Reply::json("[]"));
  a->navigate(app::Page::profile("u2"));
  a->want_profile_extras("u2", false);
  a->want_profile_extras("u2", false);  // every frame asks; one pair goes out
  // With true the trophies come from /api/trophies and not from /api/users/me/trophies, which has
  // no reply here; playlists use the per-user path in both cases.
  a->want_profile_extras("me", true);
  ASSERT_TRUE(until([&] {
    return a->profiles.playlists["u2"].is_ready() && a->profiles.trophies["u2"].is_ready() &&
           a->profiles.trophies["me"].is_ready() && a->profiles.playlists["me"].is_ready();
  }));
  EXPECT_EQ(requests("/api/users/u2/trophies").size(), 1u);
  EXPECT_EQ(requests("/api/trophies").size(), 1u);
  ASSERT_EQ(a->profiles.playlists["u2"].value()->size(), 1u);
  EXPECT_EQ(a->profiles.trophies["me"].value()->at(0).name, "Premier");

  // A new visit asks again.
  a->navigate(app::Page::home());
  // The navigation is what allows a new request. Both answers are already ready from the first
  // visit, yet the next call sends a second one, bringing the count to 2.
  a->navigate(app::Page::profile("u2"));
  a->want_profile_extras("u2", false);
  ASSERT_TRUE(until([&] { return requests("/api/users/u2/trophies").size() == 2; }));
}

// The form is updated twice: from the profile in the PUT's reply, then from the GET that follows
// the save. The second update happens because the form was not edited in between.
TEST_F(Profiles, ASaveSendsTheFormAndTheFormFollowsWhatWasStored) {
  sign_in();
  srv.on("PUT", "/api/auth/profile", Reply::json(R"({"profile":{"bio":"après","avatar":"🦊"}})"));
  srv.on("GET", "/api/users/me", Reply::json(R"({"id":"me","username":"zoé","profile":{"bio":"après"}})"));
  // The alpha of 128 has no place in the request: 0x1E, 0x90, 0xFF go out as "#1e90ff". The reply
  // names no accent, so the form then falls back to the default one.
  app::ProfileForm form{"🦊", "après", ui::Color{0x1E, 0x90, 0xFF, 128}};
  a->profiles.form = form;
  a->save_profile(form);
  ASSERT_TRUE(toasted("Profil mis à jour"));
  const api::Json sent = api::Json::parse(requests("/api/auth/profile").at(0).body);
  EXPECT_EQ(sent, (api::Json{{"accentColor", "#1e90ff"}, {"avatar", "🦊"}, {"bio", "après"}}));
  EXPECT_EQ((*a->login.user->profile)["bio"], "après");
  // The reply's profile at once, then the reloaded one.
  EXPECT_EQ(a->profiles.form, (app::ProfileForm{"🦊", "après", app::kDefaultAccent}));
  // The reloaded profile holds only a bio, so the fox avatar taken from the PUT's reply disappears
  // from the form. That difference shows which of the two answers the form reflects.
  ASSERT_TRUE(until([&] { return a->profiles.pages.count("me") && a->profiles.pages["me"].is_ready(); }));
  EXPECT_EQ(a->profiles.form, (app::ProfileForm{"", "après", app::kDefaultAccent}));
}

// The counterpart of the test above: once the form differs from what was saved, the reload still
// fills the page but no longer touches the form.
TEST_F(Profiles, AFormEditedAfterTheSaveKeepsItsEditsWhenTheReloadLands) {
  sign_in();
  // With no profile in the reply there is nothing to copy into the form, so it must go on holding
  // the values that were sent.
  srv.on("PUT", "/api/auth/profile", Reply::json("{}"));  // accepted, the profile not told
  srv.on("GET", "/api/users/me", Reply::json(R"({"id":"me","username":"zoé","profile":{"bio":"enregistrée"}})"));
  const app::ProfileForm form{"", "enregistrée", app::kDefaultAccent};
  a->profiles.form = form;
  a->save_profile(form);
  ASSERT_TRUE(toasted("Profil mis à jour"));
  EXPECT_EQ(a->profiles.form, form);  // what the service accepted
  a->profiles.form->bio = "je continue";  // typed while the reload waits
  ASSERT_TRUE(until([&] { return a->profiles.pages.count("me") && a->profiles.pages["me"].is_ready(); }));
  EXPECT_EQ(a->profiles.form->bio, "je continue");
}

TEST_F(Profiles, TheReloadOfAnEarlierSaveDoesNotUndoTheLaterOne) {
  // Two saves in a row; the first one's reload reads the profile before the second save is
  // stored and lands after it: the form keeps the second save's values.
  struct Stored {
    // Handlers overlap, since a GET is held while the second PUT runs, so bio and reloads are
    // touched only under this lock. profile() releases it on return, before its reply is held;
    // otherwise that PUT would block.
    std::mutex mu;
    std::string bio = "avant";
    int reloads = 0;
    Reply profile() {
      std::lock_guard<std::mutex> g(mu);
      return Reply::json(api::Json{{"id", "me"}, {"username", "zoé"}, {"profile", {{"bio", bio}}}}.dump());
    }
  };
  // The handlers share ownership of this state, so it lives as long as the server can still call
  // them, even after the test body has ended.
  auto stored = std::make_shared<Stored>();
  // One holder per reload lets the test release the first answer while the second stays blocked.
  HeldReplies first_reload, second_reload;
  srv.on("PUT", "/api/auth/profile", [stored](const Request& r) {
    std::lock_guard<std::mutex> g(stored->mu);
    stored->bio = api::Json::parse(r.body)["bio"];
    return Reply::json(api::Json{{"profile", {{"bio", stored->bio}}}}.dump());
  });
  auto read = [stored](const Request&) { return stored->profile(); };
  srv.on("GET", "/api/users/me", [stored, one = first_reload.handler(read), two = second_reload.handler(read)](const Request& r) {
    // The number is taken under the lock, but the chosen handler runs after the inner block has
    // released it. Both handlers call profile(), which locks the same non-recursive mutex, so
    // calling them inside would deadlock.
    int n = 0;
    {
      std::lock_guard<std::mutex> g(stored->mu);
      n = ++stored->reloads;
    }
    return n == 1 ? one(r) : two(r);
  });
  sign_in();
  const app::ProfileForm first{"", "première", app::kDefaultAccent}, second{"", "seconde", app::kDefaultAccent};
  a->profiles.form = first;
  a->save_profile(first);
  // Once the reply is held, the GET has already read "première". Without this wait the second save
  // could be stored first and the reload would not be stale.
  ASSERT_TRUE(until([&] { return first_reload.held() == 1; }));  // read before the second save
  a->profiles.form = second;
  a->save_profile(second);
  // saved holds the values the service last accepted. Waiting for the second ones here makes sure
  // the stale answer lands after that save.
  ASSERT_TRUE(until([&] { return a->profiles.saved == second; }));
  first_reload.let_through();
  // The one job left is the held second reload, so the first has finished and its answer is ready
  // for the next tick.
  ASSERT_TRUE(until([&] { return second_reload.held() == 1 && app::jobs_in_flight() == 1; }));
  a->tick();  // the first reload's answer, applied
  EXPECT_EQ(a->profiles.form, second);
  second_reload.let_through();
  // With no job in flight nothing can change the form any more, so the final checks see the
  // settled state.
  ASSERT_TRUE(until([&] { return app::jobs_in_flight() == 0 && a->profiles.pages["me"].is_ready(); }));
  EXPECT_EQ(a->profiles.form, second);
  EXPECT_EQ(a->profiles.pages["me"].value()->profile->value("bio", std::string()), "seconde");
}

TEST_F(Profiles, AnImageChangeKeepsTheUnsavedEditsAndAFailureKeepsEverything) {
  sign_in();
  srv.on("DELETE", "/api/auth/profile/avatar", Reply::json("{}"));
  srv.on("GET", "/api/users/me", Reply::json(R"({"id":"me","username":"zoé"})"));
  // Both values differ from the signed-in profile, so this form counts as unsaved. The reload's
  // reply carries no profile at all: a form rebuilt from it would lose them.
  app::ProfileForm form{"🎧", "pas encore enregistré", app::kDefaultAccent};
  a->profiles.form = form;
  a->remove_avatar();
  ASSERT_TRUE(toasted("Image retirée"));
  EXPECT_EQ(a->profiles.form, form);
  ASSERT_TRUE(until([&] { return requests("/api/users/me").size() == 1; }));

  // A refused save shows the service's message after "Erreur : " and leaves both the form and the
  // signed-in user's profile as they were.
  srv.on("PUT", "/api/auth/profile", Reply::json(R"({"error":"Bio trop longue"})", 400));
  a->save_profile(form);
  ASSERT_TRUE(toasted("Erreur : Bio trop longue"));
  EXPECT_EQ(a->profiles.form, form);
  EXPECT_EQ((*a->login.user->profile)["bio"], "avant");
}

// A success shows a fixed text. A failure here shows the service's message alone, without the
// "Erreur : " prefix of a failed save.
TEST_F(Profiles, RelationActionsSayHowTheyWent) {
  srv.on("POST", "/api/friends/u3", Reply::json("{}"));
  srv.on("DELETE", "/api/friends/u4", Reply::json(R"({"error":"Pas ami"})", 404));
  models::Friend f;
  f.id = "u4";
  a->social.friends = {f};
  a->add_friend("u3");
  ASSERT_TRUE(toasted("Demande envoyée"));
  a->remove_friend("u4");
  EXPECT_TRUE(a->social.friends.empty());  // at once, not undone
  ASSERT_TRUE(toasted("Pas ami"));
}

// ---- the page's rules

models::UserProfile profile(const char* json) { return models::UserProfile::from_json(api::Json::parse(json)).value(); }

TEST(ProfileRules, RelationButtonsByStatus) {
  using ui::profile::Relation;
  auto labels = [](bool own, std::optional<std::string> s) {
    std::vector<std::string> out;
    for (const auto& b : ui::profile::relation_buttons(own, s)) out.push_back(b.label);
    return out;
  };
  using V = std::vector<std::string>;
  // The own page is decided before the status: even "friends" gives no button there.
  EXPECT_EQ(labels(true, "friends"), V{});
  EXPECT_EQ(labels(false, "friends"), V{"Retirer des amis"});
  EXPECT_EQ(labels(false, "request_sent"), V{"Demande envoyée"});
  // The outer parentheses are needed because braces do not stop the macro from splitting its
  // arguments at the comma.
  EXPECT_EQ(labels(false, "request_received"), (V{"Accepter", "Refuser"}));
  EXPECT_EQ(labels(false, std::nullopt), V{"Ajouter en ami"});
  // An unknown status behaves like a missing one and offers to add the friend.
  EXPECT_EQ(labels(false, "blocked"), V{"Ajouter en ami"});
  // Withdrawing and refusing end like a removal.
  EXPECT_EQ(ui::profile::relation_buttons(false, "request_sent")[0].action, Relation::Remove);
  EXPECT_EQ(ui::profile::relation_buttons(false, "request_received")[1].action, Relation::Remove);
}

TEST(ProfileRules, FactsOfTheHeader) {
  auto texts = [](const char* json) {
    std::vector<std::string> out;
    for (const auto& f : ui::profile::facts(profile(json))) out.push_back(f.text);
    return out;
  };
  using V = std::vector<std::string>;
  // French keeps the singular for 0 and 1, so "amis" starts at 2.
  EXPECT_EQ(texts(R"({"id":"a","friendsCount":0,"createdAt":"2024-03-05T10:00:00Z"})"), (V{"0 ami", "Membre depuis mars 2024"}));
  EXPECT_EQ(texts(R"({"id":"a","friendsCount":1,"createdAt":"1709596800000"})"), (V{"1 ami", "Membre depuis mars 2024"}));
  // Without a usable creation date "OG" appears in place of "Membre depuis". The empty username
  // gives way to the global name.
  EXPECT_EQ(texts(R"({"id":"a","friendsCount":2,"isAdmin":true,"discord":{"id":"9","username":"","globalName":"Léa"}})"),
            (V{"2 amis", "Administrateur", "OG", "Léa"}));
  // "hier" cannot be read as a date, which again gives "OG". The null Discord id suppresses the
  // name although a username is present.
  EXPECT_EQ(texts(R"({"id":"a","createdAt":"hier","discord":{"id":null,"username":"x"}})"), (V{"0 ami", "OG"}));
  const auto og = ui::profile::facts(profile(R"({"id":"a"})"))[1];
  EXPECT_EQ(og.highlight, ui::Color::hex(0xF5C518));
}

TEST(ProfileRules, LongDatesOfTextsAndMilliseconds) {
  const auto long_date = [](std::string_view t) { return ui::pages::fr_date(t); };
  EXPECT_EQ(long_date("2024-03-05"), "5 mars 2024");
  EXPECT_EQ(long_date("2024-03-05T23:59:59Z"), "5 mars 2024");
  // A text made of digits is read as milliseconds since 1970: 1736640000000 / 86400000 is day
  // 20100, which is 12 January 2025.
  EXPECT_EQ(long_date("1736640000000"), "12 janvier 2025");
  // The month is clamped to 1..12, so 13 reads as December and 00 as January. A missing day gives
  // an empty text instead.
  EXPECT_EQ(long_date("2024-13-05"), "5 décembre 2024");
  EXPECT_EQ(long_date("2024-00-05"), "5 janvier 2024");
  EXPECT_EQ(long_date("2024-03"), "");
  EXPECT_EQ(long_date("pas une date"), "");
}

TEST(ProfileRules, TrophyGlyphsAndColumns) {
  EXPECT_EQ(ui::profile::trophy_glyph("fa-music"), ui::fa_glyph("music"));
  EXPECT_EQ(ui::profile::trophy_glyph("fa-pas-une-icone"), "\uF091");
  // The name is known, as the first check shows, but without the "fa-" prefix it still gets the
  // fallback glyph.
  EXPECT_EQ(ui::profile::trophy_glyph("music"), "\uF091");
  EXPECT_EQ(ui::profile::trophy_glyph("fa"), "\uF091");
  // The count has a floor of 1, even for a width too small for a card.
  EXPECT_EQ(ui::profile::trophy_columns(10), 1);
  EXPECT_EQ(ui::profile::trophy_columns(474), 3);  // 4 trophies: a full row and one card
  EXPECT_EQ(ui::profile::trophy_columns(1000), 6);
}

TEST(ProfileRules, TheFormStartsFromTheProfile) {
  const auto bare = app::form_of(api::Json::parse(R"({"bio":""})"));
  EXPECT_EQ(bare, (app::ProfileForm{"", "", app::kDefaultAccent}));
  const auto full = app::form_of(api::Json::parse(R"({"avatar":"🦊","bio":"Salut","accentColor":"#123456"})"));
  EXPECT_EQ(full, (app::ProfileForm{"🦊", "Salut", ui::Color{0x12, 0x34, 0x56, 255}}));
  // A colour that cannot be parsed gives the default accent and does not fail the form.
  EXPECT_EQ(app::form_of(api::Json::parse(R"({"accentColor":"vert"})")).accent, app::kDefaultAccent);
}

}  // namespace

namespace {

// Another account's profile page drawn alone: its relation buttons reach the service.
class ProfilePage : public ViewTest {
 public:
  void routes() override {
    // shown is read when the request arrives, not when the route is set, so each case can change
    // the reply.
    srv.on("GET", "/api/users/u3", [this](const Request&) { return Reply::json(shown); });
    for (const char* m : {"POST", "DELETE"})
      srv.on_prefix(m, "/api/friends", [](const Request&) { return Reply::json("{}"); });
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
  }
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user("me");
    // The signed-in user is "me" and the page is for "u3", so it is drawn as another account's
    // page and has relation buttons.
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::profile::page(root, *a, "u3");
    };
  }
  std::string shown;
};

TEST_F(ProfilePage, RelationButtonsReachTheService) {
  struct Case {
    const char* profile;
    const char* button;
    const char* method;
    const char* path;
    const char* said;
  } cases[] = {
      {R"({"id":"u3","username":"léa"})", "Ajouter en ami", "POST", "/api/friends/u3", "Demande envoyée"},
      {R"({"id":"u3","username":"léa","friendStatus":"request_received"})", "Accepter", "POST",
       "/api/friends/accept/u3", "Demande acceptée"},
      {R"({"id":"u3","username":"léa","friendStatus":"friends"})", "Retirer des amis", "DELETE", "/api/friends/u3",
       "Ami retiré"},
  };
  for (const auto& c : cases) {
    shown = c.profile;
    // Storing a ready profile lets the next frames draw the button without waiting for a fetch.
    a->profiles.pages["u3"] = app::Loadable<models::UserProfile>::ready(profile(c.profile));
    // Forgets the previous case's requests, so the counts below belong to this button alone.
    srv.clear();
    frames();
    ASSERT_TRUE(click_text(c.button)) << c.button;
    ASSERT_TRUE(toasted(c.said)) << c.button;
    EXPECT_EQ(srv.count(c.method, c.path), 1u) << c.button;
    // Waits for outstanding requests before the next case rewrites shown, which the server's
    // handler reads.
    ASSERT_TRUE(all_answered()) << c.button;
    EXPECT_GE(srv.count("GET", "/api/users/u3"), 1u) << c.button;  // the page shows the new relation
  }
}

}  // namespace
