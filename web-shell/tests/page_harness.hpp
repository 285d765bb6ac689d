#pragma once
// A real web view inside the test process, on pages served by the test's own server, which
// stands in for the service (ONMIRA_ORIGIN points at it). The GTK loop turns until what the
// test waits for has happened; pages post what they saw to /report.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/test_env.hpp"
#include "support/test_server.hpp"
#include "webview.hpp"

namespace page_harness {

// What a test waits for a condition by default, in milliseconds (kWaitLimit): generous for a
// loaded machine, and it ends as soon as the condition holds.
inline constexpr int kWaitMs = std::chrono::milliseconds(testing_support::kWaitLimit).count();

// Turns the main loop until `done` or the time-out; the final value of `done`.
inline bool Spin(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return done();
}

// Lets the loop run for a while.
inline void SpinFor(int ms) {
  Spin([] { return false; }, ms);
}

// GLib reads the home, configuration, data and runtime folders once per process: the tests of
// one program share one such folder, emptied before each test, or the second test's folders
// would be ignored for the first one's (removed by then).
inline testing_support::TempDir& ProcessDir() {
  static testing_support::TempDir dir;
  return dir;
}
inline void EmptyProcessDir() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ProcessDir().path(), ec))
    std::filesystem::remove_all(e.path(), ec);
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OM_NEED_DISPLAY();
    EmptyProcessDir();
    for (const char* d : {"home", "config", "data", "run"}) g_mkdir_with_parents((dir_ / d).c_str(), 0700);
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("XDG_DATA_HOME", dir_ / "data");
    env_.set("XDG_RUNTIME_DIR", dir_ / "run");
    env_.set("ONMIRA_ORIGIN", server_.origin());
    server_.on("POST", "/report", testing_support::Reply::text("ok"));
    view_ = webview::Webview::create();
    ASSERT_TRUE(view_);
  }
  void TearDown() override { view_.reset(); }

  // Serves `html` at `path` on the service's stand-in and opens it.
  void Open(const std::string& path, const std::string& html) {
    server_.on("GET", path, testing_support::Reply::text(html, 200, "text/html; charset=utf-8"));
    view_->navigate(server_.url(path));
  }
  std::string Report() {
    auto r = server_.last("/report");
    return r ? r->body : "";
  }
  // Waits for the page's report.
  std::string AwaitReport(int timeout_ms = kWaitMs) {
    Spin([&] { return !Report().empty(); }, timeout_ms);
    return Report();
  }
  std::string config(const std::string& rel) const { return dir_ / ("config/on-mira/" + rel); }

  testing_support::TempDir& dir_ = ProcessDir();
  testing_support::ScopedEnv env_;
  testing_support::TestServer server_;
  std::unique_ptr<webview::Webview> view_;
};

// The page's side: report(value) posts it as JSON; each step below is awaited in order.
inline const char* kReportJs =
    "function report(v){return fetch('/report',{method:'POST',body:JSON.stringify(v)});}"
    "async function settle(p){try{return {ok:await p};}catch(e){return {err:e};}}";

}  // namespace page_harness
