// Built only with the native client (the web shell's tests reuse the other helpers alone).
#ifdef OM_NATIVE_CORE
#include "support/view_test.hpp"

#include <cstdlib>
#include <thread>

#include "theme/fonts.hpp"
#include "ui/frame.hpp"

namespace testing_support {

namespace {

// Draws the view for a few frames in a real window, then reads the last one back. With a
// pointer, the pointer is placed in the frames' input from the second frame on (not warped on
// the shared display, where a window of another test may lie on top) and the picture waits
// until the hover animations have settled.
class ShotWindow : public ui::WindowApp {
 public:
  ShotWindow(ui::Context c, std::function<void(ui::Context&)> draw, std::optional<ui::Vec2> pointer,
             ui::ColorImage* out)
      : draw_(std::move(draw)), pointer_(pointer), out_(out) {
    theme::install_fonts(c);
  }
  void ui(ui::Context& ctx) override {
    ++frames_;
    if (pointer_ && frames_ >= 2) ctx.feed_pointer(*pointer_, false, false);
    if (pointer_ && frames_ == 1) ctx.send_viewport_cmd(ui::ViewportCommand::focus());
    if (frames_ == 2) pointed_at_ = ctx.input().time;
    draw_(ctx);
    if (asked_) return;
    const bool settled =
        pointer_ ? (frames_ > 6 && ctx.input().time - pointed_at_ > 0.5) || frames_ > 400 : frames_ >= 6;
    if (!settled) {
      if (pointer_) ctx.request_repaint_after(0.02);
      else ctx.request_repaint();
      return;
    }
    asked_ = true;
    ctx.request_screenshot([this, ctx](ui::ColorImage img) {
      *out_ = std::move(img);
      ctx.send_viewport_cmd(ui::ViewportCommand::close());
      ctx.request_repaint();
    });
  }

 private:
  std::function<void(ui::Context&)> draw_;
  std::optional<ui::Vec2> pointer_;
  ui::ColorImage* out_;
  int frames_ = 0;
  double pointed_at_ = 0;
  bool asked_ = false;
};

}  // namespace

void ViewTest::SetUp() {
  ctx = ui::Context::headless(screen, 1);
  theme::install_fonts(ctx);
  if (app_draws_images) toolkit = ctx;
  ServedApp::SetUp();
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

ui::ColorImage ViewTest::shot(const std::string& name, std::optional<ui::Vec2> pointer) {
  ui::ColorImage img;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return img;
  ui::NativeOptions opt;
  opt.app_id = "com.onmira.tavrel.test";
  opt.inner_size = screen;
  opt.position = ui::Vec2{0, 0};
  auto r = ui::run_native("Onmira Tavrel", opt, [&](ui::CreationContext& cc) {
    return std::make_unique<ShotWindow>(cc.ctx, draw, pointer, &img);
  });
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  ui::save_png(std::string(OM_BINARY_DIR) + "/" + name + ".png", img);
  return img;
}

}  // namespace testing_support

#endif  // OM_NATIVE_CORE
