// Sign-in, start-up session steps, sign-out, the terminal client's link and the playback
// session sync, against the loopback test server.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <thread>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "support/app_fakes.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
using app::App;
using app::LoginState;
using app::Msg;
using Kind = app::LoginState::Kind;

namespace {

// A bare account object, put inside the larger replies by string concatenation, so it has to stay
// valid JSON by itself.
constexpr const char* kUser = R"({"id":"u1","username":"lea","isAdmin":false})";

// Builds a track through the real parser, with an id derived from its number so that tests can
// recognise positions: track(3) has the id "t3".
models::Track track(int i) {
  auto t = models::Track::from_json(api::Json{{"id", "t" + std::to_string(i)}, {"title", "T"}});
  return t.value();
}

// Runs a real client against the loopback server, with a fake clock, engine and window. The
// environment is prepared in SetUp, so clients made afterwards find the test's origin, folders and
// browser opener.
class Login : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    // A value inherited from outside would stop the session saves that some tests wait for.
    env_.unset("OM_DEBUG_SHOT");
    // The desktop's browser opener, replaced by one that writes down what it was given.
    std::string bin = dir_ / "bin";
    platform::private_dir(bin);
    // The script appends, so a browser opened twice would show up as two lines.
    write_all(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened_file() + "\"\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    // The test's folder comes first and wins the lookup of xdg-open; the rest of PATH stays
    // available.
    env_.set("PATH", bin + ":" + std::string(std::getenv("PATH")));
    applog::init(false);
    // Answers for what a client asks on its own around a sign-in or sign-out. Tests replace or add
    // routes as they need.
    srv.on("GET", "/styles.css", Reply::text(""));
    srv.on("GET", "/api/economy/me", Reply::json(R"({"balance":12})"));
    srv.on("PUT", "/api/settings", Reply::json("{}"));
    srv.on("POST", "/api/auth/logout", Reply::json("{}"));
  }
  std::string opened_file() const { return dir_.path() + "/opened.txt"; }
  std::string log() const { return read_all(data_dir() + "/logs/onmira_tavrel.log"); }
  std::string desktop_file() const { return config_dir() + "/desktop-session.dat"; }
  std::string tui_file() const { return config_dir() + "/tui-session.dat"; }

  // Creates a client the way the program does, but with the fakes. Clients made in the same test
  // share the clock, engine and window, while the sending end of the link channel is kept for the
  // latest one only.
  std::unique_ptr<App> make() {
    auto [ltx, lrx] = channel::make<std::string>();
    links = std::move(ltx);
    app::Services s;
    s.clock = clock;
    s.engine = engine;
    s.window = &window;
    s.desktop = false;
    return App::create(std::move(s), std::nullopt, std::move(lrx));
  }
  // Ticks until the condition holds (at most kWaitLimit).
  bool pump(App& a, const std::function<bool()>& done) { return testing_support::tick_until(a, done); }
  // Waits until the server has seen this many requests of the route.
  bool seen(const std::string& method, const std::string& path, std::size_t n = 1) {
    // Does not tick the client, so it suits requests that are already under way in the background.
    // Use pump when the client has to process something first.
    return testing_support::wait_until([&] { return srv.count(method, path) >= n; });
  }
  // Writes the sealed session file a former run would have left, for the origin in force now. An
  // ASSERT here leaves only this helper: the calling test goes on.
  void store_desktop(const std::string& token) {
    platform::private_dir(config_dir());
    ASSERT_TRUE(session::write_sealed(
        desktop_file(), {platform::service_origin(), token, "u1", "lea", false}, "Onmira"));
  }
  // A signed-in client: the stored session is restored and its check answered.
  std::unique_ptr<App> signed_in_app(const std::string& token = "tok-1") {
    store_desktop(token);
    srv.on("GET", "/api/auth/me", Reply::json(std::string(R"({"user":)") + kUser + "}"));
    // The terminal client's file already belongs to the same origin and account, so the start-up
    // link job finds it current and asks for no token exchange.
    write_all(tui_file(), "{\"origin\":\"" + platform::service_origin() + "\",\"token\":\"x\",\"userId\":\"u1\",\"username\":\"lea\"}");
    auto a = make();
    // This flag drops whether the check succeeded or failed; tests that depend on the account
    // check login.user too.
    EXPECT_TRUE(pump(*a, [&] { return !a->login.signing_in; }));
    EXPECT_TRUE(all_answered(*a));  // the start-up jobs (coins, link) ended
    return a;
  }

  TestServer srv;
  FakeWindow window;
  // Time as the client sees it moves only when a test changes it, whereas the server's delays and
  // request times are real.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  channel::Sender<std::string> links;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Password sign-in

TEST_F(Login, PasswordSignInSendsTrimmedIdentifierAndStoresTheSession) {
  srv.on("POST", "/api/auth/token",
         Reply::json(std::string(R"({"token":"tok-secret","user":)") + kUser + "}"));
  // The terminal client gets a token of its own, distinct from the desktop's, so the two files can
  // be told apart below.
  srv.on("POST", "/api/auth/token/exchange", Reply::json(R"({"token":"tui-secret"})"));
  auto a = make();
  ASSERT_TRUE(pump(*a, [&] { return !a->login.signing_in; }));  // nothing to import
  a->api->set_token("stale");  // never sent with a sign-in

  // Blanks alone count as a missing identifier. The refusal is immediate and no request goes out.
  a->login.identifier = "   ";
  a->login.password = "pw";
  a->login_with_password();
  EXPECT_EQ(a->login.state, LoginState::failed("Identifiant et mot de passe requis"));
  ASSERT_TRUE(testing_support::all_answered(*a));
  EXPECT_EQ(srv.count("POST", "/api/auth/token"), 0u);

  a->login.identifier = "  lea@example.org\t";
  // Blanks are part of a password: it travels unchanged, while the identifier is trimmed for the
  // request only and stays as typed in its field.
  a->login.password = "  p w ";
  a->login_with_password();
  EXPECT_EQ(a->login.state, LoginState::busy("Connexion…"));
  ASSERT_TRUE(pump(*a, [&] { return a->login.user.has_value(); }));

  auto req = srv.last("/api/auth/token");
  ASSERT_TRUE(req);
  // The same trimmed text fills both "email" and "identifier".
  EXPECT_EQ(req->body, R"({"email":"lea@example.org","identifier":"lea@example.org","password":"  p w "})");
  EXPECT_EQ(req->header("accept"), std::optional<std::string>("application/json"));
  EXPECT_FALSE(req->header("authorization"));
  EXPECT_EQ(a->login.user->id, "u1");
  EXPECT_EQ(a->api->token(), std::optional<std::string>("tok-secret"));
  EXPECT_EQ(a->login.state, LoginState::idle());
  EXPECT_EQ(a->login.identifier, "  lea@example.org\t");
  // The password is wiped once it has served; after a failure it is kept instead.
  EXPECT_TRUE(a->login.password.empty());
  auto stored = session::read_sealed(desktop_file());
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, (session::StoredSession{srv.origin(), "tok-secret", "u1", "lea", false}));
  // The file holds a token, so only its owner may read it, and the folder is closed to others as
  // well.
  EXPECT_EQ(file_mode(desktop_file()), 0600u);
  EXPECT_EQ(file_mode(config_dir()), 0700u);

  // After sign-in: the coin balance with the new token, and the terminal client linked.
  ASSERT_TRUE(pump(*a, [&] { return a->shop.economy.has_value(); }));
  EXPECT_EQ(a->shop.economy->balance, 12);
  // Shows that the new token was in place before the balance was fetched.
  EXPECT_EQ(srv.last("/api/economy/me")->header("authorization"),
            std::optional<std::string>("Bearer tok-secret"));
  // The arrival of the request says nothing yet about the file, which is written only after the
  // answer; hence the second wait.
  ASSERT_TRUE(seen("POST", "/api/auth/token/exchange"));
  ASSERT_TRUE(all_answered(*a));  // the link job wrote the file and logged
  auto tui = session::read_sealed(tui_file());
  ASSERT_TRUE(tui);
  EXPECT_EQ(*tui, (session::StoredSession{srv.origin(), "tui-secret", "u1", "lea", false}));
  EXPECT_EQ(file_mode(tui_file()), 0600u);

  std::string l = log();
  EXPECT_NE(l.find("[INFO] Connecté"), std::string::npos);
  EXPECT_NE(l.find("[INFO] onmira relié au compte"), std::string::npos);
  // Neither token nor the password may reach the log.
  for (const char* secret : {"tok-secret", "tui-secret", "p w"})
    EXPECT_EQ(l.find(secret), std::string::npos) << secret;
}

// A non-empty "error" from the server is shown as it is, otherwise a text chosen by status. The
// 500 is the exception: its "x" gives way to the hint about accounts without a password. A 200
// without a token is a failure too.
TEST_F(Login, PasswordSignInFailures) {
  struct Case {
    int status;
    std::string body;
    std::string shown;
  } cases[] = {
      {401, "{}", "Session expirée, reconnecte-toi"},
      {401, R"({"error":"Identifiants invalides"})", "Identifiants invalides"},
      {429, "", "Trop de requêtes, réessaie dans un instant"},
      {500, R"({"error":"x"})", "Ce compte n'a pas de mot de passe : utilise « Se connecter avec OM'ID »"},
      {403, R"({"error":""})", "Connexion refusée"},  // never left spinning without a text
      {200, R"({"user":{}})", "Réponse inattendue du serveur"},
  };
  auto a = make();
  // The same client goes through all the cases. This works because login_with_password switches to
  // busy at once; a Failed state left from the case before would end the wait too early.
  for (auto& c : cases) {
    srv.on("POST", "/api/auth/token", Reply::json(c.body, c.status));
    a->login.identifier = "lea";
    a->login.password = "pw";
    a->login_with_password();
    ASSERT_TRUE(pump(*a, [&] { return a->login.state.is(Kind::Failed); })) << c.status;
    EXPECT_EQ(a->login.state.text, c.shown) << c.status << " " << c.body;
    EXPECT_FALSE(a->login.user);
    // Kept, so the user can try again without typing it anew.
    EXPECT_EQ(a->login.password, "pw");
  }
}

// ---------------------------------------------------------------------------------------------
// Browser sign-in

TEST_F(Login, BrowserSignInRegistersOpensAndPolls) {
  srv.on("POST", "/api/auth/device-code", Reply::json(""));
  // Pending twice, then signed in.
  auto polls = std::make_shared<std::atomic<int>>(0);
  // The counter is shared with the handler and atomic, since the server may answer while the test
  // thread is doing something else.
  srv.on("GET", "/api/auth/token/poll", [polls](const Request&) {
    if (++*polls <= 2) return Reply::json(R"({"pending":true})");
    return Reply::json(std::string(R"({"token":"tok-2","pending":false,"user":)") + kUser + "}");
  });
  // The terminal client's token will be refused with a 401, which must not be taken for the end of
  // the new desktop session.
  srv.on("POST", "/api/auth/token/exchange", Reply::json("{}", 401));
  auto a = make();
  // The start-up sign-in (nothing stored) clears the token as it gives up: it ends first, as
  // the sign-in page is only offered after it.
  ASSERT_TRUE(pump(*a, [&] { return !a->login.signing_in; }));
  a->api->set_token("stale");
  a->login_with_browser("/auth/google/signin");
  EXPECT_EQ(a->login.state, LoginState::busy("Ouverture du navigateur…"));
  // The waiting state is reached only once the server has accepted the code, so the registration
  // request can be read right after.
  ASSERT_TRUE(pump(*a, [&] { return a->login.state.is(Kind::Waiting); }));

  auto reg = srv.last("/api/auth/device-code");
  ASSERT_TRUE(reg);
  EXPECT_FALSE(reg->header("authorization"));
  EXPECT_FALSE(reg->header("accept"));
  auto body = api::Json::parse(reg->body);
  std::string code = body["code"];
  // 48 lower-case hex digits, that is 24 bytes.
  EXPECT_EQ(code.size(), 48u);
  EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The sign-in address is the origin, the path given by the caller and the registered code.
  const std::string url = srv.origin() + "/auth/google/signin?device_code=" + code;
  EXPECT_EQ(a->login.state, LoginState::waiting(url, clock->t));
  // The opener's shell creates the file before it writes the line: wait for the line.
  EXPECT_TRUE(pump(*a, [&] { return platform::exists(opened_file()) && read_all(opened_file()) == url + "\n"; }))
      << read_all(opened_file());

  // A poll 2 s after the registration's answer, and 2 s after each answer, as the server saw
  // them; the third signs in.
  ASSERT_TRUE(pump(*a, [&] { return a->login.user.has_value(); }));
  // The list starts with the registration, so three polls make four entries and three gaps. Gaps
  // run from one arrival to the next; a request arrives before its answer leaves, so waiting 2 s
  // after the answer can never give a gap under 2 s.
  std::vector<std::chrono::steady_clock::time_point> at{reg->at};
  for (const auto& r : srv.requests())
    if (r.path == "/api/auth/token/poll") at.push_back(r.at);
  ASSERT_EQ(at.size(), 4u);
  for (std::size_t i = 1; i < at.size(); ++i) {
    EXPECT_GE(at[i] - at[i - 1], 2s) << "poll " << i;
    // The upper margin is scaled, as a slow machine adds its own delay to each gap.
    EXPECT_LT(at[i] - at[i - 1], 2s + testing_support::scaled_time(500ms)) << "poll " << i;
  }
  auto poll = srv.last("/api/auth/token/poll");
  // The poll names the code from the registration and carries no token, not even the stale one set
  // above.
  EXPECT_EQ(poll->query, "code=" + code);
  EXPECT_FALSE(poll->header("authorization"));
  EXPECT_EQ(a->api->token(), std::optional<std::string>("tok-2"));

  // The terminal client's token refused: logged with the message, file untouched, still in.
  ASSERT_TRUE(seen("POST", "/api/auth/token/exchange"));
  std::string expected = "[ATTENTION] Jeton pour onmira refusé : Session expirée, reconnecte-toi";
  // The refusal is logged after the answer has been handled, so the log is read only once the jobs
  // have ended.
  ASSERT_TRUE(all_answered(*a));
  EXPECT_NE(log().find(expected), std::string::npos);
  EXPECT_FALSE(platform::exists(tui_file()));
  EXPECT_TRUE(a->login.user);
  // The code is as secret as the token it leads to: neither may be logged.
  EXPECT_EQ(log().find(code), std::string::npos);
  EXPECT_EQ(log().find("tok-2"), std::string::npos);
}

TEST_F(Login, DeviceCodeOnlyWhileBusyAndCancelStopsTheAttempt) {
  auto a = make();
  // Registered after the attempt was cancelled: dropped, no browser and no polling.
  Reply late = Reply::json("");
  // The delay puts the server's answer after cancel_login, which is the order this part is about.
  late.delay_ms = 200;
  srv.on("POST", "/api/auth/device-code", late);
  a->login_with_browser("/auth/oidc/login");
  a->cancel_login();
  ASSERT_TRUE(all_answered(*a));
  // The request did go out, so the idle state below comes from dropping its answer.
  EXPECT_EQ(srv.count("POST", "/api/auth/device-code"), 1u);
  EXPECT_EQ(a->login.state, LoginState::idle());
  EXPECT_FALSE(platform::exists(opened_file()));

  srv.on("POST", "/api/auth/device-code", Reply::json("{}", 503));
  a->login_with_browser("/auth/oidc/login");
  ASSERT_TRUE(pump(*a, [&] { return a->login.state.is(Kind::Failed); }));
  EXPECT_EQ(a->login.state.text, "Erreur du serveur (503)");
  EXPECT_FALSE(platform::exists(opened_file()));  // no browser without a registered code

  // The waiting state is set by hand; cancelling works from the state alone, with no request
  // behind it.
  a->login.state = LoginState::waiting("u", clock->t);
  // The attempt number is an atomic behind a pointer. Cancelling moves it on by exactly one, which
  // sets the old attempt apart from a later one.
  std::uint64_t before = a->login.attempt->load();
  a->cancel_login();
  EXPECT_EQ(a->login.state, LoginState::idle());
  EXPECT_EQ(a->login.attempt->load(), before + 1);
  // A late failure of the cancelled attempt does not come back on the screen.
  Reply refused = Reply::json(R"({"error":"Identifiants invalides"})", 401);
  // Again late on purpose: the 401 comes back when the login screen is already idle.
  refused.delay_ms = 200;
  srv.on("POST", "/api/auth/token", refused);
  a->login.identifier = "lea";
  a->login.password = "pw";
  a->login_with_password();
  a->cancel_login();
  ASSERT_TRUE(all_answered(*a));
  // Proves that the refusal was really sent for, so an idle state means it was ignored.
  EXPECT_EQ(srv.count("POST", "/api/auth/token"), 1u);
  EXPECT_EQ(a->login.state, LoginState::idle());
}

// Feeds prepared answers to device_poll_answered and moves time by hand, so a sign-in lasting 300
// s is tested without waiting. The resulting message is then applied to a real client to see what
// the user would get.
TEST_F(Login, DevicePollLoopEndsSignedInOrWithTheReasonShown) {
  using app::PollAnswer;
  using app::SignIn;
  // A successful answer without a sign-in in it means the decision is still pending.
  auto pending = [] { return PollAnswer(std::optional<SignIn>()); };
  // Status 0 stands for a request that got no HTTP status. Those are tolerated for a while,
  // whereas an error with a status ends the sign-in.
  auto error = [](std::uint16_t status, std::string m = "Serveur injoignable (Connection Failed)") {
    return PollAnswer(om::err(api::ApiError{std::move(m), status}));
  };
  auto signed_in = [] {
    models::User u;
    u.id = "u9";
    return PollAnswer(std::optional<SignIn>(SignIn{"tok", u}));
  };
  struct Case {
    const char* name;
    std::vector<std::function<PollAnswer()>> answers;  // the last one repeats
    std::string shown;                                  // the failure, or "in:" and the account
    std::size_t polls;
    int seconds;  // fake time when it ended
  };
  // One short of the six failures in a row that end the attempt.
  std::vector<std::function<PollAnswer()>> five_down(5, [&] { return error(0); });
  // Returns the list with one more answer at its end, so sequences can be built by nesting.
  auto then = [](std::vector<std::function<PollAnswer()>> v, std::function<PollAnswer()> f) {
    v.push_back(std::move(f));
    return v;
  };
  // Polls are 2 s apart, so the time is twice the number of polls. In the third case five
  // failures, one pending and six refusals make 12 polls and 24 s; without the reset the seventh
  // poll would already end it, at 14 s. With no decision, 150 polls reach the 300 s limit.
  Case cases[] = {
      {"pending then token", {pending, pending, signed_in}, "in:u9", 3, 6},
      {"six refusals in a row", {[&] { return error(0, "Connexion refusée"); }}, "Connexion refusée", 6, 12},
      {"five failures then pending reset the count",
       then(then(five_down, pending), [&] { return error(0, "Connexion refusée"); }), "Connexion refusée", 12, 24},
      {"a status error ends at once", {[&] { return error(500, "Erreur du serveur (500)"); }},
       "Erreur du serveur (500)", 1, 2},
      {"no decision within 300 s", {pending}, "Délai dépassé : recommence la connexion", 150, 300},
  };
  for (auto& c : cases) {
    // The polls as the client makes them: each kPollEvery after the last one's answer.
    app::Instant t{};
    std::size_t polls = 0;
    app::DevicePoll poll{t};
    std::optional<Msg::Apply> body;
    // The bound on polls only keeps the test from hanging if the attempt should not end.
    while (!body && polls < 1000) {
      // Time moves before the answer is handed over, so the first answer falls at 2 s, not at 0.
      t += app::kPollEvery;
      // The index stops at the last entry, which is how a list of one answer serves all 150 polls.
      body = app::device_poll_answered(poll, c.answers[std::min(polls++, c.answers.size() - 1)](), t);
    }
    ASSERT_TRUE(body) << c.name;
    // The answer applied to a client waiting on the browser.
    auto a = make();
    a->login.state = LoginState::waiting("u", app::Instant{});
    // The message is stamped with the client's present account_gen and goes through handle, like
    // any other message.
    a->handle(Msg{a->login.account_gen, std::move(*body)});
    const std::string got = a->login.user ? "in:" + a->login.user->id
                            : a->login.state.is(Kind::Failed) ? a->login.state.text
                                                              : "";
    EXPECT_EQ(got, c.shown) << c.name;
    EXPECT_TRUE(all_answered(*a));
    // Only the sign-in case leaves a file; removing a missing one is no error.
    std::filesystem::remove(desktop_file());  // the next client starts signed out
    EXPECT_EQ(polls, c.polls) << c.name;
    EXPECT_EQ(t, app::Instant{} + std::chrono::seconds(c.seconds)) << c.name;
  }
}

// The cancel falls between the registration and the first poll, while the job is only waiting.
TEST_F(Login, ACancelledBrowserSignInPollsNoMore) {
  // Cancelled while its first poll waits: that poll is never sent.
  srv.on("POST", "/api/auth/device-code", Reply::json(""));
  srv.on("GET", "/api/auth/token/poll", Reply::json(R"({"pending":true})"));
  auto a = make();
  ASSERT_TRUE(pump(*a, [&] { return !a->login.signing_in; }));
  a->login_with_browser("/auth/google/signin");
  ASSERT_TRUE(pump(*a, [&] { return a->login.state.is(Kind::Waiting); }));
  a->cancel_login();
  // The waiting job has to end before the count is read: until then a poll could still be on its
  // way.
  ASSERT_TRUE(pump(*a, [] { return app::jobs_in_flight() == 0; }));
  EXPECT_EQ(srv.count("GET", "/api/auth/token/poll"), 0u);
  EXPECT_EQ(a->login.state, LoginState::idle());
}

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(Login, RestoredSessionIsCheckedWithItsToken) {
  // The helper stores the given token, and the header below shows that this one is used for the
  // check.
  auto a = signed_in_app("tok-stored");
  EXPECT_TRUE(a->login.user);
  auto me = srv.last("/api/auth/me");
  ASSERT_TRUE(me);
  EXPECT_EQ(me->header("authorization"), std::optional<std::string>("Bearer tok-stored"));
  EXPECT_EQ(srv.count("POST", "/api/auth/token/exchange"), 0u);  // the terminal client's is current
}

// Starts the real program as a child process instead of an App object, to cover the path from its
// entry point to the session check.
TEST_F(Login, TheProgramStartsSignedInWithItsStoredSession) {
  OM_NEED_DISPLAY();
  // Stored before the start, since the child reads the file as it comes up. It inherits this
  // process's environment, and with it the test's origin and folders.
  store_desktop("tok-program");
  srv.on("GET", "/api/auth/me", Reply::json(std::string(R"({"user":)") + kUser + "}"));
  env_.set("OM_DEBUG_OFFSCREEN", "900x600");
  pid_t pid = 0;
  const char* argv[] = {OM_PROGRAM, nullptr};
  ASSERT_EQ(posix_spawn(&pid, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // The result is kept and asserted only after the child has been ended and reaped. An ASSERT at
  // this point would return early and leave the program running.
  bool checked = seen("GET", "/api/auth/me");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(checked);
  EXPECT_EQ(srv.last("/api/auth/me")->header("authorization"),
            std::optional<std::string>("Bearer tok-program"));
}

TEST_F(Login, RestoredSessionCheckFailures) {
  // 500: stays signed in with the provisional account, warning in the log.
  store_desktop("tok-1");
  srv.on("GET", "/api/auth/me", Reply::json(R"({"error":"panne"})", 500));
  auto a = make();
  // The account is there before any answer: it comes from the session file, and the check only
  // confirms it.
  ASSERT_TRUE(a->login.user);
  EXPECT_EQ(a->login.user->username, "lea");
  ASSERT_TRUE(pump(*a, [&] { return !a->login.signing_in; }));
  EXPECT_TRUE(a->login.user);
  EXPECT_NE(log().find("[ATTENTION] Compte non vérifié : panne"), std::string::npos);

  // A reply without the user object is unreadable, no expiry: the session and its file stay.
  srv.on("GET", "/api/auth/me", Reply::json(R"({"user":"lea"})"));
  // A new client on the same file, which the failure before must have left in place.
  auto c = make();
  ASSERT_TRUE(pump(*c, [&] { return !c->login.signing_in; }));
  EXPECT_TRUE(c->login.user);
  EXPECT_TRUE(c->api->token());
  EXPECT_TRUE(platform::exists(desktop_file()));

  // 401 (and a second one from the settings load): signed out once, with the reason on the
  // login screen.
  srv.on("GET", "/api/auth/me", Reply::json("{}", 401));
  srv.on("GET", "/api/settings", Reply::json("{}", 401));
  // Two requests can be refused for the same reason, and only the first may act.
  auto b = make();
  ASSERT_TRUE(pump(*b, [&] { return !b->login.user && !b->login.signing_in; }));
  // One more tick gives the second refusal a chance to do harm before the state is checked.
  b->tick();
  EXPECT_EQ(b->login.state, LoginState::failed("Session expirée, reconnecte-toi"));
  EXPECT_FALSE(platform::exists(desktop_file()));
  EXPECT_FALSE(b->api->token());
  std::string l = log();
  auto first = l.find("Session refusée par le serveur : déconnexion");
  ASSERT_NE(first, std::string::npos);
  // The search resumes just behind the first match, so a second sign-out would be found.
  EXPECT_EQ(l.find("Session refusée par le serveur : déconnexion", first + 1), std::string::npos);
}

TEST_F(Login, AStoredTokenNoRequestCanCarryIsNoSession) {
  srv.on("GET", "/api/auth/me", Reply::json(std::string(R"({"user":)") + kUser + "}"));
  // Each token would end or split the header line it is sent in. The last one needs its length
  // given, because a string built from a literal stops at the zero byte.
  for (const std::string& token : {std::string("tok\r\nX-Autre: 1"), std::string("tok\n"),
                                   std::string("tok\0fin", 7)}) {
    SCOPED_TRACE(token);
    store_desktop(token);
    auto a = make();
    ASSERT_TRUE(pump(*a, [&] { return !a->login.signing_in; }));
    // The login screen, and the file kept as for any unreadable session.
    EXPECT_FALSE(a->login.user);
    EXPECT_FALSE(a->api->token());
    EXPECT_TRUE(platform::exists(desktop_file()));
  }
  // Nothing at all was sent by the three clients, so the token was rejected when the file was
  // read.
  EXPECT_EQ(srv.requests().size(), 0u);
}

TEST_F(Login, TerminalClientSessionIsImported) {
  platform::private_dir(config_dir());
  write_all(tui_file(), "{\"origin\":\"" + srv.origin() + R"(","token":"tui-tok","userId":"u1","username":"lea"})");
  // The import trades the terminal client's token for a new one and uses that for everything
  // after: the exchange carries "tui-tok", the account check "desk-tok".
  srv.on("POST", "/api/auth/token/exchange", Reply::json(R"({"token":"desk-tok"})"));
  srv.on("GET", "/api/auth/me", Reply::json(std::string(R"({"user":)") + kUser + "}"));
  auto a = make();
  ASSERT_TRUE(pump(*a, [&] { return a->login.user.has_value(); }));
  EXPECT_FALSE(a->login.signing_in);
  EXPECT_EQ(srv.last("/api/auth/token/exchange")->header("authorization"),
            std::optional<std::string>("Bearer tui-tok"));
  EXPECT_EQ(srv.last("/api/auth/me")->header("authorization"),
            std::optional<std::string>("Bearer desk-tok"));
  EXPECT_EQ(session::read_sealed(desktop_file())->token, "desk-tok");  // never the terminal's
  EXPECT_NE(log().find("Connexion reprise de l'ancienne application"), std::string::npos);
}

TEST_F(Login, UnusableTerminalSessionsAreNotImported) {
  const std::string o = srv.origin();
  // Marked as signed out, an origin with an extra slash, and an empty token. The origin must match
  // exactly, so the slash alone is enough to refuse the file.
  const std::string files[] = {
      "{\"origin\":\"" + o + R"(","token":"t","userId":"u1","username":"l","loggedOut":true})",
      "{\"origin\":\"" + o + R"(/","token":"t","userId":"u1","username":"l"})",
      "{\"origin\":\"" + o + R"(","token":"","userId":"u1","username":"l"})",
  };
  platform::private_dir(config_dir());
  for (auto& f : files) {
    write_all(tui_file(), f);
    auto a = make();
    ASSERT_TRUE(pump(*a, [&] { return !a->login.signing_in; })) << f;
    EXPECT_FALSE(a->login.user);
    EXPECT_FALSE(a->api->token());
  }
  // The files are ruled out by their contents alone, without asking the server.
  EXPECT_EQ(srv.requests().size(), 0u);
}

TEST_F(Login, AccountSettingsAndCoinsAfterSignIn) {
  srv.on("GET", "/api/settings",
         Reply::json(R"({"theme":"light","accent":"bleu","eq":{"gains":[1,2,3,4,5],"enabled":true},)"
                     R"("quality":"low","crossfadeDuration":4,"autoplay":false})"));
  auto a = signed_in_app();
  // Settings and coins come from separate requests in no fixed order, so both are waited for.
  ASSERT_TRUE(pump(*a, [&] { return a->appearance.theme == "light" && a->shop.economy.has_value(); }));
  EXPECT_EQ(srv.last("/api/settings")->header("authorization"),
            std::optional<std::string>("Bearer tok-1"));
  EXPECT_EQ(a->appearance.accent, std::optional<std::string>("bleu"));
  // The expected palette is built in the same two steps: the base of the light theme, then the
  // account's accent on top.
  EXPECT_EQ(a->appearance.palette, theme::Palette::with_site_accent(theme::Palette::of("light", a->appearance.site_themes),
                                                         "light", std::string("bleu")));
  // Loaded afresh from disk, which shows that the server's values were stored and not just held in
  // memory.
  auto stored = session::Prefs::load();
  EXPECT_EQ(stored.theme, "light");
  EXPECT_EQ(stored.eq_gains, (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(stored.eq_enabled);
  EXPECT_TRUE(stored.low_quality);
  EXPECT_EQ(stored.crossfade_duration, 4.0f);
  EXPECT_FALSE(stored.autoplay);

  // Any failure but 401 of these fetches changes nothing; 401 signs out.
  for (int status : {500, 401}) {
    // The 500 has to come first: the 401 signs the client out, and nothing could be compared after
    // it.
    srv.on("GET", "/api/settings", Reply::json(R"({"error":"x"})", status));
    a->load_settings();
    ASSERT_TRUE(all_answered(*a));
    EXPECT_EQ(a->login.user.has_value(), status != 401) << status;
  }
  EXPECT_EQ(a->login.state, LoginState::failed("Session expirée, reconnecte-toi"));
}

// ---------------------------------------------------------------------------------------------
// The terminal client's link

TEST(TuiLink, WhenTheFileIsKept) {
  testing_support::ScopedEnv env;
  // tui_session_current compares the file's origin with the one in force, so the test fixes it.
  env.set("ONMIRA_ORIGIN", "https://svc.example");
  session::StoredSession same{"https://svc.example", "t", "u1", "lea", false};
  // Copies the good session and changes only what the case is about, so each result has one cause.
  auto with = [&](auto change) {
    auto s = same;
    change(s);
    return std::optional<session::StoredSession>(s);
  };
  EXPECT_FALSE(app::tui_session_current(std::nullopt, "u1"));
  EXPECT_TRUE(app::tui_session_current(same, "u1"));
  EXPECT_FALSE(app::tui_session_current(with([](auto& s) { s.origin += "/"; }), "u1"));
  // A file marked as signed out is kept whatever its account or token, so linking does not sign
  // the terminal client in again behind the user's back.
  EXPECT_TRUE(app::tui_session_current(with([](auto& s) { s.loggedOut = true; s.userId = "u2"; s.token.clear(); }), "u1"));
  // That mark counts only for the same origin; a file from elsewhere is replaced.
  EXPECT_FALSE(app::tui_session_current(with([](auto& s) { s.loggedOut = true; s.origin = "https://other"; }), "u1"));
  EXPECT_FALSE(app::tui_session_current(with([](auto& s) { s.token.clear(); }), "u1"));
  EXPECT_FALSE(app::tui_session_current(with([](auto& s) { s.userId = "u2"; }), "u1"));
}

TEST_F(Login, LinkReplacesAnotherAccountsFileAndSkipsAnEmptyAccount) {
  auto a = signed_in_app();
  // Forgets the start-up requests, so that the counts below concern the link alone.
  srv.clear();
  srv.on("POST", "/api/auth/token/exchange", Reply::json(R"({"token":"new-tui"})"));
  write_all(tui_file(), "{\"origin\":\"" + srv.origin() + R"(","token":"x","userId":"u2","username":"bob"})");
  a->link_tui(*a->login.user);
  ASSERT_TRUE(seen("POST", "/api/auth/token/exchange"));
  // The exchange is authorised by the desktop's token, not by the one found in the file.
  EXPECT_EQ(srv.last("/api/auth/token/exchange")->header("authorization"),
            std::optional<std::string>("Bearer tok-1"));
  ASSERT_TRUE(all_answered(*a));
  // Compared as text: the file is plain JSON with its fields in this order, and nothing of the
  // other account remains.
  EXPECT_EQ(read_all(tui_file()), "{\"origin\":\"" + srv.origin() +
                                      R"(","token":"new-tui","userId":"u1","username":"lea"})");

  const std::string before = read_all(tui_file());
  // An account without an id cannot own a session, so nothing is requested or written for it.
  a->link_tui(models::User{});
  a->link_tui(*a->login.user);  // now current: kept
  ASSERT_TRUE(all_answered(*a));
  // Still the one exchange from the first link: neither later call added another.
  EXPECT_EQ(srv.count("POST", "/api/auth/token/exchange"), 1u);
  EXPECT_EQ(read_all(tui_file()), before);
}

TEST_F(Login, LinkAsksNoTokenForAFileItCannotReplace) {
  auto a = signed_in_app();
  srv.clear();
  srv.on("POST", "/api/auth/token/exchange", Reply::json(R"({"token":"thrown-away"})"));
  // Past the settings cap the file is held unread: no save may replace it.
  const std::string big(stored::kSettingsCap + 1, ' ');
  write_all(tui_file(), big);
  a->link_tui(*a->login.user);
  ASSERT_TRUE(all_answered(*a));
  // The file is examined before the request. In the other order the server would issue a token
  // that could not be stored anywhere.
  EXPECT_EQ(srv.count("POST", "/api/auth/token/exchange"), 0u);
  EXPECT_NE(log().find("onmira non relié : tui-session.dat illisible (fichier trop gros), aucun jeton demandé"),
            std::string::npos)
      << log();
  EXPECT_EQ(read_all(tui_file()), big);
}

// ---------------------------------------------------------------------------------------------
// Sign-out

TEST_F(Login, LogoutInItsOrder) {
  auto a = signed_in_app("tok-old");
  a->login.identifier = "lea";
  // A queue with a current index gives the sign-out something to save; index 1 is looked for in
  // the request below.
  a->playback.queue = {track(0), track(1)};
  a->playback.queue_index = 1;
  a->navigate(app::Page::artist("x"));
  ASSERT_TRUE(seen("GET", "/api/artist/x"));  // the page's load, before the sign-out
  // A palette and a preference other than the default, so the reset of one and the survival of the
  // other both show.
  a->appearance.palette = theme::Palette::of("ocean", {});
  a->prefs.theme = "ocean";
  srv.clear();
  srv.on("PUT", "/api/settings", Reply::json("{}"));
  srv.on("POST", "/api/auth/logout", Reply::json("{}"));

  a->logout();
  // The playback session went out (waited for) before the sign-out request, both with the
  // old token, although the client forgot it at once.
  ASSERT_TRUE(seen("POST", "/api/auth/logout"));
  auto reqs = srv.requests();
  // Exactly two requests, in this order: the save needs the session that the second request ends.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method + " " + reqs[0].path, "PUT /api/settings");
  EXPECT_EQ(api::Json::parse(reqs[0].body)["session"]["queueIndex"], 1);
  EXPECT_EQ(reqs[1].header("authorization"), std::optional<std::string>("Bearer tok-old"));
  EXPECT_EQ(reqs[1].body, "");
  EXPECT_EQ(engine->stops, 1);
  EXPECT_FALSE(a->api->token());
  EXPECT_FALSE(platform::exists(desktop_file()));
  // Signing out here removes the desktop's file only.
  EXPECT_TRUE(platform::exists(tui_file()));  // the terminal client keeps its own
  EXPECT_FALSE(a->login.user);
  EXPECT_TRUE(a->playback.queue.empty());
  EXPECT_FALSE(a->playback.queue_index);
  EXPECT_FALSE(a->shop.economy);
  EXPECT_EQ(a->navigation.page, app::Page::home());
  EXPECT_TRUE(a->navigation.history.empty());
  EXPECT_EQ(a->login.state, LoginState::idle());
  EXPECT_EQ(a->login.identifier, "lea");
  // The login screen returns to the dark palette although the preference still says "ocean".
  EXPECT_EQ(a->appearance.palette, theme::Palette::of("dark", {}));
  EXPECT_EQ(a->prefs.theme, "ocean");  // kept for the next sign-in
}

TEST_F(Login, LogoutLeavesTheMiniPlayerAndAListenerSavesNothing) {
  auto a = signed_in_app();
  a->playback.queue = {track(0)};
  a->playback.queue_index = 0;
  // A listener follows somebody else's playback, so the queue here is not this account's to save.
  a->remote.together.role = app::Role::Listener;
  // The window as it was before the mini player, narrower than the normal window allows.
  a->chrome.mini_saved_size = {300, 900};
  a->chrome.mini_saved_maximized = true;
  srv.clear();
  srv.on("POST", "/api/auth/logout", Reply::json("{}"));
  a->mark_changed();
  // 2 s is past the 1.5 s delay after a change, so this tick would save if the role allowed it.
  // The sign-out would be the second occasion.
  clock->t += 2s;
  a->tick();
  a->logout();
  ASSERT_TRUE(seen("POST", "/api/auth/logout"));
  EXPECT_EQ(srv.count("PUT", "/api/settings"), 0u);
  EXPECT_EQ(a->remote.together.role, app::Role::None);
  EXPECT_FALSE(a->remote.devices.out);
  // The order matters: decorations, then the minimum, then the size, and maximized last. The saved
  // width of 300 is raised to the minimum of 820, while the height of 900 already exceeds 540 and
  // stays.
  EXPECT_EQ(window.viewport, (std::vector<std::string>{"normal", "min 820x540", "size 820x900", "maximized"}));
  EXPECT_FALSE(a->chrome.mini_saved_maximized);

  // Without the mini player no window command is sent.
  auto b = signed_in_app();
  window.viewport.clear();
  b->logout();
  EXPECT_TRUE(window.viewport.empty());
}

TEST_F(Login, WhileTheServiceDoesNotAnswerLogoutWaitsForNothingAndQuitAtMostThreeSeconds) {
  Reply slow = Reply::json("{}");
  // Longer than the 3 s that quitting may wait, so the limit and not the answer ends the wait.
  slow.delay_ms = 4000;
  srv.on("PUT", "/api/settings", slow);
  for (const bool quit : {false, true}) {
    auto a = signed_in_app();
    a->playback.queue = {track(0)};
    a->playback.queue_index = 0;
    auto start = std::chrono::steady_clock::now();
    // Quitting has to wait, because the process and its jobs are about to end. A sign-out leaves
    // the save to a background job and returns.
    if (quit) a->shut_down();
    else a->logout();
    auto took = std::chrono::steady_clock::now() - start;
    if (quit) {
      // The lower bound shows that quitting gave the save its full time instead of dropping it.
      EXPECT_GE(took, 2900ms);
      EXPECT_LT(took, 3s + testing_support::scaled_time(1500ms));
    } else {
      EXPECT_LT(took, testing_support::scaled_time(100ms));
      EXPECT_FALSE(a->login.user);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Playback session sync

TEST(SessionValue, WindowAndFields) {
  std::vector<models::Track> q;
  for (int i = 0; i < 300; ++i) q.push_back(track(i));
  struct Case {
    // The window starts 50 tracks before the current one, but not below 0, and holds at most 200.
    // Index 120 gives first 70 and position 50; index 10 gives first 0 and position 10; index 280
    // starts at 230, where only 70 tracks are left.
    std::size_t index, first, count, at;
  } cases[] = {{120, 70, 200, 50}, {10, 0, 200, 10}, {280, 230, 70, 50}, {0, 0, 200, 0}};
  for (auto c : cases) {
    auto v = app::session_value(q, c.index, 12.5, true, app::Repeat::All, 0.8f);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["queue"].size(), c.count) << c.index;
    EXPECT_EQ((*v)["queue"][0]["id"], "t" + std::to_string(c.first)) << c.index;
    // The saved index counts within the window, not within the whole queue.
    EXPECT_EQ((*v)["queueIndex"], c.at) << c.index;
    EXPECT_EQ((*v)["track"]["id"], "t" + std::to_string(c.index));
  }
  // No session without a current track: an empty queue, index 300 in a queue of 300, and no index
  // at all.
  EXPECT_FALSE(app::session_value({}, std::nullopt, 0, false, app::Repeat::Off, 1));
  EXPECT_FALSE(app::session_value(q, 300, 0, false, app::Repeat::Off, 1));
  EXPECT_FALSE(app::session_value(q, std::nullopt, 0, false, app::Repeat::Off, 1));

  std::vector<models::Track> one{track(0)};
  // JSON has no form for NaN, so an unknown position is written as null.
  auto v = app::session_value(one, 0, std::nan(""), false, app::Repeat::One, 0.8f);
  EXPECT_EQ(v->dump(), R"({"queue":[{"artist":"","id":"t0","title":"T"}],"queueIndex":0,"repeat":"one",)"
                       R"("shuffle":false,"time":null,"track":{"artist":"","id":"t0","title":"T"},"volume":80})");
  struct Vol {
    float v;
    // Volume is saved as a rounded percentage: 0.004 is 0.4 % and gives 0, while 0.995 is 99.5 %
    // and gives 100, where cutting off would give 99.
    int percent;
  } vols[] = {{0.8f, 80}, {0.004f, 0}, {0.995f, 100}, {1.0f, 100}, {0.0f, 0}};
  for (auto c : vols) EXPECT_EQ((*app::session_value(one, 0, 0, false, app::Repeat::Off, c.v))["volume"], c.percent) << c.v;
  EXPECT_EQ((*app::session_value(one, 0, 0, false, app::Repeat::Off, 1))["repeat"], "off");
  EXPECT_EQ((*app::session_value(one, 0, 0, false, app::Repeat::All, 1))["repeat"], "all");
}

TEST_F(Login, TickSavesAfterChangesAndDuringPlayback) {
  auto a = signed_in_app();
  a->playback.queue = {track(0), track(1)};
  a->playback.queue_index = 0;
  srv.clear();
  srv.on("PUT", "/api/settings", Reply::json("{}"));

  // Three seeks within a second: one save, 1.5 s after the last.
  for (int i = 0; i < 3; ++i) {
    // Each change restarts the delay. They fall at 0, 400 and 800 ms, and the loop ends at 1200
    // ms.
    a->mark_changed();
    clock->t += 400ms;
    a->tick();
  }
  // Now 2200 ms, 1.4 s after the last change, so the save is not due. The next 200 ms make it 1.6
  // s.
  clock->t += 1000ms;
  a->tick();
  EXPECT_TRUE(a->playback.state_changed_at);
  clock->t += 200ms;
  a->tick();
  // Clearing the mark when the save starts is what keeps the following ticks from saving again.
  EXPECT_FALSE(a->playback.state_changed_at);
  ASSERT_TRUE(seen("PUT", "/api/settings"));

  // Uninterrupted playback: again after more than 30 s.
  engine->snap.playing = true;
  engine->snap.position = 42;
  // Exactly 30 s since the last save is not enough; the extra millisecond below tips it over.
  clock->t += 30s;
  ASSERT_TRUE(all_answered(*a));
  EXPECT_EQ(srv.count("PUT", "/api/settings"), 1u);
  clock->t += 1ms;
  a->tick();
  ASSERT_TRUE(seen("PUT", "/api/settings", 2));
  // The position is the engine's at the moment of saving.
  EXPECT_EQ(api::Json::parse(srv.last("/api/settings")->body)["session"]["time"], 42.0);

  // Screenshot mode and a signed-out client never save.
  env_.set("OM_DEBUG_SHOT", "1");
  a->mark_changed();
  a->save_session_async();
  a->save_session_now();
  // Lifted again, so that the missing account alone has to stop the next two saves.
  env_.unset("OM_DEBUG_SHOT");
  a->login.user.reset();
  a->save_session_async();
  // Both ways of saving are tried, as each has to make the checks for itself.
  a->save_session_now();
  ASSERT_TRUE(all_answered(*a));
  EXPECT_EQ(srv.count("PUT", "/api/settings"), 2u);
  EXPECT_FALSE(a->playback.state_changed_at);  // cleared whatever the checks decide
}
