// The drop-down select: a click opens its list under the field, a click on a row picks that
// row's value and closes the list, and a list without options picks nothing.
#include <gtest/gtest.h>

#include "app.hpp"
#include "support/test_env.hpp"
#include "theme/fonts.hpp"
#include "ui/css.hpp"
#include "ui/sleep.hpp"

namespace {

using ui::Vec2;

class Select : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    theme::install_fonts(ctx);
    pal = app::App::create({}, std::nullopt, channel::make<std::string>().second)->palette;
  }
  // One frame of the select over `field`; what it returned.
  std::optional<std::string> frame(std::optional<Vec2> pointer, bool down) {
    ctx.end_frame();
    ctx.feed_pointer(pointer, down);
    ctx.begin_frame();
    auto u = ctx.screen_ui();
    return ui::sleep::select(u, pal, field, "s", 16, current, options, 8, pal.surface);
  }
  std::optional<std::string> click(Vec2 at) {
    std::optional<std::string> got;
    for (bool down : {false, true, false})
      if (auto v = frame(at, down)) got = v;
    return got;
  }
  float row_h() { return 12 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(14)); }
  // The middle of the list's row i: the list opens 2 points under the field, 4 points inside.
  Vec2 row(int i) { return {field.min.x + 40, field.max.y + 2 + 4 + row_h() * (i + 0.5f)}; }

  ui::Context ctx = ui::Context::headless({800, 600}, 1);
  theme::Palette pal;
  ui::Rect field{{100, 100}, {300, 140}};
  std::string current = "ailleurs";  // in no option: the field shows no label
  std::vector<std::pair<std::string, std::string>> options{{"a", "Un"}, {"b", "Deux"}, {"c", "Trois"}};
};

TEST_F(Select, ARowPicksItsValueAndClosesTheList) {
  EXPECT_FALSE(click(row(1)));  // closed: the rows are not there
  EXPECT_FALSE(click(field.center()));
  EXPECT_EQ(click(row(1)), std::optional<std::string>("b"));
  EXPECT_FALSE(click(row(2)));  // closed again
  EXPECT_FALSE(click(field.center()));
  EXPECT_EQ(click(row(2)), std::optional<std::string>("c"));
}

TEST_F(Select, AnEmptyListPicksNothing) {
  options.clear();
  EXPECT_FALSE(click(field.center()));
  EXPECT_FALSE(click(row(0)));
  EXPECT_FALSE(click(field.center()));
}

}  // namespace
