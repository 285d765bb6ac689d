// The cosmetic painters: the opacity rule, gradients and blobs as meshes, the frame table with
// its pulsing and rainbow frames, badges, banners known and unknown, name-style colours and
// slices, and the tilted cover outline.
#include <gtest/gtest.h>

#include <cmath>

#include "support/test_env.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/shop.hpp"

namespace {

using ui::Color;
using ui::Rect;
using ui::Vec2;
namespace p = ui::pages;

class Cosmetics : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    ui::install_fonts(ctx);
  }
  ui::Context ctx = ui::Context::headless({800, 600}, 1);
};

TEST_F(Cosmetics, OpacityRule) {
  const Color c = Color::hex(0x1db954);
  auto at = [&](float alpha) { return ui::kit::fade(c, p::alpha_byte(alpha)); };
  EXPECT_EQ(at(1), c);
  EXPECT_EQ(at(0), Color::transparent());
  EXPECT_EQ(at(-2), Color::transparent());
  // A = ⌊0.5 × 255⌋ = 127; each channel × A / 255, rounded.
  EXPECT_EQ(at(0.5f), (Color{14, 92, 42, 127}));
}

TEST_F(Cosmetics, LinearGradientFollowsTheCssAngle) {
  const auto stops = p::theme_swatch(0x000000, 0.5f, 0x808080, 0xffffff);
  const Rect r({0, 0}, {240, 80});
  const ui::Mesh across = p::linear_mesh(r, stops, 90);
  ASSERT_EQ(across.vertices.size(), 225u);
  EXPECT_EQ(across.indices.size(), 24u * 8 * 6);
  EXPECT_EQ(across.vertices[0].color, Color::hex(0x000000));   // left column: first stop
  EXPECT_EQ(across.vertices[24].color, Color::hex(0xffffff));  // right column: last stop
  EXPECT_EQ(across.vertices[12].color, Color::hex(0x808080));
  const ui::Mesh up = p::linear_mesh(r, stops, 0);
  EXPECT_EQ(up.vertices[8 * 25].color, Color::hex(0x000000));  // bottom row: first stop
  EXPECT_EQ(up.vertices[0].color, Color::hex(0xffffff));
  // Between two stops the channels are interpolated and rounded.
  EXPECT_EQ(p::stop_color(stops, 0.25f), Color::hex(0x404040));
  EXPECT_EQ(p::stop_color(stops, 2), Color::hex(0xffffff));
}

TEST_F(Cosmetics, BlobReachesTransparencyAtTheCorners) {
  const ui::Mesh m = p::blob_mesh(Rect({0, 0}, {100, 60}), Color::hex(0xff0000), 0.5f, 0.5f, 1);
  ASSERT_EQ(m.vertices.size(), 41u);
  EXPECT_EQ(m.vertices[0].pos, Vec2(50, 30));
  EXPECT_NEAR((m.vertices[1].pos - Vec2(50, 30)).length(), std::hypot(50.0f, 30.0f), 1e-3);
  EXPECT_EQ(m.vertices[1].color, Color::transparent());
  EXPECT_EQ(m.indices.back(), 1u);  // the fan wraps to the first rim vertex
}

TEST_F(Cosmetics, FramesByIdentifier) {
  const auto gold = p::frame_look("frame-gold", 0);
  EXPECT_EQ(gold.halo, Color::hex(0xd4af37));
  EXPECT_FLOAT_EQ(gold.strength, 0.6f);
  ASSERT_EQ(gold.rings.size(), 1u);
  EXPECT_EQ(gold.rings[0].width, 4);
  EXPECT_EQ(p::frame_look("frame-bp2-vinyl", 0).rings.size(), 4u);

  // The pulse: #ff2a6d at rest, #05d9e8 half a period (1.1 s) later.
  const auto rest = p::frame_look("frame-bp2-pulse", 0);
  EXPECT_EQ(rest.rings[0].color, Color::hex(0xff2a6d));
  EXPECT_FLOAT_EQ(rest.strength, 0.5f);
  EXPECT_FLOAT_EQ(rest.blur, 10);
  const auto peak = p::frame_look("frame-bp2-pulse", 1.1);
  EXPECT_EQ(peak.rings[0].color, Color::hex(0x05d9e8));
  EXPECT_NEAR(peak.strength, 0.85f, 1e-5);
  EXPECT_NEAR(peak.blur, 22, 1e-4);

  // An unknown id of a known one's length: the plain green ring, no halo.
  const auto other = p::frame_look("frame-fold", 0);
  EXPECT_EQ(other.strength, 0);
  EXPECT_EQ(other.rings[0].color, Color::hex(0x1db954));

  EXPECT_TRUE(p::frame_look("frame-rainbow", 5).rainbow);
  EXPECT_EQ(p::rainbow_segment(0, 1), Color::hex(0xff0000));
  EXPECT_EQ(p::rainbow_segment(12, 1), Color::hex(0x00ff00));
  EXPECT_EQ(p::rainbow_segment(12, 0), Color::transparent());
}

TEST_F(Cosmetics, BadgesAndBanners) {
  EXPECT_EQ(p::badge_style("badge-fire").glyph, "\uF06D");
  EXPECT_EQ(p::badge_style("badge-fire").color, Color::hex(0xff6b35));
  EXPECT_EQ(p::badge_style("badge-nope").glyph, "\uF0A3");
  EXPECT_EQ(p::badge_style("badge-nope").color, Color::hex(0xffd23f));

  ui::Ui ui = ctx.screen_ui();
  const auto before = ui.painter().vertex_count();
  EXPECT_FALSE(p::paint_banner(ui.painter(), Rect({0, 0}, {300, 90}), "banner-unknown", 1));
  EXPECT_EQ(ui.painter().vertex_count(), before);  // nothing painted
  for (const char* id : {"banner-aurora", "banner-sunset", "banner-galaxy", "banner-bp-nebula",
                         "banner-bp2-waves", "banner-bp2-equalizer", "banner-anniv-party"}) {
    const auto n = ui.painter().vertex_count();
    EXPECT_TRUE(p::paint_banner(ui.painter(), Rect({0, 0}, {300, 90}), id, 1)) << id;
    EXPECT_GE(ui.painter().vertex_count(), n + 225) << id;
  }
}

TEST_F(Cosmetics, NameStyles) {
  // A still style: the first colour at the origin, the last just before the width.
  EXPECT_EQ(*ui::shop::name_color("name-fire", 0, 0, 100, 0), Color::hex(0xff9900));
  EXPECT_EQ(*ui::shop::name_color("name-fire", 50, 0, 100, 0), (Color{255, 99, 23, 255}));
  EXPECT_FALSE(ui::shop::name_color("name-unknown", 0, 0, 100, 0));
  // Animated styles repeat with their period and move in between.
  for (double t : {0.3, 1.7}) {
    EXPECT_EQ(*ui::shop::name_color("name-anniv-gold", 37, 0, 120, t),
              *ui::shop::name_color("name-anniv-gold", 37, 0, 120, t + 4));
    EXPECT_EQ(*ui::shop::name_color("name-bp2-aurora", 37, 0, 120, t),
              *ui::shop::name_color("name-bp2-aurora", 37, 0, 120, t + 6));
  }
  EXPECT_NE(*ui::shop::name_color("name-anniv-gold", 37, 0, 120, 0.3),
            *ui::shop::name_color("name-anniv-gold", 37, 0, 120, 0.8));

  // The text's rectangle; a one-letter name is one slice reaching 4 points past it.
  ui::Ui ui = ctx.screen_ui();
  const ui::FontId font = ui::FontId::named(16, "bold");
  const Rect r = ui::shop::gradient_name(ui, font, "Léa", "name-ocean", 10, 20, 10, 30, 1,
                                         Color::hex(0xffffff));
  EXPECT_EQ(r.min, Vec2(10, 20));
  EXPECT_FLOAT_EQ(r.width(), ui::css::width(ui, "Léa", font));
  EXPECT_FLOAT_EQ(r.height(), ui::css::line_h(ui, font));
}

TEST_F(Cosmetics, TiltedCoverOutline) {
  const Rect r({0, 0}, {92, 92});
  const auto flat = p::rotated_round_rect(r, 0);
  ASSERT_EQ(flat.size(), 28u);
  EXPECT_NEAR(flat[0].first.x, 0, 1e-4);   // the top-left arc starts on the left edge
  EXPECT_NEAR(flat[0].first.y, 12, 1e-4);
  EXPECT_NEAR(flat[6].first.x, 12, 1e-4);  // and ends on the top edge
  EXPECT_NEAR(flat[6].first.y, 0, 1e-4);
  for (auto& [a, b] : flat) EXPECT_NEAR((a - b).length(), 0, 1e-4);
  const auto turned = p::rotated_round_rect(r, std::numbers::pi_v<float> / 2);
  // A quarter turn about the centre (46, 46): (0, 12) goes to (80, 0).
  EXPECT_NEAR(turned[0].second.x, 80, 1e-3);
  EXPECT_NEAR(turned[0].second.y, 0, 1e-3);
}

}  // namespace
