#pragma once
// Fixture of the endpoint tests: a service client pointed at a loopback test server, a log
// file of its own, and small readers of what the server received.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/api.hpp"
#include "base/applog.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

namespace testing_support {

class ApiFixture : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    // The logger keeps the file of its first start for the whole process: every test of the
    // process logs into one directory, and each reads only what was written after its start.
    static TempDir logs;
    env_.set("XDG_DATA_HOME", logs.path());
    applog::init(false);
    log_start_ = read_all(applog::log_path()).size();
    api = api::Api::create();
    api->set_token(std::string("jeton"));
  }

  // What this test logged so far.
  std::string log_text() const { return read_all(applog::log_path()).substr(log_start_); }
  std::size_t log_count(const std::string& needle) const {
    std::string s = log_text();
    std::size_t n = 0;
    for (auto at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
    return n;
  }
  // The body of the only request the server got, parsed.
  api::Json sent_json() const {
    auto reqs = srv.requests();
    EXPECT_EQ(reqs.size(), 1u);
    if (reqs.empty()) return nullptr;
    return api::Json::parse(reqs.back().body, nullptr, false);
  }
  Request only_request() const {
    auto reqs = srv.requests();
    EXPECT_EQ(reqs.size(), 1u);
    return reqs.empty() ? Request{} : reqs.back();
  }

  // One endpoint call and the request it must send.
  struct Shape {
    std::string what;
    std::function<void(const api::Api&)> call;
    std::string method;
    std::string target;               // path and query, as sent
    std::optional<api::Json> body;    // none: no JSON body (an empty one for POST and PUT)
  };
  // Runs each call against a server answering `reply` to everything and checks the request.
  void expect_shapes(const std::vector<Shape>& shapes, const std::string& reply = "null") {
    for (const char* m : {"GET", "POST", "PUT", "DELETE"})
      srv.on_prefix(m, "/", [reply](const Request&) { return Reply::json(reply); });
    for (const auto& s : shapes) {
      srv.clear();
      s.call(*api);
      auto req = only_request();
      SCOPED_TRACE(s.what);
      EXPECT_EQ(req.method, s.method);
      EXPECT_EQ(req.target, s.target);
      EXPECT_EQ(req.header("accept"), "application/json");
      EXPECT_EQ(req.header("authorization"), "Bearer jeton");
      if (s.body) {
        EXPECT_EQ(req.header("content-type"), "application/json");
        EXPECT_EQ(api::Json::parse(req.body, nullptr, false), *s.body);
        EXPECT_EQ(req.body, api::to_body(*s.body));  // compact, keys in order
      } else {
        EXPECT_EQ(req.body, "");
        EXPECT_FALSE(req.header("content-type").has_value());
        const bool sends_body = s.method == "POST" || s.method == "PUT";
        EXPECT_EQ(req.header("content-length"),
                  sends_body ? std::optional<std::string>("0") : std::nullopt);
      }
    }
  }

  TestServer srv;
  std::shared_ptr<api::Api> api;

 private:
  std::size_t log_start_ = 0;
};

inline const api::ApiError kUnexpectedError{api::kUnexpected, 0};

// A track read from its JSON text.
inline models::Track track(const char* json) {
  return models::Track::from_json(api::Json::parse(json)).value();
}

}  // namespace testing_support
