// Share links against the loopback service: what part of the queue is sent, the toasts, and
// the clipboard text the next frame hands to the toolkit (untouched when no link came).
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/app_fakes.hpp"

using namespace testing_support;
using queues::tr;
using models::Track;

namespace {

// The tests set up the queue or call a share action on the App, wait for the service's answer, and
// then compare the request body, the toast and chrome.clipboard.
class Share : public ServedApp {
 protected:
  // The ids the last queue share sent.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    auto r = srv.last("/api/queue-shares");
    // With no request on record the result is empty, just as for a share sent with no tracks, so a
    // test that must tell the two apart counts the requests.
    if (!r) return out;
    const api::Json body = body_of(*r);
    for (const auto& t : body["tracks"]) out.push_back(t["id"].get<std::string>());
    return out;
  }
};

TEST_F(Share, TheQueueFromTheCurrentEntryWithoutUploadsAndEpisodes) {
  srv.on("POST", "/api/queue-shares", Reply::json(R"({"url":"https://onmira.fr/q/abc"})"));
  Track local = tr("local_7"), pod = tr("ep1"), flagged = tr("x9");
  pod.extra["isPodcast"] = true;
  flagged.extra["local"] = true;
  // Index 1 drops "before". Of the rest, local_7 and pod:2 are recognised by their ids, pod by its
  // isPodcast flag and x9 by its local flag, although the ids ep1 and x9 look ordinary. That
  // leaves now, yt1 and last, in queue order.
  a->playback.queue = {tr("before"), tr("now"), local, tr("yt1"), pod, tr("pod:2"), flagged, tr("last")};
  a->playback.queue_index = 1;
  a->share_queue();
  // The toast holds the link, so it can only appear once the reply has been applied; the clipboard
  // can then be checked without another wait.
  ASSERT_TRUE(toasted("Lien copié · valable 24 h · https://onmira.fr/q/abc"));
  EXPECT_EQ(sent(), (std::vector<std::string>{"now", "yt1", "last"}));
  EXPECT_EQ(a->chrome.clipboard, "https://onmira.fr/q/abc");
  // The whole track goes, in its record's own form.
  EXPECT_EQ(body_of(*srv.last("/api/queue-shares"))["tracks"][0]["title"], "Titre now");
}

TEST_F(Share, AtMostTwoHundredTracks) {
  srv.on("POST", "/api/queue-shares", Reply::json(R"({"url":"/q/x"})"));
  // The sizes sit on both sides of the limit: 250 entries are cut to 200, while 200, 199 and 1 go
  // out whole.
  for (std::size_t n : {250u, 200u, 199u, 1u}) {
    SCOPED_TRACE(n);
    // The route is registered once before the loop, but the wait below expects a count of exactly
    // 1 on every pass, so the requests of the pass before must be forgotten.
    srv.clear();
    a->playback.queue.clear();
    for (std::size_t i = 0; i < n; ++i) a->playback.queue.push_back(tr("t" + std::to_string(i)));
    a->playback.queue_index = 0;
    a->share_queue();
    ASSERT_TRUE(until([&] { return srv.count("POST", "/api/queue-shares") == 1 && a->chrome.clipboard; }));
    EXPECT_EQ(sent().size(), std::min<std::size_t>(n, 200));
    // A link left here would let the next pass stop waiting as soon as its request is counted,
    // before its own reply has been applied.
    a->chrome.clipboard.reset();
  }
}

TEST_F(Share, NothingToShareSendsNothing) {
  a->playback.queue = {tr("a")};
  // The queue holds a track, but without a current entry there is no point to share from, so it
  // counts as empty.
  a->playback.queue_index.reset();
  a->share_queue();
  EXPECT_EQ(toast(), "La file est vide");
  Track pod = tr("p");
  pod.extra["isPodcast"] = true;
  a->playback.queue = {tr("a"), tr("local_1"), pod};
  // "a" lies before the current entry and the two others are an upload and an episode, so
  // filtering leaves nothing.
  a->playback.queue_index = 1;
  // Both halves expect the same text; without this the first toast would satisfy the second check.
  a->chrome.toast.reset();
  a->share_queue();
  EXPECT_EQ(toast(), "La file est vide");
  settle(0);
  EXPECT_EQ(srv.count("POST", "/api/queue-shares"), 0u);
}

// A reply that succeeds without a link, or fails: a toast says so and the clipboard keeps what
// it had.
TEST_F(Share, NoLinkLeavesTheClipboardAlone) {
  struct Case {
    const char* what;
    std::function<void()> start;
    Reply reply;
    std::string path, toast;
  };
  auto pl = [this] { a->share_playlist("p9"); };
  auto q = [this] {
    a->playback.queue = {tr("a")};
    a->playback.queue_index = 0;
    a->share_queue();
  };
  // A success without a link is an error for the queue but not for a playlist, which is shared all
  // the same. Failures show the service's own message in both.
  const Case cases[] = {
      {"queue without url", q, Reply::json(R"({"id":3})"), "/api/queue-shares", "Impossible de créer le lien"},
      {"queue failing", q, Reply::json(R"({"error":"Trop de partages"})", 429), "/api/queue-shares", "Trop de partages"},
      {"playlist without url", pl, Reply::json("{}"), "/api/playlists/p9/share", "Playlist partagée"},
      {"playlist failing", pl, Reply::json(R"({"error":"Introuvable"})", 404), "/api/playlists/p9/share", "Introuvable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    srv.on("POST", c.path, c.reply);
    // Starting each case with no clipboard text and no toast means that whatever is found
    // afterwards comes from this case.
    a->chrome.clipboard.reset();
    a->chrome.toast.reset();
    c.start();
    ASSERT_TRUE(toasted(c.toast));
    EXPECT_FALSE(a->chrome.clipboard);
  }
}

TEST_F(Share, PlaylistLinkAndPrivacy) {
  srv.on("POST", "/api/playlists/p1/share", Reply::json(R"({"url":"https://onmira.fr/s/p1"})"));
  // Sharing and unsharing use the same path; only the method tells them apart.
  srv.on("DELETE", "/api/playlists/p1/share", Reply::json("{}"));
  a->share_playlist("p1");
  ASSERT_TRUE(toasted("Lien copié · valable 24 h · https://onmira.fr/s/p1"));
  EXPECT_EQ(a->chrome.clipboard, "https://onmira.fr/s/p1");
  a->unshare_playlist("p1");
  ASSERT_TRUE(toasted("Playlist privée"));
}

TEST_F(Share, LikedLinkIsMadeAbsolute) {
  struct Case {
    const char* reply;
    int status;
    std::optional<std::string> copied;
  };
  // A relative link gets the service's origin in front and an absolute one is copied as it is. A
  // null, a number, a reply that is no object and a failed status give no link, even when the
  // failed reply carries a url.
  const Case cases[] = {
      {R"({"url":"/liked/abc"})", 200, srv.origin() + "/liked/abc"},
      {R"({"url":"https://onmira.fr/l/1"})", 200, "https://onmira.fr/l/1"},
      {R"({"url":null})", 200, std::nullopt},
      {R"({"url":5})", 200, std::nullopt},
      {R"(["/liked/abc"])", 200, std::nullopt},
      {R"({"error":"Panne","url":"/x"})", 500, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    srv.on("POST", "/api/liked/share", Reply::json(c.reply, c.status));
    a->chrome.clipboard.reset();
    a->chrome.toast.reset();
    a->share_liked();
    ASSERT_TRUE(toasted(c.copied ? "Lien copié" : "Impossible de créer le lien"));
    // Where no link is expected, this compares two empty optionals, so the clipboard must have
    // stayed as the reset left it.
    EXPECT_EQ(a->chrome.clipboard, c.copied);
  }
  EXPECT_EQ(body_of(*srv.last("/api/liked/share")), api::Json::object());
}

}  // namespace
