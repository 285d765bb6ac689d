// Lyric lines laid out into pieces and painted with their highlight, in a headless context.
#include <gtest/gtest.h>

#include "support/test_env.hpp"
#include "theme/fonts.hpp"
#include "ui/css.hpp"
#include "ui/lyrics.hpp"

namespace {

using ui::lyrics::LyricProgress;
using ui::lyrics::Piece;

// Each tuple is one syllable's text, start and end, kept in the order given; `space` stays true
// unless the next word must touch this one.
models::LyricWord word(std::vector<std::tuple<std::string, double, double>> parts, bool space = true) {
  models::LyricWord w;
  for (auto& [t, s, e] : parts) w.parts.push_back({t, s, e});
  w.space_after = space;
  return w;
}

class Lyrics : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    theme::install_fonts(ctx);
    // The open frame is closed and another begun after the fonts are installed, so each test
    // measures and paints in a frame that started with them.
    ctx.end_frame();
    ctx.begin_frame();
  }
  ui::Context ctx = ui::Context::headless({800, 600}, 1);
  const ui::FontId font = ui::FontId::proportional(20);
};

TEST_F(Lyrics, LinesWithoutWordsWrapAsTheKitDoes) {
  const ui::Ui u = ctx.screen_ui();
  const std::string text = "Sous le ciel de Paris s'envole une chanson, hum hum";
  // With no words given, the rows come from `text`, at the same 180 width as the kit's wrap below.
  const auto laid = ui::lyrics::lay(u, text, {}, 180, font);
  const auto lines = ui::css::wrap_lines(u, text, font, 180);
  // Must stop the test on a mismatch, since the loop indexes `laid.rows` by the kit's line count.
  ASSERT_EQ(laid.rows.size(), lines.size());
  ASSERT_GT(lines.size(), 1u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(laid.rows[i].size(), 1u);
    EXPECT_EQ(laid.rows[i][0].text, lines[i]);
    EXPECT_EQ(laid.rows[i][0].x, 0);
  }
  EXPECT_FALSE(laid.timed);
}

TEST_F(Lyrics, WordsStayWholeAndSpacesFollowTheirFlags) {
  const ui::Ui u = ctx.screen_ui();
  const float w_ab = ui::css::width(u, "ab", font);
  // Two syllables of one word, then a word glued to it, then a word too long for any row.
  const auto laid = ui::lyrics::lay(
      u, "", {word({{"a", 1, 1.2}, {"b", 1.2, 1.5}}, false), word({{"cd", 1.5, 2}}), word({{"anticonstitutionnellement", 2, 3}})},
      60, font);
  ASSERT_TRUE(laid.timed);
  // Pieces are syllables, not words: "a", "b" and "cd" share the first row, and the long word
  // moves to the second.
  ASSERT_EQ(laid.rows.size(), 2u);
  ASSERT_EQ(laid.rows[0].size(), 3u);
  EXPECT_EQ(laid.rows[0][1].x, laid.rows[0][0].w);                  // syllables touch
  EXPECT_EQ(laid.rows[0][2].x, laid.rows[0][0].w + laid.rows[0][1].w);  // no space flag: touching
  // "ab" measured as one string may differ slightly from "a" plus "b", hence the tolerance.
  EXPECT_NEAR(laid.rows[0][2].x, w_ab, 1.0);
  ASSERT_EQ(laid.rows[1].size(), 1u);  // alone on its row, overflowing it
  EXPECT_GT(laid.rows[1][0].w, 60);
}

TEST(LyricProgressOf, Table) {
  // Sung from 10 to 12, so time 11 gives (11 - 10) / (12 - 10) = 0.5, while 9 and 13 are held to 0
  // and 1.
  const Piece p{"x", 10, 12, 0, 5, {}};
  // Start equals end, so there is no duration to divide by.
  const Piece instant{"y", 10, 10, 0, 5, {}};
  EXPECT_EQ(LyricProgress::unsung().of(p, true), 0);
  EXPECT_EQ(LyricProgress::sung().of(p, true), 1);
  EXPECT_EQ(LyricProgress::fraction(0.5f).of(p, true), 0.5f);
  EXPECT_EQ(LyricProgress::time(11).of(p, true), 0.5f);
  EXPECT_EQ(LyricProgress::time(9).of(p, true), 0);
  EXPECT_EQ(LyricProgress::time(13).of(p, true), 1);
  EXPECT_EQ(LyricProgress::time(0).of(p, false), 1);  // untimed lines count as sung
  EXPECT_EQ(LyricProgress::time(9.9999).of(instant, true), 0);
  EXPECT_EQ(LyricProgress::time(10.001).of(instant, true), 1);  // one step at its start
}

TEST_F(Lyrics, PaintingDrawsEachColourOnlyWhereItShows) {
  ui::Ui u = ctx.screen_ui();
  const auto laid = ui::lyrics::lay(u, "", {word({{"la", 0, 1}}), word({{"vie", 1, 2}})}, 400, font);
  ui::lyrics::LyricStyle style{font, 28, 1, {150, 150, 150, 255}, {255, 255, 255, 255}};
  // Vertices pile up in the painter over the test, so each call returns only what its own paint
  // added.
  auto drawn = [&](LyricProgress p, float scale = 1) {
    style.scale = scale;
    const std::size_t before = u.painter().vertex_count();
    ui::lyrics::paint(u, u.painter(), laid, style, p, 10, 10);
    return u.painter().vertex_count() - before;
  };
  const std::size_t one = drawn(LyricProgress::unsung());
  EXPECT_GT(one, 0u);
  EXPECT_EQ(drawn(LyricProgress::sung()), one);
  EXPECT_EQ(drawn(LyricProgress::fraction(0.5f)), 2 * one);  // both colours, the sung one clipped
  // At 1.5 "la" (0 to 1) is over and drawn once, while "vie" (1 to 2) is halfway and drawn twice,
  // so the count falls strictly between `one` and `2 * one`.
  const std::size_t half = drawn(LyricProgress::time(1.5));  // "la" sung, "vie" in both colours
  EXPECT_GT(half, one);
  EXPECT_LT(half, 2 * one);
  EXPECT_GT(drawn(LyricProgress::sung(), 1.2f), 0u);
  ui::Painter faded = u.painter();
  faded.set_opacity(0);
  const std::size_t before = u.painter().vertex_count();
  ui::lyrics::paint(u, faded, laid, style, LyricProgress::sung(), 10, 10);
  // At zero opacity no vertices may be added, not even transparent ones.
  EXPECT_EQ(u.painter().vertex_count(), before);
}

}  // namespace
