// What the window says while the service is slow, unreachable, failing or unreadable: a client
// started on a stored session against each of these draws the loading or the failure with the
// error's words, never a list's empty text, and fills every page once the service answers,
// asking again by itself what failed. Also the words of a failure, which never hold a secret.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#include "app/app.hpp"
#include "base/textutil.hpp"
#include "service/session.hpp"
#include "dj/console/mod.hpp"
#include "support/dj_fakes.hpp"
#include "support/gate.hpp"
#include "support/settings_view.hpp"
#include "support/view_test.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
using Kind = app::Page::Kind;

namespace {

// The empty texts of the main views: never drawn for data that has not come.
const char* kEmptyTexts[] = {"Écoutez de la musique pour voir vos récents ici", "Créez votre première playlist",
                             "Pas encore de titres likés", "Cette playlist est vide", "Playlist • 0 titres",
                             "Aucun ami pour l'instant", "Aucun titre récent"};

// The texts of the last frame, for a failure's message.
std::string painted_all(const ui::Context& ctx) {
  std::string out;
  for (const auto& p : ctx.drawn_texts()) out += "[" + p.text + "] ";
  return out;
}

// How many texts of the last frame hold the part.
std::size_t count_painted(const ui::Context& ctx, std::string_view part) {
  return std::ranges::count_if(painted(ctx), [&](const Painted& p) { return p.text.find(part) != std::string::npos; });
}

enum class Fault { Slow, Down, Error500, Unreadable };

struct Case {
  Fault fault;
  const char* name;
  const char* shown;  // what the failed views say (none: the views wait)
};

const Case kCases[] = {
    {Fault::Slow, "slow", nullptr},
    {Fault::Down, "down", "Serveur injoignable"},
    {Fault::Error500, "error500", "Erreur du serveur (500)"},
    {Fault::Unreadable, "unreadable", "Réponse inattendue du serveur"},
};

// What a route answers under the fault (a service down never gets the request), or once healed.
Reply faulty(Fault fault, bool healed, const std::string& body) {
  if (healed) return Reply::json(body);
  switch (fault) {
    case Fault::Slow: {
      Reply r = Reply::json(body);
      r.delay_ms = 1500;
      return r;
    }
    case Fault::Error500: return Reply::json("", 500);
    case Fault::Unreadable: return Reply::text("<html>Service en travaux</html>", 200, "text/html");
    case Fault::Down: break;
  }
  return Reply::json(body);
}

class Loading : public ViewTest, public ::testing::WithParamInterface<Case> {
 protected:
  void routes() override {
    const Fault fault = GetParam().fault;
    gate = std::make_unique<Gate>(srv.port(), fault != Fault::Down);
    env_.set("ONMIRA_ORIGIN", gate->origin());
    // A stored session: the start checks the account and runs every signed-in load at once.
    session::save("jeton", "u1", "zoé");
    auto route = [&](const char* path, std::string body) {
      srv.on("GET", path, [this, fault, body](const Request&) { return faulty(fault, healed, body); });
    };
    route("/api/auth/me", R"({"user":{"id":"u1","username":"zoé"}})");
    route("/api/playlists", R"([{"id":"p1","name":"Revenue","tracks":[{"id":"t2","title":"Deux"}]}])");
    route("/api/playlists/collaborative", "[]");
    route("/api/playlists/followed", "[]");
    route("/api/liked", R"([{"id":"t1","title":"Un titre aimé"}])");
    route("/api/smart-playlists", "[]");
    route("/api/settings", "{}");
    route("/api/economy/me", R"({"balance":7})");
    route("/api/liked-albums", "[]");
    route("/api/pinned-artists", "[]");
    route("/api/recent", R"([{"id":"r1","title":"Écouté hier"}])");
    route("/api/charts/top50", R"({"tracks":[{"id":"c1","title":"Numéro un"}]})");
    route("/api/radio/daily-mixes", "[]");
    route("/api/radio/discover", "[]");
    route("/api/radio/for-you", "{}");
    route("/api/radio/memories", "{}");
    route("/api/moods", "{}");
    route("/api/friends/feed", "{}");
    route("/api/stats/recap-teaser", "{}");
    route("/api/friends/activity", "[]");
    route("/api/friends/requests", "[]");
    route("/styles.css", R"([data-theme="ocean"] { --bg: #0a1520; })");
    route("/", "<html></html>");
  }

  std::size_t count_shown(std::string_view part) const { return count_painted(ctx, part); }

  // The first empty text drawn, or none.
  std::string empty_text_shown() const {
    for (const char* t : kEmptyTexts)
      if (shows(t)) return t;
    return "";
  }
  // The page drawn until the text shows, no empty text drawn in any frame on the way.
  void expect_until(const app::Page& page, const std::string& text) {
    a->navigation.page = page;
    std::string wrong;
    EXPECT_TRUE(drawn_until([&] {
      if (wrong.empty()) wrong = empty_text_shown();
      return shows(text);
    })) << text << " / " << painted_all(ctx);
    EXPECT_EQ(wrong, "") << text;
  }
  void heal() {
    healed = true;
    gate->open();
  }

  std::unique_ptr<Gate> gate;
  std::atomic<bool> healed{false};
};

TEST_P(Loading, NoViewSaysEmptyForWhatHasNotComeAndEverythingFillsOnceTheServiceAnswers) {
  const Case& c = GetParam();
  if (c.shown) {
    // The failure in the error's own words where the data would be: the home feed, the liked
    // titles and the chart; the sidebar says the liked titles did not load.
    expect_until(app::Page::home(), "Accueil indisponible");
    EXPECT_TRUE(shows(c.shown)) << painted_all(ctx);
    expect_until(app::Page(Kind::Liked), "Titres likés non chargés");
    EXPECT_TRUE(shows(c.shown));
    EXPECT_TRUE(shows("Chargement impossible"));
    expect_until(app::Page(Kind::Top50), "Liste indisponible");
    // The queue panel's recently played tab says the same where its list would be.
    ASSERT_TRUE(until([&] { return a->loads.has_failed(app::SignedInLoad::Recent); }));
    frames(2);
    const std::size_t closed = count_shown(c.shown);
    a->chrome.right_panel = app::RightPanel::Queue;
    a->chrome.queue_tab = app::QueueTab::Recent;
    frames(2);
    EXPECT_EQ(count_shown(c.shown), closed + 1) << painted_all(ctx);
    EXPECT_EQ(empty_text_shown(), "");
    a->chrome.right_panel = app::RightPanel::Closed;
    // The notice of the outage is a failure's: drawn in the error colour.
    ASSERT_TRUE(a->current_toast());
    EXPECT_TRUE(a->current_toast()->error);
    if (c.fault == Fault::Down) { EXPECT_EQ(a->current_toast()->text, app::kLoadsUnreachable); }
    // No account check has succeeded: the live channels wait for it.
    EXPECT_FALSE(a->remote.devices.out);
    // The service comes back once every load of the start has failed: one still on its way
    // would simply succeed.
    using L = app::SignedInLoad;
    ASSERT_TRUE(until([&] {
      // A page that is not a stylesheet is read as one without themes: only the others fail.
      return (c.fault == Fault::Unreadable || a->loads.has_failed(L::Themes)) &&
             std::ranges::all_of(std::array{L::Account, L::Playlists, L::Liked, L::Smart, L::Settings, L::Economy,
                                            L::Home, L::Friends, L::Recent},
                                 [&](L k) { return a->loads.has_failed(k); });
    }));
    // The sidebar says why the playlists did not load in the error's own words, whose
    // parentheses are not put inside another pair, and that they are asked again.
    a->navigation.page = app::Page::home();
    frames(2);
    EXPECT_TRUE(shows("Playlists non chargées : ")) << painted_all(ctx);
    EXPECT_TRUE(shows("Nouvel essai dès que le service")) << painted_all(ctx);
    EXPECT_EQ(count_shown("))"), 0u) << painted_all(ctx);
    EXPECT_EQ(count_shown("(("), 0u) << painted_all(ctx);
  } else {
    // On their way: the greeting over the shelves' skeleton, no shelf heading, and nothing
    // claims to be empty meanwhile; the recently played tab has the spinner's words.
    a->navigation.page = app::Page::home();
    frames(2);
    EXPECT_TRUE(shows("Titres likés")) << painted_all(ctx);
    EXPECT_FALSE(shows("Récemment écoutés"));
    EXPECT_FALSE(shows("Accueil indisponible"));
    EXPECT_EQ(empty_text_shown(), "");
    a->chrome.right_panel = app::RightPanel::Queue;
    a->chrome.queue_tab = app::QueueTab::Recent;
    frames(2);
    EXPECT_TRUE(shows("Chargement…")) << painted_all(ctx);
    EXPECT_EQ(empty_text_shown(), "");
    a->chrome.right_panel = app::RightPanel::Closed;
    a->navigation.page = app::Page(Kind::Liked);
    frames(2);
    EXPECT_TRUE(shows("Chargement…"));  // the sidebar's liked titles
    EXPECT_EQ(empty_text_shown(), "");
  }

  // The service answers: without a click, every load that failed is asked again and every view
  // fills. The fake clock moves past the back-off's delays while the window keeps drawing.
  heal();
  a->navigation.page = app::Page::home();
  EXPECT_TRUE(drawn_until([&] {
    clock->advance(500ms);
    return shows("Écouté hier") && shows("Revenue") && shows("Playlist • 1 titres") && a->loads.failed.empty();
  })) << painted_all(ctx);
  EXPECT_EQ(empty_text_shown(), "");
  EXPECT_FALSE(shows("Accueil indisponible"));
  ASSERT_TRUE(until([&] { return a->shop.economy.has_value() && a->remote.devices.out.has_value(); }));
  EXPECT_EQ(a->shop.economy->balance, 7);
  // A failed load once more; a slow one never, nor what never got through the shut door.
  const std::size_t asked = c.fault == Fault::Error500 || c.fault == Fault::Unreadable ? 2 : 1;
  for (const char* path : {"/api/auth/me", "/api/settings", "/api/liked", "/api/playlists", "/api/charts/top50"})
    EXPECT_TRUE(until([&] { return srv.count("GET", path) >= asked; })) << path;
  // The recently played list and the site's themes are asked again too (the home feed asks
  // for the recent titles as well, once per try).
  EXPECT_TRUE(until([&] { return a->loads.has_arrived(app::SignedInLoad::Recent) && !a->browsing.recent_tracks.empty(); }));
  if (c.fault != Fault::Unreadable) {
    EXPECT_TRUE(until([&] { return a->loads.has_arrived(app::SignedInLoad::Themes) && !a->appearance.site_themes.empty(); }));
    EXPECT_GE(srv.count("GET", "/styles.css"), asked);
  }
  a->chrome.right_panel = app::RightPanel::Queue;
  a->chrome.queue_tab = app::QueueTab::Recent;
  EXPECT_TRUE(drawn_until([&] { return count_shown("Écouté hier") >= 2; })) << painted_all(ctx);
  a->chrome.right_panel = app::RightPanel::Closed;
  expect_until(app::Page(Kind::Liked), "Un titre aimé");
  expect_until(app::Page(Kind::Top50), "Numéro un");
}

INSTANTIATE_TEST_SUITE_P(Faults, Loading, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A view test behind a door: its routes answer under the case's fault until `heal()`.
template <class View>
class Faulted : public View, public ::testing::WithParamInterface<Case> {
 protected:
  void routes() override {
    gate = std::make_unique<Gate>(this->srv.port(), GetParam().fault != Fault::Down);
    this->env_.set("ONMIRA_ORIGIN", gate->origin());
    serve();
  }
  virtual void serve() = 0;
  // GET `path`: `body` once healed, the fault's answer before.
  void route(const char* path, std::string body) {
    this->srv.on("GET", path, [this, fault = GetParam().fault, body](const Request&) {
      return faulty(fault, healed, body);
    });
  }
  void heal() {
    healed = true;
    gate->open();
  }
  // The service healed, a click on the retry button asks `path` once more.
  bool retry_asks(const char* path, std::optional<ui::Rect> button) {
    heal();
    const std::size_t asked = this->srv.count("GET", path);
    if (!button) return false;
    this->click(button->center());
    return this->until([&] { return this->srv.count("GET", path) == asked + 1; });
  }
  std::unique_ptr<Gate> gate;
  std::atomic<bool> healed{false};
};

// The DJ browser over a served client: its catalogue search asks the service itself.
class DjBrowserView : public ViewTest {
 protected:
  void open_browser(const char* source) {
    a->login.user = signed_in_user();
    a->dj = make_dj(std::make_shared<DjClock>(), ports);
    a->dj->svc.search_tracks = [](const api::Api& api, const std::string& q) { return api.search_tracks(q); };
    a->dj->browser.source = source;
  }
  std::shared_ptr<FakePorts::Shared> ports;
};

// The browser's catalogue search and liked titles against each fault: the failure in the
// error's words with a retry, never "nothing found" nor "empty"; once the service answers, the
// retry asks again and the rows come.
class DjBrowser : public Faulted<DjBrowserView> {
 protected:
  void serve() override {
    route("/api/search", R"([{"id":"s1","title":"One More Time","artist":"Daft Punk"}])");
    route("/api/liked", R"([{"id":"t1","title":"Un titre aimé"}])");
  }
};

TEST_P(DjBrowser, AFailedSearchOrListSaysWhyAndItsRetryAsksAgain) {
  const Case& c = GetParam();
  open_browser("catalog");
  a->dj->browser.query = "daft";
  if (!c.shown) {
    frames(2);
    EXPECT_TRUE(shows("Recherche…")) << painted_all(ctx);
    EXPECT_FALSE(shows("Tape au moins deux lettres"));
    EXPECT_TRUE(drawn_until([&] { return shows("One More Time"); }));
    a->dj->browser.source = "liked";
    a->dj->browser.query.clear();
    a->load_liked();
    frames(2);
    EXPECT_TRUE(shows("Chargement…")) << painted_all(ctx);
    EXPECT_FALSE(shows("Cette liste est vide."));
    EXPECT_TRUE(drawn_until([&] { return shows("Un titre aimé"); }));
    return;
  }
  ASSERT_TRUE(drawn_until([&] { return shows("Recherche impossible : " + std::string(c.shown)); })) << painted_all(ctx);
  EXPECT_FALSE(shows("Tape au moins deux lettres"));
  a->dj->browser.source = "liked";
  a->dj->browser.query.clear();
  a->load_liked();
  ASSERT_TRUE(drawn_until([&] { return shows("Liste non chargée : " + std::string(c.shown)); })) << painted_all(ctx);
  EXPECT_FALSE(shows("Cette liste est vide."));

  ASSERT_TRUE(retry_asks("/api/liked", text_rect("Réessayer")));
  ASSERT_TRUE(drawn_until([&] { return shows("Un titre aimé"); })) << painted_all(ctx);
  a->dj->browser.source = "catalog";
  a->dj->browser.query = "daft";
  ASSERT_TRUE(drawn_until([&] { return shows("Recherche impossible"); }));
  ASSERT_TRUE(retry_asks("/api/search", text_rect("Réessayer")));
  ASSERT_TRUE(drawn_until([&] { return shows("One More Time"); })) << painted_all(ctx);
  EXPECT_FALSE(shows("Recherche impossible"));
}

INSTANTIATE_TEST_SUITE_P(Faults, DjBrowser, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The staff console against each fault of its users list: the spinner, then the error's own
// words with a retry in place of the tabs; its retry asks again once the service answers. A
// list of the console that alone fails says so in its tab, without a count, not "none".
class AdminConsole : public Faulted<ViewTest> {
 protected:
  void serve() override {
    srv.on_prefix("GET", "/api/admin/", [](const Request&) { return Reply::json("[]"); });
    route("/api/admin/users", R"([{"id":"u1","username":"léa"}])");
    srv.on("GET", "/api/admin/crash-reports", [this](const Request&) {
      return crashes_back ? Reply::json(R"([{"id":"c1","version":"3.2"}])")
                          : Reply::json(R"({"error":"Rapports en panne"})", 503);
    });
  }
  std::atomic<bool> crashes_back{false};
};

TEST_P(AdminConsole, SaysWhyItHasNoListAndAsksAgain) {
  const Case& c = GetParam();
  models::User staff = signed_in_user();
  staff.isAdmin = true;
  a->login.user = staff;
  a->navigation.page = app::Page(Kind::Admin);
  frames(2);
  EXPECT_TRUE(shows("Chargement de la console…")) << painted_all(ctx);
  if (c.shown) {
    ASSERT_TRUE(drawn_until([&] { return shows(c.shown); })) << painted_all(ctx);
    EXPECT_FALSE(shows("Erreur de chargement"));
    EXPECT_FALSE(shows("Utilisateurs"));
    ASSERT_TRUE(retry_asks("/api/admin/users", text_rect("Réessayer")));
    ASSERT_TRUE(drawn_until([&] { return shows("léa"); })) << painted_all(ctx);
  } else {
    ASSERT_TRUE(drawn_until([&] { return shows("léa"); })) << painted_all(ctx);
  }
  // The crash reports alone failed: their tab has no count and says why.
  a->admin.admin_tab = app::admin::AdminTab::Crashes;
  frames(2);
  EXPECT_TRUE(shows("Plantages")) << painted_all(ctx);
  EXPECT_FALSE(shows("Plantages  0"));
  EXPECT_TRUE(shows("Liste non chargée"));
  EXPECT_TRUE(shows("Rapports en panne"));
  EXPECT_FALSE(shows("Aucun plantage reçu"));
  crashes_back = true;
  const auto retry = text_rect("Réessayer");
  ASSERT_TRUE(retry);
  click(retry->center());
  ASSERT_TRUE(drawn_until([&] { return shows("Plantages  1"); })) << painted_all(ctx);
  EXPECT_FALSE(shows("Rapports en panne"));
}

INSTANTIATE_TEST_SUITE_P(Faults, AdminConsole, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings page's podcast link and Subsonic access against each fault: the spinner with
// its words while they come, the error's words and a retry after a failure, never "could not
// load" while nothing has failed; the retry asks again once the service answers.
class SettingsCards : public Faulted<SettingsView> {
 protected:
  void serve() override {
    route("/podcast/token", R"({"token":"tok"})");
    route("/api/subsonic", R"({"enabled":false})");
  }
  // The first retry button under the card's title.
  std::optional<ui::Rect> retry_under(std::string_view title) const {
    const auto head = text_rect(title);
    if (!head) return std::nullopt;
    for (const Painted& p : painted(ctx))
      if (p.text == "Réessayer" && p.rect.min.y > head->min.y) return p.rect;
    return std::nullopt;
  }
};

TEST_P(SettingsCards, ThePodcastLinkAndSubsonicSayWhyTheyAreMissing) {
  const Case& c = GetParam();
  a->load_settings_extras();
  frames(2);
  if (!c.shown) {
    EXPECT_TRUE(shows("Chargement du lien…")) << painted_all(ctx);
    EXPECT_TRUE(shows("Chargement de l'accès Subsonic…"));
  } else {
    ASSERT_TRUE(drawn_until([&] { return a->account_settings.subsonic.is_failed() && a->account_settings.podcast_token.is_failed(); }));
    frames(2);
    EXPECT_TRUE(shows(c.shown)) << painted_all(ctx);
    EXPECT_TRUE(retry_asks("/podcast/token", retry_under("Flux podcast RSS"))) << painted_all(ctx);
  }
  EXPECT_FALSE(shows("Impossible de charger le lien podcast."));
  EXPECT_FALSE(shows("Impossible de charger l'accès Subsonic."));
  ASSERT_TRUE(drawn_until([&] { return shows("/podcast?token=tok") && shows("Générer mes identifiants"); }))
      << painted_all(ctx);
  EXPECT_FALSE(shows("Impossible de charger le lien podcast."));
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsCards, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The support page's open ticket against each fault: the spinner, then the error's words with a
// retry in place of the conversation; the retry asks again once the service answers.
class SupportThread : public Faulted<ViewTest> {
 protected:
  void serve() override {
    srv.on("GET", "/api/support/tickets", Reply::json("[]"));
    route("/api/support/tickets/t1", R"({"id":"t1","subject":"La lecture saute","messages":[]})");
    srv.on("POST", "/api/support/tickets/t1/read", Reply::json("{}"));
  }
};

TEST_P(SupportThread, AFailedConversationSaysWhyAndItsRetryAsksAgain) {
  const Case& c = GetParam();
  a->login.user = signed_in_user();
  a->navigation.page = app::Page(Kind::Support);
  a->support_open("t1");
  if (c.shown) {
    ASSERT_TRUE(drawn_until([&] { return shows(c.shown); })) << painted_all(ctx);
    EXPECT_TRUE(shows("Conversation non chargée"));
    EXPECT_TRUE(retry_asks("/api/support/tickets/t1", text_rect("Réessayer")));
  }
  ASSERT_TRUE(drawn_until([&] { return shows("La lecture saute"); })) << painted_all(ctx);
  EXPECT_FALSE(shows("Conversation non chargée"));
}

INSTANTIATE_TEST_SUITE_P(Faults, SupportThread, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The now-playing panel's lyrics against each fault: loading, then the error's words with a
// retry, never "no lyrics" for a load that failed; the retry asks again once the service answers.
class LyricsPanel : public Faulted<ViewTest> {
 protected:
  void serve() override { route("/api/lyrics/t1", R"({"lyrics":"Une ligne chantée"})"); }
};

TEST_P(LyricsPanel, AFailedLoadSaysWhyAndItsRetryAsksAgain) {
  const Case& c = GetParam();
  a->login.user = signed_in_user();
  models::Track t;
  t.id = "t1";
  t.title = "Chanson";
  t.artist = "Zaz";
  a->playback.queue = {t};
  a->playback.queue_index = 0;
  a->chrome.right_panel = app::RightPanel::NowPlaying;
  frames(2);
  EXPECT_TRUE(shows("Chargement des paroles")) << painted_all(ctx);
  if (c.shown) {
    ASSERT_TRUE(drawn_until([&] { return shows(c.shown); })) << painted_all(ctx);
    EXPECT_FALSE(shows("Aucune parole disponible"));
    EXPECT_TRUE(retry_asks("/api/lyrics/t1", text_rect("Réessayer")));
  }
  ASSERT_TRUE(drawn_until([&] { return shows("Une ligne chantée"); })) << painted_all(ctx);
  EXPECT_FALSE(shows("Aucune parole disponible"));
}

INSTANTIATE_TEST_SUITE_P(Faults, LyricsPanel, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answered and empty: only now do the empty texts show.
class Answered : public ViewTest {
 protected:
  void routes() override {
    session::save("jeton", "u1", "zoé");
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
    srv.on("GET", "/api/auth/me", Reply::json(R"({"user":{"id":"u1","username":"zoé"}})"));
    for (const char* p : {"/api/settings", "/api/radio/for-you", "/api/radio/memories", "/api/moods",
                          "/api/friends/feed", "/api/stats/recap-teaser", "/api/economy/me"})
      srv.on("GET", p, Reply::json("{}"));
    srv.on("GET", "/styles.css", Reply::text("", 200, "text/css"));
    srv.on("GET", "/", Reply::text("", 200, "text/html"));
  }
};

TEST_F(Answered, AnEmptyLibraryAndFeedSayTheirEmptyTexts) {
  EXPECT_TRUE(drawn_until([&] {
    return shows("Écoutez de la musique pour voir vos récents ici") && shows("Créez votre première playlist") &&
           shows("Playlist • 0 titres");
  })) << painted_all(ctx);
  a->chrome.right_panel = app::RightPanel::Queue;
  a->chrome.queue_tab = app::QueueTab::Recent;
  EXPECT_TRUE(drawn_until([&] { return shows("Aucun titre récent"); }));
  a->chrome.right_panel = app::RightPanel::Closed;
  a->navigation.page = app::Page(Kind::Liked);
  EXPECT_TRUE(drawn_until([&] { return shows("Pas encore de titres likés"); }));
  a->navigation.page = app::Page(Kind::Top50);
  EXPECT_TRUE(drawn_until([&] { return shows("Cette playlist est vide"); }));
  // A playlist the answered lists do not hold (deleted, or a stale link) is not loading.
  a->navigation.page = app::Page::playlist("p-disparue");
  EXPECT_TRUE(drawn_until([&] { return shows("Playlist introuvable"); })) << painted_all(ctx);
}

// The DJ browser answered with nothing: only now its empty texts.
class DjAnswered : public DjBrowserView {
 protected:
  void routes() override { srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); }); }
};

TEST_F(DjAnswered, SaysEmptyOnlyOnceAnswered) {
  open_browser("catalog");
  a->dj->browser.query = "zzz";
  ASSERT_TRUE(drawn_until([&] { return srv.count("GET", "/api/search") == 1 && !a->dj->browser.searching; }));
  frames(2);
  EXPECT_TRUE(shows("Tape au moins deux lettres pour chercher dans le catalogue.")) << painted_all(ctx);
  EXPECT_FALSE(shows("Recherche impossible"));
  EXPECT_FALSE(text_rect("Réessayer"));
  a->dj->browser.source = "liked";
  a->dj->browser.query.clear();
  a->load_liked();
  EXPECT_TRUE(drawn_until([&] { return shows("Cette liste est vide."); })) << painted_all(ctx);
}

// A feed whose parts partly fail keeps what it showed of them, says so once with the error's
// words, and a click on the notice's button asks the whole feed again.
class PartlyFailed : public ViewTest {
 protected:
  void routes() override {
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
    for (const char* p : {"/api/radio/for-you", "/api/radio/memories", "/api/moods", "/api/friends/feed",
                          "/api/stats/recap-teaser"})
      srv.on("GET", p, Reply::json("{}"));
    srv.on("GET", "/api/recent", [this](const Request&) {
      return recent_fails ? Reply::json(R"({"error":"Historique en maintenance"})", 503)
                          : Reply::json(R"([{"id":"r1","title":"Écouté hier"}])");
    });
  }
  // Clicks the notice's "Réessayer" once the page has settled where the notice sits.
  bool click_retry() {
    frames(2);
    const auto button = text_rect("Réessayer");
    if (button) click(button->center());
    return button.has_value();
  }
  std::atomic<bool> recent_fails{false};
};

TEST_F(PartlyFailed, AFailedPartKeepsItsLastListAndTheRetryAsksAgain) {
  a->login.user = signed_in_user();
  a->refresh_home();
  ASSERT_TRUE(drawn_until([&] { return shows("Écouté hier"); }));
  recent_fails = true;
  a->refresh_home();
  ASSERT_TRUE(drawn_until([&] { return shows("Historique en maintenance"); }));
  EXPECT_TRUE(shows("Écouté hier"));  // the last good list stays
  ASSERT_TRUE(a->browsing.home && a->browsing.home->failure(app::HomePart::Recent));

  // A first feed whose recent titles failed: their place holds the error, not the empty text.
  a->browsing.home.reset();
  a->refresh_home();
  ASSERT_TRUE(drawn_until([&] { return a->browsing.home.has_value() && shows("Historique en maintenance"); }));
  EXPECT_FALSE(shows("Écoutez de la musique pour voir vos récents ici"));

  recent_fails = false;
  const std::size_t before = srv.count("GET", "/api/recent");
  ASSERT_TRUE(click_retry());
  ASSERT_TRUE(drawn_until([&] { return shows("Écouté hier") && !shows("Historique en maintenance"); }))
      << painted_all(ctx);
  EXPECT_EQ(srv.count("GET", "/api/recent"), before + 1);
}

// The service's own words of a refusal that echo the token are shown with the token cut, in
// the sidebar's rows and in the failure notices of the pages, where no toast says them.
TEST_F(PartlyFailed, AServiceErrorThatEchoesASecretIsShownWithoutItWhereverItIsShown) {
  const Reply refused = Reply::json(R"j({"error":"Jeton refusé (Bearer tok-7f3c9a)"})j", 403);
  srv.on("GET", "/api/playlists", refused);
  srv.on("GET", "/api/liked", refused);
  a->login.user = signed_in_user();
  a->load_playlists();
  a->load_liked();
  using L = app::SignedInLoad;
  ASSERT_TRUE(until([&] { return a->loads.has_failed(L::Playlists) && a->loads.has_failed(L::Liked); }));
  // The texts of the frame joined as read: a wrapped line goes on after a space.
  auto read = [&] {
    std::string out;
    for (const Painted& p : painted(ctx)) out += p.text + " ";
    return out;
  };
  auto count = [](const std::string& in, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = in.find(part); at != std::string::npos; at = in.find(part, at + 1)) ++n;
    return n;
  };
  const std::string said = "Jeton refusé (Bearer …)";
  const std::string sidebar[] = {"Playlists non chargées : " + said, "Chargement impossible : " + said};
  struct Shown {
    app::Page page;
    std::string notice;  // the page's own
    std::size_t times;   // also read in the sidebar
  } pages[] = {{app::Page(Kind::Library), sidebar[0], 2}, {app::Page(Kind::Liked), "Titres likés non chargés " + said, 1}};
  for (const Shown& p : pages) {
    a->navigation.page = p.page;
    frames(3);
    const std::string shown = read();
    for (const std::string& row : sidebar) EXPECT_NE(shown.find(row), std::string::npos) << row << "\n" << shown;
    EXPECT_EQ(count(shown, p.notice), p.times) << p.notice << "\n" << shown;
    EXPECT_EQ(shown.find("7f3c9a"), std::string::npos) << shown;
  }
}

// A failed podcast search says so where the shows would be, not the popular list nor "none".
TEST_F(PartlyFailed, AFailedPodcastSearchSaysSo) {
  srv.on("GET", "/api/podcasts/search", Reply::json(R"({"error":"Recherche en panne"})", 503));
  a->login.user = signed_in_user();
  a->navigation.page = app::Page(Kind::Podcasts);
  a->browsing.podcasts.query = "jazz";
  a->search_podcasts();
  ASSERT_TRUE(drawn_until([&] { return shows("Recherche en panne"); })) << painted_all(ctx);
  EXPECT_TRUE(shows("Recherche impossible"));
  EXPECT_FALSE(shows("Aucun podcast"));
  EXPECT_FALSE(shows("Aucun résultat"));
}

// Emptying the podcast field while its search is out brings the popular shows back for good:
// the search's late answer is dropped, not shown under a blank field.
TEST_F(PartlyFailed, EmptyingThePodcastFieldDropsTheSearchStillOut) {
  srv.on("GET", "/api/podcasts/popular", Reply::json(R"([{"id":"pop","title":"Le populaire"}])"));
  srv.on("GET", "/api/podcasts/search", [](const Request&) {
    Reply r = Reply::json(R"([{"id":"s1","title":"Le trouvé"}])");
    r.delay_ms = 300;
    return r;
  });
  a->login.user = signed_in_user();
  a->navigation.page = app::Page(Kind::Podcasts);
  a->load_podcasts();
  ASSERT_TRUE(drawn_until([&] { return shows("Le populaire"); })) << painted_all(ctx);
  ASSERT_TRUE(click_text("Rechercher un podcast…"));
  type("jazz");
  press(ui::Key::Enter);
  ASSERT_TRUE(a->browsing.podcasts.results.is_loading());
  ASSERT_TRUE(text_rect("jazz"));
  click(text_rect("jazz")->center());
  press(ui::Key::End);
  for (int i = 0; i < 4; ++i) press(ui::Key::Backspace);
  ASSERT_EQ(a->browsing.podcasts.query, "");
  ASSERT_TRUE(all_answered());
  frames(2);
  EXPECT_EQ(srv.count("GET", "/api/podcasts/search"), 1u);
  EXPECT_TRUE(a->browsing.podcasts.results.is_not_asked());
  EXPECT_TRUE(shows("Le populaire"));
  EXPECT_FALSE(shows("Le trouvé"));
}

// The trophies and playlists of a profile that did not come say so under their headings, and
// the retry asks for them again; a refresh that fails later keeps the lists shown.
TEST_F(PartlyFailed, AProfilesFailedSectionsSaySoAndTheRetryAsksAgain) {
  std::atomic<bool> down{true};
  srv.on("GET", "/api/users/u1", Reply::json(R"({"id":"u1","username":"zoé"})"));
  srv.on("GET", "/api/trophies", [&](const Request&) {
    return down ? Reply::json(R"({"error":"Trophées en maintenance"})", 503)
                : Reply::json(R"({"trophies":[{"name":"Premier pas","unlockedAt":5}]})");
  });
  srv.on("GET", "/api/users/u1/playlists", [&](const Request&) {
    return down ? Reply::json(R"({"error":"Trophées en maintenance"})", 503) : Reply::json(R"([{"id":"p1","name":"Été"}])");
  });
  a->login.user = signed_in_user();
  a->navigate(app::Page::profile("u1"));
  ASSERT_TRUE(drawn_until([&] { return count_painted(ctx, "Trophées en maintenance") == 2; })) << painted_all(ctx);
  EXPECT_FALSE(shows("Vos playlists apparaîtront ici pour vos amis."));
  down = false;
  // The first retry button is the trophies' one; both sections are asked again.
  ASSERT_TRUE(click_retry());
  ASSERT_TRUE(drawn_until([&] { return shows("Premier pas") && shows("Été"); })) << painted_all(ctx);
  EXPECT_EQ(srv.count("GET", "/api/trophies"), 2u);
  down = true;
  a->want_profile_extras("u1", true, true);
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/trophies") == 3 && all_answered(); }));
  frames(2);
  EXPECT_TRUE(shows("Premier pas"));
  EXPECT_FALSE(shows("Trophées en maintenance"));
}

// The people search of the social panel says "nobody" only once answered: while it comes, the
// spinner; failed, the error's words, and the retry asks again. The friends page says the same.
TEST_F(PartlyFailed, APeopleSearchSaysNobodyOnlyOnceAnswered) {
  std::atomic<int> mode{0};  // 0 slow, 1 failing, 2 answering no one
  srv.on("GET", "/api/users/search", [&](const Request&) {
    Reply r = mode == 1 ? Reply::json(R"({"error":"Recherche en panne"})", 503) : Reply::json("[]");
    if (mode == 0) r.delay_ms = 1000;
    return r;
  });
  a->login.user = signed_in_user();
  a->loads.arrived = {app::SignedInLoad::Friends};
  a->chrome.social_panel = true;
  a->social.query = "léa";
  a->search_users();
  frames(3);
  EXPECT_TRUE(shows("Recherche…")) << painted_all(ctx);
  EXPECT_FALSE(shows("Personne ne porte ce nom."));
  ASSERT_TRUE(drawn_until([&] { return shows("Personne ne porte ce nom."); }));
  mode = 1;
  a->search_users();
  ASSERT_TRUE(drawn_until([&] { return shows("Recherche en panne"); })) << painted_all(ctx);
  EXPECT_FALSE(shows("Personne ne porte ce nom."));
  a->chrome.social_panel = false;
  a->navigation.page = app::Page(Kind::Friends);
  ASSERT_TRUE(drawn_until([&] { return shows("Recherche en panne"); })) << painted_all(ctx);
  mode = 2;
  ASSERT_TRUE(click_retry());
  ASSERT_TRUE(drawn_until([&] { return a->social.results.is_ready(); }));
  EXPECT_EQ(srv.count("GET", "/api/users/search"), 3u);
  frames(2);
  EXPECT_FALSE(shows("Recherche en panne"));
}

// The monthly recap that did not come says why and offers to ask for the same month again.
TEST_F(PartlyFailed, AFailedMonthRecapIsAskedAgainFromItsDialog) {
  std::atomic<bool> down{true};
  srv.on("GET", "/api/stats/month-recap", [&](const Request&) {
    return down ? Reply::json(R"({"error":"Récaps en pause"})", 503)
                : Reply::json(R"({"year":2026,"month":2,"monthName":"Mars","eligible":false})");
  });
  a->login.user = signed_in_user();
  a->open_month_recap(app::MonthPeriod{2026, 3});
  ASSERT_TRUE(drawn_until([&] { return shows("Récaps en pause"); })) << painted_all(ctx);
  down = false;
  ASSERT_TRUE(click_retry());
  ASSERT_TRUE(drawn_until([&] { return shows("Pas assez d'écoutes en mars 2026"); })) << painted_all(ctx);
  EXPECT_EQ(srv.count("GET", "/api/stats/month-recap"), 2u);
  EXPECT_EQ(srv.last("/api/stats/month-recap")->query, requests("/api/stats/month-recap").front().query);
}

// The yearly recap that did not come says why over its backdrop, and asks again from there.
TEST_F(PartlyFailed, AFailedYearlyRecapIsAskedAgainFromItsOverlay) {
  srv.on("GET", "/recap/preview/2026", Reply::json("", 503));
  a->login.user = signed_in_user();
  a->open_recap(2026);
  ASSERT_TRUE(drawn_until([&] { return shows("Erreur du serveur (503)"); })) << painted_all(ctx);
  ASSERT_TRUE(click_retry());
  EXPECT_TRUE(until([&] { return srv.count("GET", "/recap/preview/2026") == 2; }));
  ASSERT_TRUE(a->recaps.year);
  EXPECT_EQ(a->recaps.year->year, 2026);
}

// A shop tab asked again after a failure waits for the answer, then shows it: the catalogue and
// the past seasons (whose failure leaves a null that must not read as "no season").
TEST_F(PartlyFailed, AShopTabAskedAgainWaitsInsteadOfShowingTheOldFailure) {
  std::atomic<bool> down{true};
  auto route = [&](const char* path, const char* body) {
    srv.on("GET", path, [&down, body](const Request&) {
      Reply r = down ? Reply::json(R"({"error":"Boutique fermée"})", 503) : Reply::json(body);
      r.delay_ms = down ? 0 : 600;
      return r;
    });
  };
  route("/api/economy/shop", R"({"balance":3,"items":[]})");
  route("/api/economy/battlepass/history", R"({"seasons":[]})");
  a->login.user = signed_in_user();
  a->navigation.page = app::Page(Kind::Shop);
  for (app::ShopTab tab : {app::ShopTab::Boutique, app::ShopTab::Seasons}) {
    down = true;
    a->shop.tab = tab;
    tab == app::ShopTab::Boutique ? a->load_catalogue() : a->load_pass_history();
    ASSERT_TRUE(drawn_until([&] { return shows("Boutique fermée"); })) << painted_all(ctx);
    down = false;
    ASSERT_TRUE(click_retry());
    frames(2);
    EXPECT_TRUE(shows(tab == app::ShopTab::Boutique ? "Chargement de la boutique…" : "Chargement de l'historique…")) << painted_all(ctx);
    EXPECT_FALSE(shows("Boutique fermée"));
    EXPECT_FALSE(shows("Aucune saison terminée"));
    ASSERT_TRUE(drawn_until([&] { return all_answered() && !shows("Chargement"); }));
    EXPECT_TRUE(shows(tab == app::ShopTab::Boutique ? "dépensez-les" : "Aucune saison terminée")) << painted_all(ctx);
  }
}

// The search page says "nothing found" only for the query typed and the tab shown: never while
// the next query waits for its reply, nor on a single-kind tab for the reply of another one.
class Searching : public ViewTest {
 protected:
  void routes() override {
    srv.on("GET", "/api/search", [this](const Request& r) {
      Reply reply = r.query.find("type=videos") != std::string::npos
                        ? Reply::json(R"({"error":"Vidéos en panne"})", 503)
                        : Reply::json("[]");
      reply.delay_ms = slow ? 1500 : 0;
      return reply;
    });
    srv.on("GET", "/api/users/search", [this](const Request&) {
      Reply reply = Reply::json("[]");
      reply.delay_ms = slow ? 1500 : 0;
      return reply;
    });
    srv.on("GET", "/api/search/suggestions", Reply::json("[]"));
  }
  // Types the query: the search leaves once the pause has passed.
  void search_for(const char* query) {
    a->browsing.search.query = query;
    a->search_edited();
  }
  // Draws until the condition holds, the clock running past the pause, no frame on the way
  // showing one of the texts (the first of them reported).
  bool drawn_until_without(const std::function<bool()>& done, std::initializer_list<const char*> never) {
    bool clean = true, first = true;
    const bool ok = drawn_until([&] {
      // The texts are those of the frame before: the first is from before the change.
      for (const char* t : never)
        if (!first && shows(t)) {
          if (clean) ADD_FAILURE() << t << " / " << painted_all(ctx);
          clean = false;
        }
      first = false;
      clock->advance(100ms);
      return done();
    });
    return ok && clean;
  }
  std::atomic<bool> slow{false};
};

TEST_F(Searching, AnEmptyTextIsOnlyForTheQueryAndTabItAnswers) {
  a->login.user = signed_in_user();
  a->navigation.page = app::Page(Kind::Search);
  search_for("abc");
  ASSERT_TRUE(drawn_until_without([&] { return shows("Aucun résultat"); }, {})) << painted_all(ctx);
  // The next query: its pause and its slow reply show the wait, not the last query's answer.
  slow = true;
  search_for("abcd");
  EXPECT_TRUE(drawn_until_without([&] { return (*a->browsing.search.results)->query == "abcd"; }, {"Aucun résultat"}));
  EXPECT_TRUE(drawn_until([&] { return shows("Aucun résultat"); }));

  // The videos tab fails with the service's words; the SoundCloud tab then waits for its own
  // reply rather than saying it found nothing or repeating the videos' failure.
  slow = false;
  a->browsing.search.tab = app::SearchTab::Videos;
  a->run_search();
  ASSERT_TRUE(drawn_until([&] { return shows("Vidéos en panne"); })) << painted_all(ctx);
  slow = true;
  a->browsing.search.tab = app::SearchTab::SoundCloud;
  a->run_search();
  EXPECT_TRUE(drawn_until_without([&] { return a->browsing.search.typed->tab == app::SearchTab::SoundCloud; },
                                  {"Aucun son SoundCloud", "Vidéos en panne"}));
  EXPECT_TRUE(drawn_until([&] { return shows("Aucun son SoundCloud pour « abcd »"); })) << painted_all(ctx);
  // The profiles tab likewise after the SoundCloud one.
  a->browsing.search.tab = app::SearchTab::Profiles;
  a->run_search();
  frames(2);
  EXPECT_FALSE(shows("Aucun profil"));
}

TEST(FailureText, NeverHoldsAnAddressQueryOrASecret) {
  struct C {
    const char* in;
    const char* out;
  } cases[] = {
      {"Serveur injoignable (Connection Failed)", "Serveur injoignable (Connection Failed)"},
      {"échec de https://onmira.fr/api/stream?id=3&token=abc#t", "échec de https://onmira.fr/api/stream?…"},
      {"voir http://127.0.0.1:8080/x?y=1 puis", "voir http://127.0.0.1:8080/x?… puis"},
      {"Authorization: Bearer eyJhbGciOi.abc.def refusé", "Authorization: Bearer … refusé"},
      {"token=s3cr3t&mode=1", "token=…&mode=1"},
      {R"({"apiKey":"k-123","user":"zoé"})", R"({"apiKey":"…","user":"zoé"})"},
      {"password: hunter2, encore", "password: …, encore"},
      {"Erreur : code 42", "Erreur : code 42"},  // a plain colon after a word that is no secret
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(textutil::redact_secrets(c.in), c.out) << c.in;
}

// A failure toast from a job: in the error colour, and a service's echo of the token is cut.
TEST_F(PartlyFailed, AnErrorToastIsAFailureAndHoldsNoSecret) {
  a->toast("Playlist supprimée");
  EXPECT_FALSE(a->current_toast()->error);
  srv.on("DELETE", "/api/playlists/p1", Reply::json(R"({"error":"Refusé pour https://x.fr/p?token=abc"})", 403));
  a->login.user = signed_in_user();
  a->delete_playlist("p1");
  ASSERT_TRUE(until([&] { return a->current_toast() && a->current_toast()->error; }));
  EXPECT_EQ(a->current_toast()->text, "Refusé pour https://x.fr/p?…");
}

}  // namespace
