// The service client above its transport: the list rule, query encoding, sign-in replies,
// the typed getters, and the sign-in and account endpoints against a real loopback server.
#include <gtest/gtest.h>

#include "support/api_fixture.hpp"

using api::Api;
using api::ApiError;
using api::Json;
using testing_support::kUnexpectedError;
using testing_support::Reply;

namespace {

// Checks the client from its parsing functions up to its sign-in and account calls. The first
// tests pass JSON straight to those functions. The others, built on this fixture, register a
// canned reply with srv.on, call a method on api, then inspect the result, the recorded request or
// the log. Registering a route again replaces its reply, which is how the tables reuse one path.
// Requests and log lines accumulate within a test, so the log counts are running totals and the
// order of calls matters.
class ApiSignIn : public testing_support::ApiFixture {};

// Letters, digits and "-_.~" pass through, and other input is escaped byte by byte in uppercase
// hex. "é" is two UTF-8 bytes and gives "%C3%A9"; a space becomes "%20", not "+", while a literal
// "+" becomes "%2B". The NUL case is built with an explicit length of 2, because a plain literal
// would end at its first byte.
TEST(ApiEncode, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"AC/DC & Queen", "AC%2FDC%20%26%20Queen"},
      {"a-b_c.d~e", "a-b_c.d~e"},
      {"", ""},
      {"é", "%C3%A9"},
      {"a+b", "a%2Bb"},
      {"x=1?y#", "x%3D1%3Fy%23"},
      {std::string("\0\xff", 2), "%00%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::encode(c.in), c.out) << c.in;
}

// A reply that is not an array gives an empty list, not a failure. Inside an array, an unreadable
// element is skipped without losing its neighbours: of the five elements in the last row, only "a"
// and "b" remain, in their original order.
TEST(ApiListFrom, WholeReplyRule) {
  struct Case {
    const char* reply;
    std::vector<std::string> ids;
  } cases[] = {
      {"null", {}},
      {"{\"id\":\"a\"}", {}},
      {"\"a\"", {}},
      {"[]", {}},
      {"[null, 3, {\"id\":\"a\"}, {\"title\":\"sans id\"}, {\"id\":\"b\"}]", {"a", "b"}},
  };
  for (const auto& c : cases) {
    auto tracks = api::list_from<models::Track>(Json::parse(c.reply));
    std::vector<std::string> ids;
    for (const auto& t : tracks) ids.push_back(t.id);
    EXPECT_EQ(ids, c.ids) << c.reply;
  }
}

TEST(ApiListFrom, ListOnlyRecords) {
  // Mixes whose "tracks" is no array still count; unreadable tracks inside are dropped.
  auto mixes = api::list_from<models::DailyMix>(Json::parse(
      R"([{"id":"m1","tracks":{}}, {"id":"m2","tracks":[{"id":"t"},5]}, "x"])"));
  ASSERT_EQ(mixes.size(), 2u);
  EXPECT_TRUE(mixes[0].tracks.empty());
  ASSERT_EQ(mixes[1].tracks.size(), 1u);
  EXPECT_EQ(mixes[1].tracks[0].id, "t");

  // A record may also arrive as an array whose positions stand for its fields, so
  // ["France","FR",12] fills name, code and stationCount. The second entry has four values for
  // those three fields and is dropped whole instead of being cut short.
  auto countries = api::list_from<models::RadioCountry>(
      Json::parse(R"([["France","FR",12], ["a","b",1,"trop"]])"));
  ASSERT_EQ(countries.size(), 1u);
  EXPECT_EQ(countries[0].name, "France");
  EXPECT_EQ(countries[0].code, "FR");
  EXPECT_EQ(countries[0].stationCount, 12);

  // Numbers sent as text are converted, so "90000" reads as 90000. An empty audioUrl is treated as
  // absent, which lets callers test has_value() alone.
  auto episodes = api::list_from<models::PodcastEpisode>(
      Json::parse(R"([{"title":"e","durationMs":"90000","audioUrl":""}])"));
  ASSERT_EQ(episodes.size(), 1u);
  EXPECT_EQ(episodes[0].durationMs, 90000);
  EXPECT_FALSE(episodes[0].audioUrl.has_value());

  // A numeric id is turned into the text "7", while profile is kept as raw JSON with its structure
  // intact.
  auto users = api::list_from<models::PendingRequest>(
      Json::parse(R"([{"id":7,"username":"lia","profile":{"bio":"x"}}, true])"));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].id, "7");
  EXPECT_EQ(users[0].profile, Json::parse(R"({"bio":"x"})"));
}

// The token decides the outcome: it must be a string, though an empty one is accepted. A missing
// or unreadable user does not fail the reply but yields a default user, whose id is "". A valid
// user cannot make up for a bad token, as the row with token 5 shows.
TEST(ApiTokenAndUser, Table) {
  struct Case {
    const char* reply;
    bool ok;
    std::string token, user_id;
  } cases[] = {
      {R"({"token":"t","user":{"id":"u1","username":"a"}})", true, "t", "u1"},
      {R"({"token":"t"})", true, "t", ""},
      {R"({"token":"","user":"pas un utilisateur"})", true, "", ""},
      {R"({"token":"t","user":{"isAdmin":null}})", true, "t", ""},
      {R"({"token":5,"user":{"id":"u"}})", false, "", ""},
      {R"({"user":{"id":"u"}})", false, "", ""},
      {R"(["t"])", false, "", ""},
      {"null", false, "", ""},
  };
  for (const auto& c : cases) {
    auto r = api::token_and_user(Json::parse(c.reply));
    ASSERT_EQ(r.ok(), c.ok) << c.reply;
    if (!c.ok) {
      EXPECT_EQ(r.error(), kUnexpectedError) << c.reply;
      // Skips the value checks below, since a failed result has no pair to read.
      continue;
    }
    EXPECT_EQ(r.value().first, c.token);
    EXPECT_EQ(r.value().second.id, c.user_id);
  }
}

// --- Typed getters ---------------------------------------------------------------------------

TEST_F(ApiSignIn, GetReadsOneRecordOrLogsTheWarning) {
  srv.on("GET", "/api/share/playlist/ok", Reply::json(R"({"name":"N","ownerName":"o"})"));
  srv.on("GET", "/api/share/playlist/blank", Reply::json("  \n"));
  srv.on("GET", "/api/share/playlist/expired", Reply::json("{}", 401));

  auto ok = api->get<models::SharedCollection>("/api/share/playlist/ok");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->name, "N");
  EXPECT_EQ(ok->ownerName, "o");

  auto blank = api->get<models::SharedCollection>("/api/share/playlist/blank");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), kUnexpectedError);
  // The warning names the path that was read, and the caller gets only the generic error.
  EXPECT_EQ(log_count("[ATTENTION] Lecture de /api/share/playlist/blank impossible : "), 1u);

  // The same blank reply read as lyrics is empty lyrics: that reader takes any value.
  auto lyrics = api->get<models::Lyrics>("/api/share/playlist/blank");
  ASSERT_TRUE(lyrics.ok());
  EXPECT_TRUE(lyrics->synced.empty());

  auto expired = api->get<models::SharedCollection>("/api/share/playlist/expired");
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error(), (ApiError{"Session expirée, reconnecte-toi", 401}));
  // Still the single warning from the blank reply: neither the lyrics read nor the 401 added one.
  // A refusal by HTTP status is reported to the caller, not logged as a reading problem.
  EXPECT_EQ(log_count("Lecture de"), 1u);
}

// An object or an empty body counts as an empty list here, whereas get() fails on a blank reply
// for a record such as SharedCollection. In the last row, {"x":1} has no id and is skipped,
// leaving 2 of 3 tracks.
TEST_F(ApiSignIn, GetListNeverReportsDecoding) {
  struct Case {
    const char* body;
    std::size_t count;
  } cases[] = {{"[]", 0}, {"{}", 0}, {"", 0}, {R"([{"id":"a"},{"x":1},{"id":"c"}])", 2}};
  for (const auto& c : cases) {
    srv.on("GET", "/api/history", Reply::json(c.body));
    auto r = api->get_list<models::Track>("/api/history");
    ASSERT_TRUE(r.ok()) << c.body;
    EXPECT_EQ(r->size(), c.count) << c.body;
  }
  EXPECT_EQ(log_text().find("Lecture de"), std::string::npos);

  // Leniency covers the body only. An HTTP refusal still fails the call, taking its text from the
  // reply's "message" and its code from the status.
  srv.on("GET", "/api/history", Reply::json(R"({"message":"Non"})", 403));
  auto refused = api->get_list<models::Track>("/api/history");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), (ApiError{"Non", 403}));
}

// --- Sign-in ----------------------------------------------------------------------------------

TEST_F(ApiSignIn, MeChecksTheUserObject) {
  struct Case {
    const char* body;
    int status;
    std::optional<ApiError> error;  // none: the user "u1"
  } cases[] = {
      {R"({"user":{"id":"u1","username":"a"}})", 200, std::nullopt},
      // Only the service's 401 ends a session: a reply without the user is unreadable.
      {R"({"user":null})", 200, kUnexpectedError},
      {R"({"user":"u1"})", 200, kUnexpectedError},
      {"", 200, kUnexpectedError},
      {R"({"user":{"isAdmin":"oui"}})", 200, kUnexpectedError},
      {"{}", 401, ApiError{"Session expirée, reconnecte-toi", 401}},
  };
  for (const auto& c : cases) {
    srv.on("GET", "/api/auth/me", Reply::json(c.body, c.status));
    auto r = api->me();
    // An empty error column marks the one row expected to succeed; the others compare both message
    // and status.
    if (!c.error) {
      ASSERT_TRUE(r.ok()) << c.body;
      EXPECT_EQ(r->id, "u1");
    } else {
      ASSERT_FALSE(r.ok()) << c.body;
      EXPECT_EQ(r.error(), *c.error) << c.body;
    }
  }
  EXPECT_EQ(srv.last("/api/auth/me")->header("authorization"), "Bearer jeton");
  // Unlike get(), me() logs no reading warning, even for the four unreadable 200 replies above.
  EXPECT_EQ(log_text().find("Lecture de"), std::string::npos);
}

TEST_F(ApiSignIn, DeviceCodeRegistrationCarriesNoCredentials) {
  srv.on("POST", "/api/auth/device-code", Reply::json(""));
  // An empty 200 body is enough for success, because registration has nothing to read back.
  ASSERT_TRUE(api->register_device_code("AB 12").ok());
  auto req = only_request();
  EXPECT_EQ(req.body, R"({"code":"AB 12"})");
  EXPECT_EQ(req.header("content-type"), "application/json");
  // The fixture's client does hold a token, sent as "Bearer jeton" by me(), so this shows that the
  // call leaves it out deliberately rather than for want of one.
  EXPECT_FALSE(req.header("authorization").has_value());
  EXPECT_FALSE(req.header("accept").has_value());

  srv.on("POST", "/api/auth/device-code", Reply::json(R"({"error":"Code déjà pris"})", 409));
  auto taken = api->register_device_code("x");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), (ApiError{"Code déjà pris", 409}));
}

// Polling has three outcomes: an empty optional while waiting, a filled one once signed in, and an
// error on refusal. A string token signs in, even when "pending" is missing. Without one, only the
// boolean false ends the wait; the text "false", an empty body or an array keeps waiting. A
// refusal uses "message" if it is a string and "Connexion refusée" otherwise, with status 0
// because the HTTP exchange itself succeeded.
TEST_F(ApiSignIn, DeviceCodePollOutcomes) {
  enum Outcome { Waiting, SignedIn, Failed };
  struct Case {
    const char* body;
    int status;
    Outcome outcome;
    ApiError error;  // Failed
  } cases[] = {
      {"{}", 200, Waiting, {}},
      {R"({"pending":true})", 200, Waiting, {}},
      {R"({"pending":"false"})", 200, Waiting, {}},
      {"", 200, Waiting, {}},
      {"[1]", 200, Waiting, {}},
      {R"({"pending":false})", 200, Failed, {"Connexion refusée", 0}},
      {R"({"pending":false,"message":"Code expiré"})", 200, Failed, {"Code expiré", 0}},
      {R"({"pending":false,"message":4})", 200, Failed, {"Connexion refusée", 0}},
      {R"({"pending":false,"token":"t"})", 200, SignedIn, {}},
      {R"({"pending":false,"token":7})", 200, Failed, {"Connexion refusée", 0}},
      {R"({"token":"t","user":{"id":"u9"}})", 200, SignedIn, {}},
      {"{}", 500, Failed, {"Erreur du serveur (500)", 500}},
  };
  for (const auto& c : cases) {
    srv.on("GET", "/api/auth/token/poll", Reply::json(c.body, c.status));
    auto r = api->poll_device_code("x");
    switch (c.outcome) {
      case Waiting:
        ASSERT_TRUE(r.ok()) << c.body;
        EXPECT_FALSE(r->has_value()) << c.body;
        break;
      case SignedIn:
        // Both levels are checked before the double dereference: the call succeeded, and it
        // carries a token.
        ASSERT_TRUE(r.ok() && r->has_value()) << c.body;
        EXPECT_EQ((*r)->first, "t");
        break;
      case Failed:
        ASSERT_FALSE(r.ok()) << c.body;
        EXPECT_EQ(r.error(), c.error) << c.body;
        break;
    }
  }
  // Forgets the polls made by the table, so that only_request() below sees just the next call.
  srv.clear();
  (void)api->poll_device_code("a b&c");
  auto req = only_request();
  // Escaping "&" as "%26" keeps the whole code in one parameter; left raw, it would end the value
  // after "a b".
  EXPECT_EQ(req.query, "code=a%20b%26c");
  EXPECT_FALSE(req.header("authorization").has_value());
  EXPECT_FALSE(req.header("accept").has_value());
}

TEST_F(ApiSignIn, PasswordSignIn) {
  srv.on("POST", "/api/auth/token",
         Reply::json(R"({"token":"neuf","user":{"id":"u1","isAdmin":null}})"));
  auto r = api->login_password("lia@exemple.fr", "s3cret");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->first, "neuf");
  EXPECT_EQ(r->second.id, "");  // the user could not be read: the default user
  auto req = only_request();
  // The one identifier typed by the user is sent as both "email" and "identifier". The body is
  // compared as text, so the order of the keys is part of the check.
  EXPECT_EQ(req.body, R"({"email":"lia@exemple.fr","identifier":"lia@exemple.fr","password":"s3cret"})");
  EXPECT_EQ(req.header("accept"), "application/json");
  EXPECT_FALSE(req.header("authorization").has_value());

  // One server message is replaced by a hint to use the other sign-in method, keeping status 500;
  // "Identifiants invalides" passes through unchanged. A 200 reply without a string token is a
  // failure, even if it contains a user.
  struct Case {
    const char* body;
    int status;
    ApiError error;
  } cases[] = {
      {R"({"error":"Pas de mot de passe"})", 500,
       {"Ce compte n'a pas de mot de passe : utilise « Se connecter avec OM'ID »", 500}},
      {R"({"error":"Identifiants invalides"})", 401, {"Identifiants invalides", 401}},
      {R"({"user":{"id":"u"}})", 200, kUnexpectedError},
      {R"({"token":12})", 200, kUnexpectedError},
  };
  for (const auto& c : cases) {
    srv.on("POST", "/api/auth/token", Reply::json(c.body, c.status));
    auto f = api->login_password("a", "b");
    ASSERT_FALSE(f.ok()) << c.body;
    EXPECT_EQ(f.error(), c.error) << c.body;
  }
}

// --- Account ----------------------------------------------------------------------------------

TEST_F(ApiSignIn, TokenExchange) {
  struct Case {
    const char* body;
    // Absent means the exchange must fail. An optional is needed because the empty string is
    // itself an accepted token, as the second row shows.
    std::optional<std::string> token;
  } cases[] = {{R"({"token":"neuf"})", "neuf"},
               {R"({"token":""})", ""},
               {R"({"token":null})", std::nullopt},
               {R"(["neuf"])", std::nullopt}};
  for (const auto& c : cases) {
    srv.on("POST", "/api/auth/token/exchange", Reply::json(c.body));
    auto r = api->exchange_token();
    if (c.token) {
      ASSERT_TRUE(r.ok()) << c.body;
      EXPECT_EQ(r.value(), *c.token);
    } else {
      ASSERT_FALSE(r.ok()) << c.body;
      EXPECT_EQ(r.error(), kUnexpectedError);
    }
  }
  auto req = srv.last("/api/auth/token/exchange");
  EXPECT_EQ(req->header("authorization"), "Bearer jeton");
  EXPECT_EQ(req->body, "");
  // A POST without a body still declares a length of zero.
  EXPECT_EQ(req->header("content-length"), "0");
}

// The session travels under a single "session" key, so no other setting is part of the update. The
// reply's shape is irrelevant: "[1,2]" still counts as success.
TEST_F(ApiSignIn, SaveSessionSendsOneKey) {
  srv.on("PUT", "/api/settings", Reply::json("[1,2]"));
  Json session = Json::parse(R"({"time":12.5,"repeat":"all","queue":[]})");
  ASSERT_TRUE(api->save_session(session).ok());
  EXPECT_EQ(sent_json(), (Json{{"session", session}}));
}

TEST_F(ApiSignIn, SubsonicAccess) {
  srv.on("GET", "/api/subsonic", Reply::json(R"({"enabled":"oui"})"));
  srv.on("POST", "/api/subsonic/enable", Reply::json(R"({"enabled":"oui"})"));
  EXPECT_EQ(api->subsonic_access().error(), kUnexpectedError);
  EXPECT_EQ(api->subsonic_enable().error(), kUnexpectedError);
  EXPECT_EQ(log_count("Lecture de /api/subsonic impossible"), 1u);
  // Both calls failed on the same unreadable "enabled", but only the GET logged it. The total of 1
  // proves that subsonic_enable() stays silent.
  EXPECT_EQ(log_count("Lecture de"), 1u);

  // A missing "enabled" is not an error, unlike one of the wrong type: the fields keep their
  // defaults, false and "".
  srv.on("POST", "/api/subsonic/enable", Reply::json("{}"));
  auto on = api->subsonic_enable();
  ASSERT_TRUE(on.ok());
  EXPECT_FALSE(on->enabled);
  EXPECT_EQ(on->serverUrl, "");
  EXPECT_EQ(srv.last("/api/subsonic/enable")->body, "");

  srv.on("GET", "/api/subsonic",
         Reply::json(R"({"enabled":true,"serverUrl":"https://s","username":"u","password":"p"})"));
  auto got = api->subsonic_access();
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->enabled);
  EXPECT_EQ(got->password, "p");
}

}  // namespace
