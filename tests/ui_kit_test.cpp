// The drawing kit's buttons, rows and menus and the small widgets: sizes, ids, colours by
// state, shared menu widths, scanline bands, slider values, number format. Widgets are driven
// through a headless context with a pointer fed frame by frame.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/fonts.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/slider.hpp"
#include "ui/widgets.hpp"

namespace {

using ui::Color;
using ui::FontId;
using ui::Vec2;

class Kit : public testing_support::ViewTest {
 public:
  Kit() { screen = {800, 600}; }
  void SetUp() override {
    ViewTest::SetUp();
    pal = a->appearance.palette;
  }
  void TearDown() override {
    theme::set_applied(pal);
    ViewTest::TearDown();
  }
  // What follows draws in the terminal look.
  void terminal_look() {
    theme::Palette term = pal;
    term.term = true;
    theme::set_applied(term);
  }
  // Draws `widget` on the screen in every frame from now on.
  void show(const std::function<void(ui::Ui&)>& widget) {
    draw = [widget](ui::Context& c) {
      ui::Ui u = c.screen_ui();
      widget(u);
    };
  }
  theme::Palette pal;
};

TEST_F(Kit, ButtonSizes) {
  auto u = ctx.screen_ui();
  ui::css::Btn b;
  b.label = "Écouter";
  b.pad = {16, 8};
  b.size = 14;
  FontId bold(14, ui::bold());
  float lw = ui::css::width(u, "Écouter", bold);
  EXPECT_EQ(b.measure(u), Vec2(lw + 32, 35));

  // Icon only: the font size, not a line, and no gap.
  ui::css::Btn i;
  i.icon = ui::fa_glyph("play");
  i.pad = {10, 6};
  i.size = 16;
  EXPECT_EQ(i.measure(u), Vec2(ui::css::icon_w(u, i.icon, 16) + 20, 16 + 12));

  // The gap between icon and label: a space for primary buttons, 8 for secondary ones.
  ui::css::Btn p = b;
  p.icon = ui::fa_glyph("play");
  float iw = ui::css::icon_w(u, p.icon, 14);
  EXPECT_FLOAT_EQ(p.measure(u).x, lw + iw + ui::css::width(u, " ", bold) + 32);
  for (float size : {12.0f, 20.0f}) {
    ui::css::Btn s = p;
    s.secondary = true;
    s.size = size;
    FontId semi(size, ui::FontFamily::named("semibold"));
    EXPECT_FLOAT_EQ(s.measure(u).x, ui::css::width(u, "Écouter", semi) + ui::css::icon_w(u, s.icon, size) + 8 + 32);
  }

  // Terminal look: upper case at 12 with letter spacing 1, two hairlines more each way.
  terminal_look();
  auto t = b.text();
  EXPECT_EQ(t.text, "ÉCOUTER");
  EXPECT_EQ(t.font.size, 12);
  EXPECT_EQ(t.spacing, 1);
  float uw = ui::css::galley(u, "ÉCOUTER", t.font, {255, 255, 255, 255}, 1, INFINITY)->rect.width();
  EXPECT_EQ(b.measure(u), Vec2(uw + 1 + 2 * 17, ui::css::line_h(u, t.font) + 2 * 9));
}

TEST_F(Kit, ButtonIdsFollowPositionAndSurviveScrolling) {
  auto u = ctx.screen_ui();
  ui::css::Btn b;
  b.label = "OK";
  ui::Rect r({10, 100}, {60, 130});
  auto a = ui::css::button_id(u, b, r);
  EXPECT_NE(a, ui::css::button_id(u, b, r.translate({100, 0})));
  EXPECT_NE(a, ui::css::button_id(u, b, r.translate({0, 40})));
  // The same button in a region scrolled by 250 points keeps its id.
  auto region = u.child(ui::Rect({0, 0}, {800, 600}), "page");
  auto scrolled = u.child(ui::Rect({0, -250}, {800, 600}), "page");
  EXPECT_EQ(ui::css::button_id(region, b, r), ui::css::button_id(scrolled, b, r.translate({0, -250})));
  // A NaN position does not break the id.
  EXPECT_EQ(ui::css::button_id(u, b, ui::Rect({NAN, NAN}, {1, 1})), ui::css::button_id(u, b, ui::Rect({0, 0}, {1, 1})));
}

TEST_F(Kit, ButtonColoursByState) {
  ui::css::Btn b;
  auto c = ui::css::button_colors(b, pal, false);
  EXPECT_EQ(c[0], pal.primary);
  EXPECT_EQ(c[1], Color(0, 0, 0, 255));
  EXPECT_EQ(ui::css::button_colors(b, pal, true)[0], pal.primary_hover);
  b.secondary = true;
  EXPECT_EQ(ui::css::button_colors(b, pal, true)[0], pal.surface_hover);
  b.colors = std::array<Color, 3>{Color::rgb(1, 2, 3), Color::rgb(4, 5, 6), Color::rgb(7, 8, 9)};
  EXPECT_EQ(ui::css::button_colors(b, pal, true), *b.colors);
  terminal_look();
  auto sq = ui::css::button_colors(b, pal, true);
  EXPECT_EQ(sq[0], Color::rgb(1, 2, 3));
  EXPECT_EQ(sq[2], pal.accent_text);
  b.colors.reset();
  b.secondary = false;
  EXPECT_EQ(ui::css::button_colors(b, pal, false)[0], Color(0, 0, 0, 0));
  EXPECT_EQ(ui::css::button_colors(b, pal, true)[1], pal.bg);
}

TEST_F(Kit, ButtonClickAndPillHover) {
  ui::css::Btn b;
  b.label = "Lire";
  ui::Vec2 inside(30, 20);
  bool clicked = false;
  show([&](ui::Ui& u) { clicked = b.at(u, pal, 10, 10).clicked || clicked; });
  click(inside);
  EXPECT_TRUE(clicked);

  // A pill under a click: hovered, never clicked.
  bool pill_clicked = false, pill_hovered = false;
  show([&](ui::Ui& u) {
    auto r = ui::widgets::pill(u, *a, "Nouveautés", false);
    pill_clicked = pill_clicked || r.clicked;
    pill_hovered = pill_hovered || r.hovered;
  });
  click(inside);
  EXPECT_TRUE(pill_hovered);
  EXPECT_FALSE(pill_clicked);
}

TEST_F(Kit, MenuRowsShareTheWidestWidth) {
  float widths[2][2];
  int drawn = 0;
  show([&](ui::Ui& u) {
    auto menu = u.child(ui::Rect({0, 0}, {800, 600}), "menu");
    float y0 = menu.cursor().y;
    ui::css::menu_row(menu, pal, ui::fa_glyph("play"), "Lire", 12, 10, 50, pal.text_secondary);
    widths[drawn][0] = menu.used_width();
    ui::css::menu_row(menu, pal, "", "Un libellé bien plus long que le premier", 12, 10, 50, pal.text_secondary);
    widths[drawn][1] = menu.used_width();
    EXPECT_FLOAT_EQ(menu.cursor().y - y0, 2 * (20 + ui::css::line_h(menu, FontId::proportional(14))));
    ++drawn;
  });
  frames(2);
  EXPECT_LT(widths[0][0], widths[0][1]);        // the first frame: each its own
  EXPECT_FLOAT_EQ(widths[1][0], widths[0][1]);  // then the widest for all
  // A narrow row is widened to the minimum.
  float narrow = 0;
  show([&](ui::Ui& u) {
    auto m = u.child(ui::Rect({0, 0}, {800, 600}), "other");
    ui::css::menu_row(m, pal, "", "x", 12, 10, 212, pal.error);
    narrow = m.used_width();
  });
  frame();
  EXPECT_FLOAT_EQ(narrow, 212);
}

TEST_F(Kit, HairlinesAndScanlines) {
  for (auto [ppp, want] : {std::pair{1.0f, 1.0f}, {1.5f, 1 / 1.5f}, {2.0f, 1.0f}, {0.5f, 2.0f}}) {
    auto c = ui::Context::headless({100, 100}, ppp);
    EXPECT_FLOAT_EQ(ui::css::hairline(c.screen_ui()), want) << ppp;
  }
  auto u = ctx.screen_ui();
  auto bands = ui::css::scanline_bands(u, ui::Rect({0, 0}, {50, 10}));
  std::vector<std::pair<float, float>> want = {{6, 8}, {2, 4}, {0, 0}};
  EXPECT_EQ(bands, want);
  auto before = u.painter().vertex_count();
  ui::css::scanlines(u, ui::Rect({0, 0}, {50, 10}));
  EXPECT_EQ(u.painter().vertex_count() - before, 12u);
}

TEST_F(Kit, NumberFormat) {
  struct Case {
    std::int64_t n;
    const char* want;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1\u202F000"},
               {100000, "100\u202F000"},
               {1234567, "1\u202F234\u202F567"},
               {-1000, "-1\u202F000"},
               {-999, "-999"},
               {INT64_MIN, "-9\u202F223\u202F372\u202F036\u202F854\u202F775\u202F808"},
               {INT64_MAX, "9\u202F223\u202F372\u202F036\u202F854\u202F775\u202F807"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ui::group_thousands(c.n), c.want) << c.n;
    EXPECT_EQ(ui::widgets::fr_num(c.n), c.want) << c.n;
  }
}

TEST_F(Kit, IconButtonHoverColour) {
  EXPECT_EQ(ui::widgets::brighten(Color::hex(0x9B9B9B)), Color::rgb(255, 255, 255));
  EXPECT_EQ(ui::widgets::brighten(Color::rgb(20, 40, 60)), Color::rgb(44, 88, 132));
  EXPECT_EQ(ui::widgets::brighten(Color{10, 10, 10, 100}).a, 220);
}

TEST_F(Kit, Sliders) {
  EXPECT_FLOAT_EQ(ui::kit::fraction(150, 100, 300), 0.25f);
  EXPECT_FLOAT_EQ(ui::kit::fraction(50, 100, 300), 0);
  EXPECT_FLOAT_EQ(ui::kit::fraction(500, 100, 300), 1);
  EXPECT_FLOAT_EQ(ui::kit::fraction(500, 100, 100), 0);

  ui::Rect r({100, 100}, {300, 120});
  ui::widgets::SliderResult res;
  // Out of range and untouched: no new value.
  show([&](ui::Ui& u) { res = ui::widgets::slider_at(u, *a, r, "seek", 1.2f, true); });
  frame(Vec2{700, 500});
  EXPECT_FALSE(res.value);
  EXPECT_FALSE(res.released);
  // A click without a drag: a new value and the release in the same frame.
  show([&](ui::Ui& u) { res = ui::widgets::slider_at(u, *a, r, "seek", 0.5f, true); });
  Vec2 at(150, 110);
  frame(at);
  frame(at, true);
  EXPECT_FALSE(res.value);  // pressed, not yet a click
  frame(at);
  ASSERT_TRUE(res.value);
  EXPECT_FLOAT_EQ(*res.value, 0.25f);
  EXPECT_TRUE(res.released);
  // The secondary button neither sets a value nor releases.
  for (bool down : {true, false}) {
    frame(at, false, down);
    EXPECT_FALSE(res.value);
    EXPECT_FALSE(res.released);
  }
}

TEST_F(Kit, ADragLastsUntilItsRelease) {
  const ui::Rect r({100, 100}, {300, 120});
  ui::widgets::SliderResult res;
  show([&](ui::Ui& u) { res = ui::widgets::slider_at(u, *a, r, "drag", 0.5f, false); });
  frame(Vec2{150, 110});
  frame(Vec2{150, 110}, true);
  for (float x = 160; x <= 250; x += 10) {
    frame(Vec2{x, 110}, true);
    ASSERT_TRUE(res.response.dragged) << x;  // every frame of the gesture, not only its first
    ASSERT_TRUE(res.value);
    EXPECT_FLOAT_EQ(*res.value, (x - 100) / 200);
    EXPECT_FALSE(res.released);
  }
  frame(Vec2{250, 110});
  EXPECT_TRUE(res.released);
}

TEST_F(Kit, ChipSize) {
  auto u = ctx.screen_ui();
  FontId f = FontId::named(13, "medium");
  EXPECT_EQ(ui::widgets::chip_size(u, "Rock"), Vec2(ui::css::width(u, "Rock", f) + 28, ui::css::line_h(u, f) + 12));
  terminal_look();
  EXPECT_EQ(ui::widgets::chip_size(u, "Rock"), Vec2(ui::css::width(u, "Rock", f) + 30, ui::css::line_h(u, f) + 14));
}

TEST_F(Kit, ATextFieldShowsWhatItsCallerKeptOfTheTyping) {
  // The caller drops letters and empties a lone "0": what it dropped is gone from the field
  // before the next key is typed.
  const ui::Rect r({10, 10}, {210, 40});
  std::string text;
  show([&](ui::Ui& u) {
    u.text_edit(r, "digits", text, ui::TextEditOptions{});
    std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
    if (text == "0") text.clear();
  });
  click(r.center());
  for (const char* key : {"0", "7", "a", "2"}) type(key);
  EXPECT_EQ(text, "72");
}

// The square look takes every radius away, whatever its type; the rounded looks keep it.
TEST_F(Kit, CornersFollowTheSquareLook) {
  theme::Palette square = pal;
  square.term = true;
  theme::set_applied(square);
  EXPECT_TRUE(ui::kit::square());
  EXPECT_EQ(ui::kit::corner(8), 0);
  EXPECT_EQ(ui::kit::corner(12.5f), 0.0f);
  theme::Palette round = pal;
  round.term = false;
  theme::set_applied(round);
  EXPECT_FALSE(ui::kit::square());
  EXPECT_EQ(ui::kit::corner(8), 8);
  EXPECT_EQ(ui::kit::corner(12.5f), 12.5f);
}

// Every channel blends, alpha included: opaque colours stay opaque, a blend with transparency
// fades the premultiplied colour, and the weights are rounded, not cut.
TEST(Colour, MixBlendsEveryChannel) {
  const struct {
    Color a, b;
    float wa;
    Color out;
  } cases[] = {
      {Color::hex(0xFFFFFF), Color::hex(0x000000), 0.25f, Color{64, 64, 64, 255}},
      {Color::hex(0xFF0000), Color::transparent(), 0.7f, Color{179, 0, 0, 179}},
      {Color::hex(0x102030), Color::hex(0xF0E0D0), 1.0f, Color::hex(0x102030)},
      {Color::hex(0x102030), Color::hex(0xF0E0D0), 0.0f, Color::hex(0xF0E0D0)},
      {Color::hex(0x010101), Color::hex(0x000000), 0.5f, Color{1, 1, 1, 255}},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::kit::mix(c.a, c.b, c.wa), c.out) << c.wa;
}

}  // namespace
