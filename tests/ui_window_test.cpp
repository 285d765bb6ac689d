// The window shell for real (under Xvfb in the test run): it opens, draws through the painter
// and the text kit, reads a screenshot back, sleeps when nothing asks for frames, wakes up for
// a repaint request from another thread, and closes cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "support/test_env.hpp"
#include "support/window_scenario.hpp"
#include "ui/gui.hpp"

namespace {

using ui::Color;

struct Pixel {
  int r, g, b;
};
Pixel at(const ui::ColorImage& img, int x, int y) {
  const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Draws a test page of shapes, text in every family and icons; takes one screenshot, then
// counts the frames that follow while it idles until a thread asks for a repaint.
struct Results {
  ui::ColorImage shot;
  int frames_at_shot = -1, frames_before_wake = -1, frames = 0;
  bool exited = false;
  ui::ViewportInfo viewport;
};

class TestPage : public ui::WindowApp {
 public:
  Results* out;
  ui::ColorImage shot;
  std::atomic<int> frames{0};
  std::atomic<int> frames_at_shot{-1};
  std::atomic<int> frames_before_wake{-1};
  std::thread waker;
  bool asked = false;
  bool closing = false;
  ui::Context ctx_;

  TestPage(ui::Context c, Results* r) : out(r), ctx_(c) { ui::install_fonts(c); }
  void on_exit() override {
    out->shot = std::move(shot);
    out->frames_at_shot = frames_at_shot;
    out->frames_before_wake = frames_before_wake;
    out->frames = frames.load();
    out->exited = true;
  }
  ~TestPage() override {
    if (waker.joinable()) waker.join();
  }

  Color clear_color() const override { return Color::rgb(20, 20, 30); }

  void ui(ui::Context& ctx) override {
    ++frames;
    out->viewport = ctx.viewport();
    auto u = ctx.screen_ui();
    const auto& p = u.painter();
    p.rect_filled(ui::Rect({10, 10}, {60, 60}), 0, Color::rgb(230, 30, 40));
    p.rect_filled(ui::Rect({70, 10}, {170, 60}), ui::CornerRadius(12), Color::rgb(30, 200, 90));
    p.rect_stroke(ui::Rect({180, 10}, {280, 60}), ui::CornerRadius(8, 8, 0, 0),
                  ui::Stroke{2, Color::rgb(240, 240, 240)});
    p.shadow(ui::Rect({300, 15}, {380, 55}), 8, ui::Shadow{{0, 4}, 16, 0, Color{0, 0, 0, 200}});
    p.rect_filled(ui::Rect({300, 15}, {380, 55}), 8, Color::rgb(60, 60, 90));
    p.dashed_line({{400, 35}, {520, 35}}, ui::Stroke{2, Color::rgb(250, 200, 0)}, 8, 4);
    p.multiply_opacity(0.5f).rect_filled(ui::Rect({540, 10}, {590, 60}), 0, Color::rgb(255, 255, 255));

    Color white = Color::rgb(240, 240, 240);
    float y = 80;
    const char* families[] = {"", "medium", "semibold", "bold", "black", "consolas",
                              "jb-mono", "jb-mono-medium", "jb-mono-semibold", "jb-mono-bold",
                              "jb-mono-xbold"};
    for (const char* f : families) {
      ui::FontId font(15, *f ? ui::FontFamily::named(f) : ui::FontFamily::proportional());
      ui::css::put(u, font, ui::css::galley(u, std::string(*f ? f : "proportional") +
                                                   " — Écoutez « Mira » à 20 h, 1 234 €",
                                            font, white, 0, 560),
                   white, 10, y, 22);
      y += 24;
    }
    const char* icons[] = {"trophy", "heart", "star", "play", "headphones", "compact-disc",
                           "crown", "medal", "award", "gem", "fire", "bolt"};
    float x = 24;
    for (const char* name : icons) {
      ui::css::icon(u, ui::fa_glyph(name), Color::rgb(255, 200, 80), x, y + 14, 20);
      x += 32;
    }
    ui::css::icon(u, "\uF8FF", white, x, y + 14, 20);
    y += 40;
    // Emoji above U+FFFF come from the system's colour emoji face, scaled from its strike.
    ui::css::put(u, ui::FontId::proportional(20),
                 ui::css::galley(u, "Épicé \U0001F336\uFE0F et musical \U0001F3B5", ui::FontId::proportional(20),
                                 white, 0, INFINITY),
                 white, 10, 440, 30);
    ui::css::paragraph(u, ui::FontId::proportional(13), white,
                       "Un paragraphe assez long pour passer à la ligne plusieurs fois, coupé à "
                       "deux lignes avec des points de suspension à la fin de la seconde.",
                       2, 10, y, 300, 18, true);

    if (frames.load() < 3) ctx.request_repaint();
    if (frames.load() == 3 && !asked) {
      asked = true;
      auto c = ctx;
      ctx.request_screenshot([this, c](ui::ColorImage img) {
        shot = std::move(img);
        frames_at_shot = frames.load();
        // Nothing asks for frames now: the loop must sleep until this thread wakes it.
        waker = std::thread([this, c] {
          std::this_thread::sleep_for(std::chrono::milliseconds(600));
          frames_before_wake = frames.load();
          c.request_repaint();
        });
      });
    }
    if (frames_before_wake >= 0 && !closing) {
      closing = true;
      ctx.send_viewport_cmd(ui::ViewportCommand::close());
    }
  }
};

TEST(Window, DrawsReadsBackSleepsAndWakes) {
  OM_NEED_DISPLAY();
  // The frames are counted on a display of the test's own: on the shared one, other tests'
  // windows mapped over this one or taking the focus bring it events, each worth two frames.
  testing_support::PrivateDisplay own;
  ASSERT_FALSE(own.name.empty()) << "Xvfb did not start";
  testing_support::ScopedEnv env;
  env.set("DISPLAY", own.name);
  env.unset("WAYLAND_DISPLAY");
  ui::NativeOptions opt;
  opt.app_id = "com.onmira.tavrel.test";
  opt.inner_size = {640, 480};
  opt.position = ui::Vec2{0, 0};
  Results res;
  auto r = ui::run_native("Onmira test", opt, [&](ui::CreationContext& cc) {
    EXPECT_FALSE(cc.renderer.empty());
    return std::make_unique<TestPage>(cc.ctx, &res);
  });
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(res.exited);
  EXPECT_FLOAT_EQ(res.viewport.pixels_per_point, 1);
  EXPECT_EQ(res.viewport.inner_rect.size(), ui::Vec2(640, 480));

  // The frame drawn: the exact pixels of solid shapes, the clear colour elsewhere.
  ASSERT_EQ(res.shot.width, 640);
  ASSERT_EQ(res.shot.height, 480);
  ui::save_png(std::string(OM_BINARY_DIR) + "/window-test.png", res.shot);
  auto near = [](Pixel p, int r, int g, int b) {
    return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
  };
  EXPECT_TRUE(near(at(res.shot, 30, 30), 230, 30, 40));
  EXPECT_TRUE(near(at(res.shot, 120, 35), 30, 200, 90));
  EXPECT_TRUE(near(at(res.shot, 71, 11), 20, 20, 30));    // outside the rounded corner
  EXPECT_TRUE(near(at(res.shot, 630, 470), 20, 20, 30));
  EXPECT_TRUE(near(at(res.shot, 565, 35), 138, 138, 143));  // half opacity over the clear colour
  // Text was drawn: some bright pixels in the first text line.
  int lit = 0;
  for (int yy = 80; yy < 102; ++yy)
    for (int xx = 10; xx < 300; ++xx) lit += at(res.shot, xx, yy).r > 160;
  EXPECT_GT(lit, 100);

  // The emoji are drawn in colour when the system has a colour emoji face.
  if (std::system("fc-list | grep -qi 'color emoji'") == 0) {
    int coloured = 0;
    for (int yy = 440; yy < 470; ++yy)
      for (int xx = 10; xx < 330; ++xx) {
        Pixel p = at(res.shot, xx, yy);
        coloured += std::abs(p.r - p.g) > 60 || std::abs(p.g - p.b) > 60;
      }
    EXPECT_GT(coloured, 40);
  }

  // After the screenshot nothing asked for frames: the loop slept until the thread woke it.
  EXPECT_GT(res.frames_at_shot, 0);
  EXPECT_LE(res.frames_before_wake - res.frames_at_shot, 3);
  EXPECT_GT(res.frames, res.frames_before_wake);
}

// One list of more vertices than 16-bit indices reach draws whole: the last shapes of it are
// where they were put, in their colour.
TEST(Window, AListPastSixtyFiveThousandVerticesDrawsWhole) {
  OM_NEED_DISPLAY();
  testing_support::WindowScenario sc;
  sc.step = testing_support::shot_at(3);
  sc.clear = [] { return Color::rgb(20, 20, 30); };
  sc.draw = [](ui::Context& c) {
    auto u = c.screen_ui();
    const auto& p = u.painter();
    for (int i = 0; i < 24000; ++i) {  // four vertices each
      const float x = static_cast<float>(i % 300), y = static_cast<float>(i / 300);
      p.rect_filled(ui::Rect({x, y}, {x + 1, y + 1}), 0, Color::rgb(0, 0, 90));
    }
    p.rect_filled(ui::Rect({100, 150}, {200, 220}), 0, Color::rgb(230, 30, 40));
  };
  const auto run = testing_support::run_in_window("window-many-vertices", {300, 240}, std::move(sc));
  ASSERT_EQ(run.shots.size(), 1u);
  const ui::ColorImage& img = run.shots[0];
  const Pixel red = at(img, 150, 185), dots = at(img, 150, 40), clear = at(img, 150, 120);
  EXPECT_TRUE(red.r > 220 && red.g < 40 && red.b < 50) << red.r << " " << red.g << " " << red.b;
  EXPECT_TRUE(dots.r < 5 && dots.b > 80) << dots.r << " " << dots.b;
  EXPECT_TRUE(clear.r == 20 && clear.b == 30) << clear.r << " " << clear.b;
}

// A fed pointer is the one the window's widgets see, wherever the display's own pointer is: it
// rests at the display's centre, outside this small window, or over another program's window.
TEST(Window, AFedPointerHoversWhateverTheSystemPointerDoes) {
  OM_NEED_DISPLAY();
  testing_support::WindowScenario sc;
  sc.step = testing_support::shot_at(6);
  sc.clear = [] { return Color::rgb(20, 20, 30); };
  int frame = 0;
  sc.draw = [&](ui::Context& c) {
    if (++frame >= 2) c.feed_pointer(ui::Vec2{50, 50}, false);
    auto u = c.screen_ui();
    const ui::Rect button({20, 20}, {120, 80});
    const bool hovered = u.interact(button, ui::Id::of("button"), ui::Sense::Click).hovered;
    u.painter().rect_filled(button, 0, hovered ? Color::rgb(230, 30, 40) : Color::rgb(30, 30, 200));
  };
  const auto run = testing_support::run_in_window("window-fed-pointer", {300, 200}, std::move(sc));
  ASSERT_EQ(run.shots.size(), 1u);
  const Pixel p = at(run.shots[0], 70, 50);
  EXPECT_TRUE(p.r > 220 && p.b < 50) << "not hovered: " << p.r << " " << p.g << " " << p.b;
}

}  // namespace
