#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/glass/scene.hpp"
#include "desktop/logo.hpp"

namespace {

imaging::Image filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  imaging::Image img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
  return img;
}

void put(imaging::Image& img, int i, glass::Rgb c) {
  img.rgba[i * 4] = c.r, img.rgba[i * 4 + 1] = c.g, img.rgba[i * 4 + 2] = c.b;
}

glass::Rgb pixel(const imaging::Image& img, int x, int y) {
  const std::uint8_t* p = &img.rgba[(y * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

TEST(GlassScene, Grades) {
  EXPECT_EQ(glass::glass_grade(255, 0, 0), (glass::Rgb{255, 0, 0}));
  EXPECT_EQ(glass::glass_grade(100, 150, 200), (glass::Rgb{76, 137, 197}));
  EXPECT_EQ(glass::glass_grade(8, 8, 12), (glass::Rgb{7, 7, 11}));
  imaging::Image img = filled(1, 1, 100, 150, 200);
  img.rgba[3] = 7;
  glass::vivid_grade(img);
  EXPECT_EQ(img.rgba, (std::vector<std::uint8_t>{87, 152, 217, 255}));
}

TEST(GlassScene, CoverSceneIsTheBlurredGradedCover) {
  const imaging::Image s = glass::scene_from_cover(filled(30, 20, 100, 150, 200));
  ASSERT_EQ(s.width, 96);
  ASSERT_EQ(s.height, 96);
  for (int y = 0; y < 96; y += 19)
    for (int x = 0; x < 96; x += 13) EXPECT_EQ(pixel(s, x, y), (glass::Rgb{76, 137, 197}));
  EXPECT_EQ(s.rgba[3], 255);
}

TEST(GlassScene, DominantColour) {
  // Only coloured pixels vote; the winner is its bucket's weighted mean, not the bucket centre.
  imaging::Image img = filled(24, 24, 128, 128, 128);
  for (int i = 0; i < 10; ++i) put(img, i, {200, 40, 40});
  for (int i = 10; i < 15; ++i) put(img, i, {210, 50, 50});
  for (int i = 100; i < 108; ++i) put(img, i, {40, 40, 200});
  EXPECT_EQ(glass::dominant(img), (glass::Rgb{203, 43, 43}));

  EXPECT_EQ(glass::dominant(filled(24, 24, 128, 128, 128)), std::nullopt);
  EXPECT_EQ(glass::dominant(filled(40, 40, 255, 255, 255)), std::nullopt);
  struct Case {
    glass::Rgb px;
    bool counts;
  } cases[] = {
      {{39, 0, 0}, false},   // too dark
      {{40, 0, 0}, true},
      {{50, 41, 41}, true},  // saturation exactly 0.18
      {{50, 42, 42}, false},
      {{255, 226, 226}, false},  // too light
  };
  for (const auto& c : cases) {
    imaging::Image one = filled(24, 24, 0, 0, 0);
    put(one, 300, c.px);
    const auto got = glass::dominant(one);
    EXPECT_EQ(got.has_value(), c.counts) << int(c.px.r) << "," << int(c.px.g);
    if (got && c.counts) {
      EXPECT_EQ(*got, c.px);
    }
  }
}

TEST(GlassScene, GradientScenes) {
  const om::Color red = om::Color::rgb(255, 0, 0);
  const imaging::Image e = glass::scene_empty(red);
  EXPECT_EQ(pixel(e, 95, 95), (glass::Rgb{7, 7, 11}));  // outside the disc: the base colour
  const glass::Rgb centre = pixel(e, 28, 28);           // (0.3, 0.3)
  EXPECT_GT(centre.r, 200);
  EXPECT_EQ(centre.g, 0);

  const imaging::Image s = glass::scene_of(red);
  EXPECT_EQ(pixel(s, 95, 95), (glass::Rgb{7, 7, 11}));
  EXPECT_GT(pixel(s, 69, 63).g, 40);   // the light spot right of centre
  EXPECT_GT(pixel(s, 27, 28).r, 230);  // the pure colour up left
  EXPECT_EQ(glass::colour_key(om::Color::rgb(255, 0, 0)), "#FF_00_00_FF");
  EXPECT_EQ(glass::colour_key(om::Color{1, 2, 171, 205}), "#01_02_AB_CD");
}

TEST(Logo, Commands) {
  logo::Point cur, start;
  logo::Polyline building;
  logo::Polygons out;
  // A lone move and one line make a polyline of two points, which is dropped.
  logo::run('M', {0, 0}, cur, start, building, out);
  logo::run('L', {100, 0}, cur, start, building, out);
  logo::run('Z', {}, cur, start, building, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(building.empty());

  struct Case {
    std::vector<float> c;
    std::size_t points;
  } cases[] = {
      {{0, 0, 0, 0, 20, 0}, 4},     // 0.02 long: floor(4) raised to 4
      {{0, 0, 0, 0, 30, 0}, 6},     // 0.03 long: 6
      {{0, 0, 0, 0, 300, 0}, 48},   // capped
      {{0, 0, 0, 0, 30}, 0},        // incomplete group ignored
  };
  for (const auto& c : cases) {
    building.clear();
    cur = {};
    logo::run('C', c.c, cur, start, building, out);
    EXPECT_EQ(building.size(), c.points);
  }
  EXPECT_FLOAT_EQ(cur.x, 0.0f);
  building.clear();
  logo::run('M', {10, 10, 20, 10, 20}, cur, start, building, out);  // a lone last number
  EXPECT_EQ(building.size(), 2u);
  EXPECT_FLOAT_EQ(start.x, 0.01f);
  EXPECT_FLOAT_EQ(cur.x, 0.02f);
}

TEST(Logo, Tokens) {
  // Signs split numbers, exponents keep theirs, commas and blanks separate.
  const logo::Polygons p = logo::parse("M0,0L1e2,0L100-100 L 0,-1.5e+2Z junk M1 1");
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].size(), 4u);
  EXPECT_FLOAT_EQ(p[0][1].x, 0.1f);
  EXPECT_FLOAT_EQ(p[0][2].y, -0.1f);
  EXPECT_FLOAT_EQ(p[0][3].y, -0.15f);
  EXPECT_EQ(logo::parse(logo::outline()).size(), 9u);
}

// The outline keeps to its square: the zig-zag's peak and valley are rounded inside it, so the
// mask draws them whole, never cut flat at its top or bottom row.
TEST(Logo, TheOutlineStaysInsideItsSquare) {
  float top = 1, bottom = 0;
  for (const logo::Polyline& pl : logo::parse(logo::outline()))
    for (const logo::Point& p : pl) {
      EXPECT_GE(p.x, -0.00023f - 1e-6f);
      EXPECT_LE(p.x, 1.00048f + 1e-6f);
      top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
  EXPECT_GE(top, 0.07311f - 1e-6f);
  EXPECT_LE(bottom, 0.92723f + 1e-6f);
  const std::vector<float> mask = logo::rasterize(logo::parse(logo::outline()));
  auto row_covered = [&](int y) {
    float sum = 0;
    for (int x = 0; x < 128; ++x) sum += mask[y * 128 + x];
    return sum;
  };
  for (int y : {0, 1, 2, 3, 4, 5, 6, 7, 8, 119, 120, 121, 122, 123, 124, 125, 126, 127})
    EXPECT_EQ(row_covered(y), 0.0f) << "row " << y;
  // The peak's cap at x 430 and the valley's at x 572 are drawn near the square's edges.
  EXPECT_GT(mask[11 * 128 + 55], 0.5f);
  EXPECT_GT(mask[116 * 128 + 73], 0.5f);
}

TEST(Logo, Raster) {
  const logo::Polygons square = {{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f},
                                  {0.25f, 0.25f}}};
  const std::vector<float> c = logo::rasterize(square);
  ASSERT_EQ(c.size(), 128u * 128u);
  EXPECT_FLOAT_EQ(c[64 * 128 + 64], 1.0f);
  EXPECT_FLOAT_EQ(c[10 * 128 + 10], 0.0f);
  EXPECT_FLOAT_EQ(c[64 * 128 + 100], 0.0f);
  // Outside the unit square on both sides: clipped to the 128 columns.
  const std::vector<float> wide =
      logo::rasterize({{{-0.2f, 0.4f}, {1.2f, 0.4f}, {1.2f, 0.6f}, {-0.2f, 0.6f}, {-0.2f, 0.4f}}});
  EXPECT_FLOAT_EQ(wide[64 * 128 + 0], 1.0f);
  EXPECT_FLOAT_EQ(wide[64 * 128 + 127], 1.0f);
  // Even-odd: a square inside a square leaves a hole.
  logo::Polygons ring = square;
  ring.push_back({{0.4f, 0.4f}, {0.6f, 0.4f}, {0.6f, 0.6f}, {0.4f, 0.6f}, {0.4f, 0.4f}});
  EXPECT_FLOAT_EQ(logo::rasterize(ring)[64 * 128 + 64], 0.0f);
}

TEST(Logo, TintedImageAndKeys) {
  const imaging::Image white = logo::image(om::Color::rgb(255, 255, 255));
  auto alpha = [&](const imaging::Image& im, int x, int y) { return im.rgba[(y * 128 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(white, 2, 64), 255);     // outer left bar
  EXPECT_EQ(alpha(white, 2, 10), 0);       // above it
  EXPECT_EQ(alpha(white, 125, 64), 255);   // outer right bar
  EXPECT_EQ(alpha(white, 64, 2), 0);

  const imaging::Image half = logo::image(om::Color{200, 100, 50, 128});
  const std::uint8_t* p = &half.rgba[(64 * 128 + 2) * 4];
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + 4), (std::vector<std::uint8_t>{100, 50, 25, 128}));
  const imaging::Image none = logo::image(om::Color{255, 255, 255, 0});
  EXPECT_TRUE(std::all_of(none.rgba.begin(), none.rgba.end(), [](auto b) { return b == 0; }));

  EXPECT_EQ(logo::colour_key(om::Color{255, 255, 255, 255}), 7849920u);
  EXPECT_NE(logo::colour_key(om::Color{255, 255, 255, 254}), logo::colour_key(om::Color{255, 255, 255, 255}));
}

}  // namespace
