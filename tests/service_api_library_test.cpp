// Likes, dislikes, playlists, smart playlists and the library export against a real loopback
// server: request shapes, reply reading, and the archive download with its ".part" file.
#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "support/api_fixture.hpp"

using api::Api;
using api::ApiError;
using api::Json;
using testing_support::kUnexpectedError;
using testing_support::Reply;
using testing_support::track;

namespace fs = std::filesystem;

namespace {

// ApiExportDownload further down derives from this class, so a member added here reaches the
// download tests as well.
class ApiLibrary : public testing_support::ApiFixture {};

// Sets the four values that smart_body spells out again in RequestShapes, so the two must change
// together. Any other field of SmartRules keeps its default and is expected to be absent from the
// JSON sent.
models::SmartRules rules() {
  models::SmartRules r;
  r.source = "history";
  r.sort = "plays";
  r.limit = 50;
  r.notPlayedForDays = 30;
  return r;
}

// Ids in paths are percent-encoded while "~" stays as it is, and names in JSON bodies go out raw,
// as "A/B" and "É" show. An empty track list is sent as [] and not left out.
TEST_F(ApiLibrary, RequestShapes) {
  // Expected bodies are built with t.to_value(), so the rows check that a method sends the whole
  // track in the right place. They do not check how a track is turned into JSON.
  const auto t = track(R"({"id":"t1","title":"T","artist":"A","durationMs":1000,"x":{"y":1}})");
  // Creating and updating a smart playlist share this body and differ only in method and path.
  const Json smart_body = {
      {"name", "S"},
      {"rules", {{"source", "history"}, {"sort", "plays"}, {"limit", 50}, {"notPlayedForDays", 30}}}};
  // rename_playlist and update_playlist use the same route, and the body tells them apart: a
  // rename leaves "description" out, while an update sends it even when empty. share_playlist is a
  // POST with no body at all.
  expect_shapes({
      {"dislikes", [](const Api& a) { (void)a.dislikes(); }, "GET", "/api/radio/dislikes",
       std::nullopt},
      {"add_dislike_track", [&](const Api& a) { (void)a.add_dislike_track(t); }, "POST",
       "/api/radio/dislikes", Json{{"track", t.to_value()}}},
      {"add_dislike_artist", [](const Api& a) { (void)a.add_dislike_artist("A/B"); }, "POST",
       "/api/radio/dislikes", Json{{"artist", "A/B"}}},
      {"remove_dislike_track", [](const Api& a) { (void)a.remove_dislike_track("t 1"); }, "POST",
       "/api/radio/dislikes/remove", Json{{"id", "t 1"}}},
      {"remove_dislike_artist", [](const Api& a) { (void)a.remove_dislike_artist("É"); }, "POST",
       "/api/radio/dislikes/remove", Json{{"artist", "É"}}},
      {"like", [&](const Api& a) { (void)a.like(t); }, "POST", "/api/liked", t.to_value()},
      {"unlike", [](const Api& a) { (void)a.unlike("a/b"); }, "DELETE", "/api/liked/a%2Fb",
       std::nullopt},
      {"create_playlist", [](const Api& a) { (void)a.create_playlist("Ma liste"); }, "POST",
       "/api/playlists", Json{{"name", "Ma liste"}, {"description", ""}}},
      {"rename_playlist", [](const Api& a) { (void)a.rename_playlist("p 1/", "N"); }, "PUT",
       "/api/playlists/p%201%2F", Json{{"name", "N"}}},
      {"update_playlist", [](const Api& a) { (void)a.update_playlist("p", "N", ""); }, "PUT",
       "/api/playlists/p", Json{{"name", "N"}, {"description", ""}}},
      {"delete_playlist", [](const Api& a) { (void)a.delete_playlist("p 1"); }, "DELETE",
       "/api/playlists/p%201", std::nullopt},
      {"set_playlist_private", [](const Api& a) { (void)a.set_playlist_private("p/1", true); },
       "PUT", "/api/playlists/p%2F1", Json{{"private", true}}},
      {"add_to_playlist", [&](const Api& a) { (void)a.add_to_playlist("p~1", t); }, "POST",
       "/api/playlists/p~1/tracks", t.to_value()},
      {"add_tracks_to_playlist", [](const Api& a) { (void)a.add_tracks_to_playlist("p", {}); },
       "POST", "/api/playlists/p/tracks/bulk", Json{{"tracks", Json::array()}}},
      {"add_tracks_to_playlist two", [&](const Api& a) { (void)a.add_tracks_to_playlist("p", {t, t}); },
       "POST", "/api/playlists/p/tracks/bulk", Json{{"tracks", {t.to_value(), t.to_value()}}}},
      {"remove_from_playlist", [](const Api& a) { (void)a.remove_from_playlist("p 1", "t/2"); },
       "DELETE", "/api/playlists/p%201/tracks/t%2F2", std::nullopt},
      {"share_playlist", [](const Api& a) { (void)a.share_playlist("p"); }, "POST",
       "/api/playlists/p/share", std::nullopt},
      {"unshare_playlist", [](const Api& a) { (void)a.unshare_playlist("p"); }, "DELETE",
       "/api/playlists/p/share", std::nullopt},
      {"share_queue", [](const Api& a) { (void)a.share_queue({}); }, "POST", "/api/queue-shares",
       Json{{"tracks", Json::array()}}},
      {"smart_playlists", [](const Api& a) { (void)a.smart_playlists(); }, "GET",
       "/api/smart-playlists", std::nullopt},
      {"create_smart_playlist", [](const Api& a) { (void)a.create_smart_playlist("S", rules()); },
       "POST", "/api/smart-playlists", smart_body},
      {"update_smart_playlist",
       [](const Api& a) { (void)a.update_smart_playlist("s/1", "S", rules()); }, "PUT",
       "/api/smart-playlists/s%2F1", smart_body},
      {"delete_smart_playlist", [](const Api& a) { (void)a.delete_smart_playlist("s 1"); },
       "DELETE", "/api/smart-playlists/s%201", std::nullopt},
      {"smart_playlist_tracks", [](const Api& a) { (void)a.smart_playlist_tracks("s"); }, "GET",
       "/api/smart-playlists/s/tracks", std::nullopt},
      {"library_export", [](const Api& a) { (void)a.library_export(); }, "GET",
       "/api/library/export", std::nullopt},
      {"start_library_export", [](const Api& a) { (void)a.start_library_export("mp3"); }, "POST",
       "/api/library/export", Json{{"format", "mp3"}}},
  });
}

TEST_F(ApiLibrary, LikesAndDislikes) {
  // The stray 5 is dropped from tracks, and text in place of the artist list gives an empty list.
  // Neither makes the call fail.
  srv.on("GET", "/api/radio/dislikes",
         Reply::json(R"({"tracks":[{"id":"a","title":"T"},5],"artists":"x"})"));
  auto d = api->dislikes();
  ASSERT_TRUE(d.ok());
  ASSERT_EQ(d->tracks.size(), 1u);
  EXPECT_EQ(d->tracks[0].title, "T");
  EXPECT_TRUE(d->artists.empty());
  srv.on("GET", "/api/radio/dislikes", Reply::json("{}"));
  EXPECT_TRUE(api->dislikes().ok());
  // {} is a valid answer with nothing in it, but an empty body is an error. The single warning
  // counted below comes from this call, since the two replies before it were readable.
  srv.on("GET", "/api/radio/dislikes", Reply::json(""));
  EXPECT_EQ(api->dislikes().error(), kUnexpectedError);
  EXPECT_EQ(log_count("Lecture de /api/radio/dislikes impossible"), 1u);

  // The reply to a change is not needed for success: an empty body with a success status is
  // enough. A 401 still fails with the session message.
  srv.on("POST", "/api/radio/dislikes", Reply::json(""));
  EXPECT_TRUE(api->add_dislike_artist("A").ok());
  srv.on("POST", "/api/radio/dislikes/remove", Reply::json("{}", 401));
  EXPECT_EQ(api->remove_dislike_track("t").error(),
            (ApiError{"Session expirée, reconnecte-toi", 401}));

  // The answer is the new list; anything else is no list at all (never an empty one).
  struct Case {
    const char* body;
    std::optional<std::size_t> count;
  } likes[] = {{R"([{"id":"a"},{"id":"b"},"c"])", 2}, {"[]", 0}, {R"({"ok":true})", std::nullopt}, {"", std::nullopt}};
  // like and unlike get the same body on their own routes, because both must read the new list by
  // the same rules. In the first row "c" is dropped, so the count is 2.
  for (const auto& c : likes) {
    srv.on("POST", "/api/liked", Reply::json(c.body));
    srv.on("DELETE", "/api/liked/a", Reply::json(c.body));
    auto l = api->like(track(R"({"id":"a"})"));
    auto u = api->unlike("a");
    // Rows without a count stop at the continue, because the checks below dereference c.count.
    if (!c.count) {
      EXPECT_EQ(u.error().message, api::kUnexpected) << c.body;
      EXPECT_FALSE(l.ok()) << c.body;
      continue;
    }
    ASSERT_TRUE(l.ok() && u.ok()) << c.body;
    EXPECT_EQ(l->size(), *c.count) << c.body;
    EXPECT_EQ(u->size(), *c.count) << c.body;
  }
}

TEST_F(ApiLibrary, PlaylistListGathersThreeRequests) {
  srv.on("GET", "/api/playlists", Reply::json(R"([{"id":"p1","name":"Un"},{"id":"p2"},7])"));
  // Failure of this second request does not fail the whole list. The server's text goes to the log
  // as a warning and the other two lists are still used.
  srv.on("GET", "/api/playlists/collaborative",
         Reply::json(R"({"error":"Pas de collaborations"})", 404));
  srv.on("GET", "/api/playlists/followed", Reply::json(R"([{"id":"f1"},{"id":"p2"}])"));
  // The result follows the order own, collaborative, followed, and the first occurrence of an id
  // keeps its place. Here that gives p1 and p2, nothing from the 404, then f1, with the second p2
  // skipped.
  auto all = api->playlists();
  ASSERT_TRUE(all.ok());
  std::vector<std::string> ids;
  for (const auto& p : *all) ids.push_back(p.id);
  // A playlist both owned and followed is listed once.
  EXPECT_EQ(ids, (std::vector<std::string>{"p1", "p2", "f1"}));
  EXPECT_EQ(log_count("[ATTENTION] /api/playlists/collaborative : Pas de collaborations\n"), 1u);

  // An object instead of an array adds no playlists of one's own, and the call still succeeds. The
  // followed route keeps its earlier reply, so the three entries are c1, f1 and p2, the last no
  // longer a duplicate.
  srv.on("GET", "/api/playlists", Reply::json(R"({"id":"p1"})"));
  srv.on("GET", "/api/playlists/collaborative", Reply::json(R"([{"id":"c1"}])"));
  all = api->playlists();
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].id, "c1");

  // Clearing drops the requests recorded so far, which the count of 1 below depends on. That count
  // shows that a failure of the user's own list ends the call before the other two requests are
  // sent.
  srv.clear();
  srv.on("GET", "/api/playlists", Reply::json("{}", 500));
  EXPECT_EQ(api->playlists().error(), (ApiError{"Erreur du serveur (500)", 500}));
  EXPECT_EQ(srv.requests().size(), 1u);
}

TEST_F(ApiLibrary, PlaylistChanges) {
  // A playlist the service created is never reported as a failure because of its reply.
  struct Case {
    // The outer result says whether the service accepted the creation, and the inner optional
    // whether its reply could be read as a playlist. In the last row "private" is null, which
    // makes the playlist unreadable despite its valid id.
    const char* body;
    std::optional<std::string> id;
  } created[] = {{R"({"id":"p1"})", "p1"}, {"", std::nullopt}, {R"("ok")", std::nullopt},
                 {R"({"id":"p1","private":null})", std::nullopt}};
  for (const auto& c : created) {
    srv.on("POST", "/api/playlists", Reply::json(c.body));
    auto r = api->create_playlist("N");
    ASSERT_TRUE(r.ok()) << c.body;
    EXPECT_EQ(r->has_value(), c.id.has_value()) << c.body;
    // The comparison above is an EXPECT and lets the test go on, so both optionals are tested
    // again before being dereferenced.
    if (c.id && r->has_value()) {
      EXPECT_EQ((*r)->id, *c.id);
    }
  }
  // A refusal is a real failure, and the server's own text becomes the message. It is taken from
  // "message" here and from "error" in the delete case below.
  srv.on("POST", "/api/playlists", Reply::json(R"({"message":"Nom déjà pris"})", 409));
  EXPECT_EQ(api->create_playlist("N").error(), (ApiError{"Nom déjà pris", 409}));

  srv.on("DELETE", "/api/playlists/p", Reply::json(R"({"error":"Introuvable"})", 404));
  EXPECT_EQ(api->delete_playlist("p").error(), (ApiError{"Introuvable", 404}));
  // These three calls go by the status alone: an empty body, an array and a string all count as
  // success.
  for (const char* body : {"", "[1]", "\"x\""}) {
    srv.on("PUT", "/api/playlists/p", Reply::json(body));
    srv.on("DELETE", "/api/playlists/p/tracks/t", Reply::json(body));
    EXPECT_TRUE(api->rename_playlist("p", "N").ok());
    EXPECT_TRUE(api->update_playlist("p", "N", "D").ok());
    EXPECT_TRUE(api->remove_from_playlist("p", "t").ok());
  }

  // Only a text "url" in an object counts. For the other rows share_playlist succeeds without a
  // value, while share_queue, which has no optional to return, gives an empty string.
  struct Share {
    const char* body;
    std::optional<std::string> url;
  } shares[] = {{R"({"url":"https://s/p"})", "https://s/p"}, {R"({"url":5})", std::nullopt},
                {"{}", std::nullopt}, {R"(["https://s/p"])", std::nullopt}};
  for (const auto& c : shares) {
    srv.on("POST", "/api/playlists/p/share", Reply::json(c.body));
    srv.on("POST", "/api/queue-shares", Reply::json(c.body));
    EXPECT_EQ(api->share_playlist("p").value(), c.url) << c.body;
    EXPECT_EQ(api->share_queue({}).value(), c.url.value_or("")) << c.body;
  }
}

TEST_F(ApiLibrary, SmartPlaylists) {
  srv.on("GET", "/api/smart-playlists", Reply::json(R"({"items":[]})"));
  EXPECT_TRUE(api->smart_playlists()->empty());
  // A null "rules" drops s2, but a missing one does not drop s3. Two entries remain, so index 1 is
  // s3, whose "count" of 4 is read into trackCount.
  srv.on("GET", "/api/smart-playlists", Reply::json(R"([
      {"id":"s1","rules":{"source":"liked","sort":"recent","limit":10}},
      {"id":"s2","rules":null},
      {"id":"s3","count":4}])"));
  auto list = api->smart_playlists();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].rules.source, "liked");
  EXPECT_EQ((*list)[1].trackCount, 4);

  // One body serves all three routes, and each check reads a different part of it: the id, the
  // name and the tracks.
  const char* good = R"({"id":"s9","name":"S","tracks":[{"id":"t"}]})";
  srv.on("POST", "/api/smart-playlists", Reply::json(good));
  srv.on("PUT", "/api/smart-playlists/s9", Reply::json(good));
  srv.on("GET", "/api/smart-playlists/s9/tracks", Reply::json(good));
  // Creation returns an optional inside a result, hence the two dereferences. The other two calls
  // return the playlist directly.
  EXPECT_EQ((*api->create_smart_playlist("S", rules()))->id, "s9");
  EXPECT_EQ(api->update_smart_playlist("s9", "S", rules())->name, "S");
  EXPECT_EQ(api->smart_playlist_tracks("s9")->tracks.size(), 1u);

  // The same empty body now has three outcomes: creation succeeds without a value, the update
  // fails without a log line, and the track list fails with one.
  srv.on("POST", "/api/smart-playlists", Reply::json(""));
  srv.on("PUT", "/api/smart-playlists/s9", Reply::json(""));
  srv.on("GET", "/api/smart-playlists/s9/tracks", Reply::json(""));
  auto created = api->create_smart_playlist("S", rules());
  ASSERT_TRUE(created.ok());  // created: the caller refreshes the list
  EXPECT_FALSE(created->has_value());
  EXPECT_EQ(api->update_smart_playlist("s9", "S", rules()).error(), kUnexpectedError);
  // This must run before smart_playlist_tracks is called, since that call writes the very text
  // searched for here.
  EXPECT_EQ(log_text().find("Lecture de"), std::string::npos);
  EXPECT_EQ(api->smart_playlist_tracks("s9").error(), kUnexpectedError);
  EXPECT_EQ(log_count("Lecture de /api/smart-playlists/s9/tracks impossible"), 1u);

  srv.on("DELETE", "/api/smart-playlists/s9", Reply::json(""));
  EXPECT_TRUE(api->delete_smart_playlist("s9").ok());
}

TEST_F(ApiLibrary, ExportState) {
  struct Case {
    const char* body;
    // A numeric status, or a reply with no status and a negative total, reads as no job instead of
    // an error.
    std::optional<std::string> status;  // none: no job to show
  } cases[] = {{"", std::nullopt},
               {R"({"status":5})", std::nullopt},
               {R"({"status":"running","done":3,"total":10})", "running"},
               {R"({"total":-1})", std::nullopt}};
  // Asking for the state and starting an export share a path and read the reply by the same rules,
  // so each body is served to both.
  for (const auto& c : cases) {
    srv.on("GET", "/api/library/export", Reply::json(c.body));
    srv.on("POST", "/api/library/export", Reply::json(c.body));
    auto got = api->library_export();
    auto started = api->start_library_export("opus");
    ASSERT_TRUE(got.ok() && started.ok()) << c.body;
    EXPECT_EQ(got->has_value(), c.status.has_value()) << c.body;
    EXPECT_EQ(started->has_value(), c.status.has_value()) << c.body;
    if (c.status && got->has_value()) {
      EXPECT_EQ((*got)->status, *c.status);
      EXPECT_EQ((*got)->done, 3u);
      EXPECT_EQ((*got)->total, 10u);
      // The body has no "skipped" field, and the value falls back to 0.
      EXPECT_EQ((*got)->skipped, 0u);
    }
  }
  // Unreadable export replies stay out of the log, unlike those of the dislikes above.
  EXPECT_EQ(log_text().find("Lecture de"), std::string::npos);
  srv.on("POST", "/api/library/export", Reply::json(R"({"error":"Déjà en cours"})", 409));
  EXPECT_EQ(api->start_library_export("mp3").error(), (ApiError{"Déjà en cours", 409}));
}

// --- Archive download -------------------------------------------------------------------------

class ApiExportDownload : public ApiLibrary {
 protected:
  std::string dest() const { return dir_ / "bibliotheque.zip"; }
  // The suffix is added after the full name, giving "bibliotheque.zip.part" in the same folder as
  // the archive.
  std::string part() const { return dir_ / "bibliotheque.zip.part"; }
  // With no vector the callback is still passed and simply discards the fractions. The lambda
  // keeps a bare pointer, so the vector must outlive the download.
  om::Result<om::Unit, std::string> download(std::vector<float>* calls = nullptr) {
    return api->download_library_export(dest(), [calls](float f) {
      if (calls) calls->push_back(f);
    });
  }
  // Byte i is (31 * i + 7) modulo 256, so the data starts 7, 38, 69. As 31 is odd, each run of 256
  // bytes holds every value once, zero included, so treating the body as text or stopping at a
  // zero byte would show in the comparison.
  static std::string archive(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
    return s;
  }
};

TEST_F(ApiExportDownload, SavesThroughThePartFile) {
  const std::string body = archive(300000);
  srv.on("GET", "/api/library/export/download",
         [&](const testing_support::Request&) {
           // The .part file exists while the body is being written, never the archive.
           EXPECT_FALSE(fs::exists(dest()));
           Reply r = Reply::text(body, 200, "application/zip");
           r.chunk = 65536;
           return r;
         });
  // The stale file is longer than the new body on purpose. If it were written over without being
  // cut, 200000 of its 500000 bytes would remain at the end and the comparison with body would
  // fail.
  testing_support::write_all(part(), std::string(500000, 'x'));  // stale: truncated and reused
  std::vector<float> calls;
  auto r = download(&calls);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing_support::read_all(dest()), body);
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_TRUE(calls.empty());  // a fast transfer reports nothing

  auto req = only_request();
  EXPECT_EQ(req.header("accept"), "*/*");
  EXPECT_EQ(req.header("authorization"), "Bearer jeton");
  EXPECT_FALSE(req.header("accept-encoding").has_value());  // lengths compare like with like
}

TEST_F(ApiExportDownload, ProgressIsThrottledAndGrows) {
  Reply r = Reply::text(archive(40000), 200, "application/zip");
  // 40000 bytes in chunks of 4000 make ten chunks. With 100 ms for each, the transfer lasts long
  // enough for several reports.
  r.chunk = 4000;
  r.chunk_delay_ms = 100;  // about one second in all
  srv.on("GET", "/api/library/export/download", r);
  std::vector<float> calls;
  // The clock starts before the download and stops after it, so elapsed is never shorter than the
  // transfer. An elapsed time of 1010 ms allows 1010 / 251 = 4 reports, as the division rounds
  // down.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(download(&calls).ok());
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_GE(calls.size(), 1u);
  // At most one report per 251 ms of transfer.
  EXPECT_LE(calls.size(), static_cast<std::size_t>(elapsed.count() / 251));
  // Each fraction lies above 0 and at most at 1. Two equal values in a row are accepted, a step
  // back is not.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_GT(calls[i], 0.0f);
    EXPECT_LE(calls[i], 1.0f);
    if (i > 0) {
      EXPECT_GE(calls[i], calls[i - 1]);
    }
  }

  // Without an announced length there is no fraction to give.
  r.chunked = true;
  srv.on("GET", "/api/library/export/download", r);
  // Without this the reports of the first download would still be in the vector and the check for
  // an empty one would fail.
  calls.clear();
  ASSERT_TRUE(download(&calls).ok());
  EXPECT_TRUE(calls.empty());
  // The archive of the first download is already in place. The size shows that it was replaced and
  // not appended to, which would give 80000.
  EXPECT_EQ(fs::file_size(dest()), 40000u);
}

TEST_F(ApiExportDownload, EmptyArchive) {
  // An archive of zero bytes is a success and still produces the file. With a length of zero there
  // is no fraction to report.
  srv.on("GET", "/api/library/export/download", Reply::text("", 200, "application/zip"));
  std::vector<float> calls;
  ASSERT_TRUE(download(&calls).ok());
  EXPECT_TRUE(fs::exists(dest()));
  EXPECT_EQ(fs::file_size(dest()), 0u);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ApiExportDownload, FailuresLeaveNoArchive) {
  // The error is matched by its beginning only, because the text after "interrompu : " is left
  // open. The status rows use the download's own wording: 404 ignores the "x" in the body, and 401
  // gives the general server error instead of the session message.
  struct Case {
    std::string what;
    Reply reply;
    std::string error;  // the start of the text
  };
  // The announced length is 200000 but the connection drops after 70000 bytes, so the shortfall
  // can be seen by comparing lengths.
  Reply cut = Reply::text(archive(200000), 200, "application/zip");
  cut.drop_after = 70000;
  cut.chunk = 10000;
  // Copied after drop_after and chunk are set, so it breaks at the same point. A chunked reply
  // announces no length to compare with, and the break is reported as an interruption.
  Reply cut_chunked = cut;
  cut_chunked.chunked = true;
  std::vector<Case> cases = {
      {"404", Reply::json(R"({"error":"x"})", 404), "Aucune archive prête"},
      {"401", Reply::json("{}", 401), "Erreur du serveur (401)"},
      {"503", Reply::json("{}", 503), "Erreur du serveur (503)"},
      {"closed before its length", cut, "Téléchargement incomplet"},
      {"cut chunked", cut_chunked, "Téléchargement interrompu : "},
  };
  for (const auto& c : cases) {
    srv.on("GET", "/api/library/export/download", c.reply);
    auto r = download();
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.what << ": " << r.error();
    // Both names are checked after every row: the cut transfers have bytes to write before they
    // fail, and the partial file must be gone as well.
    EXPECT_FALSE(fs::exists(dest())) << c.what;
    EXPECT_FALSE(fs::exists(part())) << c.what;
  }

  // Stopping the server comes last because every row above needs it running.
  srv.stop();
  auto r = download();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Serveur injoignable (Connection Failed)");
}

TEST_F(ApiExportDownload, FileSystemErrors) {
  srv.on("GET", "/api/library/export/download", Reply::text("zip", 200, "application/zip"));
  // No folder to create the .part file in: said in our words, not the system's English.
  auto r = api->download_library_export(dir_ / "absent/x.zip", nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "fichier ou dossier introuvable");

  // The archive cannot take the place of a folder: the .part file stays.
  fs::create_directories(dest());
  // A file inside the folder keeps it from being empty, so it cannot be cleared away as an empty
  // directory would be.
  testing_support::write_all(dest() + "/occupe", "x");
  r = download();
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  // The download itself was complete, so the full body is still there under the partial name after
  // the final step failed.
  EXPECT_EQ(testing_support::read_all(part()), "zip");

  // A link where the partial file goes is not written through: the user's file it leads to
  // keeps its bytes, the link stays.
  fs::remove_all(dest());
  // The previous case left a real file at this path, and create_symlink would throw if it were
  // still there. Removing the folder at dest() matters too, since the last check of this case
  // expects nothing at that path.
  fs::remove(part());
  testing_support::write_all(dir_ / "notes.txt", "mes notes");
  fs::create_symlink(dir_ / "notes.txt", part());
  r = download();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "ce n'est pas un fichier ordinaire");
  EXPECT_EQ(testing_support::read_all(dir_ / "notes.txt"), "mes notes");
  // is_symlink looks at the link itself and does not follow it, so it would notice the link being
  // replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(part()));
  EXPECT_FALSE(fs::exists(dest()));
  // Removes the link and not the file it points to.
  fs::remove(part());

  // A file name without an extension gets one.
  r = api->download_library_export(dir_ / "archive", nullptr);
  // The finished file sits at the bare name "archive", with nothing added to it. Passing nullptr
  // as the callback is accepted for a download that runs to its end.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing_support::read_all(dir_ / "archive"), "zip");
}

}  // namespace
