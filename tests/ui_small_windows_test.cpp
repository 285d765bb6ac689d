// The whole window drawn headless at the sizes a view is looked at (1400 × 900, 900 × 600 and
// the smallest, 820 × 540): texts that have the room are drawn whole, controls that sit side by
// side stay apart, and dialogs stay inside the window.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/recap/month.hpp"
#include "ui/kit/modal.hpp"

using namespace testing_support;
using ui::Rect;
using ui::Vec2;

namespace {

constexpr Vec2 kSizes[] = {{1400, 900}, {900, 600}, {820, 540}};

class SmallWindows : public ViewTest {
 public:
  // The window at this size from the next frame on.
  void at(Vec2 size) {
    screen = size;
    frames();
  }
  static std::string name(Vec2 s) { return std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)); }
};

TEST_F(SmallWindows, SearchHintAndTabsAreWhole) {
  a->login.user = signed_in_user();
  a->navigate(app::Page(app::Page::Kind::Search));
  for (Vec2 s : kSizes) {
    a->browsing.search.query.clear();
    at(s);
    EXPECT_TRUE(drawn_whole("Que souhaitez-vous écouter ?")) << name(s);
    a->browsing.search.query = "nuit";
    frames();
    for (const char* tab : {"Titres", "Vidéos", "Artistes", "Albums", "SoundCloud", "Profils"}) {
      const auto t = text_drawn(tab);
      EXPECT_TRUE(t && drawn_whole(tab) && inside_window(t->rect)) << tab << " " << name(s);
    }
  }
}

TEST_F(SmallWindows, StatisticsCardsShowTheirFiguresWhole) {
  a->login.user = signed_in_user();
  models::Stats st;
  st.range = "year";
  st.totalMinutes = 1373;  // 22 h 53 min
  st.totalPlays = 41230;
  st.uniqueTracks = 12874;
  st.uniqueArtists = 2311;
  a->browsing.stats.data = app::Loadable<models::Stats>::ready(st);
  a->navigate(app::Page(app::Page::Kind::Stats));
  for (Vec2 s : kSizes) {
    at(s);
    for (const char* text : {"22 h 53 min", "41230", "TITRES DIFFÉRENTS", "ARTISTES", "ÉCOUTÉES"})
      EXPECT_TRUE(drawn_whole(text)) << text << " " << name(s);
  }
}

// The month's recap with more top tracks than fit: the dialog shrinks its list to stay inside
// the window, and its two buttons are drawn whole.
class MonthRecapWindow : public SmallWindows {
 public:
  void routes() override {
    std::string tracks;
    for (int i = 0; i < 10; ++i)
      tracks += std::string(i ? "," : "") + R"({"id":"t)" + std::to_string(i) + R"(","title":"Titre )" +
                std::to_string(i) + R"(","artist":"Artiste","count":)" + std::to_string(20 - i) + "}";
    srv.on("GET", "/api/stats/month-recap",
           Reply::json(R"({"year":2026,"month":0,"monthName":"Janvier","isLatest":true,"eligible":true,)"
                       R"("totalMinutes":2345,"totalPlays":412,"uniqueArtists":57,"topTracks":[)" + tracks +
                       R"(],"topArtists":[{"artist":"Angèle","minutes":320}],"busiestDay":{"day":1,"minutes":125}})"));
  }
};

TEST_F(MonthRecapWindow, StaysInsideTheWindow) {
  a->login.user = signed_in_user();
  draw = [this](ui::Context& c) { ui::recap::month::show(c, *a); };
  a->open_month_recap(std::nullopt);
  ASSERT_TRUE(drawn_until([&] { return a->recaps.month && a->recaps.month->is_ready(); }));
  for (Vec2 s : kSizes) {
    at(s);
    const auto r = ctx.modal_rect(ui::Id::of("month-recap"));
    ASSERT_TRUE(r) << name(s);
    EXPECT_TRUE(inside_window(*r)) << name(s) << " top " << r->min.y << " bottom " << r->max.y;
    // The kit's modal frame: its padding around the 460-point body.
    EXPECT_FLOAT_EQ(r->width(), 460 + 2 * ui::kit::kModalPad) << name(s);
    for (const char* text : {"RÉCAP DU MOIS", "Écouter mon top", "Fermer"}) {
      const auto t = text_drawn(text);
      EXPECT_TRUE(t && drawn_whole(text) && r->contains(t->rect.center())) << text << " " << name(s);
    }
  }
}

}  // namespace
