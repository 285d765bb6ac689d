// The admin users tab over a long list, headless: scrolled far down it shows the run of cards
// that lies there, in order, filling the view.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/admin.hpp"

using namespace testing_support;
using ui::Rect;

namespace {

class AdminUsersList : public ViewTest {
 protected:
  AdminUsersList() { screen = {1100, 800}; }
  void SetUp() override {
    ViewTest::SetUp();
    for (int i = 0; i < 3000; ++i)
      users.push_back({{"id", "u" + std::to_string(i)},
                       {"username", "membre" + std::to_string(10000 + i)},
                       {"email", "m" + std::to_string(i) + "@exemple.fr"},
                       {"confirmed", true},
                       {"createdAt", "2026-03-12T10:00:00Z"}});
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::Ui page = root.child(Rect({0, -scroll}, {1100, 1e7f}), "page");
      page.painter_mut() = root.painter().with_clip_rect(Rect({0, 0}, {1100, 800}));
      ui::admin::users_tab(page, *a, users, console);
    };
  }
  // The users whose name shows, by number, with the top of their name.
  std::map<int, float> names() const {
    std::map<int, float> out;
    for (const Painted& p : painted(ctx))
      if (p.text.starts_with("membre") && p.visible.is_positive()) out[std::stoi(p.text.substr(6)) - 10000] = p.rect.min.y;
    return out;
  }
  api::Json users = api::Json::array(), console = api::Json::object();
  float scroll = 0;
};

}  // namespace

TEST_F(AdminUsersList, FarDownItShowsTheRunOfCardsThatLiesThere) {
  frames(3);
  const std::map<int, float> top = names();
  ASSERT_TRUE(top.count(0) && top.count(1));
  const float pitch = top.at(1) - top.at(0);
  int first = -1;
  for (float at : {200000.0f, 200000.0f + pitch / 3}) {
    scroll = at;
    frames(3);
    const std::map<int, float> shown = names();
    ASSERT_FALSE(shown.empty()) << at;
    EXPECT_GT(shown.begin()->first, 1000) << at;
    EXPECT_GE(shown.begin()->first, first) << at;  // scrolled further, never back
    first = shown.begin()->first;
    // One run of cards a pitch apart filling the view from top to bottom, no more.
    EXPECT_EQ(shown.rbegin()->first - shown.begin()->first + 1, static_cast<int>(shown.size())) << "a gap at " << at;
    for (auto [i, y] : shown)
      if (i > shown.begin()->first) EXPECT_NEAR(y - shown.at(i - 1), pitch, 1.0f) << i << " at " << at;
    EXPECT_LE(shown.begin()->second, pitch) << at;
    EXPECT_GE(shown.rbegin()->second + pitch, 800.0f) << at;
    EXPECT_LE(shown.size(), 800 / pitch + 2) << at;
  }
}
