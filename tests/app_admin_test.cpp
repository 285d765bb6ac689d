// The staff console: the questions and requests of every staff action, the console refresh and
// smoke test against the loopback service, the readers the tabs show, and the page drawn
// headless (its gate, its one first load, its prompt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "service/account.hpp"
#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_app.hpp"
#include "ui/fonts.hpp"
#include "ui/admin.hpp"
#include "ui/pages.hpp"

namespace {

using namespace testing_support;
using app::admin::Act;
using K = app::admin::Act::Kind;
using Console = app::Loadable<api::Json>;
// Checks the staff console from its plain rules up to the drawn page. An act becomes a prompt in
// `build_prompt`, `plan` turns that prompt and the console's data into a request or refuses it,
// and `admin_do` sends it, toasts the outcome and reloads the console on success. The AdminRules
// and AccountText tests call such functions without an app. Admin runs the app against scripted
// replies, and AdminPage adds a headless context whose frames, clicks and keys are fed by hand.
// This constant is the console before any load, for rules that have to work without its data.
const Console kNotAsked = Console::not_asked();

// Wraps literal JSON as a console that has finished loading. Malformed text throws, so a mistake
// in a test's data does not pass for an empty console.
Console console(const char* json) { return app::Loadable<api::Json>::ready(api::Json::parse(json)); }

TEST(AdminRules, AmountsAreTrimmedSignedDecimalsOfAtLeastOne) {
  struct Case {
    const char* text;
    // Empty means that the text is refused. Zero and negative numbers are valid here; the minimum
    // of one belongs to `plan`. Spaces are trimmed at the ends, including the no-break and em
    // spaces, but one inside refuses the number. A value beyond 64 bits is refused and not
    // clamped.
    std::optional<std::int64_t> want;
  } cases[] = {{"  25 ", 25},  {"+7", 7},     {"-3", -3},     {"0", 0},
               {"", {}},       {"+", {}},     {"1e3", {}},    {"12 000", {}},
               {"9223372036854775807", INT64_MAX}, {"9223372036854775808", {}},
               {"-9223372036854775808", INT64_MIN}, {"-9223372036854775809", {}}, {"\u00a04\u2003", 4}};
  for (const auto& c : cases) EXPECT_EQ(app::admin::parse_amount(c.text), c.want) << c.text;

  app::admin::Prompt give = app::admin::build_prompt({K::Give, "u 1"}, "", kNotAsked);
  // "0" and "-3" are read correctly as numbers and still give no plan, since a gift must be of at
  // least one.
  for (const char* bad : {"", "0", "-3", "+", "1e3", "12 000", "99999999999999999999"}) {
    give.input = bad;
    EXPECT_FALSE(app::admin::plan(give, kNotAsked)) << bad;
  }
  give.input = " 25 ";
  auto p = app::admin::plan(give, kNotAsked);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->path, "/api/admin/economy/give");
  // The id goes into the body as it is, space included; percent encoding is for ids placed in a
  // path. The amount is sent as a number.
  EXPECT_EQ(*p->body, (api::Json{{"userId", "u 1"}, {"amount", 25}}));
  EXPECT_EQ(p->success, "25 OM'Coins donnés");
}

TEST(AdminRules, EachActAsksItsQuestionAndSendsItsRequest) {
  struct Case {
    // The act's third value is the state the user is in now, not the one wanted. `BugBan` with
    // true therefore asks to lift it and sends false, and `ThemeAccess` with true withdraws the
    // access.
    Act act;
    const char* title;
    const char* message;
    const char* confirm;
    bool danger;
    const char* method;
    const char* path;
    const char* body;  // JSON, or null for none
    const char* success;
  } cases[] = {
      {{K::Confirm, "a/b"}, "Valider le compte", "Valider le compte de Zoé ?", "Valider", false, "PUT",
       "/api/admin/users/a%2Fb/confirm", "{}", "Compte validé"},
      {{K::ThemeAccess, "u", true}, "Dizid Ududid", "Retirer l'accès au Dizid Ududid à Zoé ?", "Retirer", false, "PUT",
       "/api/admin/users/u/theme-access", R"({"studio":false,"publish":false})", "Accès retiré"},
      {{K::Ban, "u"}, "Bannir", "Raison du ban (montrée à l'utilisateur) :", "Bannir", true, "PUT",
       "/api/admin/users/u/ban", R"({"banned":true,"reason":"Comportement inapproprié"})", "Utilisateur banni"},
      {{K::Unban, "u"}, "Débannir", "Débannir cet utilisateur ?", "Débannir", false, "PUT", "/api/admin/users/u/ban",
       R"({"banned":false})", "Utilisateur débanni"},
      {{K::BugBan, "u", false}, "Bug ban",
       "Activer le bug ban ? L'app sera volontairement dégradée pour lui (lectures qui échouent, lenteurs) sans aucun "
       "message.",
       "Activer", true, "PUT", "/api/admin/users/u/bug-ban", R"({"bugBanned":true})", "Bug ban activé"},
      {{K::BugBan, "u", true}, "Bug ban", "Retirer le bug ban de cet utilisateur ?", "Retirer", false, "PUT",
       "/api/admin/users/u/bug-ban", R"({"bugBanned":false})", "Bug ban retiré"},
      {{K::Delete, "é"}, "Supprimer", "Supprimer cet utilisateur et toutes ses données ?", "Supprimer", true,
       "DELETE", "/api/admin/users/%C3%A9", nullptr, "Utilisateur supprimé"},
      {{K::ClearLog, ""}, "Journal", "Vider le journal des actions ?", "Vider", true, "DELETE",
       "/api/admin/action-log", nullptr, "Journal vidé"},
      {{K::DeleteCrash, "c 1"}, "Plantage", "Supprimer ce rapport de plantage ?", "Supprimer", false, "DELETE",
       "/api/admin/crash-reports/c%201", nullptr, "Rapport supprimé"},
  };
  for (const auto& c : cases) {
    // No input is typed here, yet the ban's body carries a reason: `build_prompt` fills the field
    // with a default one.
    const app::admin::Prompt p = app::admin::build_prompt(c.act, "Zoé", kNotAsked);
    EXPECT_EQ(p.title, c.title);
    EXPECT_EQ(p.message, c.message);
    EXPECT_EQ(p.confirm, c.confirm);
    EXPECT_EQ(p.danger, c.danger) << c.title;
    const auto plan = app::admin::plan(p, kNotAsked);
    // Asserted, since the lines below read through the optional plan.
    ASSERT_TRUE(plan) << c.title;
    EXPECT_EQ(plan->method, c.method);
    // Ids are percent-encoded as a single path segment: the slash of "a/b" becomes %2F and does
    // not start a new segment, and "é" becomes the two bytes %C3%A9.
    EXPECT_EQ(plan->path, c.path);
    // An empty object and no body are different things: validating an account sends `{}`, whereas
    // the deletions send nothing.
    if (c.body) EXPECT_EQ(*plan->body, api::Json::parse(c.body)) << c.path;
    else EXPECT_FALSE(plan->body) << c.path;
    EXPECT_EQ(plan->success, c.success);
  }
}

TEST(AdminRules, RoleFollowsTheListedStateAndAccessFollowsTheBox) {
  const auto users = console(R"({"users":[{"id":"a","isAdmin":true},{"id":7},{"id":"b","isAdmin":"yes"}]})");
  // Gives the role that the request would set. The plan takes the present role from the console
  // passed to it and asks for the opposite.
  auto role = [&](const char* id, const Console& c) {
    return app::admin::plan(app::admin::build_prompt({K::Role, id}, "x", c), c)->body->at("isAdmin").get<bool>();
  };
  // The user is listed as an administrator, so the request takes the role away.
  EXPECT_FALSE(role("a", users));
  EXPECT_TRUE(role("7", users));  // a numeric id matches its digits; listed without the flag
  EXPECT_TRUE(role("b", users));  // not the boolean true
  // With no usable list, whether not loaded or of the wrong type as on the next line, the user is
  // taken for a non-administrator and the request gives the role.
  EXPECT_TRUE(role("a", kNotAsked));
  EXPECT_TRUE(role("a", console(R"({"users":{}})")));

  app::admin::Prompt grant = app::admin::build_prompt({K::ThemeAccess, "u", false}, "Léa", kNotAsked);
  EXPECT_EQ(grant.message, "Donner l'accès au Dizid Ududid à Léa ?");
  EXPECT_EQ(grant.option, "Autoriser aussi la publication en boutique");
  // The box starts unticked, so publishing is refused unless it is ticked explicitly, as is done
  // next.
  EXPECT_EQ(*app::admin::plan(grant, kNotAsked)->body, (api::Json{{"studio", true}, {"publish", false}}));
  grant.option_value = true;
  EXPECT_EQ(*app::admin::plan(grant, kNotAsked)->body, (api::Json{{"studio", true}, {"publish", true}}));

  app::admin::Prompt ban = app::admin::build_prompt({K::Ban, "u"}, "", kNotAsked);
  ban.input = "   ";
  // A reason is sent exactly as typed, even when it is only spaces; amounts, by contrast, are
  // trimmed.
  EXPECT_EQ(app::admin::plan(ban, kNotAsked)->body->at("reason"), "   ");

  const std::string long_delete =
      "Supprimer ce compte Onmira et toutes ses données (playlists, titres aimés, réglages) ? Son compte OM'ID "
      "reste. S'il se reconnecte, il repartira d'un compte Onmira vide.";
  // The longer warning appears only when `exclusive` is the boolean true. The number 1 in the next
  // check does not count.
  EXPECT_EQ(app::admin::build_prompt({K::Delete, "u"}, "", console(R"({"omid":{"exclusive":true}})")).message,
            long_delete);
  EXPECT_NE(app::admin::build_prompt({K::Delete, "u"}, "", console(R"({"omid":{"exclusive":1}})")).message,
            long_delete);
}

TEST(AdminRules, RecordIdsAndTheTabsReaders) {
  EXPECT_EQ(app::admin::id_of(api::Json::parse(R"({"id":"x"})")), "x");
  EXPECT_EQ(app::admin::id_of(api::Json::parse(R"({"id":7})")), "7");
  // A null id turns into the word "null", while a missing id or a record that is not an object
  // gives an empty string. Callers can thus tell only the last two as having no id.
  EXPECT_EQ(app::admin::id_of(api::Json::parse(R"({"id":null})")), "null");
  EXPECT_EQ(app::admin::id_of(api::Json::parse(R"({"name":"x"})")), "");
  EXPECT_EQ(app::admin::id_of(api::Json::parse(R"([1])")), "");

  const api::Json empty = api::Json::object();
  // The system tab has no count. For the others a missing list counts as zero.
  const char* tabs[] = {"Utilisateurs  0", "Système", "Lecture  0", "Plantages  0", "Journal  0"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(ui::admin::tab_text(i, empty), tabs[i]);
  // Counts the elements without looking at what they are; numbers serve as well as user records.
  EXPECT_EQ(ui::admin::tab_text(0, api::Json::parse(R"({"users":[1,2,3]})")), "Utilisateurs  3");

  using J = api::Json;
  // 13000000 / 1048576 is about 12.398, shown as 12,4. Without a size, as in the next check, the
  // separator goes too.
  EXPECT_EQ(ui::admin::release_text(J::parse(R"({"versionName":"2.4.0","size":13000000})")), "v2.4.0 · 12,4 Mo");
  EXPECT_EQ(ui::admin::release_text(J::parse(R"({"version":7})")), "v7");
  EXPECT_EQ(ui::admin::release_text(J::parse("{}")), "aucune");
  EXPECT_EQ(ui::admin::release_text(J(nullptr)), "aucune");
  // Neither an object nor null: the value is taken for a release whose version cannot be read, so
  // only the "v" is left.
  EXPECT_EQ(ui::admin::release_text(J("x")), "v");
  // A known cause is put into words, an unknown one is shown as received, and a value that is not
  // a string gives nothing.
  EXPECT_EQ(ui::admin::failure_cause(J("blocked")), "Extraction refusée (YouTube)");
  EXPECT_EQ(ui::admin::failure_cause(J("nouveau")), "nouveau");
  EXPECT_EQ(ui::admin::failure_cause(J(3)), "");

  // An empty name is treated as missing, and the first eight characters of the id stand in for it.
  EXPECT_EQ(ui::admin::log_user(J::parse(R"({"username":"","userId":"0123456789abcdef"})")), "01234567…");
  // Eight characters are kept, not eight bytes. The accented letters take two bytes each, so
  // cutting by bytes would leave only four of them.
  EXPECT_EQ(ui::admin::log_user(J::parse(R"({"userId":"éèàùâêîô€x"})")), "éèàùâêîô…");
  EXPECT_EQ(ui::admin::log_user(J::parse(R"({})")), "anonyme");
  EXPECT_EQ(ui::admin::log_user(J(5)), "anonyme");
  EXPECT_EQ(ui::admin::log_status(J::parse(R"({"status":399})")), 399);
  // Only whole numbers in range are read. A string, a fraction and 2^64 − 1 all give 0.
  EXPECT_EQ(ui::admin::log_status(J::parse(R"({"status":"200"})")), 0);
  EXPECT_EQ(ui::admin::log_status(J::parse(R"({"status":2.5})")), 0);
  EXPECT_EQ(ui::admin::log_status(J::parse(R"({"status":18446744073709551615})")), 0);
}

TEST(AdminRules, UserStatisticsSearchAndAddresses) {
  using J = api::Json;
  // The flag changes the third figure: accounts waiting for validation normally, or those linked
  // by a subject when sign-in is exclusive.
  auto stats = [](const char* users, bool exclusive) { return ui::admin::user_stats(J::parse(users), exclusive); };
  using S = std::vector<std::pair<std::string, std::size_t>>;
  EXPECT_EQ(stats("[]", false), (S{{"Utilisateurs", 0}, {"Administrateurs", 0}, {"En attente", 0}, {"En écoute", 0}}));
  // The first user is both banned and bug-banned but counts once as sanctioned, and that row is
  // absent when nobody is. The other two lack `confirmed`, so two are waiting. A null `nowPlaying`
  // is not listening, while an empty object is.
  EXPECT_EQ(stats(R"([{"banned":true,"bugBanned":true,"confirmed":true},{"nowPlaying":null},{"nowPlaying":{},"isAdmin":true}])",
                  false),
            (S{{"Utilisateurs", 3}, {"Administrateurs", 1}, {"En attente", 2}, {"En écoute", 1}, {"Sanctionnés", 1}}));
  EXPECT_EQ(stats(R"([{"omidSubject":"s"},{"omidSubject":""}])", true),
            (S{{"Utilisateurs", 2}, {"Administrateurs", 0}, {"Connectés par OM'ID", 1}, {"En écoute", 0}}));

  const J u = J::parse(R"({"username":"Zoé Martin","email":"zoe@exemple.fr"})");
  // The search ignores case, accents and the spaces around it.
  EXPECT_TRUE(ui::admin::user_matches(u, "  ZOÉ "));
  EXPECT_TRUE(ui::admin::user_matches(u, "martin zoe"));  // the name's end runs into the address
  // An empty search matches, so clearing the box shows the whole list again.
  EXPECT_TRUE(ui::admin::user_matches(u, ""));
  EXPECT_FALSE(ui::admin::user_matches(u, "léa"));

  // Addresses ending in ".local" or ".invalid" are hidden as placeholders. The dot is part of the
  // ending: the bare word "invalid" below is shown as it is.
  EXPECT_EQ(ui::admin::shown_email(J::parse(R"({"email":"a@b.local"})")), "sans adresse");
  EXPECT_EQ(ui::admin::shown_email(J::parse(R"({"email":".local"})")), "sans adresse");
  EXPECT_EQ(ui::admin::shown_email(J::parse(R"({"email":"x@y.z"})")), "x@y.z");
  EXPECT_EQ(ui::admin::shown_email(J::parse(R"({"email":"x@y.invalid"})")), "sans adresse");
  EXPECT_EQ(ui::admin::shown_email(J::parse(R"({"email":"invalid"})")), "invalid");
}

TEST(AccountText, DatesFromTheServiceAndTheirFrenchForm) {
  using J = api::Json;
  // A number of this size is taken as seconds and multiplied by 1000. The next one, a thousand
  // times larger, is already in milliseconds and is left alone.
  EXPECT_EQ(account::to_ms(J(1700000000)), 1700000000000);
  EXPECT_EQ(account::to_ms(J(1700000000000)), 1700000000000);
  // The fraction is dropped: .123 adds nothing to the result, which stays at whole seconds.
  EXPECT_EQ(account::to_ms(J("2023-11-14T22:13:20.123Z")), 1700000000000);
  // A date alone means midnight UTC, which is 80000 seconds, or 22:13:20, before the moment above.
  EXPECT_EQ(account::to_ms(J("2023-11-14")), 1699920000000);
  EXPECT_EQ(account::to_ms(J("2023-13-01")), account::to_ms(J("2024-01-01")));  // months taken arithmetically
  // The day needs both digits; a short or misspelt date gives no value rather than a guess.
  EXPECT_FALSE(account::to_ms(J("2023-11-1")));
  EXPECT_FALSE(account::to_ms(J("20x3-11-14")));
  EXPECT_FALSE(account::to_ms(J(true)));
  EXPECT_FALSE(account::to_ms(J(nullptr)));
  EXPECT_FALSE(account::to_ms(J::array()));

  const char* tz = std::getenv("TZ");
  // Copied before the variable is changed, because the pointer from `getenv` may no longer be
  // valid after `setenv`.
  const std::string saved = tz ? tz : "";
  // In a POSIX zone the sign is reversed: "CET-1" is one hour ahead of UTC, with no summer time.
  // Time zero therefore reads 01:00, whatever zone the machine is in.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(account::fr_datetime(0), "01/01/1970 01:00");
  EXPECT_EQ(account::fr_date(1700000000000), "14/11/2023");
  EXPECT_EQ(account::fr_datetime(-999), "01/01/1970 01:00");  // whole seconds toward zero
  EXPECT_EQ(account::fr_datetime(-60000), "01/01/1970 00:59");
  // An unset variable is not the same as an empty one, so each is restored in its own way. The
  // checks above are EXPECTs, which do not return early, so a failed one does not leave the zone
  // changed for later tests.
  if (tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(account::urlencode("a é/+"), "a%20%C3%A9%2F%2B");
}

class Admin : public ServedApp {
 protected:
  // Signs in an administrator without any request. `isAdmin` opens the page, and `isOwner` in the
  // profile becomes the console's `owner` value checked after a refresh.
  void staff() {
    models::User u;
    u.id = "me";
    u.username = "Zoé";
    u.isAdmin = true;
    u.profile = api::Json{{"isOwner", true}};
    a->login.user = u;
  }
};

TEST_F(Admin, RefreshGathersEveryListAndAFailedOneIsNull) {
  srv.on("GET", "/api/admin/users", Reply::json(R"([{"id":"u1","username":"léa"}])"));
  srv.on("GET", "/api/admin/crash-reports", Reply::json(R"({"error":"Panne"})", 500));
  srv.on("GET", "/api/admin/action-log", Reply::json(R"([{"method":"GET"}])"));
  srv.on("GET", "/api/auth/oidc/available", Reply::json(R"({"exclusive":true})"));
  staff();
  a->admin_refresh();
  ASSERT_TRUE(a->admin.admin.is_loading());
  ASSERT_TRUE(until([&] { return a->admin.admin.is_ready(); }));
  const api::Json& c = *a->admin.admin.value();
  // All ten keys are there even when some requests failed. A failed list is null and its message
  // is kept apart in `admin_failed`, so the page can tell a failure from an empty list.
  EXPECT_EQ(c.size(), 10u);
  EXPECT_EQ(c["users"][0]["username"], "léa");
  EXPECT_TRUE(c["crashReports"].is_null());
  EXPECT_EQ(a->admin.admin_failed["crashReports"], "Panne");  // with the error's words
  EXPECT_FALSE(a->admin.admin_failed.count("actionLog"));
  EXPECT_TRUE(c["androidRelease"].is_null());
  EXPECT_EQ(c["actionLog"].size(), 1u);
  EXPECT_EQ(c["owner"], true);
  // The availability question comes last. The console is ready only once it has been answered.
  EXPECT_EQ(srv.requests().back().target, "/api/auth/oidc/available");
  EXPECT_EQ(srv.count("GET", "/api/admin/action-log"), 1u);
  EXPECT_EQ(srv.last("/api/admin/action-log")->query, "limit=300");

  // A reload keeps the console shown until it answers; a failed users list replaces it.
  srv.on("GET", "/api/admin/users", Reply::json("{}", 503));
  const std::size_t before = srv.requests().size();
  a->admin_refresh();
  // The old data stays readable during the reload, although its request has already been started.
  EXPECT_TRUE(a->admin.admin.is_ready());
  ASSERT_TRUE(until([&] { return a->admin.admin.is_failed(); }));
  EXPECT_EQ(*a->admin.admin.failure(), "Erreur du serveur (503)");  // the error's words
  // The users are asked for first, and their failure ends the refresh there: one request more than
  // before, whereas a failed crash list above let the rest go on.
  EXPECT_EQ(srv.requests().size(), before + 1);  // nothing after the users
}

TEST_F(Admin, SmokeReportsComeWhateverTheStatus) {
  // A report that found a problem comes with status 503. It is still a report, so it is shown
  // rather than treated as a failed request.
  srv.on("GET", "/api/admin/smoke-test", Reply::json(R"({"ok":false,"checks":[{"name":"disque"}]})", 503));
  a->admin_smoke();
  ASSERT_TRUE(until([&] { return a->admin.admin_smoke.is_ready(); }));
  EXPECT_EQ((*a->admin.admin_smoke.value())["checks"][0]["name"], "disque");
  // Valid JSON with a good status, but a list is not a report, and the message says invalid rather
  // than unreadable.
  srv.on("GET", "/api/admin/smoke-test", Reply::json("[]"));
  a->admin_smoke();
  ASSERT_TRUE(until([&] { return a->admin.admin_smoke.is_failed(); }));
  EXPECT_EQ(*a->admin.admin_smoke.failure(), "Échec : réponse invalide du serveur.");
  srv.on("GET", "/api/admin/smoke-test", Reply::text("<html>", 502));
  a->admin_smoke();
  // A body that is not JSON says where its reading stopped.
  ASSERT_TRUE(until([&] { return a->admin.admin_smoke.is_failed() && a->admin.admin_smoke.failure()->size() > 9; }));
  // "<" cannot begin a JSON value, so reading stops at the very first character.
  EXPECT_EQ(*a->admin.admin_smoke.failure(), "Échec : réponse illisible du serveur (ligne 1, colonne 1)");
}

TEST_F(Admin, ActionsToastAndReloadOnlyOnSuccess) {
  srv.on("GET", "/api/admin/users", Reply::json("[]"));
  srv.on("POST", "/api/admin/economy/give", Reply::json("{}"));
  // The service's message is empty, so the toast falls back to the bare word "Erreur".
  srv.on("DELETE", "/api/admin/action-log", Reply::json(R"({"error":""})", 500));
  srv.on("DELETE", "/api/admin/crash-reports/c1", Reply::json(R"({"error":"Rapport introuvable"})", 404));
  staff();
  a->admin_ask({K::Give, "u1"}, "Léa");
  ASSERT_TRUE(a->admin.admin_prompt);
  a->admin.admin_prompt->input = "abc";
  a->admin_do(*a->admin.admin_prompt);
  // Refused before sending. The prompt stays open, and the next lines correct its input in place.
  EXPECT_EQ(toast(), "Montant invalide");
  a->admin.admin_prompt->input = " 40";
  a->admin_do(*a->admin.admin_prompt);
  ASSERT_TRUE(toasted("40 OM'Coins donnés"));
  // The users list was not requested before, so one GET shows that the successful gift reloaded
  // the console.
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/admin/users") == 1; }));
  EXPECT_EQ(api::Json::parse(srv.last("/api/admin/economy/give")->body), (api::Json{{"userId", "u1"}, {"amount", 40}}));

  a->admin_do(app::admin::build_prompt({K::ClearLog, ""}, "", kNotAsked));
  ASSERT_TRUE(toasted("Erreur"));
  a->admin_do(app::admin::build_prompt({K::DeleteCrash, "c1"}, "", kNotAsked));
  ASSERT_TRUE(toasted("Rapport introuvable"));
  // Lets what is still pending finish before counting. A reload wrongly started by either refused
  // action would otherwise be missed.
  settle(0);
  EXPECT_EQ(srv.count("GET", "/api/admin/users"), 1u);
}

// The page in a headless context, as the dispatcher draws it.
class AdminPage : public Admin {
 protected:
  void SetUp() override {
    Admin::SetUp();
    ui::install_fonts(ctx);
    // Makes `ui::pages::show` choose the staff page when a frame is drawn.
    a->navigation.page = app::Page(app::Page::Kind::Admin);
  }
  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false,
             std::optional<ui::Key> key = std::nullopt) {
    // Ends the frame left open by the previous call, so that the input fed next belongs to the one
    // about to begin. The new frame stays open on return, and its texts and rectangles can be read
    // until the next call.
    ctx.end_frame();
    ctx.feed_pointer(pointer, down);
    if (key) ctx.feed_key(*key, true);
    ctx.begin_frame();
    ui::Ui u = ctx.screen_ui();
    ui::pages::show(u, *a);
  }
  void click(ui::Vec2 at) {
    // Hovers, presses and releases at the same point over three frames, since each frame takes a
    // single pointer state.
    for (bool down : {false, true, false}) frame(at, down);
  }
  // The last text drawn exactly so: a modal's button comes after the page's own.
  std::optional<ui::Rect> last(std::string_view text) const {
    std::optional<ui::Rect> at;
    // Goes through the whole list and keeps overwriting the result, so the latest match in drawing
    // order wins. Nothing is found unless text recording was switched on before the frame.
    for (const auto& t : ctx.drawn_texts())
      if (t.text == text) at = t.shown;
    return at;
  }
  ui::Context ctx = ui::Context::headless({1200, 800}, 1);
};

TEST_F(AdminPage, OnlyStaffSeeItAndTheFirstFrameLoadsOnce) {
  srv.on("GET", "/api/admin/users", Reply::json(R"([{"id":"u1","username":"léa","isAdmin":true}])"));
  models::User plain;
  plain.id = "me";
  a->login.user = plain;
  // The prompt is opened by hand for an ordinary user, to show that the page's gate also covers
  // the dialog.
  a->admin_ask({K::ClearLog, ""}, "");
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(a->admin.admin.is_not_asked());
  EXPECT_TRUE(a->admin.admin_prompt);  // neither shown nor closed
  a->admin.admin_prompt.reset();

  staff();
  // Two frames are drawn before the answer can have been applied. The second finds the console
  // loading and must not ask again.
  frame();
  frame();
  ASSERT_TRUE(until([&] { return a->admin.admin.is_ready(); }));
  for (int i = 0; i < 3; ++i) frame();
  settle(0);
  EXPECT_EQ(srv.count("GET", "/api/admin/users"), 1u);
}

// Each user card's actions: never a ban, bug ban or delete on one's own account or on the
// owner's, and never a role change on the owner's.
TEST_F(AdminPage, EachCardShowsTheActionsItsUserAllows) {
  srv.on("GET", "/api/admin/users", Reply::json("[]"));
  staff();
  // Puts the data in place directly. The console is already ready, so the page draws these users
  // and not the empty list the service would give.
  a->admin.admin = app::Loadable<api::Json>::ready(api::Json{
      {"users", api::Json::array({{{"id", "me"}, {"username", "Zoé"}, {"isAdmin", true}, {"confirmed", true}},
                                  {{"id", "o1"}, {"username", "Odile"}, {"isOwner", true}, {"isAdmin", true},
                                   {"confirmed", true}},
                                  {{"id", "u2"}, {"username", "Ugo"}, {"confirmed", true}},
                                  {{"id", "u3"}, {"username", "Vic"}, {"banned", true}, {"confirmed", true}}})}});
  ctx.record_texts(true);
  for (int i = 0; i < 3; ++i) frame();
  auto count = [&](std::string_view text) {
    int n = 0;
    // Compares the whole text, so "Bug ban" is not counted as "Ban". The comparison adds 0 or 1.
    for (const auto& t : ctx.drawn_texts()) n += t.text == text;
    return n;
  };
  // One occurrence of each name shows that every card is drawn and that the texts are those of a
  // single frame. The counts below depend on both.
  for (const char* name : {"Zoé", "Odile", "Ugo", "Vic"}) ASSERT_EQ(count(name), 1) << name;
  struct Case {
    const char* label;
    int cards;
  } cases[] = {
      {"Retirer admin", 1},  // Zoé; the owner's role never changes
      {"Rendre admin", 2},   // Ugo, Vic
      {"Ban", 1},            // Ugo only: not Zoé herself, not the owner
      {"Débannir", 1},       // Vic
      {"Bug ban", 2},        // Ugo, Vic
      {"Coins", 4},          // everyone
      {"\uF1F8", 2},         // the delete button's bin: Ugo, Vic
  };
  for (const auto& c : cases) EXPECT_EQ(count(c.label), c.cards) << c.label;
}

// A card's ban button asks for the reason, then bans that user and no other.
TEST_F(AdminPage, ACardsBanReachesTheServiceForItsUser) {
  srv.on("GET", "/api/admin/users", Reply::json("[]"));
  srv.on("PUT", "/api/admin/users/u3/ban", Reply::json("{}"));
  staff();
  // Ugo is already banned, so his card offers "Débannir", and the only "Ban" button is Vic's. A
  // click that took the wrong user would go to u2, which the last check rules out.
  a->admin.admin = app::Loadable<api::Json>::ready(api::Json{
      {"users", api::Json::array({{{"id", "u2"}, {"username", "Ugo"}, {"banned", true}, {"confirmed", true}},
                                  {{"id", "u3"}, {"username", "Vic"}, {"confirmed", true}}})}});
  ctx.record_texts(true);
  for (int i = 0; i < 3; ++i) frame();
  const auto ban = last("Ban");
  ASSERT_TRUE(ban);
  click(ban->center());
  ASSERT_TRUE(a->admin.admin_prompt);
  EXPECT_EQ(a->admin.admin_prompt->title, "Bannir");
  // Lets the prompt be drawn before its button is looked up.
  for (int i = 0; i < 3; ++i) frame();
  // The word is both the prompt's title and its button; the last one drawn is the button.
  const auto confirm = last("Bannir");
  ASSERT_TRUE(confirm);
  click(confirm->center());
  // Closed by the click itself; the toast for the answer is awaited afterwards.
  EXPECT_FALSE(a->admin.admin_prompt);
  ASSERT_TRUE(toasted("Utilisateur banni"));
  const auto sent = srv.last("/api/admin/users/u3/ban");
  ASSERT_TRUE(sent);
  EXPECT_EQ(api::Json::parse(sent->body), (api::Json{{"banned", true}, {"reason", "Comportement inapproprié"}}));
  EXPECT_EQ(srv.count("PUT", "/api/admin/users/u2/ban"), 0u);
}

TEST_F(AdminPage, ThePromptConfirmsOrGoesAway) {
  srv.on("GET", "/api/admin/users", Reply::json("[]"));
  srv.on("DELETE", "/api/admin/action-log", Reply::json("{}"));
  staff();
  // Ready but empty: the page has a console to show and no reason to load one.
  a->admin.admin = app::Loadable<api::Json>::ready(api::Json::object());
  a->admin_ask({K::ClearLog, ""}, "");
  frame();
  frame();
  ASSERT_TRUE(a->admin.admin_prompt);
  // Escape closes the prompt without sending. The single DELETE counted at the end comes from the
  // second prompt.
  frame(std::nullopt, false, ui::Key::Escape);
  EXPECT_FALSE(a->admin.admin_prompt);

  ctx.record_texts(true);
  a->admin_ask({K::ClearLog, ""}, "");
  frame();
  frame();
  // The prompt's rectangle is needed because the log has a "Vider" button of its own. Finding the
  // text is not enough to know which of the two would be clicked.
  const auto r = ctx.modal_rect(ui::Id::of("admin-prompt"));
  ASSERT_TRUE(r);
  const auto confirm = last("Vider");
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(r->contains(confirm->center())) << "the prompt's own button, not the log's";
  click(confirm->center());
  EXPECT_FALSE(a->admin.admin_prompt);
  ASSERT_TRUE(toasted("Journal vidé"));
  EXPECT_EQ(srv.count("DELETE", "/api/admin/action-log"), 1u);
}

}  // namespace
