// Friend requests against the loopback service: loaded after sign-in, answered with an
// optimistic removal, forgotten at sign-out; failed loads keep the list.
#include <gtest/gtest.h>

#include "app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_app.hpp"

using namespace testing_support;

namespace {

models::PendingRequest request(std::string id) {
  models::PendingRequest r;
  r.id = std::move(id);
  r.username = "n-" + r.id;
  return r;
}

std::vector<std::string> ids(const std::vector<models::PendingRequest>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r.id);
  return out;
}

class Friends : public ServedApp {
 protected:
  void sign_in() {
    models::User u;
    u.id = "me";
    u.username = "zoé";
    a->user = u;
    a->after_login();
  }
};

TEST_F(Friends, SignInLoadsTheRequestsAndSignOutForgetsThem) {
  srv.on("GET", "/api/friends/requests",
         Reply::json(R"([{"id":"u7","username":"léa","profile":{"bio":"x"}},{"id":8,"username":true},
                         "pas un utilisateur"])"));
  srv.on("GET", "/api/friends/activity", Reply::json(R"([{"id":"f1","username":"max"}])"));
  sign_in();
  ASSERT_TRUE(tick_until(*a, [&] { return a->friend_requests.size() == 2 && a->friends.size() == 1; }));
  EXPECT_EQ(a->friend_requests[0].username, "léa");
  EXPECT_EQ(a->friend_requests[1].id, "8");
  EXPECT_EQ(a->friend_requests[1].username, "true");
  a->logout();
  EXPECT_TRUE(a->friend_requests.empty());
  EXPECT_TRUE(a->friends.empty());
}

TEST_F(Friends, RejectRemovesEveryCopyAtOnceAndSaysNothing) {
  srv.on("DELETE", "/api/friends/u2", Reply::json(R"({"error":"Panne"})", 500));
  srv.on("GET", "/api/friends/requests", Reply::json("{}", 503));  // the reload fails: list kept
  a->friend_requests = {request("u2"), request("u3"), request("u2")};
  a->reject_friend("u2");
  EXPECT_EQ(ids(a->friend_requests), (std::vector<std::string>{"u3"}));
  ASSERT_TRUE(tick_until(*a, [&] {
    return srv.count("DELETE", "/api/friends/u2") == 1 && srv.count("GET", "/api/friends/requests") == 1;
  }));
  settle(3);  // the refusal and both reloads have answered
  EXPECT_EQ(ids(a->friend_requests), (std::vector<std::string>{"u3"}));
  EXPECT_FALSE(a->current_toast());
}

TEST_F(Friends, AFailedAcceptShowsTheServiceMessage) {
  srv.on("POST", "/api/friends/accept/u9", Reply::json(R"({"error":"Demande introuvable"})", 404));
  a->friend_requests = {request("u3")};
  a->accept_friend("u9");  // not in the list: nothing removed, still sent
  EXPECT_EQ(ids(a->friend_requests), (std::vector<std::string>{"u3"}));
  ASSERT_TRUE(tick_until(*a, [&] {
    return a->current_toast() && a->current_toast()->text == "Demande introuvable";
  }));
  EXPECT_EQ(srv.count("POST", "/api/friends/accept/u9"), 1u);
}

}  // namespace
