// The browsing, social and shop views drawn for real in each state of their data, at the largest
// and the smallest window: on its way, failed for each fault of the service (unreachable, 500,
// unreadable) and answered empty. Each picture is checked for what tells its state: the
// failure's words in the error colour, the empty text only for an answered empty list, neither
// while the data comes. With OM_TEST_SHOT_DIR set the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/app.hpp"
#include "support/data_states.hpp"
#include "support/view_test.hpp"

using namespace testing_support;
using namespace testing_support::data_states;

namespace {

// Pixels within a small distance of the colour.
std::size_t count_near(const ui::ColorImage& img, ui::Color c) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    if (std::abs(img.rgba[i] - c.r) + std::abs(img.rgba[i + 1] - c.g) + std::abs(img.rgba[i + 2] - c.b) < 40) ++n;
  return n;
}

class LoadingPagesShots : public ViewTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
  }
  // What the view says in the state, on the headless screen of the size.
  void expect_says(const View& v, const Fault& f, ui::Vec2 size) {
    screen = size;
    frames(3);
    const std::string where = std::string(v.name) + " " + f.name + " " + std::to_string(int(size.x));
    if (f.message) {
      EXPECT_TRUE(shows(v.failed ? v.failed : f.message)) << where;
    }
    if (v.empty) {
      const bool empty = f.state == State::Empty;
      EXPECT_EQ(empty ? shows_scrolled(v.empty) : shows(v.empty), empty) << where;
    }
  }
  // Whether the page shows the text, once scrolled to its end where a small window leaves it
  // below the fold: the page's bar, on the window's right edge under the top bar, dragged down.
  bool shows_scrolled(const char* part) {
    if (shows(part)) return true;
    const float x = screen.x - 15;
    for (auto [y, down] : {std::pair{120.0f, false}, {120.0f, true}, {screen.y, true}, {screen.y, false}})
      frame(ui::Vec2{x, y}, down);
    frames(2);
    return shows(part);
  }
};

TEST_P(LoadingPagesShots, TheViewInEachStateOfItsData) {
  const ui::Color error = a->appearance.palette.error;
  const View v = views().at(GetParam());
  {
    for (const Fault& f : kFaults) {
      a->recaps = {};
      a->chrome.social_panel = false;
      v.set(*a, f);
      for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{820, 540}}) {
        expect_says(v, f, size);
        screen = size;
        const std::string name = std::string("loading-") + v.name + "-" + f.name + "-" + std::to_string(int(size.x)) +
                                 "x" + std::to_string(int(size.y));
        const ui::ColorImage img = shot(name);
        if (img.width == 0) continue;  // no display
        EXPECT_EQ(img.width, int(size.x)) << name;
        // A failure is drawn in the error colour; the wait and an empty answer are not.
        const bool coloured = v.error_colour == View::Always || (v.error_colour == View::Large && size.x > 1000);
        if (f.message && coloured) {
          EXPECT_GT(count_near(img, error), 60u) << name;
        } else if (!f.message) {
          EXPECT_LT(count_near(img, error), 10u) << name;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Views, LoadingPagesShots, ::testing::Range<std::size_t>(0, views().size()),
                         [](const auto& info) {
                           std::string name = views().at(info.param).name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
