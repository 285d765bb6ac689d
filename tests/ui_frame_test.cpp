// The frame's geometry, the shortcuts table, the small surfaces' text rules, the close-time
// geometry save and the debugging variables' readers.
#include <gtest/gtest.h>

#include <cmath>

#include "base/imaging.hpp"
#include "support/test_env.hpp"
#include "base/textutil.hpp"
#include "ui/widgets.hpp"
#include "ui/frame/debug.hpp"
#include "ui/frame.hpp"
#include "ui/frame/mod.hpp"
#include "ui/frame/overlays.hpp"
#include "ui/pages.hpp"
#include "ui/frame/shortcuts.hpp"
#include "ui/frame/sidebar.hpp"
#include "ui/frame/topbar.hpp"

using namespace testing_support;
using Kind = app::Page::Kind;

namespace {

// The origin is at zero, so the right and bottom edges in the expected rectangles can be read
// directly against the window's size.
ui::Rect window(float w, float h) { return ui::Rect({0, 0}, {w, h}); }

TEST(FrameLayout, SidebarCollapsesBelowTheBreakpointAndClampsItsWidth) {
  ui::FrameInputs in;
  in.sidebar_width = 300;
  // 1100 is the first width that keeps the sidebar open. One unit less collapses it to 72,
  // whatever width was saved.
  auto l = ui::frame_layout(window(1099, 800), in);
  EXPECT_TRUE(l.collapsed);
  EXPECT_EQ(l.sw, 72);
  l = ui::frame_layout(window(1100, 800), in);
  EXPECT_FALSE(l.collapsed);
  EXPECT_EQ(l.sw, 300);
  in.sidebar_collapsed = true;
  // The user's own choice to collapse holds in a wide window too, and also overrides the saved
  // width.
  EXPECT_EQ(ui::frame_layout(window(1400, 800), in).sw, 72);
  in.sidebar_collapsed = false;
  in.sidebar_width = 100;
  // A saved width outside 220 to 440 is brought to the nearer limit, so 100 gives 220 and 900
  // gives 440.
  EXPECT_EQ(ui::frame_layout(window(1400, 800), in).sw, 220);
  in.sidebar_width = 900;
  EXPECT_EQ(ui::frame_layout(window(1400, 800), in).sw, 440);
}

TEST(FrameLayout, RegionsAndTheRightColumn) {
  ui::FrameInputs in;
  in.sidebar_width = 300;
  in.right_panel = app::RightPanel::Queue;  // the queue floats: no column
  auto l = ui::frame_layout(window(1400, 900), in);
  EXPECT_FALSE(l.right);
  // The player takes the bottom 90, so everything above ends at 900 - 90 = 810. The page starts at
  // the sidebar's edge and keeps a margin of 8 at the top and right; the top bar is the page's
  // first 64.
  EXPECT_EQ(l.page, ui::Rect({300, 8}, {1392, 810}));
  EXPECT_EQ(l.sidebar, ui::Rect({0, 0}, {300, 810}));
  EXPECT_EQ(l.player, ui::Rect({0, 810}, {1400, 900}));
  EXPECT_EQ(l.topbar, ui::Rect({300, 8}, {1392, 72}));
  for (app::RightPanel panel : {app::RightPanel::NowPlaying, app::RightPanel::Devices}) {
    in.right_panel = panel;
    l = ui::frame_layout(window(1400, 900), in);
    ASSERT_TRUE(l.right);
    // The column is 340 wide: 1400 - 340 = 1060. The page keeps its margin of 8 beside it and so
    // ends at 1400 - 348 = 1052.
    EXPECT_EQ(*l.right, ui::Rect({1060, 0}, {1400, 810}));
    EXPECT_EQ(l.page.max.x, 1400 - 348);
  }
}

// The bar is its content plus 24, with the content at least 40 high. The search pill is 50 high
// once there is a query, giving 74; an empty query falls to the minimum and gives 64. Home stays
// at 64 even with a query, and the square style adds 1 at a pixel size of 1.
TEST(FrameLayout, TopBarHeight) {
  struct Case {
    Kind page;
    bool empty;
    bool square;
    float px;
    float h;
  } cases[] = {
      {Kind::Search, true, false, 1, 64},     {Kind::Search, false, false, 1, 74},
      {Kind::Album, false, false, 1, 74},     {Kind::Home, false, false, 1, 64},
      {Kind::Search, false, true, 1, 75},     {Kind::Home, true, true, 1, 65},
      {Kind::Search, true, false, 2.f / 3, 64},  // max(…, 40) + 24 holds below 1 px
  };
  for (const auto& c : cases) {
    ui::FrameInputs in;
    in.page = c.page;
    in.query_empty = c.empty;
    in.square = c.square;
    in.one_px = c.px;
    EXPECT_NEAR(ui::frame_layout(window(1400, 900), in).h, c.h, 1e-4)
        << app::Page::name(c.page) << c.empty << c.square;
  }
}

// These strings key each page's scroll position, so two playlists or albums need different ids.
// Quotes inside an album id are escaped, and the flag separates the podcast list from an open
// podcast.
TEST(Pages, ScrollIds) {
  EXPECT_EQ(ui::pages::scroll_id(app::Page(Kind::Home), false), "home");
  EXPECT_EQ(ui::pages::scroll_id(app::Page(Kind::Liked), false), "Liked");
  EXPECT_EQ(ui::pages::scroll_id(app::Page::playlist("42"), false), "Playlist(\"42\")");
  EXPECT_EQ(ui::pages::scroll_id(app::Page::album("a\"b"), false), "Album(\"a\\\"b\")");
  EXPECT_EQ(ui::pages::scroll_id(app::Page::profile("zoé"), false), "profile-zoé");
  EXPECT_EQ(ui::pages::scroll_id(app::Page(Kind::Podcasts), false), "podcasts");
  EXPECT_EQ(ui::pages::scroll_id(app::Page(Kind::Podcasts), true), "podcast-detail");
  EXPECT_EQ(ui::pages::scroll_id(app::Page(Kind::Support), false), "");
  EXPECT_EQ(ui::pages::scroll_id(app::Page(Kind::Admin), false), "");
}

// ---- shortcuts

ui::KeyEvent press(ui::Key k, bool ctrl = false, bool alt = false, bool shift = false,
                   bool repeat = false) {
  // Builds a key-down event; repeat marks one produced by holding the key.
  ui::KeyEvent e;
  e.key = k;
  e.pressed = true;
  e.repeat = repeat;
  e.modifiers = ui::Modifiers{.ctrl = ctrl, .shift = shift, .alt = alt};
  return e;
}

// Each case checks both the action and what is left in the input, since an event that is not
// consumed stays available to other readers. Space in a text field is left there to be typed,
// while Ctrl+K works even in a field.
TEST(Shortcuts, Table) {
  using ui::Key;
  struct Case {
    const char* what;
    std::vector<ui::KeyEvent> keys;
    bool wants_keyboard;
    ui::Shortcuts want;
    std::size_t left;  // events still in the input afterwards
  } cases[] = {
      {"space", {press(Key::Space)}, false, {.play_pause = true}, 0},
      {"space in a field", {press(Key::Space)}, true, {}, 1},
      {"alt+space", {press(Key::Space, false, true)}, false, {.play_pause = true}, 0},
      {"ctrl+space", {press(Key::Space, true)}, false, {}, 1},
      {"alt+left", {press(Key::ArrowLeft, false, true)}, false, {.back = true}, 0},
      {"alt+right", {press(Key::ArrowRight, false, true)}, false, {.forward = true}, 0},
      {"ctrl+alt+left", {press(Key::ArrowLeft, true, true)}, false, {.previous = true}, 0},
      {"ctrl+right", {press(Key::ArrowRight, true)}, false, {.next = true}, 0},
      {"ctrl+shift+up", {press(Key::ArrowUp, true, false, true)}, false, {.volume_up = true}, 0},
      {"ctrl+up repeated", {press(Key::ArrowUp, true), press(Key::ArrowUp, true, false, false, true)},
       false, {.volume_up = true}, 0},
      {"ctrl+down", {press(Key::ArrowDown, true)}, false, {.volume_down = true}, 0},
      {"ctrl+f and ctrl+k", {press(Key::F, true), press(Key::K, true)}, false, {.search = true}, 1},
      {"ctrl+k", {press(Key::K, true)}, true, {.search = true}, 0},
      {"plain left", {press(Key::ArrowLeft)}, false, {}, 1},
      {"plain f", {press(Key::F)}, false, {}, 1},
  };
  // read_shortcuts removes the events it uses, so each case gets its own input. With Ctrl+F and
  // Ctrl+K together, the first satisfies the search and the second stays; a held Ctrl+Up loses
  // both events but gives one volume step.
  for (const auto& c : cases) {
    ui::InputState in;
    in.key_events = c.keys;
    EXPECT_EQ(ui::read_shortcuts(in, c.wants_keyboard), c.want) << c.what;
    EXPECT_EQ(in.key_events.size(), c.left) << c.what;
  }
}

TEST(Shortcuts, SideButtonsLookWithoutConsuming) {
  ui::InputState in;
  // The array is indexed by the button's enum value, hence the cast.
  in.buttons_pressed[static_cast<int>(ui::PointerButton::Extra1)] = true;
  auto s = ui::read_shortcuts(in, true);  // a field has the focus: the button still works
  EXPECT_TRUE(s.back);
  EXPECT_FALSE(s.forward);
  in = {};
  in.buttons_pressed[static_cast<int>(ui::PointerButton::Extra2)] = true;
  EXPECT_TRUE(ui::read_shortcuts(in, false).forward);
  // Unlike key events, the button press is still there after being read.
  EXPECT_TRUE(in.pointer_pressed(ui::PointerButton::Extra2));
}

// ---- small surfaces, top bar and sidebar rules

TEST(Suggestions, BoldSplit) {
  // cut is a byte offset into the suggestion, where the typed part ends and the bold rest begins:
  // "daft" gives 4. No value means there is no usable prefix to split at.
  struct Case {
    const char* query;
    const char* suggestion;
    std::optional<std::size_t> cut;
  } cases[] = {
      {"Daft", "daft punk", 4},
      {"  Daft ", "daft punk", 4},        // the query is trimmed
      {"é", "Étoile", 2},                  // É and é are both two bytes
      {"punk", "daft punk", std::nullopt},  // not a prefix
      {"daft punk", "daft punk", 9},        // all regular, nothing bold
      {"", "daft punk", std::nullopt},
      {"i", "İstanbul", std::nullopt},       // İ lower-cases to i + a combining dot: the cut falls inside İ
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::suggestion_split(c.query, c.suggestion), c.cut) << c.query << " / " << c.suggestion;
}

TEST(UpdateCard, AtMostFourLines) {
  std::vector<std::string> six = {"a", "b", "c", "d", "e", "f"};
  // The ellipsis goes on the fourth line only when lines were dropped; exactly four lines come
  // back unchanged.
  EXPECT_EQ(ui::card_lines(six), (std::vector<std::string>{"a", "b", "c", "d…"}));
  std::vector<std::string> four = {"a", "b", "c", "d"};
  EXPECT_EQ(ui::card_lines(four), four);
}

TEST(TopBar, PillAvatarBadgeAndCoins) {
  // A measured text width of 170 gives 2 + 58 + 170 = 230 with an empty query, and 42 more once
  // there is one. The two heights below are the ones that set the top bar's height.
  EXPECT_NEAR(ui::search_pill_size(1, true, 170).x, 2 + 58 + 170, 1e-3);
  EXPECT_NEAR(ui::search_pill_size(1, false, 170).x, 2 + 58 + 170 + 42, 1e-3);
  EXPECT_EQ(ui::search_pill_size(1, true, 170).y, 36);
  EXPECT_EQ(ui::search_pill_size(1, false, 170).y, 50);
  // Upper-casing can lengthen the text: ß becomes two letters, so an initial is not always one
  // character.
  EXPECT_EQ(ui::avatar_initial("ßeta"), "SS");
  EXPECT_EQ(ui::avatar_initial("élise"), "É");
  EXPECT_EQ(ui::avatar_initial(""), "");
  EXPECT_EQ(ui::badge_width(3), 16);
  EXPECT_EQ(ui::badge_width(20), 28);
  // Digits are grouped in threes from the right with a narrow no-break space, so a number cannot
  // be broken across lines.
  EXPECT_EQ(ui::widgets::fr_num(12345), "12\u202F345");
  EXPECT_EQ(ui::widgets::fr_num(999), "999");
  EXPECT_EQ(ui::widgets::fr_num(1234567), "1\u202F234\u202F567");
  EXPECT_EQ(ui::widgets::fr_num(0), "0");
}

TEST(Sidebar, SubtitlesChipsAndResize) {
  models::Playlist p;
  p.trackCount = 12;
  EXPECT_EQ(ui::playlist_subtitle(p), "Playlist • 12 titres");
  // The flags are added to the same playlist without clearing the earlier ones, which also tests
  // their priority: shared wins over collaborative, and followed wins over shared. A missing owner
  // name is shown as "?".
  p.collaborative = true;
  EXPECT_EQ(ui::playlist_subtitle(p), "Playlist collaborative • 12 titres");
  p.isShared = true;
  p.ownerName = "zoé";
  EXPECT_EQ(ui::playlist_subtitle(p), "Partagée par zoé • 12 titres");
  p.followed = true;
  p.ownerName.reset();
  EXPECT_EQ(ui::playlist_subtitle(p), "Suivie • de ? • 12 titres");

  // Three chips in a 180-wide row: the third wraps 8 below.
  auto pos = ui::chip_positions({{50, 30}, {80, 30}, {90, 30}}, 16, 100, 196);
  ASSERT_EQ(pos.size(), 3u);
  EXPECT_EQ(pos[0], ui::Vec2(16, 100));
  // The second chip starts after the first and a gap of 8: 16 + 50 + 8 = 74. The third would run
  // from 162 to 252, past the limit of 196, so it goes to the left edge at 100 + 30 + 8 = 138.
  EXPECT_EQ(pos[1], ui::Vec2(74, 100));
  EXPECT_EQ(pos[2], ui::Vec2(16, 138));
  // A first chip wider than the room stays on its row.
  pos = ui::chip_positions({{400, 30}}, 16, 100, 196);
  // Wrapping applies only to a chip that has another before it on the row; otherwise an oversized
  // first chip would leave an empty row above it.
  EXPECT_EQ(pos[0], ui::Vec2(16, 100));

  EXPECT_EQ(ui::resized_width(5, 0), 220);
  EXPECT_EQ(ui::resized_width(1000, 0), 440);
  // The second argument is subtracted and the result rounded: 310.6 - 10 = 300.6 gives 301. The
  // two lines above hit the same limits as the saved width.
  EXPECT_EQ(ui::resized_width(310.6f, 10), 301);
}

// ---- debugging variables

TEST(Debug, PageNames) {
  struct Case {
    const char* name;
    app::Page page;
  } cases[] = {
      {"search", app::Page(Kind::Search)},   {"library", app::Page(Kind::Library)},
      {"liked", app::Page(Kind::Liked)},     {"radio", app::Page(Kind::Radio)},
      {"podcasts", app::Page(Kind::Podcasts)}, {"shop", app::Page(Kind::Shop)},
      {"stats", app::Page(Kind::Stats)},     {"friends", app::Page(Kind::Friends)},
      {"profile", app::Page::profile("u1")}, {"settings", app::Page(Kind::Settings)},
      {"support", app::Page(Kind::Support)}, {"admin", app::Page(Kind::Admin)},
      {"Shop", app::Page::home()},           {"nowhere", app::Page::home()},
  };
  // Matching is case-sensitive, so "Shop" falls back to home like an unknown name. Only the
  // profile page uses the user id passed in.
  for (const auto& c : cases) EXPECT_EQ(ui::debug_page_named(c.name, "u1"), c.page) << c.name;
}

TEST(Debug, FlipPeriods) {
  // A period must be a finite number above zero. Zero, negatives, infinity, NaN and plain text all
  // give no value.
  EXPECT_EQ(ui::flip_period("5"), 5.0);
  EXPECT_EQ(ui::flip_period("0.5"), 0.5);
  EXPECT_FALSE(ui::flip_period("0"));
  EXPECT_FALSE(ui::flip_period("-3"));
  EXPECT_FALSE(ui::flip_period("inf"));
  EXPECT_FALSE(ui::flip_period("NaN"));
  EXPECT_FALSE(ui::flip_period("yes"));
  EXPECT_FALSE(ui::flip_period(""));
  // Time is cut into stretches of one period, and settings show in every second one: with a period
  // of 5, not from 0 up to 5, then from 5 up to 10, and not again at 10. The start of a stretch
  // belongs to it.
  EXPECT_FALSE(ui::flip_shows_settings(0, 5));
  EXPECT_FALSE(ui::flip_shows_settings(4.99, 5));
  EXPECT_TRUE(ui::flip_shows_settings(5, 5));
  EXPECT_TRUE(ui::flip_shows_settings(9.99, 5));
  EXPECT_FALSE(ui::flip_shows_settings(10, 5));
  EXPECT_FALSE(ui::flip_shows_settings(-7, 5));
}

TEST(Debug, NumberReaders) {
  EXPECT_EQ(textutil::parse_u64("+3"), 3u);
  EXPECT_EQ(textutil::parse_u64("18446744073709551615"), UINT64_MAX);
  // One above the 64-bit maximum is refused instead of wrapping round to 0.
  EXPECT_FALSE(textutil::parse_u64("18446744073709551616"));
  EXPECT_FALSE(textutil::parse_u64("-3"));
  EXPECT_FALSE(textutil::parse_u64("3a"));
  EXPECT_FALSE(textutil::parse_u64("+"));
  EXPECT_EQ(textutil::parse_number("-3.5"), -3.5);
  EXPECT_EQ(textutil::parse_number("1e2"), 100.0);
  EXPECT_EQ(textutil::parse_number(".5"), 0.5);
  // The reader is stricter than strtod, which would accept the hexadecimal form and the leading
  // space, and would read "1e" as 1.
  EXPECT_FALSE(textutil::parse_number("0x10"));
  EXPECT_FALSE(textutil::parse_number(" 1"));
  EXPECT_FALSE(textutil::parse_number("1e"));
  EXPECT_FALSE(textutil::parse_number("."));
}

TEST(Debug, ViewportLine) {
  ui::ViewportInfo vp;
  vp.inner_rect = ui::Rect::from_min_size({0, 0}, {900, 600});
  vp.outer_rect = vp.inner_rect;
  // Rectangles are printed with one decimal, while the scale is printed as short as it goes: 1 and
  // 1.25. The line carries its own newline.
  std::string line = ui::viewport_line(vp, 1);
  EXPECT_TRUE(line.starts_with("[vp] inner=Some([0.0 0.0] - [900.0 600.0]) outer=")) << line;
  EXPECT_TRUE(line.ends_with(" ppp=1 max=Some(false)\n")) << line;
  EXPECT_NE(ui::viewport_line(vp, 1.25f).find(" ppp=1.25 "), std::string::npos);
}

class DebugShot : public TestEnv {};

TEST_F(DebugShot, CallbackWritesThePngAndIgnoresOtherFormats) {
  imaging::Image img;
  img.width = 3;
  img.height = 2;
  // Four bytes per pixel: 3 × 2 × 4 = 24 bytes, exactly what the size calls for.
  img.rgba.assign(3 * 2 * 4, 200);
  std::string png = home() + "/shot.png";
  // debug_screenshot only returns a callback; the file is written when that callback receives the
  // picture. Decoding the result shows it is a readable PNG of the right size.
  ui::debug_screenshot(png)(img);
  auto back = imaging::decode(read_all(png));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  std::string other = home() + "/shot.xyz";
  ui::debug_screenshot(other)(img);
  // A mode of 0 is taken here to mean that no file was created.
  EXPECT_EQ(file_mode(other), 0u);
  // A buffer shorter than the picture claims writes nothing.
  img.rgba.resize(5);
  // The picture still claims 3 by 2, which needs 24 bytes, but its buffer now holds 5.
  std::string short_png = home() + "/short.png";
  ui::debug_screenshot(short_png)(img);
  EXPECT_EQ(file_mode(short_png), 0u);
  // An unwritable path is silent.
  ui::debug_screenshot("/nonexistent/dir/x.png")(img);
}

}  // namespace
