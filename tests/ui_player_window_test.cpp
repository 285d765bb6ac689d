// The player bar and the mini player drawn for real in a window (Xvfb in the test run): the bar
// at window widths on each side of its breakpoints, while buffering, with an error line, with
// no track and with each popover opened by a click; the mini player entered and left through
// the window commands, the window's size read back each time. Every picture is written to the
// build folder as player-<name>.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app.hpp"
#include "support/app_fakes.hpp"
#include "theme/fonts.hpp"
#include "ui/css.hpp"
#include "ui/mod.hpp"
#include "ui/player.hpp"

namespace {

using namespace testing_support;
using ui::Color;
using ui::Rect;
using ui::Vec2;

bool near(const ui::ColorImage& img, int x, int y, Color c, int tol = 4) {
  const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol && std::abs(p[2] - c.b) <= tol;
}

// What one window shows and does: `step` runs before each frame is drawn (it may click with
// the fed pointer, send window commands, or say the picture is due) and the frame draws the
// bar along the bottom, or the mini player over everything while that mode is on.
struct Scenario {
  // 0: go on, 1: take the picture now, 2: close the window.
  std::function<int(int frame, ui::Context& ctx, app::App& a)> step;
  std::vector<ui::ColorImage> shots;
  std::vector<ui::ViewportInfo> viewports;  // as each shot was asked for
};

class BarPage : public ui::WindowApp {
 public:
  BarPage(ui::Context c, app::App* a, Scenario* sc) : app_(a), sc_(sc) { theme::install_fonts(c); }
  Color clear_color() const override { return app_->palette.bg; }
  void ui(ui::Context& ctx) override {
    ++frame_;
    if (waiting_) {
      ctx.request_repaint_after(0.02);
      return draw(ctx);
    }
    const int what = sc_->step(frame_, ctx, *app_);
    draw(ctx);
    if (what == 2 || frame_ > 600) return ctx.send_viewport_cmd(ui::ViewportCommand::close());
    if (what == 0) return ctx.request_repaint_after(0.02);
    waiting_ = true;
    sc_->viewports.push_back(ctx.viewport());
    ctx.request_screenshot([this, ctx](ui::ColorImage img) {
      sc_->shots.push_back(std::move(img));
      waiting_ = false;
      ctx.request_repaint();
    });
    ctx.request_repaint();
  }

 private:
  void draw(ui::Context& ctx) {
    auto root = ctx.screen_ui();
    const Rect r = root.max_rect();
    root.painter().rect_filled(r, 0, app_->palette.bg);
    if (app_->mini_saved_maximized) return ui::mini::show(root, *app_);
    ui::Ui bar = root.child(Rect({r.min.x, r.max.y - 90}, r.max), "player-bar");
    ui::player::bar(bar, *app_, bar.max_rect());
  }
  app::App* app_;
  Scenario* sc_;
  int frame_ = 0;
  bool waiting_ = false;
};

// One picture at frame n, then the window closes.
int once(int frame, int n) { return frame < n ? 0 : frame == n ? 1 : 2; }
std::function<int(int, ui::Context&, app::App&)> shot_at(int n) {
  return [n](int f, ui::Context&, app::App&) { return once(f, n); };
}


class PlayerWindow : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  }
  // A state playing a long mixed-script title, liked, with a sleep timer and the alarm on.
  std::unique_ptr<app::App> playing(ui::Context ctx, ui::ShellWindow* win) {
    app::Services s = services();
    s.window = win;
    s.ui = ctx;
    auto a = make(std::nullopt, std::move(s));
    models::Track t;
    t.id = "t1";
    t.title = "Là où le soleil se couche — 夕焼けの歌 🎧 (version longue enregistrée en public à Montréal)";
    t.artist = "Zoé Lefèvre, 宇多田ヒカル & l'Orchestre national";
    t.albumId = "al1";
    t.artistId = "ar1";
    t.durationMs = 245000;
    a->queue = {t};
    a->queue_index = 0;
    a->liked_ids.insert("t1");
    engine->play(83.4, 245);
    a->sleep.deadline = clock->t + std::chrono::minutes(25);
    a->prefs.alarm.enabled = true;
    a->prefs.crossfade = true;
    a->prefs.music_speed = 1.25f;
    a->prefs.bass_boost = 2;
    a->volume = 0.6f;
    return a;
  }
  // Runs the scenario in a window of that size; the pictures as player-<name>[-n].png.
  Scenario run(const std::string& name, Vec2 size, std::function<void(app::App&)> setup,
               std::function<int(int, ui::Context&, app::App&)> step) {
    Scenario sc;
    sc.step = std::move(step);
    std::unique_ptr<ui::ShellWindow> win;
    std::unique_ptr<app::App> a;
    ui::NativeOptions opt;
    opt.inner_size = size;
    opt.min_inner_size = Vec2{std::min(size.x, 820.0f), std::min(size.y, 540.0f)};
    opt.position = Vec2{0, 0};
    auto r = ui::run_native("player-" + name, opt, [&](ui::CreationContext& cc) {
      win = std::make_unique<ui::ShellWindow>(cc.ctx);
      a = playing(cc.ctx, win.get());
      pal = a->palette;
      setup(*a);
      return std::make_unique<BarPage>(cc.ctx, a.get(), &sc);
    });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    for (std::size_t i = 0; i < sc.shots.size(); ++i)
      ui::save_png(std::string(OM_BINARY_DIR) + "/player-" + name + (i ? "-" + std::to_string(i) : "") + ".png",
                   sc.shots[i]);
    a.reset();
    return sc;
  }
  theme::Palette pal;
};

TEST_F(PlayerWindow, BarAtEachBreakpoint) {
  for (float w : {1400.0f, 1100.0f, 900.0f, 820.0f}) {
    const auto sc = run("bar-" + std::to_string(int(w)), {w, 540}, [](app::App&) {}, shot_at(6));
    ASSERT_EQ(sc.shots.size(), 1u) << w;
    const auto& img = sc.shots[0];
    ASSERT_EQ(img.width, int(w));
    // The bar's own background, and the play disc on the centre column's transport row.
    EXPECT_TRUE(near(img, 4, 540 - 4, pal.now_playing_bg)) << w;
    const auto g = ui::player::geometry(Rect({0, 450}, {w, 540}), 1, 14);
    EXPECT_TRUE(near(img, int(g.ccx - 13), int(g.transport_y), pal.text, 40)) << w;
  }
}

TEST_F(PlayerWindow, BufferingErrorAndNoTrack) {
  run("buffering", {1100, 540}, [&](app::App&) { engine->snap.buffering = true; },
      shot_at(6));
  run("error", {1100, 540},
      [&](app::App&) {
        engine->snap.status = audio::Status::failed("Lecture impossible : le serveur a refusé le flux (403)");
        engine->snap.no_output = true;  // the failure says more: it alone shows
        engine->snap.playing = false;
      },
      shot_at(6));
  run("no-output", {900, 540}, [&](app::App&) { engine->snap.no_output = true; },
      shot_at(6));
  const auto sc = run("no-track", {900, 540},
                      [&](app::App& a) {
                        a.queue.clear();
                        a.queue_index.reset();
                        engine->snap = audio::Snapshot{};
                      },
                      shot_at(6));
  ASSERT_EQ(sc.shots.size(), 1u);
}

TEST_F(PlayerWindow, PopoversOpenOnTheirButtons) {
  const Vec2 size{1400, 900};
  const auto g = ui::player::geometry(Rect({0, size.y - 90}, size), 1, 14);
  const Vec2 sleep{g.right_start + 4 * 40 + 2 * 38 + 16, g.cy};
  const Vec2 cross{sleep.x + 40, g.cy};
  // The shell takes the buttons from the real mouse: the popover is opened as its button's
  // click opens it, through the toolkit's popup memory of that button.
  auto open = [](const char* button) {
    return [button](int f, ui::Context& ctx, app::App&) {
      if (f == 3)
        ctx.open_popup(ctx.screen_ui().id().with("player-bar").with("css-btn").with(button).with("menu-popup"));
      return once(f, 10);
    };
  };
  auto sc = run("sleep-popover", size, [](app::App&) {}, open("sleep"));
  ASSERT_EQ(sc.shots.size(), 1u);
  // Each popover stands above its button: its frame's bottom margin just over it.
  EXPECT_TRUE(near(sc.shots[0], int(sleep.x), int(g.cy - 16 - 14 - 8), pal.surface, 6));
  sc = run("crossfade-popover", size, [](app::App&) {}, open("crossfade"));
  ASSERT_EQ(sc.shots.size(), 1u);
  EXPECT_TRUE(near(sc.shots[0], int(cross.x), int(g.cy - 16 - 10 - 6), pal.bg_elevated, 6));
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
                            if (f < 3) return 0;
                            a.enter_mini_player();
                            stage = 1, since = 0;
                            return 0;
                          case 1:  // 320 × 400: the picture once the window took that size
                            if (!sized(ctx, 320, 400) && since < 200) return 0;
                            stage = 2, since = 0;
                            return 1;
                          case 2:  // the user makes it bigger
                            ctx.send_viewport_cmd(ui::ViewportCommand::inner_size({600, 700}));
                            stage = 3, since = 0;
                            return 0;
                          case 3:
                            if (!sized(ctx, 600, 700) && since < 200) return 0;
                            stage = 4, since = 0;
                            return 1;
                          case 4:
                            a.leave_mini_player();
                            stage = 5, since = 0;
                            return 0;
                          case 5:
                            if (!sized(ctx, 1200, 800) && since < 200) return 0;
                            stage = 6;
                            return 1;
                          default:
                            return 2;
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
