// Friend requests against the loopback service: loaded after sign-in, answered with an
// optimistic removal, forgotten at sign-out; failed loads keep the list.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_app.hpp"

using namespace testing_support;

namespace {

models::PendingRequest request(const std::string& id) { return people::person(id, "n-" + id); }

// Keeps order and duplicates, so a comparison also shows a copy left behind or a changed order.
std::vector<std::string> ids(const std::vector<models::PendingRequest>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r.id);
  return out;
}

class Friends : public ServedApp {
 protected:
  // Sets the user directly and runs the step that follows a login, so no login request is needed.
  void sign_in() {
    a->login.user = signed_in_user("me");
    a->after_login();
  }
};

TEST_F(Friends, SignInLoadsTheRequestsAndSignOutForgetsThem) {
  // Three elements give two requests: the number 8 and the boolean true are turned into text, and
  // the bare string is skipped.
  srv.on("GET", "/api/friends/requests",
         Reply::json(R"([{"id":"u7","username":"léa","profile":{"bio":"x"}},{"id":8,"username":true},
                         "pas un utilisateur"])"));
  srv.on("GET", "/api/friends/activity", Reply::json(R"([{"id":"f1","username":"max"}])"));
  sign_in();
  // The two lists come from separate requests, so the wait asks for both and does not depend on
  // which answers first.
  ASSERT_TRUE(tick_until(*a, [&] { return a->social.requests.size() == 2 && a->social.friends.size() == 1; }));
  EXPECT_EQ(a->social.requests[0].username, "léa");
  EXPECT_EQ(a->social.requests[1].id, "8");
  EXPECT_EQ(a->social.requests[1].username, "true");
  a->logout();
  EXPECT_TRUE(a->social.requests.empty());
  EXPECT_TRUE(a->social.friends.empty());
}

TEST_F(Friends, RejectRemovesEveryCopyAtOnceAndAFailureSaysSo) {
  srv.on("DELETE", "/api/friends/u2", Reply::json(R"({"error":"Panne"})", 500));
  // The reload is refused: the list is kept (an outage would say so in its own toast).
  srv.on("GET", "/api/friends/requests", Reply::json("{}", 403));
  // u2 is there twice, to show that the removal takes out each copy and not just the first match.
  a->social.requests = {request("u2"), request("u3"), request("u2")};
  a->reject_friend("u2");
  // Checked before anything waits for the service: the removal does not depend on the reply.
  EXPECT_EQ(ids(a->social.requests), (std::vector<std::string>{"u3"}));
  // The request will come back with the next load: the user is told the refusal did not go.
  ASSERT_TRUE(toasted("Panne"));
  // The failed DELETE is followed by a reload. Its 403 must not empty the list, which the last
  // check confirms.
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/friends/requests") == 1; }));
  EXPECT_EQ(srv.count("DELETE", "/api/friends/u2"), 1u);
  EXPECT_EQ(ids(a->social.requests), (std::vector<std::string>{"u3"}));
}

TEST_F(Friends, AFailedAcceptShowsTheServiceMessage) {
  srv.on("POST", "/api/friends/accept/u9", Reply::json(R"({"error":"Demande introuvable"})", 404));
  a->social.requests = {request("u3")};
  // The removal and the request are independent: an id the list does not hold still goes to the
  // service, and its 404 message becomes the toast.
  a->accept_friend("u9");  // not in the list: nothing removed, still sent
  EXPECT_EQ(ids(a->social.requests), (std::vector<std::string>{"u3"}));
  ASSERT_TRUE(tick_until(*a, [&] {
    return a->current_toast() && a->current_toast()->text == "Demande introuvable";
  }));
  EXPECT_EQ(srv.count("POST", "/api/friends/accept/u9"), 1u);
}

TEST_F(Friends, SearchSendsTheTrimmedTextAndABlankOneNothing) {
  srv.on("GET", "/api/users/search", Reply::json(R"([{"id":"u5","username":"Léa Dupré-Saint-Martin"}])"));
  // An old result is put there so that the blank search can be seen to clear it.
  a->social.results = user_hits_of({request("old")});
  // A space, a no-break space and a tab: all of it is trimmed away, leaving a blank query.
  a->social.query = " \u00a0\t ";
  a->search_users();
  EXPECT_TRUE(user_hits(*a).empty());
  a->social.query = "  léa ";
  a->search_users();
  ASSERT_TRUE(until([&] { return user_hits(*a).size() == 1; }));
  EXPECT_EQ(user_hits(*a)[0].username, "Léa Dupré-Saint-Martin");
  // One request for two calls: the blank search sent nothing.
  ASSERT_EQ(srv.count("GET", "/api/users/search"), 1u);
  // é is sent as its two UTF-8 bytes, C3 A9, each percent-encoded, and the spaces around the text
  // are gone.
  EXPECT_EQ(srv.last("/api/users/search")->query, "q=l%C3%A9a");
}

TEST_F(Friends, AnOlderSearchNeverReplacesANewerOne) {
  srv.on("GET", "/api/users/search", [](const Request& r) {
    Reply rep = Reply::json(r.query == "q=l" ? R"([{"id":"u1","username":"lou"}])"
                                              : R"([{"id":"u2","username":"léa"}])");
    // The delay turns the order of the replies round: "l" is asked first but answers about 400 ms
    // later, after "léa".
    if (r.query == "q=l") rep.delay_ms = 400;  // the first text answers last
    return rep;
  });
  srv.on("GET", "/api/friends/requests", Reply::json("[]"));
  a->social.query = "l";
  a->search_users();
  a->social.query = "léa";
  a->search_users();
  // Only proves that both requests arrived and one answer is shown; the delayed answer may still
  // be on its way, hence the settle that follows.
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/users/search") == 2 && !user_hits(*a).empty(); }));
  settle(2);  // both answers are in
  ASSERT_EQ(user_hits(*a).size(), 1u);
  EXPECT_EQ(user_hits(*a)[0].id, "u2");

  // A blank search after a running one: its late answer does not refill the list.
  a->social.query = "l";
  a->search_users();
  a->social.query = "";
  a->search_users();
  // One job to wait for: "l" was sent, the blank search was not.
  settle(1);
  EXPECT_TRUE(user_hits(*a).empty());
}

TEST_F(Friends, DiscordSuggestionsOnlyForALinkedAccount) {
  srv.on("GET", "/api/friends/discord-suggestions",
         Reply::json(R"({"suggestions":[{"id":"d1","username":"Ōkami 🐺","sharedGuildCount":3}]})"));
  struct Case {
    const char* discord;
    bool asks;
  };
  // Only an object with a usable id counts as linked; null, a plain string, an empty object and a
  // null id do not.
  const Case cases[] = {{"null", false}, {"\"abc\"", false}, {"{}", false}, {R"({"id":null})", false},
                        {R"({"id":"123"})", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.discord);
    // Each row counts its own requests; the reply registered above stays in force.
    srv.clear();
    {
      // repaints is changed under mu, and starts from zero again for each row.
      std::lock_guard<std::mutex> g(mu);
      repaints = 0;
    }
    models::User u;
    u.id = "me";
    u.discord = api::Json::parse(c.discord);
    a->login.user = u;
    // One default friend with an empty id serves as a marker: a row that asks nothing must still
    // find it afterwards.
    a->social.discord_suggestions = {models::Friend{}};  // left alone when nothing is asked
    a->refresh_social();
    // Two jobs run for every row, and the suggestions add a third for the linked one: 2 + 1 = 3.
    settle(2 + (c.asks ? 1 : 0));  // every job started has answered
    EXPECT_EQ(srv.count("GET", "/api/friends/discord-suggestions"), c.asks ? 1u : 0u);
    if (c.asks) {
      ASSERT_TRUE(until([&] { return a->social.discord_suggestions.size() == 1 && a->social.discord_suggestions[0].id == "d1"; }));
      EXPECT_EQ(a->social.discord_suggestions[0].sharedGuildCount, 3);
    } else {
      EXPECT_EQ(a->social.discord_suggestions.size(), 1u);
      EXPECT_EQ(a->social.discord_suggestions[0].id, "");
    }
  }
}

}  // namespace
