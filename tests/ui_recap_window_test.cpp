// The recap quiz drawn in a real window before and after a wrong answer: only the right option
// is highlighted, and the verdict with "Suite" appears under the options.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/recap.hpp"

using namespace testing_support;

namespace {

const char* kPage = R"J(<script id="recap-data">{"preview":false,"recap":{"year":2026,"username":"Léa 🌙",
  "totalPlays":10,"totalMinutes":100,"topTracks":[
    {"id":"a","title":"Balance ton quoi (version longue remasterisée en public à l'Olympia)","artist":"Angèle"},
    {"id":"b","title":"戦場のメリークリスマス","artist":"坂本龍一"},{"id":"c","title":"Tout va bien 🎉","artist":"Orelsan"},
    {"id":"d","title":"Papaoutai","artist":"Stromae"}]}}</script>)J";

class RecapWindow : public ViewTest {
 public:
  void routes() override { srv.on("GET", "/recap/preview/2026", Reply::text(kPage, 200, "text/html")); }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) { ui::recap::show(c, *a); };
  }
};

TEST_F(RecapWindow, QuizBeforeAndAfterAWrongAnswer) {
  a->open_recap(2026);
  ASSERT_TRUE(drawn_until([&] { return a->recaps.year->data.is_ready(); }));
  a->recaps.year->slide = 2;  // Intro, listening time, quiz, …
  clock->advance(std::chrono::seconds(3));
  frames(3);
  const auto order = ui::recap::quiz_order(4, 2026);
  const std::size_t right = std::find(order.begin(), order.end(), 0u) - order.begin();
  shot("recap-quiz-before");
  ASSERT_TRUE(click(ui::Id::of("recap-quiz").with((right + 1) % 4)));
  clock->advance(std::chrono::seconds(3));
  frames(3);
  EXPECT_EQ(a->recaps.year->quiz, app::QuizAnswer::Wrong);
  EXPECT_TRUE(ctx.widget_rect(ui::Id::of("recap-button").with("Suite")));
  shot("recap-quiz-after");
}

}  // namespace
