// Server settings, social, economy, shop and statistics endpoints against a real loopback
// server: request shapes, reply reading, and the calls that never report a failure.
#include <gtest/gtest.h>

#include "support/api_fixture.hpp"

using api::Api;
using api::ApiError;
using api::Json;
using testing_support::kUnexpectedError;
using testing_support::Reply;
using testing_support::track;

namespace {

// Exercises the settings, friends, economy and statistics calls: first the requests they send,
// then how they read replies. Tests register a reply with srv.on, call api, and check the value,
// the error or the log, whose counts add up over a test. Strictness varies by field: counts accept
// numeric text, booleans must be real booleans, and bad list entries are usually skipped.
// Suggestions and play reports return plain values instead of results, so their failures appear as
// an empty list, no ticket or zero coins.
class ApiSocialEconomy : public testing_support::ApiFixture {};

TEST_F(ApiSocialEconomy, RequestShapes) {
  const auto t = track(R"({"id":"t1","title":"T","artist":"A","durationMs":61000,"album":"x"})");
  using P = std::pair<std::int32_t, std::int32_t>;
  // Each row gives a label, a call, and the method, target and JSON body it should produce, with
  // nullopt where there is no body. Ids placed in a path are escaped, so "a/b" stays one segment
  // as "a%2Fb", while ids in a JSON body stay raw, like "t/1". Taking an item off sends an
  // explicit null itemId rather than omitting the key. Out-of-range values such as level -2 or
  // month -1 are forwarded unchanged, leaving the decision to the server.
  expect_shapes({
      {"settings", [](const Api& a) { (void)a.settings(); }, "GET", "/api/settings", std::nullopt},
      {"user_profile", [](const Api& a) { (void)a.user_profile("a b/é"); }, "GET",
       "/api/users/a%20b%2F%C3%A9", std::nullopt},
      {"accept_friend", [](const Api& a) { (void)a.accept_friend("u 1"); }, "POST",
       "/api/friends/accept/u%201", std::nullopt},
      {"remove_friend", [](const Api& a) { (void)a.remove_friend("u-1._~"); }, "DELETE",
       "/api/friends/u-1._~", std::nullopt},
      {"send_friend_request", [](const Api& a) { (void)a.send_friend_request("a/b"); }, "POST",
       "/api/friends/a%2Fb", std::nullopt},
      {"friends_activity", [](const Api& a) { (void)a.friends_activity(); }, "GET",
       "/api/friends/activity", std::nullopt},
      {"discord_suggestions", [](const Api& a) { (void)a.discord_suggestions(); }, "GET",
       "/api/friends/discord-suggestions", std::nullopt},
      {"shared_collection", [](const Api& a) { (void)a.shared_collection("AbC-12"); }, "GET",
       "/api/share/playlist/AbC-12", std::nullopt},
      {"economy", [](const Api& a) { (void)a.economy(); }, "GET", "/api/economy/me", std::nullopt},
      {"shop", [](const Api& a) { (void)a.shop(); }, "GET", "/api/economy/shop", std::nullopt},
      {"inventory", [](const Api& a) { (void)a.inventory(); }, "GET", "/api/economy/inventory",
       std::nullopt},
      {"buy_item", [](const Api& a) { (void)a.buy_item("a b"); }, "POST", "/api/economy/buy",
       Json{{"itemId", "a b"}}},
      {"claim_battle_pass", [](const Api& a) { (void)a.claim_battle_pass(0); }, "POST",
       "/api/economy/battlepass/claim", Json{{"level", 0}}},
      {"claim_battle_pass negative", [](const Api& a) { (void)a.claim_battle_pass(-2); }, "POST",
       "/api/economy/battlepass/claim", Json{{"level", -2}}},
      {"equip_item", [](const Api& a) { (void)a.equip_item("frame", "f1"); }, "POST",
       "/api/economy/equip", Json{{"type", "frame"}, {"itemId", "f1"}}},
      {"equip_item off", [](const Api& a) { (void)a.equip_item("badge", std::nullopt); }, "POST",
       "/api/economy/equip", Json{{"type", "badge"}, {"itemId", nullptr}}},
      {"battle_pass", [](const Api& a) { (void)a.battle_pass(); }, "GET", "/api/economy/battlepass",
       std::nullopt},
      {"leaderboard", [](const Api& a) { (void)a.leaderboard(); }, "GET",
       "/api/economy/leaderboard", std::nullopt},
      {"start_play", [](const Api& a) { (void)a.start_play("t/1"); }, "POST",
       "/api/stats/play/start", Json{{"track", {{"id", "t/1"}}}}},
      {"report_play", [&](const Api& a) { (void)a.report_play(t, 0, "tk"); }, "POST",
       "/api/stats/play", Json{{"track", t.now_playing()}, {"listenedMs", 0}, {"ticket", "tk"}}},
      {"stats", [](const Api& a) { (void)a.stats("4weeks"); }, "GET", "/api/stats?range=4weeks",
       std::nullopt},
      {"stats spaced", [](const Api& a) { (void)a.stats("a b"); }, "GET", "/api/stats?range=a%20b",
       std::nullopt},
      {"month_recap", [](const Api& a) { (void)a.month_recap(); }, "GET", "/api/stats/month-recap",
       std::nullopt},
      {"month_recap month", [](const Api& a) { (void)a.month_recap(P{2024, 3}); }, "GET",
       "/api/stats/month-recap?year=2024&month=3", std::nullopt},
      {"month_recap odd", [](const Api& a) { (void)a.month_recap(P{0, -1}); }, "GET",
       "/api/stats/month-recap?year=0&month=-1", std::nullopt},
  });
  // listenedMs is an integer, not 1234.0.
  srv.clear();
  (void)api->report_play(t, 1234, "tk");
  // Searches the raw text because a parsed comparison could treat 1234 and 1234.0 as equal. The
  // trailing comma matters: it rules out "1234.0" as well as a longer number such as 12345.
  EXPECT_NE(only_request().body.find("\"listenedMs\":1234,"), std::string::npos);
}

// Settings are read strictly: one known field of the wrong type rejects the whole reply, so "0.5"
// as text is not a volume. Null is accepted for glass, unknown keys are ignored, names are
// case-sensitive ("Glass" is not glass), and eq takes an array as it comes. An array reply is read
// by position, which is why two nulls pass but a leading string does not.
TEST_F(ApiSocialEconomy, ServerSettings) {
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {"{}", true},
      {R"({"glass":null,"volume":0.5,"foo":{"bar":1},"Glass":"x"})", true},
      {R"({"volume":"0.5"})", false},
      {R"({"discoverable":1})", false},
      {R"({"libraryOrder":["a",2]})", false},
      {R"({"libraryOrder":[],"eq":[1,2,3],"themeVars":"x"})", true},
      {"", false},
      {"true", false},
      {R"(["s"])", false},
      {"[null, null]", true},
  };
  for (const auto& c : cases) {
    srv.on("GET", "/api/settings", Reply::json(c.body));
    auto r = api->settings();
    ASSERT_EQ(r.ok(), c.ok) << c.body;
    if (!c.ok) {
      EXPECT_EQ(r.error(), kUnexpectedError) << c.body;
    }
  }
  // One warning for each of the six rejected rows; the accepted rows add none.
  EXPECT_EQ(log_count("[ATTENTION] Lecture de /api/settings impossible : "), 6u);

  srv.on("GET", "/api/settings",
         Reply::json(R"({"glass":null,"volume":0.5,"libraryOrder":[],"eq":[1,2,3],"discoverable":false})"));
  auto s = api->settings();
  ASSERT_TRUE(s.ok());
  // A null glass and the missing theme below both end up without a value, so callers cannot tell
  // the two apart.
  EXPECT_FALSE(s->glass.has_value());
  EXPECT_EQ(s->volume, 0.5);
  EXPECT_EQ(s->discoverable, false);
  EXPECT_EQ(s->libraryOrder, std::vector<std::string>{});
  EXPECT_EQ(s->eq, Json::parse("[1,2,3]"));
  EXPECT_FALSE(s->theme.has_value());

  srv.on("GET", "/api/settings", Reply::json("{}", 401));
  EXPECT_EQ(api->settings().error(), (ApiError{"Session expirée, reconnecte-toi", 401}));
  // The total has not moved: an expired session is an HTTP error, not an unreadable body.
  EXPECT_EQ(log_count("Lecture de"), 6u);
}

// Fields differ in tolerance within one profile. followers converts the text "12" and defaults to
// 0 when missing, but isAdmin given as the text "true" makes the whole profile unreadable.
TEST_F(ApiSocialEconomy, Profiles) {
  struct Case {
    const char* body;
    std::optional<std::int64_t> followers;  // none: not a profile
  } cases[] = {{"", std::nullopt},
               {" ", std::nullopt},
               {R"({"id":"u","isAdmin":"true"})", std::nullopt},
               {R"({"id":"u","followers":"12"})", 12},
               {R"({"id":"u"})", 0}};
  for (const auto& c : cases) {
    srv.on("GET", "/api/users/lea", Reply::json(c.body));
    auto r = api->user_profile("lea");
    if (c.followers) {
      ASSERT_TRUE(r.ok()) << c.body;
      EXPECT_EQ(r->id, "u");
      EXPECT_EQ(r->followers, *c.followers);
    } else {
      ASSERT_FALSE(r.ok()) << c.body;
      EXPECT_EQ(r.error(), kUnexpectedError);
    }
  }
  // Three rows expect no profile: the empty body, the blank one and the textual isAdmin.
  EXPECT_EQ(log_count("Lecture de /api/users/lea impossible : "), 3u);

  srv.on("GET", "/api/share/playlist/c", Reply::json(""));
  EXPECT_EQ(api->shared_collection("c").error(), kUnexpectedError);
  srv.on("GET", "/api/share/playlist/c",
         Reply::json(R"({"name":"N","tracks":[{"id":"a"},{"x":1}]})"));
  // The entry without an id is dropped, and the collection itself survives.
  EXPECT_EQ(api->shared_collection("c")->tracks.size(), 1u);
}

TEST_F(ApiSocialEconomy, Friends) {
  srv.on("POST", "/api/friends/accept/u", Reply::json(R"({"error":"Demande introuvable"})", 404));
  EXPECT_EQ(api->accept_friend("u").error(), (ApiError{"Demande introuvable", 404}));
  srv.on("DELETE", "/api/friends/u", Reply::json("", 204));
  auto removed = api->remove_friend("u");
  ASSERT_TRUE(removed.ok());
  // An empty 204 reply is a success whose value is JSON null, so callers must not expect an
  // object.
  EXPECT_TRUE(removed->is_null());
  srv.on("POST", "/api/friends/u", Reply::json(R"({"ok":true})"));
  EXPECT_EQ(api->send_friend_request("u").value(), Json::parse(R"({"ok":true})"));

  // The 5 and the friend with a null "online" are both dropped. Only f1 remains, and the call
  // still succeeds.
  srv.on("GET", "/api/friends/activity",
         Reply::json(R"([{"id":"f1","online":true}, 5, {"id":"f2","online":null}])"));
  auto act = api->friends_activity();
  ASSERT_TRUE(act.ok());
  ASSERT_EQ(act->size(), 1u);
  EXPECT_EQ((*act)[0].id, "f1");
  // A lone object is not taken as a list of one; it reads as no activity.
  srv.on("GET", "/api/friends/activity", Reply::json(R"({"id":"f1"})"));
  EXPECT_TRUE(api->friends_activity()->empty());
  srv.on("GET", "/api/friends/activity", Reply::json("{}", 401));
  EXPECT_EQ(api->friends_activity().error().status, 401);

  // Suggestions are all or nothing and never an error.
  struct Case {
    const char* body;
    int status;
    std::size_t count;
  } cases[] = {
      {R"({"suggestions":[{"id":"a","sharedGuildCount":2},{"id":"b"}]})", 200, 2},
      {R"({"suggestions":[{"id":"a"},{"id":"b"},{"id":"c","listening":"oui"}]})", 200, 0},
      {R"({"suggestions":null})", 200, 0},
      {"{}", 200, 0},
      {"[]", 200, 0},
      {R"({"suggestions":[{"id":"a"}]})", 500, 0},
  };
  for (const auto& c : cases) {
    srv.on("GET", "/api/friends/discord-suggestions", Reply::json(c.body, c.status));
    auto s = api->discord_suggestions();
    EXPECT_EQ(s.size(), c.count) << c.body;
    // Guards the index, since the other rows return an empty list. It also picks the only row that
    // sends sharedGuildCount.
    if (c.count == 2) {
      EXPECT_EQ(s[0].sharedGuildCount, 2);
    }
  }
  // Nothing at all was logged in this test, despite the 404, the 401, the skipped entries and the
  // discarded suggestions.
  EXPECT_EQ(log_text(), "");
}

TEST_F(ApiSocialEconomy, WalletShopAndInventory) {
  // Wallet numbers are coerced: "120" becomes 120, 3.9 is cut to 3 and null becomes 0.
  // "totalEarned" does not feed total_earned, which stays 0, and the non-string entry in owned is
  // skipped.
  srv.on("GET", "/api/economy/me",
         Reply::json(R"({"balance":"120","level":3.9,"xp":null,"owned":["a",1,"b"],"totalEarned":9})"));
  auto e = api->economy();
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->balance, 120);
  EXPECT_EQ(e->level, 3);
  EXPECT_EQ(e->xp, 0);
  EXPECT_EQ(e->total_earned, 0);
  EXPECT_EQ(e->owned, (std::vector<std::string>{"a", "b"}));
  // dailyAvailable gets no such coercion. Null or 1 fails the whole wallet, so the caller never
  // receives a guessed value.
  for (const char* bad : {R"({"dailyAvailable":null})", R"({"dailyAvailable":1})"}) {
    srv.on("GET", "/api/economy/me", Reply::json(bad));
    EXPECT_EQ(api->economy().error(), kUnexpectedError) << bad;
  }
  EXPECT_EQ(log_count("Lecture de /api/economy/me impossible"), 2u);
  srv.on("GET", "/api/economy/me", Reply::json(R"({"owned":"a","dailyAvailable":true})"));
  EXPECT_TRUE(api->economy()->owned.empty());

  // The stray 5 is skipped, the textual price becomes 30, and an events object where a list might
  // be expected does not spoil the shop.
  srv.on("GET", "/api/economy/shop",
         Reply::json(R"({"balance":5,"items":[5,{"id":"i1","type":"frame","price":"30"}],"events":{}})"));
  auto shop = api->shop();
  ASSERT_TRUE(shop.ok());
  ASSERT_EQ(shop->items.size(), 1u);
  EXPECT_EQ(shop->items[0].price, 30);
  srv.on("GET", "/api/economy/shop", Reply::json(R"({"items":{}})"));
  EXPECT_TRUE(api->shop()->items.empty());
  srv.on("GET", "/api/economy/shop", Reply::json(""));
  EXPECT_EQ(api->shop().error(), kUnexpectedError);
  // Only the empty body was logged; items sent as an object simply meant an empty shop.
  EXPECT_EQ(log_count("Lecture de /api/economy/shop impossible"), 1u);

  // An empty array is read as a record with no fields given, hence an empty inventory. The
  // two-element array below is rejected instead.
  srv.on("GET", "/api/economy/inventory", Reply::json("[]"));
  EXPECT_TRUE(api->inventory()->items.empty());
  srv.on("GET", "/api/economy/inventory", Reply::json("[[],[]]"));
  EXPECT_EQ(api->inventory().error(), kUnexpectedError);

  srv.on("POST", "/api/economy/buy", Reply::json(R"({"error":"insufficient_funds"})", 402));
  EXPECT_EQ(api->buy_item("i1").error(), (ApiError{"insufficient_funds", 402}));
  srv.on("POST", "/api/economy/battlepass/claim", Reply::json(""));
  // Actions accept an empty body and return null, whereas shop() above treats one as an error
  // because it has a record to fill.
  auto claimed = api->claim_battle_pass(3);
  ASSERT_TRUE(claimed.ok());
  EXPECT_TRUE(claimed->is_null());
  srv.on("POST", "/api/economy/equip", Reply::json("", 204));
  auto equipped = api->equip_item("frame", std::nullopt);
  ASSERT_TRUE(equipped.ok());
  EXPECT_TRUE(equipped->is_null());
}

// Neither call can report an error. start_play yields a ticket only for a non-empty string in a
// successful reply: "" and 5 both give nothing, and so does a valid ticket sent with status 500.
TEST_F(ApiSocialEconomy, PlayReportsNeverFail) {
  struct Ticket {
    const char* body;
    int status;
    std::optional<std::string> ticket;
  } tickets[] = {
      {R"({"ticket":"tk1"})", 200, "tk1"}, {R"({"ticket":""})", 200, std::nullopt},
      {R"({"ticket":5})", 200, std::nullopt}, {R"({"ticket":null})", 200, std::nullopt},
      {"{}", 200, std::nullopt},          {R"(["tk1"])", 200, std::nullopt},
      {"", 200, std::nullopt},            {R"({"ticket":"tk1"})", 500, std::nullopt},
  };
  for (const auto& c : tickets) {
    srv.on("POST", "/api/stats/play/start", Reply::json(c.body, c.status));
    EXPECT_EQ(api->start_play("t"), c.ticket) << c.body;
  }

  const auto t = track(R"({"id":"t"})");
  // Coins count only when "earned" is a JSON integer that fits in 64 signed bits. Negative values
  // are kept, but 5.0 and "5" give 0. 9223372036854775807 is the largest accepted value; one more
  // gives 0 instead of wrapping around. A 401 gives 0 even though its body says 5.
  struct Earned {
    const char* body;
    int status;
    std::int64_t coins;
  } earned[] = {
      {R"({"earned":5})", 200, 5},       {R"({"earned":-3})", 200, -3},
      {R"({"earned":2.5})", 200, 0},     {R"({"earned":5.0})", 200, 0},
      {R"({"earned":"5"})", 200, 0},     {R"({"earned":null})", 200, 0},
      {R"({"earned":9223372036854775808})", 200, 0},
      {R"({"earned":9223372036854775807})", 200, 9223372036854775807},
      {"{}", 200, 0},                    {"[5]", 200, 0},
      {R"({"earned":5})", 401, 0},
  };
  for (const auto& c : earned) {
    srv.on("POST", "/api/stats/play", Reply::json(c.body, c.status));
    EXPECT_EQ(api->report_play(t, 1000, "tk"), c.coins) << c.body;
  }
  EXPECT_EQ(log_text(), "");
}

TEST_F(ApiSocialEconomy, PassLeaderboardStatsAndRecap) {
  // The pass arrives as an array of eleven positional values, with the name second and owned
  // fifth. The next reply adds a twelfth and is refused entirely, so a longer layout is never
  // partly read.
  srv.on("GET", "/api/economy/battlepass",
         Reply::json(R"(["bp","Saison",100,null,true,5,2,10,50,120,[]])"));
  auto bp = api->battle_pass();
  ASSERT_TRUE(bp.ok());
  EXPECT_EQ(bp->name, "Saison");
  EXPECT_TRUE(bp->owned);
  srv.on("GET", "/api/economy/battlepass",
         Reply::json(R"(["bp","Saison",100,null,true,5,2,10,50,120,[],"trop"])"));
  EXPECT_EQ(api->battle_pass().error(), kUnexpectedError);
  srv.on("GET", "/api/economy/battlepass", Reply::json(R"({"owned":"oui"})"));
  EXPECT_EQ(api->battle_pass().error(), kUnexpectedError);

  // A leaderboard without "top" is valid and empty, while a bare string is no leaderboard at all
  // and is logged.
  srv.on("GET", "/api/economy/leaderboard", Reply::json(R"({"total":3})"));
  auto lb = api->leaderboard();
  ASSERT_TRUE(lb.ok());
  EXPECT_TRUE(lb->top.empty());
  srv.on("GET", "/api/economy/leaderboard", Reply::json(R"("classement")"));
  EXPECT_EQ(api->leaderboard().error(), kUnexpectedError);
  EXPECT_EQ(log_count("Lecture de /api/economy/leaderboard impossible"), 1u);

  srv.on("GET", "/api/stats", Reply::json(R"({
      "range":7,"totalPlays":"42","totalMinutes":12.7,"since":"",
      "byHour":[3,2.5,"4",-1],"topTracks":null,"topArtists":[{"artist":"A","count":2},4]})"));
  // The route is registered without a query, yet it answers this call to
  // "/api/stats?range=4weeks": the test server matches on the path alone.
  auto st = api->stats("4weeks");
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(st->range, "7");
  EXPECT_EQ(st->totalPlays, 42);
  EXPECT_EQ(st->totalMinutes, 12);
  EXPECT_FALSE(st->since.has_value());
  // Hours are filtered rather than converted: 2.5 and "4" are dropped, leaving {3, -1}. Positions
  // therefore shift when an entry is bad, unlike totalMinutes, where 12.7 becomes 12.
  EXPECT_EQ(st->byHour, (std::vector<std::int64_t>{3, -1}));
  EXPECT_TRUE(st->topTracks.empty());
  EXPECT_EQ(st->topArtists.size(), 1u);
  for (const char* bad : {"", "\"x\"", "3"}) {
    srv.on("GET", "/api/stats", Reply::json(bad));
    EXPECT_EQ(api->stats("4weeks").error(), kUnexpectedError) << bad;
  }
  // The warning quotes the target with its query, which shows which range could not be read.
  EXPECT_EQ(log_count("Lecture de /api/stats?range=4weeks impossible"), 3u);

  srv.on("GET", "/api/stats/month-recap", Reply::json(""));
  EXPECT_EQ(api->month_recap(std::pair{2024, 3}).error(), kUnexpectedError);
  EXPECT_EQ(log_count("Lecture de /api/stats/month-recap?year=2024&month=3 impossible"), 1u);
  // Replaces the empty reply for both forms of the call; without a month, month_recap() sends no
  // query and takes the period from the reply.
  srv.on("GET", "/api/stats/month-recap",
         Reply::json(R"({"year":2024,"month":3,"monthName":"mars","eligible":true})"));
  auto recap = api->month_recap();
  ASSERT_TRUE(recap.ok());
  EXPECT_EQ(recap->monthName, "mars");
  EXPECT_EQ(recap->month, 3);
}

}  // namespace
