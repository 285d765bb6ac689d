// The text layout kit against the real fonts: metrics table, ellipsis cut, wrapping rules,
// paragraphs and block heights. JetBrains Mono (carried in the program, every advance 0.6 em)
// makes the widths exact: at size 10 each character is 6 points wide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/fonts.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/gui/probe.hpp"

namespace {

using ui::FontId;
using Lines = std::vector<std::string>;

std::size_t ImDrawListVertexCount(const ui::Ui& ui) { return ui.painter().vertex_count(); }

class Css : public ::testing::Test {
 protected:
  static ui::Context make(float ppp) {
    auto ctx = ui::Context::headless({800, 600}, ppp);
    ui::install_fonts(ctx);
    return ctx;
  }
  ui::Context ctx = make(1);
  ui::Ui ui = ctx.screen_ui();
  FontId mono = FontId::named(10, "jb-mono");
  std::string text_of(const ui::GalleyPtr& g) { return g->text; }
};

TEST_F(Css, AscentAndLineHeightTable) {
  struct Case {
    float ppp;
    FontId font;
    bool square;
    float ascent, line_h;
  } cases[] = {
      {1, FontId::proportional(14), false, 15, 19},
      {1, FontId::proportional(12), false, 13, 16},
      {1, FontId::proportional(13), false, 14, 17},
      {2, FontId::proportional(14), false, 15, 18.5f},
      {1, FontId::named(14, "jb-mono"), false, 14, 18},
      {1, FontId::named(14, "jb-mono-bold"), false, 14, 18},
      {1, FontId::named(14, "consolas"), false, 12, 17},
      {1, FontId::named(14, "bold"), false, 15, 19},     // shorter than 7 bytes: default factors
      {1, FontId::named(14, "jb-mon"), false, 15, 19},
      {1, FontId::proportional(14), true, 14, 18},       // terminal look
      {1, FontId::named(14, "consolas"), true, 12, 17},
  };
  for (const auto& c : cases) {
    auto cx = ui::Context::headless({100, 100}, c.ppp);
    auto u = cx.screen_ui();
    theme::Palette look;
    look.term = c.square;
    theme::set_applied(look);
    EXPECT_FLOAT_EQ(ui::css::ascent(u, c.font), c.ascent) << c.font.size << " " << c.font.family.name;
    EXPECT_FLOAT_EQ(ui::css::line_h(u, c.font), c.line_h) << c.font.size << " " << c.font.family.name;
  }
  theme::set_applied(theme::Palette{});
}

TEST_F(Css, MonospaceWidthsAreExact) {
  EXPECT_FLOAT_EQ(ui::css::width(ui, "abcdefghij", mono), 60);
  EXPECT_FLOAT_EQ(ui::css::width(ui, "", mono), 0);
  EXPECT_FLOAT_EQ(ui::css::width(ui, "…", mono), 6);
}

TEST_F(Css, GalleyEllipsisCut) {
  ui::Color c{255, 255, 255, 255};
  EXPECT_EQ(text_of(ui::css::galley(ui, "abcdefghij", mono, c, 0, INFINITY)), "abcdefghij");
  EXPECT_EQ(text_of(ui::css::galley(ui, "abcdefghij", mono, c, 0, NAN)), "abcdefghij");
  // 0.04 points too narrow still fits.
  EXPECT_EQ(text_of(ui::css::galley(ui, "abcdefghij", mono, c, 0, 59.96f)), "abcdefghij");
  // Twice too wide: the longest prefix that leaves room for the ellipsis.
  auto g = ui::css::galley(ui, "abcdefghij", mono, c, 0, 30);
  EXPECT_EQ(text_of(g), "abcd…");
  EXPECT_FLOAT_EQ(g->rect.width(), 30);
  // A cut just after a space keeps the space.
  EXPECT_EQ(text_of(ui::css::galley(ui, "ab cdefgh", mono, c, 0, 24)), "ab …");
  // Letter spacing counts in the glyph positions.
  EXPECT_EQ(text_of(ui::css::galley(ui, "abcdefghij", mono, c, 2, 40)), "abcd…");
  // Nothing fits: the ellipsis alone.
  EXPECT_EQ(text_of(ui::css::galley(ui, "abcdefghij", mono, c, 0, 3)), "…");
}

TEST_F(Css, WrapTable) {
  struct Case {
    const char* text;
    float w;
    Lines want;
  } cases[] = {
      {"", 100, {""}},
      {"hello world", 36, {"hello", "world"}},
      {"hello world", 66, {"hello world"}},
      {"ab\n", 100, {"ab", ""}},
      {"ab\n\ncd", 100, {"ab", "", "cd"}},
      {"a\rb", 100, {"a\rb"}},                          // a carriage return is a character
      {"well-known", 36, {"well-", "known"}},          // hyphen before a letter stays on the line
      {"1234-5678", 36, {"1234-5", "678"}},            // never before a digit
      {"abcdefghijkl", 30, {"abcde", "fghij", "kl"}},  // no opportunity: cut at the overflow
      {"extraordinary", 6, {"e", "x", "t", "r", "a", "o", "r", "d", "i", "n", "a", "r", "y"}},
      {"ab     cd", 18, {"ab", "cd"}},                  // trailing spaces removed
      {"   ab cd", 30, {"   ab", "cd"}},                // leading spaces of a piece stay
      {"aaa bbb ccc", 36, {"aaa", "bbb", "ccc"}},
      {"aaa bbb ccc", 42, {"aaa bbb", "ccc"}},        // the last opportunity of the line wins
      {"xy abcdefgh z", 35, {"xy", "abcde", "fgh z"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::css::wrap_lines(ui, c.text, mono, c.w), c.want) << '"' << c.text << "\" at " << c.w;
}

// A title shrinks to the largest whole size at which it takes one line, not below the floor;
// at the floor it wraps between its words.
TEST_F(Css, ShrinkToFitThenWrap) {
  const FontId big = FontId::named(20, "jb-mono");  // 12 points a character
  struct Case {
    const char* text;
    float w, floor, want;
  } cases[] = {
      {"abcdefghij", 130, 10, 20},   // fits at its own size
      {"abcdefghij", 120, 10, 20},   // exactly
      {"abcdefghij", 90, 10, 15},    // 6 × 15 = 90: just fits
      {"abcdefghij", 89, 10, 14},    // a whole size, never a fraction
      {"abcdefghij", 30, 10, 10},    // held at the floor
      {"abcdefghij", 30, 25, 20},    // a floor above the size leaves it be
  };
  for (const auto& c : cases) {
    const FontId f = ui::css::shrink_to_fit(ui, c.text, big, c.floor, c.w);
    EXPECT_FLOAT_EQ(f.size, c.want) << c.text << " in " << c.w;
    EXPECT_EQ(f.family, big.family);
  }
  // Too wide at the floor: the words go onto lines of their own, none cut.
  const FontId at_floor = ui::css::shrink_to_fit(ui, "camille dubois", big, 10, 60);
  EXPECT_FLOAT_EQ(at_floor.size, 10);
  EXPECT_EQ(ui::css::wrap_lines(ui, "camille dubois", at_floor, 60), (Lines{"camille", "dubois"}));
}

TEST_F(Css, WrapCjk) {
  // Whatever face draws the ideographs, the breaks follow the measured advances.
  FontId f = FontId::proportional(14);
  float two = ui::css::width(ui, "日本", f);
  EXPECT_EQ(ui::css::wrap_lines(ui, "日本語", f, two), (Lines{"日本", "語"}));
  // Between an ideograph and a Latin letter there is no opportunity.
  float mixed = ui::css::width(ui, "日a", f);
  EXPECT_EQ(ui::css::wrap_lines(ui, "日ab", f, mixed), (Lines{"日a", "b"}));
  // Kana and Hangul break too.
  float kana = ui::css::width(ui, "かな", f);
  EXPECT_EQ(ui::css::wrap_lines(ui, "かなカナ", f, kana), (Lines{"かな", "カナ"}));
  float hangul = ui::css::width(ui, "한국", f);
  EXPECT_EQ(ui::css::wrap_lines(ui, "한국어", f, hangul), (Lines{"한국", "어"}));
}

// What the toolkit records beside each painted line, for the layout check: a line cut inside a
// word is marked, and so is whether that word alone is wider than the line.
TEST_F(Css, AParagraphMarksTheLinesItCutsInsideAWord) {
  ui::Context c = make(1);
  c.record_texts(true);
  c.end_frame();
  c.begin_frame();
  ui::Ui u = c.screen_ui();
  ui::css::paragraph(u, mono, {255, 255, 255, 255}, "aaa bbbbbbbb cc", 10, 0, 0, 30, 12, true);
  c.end_frame();
  c.begin_frame();
  const auto& texts = c.drawn_texts();
  const auto& layouts = ui::drawn_layouts(c);
  ASSERT_EQ(texts.size(), 4u);
  const struct {
    const char* line;
    bool split, wide;
  } want[] = {{"aaa", false, false}, {"bbbbb", true, true}, {"bbb", false, false}, {"cc", false, false}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(texts[i].text, want[i].line);
    EXPECT_EQ(layouts[i].split_word, want[i].split) << want[i].line;
    EXPECT_EQ(layouts[i].word_wider_than_line, want[i].wide) << want[i].line;
  }
}

TEST_F(Css, ParagraphHeights) {
  float lh = 20;
  const char* five = "aaa bbb ccc ddd eee";  // 5 lines at 18 points
  EXPECT_EQ(ui::css::wrap_lines(ui, five, mono, 18).size(), 5u);
  EXPECT_FLOAT_EQ(ui::css::paragraph(ui, mono, {255, 255, 255, 255}, five, 2, 0, 0, 18, lh, true), 2 * lh);
  EXPECT_FLOAT_EQ(ui::css::paragraph(ui, mono, {255, 255, 255, 255}, five, 2, 0, 0, 18, lh, false), 2 * lh);
  EXPECT_FLOAT_EQ(ui::css::paragraph(ui, mono, {255, 255, 255, 255}, five, 0, 0, 0, 18, lh, true), lh);
  EXPECT_FLOAT_EQ(ui::css::paragraph(ui, mono, {255, 255, 255, 255}, five, 9, 0, 0, 18, lh, false), 5 * lh);
}

TEST_F(Css, ParagraphPaintsOnlyWhenAsked) {
  auto count = [&] { return ImDrawListVertexCount(ui); };
  auto before = count();
  ui::css::paragraph(ui, mono, {255, 255, 255, 255}, "aaa bbb", 3, 0, 0, 100, 20, false);
  EXPECT_EQ(count(), before);
  ui::css::paragraph(ui, mono, {255, 255, 255, 255}, "aaa bbb", 3, 0, 0, 100, 20, true);
  EXPECT_GT(count(), before);
}

TEST_F(Css, BlockTextStopsAtAHundredLines) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += "line\n";
  text.pop_back();
  float lh = ui::css::line_h(ui, mono);
  float y0 = ui.cursor().y;
  EXPECT_FLOAT_EQ(ui::css::block_text(ui, mono, {255, 255, 255, 255}, text), 100 * lh);
  EXPECT_FLOAT_EQ(ui.cursor().y - y0, 100 * lh);
  EXPECT_FLOAT_EQ(ui::css::block_text(ui, mono, {255, 255, 255, 255}, "a\nb", 30.0f), 60);
}

TEST_F(Css, PutOfEmptyTextPaintsNothing) {
  auto before = ImDrawListVertexCount(ui);
  auto g = ui::css::galley(ui, "", mono, {255, 255, 255, 255}, 0, INFINITY);
  ui::Rect r = ui::css::put(ui, mono, g, {255, 255, 255, 255}, 10, 20, 30);
  EXPECT_EQ(ImDrawListVertexCount(ui), before);
  EXPECT_EQ(r, ui::Rect({10, 20}, {10, 50}));
}

TEST_F(Css, PutSnapsTheBaselineToAPixel) {
  for (float ppp : {1.0f, 1.5f, 2.0f}) {
    auto cx = make(ppp);
    auto u = cx.screen_ui();
    auto font = FontId::proportional(13);
    auto g = ui::css::galley(u, "Hg", font, {255, 255, 255, 255}, 0, INFINITY);
    ui::Vec2 top = ui::css::block_top(u, font, *g, 3.3f, 7.77f, 31);
    float baseline = (top.y + g->first_baseline()) * ppp;
    EXPECT_NEAR(baseline, std::round(baseline), 1e-3) << ppp;
  }
}

TEST_F(Css, IconFamilies) {
  EXPECT_EQ(ui::css::icon_family("\uF8FF"), ui::FontFamily::named("icons-regular"));
  EXPECT_EQ(ui::css::icon_family("\uF091"), ui::FontFamily::named("icons"));
  EXPECT_EQ(ui::css::icon_family(""), ui::FontFamily::named("icons"));
  auto before = ImDrawListVertexCount(ui);
  ui::css::icon(ui, "", {255, 255, 255, 255}, 50, 50, 16);
  EXPECT_EQ(ImDrawListVertexCount(ui), before);
  ui::css::icon(ui, ui::fa_glyph("trophy"), {255, 255, 255, 255}, 50, 50, 16);
  EXPECT_GT(ImDrawListVertexCount(ui), before);
  EXPECT_GT(ui::css::icon_w(ui, ui::fa_glyph("trophy"), 16), 8);
  EXPECT_FLOAT_EQ(ui::css::icon_left(ui, ui::fa_glyph("heart"), {255, 255, 255, 255}, 0, 50, 16),
                  ui::css::icon_w(ui, ui::fa_glyph("heart"), 16));
}

}  // namespace
