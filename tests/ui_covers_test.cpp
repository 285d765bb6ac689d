// Covers and cards: square crops, generated mood and smart covers, the gradient fan, mosaics
// and the shared height of a row of cards.
#include <gtest/gtest.h>

#include <cmath>

#include "app.hpp"
#include "support/test_env.hpp"
#include "theme/fonts.hpp"
#include "ui/widgets.hpp"

namespace {

using ui::Color;
using ui::Rect;
using ui::Vec2;
namespace w = ui::widgets;

class Covers : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    theme::install_fonts(ctx);
    app = app::App::create({}, std::nullopt, channel::make<std::string>().second);
  }
  ui::Context ctx = ui::Context::headless({1000, 800}, 1);
  std::unique_ptr<app::App> app;
};

TEST_F(Covers, SquareCrop) {
  Rect wide = w::square_crop({1280, 720});
  EXPECT_FLOAT_EQ(wide.min.x, 0.21875f);
  EXPECT_FLOAT_EQ(wide.max.x, 0.78125f);
  EXPECT_EQ(wide.min.y, 0);
  EXPECT_EQ(wide.max.y, 1);
  EXPECT_EQ(w::square_crop({104, 100}), Rect({0, 0}, {1, 1}));  // barely wider: whole
  EXPECT_EQ(w::square_crop({100, 160}), Rect({0, 0}, {1, 1}));  // taller: whole, stretched
}

TEST_F(Covers, MoodReferences) {
  auto m = w::parse_mood("mood:focus:fa-brain");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "focus");
  EXPECT_EQ(m->icon, "fa-brain");
  EXPECT_EQ(w::mood_colors("focus"), std::pair(Color::hex(0x1971C2), Color::hex(0x15AABF)));
  EXPECT_EQ(w::mood_glyph("fa-brain"), "\uF5DC");
  auto other = w::parse_mood("mood:pluvieux");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->name, "pluvieux");
  EXPECT_EQ(other->icon, "");
  EXPECT_EQ(w::mood_colors("pluvieux"), std::pair(Color::hex(0x333333), Color::hex(0x555555)));
  EXPECT_EQ(w::mood_glyph(""), theme::fa_glyph("music"));
  EXPECT_EQ(w::parse_mood("mood:a:b:c")->icon, "b:c");
  EXPECT_FALSE(w::parse_mood("smart:"));
  EXPECT_FALSE(w::parse_mood("https://x/mood:a"));
}

TEST_F(Covers, GradientFan) {
  // Radius 255 on a square is reduced to half its side: a disc.
  Rect r({100, 100}, {200, 200});
  auto m = w::gradient_mesh(r, w::Radius(255), Color::rgb(0, 0, 0), Color::rgb(200, 100, 50));
  EXPECT_EQ(m.vertices.size(), 37u);
  for (std::size_t i = 1; i < m.vertices.size(); ++i)
    EXPECT_NEAR((m.vertices[i].pos - Vec2(150, 150)).length(), 50, 1e-3);
  EXPECT_EQ(m.indices.size(), 36u * 3);
  EXPECT_EQ(m.vertices[0].color, Color::rgb(100, 50, 25));  // the centre: halfway
  // Square corners: the four corner points; the first colour at the top-left.
  auto sq = w::gradient_mesh(r, w::Radius(0), Color::rgb(0, 0, 0), Color::rgb(200, 200, 200));
  ASSERT_EQ(sq.vertices.size(), 5u);
  EXPECT_EQ(sq.vertices[1].pos, Vec2(100, 100));
  EXPECT_LT(sq.vertices[1].color.r, sq.vertices[3].color.r);
  EXPECT_EQ(sq.vertices[1].color.a, 255);
  // Mixed radii: nine points per rounded corner, one per square corner.
  EXPECT_EQ(w::gradient_mesh(r, w::Radius(8, 0, 0, 8), {}, {}).vertices.size(), 1u + 9 + 1 + 9 + 1);
}

TEST_F(Covers, MosaicUsesTheFirstOrFourTiles) {
  // Register textures under their keys as the image cache does, and count the images drawn.
  std::vector<std::uint8_t> px(4 * 4, 255);
  std::vector<std::string> urls;
  for (int i = 0; i < 5; ++i) {
    urls.push_back("https://img/" + std::to_string(i) + ".jpg");
    ctx.load_texture(urls.back(), px.data(), 2, 2);
  }
  auto u = ctx.screen_ui();
  auto count = [&](std::vector<std::string> mosaic) {
    auto before = u.painter().vertex_count();
    w::paint_playlist_cover_corners(u, *app, std::nullopt, mosaic, Rect({0, 0}, {100, 100}), w::Radius(0));
    return u.painter().vertex_count() - before;
  };
  std::size_t one = count({urls[0]});
  EXPECT_EQ(count({urls[0], urls[1], urls[2]}), one);
  EXPECT_EQ(count(urls), 4 * one);
}

TEST_F(Covers, CardsOfARowTakeTheTallestHeight) {
  const char* two_lines = "Une description assez longue pour passer sur deux lignes au moins";
  float short_h = w::card_height(ctx.screen_ui(), 180, "Court");
  float tall_h = w::card_height(ctx.screen_ui(), 180, two_lines);
  EXPECT_GT(tall_h, short_h);
  float heights[3][2];
  for (int f = 0; f < 3; ++f) {
    auto u = ctx.screen_ui();
    auto row = u.child(Rect({0, 0}, {1000, 800}), "shelf");
    float y0 = row.cursor().y;
    w::card_cover(row, *app, std::nullopt, {}, "Mix 1", "Court", false, 180);
    heights[f][0] = row.cursor().y - y0;
    row.set_cursor({200, y0});
    w::card_cover(row, *app, std::nullopt, {}, "Mix 2", two_lines, false, 180);
    heights[f][1] = row.cursor().y - y0;
    ctx.end_frame();
    ctx.begin_frame();
  }
  EXPECT_FLOAT_EQ(heights[0][0], short_h);
  EXPECT_FLOAT_EQ(heights[0][1], tall_h);
  EXPECT_FLOAT_EQ(heights[1][0], tall_h);  // from the next frame on
  EXPECT_FLOAT_EQ(heights[2][0], tall_h);
}

}  // namespace

namespace {

models::Track timed(std::int64_t ms) {
  models::Track t;
  t.id = "t" + std::to_string(ms);
  t.durationMs = ms;
  return t;
}

TEST(Shelves, CardTexts) {
  models::Playlist p;
  EXPECT_EQ(w::home_playlist_subtitle(p), "0 titres");
  p.tracks = {timed(400), timed(599)};
  EXPECT_EQ(w::home_playlist_subtitle(p), "2 titres");  // 999 ms: no duration shown
  p.tracks = {timed(3599000)};
  EXPECT_EQ(w::home_playlist_subtitle(p), "1 titres • 59 min");
  p.tracks = {timed(1800000), timed(1860000)};
  EXPECT_EQ(w::home_playlist_subtitle(p), "2 titres • 1 h 1 min");

  models::Playlist q;
  q.trackCount = 1;
  EXPECT_EQ(w::profile_playlist_subtitle(q), "1 titre");
  q.trackCount = 0;
  q.tracks = {timed(1), timed(2), timed(3)};
  EXPECT_EQ(w::profile_playlist_subtitle(q), "3 titres");
  q.private_ = true;
  EXPECT_EQ(w::profile_playlist_subtitle(q), "Privée");

  models::DailyMix mix;
  EXPECT_EQ(w::mix_subtitle(mix), "0 titres");
  EXPECT_FALSE(w::mix_cover(mix));
  models::Track video;
  video.id = "dQw4w9WgXcQ";
  mix.tracks = {video};
  EXPECT_EQ(w::mix_cover(mix), "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg");
  mix.description = "Pour bien commencer";
  EXPECT_EQ(w::mix_subtitle(mix), "Pour bien commencer");
}

}  // namespace
