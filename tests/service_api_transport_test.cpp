// The service client's transport against a real HTTP server on 127.0.0.1: request building,
// the failure table of finish, caps, redirects, headers and connection reuse.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "base/strictjson.hpp"
#include "service/api.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using api::Api;
using api::ApiError;
using api::ApiResult;
using api::Json;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

class ApiTransport : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    api = Api::create();
  }
  // Six calls of the path at once, as the jobs of a start make them.
  std::vector<ApiResult<Json>> at_once(const std::string& path) {
    std::vector<std::thread> ts;
    std::vector<ApiResult<Json>> rs(6, om::err(ApiError{}));
    for (std::size_t i = 0; i < rs.size(); ++i) ts.emplace_back([&, i] { rs[i] = api->call("GET", path); });
    for (auto& t : ts) t.join();
    return rs;
  }
  // Each failed with `message`, or was cut because the others held the budget while it arrived.
  static void expect_refused(const std::vector<ApiResult<Json>>& rs, const std::string& message) {
    for (const auto& r : rs) {
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(r.error() == (ApiError{message, 0}) ||
                  r.error() == (ApiError{"Réponse interrompue : mémoire des réponses épuisée", 0}))
          << r.error().message;
    }
  }
  TestServer srv;
  std::shared_ptr<Api> api;
};

struct FinishCase {
  int status;
  std::string body;
  std::string message;  // empty with ok: the value below
  std::uint16_t err_status;
  bool ok;
  std::string value;  // compact JSON of the expected value
};

// The descriptors the process holds open (sockets included).
std::size_t open_files() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Polls until the condition holds; false after kWaitLimit.
bool eventually(const std::function<bool()>& done) {
  return testing_support::wait_until(done, std::chrono::milliseconds(10));
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(ApiTransport, FinishTable) {
  const std::size_t deepest = strictjson::kMaxDepth;
  const std::vector<FinishCase> cases = {
      {200, "", "", 0, true, "null"},
      {204, "", "", 0, true, "null"},
      {200, " \r\n\t  ", "", 0, true, "null"},
      {200, "\xc2\xa0\xe2\x80\xaf\n", "", 0, true, "null"},  // Unicode white space too
      {200, " [1, 2] \n", "", 0, true, "[1,2]"},
      {201, R"({"b":1,"a":"x"})", "", 0, true, R"({"a":"x","b":1})"},
      {200, "bonjour", "Réponse inattendue du serveur", 0, false, ""},
      {200, R"({"a":1} {"b":2})", "Réponse inattendue du serveur", 0, false, ""},
      {200, "\"\xff\"", "Réponse interrompue : stream did not contain valid UTF-8", 0, false, ""},
      {401, R"({"error":"Jeton révoqué"})", "Jeton révoqué", 401, false, ""},
      {401, "", "Session expirée, reconnecte-toi", 401, false, ""},
      {401, R"({"message":7})", "Session expirée, reconnecte-toi", 401, false, ""},
      {429, "", "Trop de requêtes, réessaie dans un instant", 429, false, ""},
      {500, "<html><body>boom</body></html>", "Erreur du serveur (500)", 500, false, ""},
      {400, R"({"error":5,"message":"ignoré"})", "Erreur du serveur (400)", 400, false, ""},
      {403, R"({"error":""})", "", 403, false, ""},
      {404, R"({"message":"Introuvable"})", "Introuvable", 404, false, ""},
      {409, R"(["error"])", "Erreur du serveur (409)", 409, false, ""},
      {503, R"({"error":"maintenance","message":"autre"})", "maintenance", 503, false, ""},
      // Nesting: up to the bound it reads; past it, however deep, it is not a reply.
      {200, nested(deepest), "", 0, true, nested(deepest)},
      {200, nested(deepest + 1), "Réponse inattendue du serveur", 0, false, ""},
      {200, R"({"tracks":[{"id":"a","x":)" + nested(150000) + "}]}", "Réponse inattendue du serveur", 0, false, ""},
      {500, R"({"error":)" + nested(150000) + "}", "Erreur du serveur (500)", 500, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 80));
    srv.on("GET", "/t", Reply::json(c.body, c.status));
    auto r = api->call("GET", "/t");
    ASSERT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.value().dump(), c.value);
    } else {
      EXPECT_EQ(r.error().message, c.message);
      EXPECT_EQ(r.error().status, c.err_status);
    }
  }
}

// A list reply is read one element at a time, under the list rule and finish's errors: the
// whole text is checked first, so a break anywhere loses the list rather than giving part of it.
TEST_F(ApiTransport, ListRepliesReadElementByElement) {
  const std::size_t deepest = strictjson::kMaxDepth;
  struct Case {
    std::string body;
    std::string error;  // empty: the ids below
    std::vector<std::string> ids;
    bool array = true;
  };
  const std::vector<Case> cases = {
      {R"([{"id":"a","title":"Un"},{"id":"b"}])", "", {"a", "b"}},
      {"\xEF\xBB\xBF [ {\"id\":\"a\"} ,\n\n {\"id\" : \"b]\\\",[\"} ]\n", "", {"a", "b]\",["}},
      {"[]", "", {}},
      // A bad element among good ones is dropped; the others stay, in order.
      {R"([{"id":"a"},5,{"title":"sans id"},[{"id":"x"}],null,{"id":"c"}])", "", {"a", "c"}},
      // An element as deep as the bound allows is read (and dropped: it is no track).
      {R"([{"id":"a"},)" + nested(deepest - 1) + "]", "", {"a"}},
      // Not an array: the empty list, and the caller is told.
      {R"({"id":"a"})", "", {}, false},
      {"", "", {}, false},
      // Not JSON, or too deep, anywhere in the text: no list at all.
      {R"([{"id":"a"},{"id":"b"})", "Réponse inattendue du serveur", {}},
      {R"([{"id":"a"},{"id":"b",}])", "Réponse inattendue du serveur", {}},
      {R"([{"id":"a"}] [])", "Réponse inattendue du serveur", {}},
      {R"([{"id":"a"},)" + nested(deepest) + "]", "Réponse inattendue du serveur", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    srv.on("GET", "/l", Reply::json(c.body));
    bool array = !c.array;
    auto r = api->call_list<models::Track>("GET", "/l", std::nullopt, &array);
    ASSERT_EQ(r.ok(), c.error.empty());
    if (!r.ok()) {
      EXPECT_EQ(r.error(), (ApiError{c.error, 0}));
      continue;
    }
    std::vector<std::string> ids;
    for (const auto& t : r.value()) ids.push_back(t.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(array, c.array);
  }
  // A list whose tree would exceed the reply budget is refused whole, as any reply is.
  std::string huge = "[";
  while (huge.size() + 22 < api::kJsonCap) huge += R"({"id":"a"},)";
  huge += R"({"id":"a"}])";
  srv.on("GET", "/huge", Reply::json(huge));
  auto big = api->get_list<models::Track>("/huge");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), (ApiError{"Réponse trop volumineuse", 0})) << big.error().message;
  EXPECT_EQ(api::http::reply_budget().used(), 0u);
  // The whole tree is never built: its share of the budget goes back element by element, the
  // body's when the reading ends.
  std::string many = "[0";
  for (int i = 0; i < 200000; ++i) many += ",1";  // a tree of several megabytes
  many += "]";
  const auto list = [&] {
    api::http::Outcome o;
    o.head.status = 200;
    o.body = many;
    return o;
  };
  std::vector<std::size_t> used;
  ASSERT_TRUE(Api::finish_each(list(), [&](std::size_t, std::size_t, Json&) { used.push_back(api::http::reply_budget().used()); }).ok());
  ASSERT_EQ(used.size(), 200001u);
  EXPECT_TRUE(std::is_sorted(used.rbegin(), used.rend()));
  EXPECT_LT(used.back(), used.front() / 2);
  EXPECT_GE(used.back(), many.size());
  EXPECT_EQ(api::http::reply_budget().used(), 0u);
  // A reader stopped midway (a job out of memory) still gives the budget back.
  EXPECT_THROW(Api::finish_each(list(), [](std::size_t, std::size_t, Json&) { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(api::http::reply_budget().used(), 0u);
}

TEST_F(ApiTransport, JsonCapCutsTheBodyBeforeDecoding) {
  const std::size_t cap = api::kJsonCap;
  // A valid document one byte longer than the cap: cut, it no longer parses.
  std::string big = "\"" + std::string(cap - 1, 'a') + "\"";
  srv.on("GET", "/big", Reply::json(big));
  auto r = api->call("GET", "/big");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), (ApiError{"Réponse inattendue du serveur", 0}));
  // Exactly at the cap still decodes.
  std::string fits = "\"" + std::string(cap - 2, 'a') + "\"";
  srv.on("GET", "/fits", Reply::json(fits));
  auto f = api->call("GET", "/fits");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.value().get<std::string>().size(), cap - 2);
  // A cut inside a two-byte letter is reported as broken UTF-8.
  std::string split = "\"";
  while (split.size() < cap + 4) split += "\xc3\xa9";
  srv.on("GET", "/split", Reply::json(split));
  auto s = api->call("GET", "/split");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "Réponse interrompue : stream did not contain valid UTF-8");
}

TEST_F(ApiTransport, BodyBrokenOffIsInterrupted) {
  Reply r = Reply::json(R"({"tracks":[1,2,3,4,5,6,7,8,9]})");
  r.drop_after = 10;
  srv.on("GET", "/drop", r);
  auto v = api->call("GET", "/drop");
  ASSERT_FALSE(v.ok());
  // Our words for the cut, never libcurl's ("transfer closed with … bytes remaining to read").
  EXPECT_EQ(v.error().message, "Réponse interrompue : le serveur a fermé la connexion avant la fin");
  EXPECT_EQ(v.error().status, 0);
}

TEST_F(ApiTransport, HeadersOfEachRequest) {
  srv.on("GET", "/g", Reply::json("{}"));
  srv.on("POST", "/p", Reply::json(""));
  srv.on("DELETE", "/d", Reply::json(""));
  srv.on("PUT", "/u", Reply::json(""));

  // Signed out: no Authorization.
  ASSERT_TRUE(api->call("GET", "/g").ok());
  auto g = srv.last("/g");
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->header("authorization"));
  EXPECT_EQ(g->header("accept"), "application/json");
  EXPECT_EQ(g->header("user-agent"), "OnmiraDesktop/1.1.0 (Linux)");
  EXPECT_EQ(g->header("accept-encoding"), "gzip");
  EXPECT_FALSE(g->header("content-length"));

  api->set_token("tok-1");
  EXPECT_EQ(api->token(), "tok-1");
  ASSERT_TRUE(api->call("GET", "/g").ok());
  EXPECT_EQ(srv.last("/g")->header("authorization"), "Bearer tok-1");

  ASSERT_TRUE(api->call("POST", "/p").ok());
  auto p = srv.last("/p");
  EXPECT_EQ(p->header("content-length"), "0");
  EXPECT_EQ(p->body, "");
  EXPECT_FALSE(p->header("content-type"));

  ASSERT_TRUE(api->call("DELETE", "/d").ok());
  auto d = srv.last("/d");
  EXPECT_EQ(d->method, "DELETE");
  EXPECT_FALSE(d->header("content-length"));

  ASSERT_TRUE(api->call("PUT", "/u", Json{{"zeta", 1}, {"alpha", {{"b", 2}, {"a", "é"}}}}).ok());
  auto u = srv.last("/u");
  EXPECT_EQ(u->method, "PUT");
  EXPECT_EQ(u->body, R"({"alpha":{"a":"é","b":2},"zeta":1})");
  EXPECT_EQ(u->header("content-type"), "application/json");

  api->set_token(std::nullopt);
  ASSERT_TRUE(api->call("GET", "/g").ok());
  EXPECT_FALSE(srv.last("/g")->header("authorization"));
}

TEST_F(ApiTransport, RequestUrlAndTokenScope) {
  api->set_token("secret");
  const std::string origin = srv.origin();
  // A path of the service begins with "/"; any other text is taken as a whole address.
  EXPECT_EQ(api->request("GET", "/a").url, origin + "/a");
  EXPECT_EQ(api->request("GET", "htt").url, "htt");
  EXPECT_FALSE(api->request("GET", "htt").header("Authorization"));
  auto same = api->request("GET", origin + "/x");
  EXPECT_EQ(same.url, origin + "/x");
  EXPECT_EQ(same.header("Authorization"), "Bearer secret");
  // Another host, another port or another scheme never gets the token.
  for (const std::string& url :
       {"http://localhost:" + std::to_string(srv.port()) + "/x",
        "http://127.0.0.1:" + std::to_string(srv.port() + 1) + "/x",
        "https://127.0.0.1:" + std::to_string(srv.port()) + "/x", std::string("https://example.org/x")}) {
    SCOPED_TRACE(url);
    auto r = api->request("GET", url);
    EXPECT_EQ(r.url, url);
    EXPECT_FALSE(r.header("Authorization"));
    EXPECT_EQ(r.header("Accept"), "application/json");
  }
  // Setting a header again replaces it.
  auto r = api->request("GET", "/a");
  r.set_header("accept", "*/*");
  EXPECT_EQ(r.header("Accept"), "*/*");
  EXPECT_EQ(std::count_if(r.headers.begin(), r.headers.end(),
                          [](auto& kv) { return kv.first == "Accept" || kv.first == "accept"; }),
            1);
}

TEST_F(ApiTransport, TheTokenNeverReachesAnotherHost) {
  api->set_token("secret");
  // Another server on this machine, which notes whether a request brought the token.
  TestServer other;
  other.on_prefix("GET", "/", [](const testing_support::Request&) { return Reply::text("apk"); });
  srv.on_prefix("GET", "/", [](const testing_support::Request&) { return Reply::text("ok"); });
  const std::string host = "127.0.0.1:" + std::to_string(other.port());
  // Addresses a service list may hold, each glued to the origin or read in a way that could
  // point past it.
  for (const std::string& address :
       {"@" + host + "/evil.apk", "//" + host + "/evil.apk", "\\\\" + host + "/evil.apk",
        "http:" + host + "/evil.apk", "http:/" + host + "/evil.apk", "http:\\\\" + host + "/evil.apk",
        srv.origin() + "@" + host + "/evil.apk", "http://" + host + "/evil.apk"}) {
    SCOPED_TRACE(address);
    const api::http::Request req = api->request("GET", address);
    (void)Api::send(req);
    // (A user name in the address itself goes as Basic credentials: only the token matters.)
    for (const auto& seen : other.requests())
      EXPECT_EQ(seen.header("authorization").value_or("").find("secret"), std::string::npos) << seen.target;
    // What is sent where the token goes is the service's.
    if (req.header("Authorization")) {
      EXPECT_TRUE(api::http::same_origin(req.url, srv.origin())) << req.url;
    }
    other.clear();
  }
  // The service itself still gets it, by path or by its whole address.
  srv.clear();
  ASSERT_TRUE(Api::send(api->request("GET", "/x")).replied());
  ASSERT_TRUE(Api::send(api->request("GET", srv.url("/y"))).replied());
  EXPECT_EQ(srv.last("/x")->header("authorization"), "Bearer secret");
  EXPECT_EQ(srv.last("/y")->header("authorization"), "Bearer secret");
  // Host names and schemes compare without case: the service spelled in capitals is still the
  // service, and gets the token on its way there.
  const std::string port = std::to_string(srv.port());
  env_.set("ONMIRA_ORIGIN", "http://localhost:" + port);
  for (const std::string& address : {"http://LOCALHOST:" + port + "/caps", "HTTP://LocalHost:" + port + "/caps"}) {
    SCOPED_TRACE(address);
    srv.clear();
    ASSERT_TRUE(Api::send(api->request("GET", address)).replied());
    ASSERT_TRUE(srv.last("/caps"));
    EXPECT_EQ(srv.last("/caps")->header("authorization"), "Bearer secret");
  }
  env_.set("ONMIRA_ORIGIN", srv.origin());
  // An address without its scheme is no address: nothing is sent for it.
  const auto o = Api::send(api->request("GET", "@" + host + "/evil.apk"));
  EXPECT_EQ(o.failure, api::http::Failure::BadUrl);
  EXPECT_TRUE(other.requests().empty());
}

TEST(ReplyBudget, WaitsThatCloseInARingGoOnAndACancelledWaitEnds) {
  using Turn = api::http::Budget::Turn;
  api::http::Budget b(1u << 20);
  api::http::Share a(b), c(b);
  ASSERT_TRUE(a.take(500u << 10, Turn::New));
  ASSERT_TRUE(c.take(500u << 10, Turn::New));
  // Each waits for room the other holds: the first in turn goes on past the total at once,
  // the other once it gave its share back.
  std::atomic<bool> a_went{false};
  std::thread ta([&] { a_went = a.take(200u << 10, Turn::More); });
  std::thread tc([&] {
    const auto start = std::chrono::steady_clock::now();
    while (b.used() < (1200u << 10) && std::chrono::steady_clock::now() - start < testing_support::kWaitLimit)
      std::this_thread::yield();
    EXPECT_LT(std::chrono::steady_clock::now() - start, testing_support::scaled_time(std::chrono::milliseconds(1000)));
    a.give(a.bytes());
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.take(200u << 10, Turn::More));
  EXPECT_LT(std::chrono::steady_clock::now() - start, testing_support::scaled_time(std::chrono::milliseconds(1500)));
  ta.join();
  tc.join();
  EXPECT_TRUE(a_went);
  EXPECT_EQ(b.used(), 700u << 10);
  // A wait whose request is cancelled ends without taking anything.
  std::atomic<bool> cancel{false};
  api::http::Share d(b);
  std::thread td([&] { EXPECT_FALSE(d.take(600u << 10, Turn::New, &cancel)); });
  cancel = true;
  td.join();
  EXPECT_EQ(d.bytes(), 0u);
  // A share that can never fit is refused at once; one given back whole leaves nothing used.
  EXPECT_FALSE(d.take(2u << 20, Turn::New));
  c.give(c.bytes());
  EXPECT_EQ(b.used(), 0u);
}

TEST_F(ApiTransport, HugeRepliesShareOneMemoryBudget) {
  // A document at the cap whose tree would take far more than the budget: refused before it
  // is built, even when several such replies arrive at once, and memory stays bounded.
  std::string huge = "[";
  while (huge.size() + 3 < api::kJsonCap) huge += "0,";
  huge += "0]";
  srv.on("GET", "/huge", Reply::json(huge));
  expect_refused(at_once("/huge"), "Réponse trop volumineuse");
  struct rusage ru;
  ::getrusage(RUSAGE_SELF, &ru);
  EXPECT_LT(ru.ru_maxrss, 1024 * 1024);  // KiB: under 1 GiB at the peak
  EXPECT_EQ(api::http::reply_budget().used(), 0u);
  // A reply of ordinary size still parses afterwards.
  srv.on("GET", "/small", Reply::json(R"([1, 2])"));
  EXPECT_TRUE(api->call("GET", "/small").ok());
}

TEST_F(ApiTransport, AuthorizationStaysOnTheOriginAcrossRedirects) {
  api->set_token("secret");
  // Another host name for the same server: another origin.
  const std::string other = "http://localhost:" + std::to_string(srv.port());
  auto redirect = [&](const std::string& method, const std::string& from, const std::string& to,
                      int status = 302) {
    Reply r = Reply::json("", status);
    r.headers = {{"Location", to}};
    srv.on(method, from, r);
  };
  redirect("GET", "/away", other + "/landing");
  redirect("GET", "/here", "/landing");
  redirect("GET", "/there-and-back", other + "/back");
  redirect("GET", "/back", srv.url("/landing"));
  // The landing answers like the service: 401 without the token.
  srv.on("GET", "/landing", [](const testing_support::Request& r) {
    return r.header("authorization") == "Bearer secret" ? Reply::json(R"({"ok":true})")
                                                        : Reply::json("", 401);
  });

  // A path moved on the same service keeps the session.
  auto here = api->call("GET", "/here");
  ASSERT_TRUE(here.ok()) << here.error().message;
  EXPECT_EQ(here.value(), (Json{{"ok", true}}));
  EXPECT_EQ(srv.last("/here")->header("authorization"), "Bearer secret");

  // Off the origin the token stays behind, and the 401 that follows is no refusal of it.
  auto away = api->call("GET", "/away");
  ASSERT_FALSE(away.ok());
  EXPECT_EQ(away.error(), (ApiError{"Erreur du serveur (401)", 0}));
  EXPECT_FALSE(srv.last("/landing")->header("authorization"));
  auto back = api->call("GET", "/there-and-back");
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_FALSE(srv.last("/back")->header("authorization"));
  EXPECT_EQ(srv.last("/landing")->header("authorization"), "Bearer secret");

  // A 401 on the origin after a redirect is the service's own.
  srv.on("GET", "/landing", Reply::json("", 401));
  EXPECT_EQ(api->call("GET", "/here").error(), (ApiError{api::kSessionExpired, 401}));

  // A POST answered by 303 lands as a GET without its body.
  redirect("POST", "/post", "/landing", 303);
  srv.on("GET", "/landing", Reply::json("{}"));
  srv.clear();
  ASSERT_TRUE(api->call("POST", "/post", Json{{"a", 1}}).ok());
  EXPECT_EQ(srv.count("GET", "/landing"), 1u);
  EXPECT_EQ(srv.last("/landing")->body, "");
}

TEST_F(ApiTransport, TransportFailures) {
  Reply loop = Reply::json("", 302);
  loop.headers = {{"Location", "/loop"}};
  srv.on("GET", "/loop", loop);
  auto r = api->call("GET", "/loop");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), (ApiError{"Serveur injoignable (Too Many Redirects)", 0}));
  EXPECT_EQ(srv.count("GET", "/loop"), 6u);  // the first request and five redirects

  int closed_port = 0;
  {
    TestServer gone;
    closed_port = gone.port();
  }
  struct Case {
    std::string url, text;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/x", "Connection Failed"},
      {"http://onmira-test-host.invalid/x", "Dns Failed"},
      {"httpx://127.0.0.1/x", "Unknown Scheme"},
      {"http://[::1/x", "Bad URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto f = api->call("GET", c.url);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error(), (ApiError{"Serveur injoignable (" + c.text + ")", 0}));
  }
  // A header value that would split the request is refused before anything is sent.
  auto bad = api->request("GET", "/g");
  bad.set_header("X-Test", "a\r\nInjected: 1");
  auto o = Api::finish(Api::send(bad));
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.error().message, "Serveur injoignable (Bad Header)");
  EXPECT_EQ(srv.count("GET", "/g"), 0u);
}

double peak_mib() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

TEST_F(ApiTransport, HostileBodiesEndInAnErrorWithinTheReplyBudget) {
  // Each asked by six jobs at once: all end in an error, the budget is whole again, and what
  // the process held meanwhile stayed bounded (the server's pieces included).
  const std::size_t cap = api::kJsonCap;
  // `head`, then `fill` up to `total` bytes (without end when 0), made piece by piece.
  auto made = [](std::string head, char fill, std::size_t total) {
    Reply r;
    r.chunked = true;
    r.pieces = [fill, total, from = head.size()](std::size_t i) -> std::string {
      constexpr std::size_t kPiece = 1u << 16;
      const std::size_t at = from + i * kPiece;
      if (total != 0 && at >= total) return {};
      return std::string(total == 0 ? kPiece : std::min(kPiece, total - at), fill);
    };
    r.body = std::move(head);
    return r;
  };
  Reply bomb = Reply::json(testing_support::gzip_filled("[", '\n', cap * 2));
  bomb.headers = {{"Content-Encoding", "gzip"}};
  struct Case {
    const char* what;
    Reply reply;
  };
  const std::vector<Case> cases = {
      {"endless line breaks", made("[", '\n', 0)},
      {"endless string", made("[\"", 'a', 0)},
      {"gzip bomb", bomb},
      {"100 MB", made("[", '1', 100u << 20)},
      {"line breaks under the cap", made("[", '\n', cap - 16)},
      {"open string under the cap", made("[\"", 'a', cap - 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    srv.on("GET", "/hostile", c.reply);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
    const double before = peak_mib();
    expect_refused(at_once("/hostile"), "Réponse inattendue du serveur");
    EXPECT_LT(peak_mib() - before, 600.0 * testing_support::kMemoryScale);
    EXPECT_EQ(api::http::reply_budget().used(), 0u);
  }
}

TEST_F(ApiTransport, GzipRepliesAreInflated) {
  static const char kGz[] =
      "\x1f\x8b\x08\x00\xd9\xa6\x35\x6b\x02\xff\xab\x56\x4a\xaf\x52\xb2\x2a\x29\x2a\x4d\xad\x05"
      "\x00\x3d\xcc\x1d\xac\x0b\x00\x00\x00";
  Reply r = Reply::json(std::string(kGz, sizeof kGz - 1));
  r.headers = {{"Content-Encoding", "gzip"}};
  srv.on("GET", "/gz", r);
  auto v = api->call("GET", "/gz");
  ASSERT_TRUE(v.ok()) << v.error().message;
  EXPECT_EQ(v.value(), (Json{{"gz", true}}));
}

TEST_F(ApiTransport, GetText) {
  srv.on("GET", "/css", Reply::text("  body { color: red; }\n", 200, "text/css"));
  auto t = api->get_text("/css");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.value(), "  body { color: red; }\n");
  EXPECT_EQ(srv.last("/css")->header("accept"), "*/*");

  srv.on("GET", "/empty", Reply::text(""));
  EXPECT_EQ(api->get_text("/empty").value(), "");

  srv.on("GET", "/denied", Reply::json(R"({"error":"non"})", 401));
  auto d = api->get_text("/denied");
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error(), (ApiError{"Erreur du serveur (401)", 401}));

  srv.on("GET", "/bin", Reply::text("\xff\xfe"));
  EXPECT_EQ(api->get_text("/bin").error().message,
            "Réponse interrompue : stream did not contain valid UTF-8");

  srv.on("GET", "/huge", Reply::text(std::string(api::kTextCap + 100, 'x')));
  auto h = api->get_text("/huge");
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h.value().size(), api::kTextCap);
}

TEST_F(ApiTransport, ConsecutiveRequestsReuseOneConnection) {
  srv.on("GET", "/ping", Reply::json(R"({"pong":1})"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(api->call("GET", "/ping").ok());
  EXPECT_EQ(srv.count("GET", "/ping"), 10u);
  EXPECT_EQ(srv.connections(), 1u);
}

TEST_F(ApiTransport, EachThreadKeepsItsOwnConnection) {
  // The thread's number comes in the path: the server sees which connection each one used.
  srv.on_prefix("GET", "/t/", [](const testing_support::Request&) { return Reply::json(R"({"pong":1})"); });
  constexpr int kThreads = 6, kEach = 20;
  const std::size_t files_before = open_files();
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) ok += api->call("GET", "/t/" + std::to_string(t)).ok();
    });
  for (auto& t : ts) t.join();
  ASSERT_EQ(ok.load(), kThreads * kEach);
  std::map<std::string, std::set<int>> ports_of_thread;
  std::map<int, std::set<std::string>> threads_of_port;
  for (const auto& r : srv.requests()) {
    ports_of_thread[r.path].insert(r.remote_port);
    threads_of_port[r.remote_port].insert(r.path);
  }
  // Every request of a thread came over its one connection, and no connection carried two
  // threads' requests.
  ASSERT_EQ(ports_of_thread.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [path, ports] : ports_of_thread) EXPECT_EQ(ports.size(), 1u) << path;
  for (const auto& [port, paths] : threads_of_port) EXPECT_EQ(paths.size(), 1u) << port;
  // A thread that ended took its connection with it (the server closes its side in turn).
  EXPECT_TRUE(eventually([&] { return open_files() <= files_before; })) << open_files() << " > " << files_before;
}

TEST_F(ApiTransport, ManyTransfersAtOnceOverKeptConnections) {
  // As a home feed and a flood of channel messages make them: many threads, each sending one
  // request after another over kept-alive connections, some replies closing theirs, some
  // redirected, some cut short, some large.
  srv.on("GET", "/small", Reply::json(R"({"pong":1})"));
  Reply closing = Reply::json(R"({"closed":1})");
  closing.headers = {{"Connection", "close"}};
  srv.on("GET", "/closing", closing);
  Reply moved = Reply::json("", 302);
  moved.headers = {{"Location", "/small"}};
  srv.on("GET", "/moved", moved);
  Reply cut = Reply::json(R"({"a":")" + std::string(4000, 'x') + R"("})");
  cut.drop_after = 100;
  srv.on("GET", "/cut", cut);
  std::string large = "[0";
  while (large.size() < 200000) large += ",1";
  srv.on("GET", "/large", Reply::json(large + "]"));
  const std::vector<std::string> paths = {"/small", "/closing", "/moved", "/small", "/cut", "/large"};
  constexpr int kThreads = 16, kEach = 120;
  std::atomic<int> answered{0}, cut_off{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string& path = paths[(t + i) % paths.size()];
        auto r = api->call("GET", path);
        if (path == "/cut") cut_off += !r.ok();
        else answered += r.ok();
      }
    });
  for (auto& t : ts) t.join();
  const int cut_calls = kThreads * kEach / static_cast<int>(paths.size());
  EXPECT_EQ(cut_off.load(), cut_calls);
  EXPECT_EQ(answered.load(), kThreads * kEach - cut_calls);

  // And as jobs make them: waves of threads that each send a few requests and end.
  std::atomic<int> job_answers{0};
  constexpr int kWaves = 10, kJobs = 12;
  for (int w = 0; w < kWaves; ++w) {
    std::vector<std::thread> jobs;
    for (int j = 0; j < kJobs; ++j)
      jobs.emplace_back([&, j] {
        for (int i = 0; i < 3; ++i) job_answers += api->call("GET", (w + j + i) % 3 ? "/small" : "/closing").ok();
      });
    for (auto& t : jobs) t.join();
  }
  EXPECT_EQ(job_answers.load(), kWaves * kJobs * 3);
}

TEST_F(ApiTransport, ManyThreadsShareTheClient) {
  srv.on("GET", "/ping", Reply::json(R"({"pong":1})"));
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 6; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        if (i == 2) api->set_token("t" + std::to_string(t));
        if (api->call("GET", "/ping").ok()) ++ok;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 30);
}

TEST_F(ApiTransport, DownloadSize) {
  api->set_token("secret");
  srv.on("GET", "/api/speedtest", Reply::text(std::string(50u << 20, 'z'), 200,
                                              "application/octet-stream"));
  auto n = api->download_size("/api/speedtest");
  ASSERT_TRUE(n.ok()) << n.error().message;
  EXPECT_EQ(n.value(), api::kJsonCap);
  EXPECT_EQ(srv.last("/api/speedtest")->header("authorization"), "Bearer secret");

  srv.on("GET", "/small", Reply::text("12345"));
  EXPECT_EQ(api->download_size("/small").value(), 5u);

  auto e = api->download_size("/missing");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().status, 0);
  EXPECT_NE(e.error().message.find("404"), std::string::npos) << e.error().message;
}

}  // namespace
