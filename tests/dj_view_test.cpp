// The DJ console drawn in a headless context over a real DJ state: the drawing primitives, the
// layout's numbers at the three window sizes, the knobs', faders' and buttons' pointer rules,
// the keyboard shortcuts, MIDI learn on screen (picked by clicks, completed by recorded
// controller bytes through the MIDI port layer), the FX unit's controls and the settings modal.
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <numeric>
#include <set>
#include <thread>

#include "base/textutil.hpp"
#include "dj/console/view.hpp"
#include "desktop/integrations/file_dialog.hpp"
#include "support/dj_fakes.hpp"
#include "support/test_app.hpp"
#include "support/special_files.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"
#include "ui/fonts.hpp"
#include "support/view_test.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"

using namespace testing_support;
using dj::view::Drag;
using ui::Color;
using ui::Key;
using ui::Rect;
using ui::Vec2;

namespace {

class DjView : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    ui::install_fonts(ctx);
    clock = std::make_shared<DjClock>();
    d = make_dj(clock, ports);
  }

  // The next frame with the pointer where the test puts it; `input` edits what it sees.
  void frame(std::optional<Vec2> p = std::nullopt, bool down = false) {
    ctx.end_frame();
    ctx.feed_pointer(p, down);
    ctx.begin_frame();
    input(ctx.input_mut());
    draw();
    ctx.input_mut().wheel = {};
  }
  void click(Vec2 p) {
    frame(p);
    frame(p, true);
    frame(p);
  }
  void right_click(Vec2 p) {
    for (bool down : {false, true, false}) {
      ctx.end_frame();
      ctx.feed_pointer(p, false, down);
      ctx.begin_frame();
      input(ctx.input_mut());
      draw();
    }
  }
  void drag(Vec2 from, Vec2 to) {
    frame(from);
    frame(from, true);
    frame(to, true);
    frame(to);
  }
  // The whole console at the context's size.
  void console() {
    ui::Ui root = ctx.screen_ui();
    dj::view::Ctx c = dj::view::make_ctx(root.max_rect(), Color::hex(0x1db954));
    d->tick();
    c.tracks = dj::view::display_rows(*d, source);
    c.api = api;
    dj::view::frame(root, *d, c);
  }
  // A deck holding an analysed track of this length, as the loading job leaves it.
  void load(int deck, double seconds, double bpm = 120, std::int32_t key = -1) {
    auto pcm = std::make_shared<dj::engine::Pcm>();
    pcm->left.assign(static_cast<std::size_t>(seconds * 48000), 0.f);
    pcm->right = pcm->left;
    dj::analysis::Analysis a;
    a.bpm = bpm;
    a.key = key;
    const auto frames = static_cast<std::size_t>(seconds * 150);
    for (auto* band : {&a.wave.low, &a.wave.mid, &a.wave.high, &a.wave.peak}) band->assign(frames, 120);
    d->decks[deck].track = models::Track{.id = "t" + std::to_string(deck), .title = "Titre", .artist = "Artiste"};
    d->apply(dj::msg::Loaded{deck, d->decks[deck].load_gen, a, pcm, std::make_shared<dj::analysis::Waveform>(a.wave)});
  }
  dj::view::Geometry geometry() {
    ui::Ui root = ctx.screen_ui();
    const bool short_screen = root.max_rect().height() <= 820;
    return dj::view::geometry(root.max_rect(), static_cast<int>(d->prefs.deck_count), short_screen,
                              dj::view::measure(root.painter(), d->deck_count()));
  }
  // The jog disc of a deck's panel in the two-deck arrangement: its centre and radius.
  std::pair<Vec2, float> jog_disc(int deck) {
    const Rect r = *geometry().panels[deck];
    const float L = r.min.x + 7, R = r.max.x - 7;
    const float M = r.min.y + 51 + 36 + 5, lim = r.max.y - 133;
    const Rect area({L + 54 + 6, M}, {R - 128 - 6, lim - 8});
    return {area.center(), std::min(area.width(), area.height()) / 2};
  }
  float value(std::string_view name) const { return dj::view::val_get(*d, name).value; }
  // A new console in a window of this size that records what it paints.
  void fresh_window(Vec2 size) {
    ctx = ui::Context::headless(size, 1);
    ctx.record_texts(true);
    ui::install_fonts(ctx);
    d = make_dj(clock, ports);
  }
  // The console's smallest window, a small one and a common one.
  static constexpr Vec2 kSizes[] = {Vec2(820, 540), Vec2(900, 600), Vec2(1400, 900)};

  ui::Context ctx = ui::Context::headless({1400, 900}, 1);
  std::function<void(ui::InputState&)> input = [](ui::InputState&) {};
  std::function<void()> draw = [this] { console(); };
  std::vector<models::Track> source;  // the browser's selected source
  std::shared_ptr<api::Api> api;      // the service the browser searches; none by default
  std::shared_ptr<DjClock> clock;
  std::shared_ptr<FakePorts::Shared> ports;
  std::unique_ptr<dj::Dj> d;
};

ui::KeyEvent key(Key k, bool down, bool repeat = false, ui::Modifiers m = {}) { return ui::KeyEvent{k, down, repeat, m}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing primitives and small functions

TEST(DjDraw, ShapesAndColours) {
  using namespace dj::view;
  // Radii past half the height give semicircular ends; a negative one square corners.
  const auto round = rounded_points(Rect({0, 0}, {100, 20}), 50);
  ASSERT_EQ(round.size(), 28u);
  EXPECT_NEAR(round[0].x, 90, 1e-4);  // top edge's right end, radius limited to 10
  EXPECT_NEAR(round[6].x, 100, 1e-4);
  EXPECT_NEAR(round[6].y, 10, 1e-4);
  const auto square = rounded_points(Rect({0, 0}, {100, 20}), -3);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(square[i], Vec2(100, 0));
  // Equal stops step without dividing by zero; out-of-range t takes the ends.
  const std::vector<Stop> steps = {{0, Color::hex(0xff0000)}, {0.5f, Color::hex(0xff0000)}, {0.5f, Color::hex(0x0000ff)},
                                   {1, Color::hex(0x0000ff)}};
  EXPECT_EQ(grad_color(steps, 0.5f), Color::hex(0xff0000));
  EXPECT_EQ(grad_color(steps, 0.51f), Color::hex(0x0000ff));
  EXPECT_EQ(grad_color(steps, -2), Color::hex(0xff0000));
  EXPECT_EQ(grad_color(steps, 3), Color::hex(0x0000ff));
  const auto still = arc_points({10, 10}, 5, 0, 0, 4);
  ASSERT_EQ(still.size(), 5u);
  for (Vec2 p : still) EXPECT_EQ(p, Vec2(10, 5));
  const auto quarter = arc_points({0, 0}, 10, 0, 90, 1);
  EXPECT_NEAR(quarter[1].x, 10, 1e-4);
  EXPECT_NEAR(quarter[1].y, 0, 1e-4);
  const ui::Mesh disc = radial_disc_mesh({0, 0}, 10, Color::hex(0x3b404b), Color::hex(0x181b21), {-0.3f, -0.4f}, 0.7f);
  EXPECT_EQ(disc.vertices.size(), 121u);
  EXPECT_EQ(disc.indices.size(), 600u);
  EXPECT_EQ(disc.vertices[0].pos, Vec2(-3, -4));
  EXPECT_EQ(ui::kit::mix(Color::hex(0xff0000), Color::hex(0x0000ff), 0.25f), Color::hex(0x4000bf));
  EXPECT_FLOAT_EQ(knob_angle({0.85f, 0, 1, 0.85f}), 94.5f);
  EXPECT_FLOAT_EQ(knob_angle({0, -1, 1, 0, true}), 0);
}

TEST(DjDraw, KeyNamesLabelsAndSteps) {
  using namespace dj::view;
  const std::pair<Key, const char*> names[] = {{Key::A, "KeyA"},         {Key::Z, "KeyZ"},     {Key::Num0, "Digit0"},
                                               {Key::Num9, "Digit9"},    {Key::Space, "Space"}, {Key::Equals, "Equal"},
                                               {Key::ArrowUp, "ArrowUp"}, {Key::Comma, "Comma"}, {Key::Semicolon, "Semicolon"}};
  for (auto [k, n] : names) EXPECT_EQ(key_code(k), std::optional<std::string_view>(n)) << n;
  for (Key k : {Key::Escape, Key::Tab, Key::Enter, Key::F1, Key::OpenBracket, Key::Quote, Key::Unknown})
    EXPECT_FALSE(key_code(k));
  const std::pair<const char*, const char*> labels[] = {
      {"KeyA", "A"}, {"Digit1", "1"}, {"ArrowUp", "Up"}, {"Space", "Space"}, {"Comma", ","}, {"Slash", "/"}, {"Minus", "Minus"}};
  for (auto [code, text] : labels) EXPECT_EQ(key_label(code), text);
  EXPECT_EQ(range_label(0.08), "±8 %");
  EXPECT_EQ(range_label(0.12), "±12 %");
  // Zoom: 5 is between steps, 40 beyond the last.
  EXPECT_EQ(zoom_step(5, -1), 8);
  EXPECT_EQ(zoom_step(5, 1), 4);
  EXPECT_EQ(zoom_step(40, -1), 12);
  EXPECT_EQ(zoom_step(40, 1), 6);
  EXPECT_EQ(zoom_step(32, -1), 32);
  EXPECT_EQ(zoom_step(2, 1), 2);
  const std::pair<int, const char*> beats[] = {{0, "1/8"}, {1, "1/4"}, {2, "1/2"}, {3, "3/4"}, {4, "1"}, {7, "8"}};
  for (auto [i, text] : beats) EXPECT_EQ(beats_text(i), text);
  EXPECT_EQ(fx_param_label(2), "Résonance");
  EXPECT_EQ(fx_param_label(8), "Aucun");
  EXPECT_EQ(fx_param_label(9), "Aucun");
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST_F(DjView, LayoutNumbersAtTheThreeSizes) {
  ui::Ui root = ctx.screen_ui();
  const dj::view::Widths w = dj::view::measure(root.painter(), 2);
  struct Case {
    float width, height;
    bool short_screen, narrow;
    float row_h, bottom_top, deck_w, mixer_x, mixer_w;
    bool compact;
  } cases[] = {
      {1920, 1080, false, false, 66, 1074 - 291.6f, 853, 865, 190, false},
      {1400, 900, false, false, 66, 894 - 243, 593, 605, 190, false},
      // The smallest window: the waveform rows and the browser give up height to the deck
      // row, whose strips take two columns.
      {820, 540, true, true, 22, 414, 281, 293, 234, true},
  };
  for (const Case& c : cases) {
    const Rect area({0, 0}, {c.width, c.height});
    const dj::view::Ctx cx = dj::view::make_ctx(area, Color::hex(0x1db954));
    EXPECT_EQ(cx.short_screen, c.short_screen) << c.width;
    EXPECT_EQ(cx.narrow, c.narrow) << c.width;
    const dj::view::Geometry g = dj::view::geometry(area, 2, c.short_screen, w);
    EXPECT_FLOAT_EQ(g.row_h, c.row_h) << c.width;
    EXPECT_NEAR(g.bottom.min.y, c.bottom_top, 0.01) << c.width;
    EXPECT_FLOAT_EQ(g.deck_w, c.deck_w) << c.width;
    EXPECT_FLOAT_EQ(g.mixer.min.x, c.mixer_x) << c.width;
    EXPECT_FLOAT_EQ(g.mixer_w, c.mixer_w) << c.width;
    EXPECT_EQ(g.compact_strips, c.compact) << c.width;
    // Top to bottom and apart: the band, the two waveform rows, the decks, the bottom band,
    // all inside the window.
    EXPECT_LE(g.band.max.y, g.wave_top) << c.width;
    EXPECT_GE(g.wave_bottom - g.wave_top, 2 * g.row_h) << c.width;
    EXPECT_GT(g.deck_row.min.y, g.wave_bottom) << c.width;
    EXPECT_LT(g.deck_row.max.y, g.bottom.min.y) << c.width;
    EXPECT_GT(g.deck_row.height(), g.row_h) << c.width;
    EXPECT_LE(g.bottom.max.y, c.height) << c.width;
    EXPECT_EQ(g.panels[0], g.left_col);
    EXPECT_EQ(g.panels[1], g.right_col);
    EXPECT_FALSE(g.panels[2]);
    // The right cluster ends at the right edge; the FX units are never crushed.
    EXPECT_FLOAT_EQ(g.right_x + w.decks + w.midi + 134, c.width - 6);
    EXPECT_GE(g.fx[0].width(), 300) << c.width;
    if (!c.narrow) { EXPECT_LE(g.fx[1].max.x + 6, g.right_x + 0.01f) << c.width; }
  }
  // The smallest window: the units go below the clusters, side by side within the band.
  const dj::view::Geometry small = dj::view::geometry(Rect({0, 0}, {820, 540}), 2, true, w);
  EXPECT_GT(small.fx[0].min.y, small.cluster_cy + 14);  // below the 28-point buttons
  EXPECT_LE(small.fx[0].max.x, small.fx[1].min.x);
  EXPECT_LE(small.fx[1].max.x, small.band.max.x + 0.01f);
  EXPECT_LE(small.fx[1].max.y, small.band.max.y + 0.01f);

  // Four decks: short rows even on a tall screen, narrow strips, two panels per column.
  const dj::view::Geometry g4 = dj::view::geometry(Rect({0, 0}, {1920, 1080}), 4, false, w);
  EXPECT_FLOAT_EQ(g4.row_h, 40);
  EXPECT_FLOAT_EQ(g4.channel_w, 50);
  EXPECT_FLOAT_EQ(g4.mixer_w, 282);
  ASSERT_TRUE(g4.panels[2] && g4.panels[3]);
  EXPECT_FLOAT_EQ(g4.panels[0]->max.y + 6, g4.panels[2]->min.y);
  EXPECT_EQ(g4.panels[1]->min.x, g4.right_col.min.x);
  EXPECT_EQ(dj::view::strip_order(4), (std::vector<int>{2, 0, 1, 3}));
  // With fewer than four decks (three only from a hand-edited file) decks 1 and 2 have strips.
  EXPECT_EQ(dj::view::strip_order(3), (std::vector<int>{0, 1}));
  EXPECT_EQ(dj::view::strip_order(2), (std::vector<int>{0, 1}));
  // A stored count of 1 shows two decks, 9 four.
  EXPECT_EQ(dj::view::geometry(Rect({0, 0}, {1920, 1080}), 1, false, w).n, 2);
  EXPECT_EQ(dj::view::geometry(Rect({0, 0}, {1920, 1080}), 9, false, w).n, 4);
}

TEST_F(DjView, ZoomButtonsStepAndSaveTheZoom) {
  d->prefs.zoom = 5;
  frame();
  frame();  // the rectangles read are those of the last finished frame
  // By their ids: "-" then "+".
  const auto minus = ctx.widget_rect(ui::Id::of("djx-zoom").with(static_cast<std::uint64_t>(-1)));
  const auto plus = ctx.widget_rect(ui::Id::of("djx-zoom").with(std::uint64_t{1}));
  ASSERT_TRUE(minus && plus);
  EXPECT_LE(minus->max.x, plus->min.x);  // side by side, "-" first
  click(minus->center());
  EXPECT_EQ(d->prefs.zoom, 8);
  click(plus->center());
  click(plus->center());
  EXPECT_EQ(d->prefs.zoom, 4);
  EXPECT_NE(read_all(config_dir() + "/dj-prefs.json").find("\"zoom\": 4"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Widgets: knobs, faders, buttons

TEST_F(DjView, KnobDragAndWheel) {
  draw = [this] {
    ui::Ui u = ctx.screen_ui();
    dj::view::knob(u, *d, "master.vol", "MAÎTRE", Color::hex(0x1db954), {200, 400}, 36);
  };
  dj::view::val_set(*d, "master.vol", 0);
  drag({200, 400}, {200, 240});  // 160 points up: the whole range
  EXPECT_FLOAT_EQ(value("master.vol"), 1);
  EXPECT_TRUE(d->pickup.contains("master.vol"));
  dj::view::val_set(*d, "master.vol", 0);
  input = [](ui::InputState& in) { in.modifiers.shift = true; };
  drag({200, 400}, {200, 240});
  EXPECT_NEAR(value("master.vol"), 0.2, 1e-5);

  // The wheel moves by 1/40 of the range (1/200 with Shift) whatever the amount, within range.
  struct Wheel {
    bool shift;
    float from, dy, want;
  } wheels[] = {{false, 0.5f, 1, 0.525f}, {false, 0.5f, -7, 0.475f}, {true, 0.5f, 3, 0.505f}, {false, 0, -1, 0}, {false, 1, 1, 1}};
  for (const Wheel& w : wheels) {
    dj::view::val_set(*d, "master.vol", w.from);
    input = [w](ui::InputState& in) {
      in.modifiers.shift = w.shift;
      in.wheel = {0, w.dy};
    };
    frame(Vec2(205, 405));
    EXPECT_NEAR(value("master.vol"), w.want, 1e-5) << w.from << " " << w.dy;
  }
  input = [](ui::InputState&) {};
  frame();

}

TEST_F(DjView, FadersJumpOffTheCapAndFollowOnIt) {
  draw = [this] {
    ui::Ui u = ctx.screen_ui();
    dj::view::fader(u, *d, Rect({100, 100}, {126, 300}), "a.volume", Color::hex(0xffffff));
    dj::view::fader(u, *d, Rect({200, 100}, {226, 300}), "a.pitch", Color::hex(0xffffff));
    dj::view::fader(u, *d, Rect({300, 100}, {500, 130}), "xfader", Color::hex(0xffffff));
  };
  // Off the cap the value jumps to the pointer, then follows the drag.
  drag({113, 250}, {113, 250});
  EXPECT_NEAR(value("a.volume"), 0.25, 1e-5);
  // On the cap (now 239.5 … 253.5) only the drag distance counts: 20 points of 200.
  drag({113, 246}, {113, 226});
  EXPECT_NEAR(value("a.volume"), 0.35, 1e-5);
  // A tempo fader has its minimum at the top, a volume fader its maximum.
  drag({213, 105}, {213, 105});
  EXPECT_NEAR(value("a.pitch"), -0.95, 1e-5);
  EXPECT_NEAR(d->decks[0].pitch, -0.95 * d->decks[0].pitch_range, 1e-6);
  drag({113, 105}, {113, 105});
  EXPECT_NEAR(value("a.volume"), 0.975, 1e-5);
  // The crossfader: horizontal, and Shift makes a drag five times finer.
  drag({350, 115}, {350, 115});
  EXPECT_NEAR(value("xfader"), 0.25, 1e-5);
  input = [](ui::InputState& in) { in.modifiers.shift = true; };
  drag({350, 115}, {450, 115});
  EXPECT_NEAR(value("xfader"), 0.35, 1e-5);
}

TEST_F(DjView, ButtonsAreMomentaryAndLocalNamesStayInTheConsole) {
  bool local_clicked = false;
  draw = [&] {
    ui::Ui u = ctx.screen_ui();
    dj::view::Ctx c = dj::view::make_ctx(u.max_rect(), Color::hex(0x1db954));
    dj::view::button(u, *d, c, Rect({10, 10}, {80, 40}), {.ctl = "shift", .label = "SHIFT"});
    dj::view::button(u, *d, c, Rect({100, 10}, {170, 40}), {.ctl = "a.pfl"});
    local_clicked |= dj::view::button(u, *d, c, Rect({200, 10}, {270, 40}), {.ctl = "#settings"}).clicked;
    dj::view::pad(u, *d, c, Rect({300, 10}, {360, 60}), "sampler.1", 1, "Corne", Color::hex(0xff9f43), false);
  };
  // (The headless toolkit keeps a press for two frames.)
  frame(Vec2(40, 25));
  for (int i = 0; i < 2; ++i) {
    frame(Vec2(40, 25), true);
    EXPECT_TRUE(d->shift) << i;
  }
  frame(Vec2(40, 25));
  EXPECT_FALSE(d->shift);
  // A toggle pressed once for the whole hold.
  frame(Vec2(130, 25));
  for (int i = 0; i < 2; ++i) frame(Vec2(130, 25), true);
  frame(Vec2(130, 25));
  EXPECT_TRUE(d->decks[0].pfl);
  // "#settings" reaches the caller and never the DJ state.
  click({230, 25});
  EXPECT_TRUE(local_clicked);
  EXPECT_FALSE(d->settings_open);
  // In learn mode neither a button nor a pad acts; the click picks the control instead.
  d->set_learn(true);
  click({130, 25});
  EXPECT_TRUE(d->decks[0].pfl);
  EXPECT_EQ(d->learn_target, "a.pfl");
  frame(Vec2(330, 30));
  frame(Vec2(330, 30), true);
  EXPECT_FALSE(d->sample_playing(0));
  EXPECT_EQ(d->learn_target, "sampler.1");
  frame(Vec2(330, 30));
  // Learn-mode console buttons still work.
  local_clicked = false;
  click({230, 25});
  EXPECT_TRUE(local_clicked);
  EXPECT_EQ(d->learn_target, "sampler.1");
  right_click({130, 25});
  EXPECT_EQ(d->learn_target, "sampler.1");
  // Hovered in learn mode, a learnable button shows the crosshair; console-only buttons and
  // pads keep the pointing hand.
  const std::pair<Vec2, ui::CursorIcon> hovers[] = {{{130, 25}, ui::CursorIcon::Crosshair},
                                                    {{230, 25}, ui::CursorIcon::PointingHand},
                                                    {{330, 30}, ui::CursorIcon::PointingHand}};
  for (auto [at, cursor] : hovers) {
    frame(at);
    frame(at);  // hover settles a frame after the pointer moves
    EXPECT_EQ(ctx.cursor_icon(), cursor) << at.x;
  }
  d->set_learn(false);
  frame(Vec2(130, 25));
  EXPECT_EQ(ctx.cursor_icon(), ui::CursorIcon::PointingHand);
  right_click({130, 25});
  EXPECT_TRUE(d->decks[0].pfl);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

TEST_F(DjView, EscapeClosesOneThingAtATime) {
  d->settings_open = true;
  d->set_learn(true);
  d->settings_open = true;
  d->key_capture = "b.play";
  dj::view::keyboard(*d, {key(Key::Escape, true)}, false);
  EXPECT_FALSE(d->settings_open);
  EXPECT_FALSE(d->key_capture);
  EXPECT_TRUE(d->learn);
  dj::view::keyboard(*d, {key(Key::Escape, true), key(Key::Escape, false)}, true);  // focus does not matter
  EXPECT_FALSE(d->learn);
  EXPECT_TRUE(d->open);
  d->key_capture = "b.play";  // a capture cancelled alone keeps the mode open
  dj::view::keyboard(*d, {key(Key::Escape, true)}, false);
  EXPECT_TRUE(d->open);
  dj::view::keyboard(*d, {key(Key::Escape, true)}, true);
  EXPECT_FALSE(d->open);
}

TEST_F(DjView, ShortcutsSkipRepeatsModifiersAndTextFocus) {
  ui::Modifiers ctrl, alt, shift;
  ctrl.ctrl = true;
  alt.alt = true;
  shift.shift = true;
  struct Case {
    const char* what;
    std::vector<ui::KeyEvent> events;
    bool focus;
    bool pfl;  // "KeyF" toggles the deck-1 headphone cue
  } cases[] = {
      {"held with repeats", {key(Key::F, true), key(Key::F, true, true), key(Key::F, true, true), key(Key::F, false)}, false, true},
      {"Ctrl", {key(Key::F, true, false, ctrl), key(Key::F, false, false, ctrl)}, false, false},
      {"Alt", {key(Key::F, true, false, alt), key(Key::F, false, false, alt)}, false, false},
      {"Shift", {key(Key::F, true, false, shift), key(Key::F, false, false, shift)}, false, true},
      {"typing in a field", {key(Key::F, true), key(Key::F, false)}, true, false},
      {"unbound Space", {key(Key::Space, true), key(Key::Space, false)}, false, false},
  };
  for (const Case& c : cases) {
    d->decks[0].pfl = false;
    dj::view::keyboard(*d, c.events, c.focus);
    EXPECT_EQ(d->decks[0].pfl, c.pfl) << c.what;
  }
  // Keyboard Shift holds SHIFT while it is down and lets it go with the key.
  dj::view::keyboard(*d, {key(Key::Unknown, true, false, shift)}, false);
  EXPECT_TRUE(d->shift);
  dj::view::keyboard(*d, {key(Key::Unknown, false)}, false);
  EXPECT_FALSE(d->shift);
}

TEST_F(DjView, CaptureBindsTheNextKeyAndSavesTheMap) {
  d->key_capture = "b.play";
  dj::view::keyboard(*d, {key(Key::F1, true), key(Key::Tab, true), key(Key::X, false)}, false);
  EXPECT_EQ(d->key_capture, "b.play");
  dj::view::keyboard(*d, {key(Key::X, true), key(Key::X, false)}, false);
  EXPECT_FALSE(d->key_capture);
  EXPECT_EQ(d->keys.at("KeyX"), "b.play");
  EXPECT_FALSE(d->keys.contains("KeyM"));  // the old key of b.play
  for (const auto& [code, ctl] : d->keys) EXPECT_NE(ctl, "a.play") << code;
  EXPECT_NE(read_all(config_dir() + "/dj-prefs.json").find("\"KeyX\": \"b.play\""), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// MIDI learn on screen, through the port layer

TEST_F(DjView, LearnPicksOnScreenAndTheControllerCompletesIt) {
  ASSERT_TRUE(ports);
  {
    std::lock_guard<std::mutex> g(ports->mu);
    ports->inputs = {"Boîte MIDI"};
  }
  d->set_learn(true);
  frame();  // the poll scans and connects
  const dj::view::Geometry g = geometry();
  const float k = 27, step = k + 13.4f;
  const float xc = g.mixer.min.x + 7 + 29, my = g.mixer.min.y + 7;
  const Vec2 high_kill(xc + k / 2 - 3 + 7.5f, my + 24 + step - 2 + 7.5f);
  click(high_kill);
  EXPECT_FALSE(d->decks[0].kill_high);
  EXPECT_EQ(d->learn_target, "a.kill.high");
  EXPECT_EQ(d->learn_text, "« a.kill.high » : touche maintenant un bouton ou un pad du contrôleur.");

  play(*ports, "Boîte MIDI", {0x90, 5, 100});
  frame();
  ASSERT_EQ(d->midi->maps.size(), 1u);
  EXPECT_EQ(d->midi->maps[0].ctl, "a.kill.high");
  EXPECT_FALSE(d->learn_target);
  EXPECT_FALSE(d->decks[0].kill_high);

  // A knob asks for a potentiometer; picking the kill again names its mapping.
  click({xc, my + 24 + k / 2});
  EXPECT_EQ(d->learn_target, "a.trim");
  EXPECT_NE(d->learn_text.find("un potentiomètre ou un fader"), std::string::npos);
  // A button's message keeps the target and says why; picking the target again asks again.
  play(*ports, "Boîte MIDI", {0x90, 6, 100});
  frame();
  EXPECT_EQ(d->learn_text, "« a.trim » attend un potentiomètre ou un fader, pas un bouton.");
  click({xc, my + 24 + k / 2});
  EXPECT_EQ(d->learn_text, "« a.trim » : touche maintenant un potentiomètre ou un fader du contrôleur.");
  click(high_kill);
  EXPECT_EQ(d->learn_text, "« a.kill.high » : touche maintenant un bouton ou un pad du contrôleur (déjà : Note 5 · canal 1).");
  // Hovered in learn mode, a knob shows the crosshair; out of it, its resize arrow.
  const Vec2 trim(xc, my + 24 + k / 2);
  struct Hover {
    bool learn;
    Vec2 at;
    ui::CursorIcon cursor;
  } hovers[] = {{true, trim, ui::CursorIcon::Crosshair},
                {false, trim, ui::CursorIcon::ResizeVertical}};
  for (const Hover& h : hovers) {
    if (h.learn != d->learn) d->set_learn(h.learn);
    frame(h.at);
    frame(h.at);  // hover settles a frame after the pointer moves
    EXPECT_EQ(ctx.cursor_icon(), h.cursor) << h.learn << " " << h.at.x;
  }
  // Out of learn mode the kill toggles.
  click(high_kill);
  EXPECT_TRUE(d->decks[0].kill_high);
}

TEST_F(DjView, LearnBannerAndTheMidiButton) {
  frame();
  const dj::view::Geometry g = geometry();
  ui::Ui root = ctx.screen_ui();
  const dj::view::Widths w = dj::view::measure(root.painter(), 2);
  const Vec2 midi(g.right_x + w.decks + 18 + 4 + 10, g.band.center().y);
  click(midi);
  EXPECT_TRUE(d->learn);
  EXPECT_TRUE(d->midi->enabled);
  EXPECT_TRUE(std::filesystem::exists(config_dir() + "/dj-midi.json"));
  click(midi);
  EXPECT_FALSE(d->learn);
}

// ---------------------------------------------------------------------------------------------
// FX unit

TEST_F(DjView, FxUnitControlsByPlace) {
  for (std::uint64_t decks : {2u, 4u}) {
    d->prefs.deck_count = decks;
    d->set_learn(true);
    frame();
    frame();  // the rectangles read are those of the last finished frame
    const Rect fx = geometry().fx[1];
    auto picked = [&](Vec2 at) {
      d->learn_target.reset();
      click(at);
      return d->learn_target.value_or("");
    };
    // Each control of the second unit, found by its id, lies in the unit, and a click on it
    // in learn mode picks it.
    std::vector<std::pair<std::string, ui::Id>> controls = {{"fx2.on", ui::Id::of("djx").with("fx2.on")},
                                                            {"fx2.wet", ui::Id::of("djv").with("fx2.wet")}};
    std::vector<std::string> row;  // the assignment buttons, decks 1 … n then the master
    for (std::uint64_t k = 1; k <= decks; ++k) row.push_back("fx2.assign." + std::string(1, static_cast<char>('a' + k - 1)));
    row.emplace_back("fx2.assign.m");
    for (const std::string& name : row) controls.emplace_back(name, ui::Id::of("djx").with(name));
    std::map<std::string, Rect> at;
    for (const auto& [name, id] : controls) {
      const auto r = ctx.widget_rect(id);
      ASSERT_TRUE(r) << name << " " << decks;
      EXPECT_TRUE(fx.contains(r->min) && fx.contains(r->max)) << name << " leaves its unit " << decks;
      EXPECT_EQ(picked(r->center()), name) << decks;
      at[name] = *r;
    }
    // The assignment row: one line, left to right, apart, ending at the unit's right edge.
    ASSERT_EQ(row.size(), decks + 1);
    for (std::size_t i = 1; i < row.size(); ++i) {
      EXPECT_LT(at[row[i - 1]].max.x, at[row[i]].min.x) << row[i] << " " << decks;
      EXPECT_FLOAT_EQ(at[row[i - 1]].center().y, at[row[i]].center().y) << row[i] << " " << decks;
    }
    EXPECT_GT(at["fx2.assign.m"].max.x, fx.max.x - 12) << decks;
    // No button for a deck the console does not have, left of the first.
    const Rect& first = at[row.front()];
    EXPECT_EQ(picked({first.min.x - first.width() / 2 - 3, first.center().y}), "") << decks;
  }
}

TEST_F(DjView, FxMenuChoosesTheEffect) {
  frame();
  const dj::view::Geometry g = geometry();
  const Rect fx = g.fx[0];
  d->fx[0].on = true;
  // The selector lies between the previous and next buttons.
  const Vec2 sel((fx.min.x + fx.max.x) / 2 - 10, fx.min.y + 20);
  click(sel);
  frame();
  // Rows of 24 under the selector's bottom (cy + 12), after a gap of 2 and the frame's margin.
  click({sel.x, fx.min.y + 32 + 2 + 4 + 5 * 24 + 12});
  EXPECT_EQ(d->fx[0].type, 5);  // Réverb
  EXPECT_FLOAT_EQ(d->fx[0].param, 0.5f);
  EXPECT_FALSE(d->fx[0].on);
}

// ---------------------------------------------------------------------------------------------
// Settings modal

TEST_F(DjView, SettingsModalTabsAndClosing) {
  frame();
  const dj::view::Geometry g = geometry();
  ui::Ui root = ctx.screen_ui();
  const dj::view::Widths w = dj::view::measure(root.painter(), 2);
  const Vec2 gear(g.right_x + w.decks + 18 + 4 + w.midi + 46 + 4 + 14, g.band.center().y);
  click(gear);
  ASSERT_TRUE(d->settings_open);
  EXPECT_EQ(d->settings_tab, 1);
  const Rect box = Rect::from_center_size({700, 450}, {760, 620});
  // The console under the modal takes no click: one on its close button only closes the modal.
  click({g.band.max.x - 14, g.band.center().y});
  EXPECT_TRUE(d->open);
  EXPECT_FALSE(d->settings_open);
  click(gear);
  click({box.min.x + 30, box.min.y + 73});  // "MIDI"
  EXPECT_EQ(d->settings_tab, 0);
  // "Activer le MIDI" under the section heading.
  click({box.min.x + 40, box.min.y + 102 + 26 + 14});
  EXPECT_TRUE(d->midi->enabled);
  EXPECT_TRUE(std::filesystem::exists(config_dir() + "/dj-midi.json"));
  // A click inside the box keeps it; one on the backdrop outside closes it.
  click({box.center().x, box.max.y - 5});
  EXPECT_TRUE(d->settings_open);
  click({50, 50});
  EXPECT_FALSE(d->settings_open);
  // The close button.
  click(gear);
  click({box.max.x - 28, box.min.y + 24});
  EXPECT_FALSE(d->settings_open);
}

TEST_F(DjView, SettingsKeysAndDefaults) {
  d->keys = {{"KeyQ", "a.play"}};
  d->settings_open = true;
  d->settings_tab = 2;
  frame();
  frame();
  const Rect box = Rect::from_center_size({700, 450}, {760, 620});
  // Heading, two help lines at most, then the one binding's button.
  const float body = box.min.y + 102;
  for (float y = body + 40; y < body + 90 && !d->key_capture; y += 4) click({box.min.x + 14 + 30, y});
  EXPECT_EQ(d->key_capture, "a.play");
  frame();
  // The capture outlives the modal; Escape cancels it and closes the modal.
  dj::view::keyboard(*d, {key(Key::Escape, true)}, false);
  EXPECT_FALSE(d->key_capture);
  EXPECT_FALSE(d->settings_open);
}

// A stored tempo range outside the sliders' own is shown without being rewritten: only a move
// of a slider stores the range.
TEST_F(DjView, PreferencesTabRewritesNothingUntilASliderMoves) {
  const std::string path = config_dir() + "/dj-prefs.json";
  const std::string stored = R"({"bpmMin": 40, "bpmMax": 230, "pitchRange": 0.08})";
  write_all(path, stored);
  d = make_dj(clock, ports);
  ASSERT_EQ(d->prefs.bpm_min, 40);
  d->settings_open = true;
  d->settings_tab = 3;
  ctx.record_texts(true);
  for (int i = 0; i < 4; ++i) frame();
  auto shows = [&](std::string_view text) {
    for (const ui::DrawnText& t : ctx.drawn_texts())
      if (t.text == text) return true;
    return false;
  };
  EXPECT_TRUE(shows("40  BPM minimum"));
  EXPECT_TRUE(shows("230  BPM maximum"));
  EXPECT_EQ(d->prefs.bpm_min, 40);
  EXPECT_EQ(d->prefs.bpm_max, 230);
  EXPECT_EQ(read_all(path), stored);
  // The minimum's slider pressed at its left end: 50, and the maximum kept as it was.
  const auto slider = ctx.widget_rect(ui::Id::of("djx-slider").with("bpm-min"));
  ASSERT_TRUE(slider);
  click({slider->min.x + 1, slider->center().y});
  EXPECT_EQ(d->prefs.bpm_min, 50);
  EXPECT_EQ(d->prefs.bpm_max, 230);
  const dj::Prefs saved = dj::read_prefs(read_all(path)).prefs;
  EXPECT_EQ(saved.bpm_min, 50);
  EXPECT_EQ(saved.bpm_max, 230);
}

// ---------------------------------------------------------------------------------------------
// Frame

TEST_F(DjView, RepaintsEvery100MsUntilSomethingMoves) {
  EXPECT_DOUBLE_EQ(dj::view::next_repaint(*d), 0.1);
  // A notice waiting to expire, MIDI waiting for its next scan and a learn target pulsing keep
  // the slow pace; a deck playing, loading or scratching takes the fast one.
  d->notify("Analyse terminée");
  d->midi->enabled = true;
  d->set_learn(true);
  d->pick_learn_target("a.play");
  EXPECT_DOUBLE_EQ(dj::view::next_repaint(*d), 0.1);
  dj::Deck& k = d->decks[3];
  k.playing = true;
  EXPECT_DOUBLE_EQ(dj::view::next_repaint(*d), 0.016);
  k.playing = false;
  k.status = dj::LoadStatus{"Téléchargement", 0, 0};
  EXPECT_DOUBLE_EQ(dj::view::next_repaint(*d), 0.016);
  k.status.reset();
  k.scratching = true;
  EXPECT_DOUBLE_EQ(dj::view::next_repaint(*d), 0.016);
  k.scratching = false;
  EXPECT_DOUBLE_EQ(dj::view::next_repaint(*d), 0.1);
  EXPECT_EQ(dj::view::learn_alpha(-1), 165);
  EXPECT_EQ(dj::view::learn_alpha(0), 165);  // (0.5 × 0.7 + 0.3) × 255 truncated
}

// dj-meta.json at its cap, every entry with its eight hot cues, and files past its bounds: an
// old cap's worth of ordinary entries, a flood of empty ones, an entry of endless cues. The
// console opens, draws and saves each cue set within a frame, quits at once and stays small;
// what it leaves is read back whole, the newest entry in and the oldest out, or the file it
// could not read is left as it was.
TEST_F(DjView, MetadataAtItsCapKeepsTheConsoleDrawingAndQuitsAtOnce) {
  using Clock = std::chrono::steady_clock;
  auto id = [](const char* form, std::size_t i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, form, i);
    return std::string(buf);
  };
  auto object = [](std::size_t n, const std::function<std::string(std::size_t)>& entry) {
    std::string text = "{";
    for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + entry(i);
    return text + "}";
  };
  dj::MetaMap full;
  for (std::size_t i = 0; i < dj::kMetaEntries; ++i) {
    dj::Meta m{.v = 6, .bpm = 123.456789012, .anchor = 0.123456789012, .key = 11, .gain_db = -3.21098765,
               .cue = 61.2345678901};
    for (int c = 0; c < 8; ++c) m.cues.push_back(dj::HotCue{10.123456789 * (c + 1), "#3ddc84"});
    m.wave = true;
    m.at = 1700000000000 + i;
    full[id("catalogue-track-%08zu", i)] = std::move(m);
  }
  struct Case {
    const char* name;
    std::string text;
    bool readable;
    std::size_t kept;
    // The opening of a file past the bounds reads what it must leave out: not within a frame,
    // but nowhere near the freeze it was.
    std::chrono::milliseconds opening{100};
  } cases[] = {
      {"at the cap", dj::meta_json(full), true, dj::kMetaEntries},
      {"200,000 ordinary entries", object(200000, [&](std::size_t i) {
         return "\"" + id("trk-%07zu", i) + R"(":{"v":6,"bpm":128.0,"anchor":0.123,"key":5,"gainDb":-3.2,)"
                R"("edited":false,"cue":12.5,"cues":[null,null,null,null,null,null,null,null],"wave":true,)"
                R"("at":1700000000000})";
       }), false, 0},
      {"200,000 empty entries", object(200000, [&](std::size_t i) { return "\"" + id("%zu", i) + "\":{}"; }), true,
       dj::kMetaEntries, std::chrono::milliseconds(500)},
      {"an entry of endless cues", "{\"x\":{\"cues\":[null" + [] {
         std::string s;
         for (int i = 0; i < 600000; ++i) s += ",null";
         return s;
       }() + "]}}", true, 0, std::chrono::milliseconds(500)},
  };
  ASSERT_LE(cases[0].text.size(), dj::kMetaCap);
  ASSERT_GT(cases[0].text.size(), dj::kMetaCap * 3 / 4);
  ASSERT_GT(cases[1].text.size(), std::size_t{30} << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_all(config_dir() + "/dj-meta.json", c.text);
    reset_peak();
    const std::size_t base = peak_resident();
    auto started = Clock::now();
    d = make_dj(clock, ports);
    EXPECT_LT(Clock::now() - started, scaled_time(c.opening));
    auto longest = Clock::now() - started;
    if (c.opening > std::chrono::milliseconds(100)) longest = {};
    std::string slowest = "the opening";
    EXPECT_EQ(d->meta.size(), c.kept);
    if (!c.readable) {
      ASSERT_TRUE(d->notice);
      EXPECT_TRUE(d->notice->first.starts_with("Impossible de lire dj-meta.json (fichier trop gros)")) << d->notice->first;
    }
    auto timed = [&](const char* what, auto step) {
      const auto t = Clock::now();
      step();
      frame();
      if (Clock::now() - t > longest) {
        longest = Clock::now() - t;
        slowest = what;
      }
    };
    timed("a frame", [] {});
    timed("a load", [&] { load(0, 30); });  // a fresh analysis is saved
    for (int n = 0; n < 8; ++n) {
      timed("a hot cue", [&] {
        d->seek(0, 2.0 * (n + 1));
        d->hot_press(0, n);
        d->hot_release(0, n);
      });
    }
    EXPECT_LT(longest, scaled_time(std::chrono::milliseconds(100))) << slowest;
    started = Clock::now();
    d.reset();
    EXPECT_LT(Clock::now() - started, scaled_time(std::chrono::seconds(1)));
    // The resident counters are summed lazily: the peak may read a little under the base.
    EXPECT_LT((static_cast<double>(peak_resident()) - static_cast<double>(base)) / (1 << 20), 100 * kMemoryScale);

    const std::string left = read_all(config_dir() + "/dj-meta.json");
    if (!c.readable) {
      EXPECT_EQ(left, c.text);
      continue;
    }
    EXPECT_LE(left.size(), dj::kMetaCap);
    const dj::MetaRead back = dj::parse_meta(left);
    EXPECT_TRUE(back.whole);
    EXPECT_EQ(back.dropped + back.over + back.trimmed, 0u);
    EXPECT_LE(back.map.size(), dj::kMetaEntries);
    ASSERT_TRUE(back.map.count("t0"));
    for (int n = 0; n < 8; ++n) {
      ASSERT_TRUE(back.map.at("t0").cues.at(n)) << n;
      EXPECT_NEAR(back.map.at("t0").cues[n]->t, 2.0 * (n + 1), 0.6) << n;
    }
    if (&c == &cases[0]) {
      EXPECT_EQ(back.map.size(), dj::kMetaEntries);
      EXPECT_FALSE(back.map.count("catalogue-track-00000000"));
      EXPECT_TRUE(back.map.count("catalogue-track-00000001"));
    }
  }
}

TEST_F(DjView, ConsoleCloseButtonLeavesTheMode) {
  frame();
  frame();  // the rectangles read are those of the last finished frame
  ASSERT_TRUE(d->open);
  const auto close = ctx.widget_rect(ui::Id::of("djx").with("#close"));
  ASSERT_TRUE(close);
  EXPECT_GT(close->min.x, geometry().band.center().x) << "the close button ends the top band";
  click(close->center());
  EXPECT_FALSE(d->open);
}

// At every window size the console fits the window: the exit, the master tempo, both effect
// units, the headphone level, both decks' PLAY and the crossfader are on screen, whole and apart,
// and the wheel over the console moves nothing out of reach.
TEST_F(DjView, SmallWindowsKeepTheTopBandOnScreen) {
  for (Vec2 size : kSizes) {
    fresh_window(size);
    const Rect screen({0, 0}, size);
    auto reachable = [&](const char* where) {
      const std::pair<const char*, ui::Id> controls[] = {
          {"close", ui::Id::of("djx").with("#close")},       {"play 1", ui::Id::of("djx").with("a.play")},
          {"play 2", ui::Id::of("djx").with("b.play")},      {"crossfader", ui::Id::of("djv").with("xfader")},
          {"CASQUE", ui::Id::of("djv").with("phones.vol")},  {"MAÎTRE", ui::Id::of("djv").with("master.vol")}};
      std::vector<Rect> rects;
      for (const auto& [name, id] : controls) {
        const auto r = ctx.widget_rect(id);
        ASSERT_TRUE(r) << name << " " << where << size.x;
        EXPECT_TRUE(screen.contains(r->min) && screen.contains(r->max)) << name << " " << where << size.x;
        EXPECT_GE(std::min(r->width(), r->height()), 20) << name << " " << where << size.x;  // not cut
        for (std::size_t j = 0; j < rects.size(); ++j)
          EXPECT_FALSE(rects[j].intersects(*r)) << name << " / " << controls[j].first << " " << where << size.x;
        rects.push_back(*r);
      }
      for (const char* text : {"TEMPO MAÎTRE", "FX1", "FX2", "CASQUE", "CUE/MIX", "CUE"}) {
        bool whole = false;
        for (const auto& t : painted(ctx))
          if (t.text == text) whole = whole || (t.visible.width() >= t.rect.width() - 0.5f && screen.contains(t.visible.center()));
        EXPECT_TRUE(whole) << text << " " << where << size.x;
      }
      // Nothing of the band or of the mixer is drawn over another of its parts.
      const auto texts = painted(ctx);
      const Rect mixer = geometry().mixer;
      auto checked = [&](const Rect& r) { return r.max.y < 150 || mixer.contains(r.center()); };
      for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
          if (checked(texts[i].visible) && checked(texts[j].visible) && !texts[i].text.empty() && !texts[j].text.empty()) {
            EXPECT_FALSE(texts[i].visible.shrink(0.5f).intersects(texts[j].visible.shrink(0.5f)))
                << where << size.x << ": " << texts[i].text << " / " << texts[j].text;
          }
    };
    frame();
    frame();
    reachable("at first ");
    // The browser's search hint shows whole, or cut with "…" where the window is narrow.
    bool hint = false;
    for (const auto& t : painted(ctx))
      if (t.text.starts_with("Rechercher un titre")) {
        hint = true;
        EXPECT_TRUE(t.text.ends_with("…")) << t.text;
        EXPECT_GE(t.visible.width(), t.rect.width() - 0.5f) << t.text << " cut at " << size.x;
      }
    EXPECT_TRUE(hint) << size.x;
    // The wheel sideways and down as far as it goes, over the browser.
    input = [](ui::InputState& in) { in.wheel = {-5000, -5000}; };
    frame(Vec2(size.x / 2, size.y - 60));
    input = [](ui::InputState& in) {
      in.modifiers.shift = true;
      in.wheel = {0, -5000};
    };
    frame(Vec2(size.x / 2, size.y - 60));
    input = [](ui::InputState&) {};
    frame();
    reachable("after the wheel ");
    const Rect close = *ctx.widget_rect(ui::Id::of("djx").with("#close"));
    click(close.center());
    EXPECT_FALSE(d->open) << size.x;
  }
}

// Four decks in a low window scroll down by a bar beside the console, not over it: the close
// button takes a click up to its right edge, nothing of the console lies under the bar, and
// dragging the bar brings the lower decks up.
TEST_F(DjView, FourDecksScrollByABarBesideTheConsole) {
  for (Vec2 size : {Vec2(820, 540), Vec2(900, 600)}) {
    fresh_window(size);
    d->prefs.deck_count = 4;
    frame();
    frame();
    const auto bar = ctx.widget_rect(ui::Id::of("djx-scroll").with(std::uint64_t{1}));
    ASSERT_TRUE(bar) << size.x;
    EXPECT_NEAR(bar->max.x, size.x, 0.5f) << "the bar runs along the window's right edge";
    EXPECT_FALSE(ctx.widget_rect(ui::Id::of("djx-scroll").with(std::uint64_t{0}))) << "no bar across at " << size.x;
    for (const ui::DrawnControl& c : ui::drawn_controls(ctx)) {
      if (c.id != ui::Id::of("djx-scroll").with(std::uint64_t{1})) {
        EXPECT_LE(c.rect.max.x, bar->min.x + 0.5f) << "a control under the bar at " << size.x << ": " << c.rect.max.x;
      }
    }

    // Deck 3's head comes up by most of what lay below the window.
    const Rect head = *ctx.widget_rect(ui::Id::of("djx").with("c.eject"));
    drag(Vec2(bar->center().x, bar->min.y + 10), Vec2(bar->center().x, bar->max.y));
    frame();
    const Rect up = *ctx.widget_rect(ui::Id::of("djx").with("c.eject"));
    EXPECT_LT(up.min.y, head.min.y - 0.75f * (820 - size.y)) << "the bar scrolls the console at " << size.x;
    EXPECT_NEAR(up.height(), head.height(), 0.5f) << "deck 3's eject still shows whole at " << size.x;

    const Rect close = *ctx.widget_rect(ui::Id::of("djx").with("#close"));
    click(Vec2(close.max.x - 1, close.center().y));
    EXPECT_FALSE(d->open) << "a click on the close button's right edge at " << size.x;
  }
}

// At every window size each caption of the mixer shows whole inside its strip or column, apart
// from every knob, kill button and fader and from the other captions; a waveform row's deck
// number stands left of the waveform it names, never on it.
TEST_F(DjView, MixerCaptionsAndWaveNumbersStandApart) {
  for (Vec2 size : kSizes) {
    fresh_window(size);
    load(0, 60);
    load(1, 60);
    d->decks[0].position = d->decks[1].position = 30;  // the waveform runs across the whole row
    frame();
    frame();
    const dj::view::Geometry g = geometry();
    std::vector<std::pair<std::string, Rect>> parts;  // what a caption must not touch
    auto part = [&](const char* ns, const std::string& ctl) {
      const auto r = ctx.widget_rect(ui::Id::of(ns).with(ctl));
      ASSERT_TRUE(r) << ctl << " " << size.x;
      parts.emplace_back(ctl, *r);
    };
    for (std::string l : {"a", "b"}) {
      for (const char* c : {".trim", ".high", ".mid", ".low", ".filter", ".volume"}) part("djv", l + c);
      for (const char* c : {".kill.high", ".kill.mid", ".kill.low"}) part("djx", l + c);
    }
    for (const char* c : {"master.vol", "phones.mix", "phones.vol"}) part("djv", c);
    const std::map<std::string, std::string> own = {{"GAIN", ".trim"},         {"AIGU", ".high"},
                                                    {"MÉDIUM", ".mid"},        {"GRAVE", ".low"},
                                                    {"FILTRE", ".filter"},     {"MAÎTRE", "master.vol"},
                                                    {"CUE/MIX", "phones.mix"}, {"CASQUE", "phones.vol"}};
    std::vector<Painted> captions;
    for (const Painted& t : painted(ctx))
      if (own.count(t.text) && g.mixer.contains(t.rect.center())) captions.push_back(t);
    ASSERT_EQ(captions.size(), 13u) << size.x;
    // The strips from the mixer's left edge, then the master column to its right edge.
    std::vector<Rect> columns;
    for (int i = 0; i < 2; ++i) {
      const float xs = g.mixer.min.x + 7 + static_cast<float>(i) * (g.channel_w + 4);
      columns.push_back(Rect({xs, g.mixer.min.y}, {xs + g.channel_w, g.mixer.max.y}));
    }
    columns.push_back(Rect({columns.back().max.x + 6, g.mixer.min.y}, {g.mixer.max.x - 7, g.mixer.max.y}));
    for (std::size_t i = 0; i < captions.size(); ++i) {
      const Painted& t = captions[i];
      EXPECT_FLOAT_EQ(t.visible.width(), t.rect.width()) << t.text << " cut at " << size.x;
      bool inside = false;
      for (const Rect& c : columns) inside = inside || (c.contains(t.rect.min) && c.contains(t.rect.max));
      EXPECT_TRUE(inside) << t.text << " leaves its strip at " << size.x;
      for (const auto& [name, r] : parts) {
        // A caption hangs just under its own knob; from everything else it keeps a point.
        if (name.ends_with(own.at(t.text)) && std::abs(r.center().x - t.rect.center().x) < 1)
          EXPECT_GT(t.rect.min.y, r.max.y) << t.text << " over its knob at " << size.x;
        else
          EXPECT_FALSE(t.rect.intersects(r.expand(1))) << t.text << " touches " << name << " at " << size.x;
      }
      for (std::size_t j = i + 1; j < captions.size(); ++j)
        EXPECT_FALSE(t.rect.intersects(captions[j].rect.expand(1)))
            << t.text << " touches " << captions[j].text << " at " << size.x;
    }
    for (int i = 0; i < 2; ++i) {
      const auto wave = ctx.widget_rect(ui::Id::of("djx-wave").with(static_cast<std::uint64_t>(i)));
      ASSERT_TRUE(wave) << size.x;
      const std::string name = std::to_string(i + 1);
      std::optional<Rect> number;
      for (const Painted& t : painted(ctx))
        if (t.text == name && t.rect.center().y > wave->min.y && t.rect.center().y < wave->max.y &&
            t.rect.center().x < wave->min.x + 30)
          number = t.rect;
      ASSERT_TRUE(number) << name << " " << size.x;
      EXPECT_LT(number->max.x, wave->min.x) << "deck " << name << " on its waveform at " << size.x;
      EXPECT_GE(number->min.x, g.band.min.x + 4) << "deck " << name << " on its colour tab at " << size.x;
    }
  }
}

// At every window size, with two and with four decks, what names a thing reads: a deck's title
// and artist keep a dozen characters before their "…" (a short title shows whole), off the
// key, tempo and time beside them; a deck's buttons show their labels whole, with nothing drawn
// over its tempo buttons; the waveform's bar count stands apart from the zoom buttons; the
// sampler's pad names and the browser's sources show whole inside their pad and row.
TEST_F(DjView, DeckTitlesPadNamesAndSourcesReadAtEverySize) {
  const std::string titles[4] = {"Voyage au bout de la nuit électrique (version longue)", "Ode", "",
                                 "Bal des lucioles 🌙 夜の散歩 (remix étendu)"};
  const std::string artists[4] = {"Orchestre de l'Opéra de Lyon & 東京フィル 🎻", "Zaz", "", "Léa Dubois-Martin"};
  auto chars = [](const std::string& s) { return textutil::to_u32(s).size(); };
  for (int n : {2, 4})
    for (Vec2 size : kSizes) {
      fresh_window(size);
      d->prefs.deck_count = static_cast<std::uint64_t>(n);
      load(0, 60, 128, 9);
      load(1, 60, 128, 21);
      d->seek(0, 30);
      d->seek(1, 30);
      d->decks[3].track = models::Track{.id = "t3"};
      d->decks[3].status = dj::LoadStatus{"Téléchargement", 0.42f, 0};
      for (int i : {0, 1, 3}) {
        d->decks[i].track->title = titles[i];
        d->decks[i].track->artist = artists[i];
      }
      frame();
      frame();
      const std::string at = std::to_string(n) + " decks at " + std::to_string(int(size.x));
      // The console's canvas: the window, or more where the window is smaller than the console.
      const Rect canvas({0, 0}, {std::max(size.x, 820.0f), std::max(size.y, n >= 4 ? 820.0f : 540.0f)});
      const dj::view::Geometry g =
          dj::view::geometry(canvas, n, canvas.height() <= 820, dj::view::measure(ctx.screen_ui().painter(), n));
      const std::vector<Painted> texts = painted(ctx);
      for (int i : {0, 1, 3}) {
        if (i >= n) continue;
        ASSERT_TRUE(g.panels[i]) << at;
        const Rect head(g.panels[i]->min, {g.panels[i]->max.x, g.panels[i]->min.y + 46});
        std::vector<Painted> in_head;
        for (const Painted& t : texts)
          if (head.contains(t.rect.center()) && !t.text.empty()) in_head.push_back(t);
        for (const std::string& whole : {titles[i], artists[i]}) {
          std::optional<Painted> shown;
          for (const Painted& t : in_head) {
            std::string stem = t.text;
            if (stem.ends_with("…")) stem.resize(stem.size() - std::string("…").size());
            if (!stem.empty() && whole.starts_with(stem)) shown = t;
          }
          ASSERT_TRUE(shown) << whole << " " << at;
          if (chars(whole) <= 3) {
            EXPECT_EQ(shown->text, whole) << at;
          } else {
            EXPECT_GE(chars(shown->text), whole == titles[i] ? 13u : 10u) << shown->text << " " << at;
          }
          EXPECT_TRUE(head.contains(shown->rect.min) && head.contains(shown->rect.max)) << shown->text << " " << at;
          for (const Painted& t : in_head) {
            if (t.text != shown->text) {
              EXPECT_FALSE(t.rect.intersects(shown->rect)) << shown->text << " under " << t.text << " " << at;
            }
          }
        }
      }
      // Each deck's buttons show their labels whole inside them; in the tempo column nothing is
      // drawn over the range and bend buttons but their own label and glyphs. A deck is looked
      // at once its tempo column and CUE are wholly in view: before the console is scrolled, or
      // after.
      std::set<int> looked;
      auto deck_buttons = [&](const std::vector<Painted>& shown) {
        for (int i = 0; i < n; ++i) {
          const std::string l = std::string(1, char('a' + i)) + ".";
          auto rect_of = [&](const std::string& ctl) { return ctx.widget_rect(ui::Id::of("djx").with(l + ctl)); };
          const auto rr = rect_of("range"), down = rect_of("bend.down"), up = rect_of("bend.up"), cue = rect_of("cue");
          if (looked.count(i) || !(rr && down && up && cue) || rr->height() < 24 || down->height() < 24 ||
              up->height() < 24 || cue->height() < 28)
            continue;
          looked.insert(i);
          const std::string range = "±" + std::to_string(std::lround(d->decks[i].pitch_range * 100)) + " %";
          const std::pair<const char*, std::string> labelled[] = {
              {"range", range},  {"sync", "SYNC"}, {"master", "MAÎTRE"}, {"keylock", "KEY"}, {"keysync", "KEY SYNC"},
              {"key.down", "♭"}, {"key.up", "♯"},  {"slip", "SLIP"},     {"quantize", "Q"},  {"reverse", "REV"},
              {"cue", "CUE"}};
          for (const auto& [ctl, label] : labelled) {
            const auto b = rect_of(ctl);
            if (!b) continue;  // a mode button below the panel's middle area is not drawn
            bool whole = false;
            for (const Painted& t : shown)
              whole = whole || (t.text == label && b->expand(0.5f).contains(t.rect.min) && b->expand(0.5f).contains(t.rect.max));
            EXPECT_TRUE(whole) << label << " on deck " << i + 1 << " " << at;
          }
          // With four to a row, the row of ♭, ♯, SLIP and Q shows wherever it ends no lower than
          // the bend buttons.
          const auto sync = rect_of("sync"), keysync = rect_of("keysync");
          if (sync && keysync && keysync->min.y == sync->min.y && !rect_of("key.down")) {
            EXPECT_GT(sync->max.y + 3 + 24, down->max.y + 0.01f) << "a row that fits is left out on deck " << i + 1 << " " << at;
          }
          const std::pair<Rect, std::string> own[] = {{*rr, range}, {*down, ui::icon::backward}, {*up, ui::icon::forward}};
          const Rect column = rr->union_with(*down).union_with(*up);
          for (const Painted& t : shown) {
            if (t.text.empty() || !column.expand(4).contains(t.rect.center())) continue;
            for (const auto& [b, label] : own) {
              if (t.rect.shrink(0.5f).intersects(b)) {
                EXPECT_EQ(t.text, label) << "over a tempo button of deck " << i + 1 << " " << at;
                EXPECT_TRUE(b.expand(0.5f).contains(t.rect.min) && b.expand(0.5f).contains(t.rect.max))
                    << t.text << " leaves its tempo button on deck " << i + 1 << " " << at;
              }
            }
          }
        }
      };
      deck_buttons(texts);
      if (n >= 4) {
        bool hint = false;
        for (const Painted& t : texts)
          hint = hint || (t.text == "Glisse un titre ici" && g.panels[2]->contains(t.rect.center()));
        EXPECT_TRUE(hint) << at;
      }

      const auto minus = ctx.widget_rect(ui::Id::of("djx-zoom").with(static_cast<std::uint64_t>(-1)));
      const auto plus = ctx.widget_rect(ui::Id::of("djx-zoom").with(std::uint64_t{1}));
      const auto wave = ctx.widget_rect(ui::Id::of("djx-wave").with(std::uint64_t{0}));
      ASSERT_TRUE(minus && plus && wave) << at;
      bool counted = false;
      for (const Painted& t : texts)
        if (t.text == "17.1" && wave->contains(t.rect.center())) {
          counted = true;
          EXPECT_FALSE(t.rect.expand(2).intersects(*minus) || t.rect.expand(2).intersects(*plus)) << at;
          EXPECT_TRUE(wave->contains(t.rect.min) && wave->contains(t.rect.max)) << at;
        }
      EXPECT_TRUE(counted) << "deck 1's bar count " << at;

      // Where the window is lower than the console, the bottom band is scrolled to.
      if (g.bottom.max.y > size.y) {
        input = [](ui::InputState& in) { in.wheel = {0, -5000}; };
        frame(Vec2(size.x / 2, size.y - 60));
        input = [](ui::InputState&) {};
        frame();
        frame();
      }
      const std::vector<Painted> below = painted(ctx);
      deck_buttons(below);
      EXPECT_EQ(looked.size(), std::size_t(n)) << "decks whose buttons were looked at, " << at;
      for (int i = 0; i < 8; ++i) {
        const std::string name = d->sample_name(i);
        const auto pad = ctx.widget_rect(ui::Id::of("djx").with("sampler." + std::to_string(i + 1)));
        ASSERT_TRUE(pad) << at;
        bool whole = false;
        for (const Painted& t : below)
          whole = whole || (t.text == name && pad->contains(t.rect.min) && pad->contains(t.rect.max));
        EXPECT_TRUE(whole) << name << " " << at;
      }
      // Across the tree's width, whole: every source shown (the lowest may be scrolled out of a
      // low tree), among them the two longest.
      const float tree_w = canvas.width() <= 1250 ? 160 : 190;
      for (const char* src : {"File d'attente", "Titres likés", "Écoutés récemment", "Joués dans ce mix", "Catalogue Onmira"}) {
        std::optional<Painted> shown;
        for (const Painted& t : below)
          if (t.text.starts_with(std::string(src).substr(0, 6)) && t.rect.max.x < g.bottom.min.x + tree_w) shown = t;
        if (!shown && std::string_view(src) == "Catalogue Onmira") continue;
        ASSERT_TRUE(shown) << src << " " << at;
        EXPECT_EQ(shown->text, src) << at;
        EXPECT_GT(shown->rect.min.x, g.bottom.min.x) << src << " " << at;
      }
    }
}

// ---------------------------------------------------------------------------------------------
// Key notation and the browser's displayed list

TEST(DjKeys, CamelotCodesColoursNamesAndCompatibility) {
  using namespace dj::view;
  const std::pair<int, const char*> codes[] = {{0, "8B"}, {21, "8A"}, {7, "9B"}, {9, "11B"}, {10, "6B"},
                                               {1, "3B"}, {12, "5A"}, {-1, ""}, {24, ""}};
  for (auto [k, c] : codes) EXPECT_EQ(camelot(k), c) << k;
  EXPECT_EQ(key_colour("11B"), Color::hex(0x5aaaff));
  EXPECT_EQ(key_colour("12A"), Color::hex(0x4fd0f0));
  EXPECT_EQ(key_colour("x"), Color::hex(0x56e3c4));  // unreadable: the first colour
  EXPECT_EQ(key_name(8 + 12), "A♭m");
  EXPECT_EQ(key_name(10), "B♭");
  const std::tuple<const char*, const char*, bool> pairs[] = {
      {"3B", "3B", true}, {"3B", "3A", true}, {"3B", "2B", true}, {"3B", "4B", true}, {"3B", "2A", false},
      {"12B", "1B", true}, {"1A", "12A", true}, {"12A", "1B", false}, {"5A", "7A", false}};
  for (auto [a, b, ok] : pairs) EXPECT_EQ(keys_compatible(a, b), ok) << a << " " << b;
}

TEST_F(DjView, ReferenceKeyIsTheMasterDeckAsItPlays) {
  EXPECT_FALSE(dj::view::reference_key(*d));
  load(0, 60, 120, 0);  // C major, 8B
  d->master = 0;
  d->decks[0].keylock = false;
  d->decks[0].pitch = 0.06;  // one semitone up: D♭ major
  ASSERT_TRUE(dj::view::reference_key(*d));
  EXPECT_EQ(dj::view::camelot(*dj::view::reference_key(*d)), "3B");
  d->decks[0].keylock = true;
  EXPECT_EQ(dj::view::camelot(*dj::view::reference_key(*d)), "8B");
  d->decks[0].key_shift = 1;  // the badge's key: 9 (A major) shifted once is B♭ major, 6B
  EXPECT_EQ(dj::view::camelot(dj::view::shifted_key(9, dj::view::key_shift_of(d->decks[0]))), "6B");
  d->decks[0].analysis->bpm = 0;  // no tempo: no reference
  EXPECT_FALSE(dj::view::reference_key(*d));
}

TEST_F(DjView, DisplayedRowsDropDuplicatesFilterAndSort) {
  using dj::view::display_rows;
  auto t = [](std::string id, std::string title, std::string artist, std::optional<std::int64_t> ms = std::nullopt) {
    return models::Track{.id = std::move(id), .title = std::move(title), .artist = std::move(artist), .durationMs = ms};
  };
  const std::vector<models::Track> list = {t("a", "Nuit", "Léa", 200000), t("", "Sans id", "X"),
                                           t("b", "aube", "Zoé", 100000), t("a", "Nuit (bis)", "Léa"),
                                           t("c", "Nuit", "Bram"),        t("d", "Été", "LÉA", 300000)};
  d->meta.edit()["a"] = dj::Meta{.bpm = 128, .key = 21};  // 8A
  d->meta.edit()["b"] = dj::Meta{.bpm = 0, .key = 0};     // 8B
  d->meta.edit()["d"] = dj::Meta{.bpm = 128, .key = -1};
  auto ids = [&] {
    std::string s;
    for (const models::Track& r : display_rows(*d, list)) s += r.id;
    return s;
  };
  EXPECT_EQ(ids(), "abcd");  // the first "a" stays, the track without an id goes
  const std::pair<const char*, const char*> queries[] = {
      {"léa 128", "ad"}, {"LÉA", "ad"}, {"8a", "a"}, {"nuit", "ac"}, {"  ", "abcd"}, {"128,00 8b", ""}, {"zz", ""}};
  for (auto [q, want] : queries) {
    d->browser.query = q;
    EXPECT_EQ(ids(), want) << q;
  }
  d->browser.source = "catalog";  // the catalogue's results are never filtered here
  d->browser.query = "zz";
  EXPECT_EQ(ids(), "abcd");
  d->browser.source = "queue";
  d->browser.query.clear();
  // Column, direction, order; ties keep the source order both ways.
  const std::tuple<int, int, const char*> sorts[] = {
      {1, 1, "bacd"}, {1, -1, "dacb"}, {2, 1, "cadb"}, {3, 1, "bcad"}, {3, -1, "adbc"},
      {4, 1, "abcd"}, {4, -1, "cdba"}, {5, 1, "cbad"}, {0, -1, "dcba"}};
  for (auto [col, dir, want] : sorts) {
    d->browser.sort_col = static_cast<std::uint8_t>(col);
    d->browser.sort_dir = dir;
    EXPECT_EQ(ids(), want) << col << " " << dir;
  }
  // Tempos compare in the total order of floats: a stored -0 comes before the 0 of "b".
  d->meta.edit()["c"] = dj::Meta{.bpm = -0.0, .key = -1};
  d->browser.sort_col = 3;
  d->browser.sort_dir = 1;
  EXPECT_EQ(ids(), "cbad");
}

TEST_F(AppEnv, BrowserRowsFollowTheirListAtOnce) {
  // A track of the list renamed (same length) or given a cover shows so in the next frame.
  auto a = make();
  std::shared_ptr<FakePorts::Shared> ports;
  auto d = make_dj(std::make_shared<DjClock>(), ports);
  d->browser.source = "liked";
  a->library.liked = {models::Track{.id = "x", .title = "Aube", .artist = "Léa"}};
  EXPECT_EQ(dj::view::browser_rows(*d, *a)[0].title, "Aube");
  a->library.liked.edit()[0].title = "Nuit";
  a->library.liked.edit()[0].artist = "Zoé";
  EXPECT_EQ(dj::view::browser_rows(*d, *a)[0].title, "Nuit");
  EXPECT_EQ(dj::view::browser_rows(*d, *a)[0].artist, "Zoé");
  a->library.liked.edit()[0].thumbnail = "http://127.0.0.1/c.jpg";
  EXPECT_EQ(dj::view::browser_rows(*d, *a)[0].thumbnail, "http://127.0.0.1/c.jpg");
}

// The browser's rows over a served client, drawn as the window draws the console: each kind of
// change to the lists they are made of shows in the frame after it, with no other trigger.
class DjBrowserFollows : public ViewTest {
 protected:
  void routes() override {
    srv.on("POST", "/api/liked", Reply::json(R"([{"id":"l2","title":"Aimé à l'instant"},{"id":"l1","title":"Déjà aimé"}])"));
    srv.on("GET", "/api/recent", [this](const Request&) {
      return Reply::json(recent_second ? R"([{"id":"r2","title":"Écouté à l'instant"}])"
                                       : R"([{"id":"r1","title":"Écouté hier"}])");
    });
    srv.on("GET", "/api/search", [](const Request& r) {
      return Reply::json(r.query.find("justice") != std::string::npos ? R"([{"id":"s2","title":"Genesis"}])"
                                                                       : R"([{"id":"s1","title":"One More Time"}])");
    });
  }
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
    a->dj = make_dj(std::make_shared<DjClock>(), ports);
    a->dj->svc.search_tracks = [](const api::Api& api, const std::string& q) { return api.search_tracks(q); };
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      dj::view::show(root, *a);
    };
  }
  void source(const char* id) {
    a->dj->browser.source = id;
    frames(3);
  }
  // The frame after a change, ended: a frame's texts are read once the next one has begun, so
  // what is asserted is the first frame drawn after the change.
  void next_frame() { frames(2); }
  std::atomic<bool> recent_second{false};
  std::shared_ptr<FakePorts::Shared> ports;
};

TEST_F(DjBrowserFollows, EachChangeOfItsListsShowsInTheNextFrame) {
  using namespace testing_support::queues;
  a->library.liked = {tr("l1", "Déjà aimé")};
  source("liked");
  ASSERT_TRUE(shows("Déjà aimé"));
  a->toggle_like(tr("l2", "Aimé à l'instant"));  // the heart changes before the reply
  next_frame();
  EXPECT_TRUE(shows("Aimé à l'instant"));
  ASSERT_TRUE(all_answered());  // the reply's list replaces it
  next_frame();
  EXPECT_TRUE(shows("Aimé à l'instant") && shows("Déjà aimé"));

  a->playback.queue = {tr("q1", "Premier de la file")};
  a->playback.queue_index = 0;
  source("queue");
  ASSERT_TRUE(shows("Premier de la file"));
  a->enqueue(tr("q2", "Ajouté à la file"));
  next_frame();
  EXPECT_TRUE(shows("Ajouté à la file"));
  a->remove_from_queue(1);
  next_frame();
  EXPECT_FALSE(shows("Ajouté à la file"));

  source("recent");
  a->load_recent();
  ASSERT_TRUE(drawn_until([&] { return shows("Écouté hier"); }));
  recent_second = true;
  a->load_recent();
  ASSERT_TRUE(until([&] { return !a->browsing.recent_tracks.empty() && a->browsing.recent_tracks[0].id == "r2"; }));
  next_frame();
  EXPECT_TRUE(shows("Écouté à l'instant"));
  EXPECT_FALSE(shows("Écouté hier"));

  // A catalogue answer is applied by the console's own tick, in the frame that draws it.
  a->dj->browser.query = "daft";
  source("catalog");
  ASSERT_TRUE(drawn_until([&] { return shows("One More Time"); }));
  a->dj->browser.query = "justice";
  ASSERT_TRUE(drawn_until([&] { return shows("Genesis"); }));
  EXPECT_FALSE(shows("One More Time"));

  // Sorted by tempo, an analysis that arrives reorders the rows.
  a->dj->browser.query.clear();
  a->dj->browser.sort_col = 3;
  a->dj->browser.catalog = {tr("c1", "Lent"), tr("c2", "Rapide")};
  a->dj->meta.edit()["c1"] = dj::Meta{.v = 6, .bpm = 90};
  a->dj->meta.edit()["c2"] = dj::Meta{.v = 6, .bpm = 100};
  next_frame();
  ASSERT_TRUE(text_rect("Lent") && text_rect("Rapide"));
  EXPECT_LT(text_rect("Lent")->min.y, text_rect("Rapide")->min.y);
  a->dj->apply(dj::msg::Analysed{"c1", dj::Meta{.v = 6, .bpm = 140}});
  next_frame();
  EXPECT_GT(text_rect("Lent")->min.y, text_rect("Rapide")->min.y);

  a->dj->browser.sort_col = 255;
  source("liked");
  ASSERT_TRUE(shows("Déjà aimé"));
  a->logout();
  next_frame();
  EXPECT_FALSE(shows("Déjà aimé"));
  source("queue");
  EXPECT_FALSE(shows("Premier de la file"));
}

TEST(DjDeckTexts, PitchLoopStatusAndCounts) {
  using namespace dj::view;
  EXPECT_EQ(pitch_text(0.025), "+2,50 %");
  EXPECT_EQ(pitch_text(-0.0075), "-0,75 %");
  EXPECT_EQ(pitch_text(0), "+0,00 %");
  const std::pair<double, const char*> loops[] = {{0.25, "1/4"}, {0.5, "1/2"}, {0.0625, "1/16"}, {1, "1"}, {32, "32"}};
  for (auto [b, t] : loops) EXPECT_EQ(loop_text(b), t);
  EXPECT_EQ(status_text({"Téléchargement", 0.42f, 1}), "Téléchargement 42 %");
  EXPECT_EQ(status_text({"Téléchargement", -1, 3.2f}), "Téléchargement 3,2 Mo");
  EXPECT_EQ(status_text({"Analyse", -1, 0}), "Analyse…");
  EXPECT_EQ(count_text(0), "0 titre");
  EXPECT_EQ(count_text(1), "1 titre");
  EXPECT_EQ(count_text(2), "2 titres");
}

TEST(DjDeckTexts, OverviewColumnsTurnsAndBeats) {
  using namespace dj::view;
  // More columns than frames: every column still reads a frame.
  for (std::size_t i = 0; i < 20; ++i) {
    auto [s, e] = overview_span(10, 20, i);
    EXPECT_EQ(s, i / 2);
    EXPECT_EQ(e, s + 1);
  }
  EXPECT_EQ(overview_span(1000, 10, 9), std::make_pair(std::size_t{900}, std::size_t{1000}));
  EXPECT_EQ(overview_span(0, 10, 0), std::make_pair(std::size_t{0}, std::size_t{0}));
  // Crossing the line left of the centre is a small turn, not a whole one.
  EXPECT_NEAR(jog_turns({0, 0}, {-10, -0.1f}, {0, -0.2f}), 0.2 / (2 * M_PI * 10), 1e-4);
  EXPECT_NEAR(jog_turns({0, 0}, {0, 10}, {-10, 10}), 0.25, 1e-6);  // a quarter clockwise on screen
  dj::Deck k(0, dj::Prefs{}, {});
  EXPECT_FALSE(bar_beat(k));
  k.analysis = dj::DeckAnalysis{.bpm = 120, .anchor = 1};
  k.position = 0.99;  // just before the anchor: the last beat of the bar before
  EXPECT_EQ(bar_beat(k), 3);
  k.position = 2.6;
  EXPECT_EQ(bar_beat(k), 3);
  k.position = 3.0;
  EXPECT_EQ(bar_beat(k), 0);
}

// ---------------------------------------------------------------------------------------------
// Deck panel, overview and jog disc

TEST_F(DjView, ADeckJustGivenATrackShowsItsTitleAndItsDownload) {
  ctx.record_texts(true);
  draw = [&] {
    ui::Ui u = ctx.screen_ui();
    const dj::view::Ctx c = dj::view::make_ctx(u.max_rect(), Color::hex(0x1db954));
    dj::view::deck_view(u, *d, c, 0, Rect({10, 10}, {560, 420}));
  };
  // As the deck stands when a load has just begun: the track, no audio yet, the download's status.
  d->decks[0].track = models::Track{.id = "t0", .title = "Titre", .artist = "Artiste"};
  d->decks[0].status = dj::LoadStatus{"Téléchargement", 0, 0};
  frame();
  frame();
  std::vector<std::string> texts;
  for (const ui::DrawnText& x : ctx.drawn_texts()) texts.push_back(x.text);
  auto shown = [&](std::string_view s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
  for (std::string_view s : {"Titre", "Artiste", "-:--", "-", "+0,00 %", "Téléchargement 0 %"}) EXPECT_TRUE(shown(s)) << s;
  EXPECT_FALSE(shown("…"));  // neither a tempo nor a key is being analysed yet
}

TEST_F(DjView, TimeDisplaySwitchesAndSavesItsMode) {
  frame();
  const Rect r = *geometry().panels[0];
  ASSERT_EQ(d->prefs.time_mode, "remain");
  click({r.max.x - 60, r.min.y + 20});
  EXPECT_EQ(d->prefs.time_mode, "elapsed");
  EXPECT_NE(read_all(config_dir() + "/dj-prefs.json").find("\"elapsed\""), std::string::npos);
  click({r.max.x - 60, r.min.y + 20});
  EXPECT_EQ(d->prefs.time_mode, "remain");
}

TEST_F(DjView, OverviewSeeksAndClampsAtItsEnds) {
  load(1, 100);
  frame();
  const Rect r = *geometry().panels[1];
  const float L = r.min.x + 7, R = r.max.x - 7, y = r.min.y + 51 + 18;
  click({L, y});
  EXPECT_NEAR(d->decks[1].position, 0, 0.02);
  drag({L + (R - L) / 2, y}, {R + 50, y});  // beyond the right end: the track's end
  EXPECT_NEAR(d->decks[1].position, 100, 0.02);
  click({L + (R - L) / 4, y});
  EXPECT_NEAR(d->decks[1].position, 25, 0.3);
}

TEST_F(DjView, JogTopScratchesAndItsRimNudges) {
  load(0, 60);
  frame();
  const auto [c, rad] = jog_disc(0);
  ASSERT_TRUE(d->decks[0].vinyl);
  for (auto [f, scratches] : {std::pair{0.77f, true}, std::pair{0.79f, false}}) {
    const Vec2 from = c + Vec2(0, -f * rad);
    frame(from);
    frame(from, true);
    frame(from + Vec2(10, 2), true);
    frame(from + Vec2(20, 6), true);
    EXPECT_EQ(d->decks[0].scratching, scratches) << f;
    frame(from + Vec2(20, 6));
    EXPECT_FALSE(d->decks[0].scratching);
  }
  // The wheel over a playing deck bends its tempo; the console under it does not scroll.
  d->start_deck(0);
  input = [](ui::InputState& in) { in.wheel = {0, 200}; };
  frame(c);
  input = [](ui::InputState&) {};
  EXPECT_NEAR(d->decks[0].bend, 0.1, 1e-6);
}

// Scratching by hand, on the platter (a half turn clockwise round the disc's centre, on its
// top) or on the deck's waveform (240 points to the left): the pointer pressed where the move
// starts and led along it for one second of wall time at `fps` frames a second, maybe held
// still for a while before one frame, then let go. The frames' clock is exact; the mixer plays
// out each frame's interval as the output would.
struct ScratchCase {
  const char* name;
  bool platter;
};
constexpr ScratchCase kScratchSurfaces[] = {{"platter", true}, {"waveform", false}};

class DjScratch : public DjView, public testing::WithParamInterface<ScratchCase> {
 protected:
  void SetUp() override {
    DjView::SetUp();
    load(0, 60);
    d->seek(0, 30);
    ctx.stop_clock();
    frame();
    frame();
    ASSERT_TRUE(d->decks[0].vinyl);
    const auto w = ctx.widget_rect(ui::Id::of("djx-wave").with(std::uint64_t{0}));
    ASSERT_TRUE(w);
    wave = *w;
  }
  Vec2 hand(double f) {
    if (GetParam().platter) {
      const auto [c, rad] = jog_disc(0);
      const double a = std::numbers::pi * f;
      return c + Vec2(static_cast<float>(std::sin(a)), static_cast<float>(-std::cos(a))) * (0.6f * rad);
    }
    return {std::round(wave.center().x) + 120 - static_cast<float>(240 * f), wave.center().y};
  }
  // The audio the move should carry the deck through: 1.8 s a platter turn; on the waveform,
  // the audio under the pointer follows it.
  double wanted() {
    if (GetParam().platter) return 1.8 * 0.5;
    return 240 * std::max(d->decks[0].rate, 0.25) * d->prefs.zoom / wave.width();
  }
  double position() {
    std::lock_guard<std::mutex> g(d->mixer->mu);
    return d->mixer->mixer.players[0].position / 48000;
  }
  void play_out(double seconds) {
    std::vector<float> out(static_cast<std::size_t>(std::lround(seconds * 48000)) * 2);
    std::lock_guard<std::mutex> g(d->mixer->mu);
    d->mixer->mixer.render(out, 2);
  }
  void after(double busy, double idle, Vec2 p, bool down) {
    ctx.pass_time(busy);
    if (idle > 0) ctx.pass_idle_time(idle);
    clock->advance(busy + idle);
    frame(p, down);
  }
  double target() {
    std::lock_guard<std::mutex> g(d->mixer->mu);
    return d->mixer->mixer.players[0].scratch_target;
  }
  struct Run {
    std::vector<double> moved;    // the deck's audio moved over each frame of the move, in seconds
    std::vector<double> targets;  // the scratch speed each frame asked for
  };
  // The hand held still for `still` seconds before frame `still_at`: the window waiting for
  // events all that time, or drawing frames all along (`waited` false).
  Run scratch(double fps, int still_at = -1, double still = 0, bool waited = true) {
    const double dt = 1 / fps;
    const int n = static_cast<int>(std::lround(fps));
    frame(hand(0));
    after(dt, 0, hand(0), true);
    Run run;
    for (int k = 1; k <= n; ++k) {
      if (k == still_at && !waited) {
        for (int j = 0; j < std::lround(still * fps); ++j) {
          after(dt, 0, hand(static_cast<double>(k - 1) / n), true);
          play_out(dt);
        }
      }
      after(dt, k == still_at && waited ? still : 0, hand(static_cast<double>(k) / n), true);
      EXPECT_TRUE(d->decks[0].scratching) << GetParam().name << " at " << fps << " a second, frame " << k;
      run.targets.push_back(target());
      const double before = position();
      play_out(dt);
      run.moved.push_back(position() - before);
    }
    after(dt, 0, hand(1), false);
    EXPECT_FALSE(d->decks[0].scratching);
    return run;
  }
  Rect wave;
  static double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }
};

// However slowly the console draws, the same hand movement over the same time carries the deck
// through the same audio.
TEST_P(DjScratch, TheSameMoveTravelsAlikeAtAnyFrameRate) {
  const double want = wanted();
  ASSERT_GT(want, 0.3);
  ASSERT_LT(want, 12);  // a speed within the scratch's limit
  for (double fps : {60.0, 5.0}) {
    const double moved = sum(scratch(fps).moved);
    EXPECT_NEAR(moved, want, 0.05 * want) << GetParam().name << " at " << fps << " a second";
  }
}

// The hand rests for two seconds halfway, then goes on. Where the window waited for events all
// that time, the first frame after comes two seconds late, but its move took one frame: it asks
// for the speed it asks for where frames were drawn all along.
TEST_P(DjScratch, TheFirstMoveAfterAStillSpellIsNotSlowed) {
  const Run drawn = scratch(60, 30, 2, false), waited = scratch(60, 30, 2, true);
  ASSERT_GT(drawn.targets[29], 0.3) << GetParam().name;
  EXPECT_NEAR(waited.targets[29], drawn.targets[29], 0.02 * drawn.targets[29]) << GetParam().name;
  EXPECT_NEAR(sum(waited.moved), wanted(), 0.05 * wanted()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, DjScratch, testing::ValuesIn(kScratchSurfaces),
                         [](const testing::TestParamInfo<ScratchCase>& i) { return std::string(i.param.platter ? "Platter" : "Waveform"); });

// ---------------------------------------------------------------------------------------------
// Browser

TEST_F(DjView, HeadersSortAndTheDoubleClickPicksADeck) {
  source = {models::Track{.id = "x", .title = "B"}, models::Track{.id = "y", .title = "A"}};
  frame();
  frame();
  ASSERT_TRUE(ctx.widget_rect(ui::Id::of("djx-th").with(std::uint64_t{2})));
  const Vec2 title = ctx.widget_rect(ui::Id::of("djx-th").with(std::uint64_t{2}))->center();
  const std::pair<int, int> steps[] = {{1, 1}, {1, -1}, {1, 1}};
  for (auto [col, dir] : steps) {
    click(title);
    EXPECT_EQ(d->browser.sort_col, col);
    EXPECT_EQ(d->browser.sort_dir, dir);
  }
  EXPECT_EQ(dj::view::double_click_deck(*d), 0);
  d->decks[0].loaded = true;
  d->decks[1].playing = true;
  EXPECT_EQ(dj::view::double_click_deck(*d), 0);  // loaded and paused beats playing
  d->decks[0].playing = true;
  EXPECT_FALSE(dj::view::double_click_deck(*d));
  d->decks[0].playing = false;
  d->decks[1].playing = false;
  d->decks[0].loaded = false;
  d->decks[1].loaded = false;
  // A click selects the row; the down control moves from it within the displayed list.
  ASSERT_TRUE(ctx.widget_rect(ui::Id::of("djx-row").with(std::uint64_t{1})));
  click(ctx.widget_rect(ui::Id::of("djx-row").with(std::uint64_t{1}))->center() - Vec2(100, 0));
  EXPECT_EQ(d->browser.sel, 1);
  d->press("browser.down");
  EXPECT_EQ(d->browser.sel, 1);
}

TEST_F(DjView, ARowDraggedOntoADeckLoadsIt) {
  source = {models::Track{.id = "x", .title = "Soleil", .artist = "Léa"}};
  frame();
  frame();
  ASSERT_TRUE(ctx.widget_rect(ui::Id::of("djx-row").with(std::uint64_t{0})));
  const Vec2 row = ctx.widget_rect(ui::Id::of("djx-row").with(std::uint64_t{0}))->center() - Vec2(100, 0);
  // Let go over nothing that takes it: nothing loads, and the payload is gone.
  drag(row, row + Vec2(0, -10));
  EXPECT_FALSE(d->decks[1].track);
  EXPECT_FALSE(dj::view::dragged_track(ctx));
  const Rect deck2 = *geometry().panels[1];
  for (int i = 0; i < 30; ++i) frame();  // half a second: the next press is no double click
  frame(row);
  frame(row, true);
  frame(row + Vec2(0, -20), true);
  ASSERT_TRUE(dj::view::dragged_track(ctx));
  frame(deck2.center(), true);
  frame(deck2.center());
  ASSERT_TRUE(d->decks[1].track);
  EXPECT_EQ(d->decks[1].track->id, "x");
  EXPECT_FALSE(d->decks[0].track);
  EXPECT_FALSE(dj::view::dragged_track(ctx));
}

// A row's numbered badge loads its track onto that deck, and only there.
TEST_F(DjView, ARowsDeckBadgeLoadsItOnThatDeck) {
  source = {models::Track{.id = "x", .title = "Soleil", .artist = "Léa"},
            models::Track{.id = "y", .title = "Lune", .artist = "Marc"}};
  frame();
  frame();
  const auto badge = ctx.widget_rect(ui::Id::of("djx-load").with(std::uint64_t{1 * 4 + 1}));  // row 1, deck 2
  ASSERT_TRUE(badge);
  click(badge->center());
  ASSERT_TRUE(d->decks[1].track);
  EXPECT_EQ(d->decks[1].track->id, "y");
  EXPECT_FALSE(d->decks[0].track);
}

TEST_F(DjView, CatalogueSearchStartsAtTwoCharacters) {
  d->browser.source = "catalog";
  for (auto [q, searched] : {std::pair{"a", false}, std::pair{"  ", false}, std::pair{"é", false}, std::pair{"ab", true}}) {
    d->browser.query = q;
    d->browser.last_query.clear();
    frame();
    EXPECT_EQ(d->browser.last_query == q, searched) << q;
  }
}

// The catalogue is asked once per query, however many frames draw it; a new text asks again.
TEST_F(DjView, ACatalogueQueryIsAskedOnceWhateverTheFrames) {
  TestServer server;
  server.on("GET", "/api/search", Reply::json(R"([{"id":"c1","title":"Trouvé","artist":"X"}])"));
  env_.set("ONMIRA_ORIGIN", server.origin());
  api = api::Api::create();
  d->svc.search_tracks = [](const api::Api& a, const std::string& q) { return a.search_tracks(q); };
  d->browser.source = "catalog";
  auto draw_until_answered = [&] {
    for (int i = 0; i < 40; ++i) frame();
    wait_until([&] {
      frame();
      return !d->browser.searching;
    });
    for (int i = 0; i < 40; ++i) frame();
  };
  d->browser.query = "ab";
  draw_until_answered();
  EXPECT_EQ(server.count("GET", "/api/search"), 1u);
  ASSERT_EQ(d->browser.catalog.size(), 1u);
  EXPECT_EQ(d->browser.catalog[0].title, "Trouvé");
  d->browser.query = "abc";
  draw_until_answered();
  EXPECT_EQ(server.count("GET", "/api/search"), 2u);
  EXPECT_NE(server.last("/api/search")->query.find("q=abc"), std::string::npos);
}

TEST_F(DjView, SamplerPadsPlayAndShiftStopsThem) {
  frame();
  frame();
  ASSERT_TRUE(ctx.widget_rect(ui::Id::of("djx").with("sampler.3")));
  const Vec2 pad3 = ctx.widget_rect(ui::Id::of("djx").with("sampler.3"))->center();
  EXPECT_EQ(d->sample_name(2), "Kick");
  click(pad3);
  EXPECT_TRUE(d->sample_playing(2));
  d->shift = true;
  click(pad3);
  EXPECT_FALSE(d->sample_playing(2));
}


TEST_F(DjView, ASecondaryClickOnAPadLoadsTheChosenFile) {
  const std::string wav = home() + "/explosion-courte.wav";
  ASSERT_EQ(run_program({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.5", "sine", "300"}).status, 0);
  std::vector<integrations::files::Ask> asked;
  integrations::files::Picked answer = std::vector<std::string>{wav};
  d->svc.decode_file = dj::decode_file;
  d->svc.file_duration = dj::file_duration;
  d->svc.open_file = [&](const integrations::files::Ask& a) {
    asked.push_back(a);
    return answer;
  };
  frame();
  frame();
  ASSERT_TRUE(ctx.widget_rect(ui::Id::of("djx").with("sampler.4")));
  const Vec2 pad4 = ctx.widget_rect(ui::Id::of("djx").with("sampler.4"))->center();
  auto right_click = [&] {
    for (bool down : {false, true, false}) {
      ctx.end_frame();
      ctx.feed_pointer(pad4, false, down);
      ctx.begin_frame();
      draw();
    }
  };
  right_click();
  EXPECT_FALSE(d->sample_playing(3));  // the secondary press plays nothing
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].filters.size(), 2u);
  EXPECT_EQ(asked[0].filters[0].name, "Audio");
  EXPECT_EQ(asked[0].filters[0].extensions, (std::vector<std::string>{"mp3", "wav", "flac", "ogg", "m4a", "aac"}));
  EXPECT_EQ(asked[0].filters[1].name, "Tous");
  wait_until([&] {
    frame();
    return d->sample_name(3) == "explosion-cour";
  }, std::chrono::milliseconds(10));
  EXPECT_EQ(d->sample_name(3), "explosion-cour");
  // Cancelled: nothing changes; no dialog could be shown: its French reason as the notice.
  answer = std::vector<std::string>{};
  right_click();
  EXPECT_EQ(d->sample_name(3), "explosion-cour");
  answer = om::err(std::string("Aucune boîte de dialogue de fichiers n'est disponible"));
  right_click();
  ASSERT_TRUE(d->notice);
  EXPECT_EQ(d->notice->first, "Aucune boîte de dialogue de fichiers n'est disponible");
  // A finger held still on the pad asks for the file as the secondary click does; a tap plays.
  answer = std::vector<std::string>{};
  auto touch = [&](double held) {
    const std::size_t before = asked.size();
    // The window turns the finger into the primary button too.
    ctx.end_frame();
    ctx.feed_pointer(pad4, true);
    ctx.feed_finger(ui::FingerPhase::Down, 7, pad4);
    ctx.begin_frame();
    draw();
    ctx.end_frame();
    ctx.pass_time(held);
    ctx.begin_frame();
    draw();
    ctx.end_frame();
    ctx.feed_pointer(pad4, false);
    ctx.feed_finger(ui::FingerPhase::Up, 7, pad4);
    ctx.begin_frame();
    draw();
    return asked.size() - before;
  };
  EXPECT_EQ(touch(ui::kLongTouchSeconds), 1u);
  EXPECT_EQ(touch(0.1), 0u);
  EXPECT_TRUE(d->sample_playing(3));
}
