// The settings page's account lists against a loopback service: the login sessions, the
// webhooks with their add form and the uploaded sounds, drawn for each state of their load
// (pending, failed, empty, one, many), their buttons reaching the account actions, and a new
// webhook's secret shown in its dialog and never written to the log; the account card's buttons,
// the legal links and the about card's switches.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "support/test_server.hpp"
#include "support/settings_view.hpp"
#include "ui/css.hpp"
#include "ui/settings.hpp"

using namespace testing_support;
using ui::Id;
using ui::Rect;
using ui::Vec2;

namespace {

std::string sessions_json(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"sid":"s)" + std::to_string(i) + R"(","current":)" + (i == 0 ? "true" : "false") +
           R"(,"device":{"ua":"Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0","ip":"192.0.2.)" + std::to_string(i) +
           R"(","lastSeenAt":1699999000,"createdAt":1690000000}})";
  }
  return out + "]";
}

std::string tracks_json(int n, const std::string& uploader) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"id":"local_)" + std::to_string(i) + R"(","title":"Chanson )" + std::to_string(i) +
           R"(","artist":"Léa","uploadedBy":)" + uploader + R"(,"uploadedByName":"Zoé"})";
  }
  return out + "]";
}

class AccountLists : public SettingsView {
 public:
  void routes() override {
    auto serve = [](const Reply* r) { return [r](const Request&) { return *r; }; };
    srv.on("GET", "/api/auth/sessions", serve(&sessions));
    srv.on("GET", "/api/webhooks", serve(&hooks));
    srv.on("GET", "/api/local-tracks", serve(&tracks));
    srv.on("GET", "/api/concerts", [](const Request&) { return Reply::json(R"({"configured":false})"); });
  }
  // Frames until the three lists have answered.
  void load() {
    ASSERT_TRUE(drawn_until([&] {
      const auto& s = a->account;
      const auto answered = [](const auto& l) { return l.is_ready() || l.is_failed(); };
      return answered(s.sessions) && answered(s.local_tracks) && answered(s.webhooks);
    }));
    frames();
  }
  static Id revoke(int i) { return in_card("Sécurité").with("css-btn").with("revoke-s" + std::to_string(i)); }
  static Id hook(std::string_view id, std::string_view action) {
    return in_card("Webhooks").with("webhook").with(id).with("text-btn").with(action);
  }
  static Id upload(const std::string& key) {
    return in_card("Importer un son").with("local-imports").with("css-btn").with(key);
  }

  Reply sessions = Reply::json("[]");
  Reply hooks = Reply::json(R"({"hooks":[]})");
  Reply tracks = Reply::json("[]");
};

// ---- Login sessions ---------------------------------------------------------------------------

TEST_F(AccountLists, SessionsPerState) {
  struct Case {
    const char* name;
    Reply reply;
    int rows;     // -1: failed
    int revokes;  // rows with a sign-out button
  };
  const Case cases[] = {{"failed", Reply::json(R"({"error":"non"})", 500), -1, 0},
                        {"empty", Reply::json("[]"), 0, 0},
                        {"current only", Reply::json(sessions_json(1)), 1, 0},
                        {"thirty", Reply::json(sessions_json(30)), 30, 29}};
  // While the list loads the card says so, never "none".
  sessions.delay_ms = 300;
  frames();
  EXPECT_TRUE(shows("Chargement des sessions…"));
  EXPECT_FALSE(shows("Aucune session."));
  load();
  float previous = 0, empty = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sessions = c.reply;
    a->refresh_sessions();
    ASSERT_TRUE(drawn_until([&] {
      const auto& l = a->account.sessions;
      return c.rows < 0 ? l.is_failed() : l.is_ready() && l.value()->size() == std::size_t(c.rows);
    }));
    frames();
    EXPECT_FALSE(shows("Chargement des sessions…"));
    EXPECT_EQ(shows("Impossible de charger les sessions."), c.rows < 0);
    EXPECT_EQ(shows("Aucune session."), c.rows == 0);
    const float h = card_h("Sécurité");
    if (c.rows == 0) empty = h;
    if (c.rows >= 0) { EXPECT_GE(h, previous); }  // the rows
    if (c.rows >= 0) previous = h;
    EXPECT_FALSE(has(revoke(0)));  // never this client's own session
    for (int i = 1; i < 30; ++i) EXPECT_EQ(has(revoke(i)), i <= c.revokes) << i;
  }
  // An empty list takes one line; a row is taller.
  EXPECT_GT(previous, empty + 29 * 56);
}

TEST_F(AccountLists, SessionButtonsOpenTheirDialogs) {
  sessions = Reply::json(sessions_json(3));
  load();
  ASSERT_TRUE(click(revoke(2)));
  ASSERT_TRUE(a->account.dialog);
  EXPECT_EQ(a->account.dialog->action, account::Action(account::RevokeSession{"s2"}));
  a->account.dialog.reset();
  // "Déconnecter tous les autres appareils" comes under the last row.
  const Rect last = rect(revoke(2));
  const auto all = text_rect("Déconnecter tous les autres appareils");
  ASSERT_TRUE(all);
  EXPECT_GT(all->min.y, last.max.y);
  ASSERT_TRUE(click_text("Déconnecter tous les autres appareils"));
  ASSERT_TRUE(a->account.dialog);
  EXPECT_EQ(a->account.dialog->action, account::Action(account::RevokeOtherSessions{}));
}

TEST_F(AccountLists, SingleSignOnAccountsChangeOnlyTheirPseudoHere) {
  // The account card shows three buttons in one row; under single sign-on "Changer le pseudo"
  // alone, with the OM'ID sentence below it.
  srv.on("GET", "/api/auth/oidc/available", Reply::json(R"({"exclusive":true})"));
  frames();
  const float before = card_h("Compte");
  const char* const managed[] = {"Changer le mot de passe", "Changer l'email"};
  const char* const sentence = "Mot de passe, adresse mail, clés d'accès";
  ASSERT_FALSE(a->account.exclusive);  // no tick has applied the answer yet
  for (const char* label : managed) EXPECT_TRUE(text_rect(label)) << label;
  EXPECT_FALSE(shows(sentence));
  ASSERT_TRUE(drawn_until([&] { return a->account.exclusive; }));
  frames();
  EXPECT_GT(card_h("Compte"), before + 10);
  for (const char* label : managed) EXPECT_FALSE(text_rect(label)) << label;
  EXPECT_TRUE(text_rect("Changer le pseudo"));
  EXPECT_TRUE(shows(sentence));
}

// ---- Webhooks ---------------------------------------------------------------------------------

TEST_F(AccountLists, WebhookRowsPerState) {
  hooks = Reply::json(R"({"error":"non"})", 500);
  load();
  ASSERT_TRUE(a->account.webhooks.is_failed());
  frames();
  const std::string failure = *a->account.webhooks.failure();
  EXPECT_TRUE(shows(failure));  // the error's words where the list goes, not "none"
  EXPECT_FALSE(shows("Aucun webhook."));
  hooks = Reply::json(R"({"hooks":[]})");
  ASSERT_TRUE(press("Webhooks", "Réessayer"));
  ASSERT_TRUE(drawn_until([&] { return a->account.webhooks.is_ready(); }));
  frames();
  EXPECT_TRUE(shows("Aucun webhook."));
  EXPECT_FALSE(shows(failure));
  EXPECT_FALSE(has(hook("w1", "Tester")));

  // Two long addresses (the second disabled) are cut at four lines; two hooks of one address
  // keep their own buttons.
  const std::string long_url = "https://hooks.exemple.fr/" + std::string(400, 'a');
  hooks = Reply::json(R"({"hooks":[{"id":"w1","url":")" + long_url + R"("},{"id":"w2","url":")" + long_url +
                      R"(a","enabled":false,"failures":5},{"id":"w3","url":"https://a.example/x"},)"
                      R"({"id":"w4","url":"https://a.example/x"}]})");
  a->refresh_webhooks();
  ASSERT_TRUE(drawn_until([&] { return a->account.webhooks.value()->size() == 4; }));
  frames();
  for (const char* id : {"w1", "w2", "w3", "w4"})
    for (const char* action : {"Tester", "Nouvelle clé", "Supprimer"}) EXPECT_TRUE(has(hook(id, action))) << id << action;
  ui::Ui probe = ctx.screen_ui();
  const float lh = ui::css::line_h(probe, ui::FontId::proportional(14));
  const float sh = ui::css::line_h(probe, ui::FontId::proportional(12));
  const float px = ui::css::hairline(probe);
  auto centre = [&](const char* id) { return rect(hook(id, "Tester")).center().y; };
  EXPECT_NEAR(centre("w2") - centre("w1"), 4 * lh + 20 + 2 * sh + px, 0.5);
  EXPECT_NEAR(centre("w4") - centre("w3"), lh + 20 + 2 * sh + px, 0.5);

  ASSERT_TRUE(click(hook("w4", "Tester")));
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/webhooks/w4/test") == 1; }));
  EXPECT_EQ(srv.count("POST", "/api/webhooks/w3/test"), 0u);
  ASSERT_TRUE(click(hook("w3", "Nouvelle clé")));
  EXPECT_EQ(a->account.dialog->action, account::Action(account::RenewWebhookSecret{"w3"}));
  a->account.dialog.reset();
  ASSERT_TRUE(click(hook("w2", "Supprimer")));
  EXPECT_EQ(a->account.dialog->action, account::Action(account::DeleteWebhook{"w2"}));
}

// The webhooks list says why it failed in the service's words, a key they echo cut out.
TEST_F(AccountLists, AFailedWebhookListShowsNoSecretTheServiceEchoes) {
  hooks = Reply::json(R"({"error":"Signature invalide pour secret=whsec_7f3c9a1e"})", 400);
  load();
  ASSERT_TRUE(a->account.webhooks.is_failed());
  frames();
  EXPECT_TRUE(shows("Signature invalide pour secret=…"));
  EXPECT_FALSE(shows("whsec_7f3c9a1e"));
}

TEST_F(AccountLists, AddingAWebhookShowsItsSecretOnceAndNeverLogsIt) {
  applog::init(true);
  const std::string secret = "whsec_7f3c9a1e5b2d4f6a8c0e";
  srv.on("POST", "/api/webhooks", Reply::json(R"({"id":"w9","secret":")" + secret + R"("})"));
  load();
  hooks = Reply::json(R"({"hooks":[{"id":"w9","url":"https://hooks.example/x","secretHint":"8c0e"}]})");
  const Id card = in_card("Webhooks");
  const Rect field = rect(card.with("input").with("webhook-url"));
  ASSERT_GT(field.width(), 0);
  click(field.center());
  type("  https://hooks.example/x ");
  ASSERT_TRUE(click(card.with("check").with("Titre lancé")));
  ASSERT_TRUE(click(card.with("check").with("Titre liké")));
  EXPECT_FALSE(a->account.event_track_started);
  EXPECT_FALSE(a->account.event_track_liked);
  // "Ajouter" ends the row, after the second check.
  const Rect liked = rect(card.with("check").with("Titre liké"));
  const auto add = text_rect("Ajouter");
  ASSERT_TRUE(add);
  EXPECT_GT(add->min.x, liked.max.x);
  EXPECT_NEAR(add->center().y, field.center().y, 4);
  ASSERT_TRUE(click_text("Ajouter"));
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/webhooks") == 1; }));
  // The list is asked again once the hook is made: its GET may already follow the POST.
  std::string posted;
  for (const auto& r : requests("/api/webhooks"))
    if (r.method == "POST") posted = r.body;
  EXPECT_EQ(api::Json::parse(posted), api::Json::parse(R"({"url":"https://hooks.example/x","events":[]})"));
  ASSERT_TRUE(drawn_until([&] { const auto& w = a->account.webhooks;
    return a->account.dialog && w.is_ready() && w.value()->size() == 1;
  }));
  EXPECT_EQ(a->account.dialog->fields.at(0).value, secret);
  EXPECT_TRUE(a->account.webhook_url.empty());
  frames();
  EXPECT_TRUE(has(hook("w9", "Tester")));

  applog::debug("onmira_tavrel::test", "end of the exchange");  // the log is the one written
  applog::flush();
  std::ifstream in(applog::log_path());
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("end of the exchange"), std::string::npos);
  EXPECT_EQ(log.str().find(secret), std::string::npos);
  EXPECT_EQ(log.str().find("7f3c9a1e"), std::string::npos);
}

// ---- Uploaded sounds --------------------------------------------------------------------------

TEST_F(AccountLists, UploadsPerState) {
  tracks = Reply::json(R"({"error":"non"})", 500);
  load();
  EXPECT_TRUE(a->account.local_tracks.is_failed());
  frames();
  const std::string failure = *a->account.local_tracks.failure();
  EXPECT_TRUE(shows(failure));
  EXPECT_FALSE(shows("Aucun son importé pour le moment."));
  auto reload = [&](int n) {
    tracks = Reply::json(tracks_json(n, R"("u1")"));
    a->refresh_local_tracks();
    ASSERT_TRUE(drawn_until([&] {
      const auto& l = a->account.local_tracks;
      return l.is_ready() && l.value()->size() == std::size_t(n);
    }));
    frames();
  };
  reload(0);
  const float empty = card_h("Importer un son");
  EXPECT_TRUE(shows("Aucun son importé pour le moment."));
  EXPECT_FALSE(shows(failure));
  EXPECT_FALSE(has(upload("local-play-0")));

  // One row is 48 points; seven or more take 320 and scroll.
  reload(1);
  const float one = card_h("Importer un son");
  EXPECT_GT(one, empty);
  reload(7);
  EXPECT_NEAR(card_h("Importer un son") - one, 320 - 48, 0.5);

  // Thirty: only the rows in view are drawn.
  reload(30);
  EXPECT_NEAR(card_h("Importer un son") - one, 320 - 48, 0.5);
  for (int i : {0, 5}) EXPECT_TRUE(has(upload("local-play-" + std::to_string(i)))) << i;
  for (int i : {6, 29}) EXPECT_FALSE(has(upload("local-play-" + std::to_string(i)))) << i;
}

TEST_F(AccountLists, UploadButtonsFollowWhoMayManage) {
  struct Case {
    const char* name;
    std::string uploader;
    bool admin;
    bool manage;
  };
  const Case cases[] = {{"mine", R"("u1")", false, true},
                        {"mine as a number", "1", false, false},
                        {"another's", R"("u2")", false, false},
                        {"another's, as administrator", R"("u2")", true, true},
                        {"unknown uploader", "null", false, false}};
  load();
  float first_place = 0;  // the delete button's, or play's when it is alone
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->login.user->isAdmin = c.admin;
    a->account.local_tracks = app::Loadable<std::vector<models::Track>>::ready(
        api::list_from<models::Track>(api::Json::parse(tracks_json(2, c.uploader))));
    frames();
    EXPECT_EQ(has(upload("local-0-1")), c.manage);
    EXPECT_EQ(has(upload("local-1-1")), c.manage);
    ASSERT_TRUE(has(upload("local-play-1")));
    const float x = rect(upload(c.manage ? "local-0-1" : "local-play-1")).center().x;
    if (first_place == 0) first_place = x;
    EXPECT_NEAR(x, first_place, 0.01);
    if (c.manage) {
      EXPECT_NEAR(rect(upload("local-play-1")).center().x, x - 84, 0.01);
    }
  }
  a->login.user->id = "1";  // a uploader id that is not a JSON text compares in its JSON form
  a->account.local_tracks = app::Loadable<std::vector<models::Track>>::ready(
      api::list_from<models::Track>(api::Json::parse(tracks_json(1, "1"))));
  frames();
  EXPECT_TRUE(has(upload("local-0-0")));
  a->login.user.reset();  // signed out: nothing to manage
  frames();
  EXPECT_FALSE(has(upload("local-0-0")));
  EXPECT_TRUE(has(upload("local-play-0")));
}

TEST_F(AccountLists, UploadButtonsReachTheirActions) {
  srv.on("DELETE", "/api/local-tracks/local_1", Reply::json("{}"));
  tracks = Reply::json(tracks_json(3, R"("u1")"));
  load();
  ASSERT_TRUE(click(upload("local-1-2")));
  ASSERT_TRUE(a->account.local_form);
  EXPECT_EQ(a->account.local_form->upload_id, "local_2");
  EXPECT_EQ(a->account.local_form->title, "Chanson 2");
  a->account.local_form.reset();
  ASSERT_TRUE(click(upload("local-play-0")));
  ASSERT_EQ(a->playback.queue.size(), 1u);
  EXPECT_EQ(a->playback.queue[0].id, "local_0");
  // Deleting asks nothing and reloads the list.
  const std::size_t lists = srv.count("GET", "/api/local-tracks");
  ASSERT_TRUE(click(upload("local-0-1")));
  EXPECT_FALSE(a->account.dialog);
  ASSERT_TRUE(toasted("Son supprimé"));
  EXPECT_TRUE(until([&] { return srv.count("GET", "/api/local-tracks") > lists; }));
}

}  // namespace

namespace {

class LegalAndAbout : public SettingsView {
 public:
  void routes() override {
    srv.on("GET", "/tos", Reply::text("<h1>Conditions</h1><p>Soyez sympas.</p>", 200, "text/html"));
    srv.on("GET", "/privacy", Reply::text("<p>Rien ne sort.</p>", 200, "text/html"));
  }
};

// The legal links open their text from the service, each under its own title; the about card
// says which client and version this is.
TEST_F(LegalAndAbout, LinksOpenTheirTextAndTheAboutCardNamesTheClient) {
  frames();
  EXPECT_TRUE(shows(std::string("Onmira Tavrel, version ") + OM_VERSION + " :"));  // the build's own version
  struct Case {
    const char* link;
    const char* path;
    const char* text;
  } cases[] = {{"Conditions d'utilisation", "/tos", "Soyez sympas."},
               {"Politique de confidentialité", "/privacy", "Rien ne sort."}};
  for (const auto& c : cases) {
    a->account.legal.reset();
    frames();
    ASSERT_TRUE(click_text(c.link)) << c.link;
    ASSERT_TRUE(a->account.legal) << c.link;
    EXPECT_EQ(a->account.legal->first, c.link);
    ASSERT_TRUE(drawn_until([&] { return a->account.legal && a->account.legal->second.is_ready(); })) << c.link;
    EXPECT_NE(a->account.legal->second.value()->find(c.text), std::string::npos) << c.link;
    EXPECT_EQ(srv.count("GET", c.path), 1u) << c.link;
  }
}

}  // namespace

namespace {

class AccountCard : public SettingsView {};

// Each button of the account card opens its dialog; a password-less account is offered to
// create one.
TEST_F(AccountCard, ButtonsOpenTheirDialogs) {
  struct Case {
    const char* label;
    const char* title;
    account::Action action;
  } cases[] = {{"Changer le mot de passe", "Changer le mot de passe", account::ChangePassword{true}},
               {"Changer le pseudo", "Changer le pseudo", account::ChangeUsername{}},
               {"Changer l'email", "Changer l'email", account::ChangeEmail{true}},
               {"Supprimer mon compte", "Supprimer mon compte", account::DeleteAccount{false, true}}};
  for (const auto& c : cases) {
    a->account.dialog.reset();
    frames();
    ASSERT_TRUE(click_text(c.label)) << c.label;
    ASSERT_TRUE(a->account.dialog) << c.label;
    EXPECT_EQ(a->account.dialog->title, c.title) << c.label;
    EXPECT_EQ(a->account.dialog->action, c.action) << c.label;
  }
  a->account.dialog.reset();
  a->login.user->hasPassword = false;
  frames();
  EXPECT_FALSE(text_rect("Changer le mot de passe"));
  ASSERT_TRUE(click_text("Créer un mot de passe"));
  ASSERT_TRUE(a->account.dialog);
  EXPECT_EQ(a->account.dialog->action, account::Action(account::ChangePassword{false}));
}

// The about card's switches flip their setting and keep it for the next start.
TEST_F(AccountCard, AboutSwitchesAreSaved) {
  a->prefs.discord_presence = true;  // switched off: nothing is started
  a->prefs.autoplay = false;
  a->prefs.save();
  struct Case {
    const char* label;
    bool session::Prefs::*flag;
    bool after;
  } cases[] = {{"Afficher l'écoute en cours sur Discord", &session::Prefs::discord_presence, false},
               {"Lecture automatique à la fin de la file", &session::Prefs::autoplay, true}};
  for (const auto& c : cases) {
    frames();
    ASSERT_TRUE(click_text(c.label)) << c.label;
    EXPECT_EQ(a->prefs.*c.flag, c.after) << c.label;
    EXPECT_EQ(session::Prefs::load().*c.flag, c.after) << c.label;
  }
}

}  // namespace
