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
#include "support/gate.hpp"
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

class Loading : public ViewTest, public ::testing::WithParamInterface<Case> {
 protected:
  void routes() override {
    const Fault fault = GetParam().fault;
    gate = std::make_unique<Gate>(srv.port(), fault != Fault::Down);
    env_.set("ONMIRA_ORIGIN", gate->origin());
    // A stored session: the start checks the account and runs every signed-in load at once.
    session::save("jeton", "u1", "zoé");
    auto route = [&](const char* path, std::string body) {
      srv.on("GET", path, [this, fault, body](const Request&) {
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
      });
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

  // How many texts of the last frame hold the part.
  std::size_t count_shown(std::string_view part) const {
    return std::ranges::count_if(painted(ctx), [&](const Painted& p) { return p.text.find(part) != std::string::npos; });
  }

  // The first empty text drawn, or none.
  std::string empty_text_shown() const {
    for (const char* t : kEmptyTexts)
      if (shows(t)) return t;
    return "";
  }
  // The page drawn until the text shows, no empty text drawn in any frame on the way.
  void expect_until(const app::Page& page, const std::string& text) {
    a->page = page;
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
    a->right_panel = app::RightPanel::Queue;
    a->queue_tab = 1;
    frames(2);
    EXPECT_EQ(count_shown(c.shown), closed + 1) << painted_all(ctx);
    EXPECT_EQ(empty_text_shown(), "");
    a->right_panel = app::RightPanel::Closed;
    // The notice of the outage is a failure's: drawn in the error colour.
    ASSERT_TRUE(a->current_toast());
    EXPECT_TRUE(a->current_toast()->error);
    if (c.fault == Fault::Down) { EXPECT_EQ(a->current_toast()->text, app::kLoadsUnreachable); }
    // No account check has succeeded: the live channels wait for it.
    EXPECT_FALSE(a->devices.out);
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
  } else {
    // On their way: the greeting over the shelves' skeleton, no shelf heading, and nothing
    // claims to be empty meanwhile; the recently played tab has the spinner's words.
    a->page = app::Page::home();
    frames(2);
    EXPECT_TRUE(shows("Titres likés")) << painted_all(ctx);
    EXPECT_FALSE(shows("Récemment écoutés"));
    EXPECT_FALSE(shows("Accueil indisponible"));
    EXPECT_EQ(empty_text_shown(), "");
    a->right_panel = app::RightPanel::Queue;
    a->queue_tab = 1;
    frames(2);
    EXPECT_TRUE(shows("Chargement…")) << painted_all(ctx);
    EXPECT_EQ(empty_text_shown(), "");
    a->right_panel = app::RightPanel::Closed;
    a->page = app::Page(Kind::Liked);
    frames(2);
    EXPECT_TRUE(shows("Chargement…"));  // the sidebar's liked titles
    EXPECT_EQ(empty_text_shown(), "");
  }

  // The service answers: without a click, every load that failed is asked again and every view
  // fills. The fake clock moves past the back-off's delays while the window keeps drawing.
  heal();
  a->page = app::Page::home();
  EXPECT_TRUE(drawn_until([&] {
    clock->advance(500ms);
    return shows("Écouté hier") && shows("Revenue") && shows("Playlist • 1 titres") && a->loads.failed.empty();
  })) << painted_all(ctx);
  EXPECT_EQ(empty_text_shown(), "");
  EXPECT_FALSE(shows("Accueil indisponible"));
  ASSERT_TRUE(until([&] { return a->shop.economy.has_value() && a->devices.out.has_value(); }));
  EXPECT_EQ(a->shop.economy->balance, 7);
  // A failed load once more; a slow one never, nor what never got through the shut door.
  const std::size_t asked = c.fault == Fault::Error500 || c.fault == Fault::Unreadable ? 2 : 1;
  for (const char* path : {"/api/auth/me", "/api/settings", "/api/liked", "/api/playlists", "/api/charts/top50"})
    EXPECT_TRUE(until([&] { return srv.count("GET", path) >= asked; })) << path;
  // The recently played list and the site's themes are asked again too (the home feed asks
  // for the recent titles as well, once per try).
  EXPECT_TRUE(until([&] { return a->loads.has_arrived(app::SignedInLoad::Recent) && !a->recent_tracks.empty(); }));
  if (c.fault != Fault::Unreadable) {
    EXPECT_TRUE(until([&] { return a->loads.has_arrived(app::SignedInLoad::Themes) && !a->appearance.site_themes.empty(); }));
    EXPECT_GE(srv.count("GET", "/styles.css"), asked);
  }
  a->right_panel = app::RightPanel::Queue;
  a->queue_tab = 1;
  EXPECT_TRUE(drawn_until([&] { return count_shown("Écouté hier") >= 2; })) << painted_all(ctx);
  a->right_panel = app::RightPanel::Closed;
  expect_until(app::Page(Kind::Liked), "Un titre aimé");
  expect_until(app::Page(Kind::Top50), "Numéro un");
}

INSTANTIATE_TEST_SUITE_P(Faults, Loading, ::testing::ValuesIn(kCases),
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
  a->right_panel = app::RightPanel::Queue;
  a->queue_tab = 1;
  EXPECT_TRUE(drawn_until([&] { return shows("Aucun titre récent"); }));
  a->right_panel = app::RightPanel::Closed;
  a->page = app::Page(Kind::Liked);
  EXPECT_TRUE(drawn_until([&] { return shows("Pas encore de titres likés"); }));
  a->page = app::Page(Kind::Top50);
  EXPECT_TRUE(drawn_until([&] { return shows("Cette playlist est vide"); }));
  // A playlist the answered lists do not hold (deleted, or a stale link) is not loading.
  a->page = app::Page::playlist("p-disparue");
  EXPECT_TRUE(drawn_until([&] { return shows("Playlist introuvable"); })) << painted_all(ctx);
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
  std::atomic<bool> recent_fails{false};
};

TEST_F(PartlyFailed, AFailedPartKeepsItsLastListAndTheRetryAsksAgain) {
  a->user = signed_in_user();
  a->refresh_home();
  ASSERT_TRUE(drawn_until([&] { return shows("Écouté hier"); }));
  recent_fails = true;
  a->refresh_home();
  ASSERT_TRUE(drawn_until([&] { return shows("Historique en maintenance"); }));
  EXPECT_TRUE(shows("Écouté hier"));  // the last good list stays
  ASSERT_TRUE(a->home && a->home->failure(app::HomePart::Recent));

  // A first feed whose recent titles failed: their place holds the error, not the empty text.
  a->home.reset();
  a->refresh_home();
  ASSERT_TRUE(drawn_until([&] { return a->home.has_value() && shows("Historique en maintenance"); }));
  EXPECT_FALSE(shows("Écoutez de la musique pour voir vos récents ici"));

  recent_fails = false;
  const std::size_t before = srv.count("GET", "/api/recent");
  frames(2);  // the page has settled where the feed's shelves take their height
  const auto button = text_rect("Réessayer");
  ASSERT_TRUE(button);
  click(button->center());
  ASSERT_TRUE(drawn_until([&] { return shows("Écouté hier") && !shows("Historique en maintenance"); }))
      << painted_all(ctx);
  EXPECT_EQ(srv.count("GET", "/api/recent"), before + 1);
}

// A failed podcast search says so where the shows would be, not the popular list nor "none".
TEST_F(PartlyFailed, AFailedPodcastSearchSaysSo) {
  srv.on("GET", "/api/podcasts/search", Reply::json(R"({"error":"Recherche en panne"})", 503));
  a->user = signed_in_user();
  a->page = app::Page(Kind::Podcasts);
  a->podcasts.query = "jazz";
  a->search_podcasts();
  ASSERT_TRUE(drawn_until([&] { return shows("Recherche en panne"); })) << painted_all(ctx);
  EXPECT_TRUE(shows("Recherche impossible"));
  EXPECT_FALSE(shows("Aucun podcast"));
  EXPECT_FALSE(shows("Aucun résultat"));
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
  a->user = signed_in_user();
  a->delete_playlist("p1");
  ASSERT_TRUE(until([&] { return a->current_toast() && a->current_toast()->error; }));
  EXPECT_EQ(a->current_toast()->text, "Refusé pour https://x.fr/p?…");
}

}  // namespace
