// Built only with the native client (the web shell's tests reuse the other helpers alone).
#ifdef OM_NATIVE_CORE
#include "support/view_test.hpp"

#include <cstdlib>
#include <thread>

#include "theme/fonts.hpp"
#include "ui/frame.hpp"

namespace testing_support {

namespace {

// Draws the view for a few frames in a real window, then reads the last one back.
class ShotWindow : public ui::WindowApp {
 public:
  ShotWindow(ui::Context c, std::function<void(ui::Context&)> draw, ui::ColorImage* out)
      : draw_(std::move(draw)), out_(out) {
    theme::install_fonts(c);
  }
  void ui(ui::Context& ctx) override {
    draw_(ctx);
    if (++frames_ < 6) {
      ctx.request_repaint();
    } else if (frames_ == 6) {
      ctx.request_screenshot([this, ctx](ui::ColorImage img) {
        *out_ = std::move(img);
        ctx.send_viewport_cmd(ui::ViewportCommand::close());
        ctx.request_repaint();
      });
    }
  }

 private:
  std::function<void(ui::Context&)> draw_;
  ui::ColorImage* out_;
  int frames_ = 0;
};

}  // namespace

void ViewTest::SetUp() {
  ServedApp::SetUp();
  ctx = ui::Context::headless(screen, 1);
  theme::install_fonts(ctx);
  draw = [this](ui::Context& c) { ui::frame(c, *a, nullptr); };
}

void ViewTest::frame(std::optional<ui::Vec2> pointer, bool primary, bool secondary) {
  pointer_ = pointer;
  ctx.end_frame();
  ctx.feed_pointer(pointer, primary, secondary);
  ctx.begin_frame();
  draw(ctx);
}

void ViewTest::frames(int n) {
  for (int i = 0; i < n; ++i) frame(pointer_);
}

bool ViewTest::drawn_until(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    a->tick();
    frame(pointer_);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void ViewTest::hover(ui::Vec2 at) { frame(at); }

void ViewTest::click(ui::Vec2 at) {
  for (bool down : {false, true, false, false}) frame(at, down);
}

void ViewTest::right_click(ui::Vec2 at) {
  for (bool down : {false, true, false, false}) frame(at, false, down);
}

bool ViewTest::click(ui::Id id) {
  const auto r = ctx.widget_rect(id);
  if (r) click(r->center());
  return r.has_value();
}

bool ViewTest::right_click(ui::Id id) {
  const auto r = ctx.widget_rect(id);
  if (r) right_click(r->center());
  return r.has_value();
}

std::optional<ui::Rect> ViewTest::rect_of(ui::Id id) const {
  if (auto r = ctx.widget_rect(id)) return r;
  return ctx.modal_rect(id);
}

void ViewTest::press(ui::Key key) {
  ctx.end_frame();
  ctx.feed_key(key, true);
  ctx.begin_frame();
  draw(ctx);
  ctx.end_frame();
  ctx.feed_key(key, false);
  ctx.begin_frame();
  draw(ctx);
}

void ViewTest::type(const std::string& text) {
  ctx.end_frame();
  ctx.feed_text(text);
  ctx.begin_frame();
  draw(ctx);
}

ui::ColorImage ViewTest::shot(const std::string& name) {
  ui::ColorImage img;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return img;
  ui::NativeOptions opt;
  opt.app_id = "com.onmira.tavrel.test";
  opt.inner_size = screen;
  opt.position = ui::Vec2{0, 0};
  auto r = ui::run_native("Onmira Tavrel", opt, [&](ui::CreationContext& cc) {
    return std::make_unique<ShotWindow>(cc.ctx, draw, &img);
  });
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  ui::save_png(std::string(OM_BINARY_DIR) + "/" + name + ".png", img);
  return img;
}

}  // namespace testing_support

#endif  // OM_NATIVE_CORE
