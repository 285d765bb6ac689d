// The player bar and the mini player drawn for real in a window (Xvfb in the test run): the bar
// at window widths on each side of its breakpoints, while buffering, with an error line, with
// no track and with each popover opened by a click; the mini player entered and left through
// the window commands, the window's size read back each time; the sleep popover's chosen preset
// lit. Every picture is written to the build folder as player-<name>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/view_test.hpp"
#include "support/window_scenario.hpp"
#include "ui/css.hpp"
#include "ui/frame/mod.hpp"
#include "ui/kit/icons.hpp"
#include "ui/player.hpp"
#include "ui/sleep.hpp"
#include "ui/toolkit.hpp"

namespace {

using namespace testing_support;
using ui::Color;
using ui::Rect;
using ui::Vec2;

bool near(const ui::ColorImage& img, int x, int y, Color c, int tol = 4) {
  const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol && std::abs(p[2] - c.b) <= tol;
}

using Next = WindowScenario::Next;
using Step = std::function<Next(int frame, ui::Context& ctx, app::App& a)>;

// One picture at frame n, then the window closes.
Step once_at(int n) {
  return [at = shot_at(n)](int f, ui::Context& ctx, app::App&) { return at(f, ctx); };
}

class PlayerWindow : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    OM_NEED_DISPLAY();
  }
  // A state playing a long mixed-script title, liked, with a sleep timer and the alarm on.
  std::unique_ptr<app::App> playing(ui::Context ctx, ui::ShellWindow* win) {
    app::Services s = services();
    s.window = win;
    s.toolkit = ui::toolkit_of(ctx);
    auto a = make(std::nullopt, std::move(s));
    models::Track t;
    t.id = "t1";
    t.title = "Là où le soleil se couche — 夕焼けの歌 🎧 (version longue enregistrée en public à Montréal)";
    t.artist = "Zoé Lefèvre, 宇多田ヒカル & l'Orchestre national";
    t.albumId = "al1";
    t.artistId = "ar1";
    t.durationMs = 245000;
    a->playback.queue = {t};
    a->playback.queue_index = 0;
    a->library.liked_ids.insert("t1");
    engine->play(83.4, 245);
    a->sleep.deadline = clock->t + std::chrono::minutes(25);
    a->prefs.alarm.enabled = true;
    a->prefs.crossfade = true;
    a->prefs.music_speed = 1.25f;
    a->prefs.bass_boost = 2;
    a->sound.volume = 0.6f;
    return a;
  }
  // Runs a window of that size over the playing state changed by `setup`: `step` runs before
  // each frame (it may click with the fed pointer, send window commands, or say the picture is
  // due) and the frame draws the bar along the bottom, or the mini player over everything while
  // that mode is on. The pictures as player-<name>[-n].png.
  WindowRun run(const std::string& name, Vec2 size, std::function<void(app::App&)> setup, Step step) {
    std::unique_ptr<ui::ShellWindow> win;
    std::unique_ptr<app::App> a;
    WindowScenario sc;
    sc.open = [&](ui::Context c) {
      win = std::make_unique<ui::ShellWindow>(c);
      a = playing(c, win.get());
      pal = a->appearance.palette;
      setup(*a);
    };
    sc.step = [&](int f, ui::Context& c) { return step(f, c, *a); };
    sc.draw = [&](ui::Context& c) {
      auto root = c.screen_ui();
      const Rect r = root.max_rect();
      root.painter().rect_filled(r, 0, a->appearance.palette.bg);
      if (a->chrome.mini_saved_maximized) return ui::mini::show(root, *a);
      ui::Ui bar = root.child(Rect({r.min.x, r.max.y - 90}, r.max), "player-bar");
      ui::player::bar(bar, *a, bar.max_rect());
    };
    sc.clear = [&] { return a->appearance.palette.bg; };
    sc.gap = 0.02;
    auto out = run_in_window("player-" + name, size, std::move(sc), Vec2{std::min(size.x, 820.0f), std::min(size.y, 540.0f)});
    a.reset();
    return out;
  }
  theme::Palette pal;
};

TEST_F(PlayerWindow, BarAtEachBreakpoint) {
  namespace icon = ui::icon;
  // The buttons by their glyphs. The optional ones each width keeps: all of them down to 1100,
  // 900 loses the sleep, crossfade and DJ buttons, the 820 minimum keeps only the devices.
  const std::vector<std::pair<const char*, std::string_view>> always = {
      {"shuffle", icon::shuffle}, {"previous", icon::backward_step}, {"next", icon::forward_step},
      {"repeat", icon::repeat},   {"queue", icon::bars_staggered},    {"volume", icon::volume_high},
      {"fullscreen", icon::expand}};
  const std::vector<std::pair<const char*, std::string_view>> optional = {
      {"devices", icon::laptop}, {"download", icon::download}, {"sleep", icon::moon},
      {"crossfade", icon::wave_square}, {"dj", icon::compact_disc}};
  struct Width {
    float w;
    std::size_t kept;  // how many of `optional`, from the first
  } widths[] = {{1400, 5}, {1100, 5}, {900, 2}, {820, 1}};
  for (const Width& c : widths) {
    const float w = c.w;
    std::vector<ui::DrawnText> texts;
    // The picture at frame 6, and the texts of the frame it shows.
    auto look = [&](int f, ui::Context& ctx, app::App&) {
      if (f == 1) ctx.record_texts(true);
      if (f == 6) texts = ctx.drawn_texts();
      return f < 6 ? Next::Frame : f == 6 ? Next::Shoot : Next::Close;
    };
    const auto sc = run("bar-" + std::to_string(int(w)), {w, 540}, [](app::App&) {}, look);
    ASSERT_EQ(sc.shots.size(), 1u) << w;
    const auto& img = sc.shots[0];
    ASSERT_EQ(img.width, int(w));
    // The bar's own background, and the play disc on the centre column's transport row.
    EXPECT_TRUE(near(img, 4, 540 - 4, pal.now_playing_bg)) << w;
    const auto g = ui::player::geometry(Rect({0, 450}, {w, 540}), 1, 14);
    EXPECT_TRUE(near(img, int(g.ccx - 13), int(g.transport_y), pal.text, 40)) << w;
    auto glyph = [&](std::string_view text) -> std::optional<Rect> {
      for (const auto& t : texts)
        if (t.text == text) return t.shown;
      return std::nullopt;
    };
    // Each button the width keeps is drawn whole in the bar and apart from the others; those
    // it drops are not drawn at all.
    const Rect bar({0, 450}, {w, 540});
    std::vector<std::pair<const char*, Rect>> drawn;
    auto place = [&](const char* name, Rect r) {
      EXPECT_TRUE(bar.contains(r.min) && bar.contains(r.max)) << name << " leaves the bar at " << w;
      for (const auto& [other, o] : drawn) EXPECT_FALSE(r.intersects(o)) << name << " / " << other << " at " << w;
      drawn.emplace_back(name, r);
    };
    for (const auto& [name, text] : always) {
      const auto r = glyph(text);
      EXPECT_TRUE(r) << name << " at " << w;
      if (r) place(name, *r);
    }
    for (std::size_t i = 0; i < optional.size(); ++i) {
      const auto r = glyph(optional[i].second);
      EXPECT_EQ(r.has_value(), i < c.kept) << optional[i].first << " at " << w;
      if (r) place(optional[i].first, *r);
    }
    // The track's times on both sides of the seek bar.
    for (const char* t : {"1:23", "4:05"}) EXPECT_TRUE(glyph(t)) << t << " at " << w;
  }
}

TEST_F(PlayerWindow, BufferingErrorAndNoTrack) {
  const std::string failure = "Lecture impossible : le serveur a refusé le flux (403)";
  const std::string no_output =
      "Aucune sortie audio : vérifiez le périphérique de lecture dans les paramètres son du système";
  std::vector<std::string> texts;
  // The picture at frame 6, and the texts of the frame it shows.
  auto shot_with_texts = [&](int f, ui::Context& ctx, app::App&) {
    if (f == 1) ctx.record_texts(true);
    if (f == 6) {
      texts.clear();
      for (const auto& t : ctx.drawn_texts()) texts.push_back(t.text);
    }
    return f < 6 ? Next::Frame : f == 6 ? Next::Shoot : Next::Close;
  };
  auto drawn = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };

  // Buffering: the track and its times stay, and no alert line comes.
  auto sc = run("buffering", {1100, 540}, [&](app::App&) { engine->snap.buffering = true; }, shot_with_texts);
  ASSERT_EQ(sc.shots.size(), 1u);
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("Là où"); }));
  EXPECT_TRUE(drawn("1:23") && drawn("4:05"));
  EXPECT_FALSE(drawn(no_output));

  sc = run("error", {1100, 540},
           [&](app::App&) {
             engine->snap.status = audio::Status::failed(failure);
             engine->snap.no_output = true;  // the failure says more: it alone shows
             engine->snap.playing = false;
           },
           shot_with_texts);
  ASSERT_EQ(sc.shots.size(), 1u);
  EXPECT_TRUE(drawn(failure));
  EXPECT_FALSE(drawn(no_output));

  sc = run("no-output", {900, 540}, [&](app::App&) { engine->snap.no_output = true; }, shot_with_texts);
  ASSERT_EQ(sc.shots.size(), 1u);
  EXPECT_TRUE(drawn(no_output));

  sc = run("no-track", {900, 540},
           [&](app::App& a) {
             a.playback.queue.clear();
             a.playback.queue_index.reset();
             engine->snap = audio::Snapshot{};
           },
           shot_with_texts);
  ASSERT_EQ(sc.shots.size(), 1u);
  EXPECT_TRUE(drawn("Aucun titre en cours"));
  EXPECT_FALSE(drawn(no_output));
}

TEST_F(PlayerWindow, AFailedTrackAtEachSize) {
  // As the engine shows a track whose stream is no audio: failed, not paused, waiting for
  // nothing. The button offers to play it again and the line under it says why. The same line
  // says when there is no output device.
  const std::string failure = "Format audio non pris en charge";
  const std::string no_output =
      "Aucune sortie audio : vérifiez le périphérique de lecture dans les paramètres son du système";
  for (const bool output_gone : {false, true})
    for (const Vec2 size : {Vec2{1400, 900}, Vec2{900, 600}, Vec2{820, 540}}) {
      const std::string why_text = output_gone ? no_output : failure;
      const std::string name = std::string(output_gone ? "no-output-" : "failed-") + std::to_string(int(size.x)) + "x" +
                               std::to_string(int(size.y));
      // Each text of the frame shown, with its whole line's box: the part its clip cuts too.
      std::vector<std::pair<std::string, Rect>> texts;
      auto look = [&](int f, ui::Context& ctx, app::App&) {
        if (f == 1) ctx.record_texts(true);
        if (f == 6) {
          texts.clear();
          const auto& drawn = ctx.drawn_texts();
          const auto& layouts = ui::drawn_layouts(ctx);
          for (std::size_t i = 0; i < drawn.size() && i < layouts.size(); ++i) texts.emplace_back(drawn[i].text, layouts[i].whole);
        }
        return f < 6 ? Next::Frame : f == 6 ? Next::Shoot : Next::Close;
      };
      const auto sc = run(name, size,
                          [&](app::App&) {
                            if (output_gone) {
                              engine->snap.no_output = true;
                            } else {
                              engine->snap.status = audio::Status::failed(failure);
                              engine->snap.playing = true;
                              engine->snap.buffering = false;
                            }
                          },
                          look);
      ASSERT_EQ(sc.shots.size(), 1u) << name;
      auto drawn = [&](std::string_view text) -> std::optional<Rect> {
        for (const auto& [t, r] : texts)
          if (t == text) return r;
        return std::nullopt;
      };
      const auto g = ui::player::geometry(Rect({0, size.y - 90}, size), 1, 14);
      const auto why = drawn(why_text);
      ASSERT_TRUE(why) << name;
      if (!output_gone) {
        const auto play = drawn(ui::icon::play);
        ASSERT_TRUE(play) << name;
        EXPECT_NEAR(play->center().x, g.ccx, 2) << name;
        EXPECT_FALSE(drawn(ui::icon::pause)) << name;
        EXPECT_GT(why->min.y, play->max.y) << name;
      }
      // The line whole in the bar, descenders and all, and apart from the times.
      EXPECT_GE(why->min.x, 0) << name;
      EXPECT_LE(why->max.x, size.x) << name;
      EXPECT_GE(why->min.y, size.y - 90) << name;
      EXPECT_LE(why->max.y, size.y) << name << ": the line's foot is cut by the window's edge";
      for (const char* t : {"1:23", "4:05"}) {
        const auto r = drawn(t);
        ASSERT_TRUE(r) << t << " at " << name;
        EXPECT_FALSE(r->intersects(*why)) << t << " at " << name;
      }
    }
}

TEST_F(PlayerWindow, PopoversOpenOnTheirButtons) {
  const Vec2 size{1400, 900};
  std::vector<ui::DrawnText> texts;
  // The shell takes the buttons from the real mouse: the popover is opened as its button's
  // click opens it, through the toolkit's popup memory of that button. The texts are those of
  // the frame the picture shows.
  auto open = [&](const char* button) {
    return [&texts, button](int f, ui::Context& ctx, app::App&) {
      if (f == 1) ctx.record_texts(true);
      if (f == 3)
        ctx.open_popup(ctx.screen_ui().id().with("player-bar").with("css-btn").with(button).with("menu-popup"));
      if (f == 10) texts = ctx.drawn_texts();
      return f < 10 ? Next::Frame : f == 10 ? Next::Shoot : Next::Close;
    };
  };
  auto drawn = [&](std::string_view text) -> std::optional<Rect> {
    for (const auto& t : texts)
      if (t.text == text) return t.shown;
    return std::nullopt;
  };
  // Each popover stands above its button (found by its glyph), across its centre line: its
  // texts all above the button, its fill below the last of them, and the bar's own colour
  // just over the glyph, where the popover keeps clear of its button.
  auto expect_above = [&](const char* name, const ui::ColorImage& img, std::string_view glyph,
                          std::initializer_list<std::string_view> own, Color fill) {
    const auto button = drawn(glyph);
    ASSERT_TRUE(button) << name << ": no button";
    float left = size.x, right = 0, bottom = 0;
    for (std::string_view text : own) {
      const auto r = drawn(text);
      ASSERT_TRUE(r) << name << " lacks «" << text << "»";
      EXPECT_LT(r->max.y, button->min.y) << name << ": «" << text << "» not above its button";
      left = std::min(left, r->min.x), right = std::max(right, r->max.x), bottom = std::max(bottom, r->max.y);
    }
    EXPECT_LT(left, button->center().x) << name;
    EXPECT_GT(right, button->center().x) << name;
    EXPECT_TRUE(near(img, int(button->center().x), int(bottom) + 4, fill, 6)) << name;
    EXPECT_TRUE(near(img, int(button->center().x), int(button->min.y) - 3, pal.now_playing_bg, 6))
        << name << ": the popover covers its button";
  };
  auto sc = run("sleep-popover", size, [](app::App&) {}, open("sleep"));
  ASSERT_EQ(sc.shots.size(), 1u);
  expect_above("sleep", sc.shots[0], ui::icon::moon, {"Minuterie de sommeil", "15 min", "1 h", "Fin du titre"},
               pal.surface);
  sc = run("crossfade-popover", size, [](app::App&) {}, open("crossfade"));
  ASSERT_EQ(sc.shots.size(), 1u);
  expect_above("crossfade", sc.shots[0], ui::icon::wave_square, {"Mixage automatique", "Durée", "6 s"},
               pal.bg_elevated);
}

TEST_F(PlayerWindow, MiniPlayerResizesTheWindowAndBack) {
  int stage = 0;
  int since = 0;
  auto sized = [](ui::Context& ctx, float w, float h) {
    const auto r = ctx.viewport().inner_rect;
    return std::abs(r.width() - w) < 1 && std::abs(r.height() - h) < 1;
  };
  const auto sc = run("mini", {1200, 800}, [](app::App&) {},
                      [&](int f, ui::Context& ctx, app::App& a) {
                        ++since;
                        switch (stage) {
                          case 0:
                            if (f < 3) return Next::Frame;
                            a.enter_mini_player();
                            stage = 1, since = 0;
                            return Next::Frame;
                          case 1:  // 320 × 400: the picture once the window took that size
                            if (!sized(ctx, 320, 400) && since < 200) return Next::Frame;
                            stage = 2, since = 0;
                            return Next::Shoot;
                          case 2:  // the user makes it bigger
                            ctx.send_viewport_cmd(ui::ViewportCommand::inner_size({600, 700}));
                            stage = 3, since = 0;
                            return Next::Frame;
                          case 3:
                            if (!sized(ctx, 600, 700) && since < 200) return Next::Frame;
                            stage = 4, since = 0;
                            return Next::Shoot;
                          case 4:
                            a.leave_mini_player();
                            stage = 5, since = 0;
                            return Next::Frame;
                          case 5:
                            if (!sized(ctx, 1200, 800) && since < 200) return Next::Frame;
                            stage = 6;
                            return Next::Shoot;
                          default:
                            return Next::Close;
                        }
                      });
  ASSERT_EQ(sc.viewports.size(), 3u);
  EXPECT_EQ(sc.viewports[0].inner_rect.width(), 320);
  EXPECT_EQ(sc.viewports[0].inner_rect.height(), 400);
  EXPECT_EQ(sc.viewports[1].inner_rect.width(), 600);
  EXPECT_EQ(sc.viewports[1].inner_rect.height(), 700);
  EXPECT_EQ(sc.viewports[2].inner_rect.width(), 1200);
  EXPECT_EQ(sc.viewports[2].inner_rect.height(), 800);
}

}  // namespace

namespace {

// The bar with one of its popovers held open, headless for the widgets' places and in the
// window for their colours.
class BarPopoverWindow : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    OM_NEED_DISPLAY();
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      const Rect r = root.max_rect();
      root.painter().rect_filled(r, 0, a->appearance.palette.bg);
      if (!c.is_popup_open(popup())) c.open_popup(popup());
      ui::Ui bar = root.child(Rect({r.min.x, r.max.y - 90}, r.max), "player-bar");
      ui::player::bar(bar, *a, bar.max_rect());
    };
  }
  ui::Id popup() const { return ui::Id::of("root").with("player-bar").with("css-btn").with(button).with("menu-popup"); }
  std::string button = "sleep";
};

// The popovers' switches, the sleep popover's alarm and the crossfade's: the track in the
// accent colour when on and in the neutral surface when off, read beside the knob, which
// stands at the end the state names.
TEST_F(BarPopoverWindow, ASwitchIsInTheAccentWhenOnAndNeutralWhenOff) {
  struct Case {
    const char* button;
    const char* id;
    bool on;
  } cases[] = {{"sleep", "alarm", true}, {"sleep", "alarm", false}, {"crossfade", "crossfade", true},
               {"crossfade", "crossfade", false}};
  const theme::Palette& pal = a->appearance.palette;
  for (const Case& c : cases) {
    const std::string name = std::string("player-switch-") + c.id + (c.on ? "-on" : "-off");
    button = c.button;
    a->prefs.alarm.enabled = c.on;
    a->prefs.crossfade = c.on;
    frames();
    const auto track = rect_of(popup().with("switch").with(c.id));
    ASSERT_TRUE(track) << name << ": no switch drawn";
    ASSERT_NEAR(track->width(), 38, 0.5) << name;
    const auto img = shot(name);
    ASSERT_EQ(img.width, int(screen.x)) << name;
    const Color fill = c.on ? pal.primary : pal.surface;
    // The knob (radius 8) is centred 11 points from its end; the track shows on the other side.
    const float knob = c.on ? track->max.x - 11 : track->min.x + 11;
    const float side = c.on ? track->min.x + 4 : track->max.x - 18;
    const int y = int(track->center().y);
    int other = 0;
    for (int x = int(side); x < int(side) + 14; ++x)
      for (int dy = -3; dy <= 3; ++dy) other += !near(img, x, y + dy, fill, 6);
    EXPECT_EQ(other, 0) << name << ": the track is not in the " << (c.on ? "accent" : "neutral") << " colour";
    EXPECT_TRUE(near(img, int(knob), y, pal.text, 6)) << name << ": the knob is not at its end";
  }
}

// The sleep popover's body drawn alone: the chosen preset and end mode stand out by their
// accent edge, the others keep the plain border.
class SleepPopoverWindow : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    OM_NEED_DISPLAY();
    screen = {300, 560};
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      root.painter().rect_filled(root.max_rect(), 0, a->appearance.palette.surface);
      ui::sleep::body(root, *a, a->appearance.palette);
    };
  }
  static ui::Id slp(const char* id) { return ui::Id::of("root").with("slp").with(id); }
  // How far the button's top edge, read across the pixel rows around it, comes to the colour:
  // the least of the three channels' largest gap.
  static int edge_gap(const ui::ColorImage& img, Rect r, Color c) {
    int best = 255;
    const int x = int(r.center().x);
    for (int y = int(r.min.y) - 1; y <= int(r.min.y) + 1; ++y) {
      const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
      best = std::min(best, std::max({std::abs(p[0] - c.r), std::abs(p[1] - c.g), std::abs(p[2] - c.b)}));
    }
    return best;
  }
};

TEST_F(SleepPopoverWindow, TheChosenPresetAndEndModeAreLit) {
  a->set_sleep_timer(30);
  frames();
  const auto chosen = rect_of(slp("30 min")), other = rect_of(slp("15 min"));
  const auto end_track = rect_of(slp("track")), end_queue = rect_of(slp("queue"));
  ASSERT_TRUE(chosen && other && end_track && end_queue);
  const auto img = shot("player-sleep-presets");
  ASSERT_EQ(img.width, int(screen.x));
  const theme::Palette& pal = a->appearance.palette;
  EXPECT_LE(edge_gap(img, *chosen, pal.accent_text), 24);
  EXPECT_GT(edge_gap(img, *other, pal.accent_text), 24);
  EXPECT_GT(edge_gap(img, *end_track, pal.accent_text), 24);

  // At the track's end instead, chosen on its button: that one lit, no preset.
  models::Track t;
  t.id = "t1";
  t.title = "Titre";
  a->playback.queue = {t};
  a->playback.queue_index = 0;
  ASSERT_TRUE(click(slp("track")));
  ASSERT_TRUE(a->sleep.end_of_track);
  frames();
  const auto img2 = shot("player-sleep-end-of-track");
  ASSERT_EQ(img2.width, int(screen.x));
  EXPECT_LE(edge_gap(img2, *end_track, pal.accent_text), 24);
  EXPECT_GT(edge_gap(img2, *chosen, pal.accent_text), 24);
  EXPECT_GT(edge_gap(img2, *end_queue, pal.accent_text), 24);
}

}  // namespace
