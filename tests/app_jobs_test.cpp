// The job runner: a job or a part that cannot start fails as itself and is never left counted,
// parts never outlive their call, jobs that wait for their parts finish with every worker
// taken, refreshes of one thing merge, floods of asks are answered on a bounded number of
// threads, a slow service is never asked more than the flight cap at once whatever its pace,
// and work nobody wants is cancelled at once (against a loopback service, as it counts).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "app/app.hpp"
#include "app/job_runner.hpp"
#include "base/blocking.hpp"
#include "base/platform.hpp"
#include "support/app_fakes.hpp"
#include "support/held.hpp"
#include "support/test_server.hpp"

// While armed on a thread, that thread's nth allocation from then fails, once. The
// replacements pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
thread_local long t_fail_in = 0;
bool fails_now() { return t_fail_in > 0 && --t_fail_in == 0; }
}  // namespace

void* operator new(std::size_t n) {
  if (fails_now()) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return fails_now() ? nullptr : std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace testing_support;
using namespace std::chrono_literals;
using api::Json;

namespace {

// A door the test opens: what waits behind it waits until then.
struct Door {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock<std::mutex> g(mu);
    cv.wait(g, [&] { return open; });
  }
  void let_through() {
    {
      std::lock_guard<std::mutex> g(mu);
      open = true;
    }
    cv.notify_all();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Memory running out while starting

TEST(JobRunner, AJobThatCannotStartFailsAsAJobAndIsNotLeftCounted) {
  // Every allocation of the start in turn fails: the job then either runs or is told it failed,
  // once, and the count of jobs in flight comes back to nothing either way.
  int refused = 0;
  for (long nth = 1;; ++nth) {
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto told = std::make_shared<std::atomic<int>>(0);
    auto words = std::make_shared<std::string>();
    std::function<void()> body = [ran] { ++*ran; };
    std::function<void(std::string)> failed = [told, words](std::string w) {
      *words = std::move(w);
      ++*told;
    };
    bool started = false;
    t_fail_in = nth;
    try {
      started = app::start_job("job", std::move(body), std::move(failed));
    } catch (const std::bad_alloc&) {
      t_fail_in = 0;
      ADD_FAILURE() << "start_job threw at allocation " << nth;
      continue;
    }
    const bool reached = t_fail_in == 0;
    t_fail_in = 0;
    ASSERT_TRUE(wait_until([&] { return app::jobs_in_flight() == 0; })) << "allocation " << nth;
    EXPECT_EQ(*ran + *told, 1) << "allocation " << nth;
    EXPECT_EQ(started, *ran == 1) << "allocation " << nth;
    if (!started) {
      ++refused;
      EXPECT_EQ(*words, "Opération impossible : mémoire insuffisante");
    }
    if (!reached) break;  // the whole start went through: every allocation was tried
    ASSERT_LT(nth, 200);
  }
  EXPECT_GT(refused, 0);
}

TEST(JobRunner, MemoryRunningOutWhileStartingPartsFailsThosePartsAndWaitsForTheRest) {
  // Each part borrows the caller's locals and takes a while; whichever allocation of the start
  // fails, no part is still running when the call is over, and a part that did not run holds
  // the words the user is told.
  for (long nth = 1;; ++nth) {
    std::array<std::atomic<int>, 3> ran{}, ended{};
    std::atomic<int> borrowed{0};  // a local of the caller the parts write to
    auto part = [&](int i) {
      return [&, i] {
        ran[i] = 1;
        std::this_thread::sleep_for(20ms);  // the part's own slow work
        ++borrowed;
        ended[i] = 1;
      };
    };
    std::vector<std::function<void()>> parts{part(0), part(1), part(2)};
    std::optional<std::vector<std::optional<std::string>>> lost;
    t_fail_in = nth;
    try {
      lost = app::run_together("part", std::move(parts));
    } catch (const std::bad_alloc&) {
    }
    const bool reached = t_fail_in == 0;
    t_fail_in = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ended[i].load(), ran[i].load()) << "allocation " << nth << ", part " << i;
    if (lost) {
      ASSERT_EQ(lost->size(), 3u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((*lost)[i].has_value(), ran[i] == 0) << "allocation " << nth << ", part " << i;
        if ((*lost)[i]) {
          EXPECT_EQ(*(*lost)[i], "Opération impossible : mémoire insuffisante");
        }
      }
    } else {
      // Thrown: only before anything started.
      EXPECT_EQ(ran[0] + ran[1] + ran[2], 0) << "allocation " << nth;
    }
    if (!reached) break;
    ASSERT_LT(nth, 400);
  }
  EXPECT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
}

// ---------------------------------------------------------------------------------------------
// The pool

TEST(JobRunner, JobsWaitingForTheirPartsFinishWithEveryWorkerTaken) {
  // Twice as many jobs as workers, each running three parts together; the first ones hold
  // every worker before any asks for its parts, so no part can find a free worker.
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    int inside = 0, finished = 0;
    std::atomic<int> parts{0};
  };
  auto s = std::make_shared<Shared>();
  const int workers = app::job_workers();
  const int n = 2 * workers;
  for (int j = 0; j < n; ++j)
    ASSERT_TRUE(app::start_job("parent", [s, workers] {
      {
        std::unique_lock<std::mutex> g(s->mu);
        ++s->inside;
        s->cv.notify_all();
        s->cv.wait_for(g, kWaitLimit, [&] { return s->inside >= workers; });
      }
      auto part = [s] { ++s->parts; };
      const auto lost = app::run_together("part", {part, part, part});
      for (const auto& l : lost) EXPECT_FALSE(l);
      std::lock_guard<std::mutex> g(s->mu);
      ++s->finished;
      s->cv.notify_all();
    }));
  std::unique_lock<std::mutex> g(s->mu);
  ASSERT_TRUE(s->cv.wait_for(g, kWaitLimit, [&] { return s->finished == n; })) << s->finished << " of " << n;
  EXPECT_EQ(s->parts, 3 * n);
}

TEST(JobRunner, RefreshesOfOneThingRunOneAtATimeWithOneWaiting) {
  // The first refresh is held while a hundred more are asked: one more runs after it, the
  // newest; a job of another key, or of none, is not merged.
  struct Shared {
    Door door;
    std::mutex mu;
    std::vector<int> ran;
    std::atomic<int> running{0}, most{0};
  };
  auto s = std::make_shared<Shared>();
  auto refresh = [s](int i) {
    return [s, i] {
      const int now = ++s->running;
      if (now > s->most) s->most = now;
      if (i == 0) s->door.wait();
      {
        std::lock_guard<std::mutex> g(s->mu);
        s->ran.push_back(i);
      }
      --s->running;
    };
  };
  ASSERT_TRUE(app::start_job("job", refresh(0), {}, "playlists"));
  ASSERT_TRUE(wait_until([&] { return s->running == 1; }));
  for (int i = 1; i <= 100; ++i) ASSERT_TRUE(app::start_job("job", refresh(i), {}, "playlists"));
  auto other = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(app::start_job("job", [other] { ++*other; }, {}, "liked"));
  ASSERT_TRUE(app::start_job("job", [other] { ++*other; }));
  ASSERT_TRUE(app::start_job("job", [other] { ++*other; }));
  ASSERT_TRUE(wait_until([&] { return *other == 3; }));  // not held behind the first refresh
  s->door.let_through();
  ASSERT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
  std::lock_guard<std::mutex> g(s->mu);
  EXPECT_EQ(s->ran, (std::vector<int>{0, 100}));
  EXPECT_EQ(s->most, 1);
}

// ---------------------------------------------------------------------------------------------
// Floods against the service

namespace {

class Flood : public ServedApp {
 protected:
  // These floods answer quickly, well within the wait that sets a worker aside: what bounds
  // their threads is the queue and the merging.
  void SetUp() override {
    ServedApp::SetUp();
    a->login.user = signed_in_user();
  }
  // The routes of slow() answer once the test opens this, however long it takes to ask.
  void TearDown() override {
    sent->let_through();
    ServedApp::TearDown();
  }
  // A route that answers `body` after a while once `sent` is open, and notes how many of its
  // requests were being answered at once at most.
  void slow(const std::string& path, std::string body, std::chrono::milliseconds after) {
    auto st = std::make_shared<Concurrency>();
    busy[path] = st;
    srv.on("GET", path, [st, body, after, door = sent](const Request&) {
      const int now = ++st->now;
      for (int m = st->most; now > m && !st->most.compare_exchange_weak(m, now);) {
      }
      door->wait();
      std::this_thread::sleep_for(after);  // the service's own slowness
      --st->now;
      return Reply::json(body);
    });
  }
  // Ticks until every job has answered, noting the most threads seen meanwhile.
  bool answered_all(int& most_threads) {
    int quiet = 0;
    return wait_until([&] {
      const bool idle = app::jobs_in_flight() == 0;
      a->tick();
      most_threads = std::max(most_threads, threads_now());
      quiet = idle && app::jobs_in_flight() == 0 ? quiet + 1 : 0;
      return quiet >= 2;
    });
  }
  bool until_played(const std::string& id, int& most_threads) {
    return wait_until([&] {
      a->tick();
      most_threads = std::max(most_threads, threads_now());
      return !a->playback.queue.empty() && a->playback.queue[0].id == id;
    });
  }
  struct Concurrency {
    std::atomic<int> now{0}, most{0};
  };
  std::map<std::string, std::shared_ptr<Concurrency>> busy;
  std::shared_ptr<Door> sent = std::make_shared<Door>();
};

}  // namespace

TEST_F(Flood, PlaylistUpdatesMergeIntoOneRefreshRunningAndOneWaiting) {
  const char* lists[] = {"/api/liked", "/api/playlists", "/api/liked-albums", "/api/pinned-artists"};
  for (const char* p : lists) slow(p, p == lists[1] ? R"([{"id":"p1","name":"Été"}])" : "[]", 100ms);
  srv.on("GET", "/api/playlists/collaborative", Reply::json("[]"));
  srv.on("GET", "/api/playlists/followed", Reply::json("[]"));
  const int before = threads_now();
  // The first refreshes are answered once every message is in, however long sending them
  // takes: the rest of them can only merge into the one waiting.
  for (int i = 0; i < 3000; ++i) a->on_device_message(Json{{"type", "playlist-updated"}});
  sent->let_through();
  int most = before;
  ASSERT_TRUE(answered_all(most));
  EXPECT_LE(most - before, app::job_workers() + 4);
  for (const char* p : lists) {
    EXPECT_GE(srv.count("GET", p), 1u) << p;
    EXPECT_LE(srv.count("GET", p), 2u) << p;
    EXPECT_EQ(busy[p]->most, 1) << p;
  }
  ASSERT_EQ(a->library.playlists.size(), 1u);
  EXPECT_EQ(a->library.playlists[0].name, "Été");
}

TEST_F(Flood, AFloodOfDeepLinksPlaysTheNewestOnTheUsualWorkers) {
  // Each link supersedes the one before: the older lookups are dropped or cancelled, none is
  // asked twice, and the newest is asked and played.
  srv.on_prefix("GET", "/api/track-info/", [](const Request& r) {
    std::this_thread::sleep_for(5ms);  // the service's own slowness
    const std::string id = r.path.substr(std::string("/api/track-info/").size());
    return Reply::json(R"({"id":")" + id + R"(","title":"Titre )" + id + R"(","artist":"A"})");
  });
  constexpr int kLinks = 1000;
  const int before = threads_now();
  for (int i = 0; i < kLinks; ++i) links.send("onmira://track/t" + std::to_string(i));
  int most = before;
  ASSERT_TRUE(until_played("t" + std::to_string(kLinks - 1), most));
  ASSERT_TRUE(answered_all(most));
  EXPECT_LE(most - before, app::job_workers() + 4) << "workers " << app::job_threads();
  std::map<std::string, int> asked;
  for (const auto& r : srv.requests())
    if (r.path.rfind("/api/track-info/", 0) == 0) ++asked[r.path];
  EXPECT_EQ(asked["/api/track-info/t" + std::to_string(kLinks - 1)], 1);
  for (const auto& [path, n] : asked) EXPECT_EQ(n, 1) << path;
  ASSERT_EQ(a->playback.queue.size(), 1u);
  EXPECT_EQ(toast().rfind("Titre introuvable", 0), std::string::npos);
  EXPECT_EQ(toast().rfind("Opération impossible", 0), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Waiting jobs

namespace {

// A loopback service whose /stall route holds every request until the test lets them through,
// and whose /api/settings answers at once.
struct StallingService {
  explicit StallingService(std::size_t at_once) : srv(at_once) {
    srv.on("GET", "/stall", stall.handler());
    srv.on("PUT", "/api/settings", Reply::json("{}"));
  }
  int held() const { return stall.held(); }
  void let_through() { stall.let_through(); }
  // A job body asking for the stalled route.
  std::function<void()> stalled() const {
    return [url = srv.url("/stall")] { (void)api::Api::create()->call("GET", url); };
  }
  TestServer srv;
  HeldReplies stall;  // let through before the server stops
};

// Whether the condition comes to hold within `ceiling`: a bound on how soon it must, where
// a plain wait for it is wait_until.
bool within(std::chrono::milliseconds ceiling, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + ceiling;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Events in the order they happened, from any thread.
struct Journal {
  std::mutex mu;
  std::vector<std::string> events;
  void note(std::string e) {
    std::lock_guard<std::mutex> g(mu);
    events.push_back(std::move(e));
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> g(mu);
    return events;
  }
  // Where the event stands, or -1.
  int at(const std::string& e) {
    std::lock_guard<std::mutex> g(mu);
    auto it = std::find(events.begin(), events.end(), e);
    return it == events.end() ? -1 : static_cast<int>(it - events.begin());
  }
};

}  // namespace

TEST(JobRunner, WorkersWaitingOnRepliesThatNeverComeLeaveWhatGoesFirstAndTheNewestAsk) {
  // As many jobs as the runner lets out wait on replies that never come, and five times as many
  // wait behind them, all of one group. The quit save goes first; once the group is cancelled a
  // new job runs at once, and a delayed job in its time.
  const int n = app::job_workers();
  const int cap = app::job_flight_cap();
  StallingService service(8 * n);
  auto journal = std::make_shared<Journal>();
  auto stalled = [&](int i) {
    return [journal, i, ask = service.stalled()] {
      journal->note("stalled " + std::to_string(i));
      ask();
    };
  };
  const int stalls = 6 * cap;
  for (int i = 0; i < stalls; ++i)
    ASSERT_TRUE(app::start_job("stalled", stalled(i), {}, {}, app::JobTurn{.group = "old"}));
  ASSERT_TRUE(wait_until([&] { return service.held() >= cap; }));

  // The save at quit: ahead of the stalled jobs still queued.
  ASSERT_TRUE(app::start_job(
      "save",
      [journal, url = service.srv.url("/api/settings")] {
        journal->note("save");
        (void)api::Api::create()->call("PUT", url, Json{{"session", Json::object()}});
      },
      {}, {}, app::JobTurn{.first = true}));
  EXPECT_TRUE(within(scaled_time(2s), [&] { return service.srv.count("PUT", "/api/settings") == 1; }));
  const auto asked = std::chrono::steady_clock::now();
  std::atomic<long long> delayed_after_ms{-1};
  ASSERT_TRUE(app::start_job(
      "delayed",
      [journal, asked, &delayed_after_ms] {
        journal->note("delayed");
        delayed_after_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
      },
      {}, {}, app::JobTurn{.after = 300ms}));
  app::cancel_jobs("old");
  ASSERT_TRUE(app::start_job("new", [journal] { journal->note("new"); }));
  EXPECT_TRUE(within(scaled_time(1s), [&] { return journal->at("new") >= 0; }));
  EXPECT_TRUE(wait_until([&] { return journal->at("delayed") >= 0; }));
  EXPECT_GE(delayed_after_ms.load(), 300) << "the delayed job ran before its time";
  EXPECT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
  // The queued ones never ran, the stalled ones ended with their transfers.
  EXPECT_EQ(journal->at("stalled " + std::to_string(stalls - 1)), -1);
  EXPECT_EQ(service.held(), cap);
  service.let_through();
}

TEST(JobRunner, DelayedJobsTakeNoWorkerUntilDueAndKeepTheirOrder) {
  // All workers but one are held; three times as many delayed jobs as workers are asked, then
  // a sooner one, then a job at once: the last runs first on the one worker left, then the
  // delayed ones in the order of their due times, those of one time in the order asked, and
  // no thread is added for them.
  const int n = app::job_workers();
  const int idle_before = app::job_threads();  // workers an earlier test left, idle
  auto door = std::make_shared<Door>();
  for (int i = 0; i + 1 < n; ++i) ASSERT_TRUE(app::start_job("busy", [door] { door->wait(); }));
  auto journal = std::make_shared<Journal>();
  std::vector<std::string> want{"now", "sooner"};
  for (int i = 0; i < 3 * n; ++i) {
    const std::string e = "later " + std::to_string(i);
    want.push_back(e);
    ASSERT_TRUE(app::start_job("later", [journal, e] { journal->note(e); }, {}, {}, app::JobTurn{.after = 600ms}));
  }
  ASSERT_TRUE(app::start_job("sooner", [journal] { journal->note("sooner"); }, {}, {}, app::JobTurn{.after = 300ms}));
  ASSERT_TRUE(app::start_job("now", [journal] { journal->note("now"); }));
  EXPECT_TRUE(wait_until([&] { return journal->all().size() == want.size(); }));
  EXPECT_LE(app::job_threads(), std::max(n, idle_before));
  door->let_through();
  ASSERT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
  EXPECT_EQ(journal->all(), want);
}

TEST(JobRunner, WorkersWaitingBesideABusyOneStandAsideAndLeaveTheJobsTheirTime) {
  // Forty jobs of a 150 ms transfer each (a quick reply: no worker stands aside for it), on
  // the usual workers, as the server counts them; then again with all workers but one waiting
  // on replies that never come: those stand aside, and the forty take no longer than half as
  // much again.
  const int n = app::job_workers();
  StallingService service(4 * n + 64);
  auto at_once = std::make_shared<std::atomic<int>>(0), most = std::make_shared<std::atomic<int>>(0);
  service.srv.on("GET", "/slow", [at_once, most](const Request&) {
    const int now = ++*at_once;
    for (int m = *most; now > m && !most->compare_exchange_weak(m, now);) {
    }
    std::this_thread::sleep_for(150ms);
    --*at_once;
    return Reply::json("{}");
  });
  auto forty = [&] {
    const auto start = std::chrono::steady_clock::now();
    auto ended = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 40; ++i)
      EXPECT_TRUE(app::start_job("slow", [ended, url = service.srv.url("/slow")] {
        (void)api::Api::create()->call("GET", url);
        ++*ended;
      }));
    EXPECT_TRUE(wait_until([&] { return *ended == 40; }));
    return std::chrono::steady_clock::now() - start;
  };
  const auto alone = forty();
  EXPECT_LE(most->load(), n) << "a quick reply added a worker";
  EXPECT_GE(alone, 150ms * ((40 + n - 1) / n));
  for (int i = 0; i + 1 < n; ++i) ASSERT_TRUE(app::start_job("stalled", service.stalled()));
  EXPECT_TRUE(wait_until([&] { return app::jobs_waiting() == n - 1; }));
  *most = 0;
  const auto beside = forty();
  EXPECT_LE(most->load(), n);
  EXPECT_LT(beside, alone * 3 / 2) << std::chrono::duration_cast<std::chrono::milliseconds>(alone).count() << " ms alone";
  service.let_through();
  ASSERT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
}

TEST(JobRunner, NoFloodOfWaitingJobsPassesTheFlightCapAndWhatGoesFirstStillRuns) {
  // More jobs waiting on something outside than the cap: workers stand aside one at a time up
  // to it and no further, the rest wait their turn; a job that goes first still runs at once.
  const int cap = app::job_flight_cap();
  const int workers = app::job_workers();
  auto door = std::make_shared<Door>();
  const int before = threads_now();
  const int idle_before = app::job_threads();  // workers an earlier test left, idle
  for (int i = 0; i < cap + 40; ++i)
    ASSERT_TRUE(app::start_job("waiting", [door] {
      const blocking::Scope waiting;
      door->wait();
    }));
  int most = before;
  EXPECT_TRUE(wait_until([&] {
    most = std::max(most, threads_now());
    return app::jobs_waiting() >= cap - workers;
  })) << app::jobs_waiting() << " waiting";
  EXPECT_EQ(app::jobs_waiting(), cap - workers);
  EXPECT_LE(app::job_threads(), std::max(cap, idle_before));
  EXPECT_GE(app::job_threads(), cap);
  auto first = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(app::start_job("first", [first] { *first = true; }, {}, {}, app::JobTurn{.first = true}));
  EXPECT_TRUE(within(scaled_time(1s), [&] { return first->load(); }));

  // Once the waits end, the workers there are take the rest: no thread is added for them.
  door->let_through();
  ASSERT_TRUE(wait_until([&] {
    most = std::max(most, threads_now());
    return app::jobs_in_flight() == 0;
  }));
  EXPECT_LE(most - before, cap + 2) << "the workers, the one for the job first and the clock";
}

TEST(JobRunner, AnIdleWorkerEndsAndClosesItsConnections) {
  StallingService service(8);
  service.srv.on("GET", "/quick", Reply::json("{}"));
  // The sockets of this process, the server's included.
  auto sockets = [] {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const auto target = std::filesystem::read_symlink(e.path(), ec);
      if (!ec && target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
  };
  ASSERT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
  app::set_job_idle_limit(200ms);
  ASSERT_TRUE(wait_until([] { return app::job_threads() == 0; }));
  const int before = sockets();
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(app::start_job("quick", [url = service.srv.url("/quick")] { (void)api::Api::create()->call("GET", url); }));
  ASSERT_TRUE(wait_until([&] { return service.srv.count("GET", "/quick") == 4 && app::jobs_in_flight() == 0; }));
  EXPECT_TRUE(wait_until([&] { return app::job_threads() == 0 && sockets() <= before; }))
      << app::job_threads() << " workers, " << sockets() - before << " more sockets";
  app::set_job_idle_limit(std::chrono::minutes(1));
}

// ---------------------------------------------------------------------------------------------
// A slow service, and work nobody wants any more

namespace {

// A route that answers after `pace`, counting the requests it answers at once at most.
struct Paced {
  Paced(TestServer& srv, const std::string& path, std::chrono::milliseconds pace) {
    srv.on("GET", path, [s = s, pace](const Request&) {
      const int now = ++s->now;
      for (int m = s->most; now > m && !s->most.compare_exchange_weak(m, now);) {
      }
      std::this_thread::sleep_for(pace);  // the service's own pace
      --s->now;
      ++s->answered;
      return Reply::json("{}");
    });
  }
  struct State {
    std::atomic<int> now{0}, most{0}, answered{0};
  };
  std::shared_ptr<State> s = std::make_shared<State>();
};

}  // namespace

class PacedService : public testing::TestWithParam<int> {};

TEST_P(PacedService, IsNeverAskedMoreThanTheFlightCapWhateverItsPace) {
  // A thousand jobs against a service that takes its time over each reply: however slow, it is
  // never asked more than the cap at once, on no more threads; a reply quicker than the wait
  // that sets a worker aside keeps to the usual workers. Once a wave of replies came, the rest
  // of the flood is cancelled.
  const auto pace = std::chrono::milliseconds(GetParam());
  TestServer srv(1100);
  Paced paced(srv, "/paced", pace);
  const int before = threads_now();
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(app::start_job(
        "paced", [url = srv.url("/paced")] { (void)api::Api::create()->call("GET", url); }, {}, {},
        app::JobTurn{.group = "flood"}));
  int most_threads = before;
  EXPECT_TRUE(wait_until([&] {
    most_threads = std::max(most_threads, threads_now());
    return paced.s->answered >= 2 * app::job_workers();
  }));
  app::cancel_jobs("flood");
  ASSERT_TRUE(wait_until([&] {
    most_threads = std::max(most_threads, threads_now());
    return app::jobs_in_flight() == 0;
  }));
  // The workers making progress, and as many set aside at most.
  const int bound = pace < 200ms ? app::job_workers() : 2 * app::job_workers();
  EXPECT_LE(paced.s->most.load(), bound);
  EXPECT_LE(paced.s->most.load(), app::job_flight_cap());
  EXPECT_GE(paced.s->most.load(), app::job_workers());
  EXPECT_LE(most_threads - before, 2 * bound);
}

INSTANTIATE_TEST_SUITE_P(Paces, PacedService, testing::Values(150, 250, 400, 2000),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "ms"; });

TEST(JobRunner, QuickJobsBesideStalledOnesKeepToTheUsualWorkers) {
  // Twenty replies never come, then two thousand come in 5 ms each: the stalled ones stand
  // aside, the quick ones take the workers in turn, and the threads stay within twice the
  // workers.
  const int n = app::job_workers();
  StallingService service(256);
  Paced quick(service.srv, "/quick", 5ms);
  ASSERT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
  const int idle = app::job_threads();  // workers an earlier test left, idle
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(app::start_job("stalled", service.stalled()));
  ASSERT_TRUE(wait_until([&] { return service.held() == 20; }));
  int most = app::job_threads();
  for (int i = 0; i < 2000; ++i)
    ASSERT_TRUE(app::start_job("quick", [url = service.srv.url("/quick")] { (void)api::Api::create()->call("GET", url); }));
  EXPECT_TRUE(wait_until([&] {
    most = std::max(most, app::job_threads());
    return quick.s->answered == 2000;
  }));
  EXPECT_LE(most, std::max(idle, 2 * n));
  service.let_through();
  ASSERT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
}

TEST(JobRunner, ANewerJobOfAScopeCancelsTheOlderOnesAndACancelledGroupGoes) {
  // Jobs of one scope whose replies never come: each newer one cancels the older ones, which
  // close their connections (as the server sees it) or never run; the newest runs at once.
  // A cancelled group's write in flight goes on, its reads end; what goes first stays.
  const int n = app::job_workers();
  StallingService service(8 * n);
  service.srv.on("PUT", "/write", [](const Request&) {
    std::this_thread::sleep_for(600ms);
    return Reply::json("{}");
  });
  ASSERT_TRUE(wait_until([] { return app::jobs_in_flight() == 0; }));
  auto ran = std::make_shared<std::atomic<int>>(0);
  auto told = std::make_shared<std::atomic<int>>(0);
  auto stalled = [&] {
    return [ran, ask = service.stalled()] {
      ++*ran;
      ask();
    };
  };
  for (int i = 0; i < n; ++i)
    ASSERT_TRUE(app::start_job("stalled", stalled(), [told](std::string) { ++*told; }, {}, app::JobTurn{.group = "old"}));
  ASSERT_TRUE(wait_until([&] { return service.held() == n; }));
  // A write of the group and more reads behind it: the stalled ones stand aside for them.
  auto wrote = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(app::start_job(
      "write",
      [wrote, url = service.srv.url("/write")] {
        if (api::Api::create()->call("PUT", url, Json::object()).ok()) ++*wrote;
      },
      {}, {}, app::JobTurn{.group = "old"}));
  for (int i = 0; i < 4 * n; ++i)
    ASSERT_TRUE(app::start_job("stalled", stalled(), [told](std::string) { ++*told; }, {}, app::JobTurn{.group = "old"}));
  ASSERT_TRUE(wait_until([&] { return service.srv.count("PUT", "/write") == 1 && service.held() == 2 * n - 1; }));
  const int started = ran->load();
  const auto asked = std::chrono::steady_clock::now();
  app::cancel_jobs("old");
  EXPECT_TRUE(wait_until([&] { return tcp_connections(service.srv.port(), "08") >= 2 * n - 1; }));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, scaled_time(500ms)) << "the cancelled transfers took their time";
  EXPECT_TRUE(wait_until([&] { return app::jobs_in_flight() == 0; }));
  EXPECT_EQ(ran->load(), started) << "a cancelled job that waited ran";
  EXPECT_EQ(told->load(), 0) << "a cancelled job's failure was told";
  EXPECT_EQ(wrote->load(), 1) << "a cancelled job's write did not go on";

  // Scopes: each newer job supersedes the ones before.
  auto newest = std::make_shared<std::atomic<bool>>(false);
  const int held = service.held();
  const int closed = tcp_connections(service.srv.port(), "08");
  for (int i = 0; i < 3 * n; ++i)
    ASSERT_TRUE(app::start_job("stalled", stalled(), {}, {}, app::JobTurn{.scope = "page"}));
  ASSERT_TRUE(wait_until([&] { return service.held() > held; }));
  const auto newer = std::chrono::steady_clock::now();
  ASSERT_TRUE(app::start_job("newest", [newest] { *newest = true; }, {}, {}, app::JobTurn{.scope = "page"}));
  EXPECT_TRUE(wait_until([&] { return newest->load(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - newer, scaled_time(250ms));
  EXPECT_TRUE(wait_until([&] { return app::jobs_in_flight() == 0; }));
  EXPECT_TRUE(wait_until([&] { return tcp_connections(service.srv.port(), "08") - closed == service.held() - held; }))
      << tcp_connections(service.srv.port(), "08") - closed << " closed of " << service.held() - held;
  service.let_through();
}

TEST(JobRunner, AProgramStartedKeepsTheOpenFileLimitTheClientStartedWith) {
  // The soft limit below the hard one, as systems start programs: the runner does not raise it,
  // so a program started afterwards has it too.
  rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max <= 1024) GTEST_SKIP() << "hard limit " << lim.rlim_max;
  lim.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lim), 0);
  auto ran = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(app::start_job("job", [ran] { *ran = true; }));
  ASSERT_TRUE(wait_until([&] { return ran->load(); }));
  EXPECT_LE(app::job_flight_cap(), 2 * app::job_workers());
  const auto out = platform::run_output({"sh", "-c", "ulimit -Sn"});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "1024\n");
}
