#pragma once
// A fixture that builds the central state the way the window does, without a window, and
// drives its frames until what a test waits for has happened.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/app.hpp"
#include "app/job_runner.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

namespace testing_support {

// Ticks until the condition holds (other jobs may answer in between); false after kWaitLimit.
inline bool tick_until(app::App& a, const std::function<bool()>& done) {
  return wait_until([&] {
    a.tick();
    return done();
  });
}

// Ticks until no job is in flight and every answer sent is applied, answers that start more
// jobs included; false after kWaitLimit. After it, no late answer can change what a test
// asserts.
inline bool all_answered(app::App& a) {
  int quiet = 0;  // ticks in a row with nothing in flight before and after
  return wait_until([&] {
    const bool idle = app::jobs_in_flight() == 0;
    a.tick();
    quiet = idle && app::jobs_in_flight() == 0 ? quiet + 1 : 0;
    return quiet == 2;
  });
}

// Ticks until the service has seen a request of this method and path; the first one's body.
inline std::optional<std::string> sent_body(app::App& a, const TestServer& srv, const std::string& method,
                                            const std::string& path) {
  if (!tick_until(a, [&] { return srv.count(method, path) > 0; })) return std::nullopt;
  for (const auto& r : srv.requests())
    if (r.method == method && r.path == path) return r.body;
  return std::nullopt;
}

class AppEnv : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.unset("OM_DEBUG_SHOT");
  }
  // `services` may carry a clock, a window, an engine or a toolkit context; the repaint is ours.
  std::unique_ptr<app::App> make(app::Services services = {}) {
    auto [ltx, lrx] = channel::make<std::string>();
    links = std::move(ltx);
    services.repaint = [] {};
    return app::App::create(std::move(services), std::nullopt, std::move(lrx));
  }
  bool until(app::App& a, const std::function<bool()>& done) { return tick_until(a, done); }
  bool all_answered(app::App& a) { return testing_support::all_answered(a); }
  channel::Sender<std::string> links;
};

}  // namespace testing_support
