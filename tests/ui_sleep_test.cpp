// The drop-down select: a click opens its list under the field, a click on a row picks that
// row's value and closes the list, and a list without options picks nothing.
#include <gtest/gtest.h>

#include "support/view_test.hpp"
#include "ui/css.hpp"
#include "ui/sleep.hpp"

namespace {

using ui::Vec2;

class Select : public testing_support::ViewTest {
 public:
  Select() { screen = {800, 600}; }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) {
      auto u = c.screen_ui();
      if (auto v = ui::sleep::select(u, a->appearance.palette, field, "s", 16, current, options, 8, a->appearance.palette.surface))
        picked = v;
    };
  }
  // A click at the point; the value the select returned meanwhile, if any.
  std::optional<std::string> pick(Vec2 at) {
    picked.reset();
    click(at);
    return picked;
  }
  float row_h() { return 12 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(14)); }
  // The middle of the list's row i: the list opens 2 points under the field, 4 points inside.
  Vec2 row(int i) { return {field.min.x + 40, field.max.y + 2 + 4 + row_h() * (i + 0.5f)}; }

  ui::Rect field{{100, 100}, {300, 140}};
  std::string current = "ailleurs";  // in no option: the field shows no label
  std::vector<std::pair<std::string, std::string>> options{{"a", "Un"}, {"b", "Deux"}, {"c", "Trois"}};
  std::optional<std::string> picked;
};

TEST_F(Select, ARowPicksItsValueAndClosesTheList) {
  EXPECT_FALSE(pick(row(1)));  // closed: the rows are not there
  EXPECT_FALSE(pick(field.center()));
  EXPECT_EQ(pick(row(1)), std::optional<std::string>("b"));
  EXPECT_FALSE(pick(row(2)));  // closed again
  EXPECT_FALSE(pick(field.center()));
  EXPECT_EQ(pick(row(2)), std::optional<std::string>("c"));
}

TEST_F(Select, AnEmptyListPicksNothing) {
  options.clear();
  EXPECT_FALSE(pick(field.center()));
  EXPECT_FALSE(pick(row(0)));
  EXPECT_FALSE(pick(field.center()));
}

}  // namespace
