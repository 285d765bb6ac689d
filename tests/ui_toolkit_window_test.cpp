// Text fields drawn for real: typed text takes the face and size of the field's placeholder
// (ImGui's own font once drew it smaller), in every script. The screenshot is written to the
// build folder (toolkit-fields.png).
#include <gtest/gtest.h>

#include <algorithm>

#include "support/view_test.hpp"
#include "ui/css.hpp"

namespace {

using testing_support::ViewTest;
using ui::Rect;
using ui::Vec2;

// The rows of the rectangle holding pixels that differ from the background.
std::pair<int, int> ink_rows(const ui::ColorImage& img, Rect r, ui::Color bg) {
  int top = -1, bottom = -1;
  for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
    for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
      const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
      if (std::abs(p[0] - bg.r) + std::abs(p[1] - bg.g) + std::abs(p[2] - bg.b) > 60) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  return {top, bottom};
}

class Fields : public ViewTest {
 public:
  Fields() { screen = {640, 300}; }
};

TEST_F(Fields, TypedTextMatchesItsPlaceholder) {
  const Rect empty{{20, 20}, {300, 60}}, typed{{320, 20}, {620, 60}};
  std::string none, ag = "Ag", cjk = "東京 — Ça va 🎧 Mélodie";
  draw = [&](ui::Context& c) {
    ui::Ui u = c.screen_ui();
    const auto& pal = a->appearance.palette;
    u.painter().rect_filled(c.screen_rect(), 0, pal.bg);
    ui::css::Input in;
    in.key = "a";
    in.font = ui::FontId::proportional(16);
    in.text_color = pal.text;
    in.placeholder = "Ag";
    in.placeholder_color = pal.text;
    in.show(u, empty, none);
    in.key = "b";
    in.show(u, typed, ag);
    in.key = "c";
    in.show(u, Rect({20, 100}, {620, 140}), cjk);
  };
  frames();
  const ui::ColorImage img = shot("toolkit-fields");
  if (img.rgba.empty()) GTEST_SKIP() << "no display";
  const auto want = ink_rows(img, empty, a->appearance.palette.bg);
  const auto got = ink_rows(img, typed, a->appearance.palette.bg);
  ASSERT_GE(want.first, 0);
  EXPECT_NEAR(got.first, want.first, 1);
  EXPECT_NEAR(got.second, want.second, 1);
}

}  // namespace
