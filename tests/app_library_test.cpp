// The library actions of the central state against a loopback service: likes and dislikes,
// playlist edits with their toasts and reloads, the saved queue, track radios and downloads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <thread>

#include "service/account.hpp"
#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_server.hpp"
#include "base/textutil.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
using models::Playlist;
using models::Track;
namespace fs = std::filesystem;

namespace {

using queues::ids;
using queues::tr;

Playlist pl(const std::string& id, std::string name, std::vector<Track> tracks = {}) {
  Playlist p;
  p.id = id;
  p.name = std::move(name);
  p.tracks = std::move(tracks);
  return p;
}

class Library : public ServedApp {
 protected:
  using ServedApp::SetUp;
  void routes() override {
    srv.on("GET", "/api/playlists", Reply::json(R"([{"id":"p1","name":"Du serveur"}])"));
    srv.on("GET", "/api/playlists/collaborative", Reply::json("[]"));
    // The reloads after an album's addition find the lists (a failed one would say so).
    srv.on("GET", "/api/liked-albums", Reply::json("[]"));
    srv.on("GET", "/api/pinned-artists", Reply::json("[]"));
    srv.on("GET", "/api/playlists/followed", Reply::json("[]"));
  }
  std::size_t reloads() const { return srv.count("GET", "/api/playlists"); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Likes and dislikes

TEST_F(Library, LikeIsOptimisticAndTheReplyReplacesTheList) {
  srv.on("POST", "/api/liked", Reply::json(R"([{"id":"b","title":"B"},{"id":"a","title":"A"}])"));
  a->library.liked = {tr("a")};
  a->library.liked_ids = {"a"};
  a->toggle_like(tr("b"));
  EXPECT_EQ(ids(a->library.liked), "b,a");  // at the front, before the service answers
  EXPECT_TRUE(a->library.liked_ids.count("b"));
  ASSERT_TRUE(until([&] { return a->library.liked.size() == 2 && a->library.liked[0].title == "B"; }));
  auto sent = srv.requests();
  auto like = std::find_if(sent.begin(), sent.end(), [](auto& r) { return r.path == "/api/liked"; });
  ASSERT_NE(like, sent.end());
  EXPECT_EQ(body_of(*like)["id"], "b");
  EXPECT_TRUE(toast().empty());
}

TEST_F(Library, UnlikeRemovesEveryCopyAndANonListReplyKeepsTheList) {
  srv.on("DELETE", "/api/liked/a/1", Reply::json(R"({"ok":true})"));
  a->library.liked = {tr("a/1"), tr("b"), tr("a/1")};
  a->library.liked_ids = {"a/1", "b"};
  a->toggle_like(tr("a/1"));
  EXPECT_EQ(ids(a->library.liked), "b");
  EXPECT_FALSE(a->library.liked_ids.count("a/1"));
  // A reply that is not the list says so and never empties the liked tracks.
  ASSERT_TRUE(toasted(api::kUnexpected));
  EXPECT_EQ(ids(a->library.liked), "b");
  EXPECT_TRUE(a->library.liked_ids.count("b"));
}

TEST_F(Library, AFailedLikeOrUnlikeIsUndoneAndSaidAnd401SignsOut) {
  a->login.user = models::User{};
  a->library.liked = {tr("a"), tr("b")};
  a->library.liked_ids = {"a", "b"};
  srv.on("POST", "/api/liked", Reply::json(R"({"error":"Indisponible"})", 503));
  a->toggle_like(tr("x"));
  EXPECT_EQ(ids(a->library.liked), "x,a,b");
  ASSERT_TRUE(toasted("Indisponible"));
  EXPECT_EQ(ids(a->library.liked), "a,b");
  EXPECT_FALSE(a->library.liked_ids.count("x"));

  // An unlike comes back where it was.
  srv.on("DELETE", "/api/liked/b", Reply::json("", 500));
  a->toggle_like(tr("b"));
  EXPECT_EQ(ids(a->library.liked), "a");
  ASSERT_TRUE(toasted("Erreur du serveur (500)"));
  EXPECT_EQ(ids(a->library.liked), "a,b");
  EXPECT_TRUE(a->library.liked_ids.count("b"));
  EXPECT_TRUE(a->login.user.has_value());

  srv.on("DELETE", "/api/liked/a", Reply::json("{}", 401));
  a->toggle_like(tr("a"));
  ASSERT_TRUE(until([&] { return !a->login.user; }));
  EXPECT_EQ(a->login.state, app::LoginState::failed(api::kSessionExpired));
}

TEST_F(Library, DislikesOfATrackAndOfAnArtist) {
  srv.on("POST", "/api/radio/dislikes", [](const Request& r) {
    return body_of(r).contains("artist") ? Reply::json(R"({"error":"Artiste inconnu"})", 404)
                                         : Reply::json("{}");
  });
  a->dislike(tr("t1", "Un titre"), std::nullopt);
  EXPECT_TRUE(toasted("« Un titre » ne sera plus suggéré"));
  auto sent = srv.requests();
  auto req = std::find_if(sent.begin(), sent.end(), [](auto& r) { return r.path == "/api/radio/dislikes"; });
  ASSERT_NE(req, sent.end());
  EXPECT_EQ(body_of(*req)["track"]["id"], "t1");

  a->dislike(std::nullopt, "Quelqu'un");
  EXPECT_TRUE(toasted("Artiste inconnu"));
  srv.on("POST", "/api/radio/dislikes", Reply::json("{}"));
  a->dislike(std::nullopt, "Quelqu'un");
  EXPECT_TRUE(toasted("Quelqu'un ne sera plus suggéré"));
  EXPECT_FALSE(a->account_settings.dislikes.is_ready());  // a dislike does not touch the settings page's list
}

TEST_F(Library, RefreshReplacesEveryListAndAFailedOneKeepsItsOwn) {
  srv.on("GET", "/api/liked", Reply::json(R"([{"id":"l1","title":"Un"}])"));
  srv.on("GET", "/api/liked-albums", Reply::json(R"([{"id":"al1","name":"Album"}])"));
  srv.on("GET", "/api/pinned-artists", Reply::json(R"({"error":"panne"})", 403));
  models::ArtistResult old;
  old.artistId = "ar-old";
  a->library.pinned_artists = {old};
  a->refresh_library();
  ASSERT_TRUE(until([&] {
    return a->library.liked_ids.count("l1") && a->library.playlists.size() == 1 && a->library.liked_albums.size() == 1 &&
           toast() == "Artistes épinglés non rechargés : panne";
  }));
  EXPECT_EQ(a->library.liked_albums[0].albumId, "al1");
  ASSERT_EQ(a->library.pinned_artists.size(), 1u);
  EXPECT_EQ(a->library.pinned_artists[0].artistId, "ar-old");
}

TEST_F(Library, AlbumAddedAsAPlaylistThenRemovedLeavingThePlaylist) {
  srv.on("POST", "/api/playlists", Reply::json(R"({"id":"np1"})"));
  srv.on("POST", "/api/playlists/np1/tracks/bulk", Reply::json("{}"));
  // The service lists the album once it is liked: the library's reload after the addition, which
  // may answer within the tick that applied it, finds what the client shows.
  std::atomic<bool> listed{false};
  srv.on("POST", "/api/liked-albums", [&](const Request&) {
    listed = true;
    return Reply::json("{}");
  });
  srv.on("DELETE", "/api/liked-albums/al/1", [&](const Request&) {
    listed = false;
    return Reply::json("{}");
  });
  srv.on("GET", "/api/liked-albums",
         [&](const Request&) { return Reply::json(listed ? R"([{"id":"al/1","name":"Nuit"}])" : "[]"); });
  srv.on("GET", "/api/liked", Reply::json("[]"));
  models::AlbumResult al;
  al.albumId = "al/1";
  al.name = "Nuit";
  al.year = "2020";
  a->toggle_like_album(al, {tr("t1"), tr("t2")});
  EXPECT_TRUE(toasted("Playlist « Nuit » créée (2 titres)"));  // no artist: the album's name alone
  settle(1 + 4);  // the addition, then the four lists of the reload
  ASSERT_EQ(a->library.liked_albums.size(), 1u);
  EXPECT_EQ(a->library.liked_albums[0].albumId, "al/1");
  auto created = requests("/api/playlists");
  auto post = std::find_if(created.begin(), created.end(), [](auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, created.end());
  EXPECT_EQ(body_of(*post)["description"], "Album •  • 2020");
  auto liked = requests("/api/liked-albums");
  std::erase_if(liked, [](const Request& r) { return r.method != "POST"; });  // not the reload's GET
  ASSERT_EQ(liked.size(), 1u);
  auto b = body_of(liked[0]);
  EXPECT_EQ(b["playlistId"], "np1");
  EXPECT_TRUE(b["artist"].is_null());
  EXPECT_EQ(body_of(requests("/api/playlists/np1/tracks/bulk").at(0))["tracks"].size(), 2u);

  a->toggle_like_album(al, {});
  EXPECT_TRUE(a->library.liked_albums.empty());
  EXPECT_EQ(toast(), "Album retiré des favoris (la playlist reste)");
  ASSERT_TRUE(until([&] { return srv.count("DELETE", "/api/liked-albums/al/1") == 1; }));

  srv.on("POST", "/api/playlists", Reply::json(R"({"error":"Trop de playlists"})", 400));
  al.artist = "Zoé";
  a->toggle_like_album(al, {tr("t1")});
  EXPECT_TRUE(toasted("Erreur création playlist : Trop de playlists")) << toast();
  EXPECT_TRUE(a->library.liked_albums.empty());

  srv.on("POST", "/api/playlists", Reply::json(R"({"id":"np1"})"));
  a->toggle_like_album(al, {tr("t1")});
  EXPECT_TRUE(toasted("Playlist « Nuit - Zoé » créée (1 titre)")) << toast();  // one track, no plural
}

TEST_F(Library, PinsAreOptimisticAndFailuresOnlySaySo) {
  srv.on("POST", "/api/pinned-artists", Reply::json(R"({"error":"Refusé"})", 403));
  srv.on("DELETE", "/api/pinned-artists/ar1", Reply::json("{}"));
  models::ArtistResult ar;
  ar.artistId = "ar1";
  ar.name = "Quelqu'un";
  a->toggle_pin_artist(ar);
  EXPECT_EQ(toast(), "Artiste épinglé");
  ASSERT_EQ(a->library.pinned_artists.size(), 1u);
  EXPECT_TRUE(toasted("Refusé"));
  EXPECT_EQ(a->library.pinned_artists.size(), 1u);  // kept
  EXPECT_TRUE(body_of(requests("/api/pinned-artists").at(0))["thumbnail"].is_null());
  a->toggle_pin_artist(ar);
  EXPECT_TRUE(a->library.pinned_artists.empty());
  EXPECT_EQ(toast(), "Artiste désépinglé");
  ASSERT_TRUE(until([&] { return srv.count("DELETE", "/api/pinned-artists/ar1") == 1; }));
}

TEST_F(Library, RemovingADislikeReloadsTheListWhateverItGave) {
  srv.on("POST", "/api/radio/dislikes/remove", Reply::json("{}", 500));
  srv.on("GET", "/api/radio/dislikes", Reply::json(R"({"tracks":[],"artists":["Autre"]})"));
  a->remove_dislike_artist("Quelqu'un");
  ASSERT_TRUE(until([&] { return a->account_settings.dislikes.is_ready(); }));
  EXPECT_TRUE(toast().empty());
}

TEST_F(Library, SignOutForgetsTheLibrary) {
  a->login.user = models::User{};
  a->library.liked = {tr("a")};
  a->library.liked_ids = {"a"};
  a->library.playlists = {pl("p1", "Une")};
  a->library.liked_albums.resize(1);
  a->library.pinned_artists.edit().resize(1);
  a->dialogs.duplicate = app::DuplicateTrack{pl("p1", "Une"), tr("a")};
  a->logout();
  EXPECT_TRUE(a->library.liked.empty() && a->library.liked_ids.empty() && a->library.playlists.empty());
  EXPECT_TRUE(a->library.liked_albums.empty() && a->library.pinned_artists.empty());
  EXPECT_FALSE(a->dialogs.duplicate);
}

TEST_F(Library, MissingVideoDurationsAreFetchedOnceOneAtATime) {
  srv.on("GET", "/api/track-info/dQw4w9WgXcQ", Reply::json(R"({"id":"dQw4w9WgXcQ","title":"V","durationMs":213000})"));
  srv.on("GET", "/api/track-info/aaaaaaaaaaa", Reply::json(R"({"error":"absent"})", 404));
  Track video = tr("dQw4w9WgXcQ"), other = tr("aaaaaaaaaaa"), plain = tr("local-1");
  EXPECT_EQ(a->duration_label(plain), "");  // not video-backed: nothing to fetch
  plain.durationMs = 0;
  EXPECT_EQ(a->duration_label(plain), "0:00");
  EXPECT_EQ(a->duration_label(video), "");
  EXPECT_EQ(a->duration_label(other), "");  // waits for the running fetch
  ASSERT_TRUE(until([&] { return a->duration_label(video) == "3:33"; }));
  // A later frame asks again and starts the next fetch.
  ASSERT_TRUE(until([&] { return a->duration_label(other).empty() && a->library.track_durations.count("aaaaaaaaaaa") == 1; }));
  EXPECT_EQ(a->duration_label(other), "");  // a failed lookup is not retried
  EXPECT_EQ(srv.count("GET", "/api/track-info/dQw4w9WgXcQ"), 1u);
  EXPECT_EQ(srv.count("GET", "/api/track-info/aaaaaaaaaaa"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Playlists

TEST_F(Library, CreateReloadsOrShowsTheError) {
  srv.on("POST", "/api/playlists", Reply::json(R"({"id":"n","name":"Nouvelle"})"));
  a->create_playlist(" Nouvelle ");
  ASSERT_TRUE(until([&] { return !a->library.playlists.empty(); }));
  EXPECT_EQ(a->library.playlists[0].name, "Du serveur");
  auto posts = requests("/api/playlists");
  auto post = std::find_if(posts.begin(), posts.end(), [](auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, posts.end());
  EXPECT_EQ(body_of(*post), (api::Json{{"name", " Nouvelle "}, {"description", ""}}));

  srv.on("POST", "/api/playlists", Reply::json(R"({"error":"Trop de playlists"})", 400));
  a->create_playlist("Encore");
  EXPECT_TRUE(toasted("Trop de playlists"));
}

TEST_F(Library, DeleteLeavesTheViewedPageAtOnceWithoutReloading) {
  srv.on("DELETE", "/api/playlists/p 1", Reply::json("{}"));
  a->library.playlists = {pl("p 1", "A"), pl("p2", "B"), pl("p 1", "A bis")};
  a->navigation.page = app::Page::playlist("p 1");
  a->navigation.history = {app::Page::home()};
  a->delete_playlist("p 1");
  EXPECT_EQ(a->navigation.page, app::Page(app::Page::Kind::Library));
  EXPECT_EQ(a->navigation.history, std::vector<app::Page>{app::Page::home()});
  ASSERT_EQ(a->library.playlists.size(), 1u);
  EXPECT_EQ(a->library.playlists[0].id, "p2");
  EXPECT_TRUE(toasted("Playlist supprimée"));
  EXPECT_EQ(reloads(), 0u);

  // Another page stays.
  srv.on("DELETE", "/api/playlists/p2", Reply::json(R"({"error":"Refusé"})", 403));
  a->navigation.page = app::Page::playlist("p3");
  a->delete_playlist("p2");
  EXPECT_EQ(a->navigation.page, app::Page::playlist("p3"));
  EXPECT_TRUE(toasted("Refusé"));
}

TEST_F(Library, RenameAndEditChangeTheFirstEntryAtOnce) {
  srv.on("PUT", "/api/playlists/p1", Reply::json(R"({"error":"Nom refusé"})", 400));
  a->library.playlists = {pl("p1", "Avant"), pl("p1", "Copie")};
  a->do_rename_playlist("p1", "Après");
  EXPECT_EQ(a->library.playlists[0].name, "Après");
  EXPECT_EQ(a->library.playlists[1].name, "Copie");
  EXPECT_TRUE(toasted("Nom refusé"));
  EXPECT_EQ(a->library.playlists[0].name, "Après");  // kept until the next reload
  EXPECT_EQ(body_of(requests("/api/playlists/p1").back()), (api::Json{{"name", "Après"}}));

  srv.on("PUT", "/api/playlists/p1", Reply::json("{}"));
  a->do_edit_playlist("p1", "Nom", "Texte");
  EXPECT_EQ(a->library.playlists[0].description, "Texte");
  ASSERT_TRUE(until([&] { return a->library.playlists.size() == 1; }));  // the reload replaced the list
  EXPECT_EQ(a->library.playlists[0].name, "Du serveur");
  EXPECT_EQ(body_of(requests("/api/playlists/p1").back()),
            (api::Json{{"name", "Nom"}, {"description", "Texte"}}));
}

TEST_F(Library, PrivacyChangesOnlyOnSuccess) {
  srv.on("PUT", "/api/playlists/p1", Reply::json("{}"));
  a->library.playlists = {pl("p1", "A")};
  a->set_playlist_private("p1", true);
  EXPECT_FALSE(a->library.playlists[0].private_);
  EXPECT_TRUE(toasted("Playlist privée : vos amis ne la voient plus"));
  EXPECT_TRUE(a->library.playlists[0].private_);
  EXPECT_EQ(body_of(requests("/api/playlists/p1").back()), (api::Json{{"private", true}}));
  a->set_playlist_private("p1", false);
  EXPECT_TRUE(toasted("Playlist visible par vos amis"));
  EXPECT_FALSE(a->library.playlists[0].private_);

  srv.on("PUT", "/api/playlists/p1", Reply::json(R"({"error":"Non"})", 403));
  a->set_playlist_private("p1", true);
  EXPECT_TRUE(toasted("Erreur : Non"));
  EXPECT_FALSE(a->library.playlists[0].private_);
}

TEST_F(Library, DuplicateWaitsForConfirmationAndAddingReloadsAfterTheAdd) {
  srv.on("POST", "/api/playlists/p1/tracks", Reply::json("{}"));
  a->library.playlists = {pl("p1", "Ma liste", {tr("t")})};
  // The caller's copy is stale: the known playlist decides.
  a->add_to_playlist(pl("p1", "Ancien nom"), tr("t"));
  ASSERT_TRUE(a->dialogs.duplicate);
  EXPECT_EQ(a->dialogs.duplicate->playlist.name, "Ma liste");
  EXPECT_EQ(a->dialogs.duplicate->track.id, "t");
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("POST", "/api/playlists/p1/tracks"), 0u);

  a->dialogs.duplicate.reset();
  a->add_to_playlist_now("p1", "Ma liste", tr("t"));
  EXPECT_TRUE(toasted("Ajouté à « Ma liste »"));
  EXPECT_EQ(srv.count("POST", "/api/playlists/p1/tracks"), 1u);
  EXPECT_EQ(body_of(requests("/api/playlists/p1/tracks").back())["id"], "t");
  ASSERT_TRUE(until([&] { return reloads() == 1; }));  // the reload that follows the add
}

TEST_F(Library, AddToAnUnknownPlaylistChecksTheGivenOne) {
  srv.on("POST", "/api/playlists/p9/tracks", Reply::json(R"({"error":"Playlist pleine"})", 400));
  a->add_to_playlist(pl("p9", "Ailleurs", {tr("t")}), tr("t"));
  ASSERT_TRUE(a->dialogs.duplicate);
  EXPECT_EQ(a->dialogs.duplicate->playlist.name, "Ailleurs");
  a->dialogs.duplicate.reset();
  a->add_to_playlist(pl("p9", "Ailleurs", {tr("u")}), tr("t"));
  EXPECT_FALSE(a->dialogs.duplicate);
  EXPECT_TRUE(toasted("Playlist pleine"));
  // The reload comes whatever the add's outcome.
  EXPECT_TRUE(until([&] { return reloads() == 1; }));
}

TEST_F(Library, RemoveTrackDropsEveryCopyThenReloads) {
  srv.on("DELETE", "/api/playlists/p1/tracks/t/1", Reply::json("{}"));
  a->library.playlists = {pl("p1", "A", {tr("t/1"), tr("u"), tr("t/1"), tr("t/1")}), pl("p1", "B", {tr("t/1")})};
  a->remove_from_playlist("p1", tr("t/1"));
  EXPECT_EQ(ids(a->library.playlists[0].tracks), "u");
  EXPECT_EQ(ids(a->library.playlists[1].tracks), "t/1");
  EXPECT_TRUE(until([&] { return reloads() == 1; }));

  srv.on("DELETE", "/api/playlists/p1/tracks/u", Reply::json(R"({"error":"Interdit"})", 403));
  a->remove_from_playlist("p1", tr("u"));
  EXPECT_TRUE(toasted("Interdit"));
}

// ---------------------------------------------------------------------------------------------
// The saved queue

TEST(QueueForPlaylist, KeepsFromTheCurrentEntryWithoutLocalsPodcastsOrRepeats) {
  auto with = [](const std::string& id, const char* key) {
    Track t = tr(id);
    t.extra[key] = true;
    return t;
  };
  const std::vector<Track> mixed = {tr("a"), tr("local_1"), with("l", "local"), tr("a"),
                                    tr("pod:1"), with("p", "isPodcast"), tr("b"), tr("a"),
                                    tr("radio:x")};
  struct Case {
    std::vector<Track> queue;
    std::optional<std::size_t> index;
    std::string kept;
  } cases[] = {
      {{tr("a"), tr("a"), tr("b"), tr("a")}, std::nullopt, "a,b,a"},
      {{tr("a"), tr("a"), tr("b"), tr("a")}, 0, "a,b,a"},
      {mixed, std::nullopt, "a,b,a,radio:x"},  // repeats are judged after the drops
      {{tr("a"), tr("b"), tr("c")}, 1, "b,c"},
      {{tr("a"), tr("b")}, 2, ""},  // an index at the end keeps nothing
      {{tr("pod:1"), with("p", "isPodcast")}, std::nullopt, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(app::queue_for_playlist(c.queue, c.index)), c.kept) << c.kept;
}

TEST_F(Library, SaveQueueCreatesFillsAndReloads) {
  srv.on("POST", "/api/playlists", Reply::json(R"({"id":"n 1","name":"Ma file"})"));
  srv.on("POST", "/api/playlists/n 1/tracks/bulk", Reply::json("{}"));
  a->playback.queue = {tr("a"), tr("b"), tr("b"), tr("c")};
  a->playback.queue_index = 1;
  a->save_queue_as_playlist("  Ma file ");
  EXPECT_TRUE(toasted("Playlist « Ma file » créée · 2 titres"));
  auto bulk = requests("/api/playlists/n 1/tracks/bulk");
  ASSERT_EQ(bulk.size(), 1u);
  auto sent = body_of(bulk[0])["tracks"];
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["id"], "b");
  EXPECT_EQ(sent[1]["id"], "c");
  auto posts = requests("/api/playlists");
  auto post = std::find_if(posts.begin(), posts.end(), [](auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, posts.end());
  EXPECT_EQ(body_of(*post), (api::Json{{"name", "Ma file"}, {"description", ""}}));
  EXPECT_TRUE(until([&] { return reloads() == 1; }));

  a->playback.queue = {tr("c")};
  a->playback.queue_index.reset();
  a->save_queue_as_playlist("Une");
  EXPECT_TRUE(toasted("Playlist « Une » créée · 1 titre"));
}

TEST_F(Library, SaveQueueRefusals) {
  a->playback.queue = {tr("pod:1")};
  a->save_queue_as_playlist("  ");
  EXPECT_FALSE(a->current_toast());
  a->save_queue_as_playlist("Podcasts");
  EXPECT_EQ(toast(), "La file est vide");

  // Each failure says its own message. A refusal made nothing; after a reply that is not the
  // playlist, or a failure of the service, the playlist may exist and the lists are read again.
  a->playback.queue = {tr("a")};
  struct Case {
    Reply reply;
    std::string toast;
    bool reload;
  } cases[] = {
      {Reply::json(R"({"error":"Quota"})", 400), "Quota", false},
      {Reply::json(R"({"name":"X"})"), api::kUnexpected, true},  // no id to fill
      {Reply::json(R"({"id":"n","private":"oui"})"), api::kUnexpected, true},
      {Reply::json("<html>", 201), api::kUnexpected, true},
      {Reply::json("", 502), "Erreur du serveur (502)", true},
  };
  const std::size_t start = reloads();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast);
    srv.on("POST", "/api/playlists", c.reply);
    const std::size_t before = reloads();
    a->save_queue_as_playlist("X");
    EXPECT_TRUE(toasted(c.toast));
    if (c.reload) {
      EXPECT_TRUE(until([&] { return reloads() == before + 1; }));
    }
    a->toast("");
  }
  EXPECT_EQ(reloads(), start + 4);  // none after the refusal
  srv.on("POST", "/api/playlists", Reply::json(R"({"id":"n","name":"X"})"));
  srv.on("POST", "/api/playlists/n/tracks/bulk", Reply::json(R"({"error":"Trop de titres"})", 400));
  a->save_queue_as_playlist("X");
  EXPECT_TRUE(toasted("Trop de titres"));
}

// ---------------------------------------------------------------------------------------------
// Track radio, suggestions

TEST_F(Library, TrackRadioOpensAtOnceAndFillsFromItsJob) {
  srv.on("GET", "/api/radio/track/t 1", Reply::json(R"([{"id":"r1","title":"R"},{"title":"sans id"}])"));
  a->open_radio(tr("t 1", "Seed"));
  EXPECT_EQ(a->navigation.page, app::Page::track_radio("t 1"));
  ASSERT_TRUE(a->browsing.track_radios.count("t 1"));
  EXPECT_EQ(a->browsing.track_radios["t 1"].first, "Radio : Seed");
  EXPECT_TRUE(a->browsing.track_radios["t 1"].second.is_loading());
  ASSERT_TRUE(until([&] { return a->browsing.track_radios["t 1"].second.is_ready(); }));
  EXPECT_EQ(ids(*a->browsing.track_radios["t 1"].second.value()), "r1");

  // Every opening reloads; a failure keeps the title.
  srv.on("GET", "/api/radio/track/t 1", Reply::json(R"({"error":"Radio indisponible"})", 500));
  a->open_radio(tr("t 1", "Seed"));
  EXPECT_TRUE(a->browsing.track_radios["t 1"].second.is_loading());
  ASSERT_TRUE(until([&] { return a->browsing.track_radios["t 1"].second.is_failed(); }));
  EXPECT_EQ(*a->browsing.track_radios["t 1"].second.failure(), "Radio indisponible");
  EXPECT_EQ(a->browsing.track_radios["t 1"].first, "Radio : Seed");

  a->logout();
  EXPECT_TRUE(a->browsing.track_radios.empty());
}

TEST_F(Library, SuggestionWithoutALiveSessionSaysSo) {
  a->remote.together.role = app::Role::Listener;
  a->suggest_track(tr("t"));
  EXPECT_EQ(toast(), "Connexion à la session indisponible");
}

// ---------------------------------------------------------------------------------------------
// Downloads

TEST(DownloadName, FromTheReplyHeaderOrTheProposal) {
  struct Case {
    std::optional<std::string> header;
    std::string name;
  } cases[] = {
      {std::nullopt, "proposé.mp3"},
      {"attachment", "proposé.mp3"},
      {"attachment; filename*=UTF-8''Mon%20fichier%C3%A9.exe", "Mon fichieré.exe"},
      {"attachment; filename*=UTF-8''a%C3", "proposé.mp3"},  // not UTF-8
      {"attachment; filename*=UTF-8''a%2", "a%2"},            // too short to decode
      {"attachment; filename*=UTF-8'fr'x''y%zz; size=3", "y%zz"},
      {"attachment; filename=\"a:b?.exe\"", "a:b?.exe"},
      {"attachment; filename=\"\"x\"\"; other=1", "x"},
      {"attachment; filename=\"b.txt\"; filename*=UTF-8''c.txt", "c.txt"},
      {"attachment; FILENAME=x.txt", "proposé.mp3"},  // case-sensitive
  };
  for (const auto& c : cases)
    EXPECT_EQ(account::disposition_name(c.header, "proposé.mp3"), c.name) << c.header.value_or("-");
}

TEST(DownloadName, CleanedToStayInTheFolder) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a:b?.exe", "a_b_.exe"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {" . .bashrc", "bashrc"},  // never hidden
      {"..", "fichier"},
      {"  ...  ", "fichier"},
      {"", "fichier"},
      {"x\x01y\xC2\x85z|\"*<>\\", "x_y_z______"},
      {"  nom.txt...  ", "nom.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(account::clean_file_name(c.in), c.out) << c.in;
  const std::string long_name = account::clean_file_name(std::string(200, 'e') + "é");
  EXPECT_EQ(textutil::to_u32(long_name).size(), 150u);
  // A long name keeps its extension, within 150 characters and 200 bytes (file systems take 255).
  const std::string long_track = account::clean_file_name(std::string(300, 'e') + ".mp3");
  EXPECT_EQ(long_track, std::string(146, 'e') + ".mp3");
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "音";  // 300 bytes
  const std::string cjk = account::clean_file_name(wide + ".flac");
  EXPECT_LE(cjk.size(), 200u);
  EXPECT_TRUE(cjk.ends_with("音.flac"));
  EXPECT_TRUE(textutil::valid_utf8(cjk));
}

class Download : public Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    dir = fs::path(home()) / "Downloads";
    fs::create_directories(dir);
    // The folder opener of the desktop is a script that notes what it was given.
    bin = fs::path(home()) / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> \"" << (bin / "opened").string() << "\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    env_.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  }
  std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  om::Result<std::string, std::string> save(const std::string& path, const std::string& name) {
    auto api = api::Api::create();
    return account::save_download(*api, path, name);
  }
  fs::path dir, bin;
};

TEST_F(Download, FreeNamesAndPartialNames) {
  std::ofstream(dir / "setup.exe") << "x";
  std::ofstream(dir / "setup (2).exe") << "x";
  std::ofstream(dir / "archive.tar.gz") << "x";
  std::ofstream(dir / "README") << "x";
  std::ofstream(dir / ".bashrc") << "x";
  const std::string d = dir.string();
  EXPECT_EQ(account::reserve_path(d, "setup.exe"), d + "/setup (3).exe");
  EXPECT_EQ(account::reserve_path(d, "setup.exe"), d + "/setup (4).exe");  // the last one is taken now
  EXPECT_EQ(account::reserve_path(d, "archive.tar.gz"), d + "/archive.tar (2).gz");
  EXPECT_EQ(account::reserve_path(d, "README"), d + "/README (2)");
  EXPECT_EQ(account::reserve_path(d, ".bashrc"), d + "/.bashrc (2)");
  EXPECT_EQ(account::reserve_path(d, "neuf.mp3"), d + "/neuf.mp3");
  EXPECT_TRUE(fs::exists(dir / "neuf.mp3"));
  EXPECT_EQ(account::reserve_path(d + "/absent", "neuf.mp3"), std::nullopt);
  EXPECT_EQ(account::partial_path("/x/setup.exe"), "/x/setup.part");
  EXPECT_EQ(account::partial_path("/x.d/README"), "/x.d/README.part");
  EXPECT_EQ(account::partial_path("/x/.bashrc"), "/x/.bashrc.part");
  EXPECT_EQ(account::download_dir(), d);
}

TEST_F(Download, SavesUnderTheServiceNameNeverOverwriting) {
  srv.on("GET", "/api/download/t 1", [](const Request& r) {
    Reply rep = Reply::text(std::string(300000, 'm'), 200, "audio/mpeg");
    rep.headers = {{"Content-Disposition", "attachment; filename=\"../Le titre.mp3\""}};
    rep.chunk = 70000;
    EXPECT_EQ(r.header("accept"), "*/*");
    return rep;
  });
  auto first = save("/api/download/t%201", "proposé.mp3");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), (dir / "_Le titre.mp3").string());
  EXPECT_EQ(read(first.value()), std::string(300000, 'm'));
  auto second = save("/api/download/t%201", "proposé.mp3");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), (dir / "_Le titre (2).mp3").string());
  EXPECT_FALSE(fs::exists(dir / "_Le titre.part"));

  // A partial file of another download takes its name out of the choice.
  std::ofstream(dir / "a.part") << "";
  srv.on("GET", "/f", Reply::text("corps"));
  auto third = save("/f", "a.txt");
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third.value(), (dir / "a (2).txt").string());
}

TEST_F(Download, FailuresLeaveNoFinalFile) {
  srv.on("GET", "/missing", Reply::json(R"({"error":"absent"})", 404));
  auto refused = save("/missing", "x.mp3");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "erreur du serveur (404)");

  Reply broken = Reply::text(std::string(100000, 'b'));
  broken.drop_after = 1000;
  srv.on("GET", "/broken", broken);
  auto cut = save("/broken", "cut.bin");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "le serveur a fermé la connexion avant la fin");  // our words, not curl's
  EXPECT_FALSE(fs::exists(dir / "cut.bin"));
  EXPECT_TRUE(fs::exists(dir / "cut.part"));  // the partial file stays

  auto unreachable = save("http://127.0.0.1:9/x", "x");
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error(), api::http::failure_text(api::http::Failure::ConnectionFailed));

  ::chmod(dir.c_str(), 0500);
  srv.on("GET", "/ro", Reply::text("x"));
  auto ro = save("/ro", "ro.txt");
  ::chmod(dir.c_str(), 0700);
  if (::geteuid() != 0) {  // root writes anywhere
    ASSERT_FALSE(ro.ok());
    EXPECT_EQ(ro.error(), "accès refusé");
  }
}

// With no download folder, a saved file (a crash log of the admin console) goes to a folder of
// the user's own, never to the temporary folder that every user of the machine reads.
TEST_F(Download, WithoutADownloadFolderTheFileStaysTheUsers) {
  fs::remove_all(dir);
  const fs::path shared = fs::path(home()) / "tmp";
  fs::create_directories(shared);
  env_.set("TMPDIR", shared.string());
  srv.on("GET", "/api/admin/crash-reports/c1/log", Reply::text("pile d'appels", 200, "text/plain"));
  auto saved = save("/api/admin/crash-reports/c1/log", "crash-c1.log");
  ASSERT_TRUE(saved.ok()) << saved.error();
  const fs::path where = fs::path(saved.value()).parent_path();
  EXPECT_EQ(where, fs::path(account::download_dir()));
  EXPECT_TRUE(fs::is_empty(shared));
  EXPECT_EQ(read(saved.value()), "pile d'appels");
  struct stat st{};
  ASSERT_EQ(::stat(where.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << where;
}

// A data folder the user may read but not write, and no download folder of the desktop's: the
// download says the folder refused, not that some file is missing. Root writes anywhere, so as
// root the download runs as another user (the effective id of the whole process, for the
// download's own thread too).
TEST_F(Download, AReadOnlyDataFolderIsToldAsARefusal) {
  fs::remove_all(dir);
  fs::create_directories(data_dir());
  fs::remove_all(fs::path(data_dir()) / "downloads");
  for (const std::string& d : {dir_.path(), data_home()}) ::chmod(d.c_str(), 0755);
  ::chmod(data_dir().c_str(), 0555);
  srv.on("GET", "/api/download/ro", Reply::text("son", 200, "audio/mpeg"));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  a->download_file("/api/download/ro", "ro.mp3");
  const bool told = toasted("Téléchargement raté : accès refusé");
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  ::chmod(data_dir().c_str(), 0700);
  EXPECT_TRUE(told) << toast();
  EXPECT_FALSE(fs::exists(fs::path(data_dir()) / "downloads"));
}

TEST_F(Download, TheAppAnnouncesSavesAndOpensTheFolder) {
  srv.on("GET", "/api/download/abc", Reply::text("son", 200, "audio/mpeg"));
  a->download_file("/api/download/abc", "Artiste - Titre.mp3");
  EXPECT_EQ(toast(), "Téléchargement de Artiste - Titre.mp3…");
  ASSERT_TRUE(toasted("Téléchargé : Artiste - Titre.mp3"));
  EXPECT_EQ(read(dir / "Artiste - Titre.mp3"), "son");
  // The opener writes its line after creating the file: wait for the whole line.
  EXPECT_TRUE(until([&] { return fs::exists(bin / "opened") && read(bin / "opened") == dir.string() + "\n"; }))
      << read(bin / "opened");

  srv.on("GET", "/api/download/zzz", Reply::json("{}", 500));
  a->download_file("/api/download/zzz", "z.mp3");
  EXPECT_TRUE(toasted("Téléchargement raté : erreur du serveur (500)"));
}

TEST_F(Download, AListedAddressNeverTakesTheTokenToAnotherHost) {
  // The address of a downloads-list entry, pointing at another server of this machine.
  TestServer other;
  other.on_prefix("GET", "/", [](const Request&) { return Reply::text("apk", 200, "application/octet-stream"); });
  a->api->set_token("jeton");
  const std::string host = "127.0.0.1:" + std::to_string(other.port());
  // Glued to the origin it would have named the origin a user of that host: it is no address.
  a->download_file("@" + host + "/evil.apk", "evil.apk");
  ASSERT_TRUE(toasted("Téléchargement raté : Bad URL"));
  EXPECT_TRUE(other.requests().empty());
  // Another host's whole address is fetched without the token.
  a->download_file("http://" + host + "/app.apk", "app.apk");
  ASSERT_TRUE(toasted("Téléchargé : app.apk"));
  ASSERT_TRUE(other.last("/app.apk"));
  EXPECT_FALSE(other.last("/app.apk")->header("authorization"));
}

// Signed in while the service is down: the library is not shown as empty, the user is told
// once, and the loads are tried again with a growing delay until the service answers.
class Offline : public ServedApp {
 protected:
  using ServedApp::SetUp;
  void routes() override {
    auto answer = [this](std::string body) {
      return [this, body](const Request&) { return down ? Reply::json("", 503) : Reply::json(body); };
    };
    srv.on("GET", "/api/playlists", answer(R"([{"id":"p1","name":"Revenue"}])"));
    srv.on("GET", "/api/playlists/collaborative", Reply::json("[]"));
    srv.on("GET", "/api/playlists/followed", Reply::json("[]"));
    srv.on("GET", "/api/liked", answer(R"([{"id":"t1","title":"Un titre"}])"));
    srv.on("GET", "/api/smart-playlists", answer("[]"));
    srv.on("GET", "/api/settings", answer(R"({"theme":"light"})"));
    srv.on("GET", "/api/economy/me", answer(R"({"balance":42})"));
    srv.on("GET", "/api/liked-albums", answer("[]"));
    srv.on("GET", "/api/pinned-artists", answer("[]"));
    // The home feed and the friends of the signed-in start, down and back with the rest.
    for (const char* path : {"/api/recent", "/api/charts/top50", "/api/radio/daily-mixes", "/api/radio/discover",
                             "/api/friends/activity", "/api/friends/requests"})
      srv.on("GET", path, answer("[]"));
    for (const char* path : {"/api/radio/for-you", "/api/radio/memories", "/api/moods", "/api/friends/feed",
                             "/api/stats/recap-teaser"})
      srv.on("GET", path, answer("{}"));
    // The site's stylesheet and page, which the site themes are read from.
    for (const char* path : {"/styles.css", "/"})
      srv.on("GET", path, [this](const Request&) { return down ? Reply::json("", 503) : Reply::text(""); });
  }
  std::size_t tries() const { return srv.count("GET", "/api/playlists"); }
  std::atomic<bool> down{true};
};

TEST_F(Offline, FailedLoadsAreShownToldOnceAndRetriedUntilTheServiceAnswers) {
  models::User u;
  u.id = "u1";
  a->login.user = u;
  a->refresh_library();
  a->refresh_smart();
  // The clock moves on only once every request of a round has been answered: one still on its
  // way would fail after the retry and wait for the next. The five jobs of the first round:
  settle(5);
  ASSERT_TRUE(toasted(app::kLoadsUnreachable));
  for (auto k : {app::SignedInLoad::Playlists, app::SignedInLoad::Liked, app::SignedInLoad::Smart})
    EXPECT_TRUE(a->loads.has_failed(k));
  // The frame of the first retry is asked for.
  EXPECT_NE(std::find(window.repaints.begin(), window.repaints.end(), 2020ms), window.repaints.end());
  EXPECT_EQ(tries(), 1u);

  // Before its delay nothing is tried; then every failed load again, each delay twice the last.
  clock->advance(1900ms);
  a->tick();
  EXPECT_EQ(tries(), 1u);
  clock->advance(200ms);
  a->tick();
  settle(5 + 5);  // the second round: every load of the first again
  EXPECT_EQ(tries(), 2u);
  EXPECT_TRUE(a->loads.retry_at);
  EXPECT_EQ(a->loads.delay, 4000ms);
  clock->advance(3000ms);
  a->tick();
  EXPECT_EQ(tries(), 2u);

  down = false;
  clock->advance(1100ms);
  ASSERT_TRUE(until([&] { return a->loads.failed.empty() && !a->library.playlists.empty() && !a->library.liked.empty(); }));
  EXPECT_EQ(a->library.playlists[0].name, "Revenue");
  EXPECT_FALSE(a->loads.retry_at);
  // Fixed for good: nothing is tried any more.
  clock->advance(120s);
  a->tick();
  EXPECT_EQ(tries(), 3u);
}

TEST_F(Offline, EverySignedInLoadComesBackWithTheService) {
  // Settings and coins failed at sign-in as the library did: one notice, then all of them again
  // until the service answers.
  models::User u;
  u.id = "u1";
  a->login.user = u;
  a->after_login();
  // The service comes back only once every load of the sign-in has failed: one still on its
  // way would fail after the retry and wait for the next, twice as far.
  using L = app::SignedInLoad;
  ASSERT_TRUE(until([&] {
    return std::ranges::all_of(std::array{L::Playlists, L::Liked, L::Smart, L::Settings, L::Economy, L::Home,
                                          L::Albums, L::Pinned, L::Friends, L::Recent, L::Themes},
                               [&](L k) { return a->loads.has_failed(k); });
  }));
  EXPECT_TRUE(toasted(app::kLoadsUnreachable));
  EXPECT_EQ(a->appearance.theme, "dark");
  down = false;
  clock->advance(2100ms);
  ASSERT_TRUE(until([&] { return a->loads.failed.empty() && a->shop.economy.has_value(); }));
  EXPECT_EQ(a->appearance.theme, "light");
  ASSERT_TRUE(a->shop.economy);
  EXPECT_EQ(a->shop.economy->balance, 42);
  EXPECT_EQ(srv.count("GET", "/api/settings"), 2u);
  EXPECT_EQ(srv.count("GET", "/api/economy/me"), 2u);
  EXPECT_EQ(srv.count("GET", "/api/charts/top50"), 2u);
  EXPECT_EQ(srv.count("GET", "/api/friends/activity"), 2u);
  EXPECT_EQ(srv.count("GET", "/styles.css"), 2u);
}
