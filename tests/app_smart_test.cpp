// Smart playlists of the central state against a loopback service: the editor's new
// definition, saving (create or update) with the list reload, the optimistic delete, the
// evaluated playlists fetched once, the list refresh and sign-out.
#include <gtest/gtest.h>

#include <atomic>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_app.hpp"
#include "support/test_server.hpp"

using namespace testing_support;

namespace {

// The service's answer to a creation. The list served by routes() has no s9, so an entry cached
// under that id can only come from this reply.
constexpr const char* kSaved = R"({"id":"s9","name":"Mes tubes","rules":{"source":"liked","sort":"plays","limit":50}})";

// A definition with default rules and no tracks, enough where only the id and name matter.
models::SmartPlaylist sp(const std::string& id, std::string name) {
  models::SmartPlaylist s;
  s.id = id;
  s.name = std::move(name);
  return s;
}

// The tests compare two sides: the App's own state (the editor, the list and the cache of
// evaluated playlists by id) and the requests the service received.
class Smart : public ServedApp {
 protected:
  void routes() override {
    // Every list load gets this one entry, so a reload shows up as the local list turning into s1
    // alone, whatever it held before.
    srv.on("GET", "/api/smart-playlists", Reply::json(R"([{"id":"s1","name":"Du serveur","rules":{}}])"));
  }
  // Counts requests that reached the service, not answers applied; a test that needs the new list
  // must also wait for the library to change.
  std::size_t list_loads() const { return srv.count("GET", "/api/smart-playlists"); }
};

}  // namespace

TEST_F(Smart, NewDefinitionReplacesAnOpenEditor) {
  // The open editor carries the id s1. If the new definition kept it, the next save would update
  // s1 instead of creating a playlist.
  a->dialogs.smart_editor = app::SmartEditor{{}, "Ancien", "s1"};
  a->new_smart_playlist();
  ASSERT_TRUE(a->dialogs.smart_editor);
  const auto& e = *a->dialogs.smart_editor;
  EXPECT_EQ(e.name, "");
  EXPECT_FALSE(e.id);
  models::SmartRules want;
  want.source = "liked";
  want.sort = "recent";
  want.limit = 50;
  // The rules are compared as a whole, so every rule not set above must still have its default
  // value.
  EXPECT_EQ(e.rules, want);
}

TEST_F(Smart, BlankNameSendsNothing) {
  a->new_smart_playlist();
  app::SmartEditor e = *a->dialogs.smart_editor;
  // Spaces and tabs alone count as no name, so the check has to look at the trimmed text.
  e.name = " \t ";
  a->save_smart_playlist(e);
  EXPECT_EQ(toast(), "Nom requis");
  // Waiting first gives a request sent by mistake the time to be counted.
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("POST", "/api/smart-playlists"), 0u);
  EXPECT_EQ(list_loads(), 0u);
}

TEST_F(Smart, SaveWithoutIdCreatesEachTimeAndKeepsTheServicesCopy) {
  srv.on("POST", "/api/smart-playlists", Reply::json(kSaved));
  a->new_smart_playlist();
  app::SmartEditor e = *a->dialogs.smart_editor;
  e.name = "  Mes tubes ";
  e.rules.sort = "plays";
  e.rules.minPlays = 3;
  a->save_smart_playlist(e);
  // The same editor value is saved again, still without an id: the first save does not turn the
  // second into an update, so two creations go out.
  a->save_smart_playlist(e);
  ASSERT_TRUE(until([&] {
    return srv.count("POST", "/api/smart-playlists") == 2 && a->library.smart_loaded.count("s9") &&
           a->library.smart_playlists.size() == 1 && list_loads() >= 2;
  }));
  EXPECT_EQ(list_loads(), 2u);  // one reload per save, started without waiting for it
  auto posts = srv.requests();
  // The list reloads are on record too; dropping them leaves the two creations.
  std::erase_if(posts, [](const Request& r) { return r.method != "POST"; });
  ASSERT_EQ(posts.size(), 2u);
  // The name is sent trimmed. The changed sort and the added minPlays go out, and rules left unset
  // are absent from the body.
  EXPECT_EQ(body_of(posts[0]),
            api::Json::parse(R"({"name":"Mes tubes","rules":{"source":"liked","sort":"plays","limit":50,"minPlays":3}})"));
  ASSERT_TRUE(a->library.smart_loaded["s9"].is_ready());
  EXPECT_EQ(a->library.smart_loaded["s9"].value()->name, "Mes tubes");
  // The list is what the service returned on reload; the saved s9 is cached but not added to the
  // list locally.
  EXPECT_EQ(a->library.smart_playlists[0].id, "s1");
}

TEST_F(Smart, SaveWithIdUpdatesAndAFailureToastsItsMessage) {
  srv.on("PUT", "/api/smart-playlists/s3", Reply::json(R"({"error":"Règle invalide"})", 400));
  // An id in the editor selects PUT on that playlist's path. The refused save must leave nothing
  // in the cache.
  a->save_smart_playlist(app::SmartEditor{{}, "Oubliés", "s3"});
  EXPECT_TRUE(toasted("Règle invalide"));
  EXPECT_EQ(srv.count("PUT", "/api/smart-playlists/s3"), 1u);
  EXPECT_EQ(srv.count("POST", "/api/smart-playlists"), 0u);
  EXPECT_TRUE(a->library.smart_loaded.empty());

  // A creation answered by a reply that is no smart playlist is an error; nothing is cached and
  // the list reloads once more, since the save may have landed.
  srv.on("POST", "/api/smart-playlists", Reply::json(""));
  const std::size_t before = list_loads();
  a->save_smart_playlist(app::SmartEditor{{}, "Nouvelle", std::nullopt});
  EXPECT_TRUE(toasted(api::kUnexpected));
  // One reload starts with the save itself and the other follows the unusable reply, hence two
  // more than before.
  ASSERT_TRUE(until([&] { return list_loads() == before + 2; }));
  EXPECT_TRUE(a->library.smart_loaded.empty());
}

TEST_F(Smart, DeleteIsOptimisticLeavesThePageAndSaysHowItWent) {
  srv.on("DELETE", "/api/smart-playlists/s1", Reply::json("{}"));
  srv.on("DELETE", "/api/smart-playlists/s2", Reply::json(R"({"error":"Introuvable"})", 404));
  // s1 is listed twice on purpose: the delete must remove every entry with that id, taking the
  // list from three to one.
  a->library.smart_playlists = {sp("s1", "Un"), sp("s2", "Deux"), sp("s1", "Un bis")};
  a->library.smart_loaded["s1"] = app::Loadable<models::SmartPlaylist>::ready(sp("s1", "Un"));
  a->navigate(app::Page::smart("s1"));
  // Taken after the navigation, so the comparison below shows that the delete adds no history
  // entry of its own.
  const auto history = a->navigation.history;

  a->delete_smart_playlist("s1");
  // Nothing has waited for the service yet: the list, the cache and the page must change within
  // the call.
  ASSERT_EQ(a->library.smart_playlists.size(), 1u);
  EXPECT_EQ(a->library.smart_playlists[0].id, "s2");
  EXPECT_FALSE(a->library.smart_loaded.count("s1"));
  EXPECT_TRUE(a->navigation.page.is(app::Page::Kind::Library));
  EXPECT_EQ(a->navigation.history, history);  // set directly, not navigated
  EXPECT_TRUE(toasted("Playlist intelligente supprimée"));

  a->navigate(app::Page::home());
  a->delete_smart_playlist("s2");
  EXPECT_TRUE(a->navigation.page.is(app::Page::Kind::Home));  // another page stays
  EXPECT_TRUE(toasted("Introuvable"));
  EXPECT_TRUE(a->library.smart_playlists.empty());  // not undone
}

TEST_F(Smart, OpeningAPageFetchesOnceAfterSuccessAndAgainAfterFailure) {
  // The service's handler increments this while the test thread reads it, hence the atomic. The
  // first call fails and later ones succeed.
  std::atomic<int> calls{0};
  srv.on("GET", "/api/smart-playlists/s1/tracks", [&](const Request&) {
    return ++calls == 1 ? Reply::json(R"({"error":"Calcul impossible"})", 500)
                        : Reply::json(R"({"id":"s1","name":"Un","rules":{},"tracks":[{"id":"t1","title":"T"}]})");
  });
  a->navigate(app::Page::smart("s1"));
  EXPECT_TRUE(a->library.smart_loaded["s1"].is_loading());
  ASSERT_TRUE(until([&] { return a->library.smart_loaded["s1"].is_failed(); }));
  EXPECT_EQ(*a->library.smart_loaded["s1"].failure(), "Calcul impossible");

  // Leaving the page and opening it again is what retries; a failed entry must not count as
  // loaded.
  a->navigate(app::Page::home());
  a->navigate(app::Page::smart("s1"));
  ASSERT_TRUE(until([&] { return a->library.smart_loaded["s1"].is_ready(); }));
  EXPECT_EQ(a->library.smart_loaded["s1"].value()->tracks.size(), 1u);

  // Going back to the page and asking for the load directly both find a ready entry, so the count
  // stays at 2.
  a->navigate(app::Page::home());
  a->back();
  a->load_smart("s1");
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(a->library.smart_loaded["s1"].is_ready());
}

TEST_F(Smart, ListRefreshReplacesAndAFailureKeepsTheOldListAndTheSession) {
  // A signed-in user is needed for the last check, that a 401 on this refresh does not end the
  // session.
  a->login.user = models::User{};
  a->refresh_smart();
  ASSERT_TRUE(until([&] { return a->library.smart_playlists.size() == 1; }));
  EXPECT_EQ(a->library.smart_playlists[0].name, "Du serveur");

  srv.on("GET", "/api/smart-playlists", Reply::json(R"({"error":"expirée"})", 401));
  a->refresh_smart();
  ASSERT_TRUE(until([&] { return list_loads() == 2; }));
  // The count only shows that the request arrived; this wait lets its failure be applied before
  // the old list is checked.
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(a->library.smart_playlists.size(), 1u);
  EXPECT_TRUE(a->login.user.has_value());
}

TEST_F(Smart, SignInLoadsTheListAndSignOutForgetsItAndTheCache) {
  a->after_login();
  ASSERT_TRUE(until([&] { return a->library.smart_playlists.size() == 1; }));
  a->login.user = models::User{};
  // The cache is filled by hand, so that sign-out has something to clear besides the list loaded
  // above.
  a->library.smart_loaded["s1"] = app::Loadable<models::SmartPlaylist>::ready(sp("s1", "Un"));
  a->logout();
  // Checked right after the call with no wait, so sign-out must empty both before it returns.
  EXPECT_TRUE(a->library.smart_playlists.empty());
  EXPECT_TRUE(a->library.smart_loaded.empty());
}
