// The client against a service whose replies to some requests never finish: with every worker
// waiting on one, a track link and an album page are still answered as soon as their own
// replies come, the save at quit and the sign-out request go out at once with the token they
// were asked with, a new account's loads do not wait behind the last account's, and a flood of
// refreshes stays under the thread cap and leaves a client that answers once the stall ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/app.hpp"
#include "app/job_count.hpp"
#include "support/app_fakes.hpp"
#include "support/held.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
using api::Json;

namespace {

Reply track_reply(const Request& r) {
  const std::string id = r.path.substr(std::string("/api/track-info/").size());
  return Reply::json(R"({"id":")" + id + R"(","title":"Titre )" + id + R"(","artist":"A"})");
}

// The service answers at once but for the track links whose id begins with "x", and whatever
// a test holds besides; the App is signed in with "tok-1" and plays one track.
class Stalled : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    srv.on("PUT", "/api/settings", Reply::json("{}"));
    srv.on("POST", "/api/auth/logout", Reply::json("{}"));
    srv.on_prefix("GET", "/api/track-info/", [h = held.handler(Reply::json("{}", 503))](const Request& r) {
      return r.path.rfind("/api/track-info/x", 0) == 0 ? h(r) : track_reply(r);
    });
    a = make();
    a->prefs.autoplay = false;
    a->login.user = signed_in_user();
    a->api->set_token("tok-1");
    a->playback.queue = {queues::tr("t0")};
    a->playback.queue_index = 0;
  }
  // The held replies end before the App and the server go.
  void TearDown() override { held.let_through(); }

  // Sends that many links whose track-info never comes, and waits until every worker holds one.
  void stall_links(int n) {
    for (int i = 0; i < n; ++i) links.send("onmira://track/x" + std::to_string(i));
    ASSERT_TRUE(until([&] { return held.held() >= std::min(n, app::job_workers()); }));
  }
  bool until(const std::function<bool()>& done) { return tick_until(*a, done); }
  std::optional<Request> seen(const std::string& method, const std::string& path) {
    std::optional<Request> out;
    for (auto& r : srv.requests())
      if (r.method == method && r.path == path) out = r;
    return out;
  }

  TestServer srv{192};
  HeldReplies held;
  std::unique_ptr<app::App> a;
};

}  // namespace

TEST_F(Stalled, ALinkAndAPageAreAnsweredBesideStalledLinks) {
  srv.on("GET", "/api/album/al-1", Reply::json(R"({"id":"al-1","name":"Été","tracks":[]})"));
  stall_links(30);
  links.send("onmira://track/t1");
  a->navigate(app::Page::album("al-1"));
  // Both answered while every stalled reply is still held.
  EXPECT_TRUE(until([&] { return !a->playback.queue.empty() && a->playback.queue[0].id == "t1"; }));
  EXPECT_TRUE(until([&] {
    auto it = a->library.album_pages.find("al-1");
    return it != a->library.album_pages.end() && it->second.is_ready();
  }));
  EXPECT_EQ(srv.count("GET", "/api/track-info/t1"), 1u);
  EXPECT_EQ(srv.count("GET", "/api/album/al-1"), 1u);
}

TEST_F(Stalled, QuittingSendsTheSessionAtOnceAndEndsInTime) {
  stall_links(40);
  const auto start = std::chrono::steady_clock::now();
  a->shut_down();
  const auto took = std::chrono::steady_clock::now() - start;
  const auto put = seen("PUT", "/api/settings");
  ASSERT_TRUE(put) << "the session save was not sent before the window closed";
  EXPECT_EQ(put->header("authorization"), std::optional<std::string>("Bearer tok-1"));
  EXPECT_EQ(body_of(*put)["session"]["track"]["id"], "t0");
  EXPECT_LT(took, 3500ms);
}

TEST_F(Stalled, SigningOutSendsTheSaveAndTheLogoutWithTheirToken) {
  stall_links(40);
  a->logout();
  EXPECT_FALSE(a->login.user);
  ASSERT_TRUE(until([&] { return seen("POST", "/api/auth/logout").has_value(); }));
  EXPECT_EQ(seen("POST", "/api/auth/logout")->header("authorization"), std::optional<std::string>("Bearer tok-1"));
  const auto put = seen("PUT", "/api/settings");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->header("authorization"), std::optional<std::string>("Bearer tok-1"));
  EXPECT_EQ(body_of(*put)["session"]["track"]["id"], "t0");
}

TEST_F(Stalled, ANewAccountsLoadsDoNotWaitBehindTheLastAccounts) {
  // The first account's liked tracks never come; the next account's are asked and shown.
  srv.on("GET", "/api/liked", [h = held.handler(Reply::json("[]"))](const Request& r) {
    if (r.header("authorization") == std::optional<std::string>("Bearer tok-1")) return h(r);
    return Reply::json(R"([{"id":"b1","title":"Titre b1","artist":"A"}])");
  });
  a->load_liked();
  ASSERT_TRUE(until([&] { return held.held() == 1; }));
  a->logout();
  a->signed_in("tok-2", signed_in_user("u2"));
  EXPECT_TRUE(until([&] { return a->library.liked.size() == 1; }));
  EXPECT_EQ(srv.count("GET", "/api/liked"), 2u);
}

TEST_F(Stalled, AFloodWithEveryPathStalledStaysUnderTheCapAndTheClientAnswersAfterwards) {
  for (const char* m : {"GET", "POST", "PUT"}) srv.on_prefix(m, "/", held.handler(Reply::json("[]")));
  srv.on_prefix("GET", "/api/track-info/", held.handler(track_reply));
  const int before = threads_now();
  int most = before;
  for (int i = 0; i < 20000; ++i) {
    a->on_device_message(Json{{"type", "playlist-updated"}});
    if (i % 1000 == 0) {
      a->tick();
      most = std::max(most, threads_now());
    }
  }
  // The library's lists are asked once each and held, however many asks came.
  EXPECT_TRUE(until([&] {
    most = std::max(most, threads_now());
    return held.held() >= 4;
  }));
  EXPECT_LT(most - before, app::job_thread_cap());
  for (const char* p : {"/api/liked", "/api/playlists", "/api/liked-albums", "/api/pinned-artists"})
    EXPECT_EQ(srv.count("GET", p), 1u) << p;

  held.let_through();
  links.send("onmira://track/t9");
  EXPECT_TRUE(until([&] {
    most = std::max(most, threads_now());
    return !a->playback.queue.empty() && a->playback.queue[0].id == "t9";
  }));
  EXPECT_LT(most - before, app::job_thread_cap());
}
