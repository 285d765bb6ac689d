// The recaps and statistics against the loopback service: each reply carries what it was asked
// for, so a late answer for another year, month or period is dropped, and a closed recap stays
// closed.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_app.hpp"

using namespace testing_support;

namespace {

// Puts the JSON in the element the yearly recap is read from. The id has to follow "<script"
// directly, and the text goes in unescaped, so it must not contain a closing script tag.
std::string page(const std::string& json) {
  return "<html><body><script id=\"recap-data\" type=\"application/json\">" + json + "</script></body></html>";
}

// Takes the reply by value and returns it with a delay, so an earlier request can be answered
// after a later one.
Reply slow(Reply r, int ms) {
  r.delay_ms = ms;
  return r;
}

// The month in the body counts from 0, while the query string counts from 1: December is 11 here
// and month=12 in the request.
std::string month_json(int year, int month0, const char* name) {
  return "{\"year\":" + std::to_string(year) + ",\"month\":" + std::to_string(month0) + ",\"monthName\":\"" + name +
         "\",\"isLatest\":false,\"eligible\":true,\"totalMinutes\":10,\"totalPlays\":2,\"uniqueArtists\":1,"
         "\"topTracks\":[],\"topArtists\":[],\"discoveries\":{\"count\":0,\"top\":[]}}";
}

class Recaps : public ServedApp {};

TEST_F(Recaps, TheYearlyRecapLoadsItsPageAndFailsOnAnUnreadableOne) {
  srv.on("GET", "/recap/preview/2025", Reply::text(page(R"({"recap":{"year":2025}})"), 200, "text/html"));
  srv.on("GET", "/recap/preview/2024", Reply::text("<html>pas de récap</html>", 200, "text/html"));
  srv.on("GET", "/recap/preview/2023", Reply::json(R"({"error":"Introuvable"})", 404));
  a->open_recap(2025);
  ASSERT_TRUE(a->recaps.year);
  // The loading state is set by the call itself, before any reply can be handled, so it can be
  // checked without waiting.
  EXPECT_TRUE(a->recaps.year->data.is_loading());
  EXPECT_EQ(a->recaps.year->slide, 0u);
  ASSERT_TRUE(until([&] { return !a->recaps.year->data.is_loading(); }));
  ASSERT_TRUE(a->recaps.year->data.is_ready());
  EXPECT_EQ((*a->recaps.year->data.value())["recap"]["year"], 2025);

  a->open_recap(2024);
  ASSERT_TRUE(until([&] { return a->recaps.year->data.is_failed(); }));
  // The server answered 200, so this failure comes from the page, which holds no recap element.
  EXPECT_EQ(*a->recaps.year->data.failure(), "Récap illisible");

  a->open_recap(2023);
  // The view had already failed for 2024. This wait means something only because opening 2023 puts
  // it back to loading first; the message below then tells the two failures apart.
  ASSERT_TRUE(until([&] { return a->recaps.year->data.is_failed(); }));
  EXPECT_EQ(*a->recaps.year->data.failure(), "Erreur du serveur (404)");
  EXPECT_FALSE(a->current_toast());  // the overlay shows its failures itself
}

TEST_F(Recaps, ALateYearlyPageForAnotherYearOrAClosedOverlayIsDropped) {
  srv.on("GET", "/recap/preview/2024", slow(Reply::text(page(R"({"y":2024})")), 300));
  srv.on("GET", "/recap/preview/2025", Reply::text(page(R"({"y":2025})")));
  a->open_recap(2024);
  // Opened while 2024 is still held back for 300 ms, so its page arrives after the one for 2025.
  a->open_recap(2025);
  ASSERT_TRUE(until([&] { return a->recaps.year->data.is_ready(); }));
  settle(2);  // both answered
  EXPECT_EQ((*a->recaps.year->data.value())["y"], 2025);

  a->open_recap(2024);
  a->recaps.year.reset();  // closed before the page arrives
  // The count covers the whole test: this is the third request. Its page must find no view and
  // must not create one.
  settle(3);
  EXPECT_FALSE(a->recaps.year);
}

TEST_F(Recaps, TheMonthlyRecapKeepsOnlyTheMonthAskedForLast) {
  // The handler tells the two requests apart by their target. The one without a chosen month is
  // slow, so its January reply lands after December's.
  srv.on("GET", "/api/stats/month-recap", [](const Request& r) {
    if (r.target.find("month=12") != std::string::npos) return Reply::json(month_json(2024, 11, "Décembre"));
    return slow(Reply::json(month_json(2025, 0, "Janvier")), 300);
  });
  a->open_month_recap(std::nullopt);
  ASSERT_TRUE(a->recaps.month && a->recaps.month->is_loading());
  a->open_month_recap(app::MonthPeriod{2024, 12});  // the previous month, before the first reply
  // Waiting for both replies matters: checked earlier, December would be shown even if January
  // were about to replace it.
  settle(2);
  ASSERT_TRUE(until([&] { return a->recaps.month->is_ready(); }));
  EXPECT_EQ(a->recaps.month->value()->monthName, "Décembre");

  // Closed while the request runs: it stays closed.
  a->open_month_recap(std::nullopt);
  a->close_month_recap();
  settle(3);
  EXPECT_FALSE(a->recaps.month);
}

TEST_F(Recaps, AFailedMonthlyRecapKeepsTheMessage) {
  srv.on("GET", "/api/stats/month-recap", Reply::json(R"({"error":"Pas de données"})", 500));
  a->open_month_recap(app::MonthPeriod{2024, 3});
  ASSERT_TRUE(until([&] { return a->recaps.month->is_failed(); }));
  EXPECT_FALSE(a->recaps.month->failure()->empty());
  // The period goes out as given, with March as 3 and no shift to a count from 0.
  EXPECT_EQ(requests("/api/stats/month-recap").at(0).target, "/api/stats/month-recap?year=2024&month=3");
}

TEST_F(Recaps, StatisticsOfAPeriodLoadOnceAndALateOtherPeriodIsDropped) {
  srv.on("GET", "/api/stats", [](const Request& r) {
    // The page starts on "year", so the first visit sends this slow request and the later choice
    // of "all" overtakes it.
    if (r.target.find("range=year") != std::string::npos)
      return slow(Reply::json(R"({"range":"year","totalPlays":5})"), 300);
    return Reply::json(R"({"range":"all","totalPlays":9})");
  });
  a->navigate(app::Page(app::Page::Kind::Stats));
  ASSERT_TRUE(a->browsing.stats.data.is_loading());
  a->set_stats_range("all");  // before the reply for "year"
  ASSERT_TRUE(until([&] { return a->browsing.stats.data.is_ready(); }));
  settle(2);
  // 9 belongs to "all" and 5 to "year", so the total shows whose reply was kept.
  EXPECT_EQ(a->browsing.stats.data.value()->totalPlays, 9);
  EXPECT_EQ(a->browsing.stats.range, "all");

  // Ready for the chosen period: entering again or choosing it again asks nothing.
  a->navigate(app::Page::home());
  a->navigate(app::Page(app::Page::Kind::Stats));
  a->set_stats_range("all");
  EXPECT_TRUE(a->browsing.stats.data.is_ready());
  // One request for each period. Coming back to the page and choosing "all" again both found the
  // data ready and added none.
  EXPECT_EQ(requests("/api/stats").size(), 2u);
}

TEST_F(Recaps, AFailedStatisticsLoadIsRetriedOnTheNextVisit) {
  srv.on("GET", "/api/stats", Reply::json("{}", 503));
  a->load_stats();
  ASSERT_TRUE(until([&] { return a->browsing.stats.data.is_failed(); }));
  // Registering the same path again replaces the failing answer for the requests that follow.
  srv.on("GET", "/api/stats", Reply::json(R"({"range":"year","totalPlays":1})"));
  a->navigate(app::Page(app::Page::Kind::Stats));
  ASSERT_TRUE(until([&] { return a->browsing.stats.data.is_ready(); }));
  // The failed load and one retry: a failure does not count as loaded, so entering the page asks
  // again.
  EXPECT_EQ(requests("/api/stats").size(), 2u);
}

TEST_F(Recaps, SignOutForgetsTheRecapsAndTheStatistics) {
  // The states are set by hand, with no server involved, so that sign-out meets a finished load,
  // one still running and an open recap.
  a->browsing.stats.data = app::Loadable<models::Stats>::ready({});
  a->recaps.month = app::Loadable<models::MonthRecap>::loading();
  a->recaps.year = app::RecapView{};
  a->logout();
  // Back to not asked, rather than ready and empty, so that the next visit loads the statistics
  // afresh.
  EXPECT_TRUE(a->browsing.stats.data.is_not_asked());
  EXPECT_FALSE(a->recaps.month);
  EXPECT_FALSE(a->recaps.year);
}

}  // namespace
