// The coin economy of the central state against a loopback service: the tabs' loads, the shop
// page's refresh, the daily bonus and its in-flight guard, purchases and their refusals, equips,
// shop themes and their try-on, the listening reward, and the request numbers that keep an
// older answer from replacing a newer one.
#include <gtest/gtest.h>

#include <atomic>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_app.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// The three sources give different balances: 100 here, 90 in the catalogue and 70 in the battle
// pass. A test can therefore tell from the balance alone which answer was applied last.
constexpr const char* kEconomy = R"({"balance":100,"level":3,"xp":40,"dailyAvailable":true,"dailyBonus":25})";
// Tests pick these items by position, so their order matters: 0 is a theme without variables, 1 a
// theme with variables and a terminal look, 2 a frame. The variables of theme-x come both with and
// without the leading dashes.
constexpr const char* kShop = R"({"balance":90,"items":[
  {"id":"theme-neon","type":"theme","name":"Néon","price":300},
  {"id":"theme-x","type":"theme","name":"X","price":10,"vars":{"bg":"#101010","--primary":"#ff0000"},"term":"true"},
  {"id":"frame-gold","type":"frame","name":"Or","price":50}],"events":[]})";

// Fixture whose routes answer the reads with fixed data. A test that needs another answer
// registers the same method and path again, and the later registration replaces the earlier one
// from then on.
class Economy : public ServedApp {
 protected:
  // Only reads are routed here; each test that posts adds its own route. The reloads that follow a
  // purchase or a claim find their answers among these.
  void routes() override {
    srv.on("GET", "/api/economy/me", Reply::json(kEconomy));
    srv.on("GET", "/api/economy/shop", Reply::json(kShop));
    srv.on("GET", "/api/economy/inventory", Reply::json(R"({"items":[]})"));
    srv.on("GET", "/api/economy/battlepass", Reply::json(R"({"name":"S1","balance":70,"level":5,"xp":900})"));
    srv.on("GET", "/api/economy/leaderboard", Reply::json(R"({"top":[],"total":0})"));
    srv.on("GET", "/api/economy/battlepass/history", Reply::json(R"({"seasons":[]})"));
  }
  // Counts requests that reached the server, which can be before the client has applied the
  // answer. Tests that check a slot stayed empty, or that no further request went out, therefore
  // wait for all_answered() as well.
  std::size_t gets(const std::string& path) const { return srv.count("GET", path); }
  void loaded() {
    a->load_economy();
    a->load_catalogue();
    ASSERT_TRUE(until([&] { return a->shop.economy && a->shop.catalogue; }));
  }
};

}  // namespace

TEST_F(Economy, TabSwitchLoadsOnlyMissingData) {
  // The delay keeps the inventory slot empty while the second switch is made. With an immediate
  // answer the slot might already be filled, and the count of two would depend on timing.
  srv.on("GET", "/api/economy/inventory", [](const Request&) {
    Reply r = Reply::json(R"({"items":[{"id":"f","type":"frame"}]})");
    r.delay_ms = 200;
    return r;
  });
  a->set_shop_tab(app::ShopTab::Inventory);
  a->set_shop_tab(app::ShopTab::Inventory);  // still absent: a second load
  EXPECT_EQ(a->shop.tab, app::ShopTab::Inventory);
  ASSERT_TRUE(until([&] { return a->shop.inventory && gets("/api/economy/inventory") == 2; }));
  a->set_shop_tab(app::ShopTab::Inventory);
  // Gives a request sent by the third switch time to be counted; without this wait the check below
  // could pass before it arrived.
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(gets("/api/economy/inventory"), 2u);

  // A failed load leaves the slot absent and the next switch tries again; the history stores
  // null instead and is not asked again by switches.
  srv.on("GET", "/api/economy/leaderboard", Reply::json(R"({"error":"boom"})", 500));
  a->set_shop_tab(app::ShopTab::Ranking);
  ASSERT_TRUE(until([&] { return gets("/api/economy/leaderboard") == 1; }));
  ASSERT_TRUE(all_answered());
  EXPECT_FALSE(a->shop.leaderboard);
  a->set_shop_tab(app::ShopTab::Ranking);
  ASSERT_TRUE(until([&] { return gets("/api/economy/leaderboard") == 2; }));
  srv.on("GET", "/api/economy/battlepass/history", Reply::json(R"({"error":"x"})", 500));
  a->set_shop_tab(app::ShopTab::Seasons);
  // The optional tells two states apart: no value means the history was not obtained yet, while a
  // value holding JSON null means it was asked for and failed. That null is what stops the next
  // switch from asking again.
  ASSERT_TRUE(until([&] { return a->shop.pass_history.has_value(); }));
  EXPECT_TRUE(a->shop.pass_history->is_null());
  a->set_shop_tab(app::ShopTab::Seasons);
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(gets("/api/economy/battlepass/history"), 1u);
}

// The first switch makes one leaderboard request and opening the page makes the second, although
// the slot is already filled. A later switch adds none, and the inventory, not being the selected
// tab, is not asked for at all.
TEST_F(Economy, ShopPageReloadsTheSelectedTabEachTime) {
  a->set_shop_tab(app::ShopTab::Ranking);
  ASSERT_TRUE(until([&] { return a->shop.leaderboard.has_value(); }));
  a->navigate(app::Page(app::Page::Kind::Shop));
  ASSERT_TRUE(until([&] {
    return gets("/api/economy/leaderboard") == 2 && a->shop.catalogue && a->shop.economy;
  }));
  a->set_shop_tab(app::ShopTab::Ranking);
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(gets("/api/economy/leaderboard"), 2u);
  EXPECT_EQ(gets("/api/economy/inventory"), 0u);
}

TEST_F(Economy, CatalogueAndPassAnswersPatchTheBalance) {
  a->load_catalogue();
  ASSERT_TRUE(until([&] { return static_cast<bool>(a->shop.catalogue); }));
  EXPECT_FALSE(a->shop.economy);  // nothing is created from a catalogue
  a->load_economy();
  ASSERT_TRUE(until([&] { return a->shop.economy.has_value(); }));
  EXPECT_EQ(a->shop.economy->balance, 100);
  a->load_catalogue();
  // Waits on the balance rather than on the catalogue slot: the slot is still filled from the
  // first load and would say nothing about the second answer.
  ASSERT_TRUE(until([&] { return a->shop.economy->balance == 90; }));
  a->load_battle_pass();
  ASSERT_TRUE(until([&] { return a->shop.economy->balance == 70; }));
  EXPECT_EQ(a->shop.economy->level, 5);
  EXPECT_EQ(a->shop.economy->xp, 900);
  EXPECT_TRUE(a->shop.economy->dailyAvailable);  // the rest of the account stays

  // The slots are checked right after the call, without waiting, so logging out has to empty them
  // before it returns.
  a->logout();
  EXPECT_FALSE(a->shop.economy);
  EXPECT_FALSE(a->shop.catalogue);
  EXPECT_FALSE(a->shop.battle_pass);
}

TEST_F(Economy, AnOlderAnswerArrivingLastIsDropped) {
  // Atomic because the handler increments it while serving requests and the test reads it from its
  // own thread.
  std::atomic<int> n{0};
  srv.on("GET", "/api/economy/me", [&](const Request&) {
    // The first request is answered after the second one.
    Reply r = Reply::json(n++ == 0 ? R"({"balance":1})" : R"({"balance":2})");
    // Only the first request's answer, balance 1, is held for 400 ms; the second, balance 2,
    // leaves at once and overtakes it.
    if (r.body == R"({"balance":1})") r.delay_ms = 400;
    return r;
  });
  a->load_economy();
  // The second load must not start before the handler has seen the first, otherwise the two could
  // reach the server in either order and the delay could fall on the newer one.
  ASSERT_TRUE(until([&] { return n == 1; }));
  a->load_economy();
  ASSERT_TRUE(until([&] { return a->shop.economy && a->shop.economy->balance == 2; }));
  // Lets the delayed balance 1 arrive, so that the next check shows it was dropped and not merely
  // still on its way.
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(a->shop.economy->balance, 2);

  // The marks of the slots: a stale catalogue neither replaces the catalogue nor the balance.
  app::Shop s;
  // The number given with each answer is its request number. The account is at 10, so catalogue 4
  // fills its empty slot but leaves the balance at 5; catalogue 3 is older than 4 and account 9
  // older than 10, so both are refused.
  models::Economy e;
  e.balance = 5;
  ASSERT_TRUE(s.apply_economy({10, e}));
  models::Shop old;
  old.balance = 1;
  EXPECT_TRUE(s.apply_catalogue({4, old}));  // first catalogue: shown, but its balance is older
  EXPECT_EQ(s.economy->balance, 5);
  EXPECT_FALSE(s.apply_catalogue({3, old}));
  e.balance = 7;
  EXPECT_FALSE(s.apply_economy({9, e}));
  EXPECT_EQ(s.economy->balance, 5);
}

TEST_F(Economy, DailyClaimToastsAndIgnoresClicksWhileOut) {
  struct Case {
    const char* reply;
    const char* toast;
  };
  // The amount appears in the toast only for a positive number. A missing field, zero, a negative
  // number, a string or a reply that is not an object all fall back to the plain sentence.
  const Case cases[] = {
      {R"({"earned":150})", "+150 OM'Coins : bonus du jour récupéré"},
      {R"({})", "Bonus du jour récupéré"},
      {R"({"earned":0})", "Bonus du jour récupéré"},
      {R"({"earned":-3})", "Bonus du jour récupéré"},
      {R"({"earned":"150"})", "Bonus du jour récupéré"},
      {R"([1])", "Bonus du jour récupéré"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::daily_claimed(api::Json::parse(c.reply)), c.toast) << c.reply;

  // The 300 ms delay keeps the first claim unanswered while the second call is made, which is the
  // situation the guard must handle.
  srv.on("POST", "/api/economy/daily", [](const Request&) {
    Reply r = Reply::json(R"({"earned":25})");
    r.delay_ms = 300;
    return r;
  });
  srv.on("GET", "/api/economy/me", Reply::json(R"({"balance":125,"dailyAvailable":false})"));
  a->claim_daily();
  a->claim_daily();  // out: nothing
  ASSERT_TRUE(toasted("+25 OM'Coins : bonus du jour récupéré"));
  ASSERT_TRUE(until([&] { return a->shop.economy && !a->shop.economy->dailyAvailable; }));
  EXPECT_EQ(srv.count("POST", "/api/economy/daily"), 1u);
  // One accepted claim leads to exactly one reload of the account; the ignored click adds neither
  // a claim nor a reload.
  EXPECT_EQ(gets("/api/economy/me"), 1u);
  a->claim_daily();  // both answered: a new claim goes out
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/economy/daily") == 2; }));

  srv.on("POST", "/api/economy/daily", Reply::json(R"({"error":"already_claimed"})", 409));
  // A claim made while the previous one is still pending would be ignored, and the 409 reply would
  // not be seen. The counter must be back at zero first.
  ASSERT_TRUE(until([&] { return a->shop.daily_pending == 0; }));
  a->claim_daily();
  EXPECT_TRUE(toasted("already_claimed"));
}

TEST_F(Economy, PurchaseToastsAndReloadsAfterwards) {
  // Known refusal codes become a French sentence; an unknown code is shown as it came.
  const std::pair<const char*, const char*> refusals[] = {
      {"insufficient_funds", "Pas assez de OM'Coins"},
      {"already_owned", "Tu possèdes déjà cet article"},
      {"out_of_season", "Cet article n'est disponible que pendant sa saison"},
      {"event_over", "Cette édition limitée n'est plus en vente"},
      {"unknown_item", "Article introuvable"},
      {"no_such_thing", "no_such_thing"},
  };
  for (auto [code, text] : refusals) EXPECT_EQ(app::purchase_refusal(code), text);

  srv.on("POST", "/api/economy/buy", Reply::json(R"({"error":"insufficient_funds"})", 402));
  a->buy_item("frame-gold");
  EXPECT_TRUE(toasted("Pas assez de OM'Coins"));
  EXPECT_EQ(body_of(requests("/api/economy/buy").at(0)), (api::Json{{"itemId", "frame-gold"}}));
  // The reload runs whatever the purchase gave: economy, catalogue and inventory.
  ASSERT_TRUE(until([&] { return a->shop.economy && a->shop.catalogue && a->shop.inventory; }));

  srv.on("POST", "/api/economy/buy", Reply::json(R"({"ok":true})"));
  a->buy_item("frame-gold");
  EXPECT_TRUE(toasted("Article acheté"));
}

TEST_F(Economy, EquipSendsTheKindAndToastsTheOutcome) {
  srv.on("POST", "/api/economy/equip", Reply::json("{}"));
  // An absent item means taking the decoration off. It travels as an explicit JSON null, as the
  // body check below shows, and not as a missing key.
  a->equip_item("badge", std::nullopt);
  EXPECT_TRUE(toasted("Décoration retirée"));
  EXPECT_EQ(body_of(requests("/api/economy/equip").at(0)),
            (api::Json{{"type", "badge"}, {"itemId", nullptr}}));
  a->equip_item("frame", "frame-gold");
  EXPECT_TRUE(toasted("Décoration équipée"));
  srv.on("POST", "/api/economy/equip", Reply::json(R"({"error":"not_owned"})", 400));
  a->equip_item("frame", "frame-gold");
  EXPECT_TRUE(toasted("not_owned"));
}

// Unlike other kinds, themes are equipped without any request to the service. The catalogue is
// loaded first because the palette of theme-x is built from the variables it carries there.
TEST_F(Economy, ThemesAreAppliedLocallyOnlyWhenAPaletteExists) {
  loaded();
  // The toast and the theme are read straight after the call, with no waiting, since no answer
  // from the service is involved.
  a->equip_item("theme", "theme-neon");
  EXPECT_EQ(toast(), "Thème appliqué");
  EXPECT_EQ(a->appearance.theme, "theme-neon");
  EXPECT_EQ(a->prefs.theme, "theme-neon");
  a->equip_item("theme", std::nullopt);
  EXPECT_EQ(a->appearance.theme, "dark");
  // A shop theme known only by its variables, with a terminal look.
  a->equip_item("theme", "theme-x");
  EXPECT_EQ(a->appearance.theme, "theme-x");
  ASSERT_TRUE(a->appearance.shop_theme);
  EXPECT_TRUE(a->appearance.shop_theme->term);
  EXPECT_TRUE(a->appearance.palette.term);
  // An identifier with no palette leaves the current theme in place and only tells the user.
  a->equip_item("theme", "theme-nowhere");
  EXPECT_EQ(toast(), "Ce thème n'est pas disponible");
  EXPECT_EQ(a->appearance.theme, "theme-x");
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("POST", "/api/economy/equip"), 0u);

  // Only "1" and "true" give the terminal look.
  for (const char* t : {"1", "true", "yes", "TRUE", "2"}) {
    models::ShopItem it;
    // One variable is enough for a theme object to be built, so the loop tests the terminal flag
    // alone. An item without variables gives no object, as checked after the loop.
    it.vars = models::JsonObject{{"bg", "#000000"}};
    it.term = t;
    const bool want = std::string(t) == "1" || std::string(t) == "true";
    EXPECT_EQ(app::shop_theme_object(it)->contains("term"), want) << t;
  }
  EXPECT_FALSE(app::shop_theme_object(models::ShopItem{}));
}

TEST_F(Economy, ThemeTryOnRestoresTheFirstThemeOrBecomesTheBoughtOne) {
  loaded();
  a->set_theme("light");
  // These are copies, not references: a purchase reloads the catalogue, and the items must outlive
  // the one they were taken from.
  models::ShopItem neon = (*a->shop.catalogue)->items[0], x = (*a->shop.catalogue)->items[1];
  a->preview_item(neon, false);
  // Trying a second theme on top of the first must not overwrite the theme to return to: it stays
  // "light" and does not become "theme-neon".
  a->preview_item(x, false);
  EXPECT_EQ(a->appearance.theme, "theme-x");
  EXPECT_EQ(a->prefs.theme, "light");  // a try-on is not saved
  EXPECT_EQ(a->shop.theme_preview->id, "theme-x");
  a->end_theme_preview();
  EXPECT_EQ(a->appearance.theme, "light");
  EXPECT_FALSE(a->shop.theme_restore);
  EXPECT_FALSE(a->shop.theme_preview);

  // A refused purchase brings the theme back and says why.
  srv.on("POST", "/api/economy/buy", Reply::json(R"({"error":"insufficient_funds"})", 402));
  a->preview_item(neon, false);
  // Buying closes the preview at once, but the theme to restore is kept until the answer comes. A
  // refusal goes back to it; a success saves the bought theme and forgets it.
  a->buy_theme("theme-neon");
  EXPECT_FALSE(a->shop.theme_preview);
  EXPECT_EQ(a->appearance.theme, "theme-neon");  // still tried on while the service answers
  EXPECT_TRUE(toasted("Pas assez de OM'Coins"));
  EXPECT_EQ(a->appearance.theme, "light");
  EXPECT_EQ(a->prefs.theme, "light");

  srv.on("POST", "/api/economy/buy", Reply::json("{}"));
  a->preview_item(neon, false);
  a->buy_theme("theme-neon");
  EXPECT_TRUE(toasted("Thème appliqué"));
  EXPECT_EQ(a->prefs.theme, "theme-neon");
  EXPECT_FALSE(a->shop.theme_restore);

  // Any other kind opens the decoration dialog, an inventory item as owned.
  models::ShopItem frame = (*a->shop.catalogue)->items[2];
  // The second argument says whether the item is already owned, and the dialog state carries it
  // along.
  a->preview_item(frame, true);
  ASSERT_TRUE(a->shop.deco_preview);
  EXPECT_TRUE(a->shop.deco_preview->owned);
}

TEST_F(Economy, BattlePassClaimAndPurchase) {
  srv.on("POST", "/api/economy/battlepass/claim", Reply::json("{}"));
  a->claim_battle_pass(12);
  EXPECT_TRUE(toasted("Récompense récupérée"));
  EXPECT_EQ(body_of(requests("/api/economy/battlepass/claim").at(0)), (api::Json{{"level", 12}}));
  // Nothing else in this test asks for the pass, so a filled slot shows that the claim triggered
  // its reload.
  ASSERT_TRUE(until([&] { return a->shop.battle_pass.has_value(); }));
  srv.on("POST", "/api/economy/battlepass/buy", Reply::json(R"({"error":"insufficient_funds"})", 402));
  a->buy_battle_pass();
  // The service's code is shown as it is here, whereas buy_item() turns the same code into a
  // sentence.
  EXPECT_TRUE(toasted("insufficient_funds"));
  srv.on("POST", "/api/economy/battlepass/buy", Reply::json("{}"));
  a->buy_battle_pass();
  EXPECT_TRUE(toasted("Battle Pass débloqué"));
}

TEST_F(Economy, ListeningRewardIsReportedOnceWithATicketAndASecond) {
  std::atomic<int> earned{0};
  srv.on("POST", "/api/stats/play", [&](const Request&) {
    return Reply::json("{\"earned\":" + std::to_string(earned.load()) + "}");
  });
  models::Track t;
  t.id = "dQw4w9WgXcQ";
  t.title = "Titre";
  struct Case {
    std::optional<std::string> ticket;
    app::Duration listened;
    bool reported;
  };
  // A report needs both a ticket and at least one full second: 999 ms is dropped, 5 s without a
  // ticket is dropped, and exactly 1000 ms is sent.
  const Case cases[] = {{"t1", 999ms, false}, {std::nullopt, 5s, false}, {"t1", 1000ms, true}};
  std::size_t want = 0;
  for (const Case& c : cases) {
    a->playback.play_report = app::PlayReport{t, c.ticket, c.listened};
    a->submit_reward();
    // The pending report is cleared by the call itself, whether it was sent or dropped, so a
    // second call cannot report the same listening twice.
    EXPECT_FALSE(a->playback.play_report);
    a->submit_reward();  // nothing left to report
    if (c.reported) ++want;
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(srv.count("POST", "/api/stats/play"), want);
  }
  auto body = body_of(requests("/api/stats/play").at(0));
  EXPECT_EQ(body["listenedMs"], 1000);
  EXPECT_EQ(body["ticket"], "t1");
  // Nothing earned: no toast, but the account is fetched again.
  ASSERT_TRUE(until([&] { return a->shop.economy.has_value(); }));
  EXPECT_EQ(toast(), "");

  earned = 5;
  // The duration is sent in whole milliseconds, so 90 s becomes 90000 in the body. This is the
  // second request to arrive, hence index 1 below.
  a->playback.play_report = app::PlayReport{t, "t2", 90s};
  a->submit_reward();
  EXPECT_TRUE(toasted("+5 OM'Coins gagnés"));
  EXPECT_EQ(body_of(requests("/api/stats/play").at(1))["listenedMs"], 90000);
}
