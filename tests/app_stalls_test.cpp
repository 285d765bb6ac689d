// The client against a service whose replies to some requests never finish, or trickle: with
// hundreds to thousands of them asked, the older track links and album pages are cancelled
// (their connections closed, as the server sees) and the newest is asked at once and
// answered, under the usual open-file limits too; the save at quit and the sign-out's requests
// go out at once with the token they were asked with and no frame waits; the account's work
// goes with it at sign-out and the next sign-in is asked at once; and a flood of refreshes
// stays on a few workers and in memory, and leaves a client that answers once the stall ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <sys/resource.h>

#include "app/app.hpp"
#include "app/job_runner.hpp"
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

// Replies that trickle a byte every 0.9 s and never end, until the test ends them: the
// transport's low-speed limit never cuts them.
class Trickles {
 public:
  Trickles() = default;
  Trickles(const Trickles&) = delete;
  ~Trickles() { end(); }
  Reply reply() const {
    Reply r;
    r.chunked = true;
    r.body = "{";
    r.pieces = [s = s_](std::size_t) {
      std::unique_lock<std::mutex> g(s->mu);
      return s->cv.wait_for(g, 900ms, [&] { return s->over; }) ? std::string() : std::string(" ");
    };
    return r;
  }
  void end() {
    {
      std::lock_guard<std::mutex> g(s_->mu);
      s_->over = true;
    }
    s_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool over = false;
  };
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

// The service answers at once but for the track links whose id begins with "x", held or
// trickling, and whatever a test holds besides; the App is signed in with "tok-1" and plays
// one track.
class Stalled : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    srv.on("PUT", "/api/settings", Reply::json("{}"));
    srv.on("POST", "/api/auth/logout", Reply::json("{}"));
    srv.on_prefix("GET", "/api/track-info/",
                  [h = held.handler(Reply::json("{}", 503)), t = trickles.reply(), n = stalled_asked,
                   trickle = trickling](const Request& r) {
                    if (r.path.rfind("/api/track-info/x", 0) != 0) return track_reply(r);
                    ++*n;
                    return *trickle ? t : h(r);
                  });
    a = make();
    a->prefs.autoplay = false;
    a->login.user = signed_in_user();
    a->api->set_token("tok-1");
    a->playback.queue = {queues::tr("t0")};
    a->playback.queue_index = 0;
  }
  // The held replies end before the App and the server go.
  void TearDown() override {
    held.let_through();
    trickles.end();
  }

  // Sends that many links whose track-info never comes (or trickles), and waits until the
  // newest is asked: each supersedes the ones before.
  void stall_links(int n, bool trickle = false) {
    *trickling = trickle;
    for (int i = 0; i < n; ++i) links.send("onmira://track/x" + std::to_string(i));
    ASSERT_TRUE(until([&] { return srv.count("GET", "/api/track-info/x" + std::to_string(n - 1)) == 1; }));
  }
  // Asks that many track lookups of the account whose replies never come (or trickle), none
  // superseding another, and waits until as many as the runner lets out are asked.
  void stall_jobs(int n, bool trickle = false) {
    *trickling = trickle;
    for (int i = 0; i < n; ++i)
      a->run<api::ApiResult<models::Track>>(
          [id = "x" + std::to_string(i)](const app::Handles& h) { return h.api->track_info(id); },
          [](app::App&, api::ApiResult<models::Track>) {});
    ASSERT_TRUE(all_stalled(std::min(n, app::job_flight_cap())));
  }
  // The stalled requests whose connection the client closed, as the server sees them: held in
  // their handler, their socket closed at the other end.
  int stalled_closed() { return tcp_connections(srv.port(), "08"); }
  bool all_stalled(int n) { return until([&] { return *stalled_asked >= n; }); }
  bool until(const std::function<bool()>& done) { return tick_until(*a, done); }
  std::optional<Request> seen(const std::string& method, const std::string& path) {
    std::optional<Request> out;
    for (auto& r : srv.requests())
      if (r.method == method && r.path == path) out = r;
    return out;
  }

  // Room for the thousand stalled replies and the client's other requests.
  TestServer srv{1100};
  HeldReplies held;
  Trickles trickles;
  std::shared_ptr<std::atomic<int>> stalled_asked = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> trickling = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<app::App> a;
};

struct Stall {
  const char* name;
  int links;
  bool trickle;
};
void PrintTo(const Stall& s, std::ostream* os) { *os << s.name; }
const Stall kStalls[] = {{"100 stalled", 100, false},
                         {"300 stalled", 300, false},
                         {"1000 stalled", 1000, false},
                         {"300 trickling", 300, true}};
const Stall kAtTheOldCap[] = {{"300 stalled", 300, false}, {"300 trickling", 300, true}};

std::string stall_name(const testing::TestParamInfo<Stall>& i) {
  std::string n = i.param.name;
  std::replace(n.begin(), n.end(), ' ', '_');
  return n;
}

class StalledBy : public Stalled, public testing::WithParamInterface<Stall> {};

using Clock = std::chrono::steady_clock;

}  // namespace

TEST_P(StalledBy, ALinkAndAPageAreAskedAtOnceAndAnswered) {
  srv.on("GET", "/api/album/al-1", Reply::json(R"({"id":"al-1","name":"Été","tracks":[]})"));
  const int before = threads_now();
  int most = before;
  stall_links(GetParam().links, GetParam().trickle);
  const auto asked = Clock::now();
  links.send("onmira://track/t1");
  a->navigate(app::Page::album("al-1"));
  // Both answered while every stalled reply is still held.
  EXPECT_TRUE(until([&] {
    most = std::max(most, threads_now());
    return !a->playback.queue.empty() && a->playback.queue[0].id == "t1";
  }));
  EXPECT_TRUE(until([&] {
    auto it = a->library.album_pages.find("al-1");
    return it != a->library.album_pages.end() && it->second.is_ready();
  }));
  for (const char* path : {"/api/track-info/t1", "/api/album/al-1"}) {
    const auto r = seen("GET", path);
    ASSERT_TRUE(r) << path;
    EXPECT_LT(r->at - asked, scaled_time(1000ms)) << path;
    EXPECT_EQ(srv.count("GET", path), 1u) << path;
  }
  // The superseded lookups were cancelled: a trickling reply's connection is gone, a held one's
  // is closed at the client's end.
  EXPECT_GE(*stalled_asked, 1);
  EXPECT_TRUE(until([&] { return app::jobs_in_flight() == 0; }));
  if (!GetParam().trickle) {
    EXPECT_TRUE(until([&] { return stalled_closed() == *stalled_asked; }));
  }
  EXPECT_LE(most - before, app::job_flight_cap() + 2) << "the workers, one for a job first and the clock";
  EXPECT_LT(private_mib(), 200 * kMemoryScale);
}
INSTANTIATE_TEST_SUITE_P(Replies, StalledBy, testing::ValuesIn(kStalls), stall_name);

class StalledAtTheOldCap : public StalledBy {};

TEST_P(StalledAtTheOldCap, QuittingSendsTheSessionAtOnceAndEndsInTime) {
  stall_jobs(GetParam().links, GetParam().trickle);
  const auto start = Clock::now();
  a->shut_down();
  const auto took = Clock::now() - start;
  const auto put = seen("PUT", "/api/settings");
  ASSERT_TRUE(put) << "the session save was not sent before the window closed";
  EXPECT_LT(put->at - start, scaled_time(500ms));
  EXPECT_EQ(put->header("authorization"), std::optional<std::string>("Bearer tok-1"));
  EXPECT_EQ(body_of(*put)["session"]["track"]["id"], "t0");
  EXPECT_LT(took, scaled_time(3s));
}

TEST_P(StalledAtTheOldCap, SigningOutSendsTheSaveAndTheLogoutAtOnceWithoutAFrameWaiting) {
  stall_jobs(GetParam().links, GetParam().trickle);
  const auto start = Clock::now();
  a->logout();
  auto longest = Clock::now() - start;
  EXPECT_FALSE(a->login.user);
  ASSERT_TRUE(until([&] {
    const auto t = Clock::now();
    a->tick();
    longest = std::max(longest, Clock::now() - t);
    return seen("POST", "/api/auth/logout") && seen("PUT", "/api/settings");
  }));
  EXPECT_LT(longest, scaled_time(100ms));
  const auto put = seen("PUT", "/api/settings");
  const auto out = seen("POST", "/api/auth/logout");
  for (const auto& r : {*put, *out}) {
    EXPECT_LT(r.at - start, scaled_time(500ms)) << r.path;
    EXPECT_EQ(r.header("authorization"), std::optional<std::string>("Bearer tok-1")) << r.path;
  }
  EXPECT_EQ(body_of(*put)["session"]["track"]["id"], "t0");
}

INSTANTIATE_TEST_SUITE_P(Replies, StalledAtTheOldCap, testing::ValuesIn(kAtTheOldCap), stall_name);

TEST_F(Stalled, SigningOutWhileTheSaveStallsFreezesNothingAndTheLogoutFollows) {
  // The token ends with the sign-out request: it waits for the save, 3 s at most, on its own
  // worker.
  srv.on("PUT", "/api/settings", held.handler());
  const auto start = Clock::now();
  a->logout();
  EXPECT_LT(Clock::now() - start, scaled_time(100ms));
  ASSERT_TRUE(until([&] { return seen("POST", "/api/auth/logout").has_value(); }));
  const auto out = seen("POST", "/api/auth/logout");
  EXPECT_EQ(out->header("authorization"), std::optional<std::string>("Bearer tok-1"));
  EXPECT_GE(out->at - start, 2900ms) << "the logout went before the save ended";
  EXPECT_LT(out->at - start, 3000ms + scaled_time(500ms));
  EXPECT_EQ(held.held(), 1);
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
  // Four refreshes, each with one more waiting: the workers they hold, no more.
  EXPECT_LE(most - before, 4 + 2) << "the four refreshes, the clock and one spare";
  EXPECT_LT(private_mib(), 200 * kMemoryScale);
  for (const char* p : {"/api/liked", "/api/playlists", "/api/liked-albums", "/api/pinned-artists"})
    EXPECT_EQ(srv.count("GET", p), 1u) << p;

  held.let_through();
  links.send("onmira://track/t9");
  EXPECT_TRUE(until([&] {
    most = std::max(most, threads_now());
    return !a->playback.queue.empty() && a->playback.queue[0].id == "t9";
  }));
  EXPECT_LE(most - before, app::job_workers() + 2);
}

TEST_F(Stalled, QuittingRightAfterSigningOutWaitsForTheLogoutWhileTheSaveStalls) {
  // The sign-out request waits for the save; the window closing does not: it sends the
  // sign-out at once and waits for it, all within 3 s.
  srv.on("PUT", "/api/settings", held.handler());
  a->logout();
  const auto start = Clock::now();
  a->shut_down();
  const auto took = Clock::now() - start;
  const auto out = seen("POST", "/api/auth/logout");
  ASSERT_TRUE(out) << "the window closed before the sign-out was sent";
  EXPECT_EQ(out->header("authorization"), std::optional<std::string>("Bearer tok-1"));
  EXPECT_LT(took, 3000ms + scaled_time(500ms));
}

TEST_F(Stalled, AlbumPagesLeftAreCancelledAndTheLastOneLoadsAtOnce) {
  // Three hundred album pages opened one after another, each stalling; the page left cancels
  // what it asked, and the one that answers loads at once.
  srv.on_prefix("GET", "/api/album/", [h = held.handler(Reply::json("{}", 503))](const Request& r) {
    if (r.path == "/api/album/al-1") return Reply::json(R"({"id":"al-1","name":"Été","tracks":[]})");
    return h(r);
  });
  for (int i = 0; i < 300; ++i) {
    a->navigate(app::Page::album("s" + std::to_string(i)));
    a->tick();
  }
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/album/s299") == 1; }));
  const auto asked = Clock::now();
  a->navigate(app::Page::album("al-1"));
  EXPECT_TRUE(until([&] {
    auto it = a->library.album_pages.find("al-1");
    return it != a->library.album_pages.end() && it->second.is_ready();
  }));
  const auto r = seen("GET", "/api/album/al-1");
  ASSERT_TRUE(r);
  EXPECT_LT(r->at - asked, scaled_time(1000ms));
  EXPECT_TRUE(until([&] { return app::jobs_in_flight() == 0; }));
  EXPECT_GE(held.held(), 1);
  EXPECT_TRUE(until([&] { return stalled_closed() == held.held(); })) << "a page left still waits on its reply";
  // A page opened again is asked again.
  const std::size_t before = srv.count("GET", "/api/album/s7");
  a->navigate(app::Page::album("s7"));
  EXPECT_TRUE(until([&] { return srv.count("GET", "/api/album/s7") == before + 1; }));
}

TEST_F(Stalled, SigningOutBesideThousandsOfStallsLetsTheNextSignInGoAtOnce) {
  // Four thousand of the account's lookups stall or wait their turn; at sign-out they are
  // cancelled (none goes out afterwards), and the next sign-in is asked at once.
  srv.on("POST", "/api/auth/token",
         Reply::json(R"({"token":"tok-2","user":{"id":"u2","username":"deux","email":"b@example.org"}})"));
  stall_jobs(4000);
  const auto out = Clock::now();
  a->logout();
  a->login.identifier = "b@example.org";
  a->login.password = "secret";
  a->login_with_password();
  ASSERT_TRUE(until([&] { return seen("POST", "/api/auth/token").has_value(); }));
  EXPECT_LT(seen("POST", "/api/auth/token")->at - out, scaled_time(1000ms));
  EXPECT_TRUE(until([&] { return a->login.user && a->login.user->id == "u2"; }));
  EXPECT_TRUE(until([&] { return stalled_closed() == *stalled_asked; })) << stalled_closed() << " of " << *stalled_asked;
  for (const auto& r : srv.requests())
    if (r.path.rfind("/api/track-info/x", 0) == 0) {
      EXPECT_LT(r.at, out) << r.path << " went out after the sign-out";
    }
}

// The open-file limits systems start programs with: the client keeps within them, the session
// save at quit included. The hard limit only goes down: the larger one is tried first.
class StalledUnderALimit : public Stalled, public testing::WithParamInterface<rlim_t> {
 protected:
  void SetUp() override {
    const rlimit lim{GetParam(), GetParam()};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lim), 0);
    Stalled::SetUp();
  }
};

TEST_P(StalledUnderALimit, AThousandStalledLinksLeaveTheNextLinkAndTheQuitSave) {
  stall_links(1000);
  const auto asked = Clock::now();
  links.send("onmira://track/t1");
  EXPECT_TRUE(until([&] { return !a->playback.queue.empty() && a->playback.queue[0].id == "t1"; }));
  const auto r = seen("GET", "/api/track-info/t1");
  ASSERT_TRUE(r);
  EXPECT_LT(r->at - asked, scaled_time(1000ms));
  EXPECT_TRUE(until([&] { return app::jobs_in_flight() == 0 && stalled_closed() == *stalled_asked; }));
  const auto start = Clock::now();
  a->shut_down();
  EXPECT_LT(Clock::now() - start, scaled_time(3s));
  const auto put = seen("PUT", "/api/settings");
  ASSERT_TRUE(put) << "no session save at quit";
  EXPECT_EQ(body_of(*put)["session"]["track"]["id"], "t1");
}

INSTANTIATE_TEST_SUITE_P(Limits, StalledUnderALimit, testing::Values(rlim_t{4096}, rlim_t{1024}),
                         [](const testing::TestParamInfo<rlim_t>& i) { return std::to_string(i.param); });
