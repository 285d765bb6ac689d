#pragma once
// Fakes of the three seams of the central state: clocks, window and player, so that tests
// drive time and playback without sleeping. The engine records what the state asked of it.
#include <algorithm>
#include <array>
#include <utility>
#include <chrono>
#include <optional>
#include <string>
#include <initializer_list>
#include <vector>

#include <condition_variable>
#include <mutex>

#include "app/app.hpp"
#include "support/test_app.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"
#include "dj/console/seam.hpp"
#include "ui/toolkit.hpp"

namespace testing_support {

struct FakeClock final : om::Clock {
  app::Instant t{std::chrono::hours(1000)};
  std::int64_t wall = 1'700'000'000'000;
  om::LocalTime lt{12, 0, 0, 3};
  app::Instant now() const override { return t; }
  std::int64_t wall_ms() const override { return wall; }
  om::LocalTime local() const override { return lt; }
  void advance(app::Duration d) {
    t += d;
    wall += std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  }
};

struct FakeWindow final : app::Window {
  app::WindowInfo known;
  std::vector<std::string> viewport;  // the window commands of the mini player, as text
  app::WindowInfo info() const override { return known; }
  void set_maximized(bool on) override { viewport.push_back(on ? "maximized" : "not maximized"); }
  void set_min_inner_size(float w, float h) override {
    viewport.push_back("min " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
  }
  void set_inner_size(float w, float h) override {
    viewport.push_back("size " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
  }
  void set_always_on_top(bool on) override { viewport.push_back(on ? "on top" : "normal"); }
  std::vector<std::chrono::milliseconds> repaints;
  std::vector<app::WindowCmd> commands;
  bool is_minimized = false;
  void repaint_after(std::chrono::milliseconds d) override { repaints.push_back(d); }
  void command(app::WindowCmd c) override { commands.push_back(c); }
  bool minimized() const override { return is_minimized; }
  double input_time() const override { return 0; }
  std::optional<std::chrono::milliseconds> earliest() const {
    if (repaints.empty()) return std::nullopt;
    return *std::min_element(repaints.begin(), repaints.end());
  }
};

struct FakeEngine final : app::Playback {
  struct Load {
    std::string url;
    std::optional<std::string> token;
    bool play = false;
    double start = 0;
    double known = 0;
  };
  audio::Snapshot snap;
  bool is_paused = true;
  float out_volume = -1;
  float crossfade = -1;
  int crossfade_requests = 0;
  bool ready = false;
  bool loads_ready = true;  // false: a load reports loading until the test says otherwise
  bool ended = false;
  int stops = 0;
  std::vector<double> seeks;
  std::vector<Load> loads;
  std::optional<app::EngineSettings> settings;
  std::optional<std::pair<bool, std::array<float, 5>>> eq;
  audio::Snapshot snapshot() override { return snap; }
  bool paused() override { return is_paused; }
  void set_paused(bool p) override {
    is_paused = p;
    snap.playing = !p && snap.status.kind == audio::Status::Kind::Playing;
  }
  void set_volume(float v) override { out_volume = v; }
  void configure(const app::EngineSettings& s) override { settings = s; }
  float speed = 1.0f;
  std::int64_t bass = -1;
  void set_speed(float s) override { speed = s; }
  void set_bass(std::uint32_t b) override { bass = b; }
  void set_eq(bool on, const std::array<float, 5>& gains, bool) override { eq = {on, gains}; }
  void load(const std::string& url, std::optional<std::string> token, bool play, double start,
            double known) override {
    loads.push_back({url, std::move(token), play, start, known});
    snap = audio::Snapshot{};
    snap.status = loads_ready ? audio::Status::playing() : audio::Status::loading();
    snap.position = start;
    snap.duration = known;
    is_paused = !play;
    snap.playing = play;
  }
  void seek(double s) override {
    seeks.push_back(s);
    snap.position = s;
  }
  void stop() override { ++stops; }
  void set_crossfade(float s) override { crossfade = s; }
  void request_crossfade() override { ++crossfade_requests; }
  bool chain_ready() override { return ready; }
  bool take_ended() override { return std::exchange(ended, false); }
  void play(double pos, double dur) {
    snap.status = audio::Status::playing();
    snap.playing = true;
    snap.position = pos;
    snap.duration = dur;
    is_paused = false;
  }
  // The id at the end of the last stream address.
  std::string last_id() const {
    if (loads.empty()) return {};
    std::string u = loads.back().url;
    u = u.substr(u.rfind('/') + 1);
    return u.substr(0, u.find('?'));
  }
};

// A fixture with the three fakes: builds App over them and waits for its jobs' answers.
class AppHarness : public TestEnv {
 protected:
  // Jobs still running call the repaint hook below, which points into this fixture.
  ~AppHarness() override { wait_for_tasks(); }
  void SetUp() override {
    TestEnv::SetUp();
    env_.unset("OM_DEBUG_SHOT");
    // Jobs of tests without a server meet a closed loopback port, never the real service.
    env_.set("ONMIRA_ORIGIN", "http://127.0.0.1:9");
  }
  app::Services services() {
    app::Services s;
    s.clock = clock;
    s.window = &window;
    s.engine = engine;
    s.desktop = false;
    s.toolkit = ui::toolkit_of(toolkit);
    s.console = dj::console();
    // A live channel's thread may still ask for a repaint after the test ended: the hook holds
    // the counter, not the fixture.
    s.repaint = [w = woken] {
      std::lock_guard<std::mutex> g(w->mu);
      ++w->repaints;
      w->cv.notify_all();
    };
    return s;
  }
  std::unique_ptr<app::App> make(std::optional<std::string> link = std::nullopt,
                                 std::optional<app::Services> with = std::nullopt) {
    auto [ltx, lrx] = channel::make<std::string>();
    links = std::move(ltx);
    auto a = app::App::create(with ? std::move(*with) : services(), std::move(link), std::move(lrx));
    // Without stored sessions the start-up import job ends at once; count only later jobs.
    std::unique_lock<std::mutex> g(mu);
    EXPECT_TRUE(cv.wait_for(g, kWaitLimit, [&] { return repaints >= 1; }));
    repaints = 0;
    return a;
  }
  // Waits until `n` jobs in all have asked for their repaint.
  void wait_repaints(int n) {
    std::unique_lock<std::mutex> g(mu);
    ASSERT_TRUE(cv.wait_for(g, kWaitLimit, [&] { return repaints >= n; }));
  }
  int answered() {
    std::lock_guard<std::mutex> g(mu);
    return repaints;
  }
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  FakeWindow window;
  // Given to the App when valid: it then keeps an image cache and makes textures there.
  ui::Context toolkit;
  channel::Sender<std::string> links;
  struct Woken {
    std::mutex mu;
    std::condition_variable cv;
    int repaints = 0;
  };
  std::shared_ptr<Woken> woken = std::make_shared<Woken>();
  std::mutex& mu = woken->mu;
  std::condition_variable& cv = woken->cv;
  int& repaints = woken->repaints;
};

// The account the view tests sign in with: "zoé", under the given id.
inline models::User signed_in_user(std::string id = "u1") {
  models::User u;
  u.id = std::move(id);
  u.username = "zoé";
  return u;
}

// The hits of the user search, none while it has not answered.
inline std::vector<models::PendingRequest> user_hits(const app::App& a) {
  const auto* v = a.social.results.value();
  return v ? *v : std::vector<models::PendingRequest>{};
}
inline app::Loadable<std::vector<models::PendingRequest>> user_hits_of(std::vector<models::PendingRequest> v) {
  return app::Loadable<std::vector<models::PendingRequest>>::ready(std::move(v));
}

// A request's body read as JSON (discarded when it is not).
inline api::Json body_of(const Request& r) { return api::Json::parse(r.body, nullptr, false); }

// The harness with a loopback service whose settings route answers, and an App built in
// SetUp (autoplay off).
class ServedApp : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    srv.on("PUT", "/api/settings", [](const Request&) { return Reply::json("{}"); });
    routes();
    a = make();
    a->prefs.autoplay = false;
  }
  // More routes, before the App starts.
  virtual void routes() {}
  // Waits until `n` jobs have answered in all, then lets the tick apply them.
  void settle(int n) {
    wait_repaints(n);
    a->tick();
  }
  std::vector<Request> requests(const std::string& path) {
    std::vector<Request> out;
    for (auto& r : srv.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // Ticks until the condition holds; false after kWaitLimit.
  bool until(const std::function<bool()>& done) { return tick_until(*a, done); }
  bool until(app::App& app, const std::function<bool()>& done) { return tick_until(app, done); }
  bool all_answered() { return testing_support::all_answered(*a); }
  std::string toast() const { return a->current_toast() ? a->current_toast()->text : ""; }
  bool toasted(const std::string& text) {
    return until([&] { return toast() == text; });
  }
  TestServer srv;
  std::unique_ptr<app::App> a;
};

// Tracks and queues of the state tests, taken in with `using namespace testing_support::queues`
// (kept apart so that tests with their own `tr` keep it).
namespace queues {

// "Titre <id>" by "Artiste" unless a title is given.
inline models::Track tr(const std::string& id, std::string title = "") {
  models::Track t;
  t.id = id;
  t.title = title.empty() ? "Titre " + id : std::move(title);
  t.artist = "Artiste";
  return t;
}

// `tr(id)` lasting `ms` (3 min 20 s unless given).
inline models::Track timed(const std::string& id, std::int64_t ms = 200000) {
  models::Track t = tr(id);
  t.durationMs = ms;
  return t;
}

inline std::vector<models::Track> list(std::initializer_list<const char*> ids) {
  std::vector<models::Track> out;
  for (auto id : ids) out.push_back(tr(id));
  return out;
}

// t0 … t<n-1>.
inline std::vector<models::Track> tracks(int n) {
  std::vector<models::Track> out;
  for (int i = 0; i < n; ++i) out.push_back(tr("t" + std::to_string(i)));
  return out;
}

// The ids, comma-separated.
inline std::string ids(const std::vector<models::Track>& q) {
  std::string s;
  for (auto& t : q) s += (s.empty() ? "" : ",") + t.id;
  return s;
}

// What the client queued on a live channel since the last call, each message parsed.
inline std::vector<api::Json> take_sent(devices::Inbox& inbox) {
  std::vector<api::Json> out;
  while (auto t = inbox.peek()) {
    out.push_back(api::Json::parse(*t));
    inbox.pop();
  }
  return out;
}

}  // namespace queues

// Friends and friend requests of the social tests, taken in with
// `using namespace testing_support::people`.
namespace people {

inline models::Friend friend_of(std::string id, std::string name, bool online = false) {
  models::Friend f;
  f.id = std::move(id);
  f.username = std::move(name);
  f.online = online;
  return f;
}

// A friend request from that account.
inline models::PendingRequest person(std::string id, std::string name) {
  models::PendingRequest r;
  r.id = std::move(id);
  r.username = std::move(name);
  return r;
}

}  // namespace people

}  // namespace testing_support
