// Built only with the native client (the web shell's tests reuse the other helpers alone).
#ifdef OM_NATIVE_CORE
#include "support/window_scenario.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/test_env.hpp"
#include "ui/fonts.hpp"

namespace testing_support {

namespace {

// Alternates between two phases: while waiting_ is false a frame calls step and may ask for a
// picture; while it is true, frames are only drawn until the screenshot callback clears it.
class ScenarioWindow : public ui::WindowApp {
 public:
  ScenarioWindow(ui::Context c, WindowScenario* sc, WindowRun* out) : sc_(sc), out_(out) {
    ui::install_fonts(c);
    if (sc_->open) sc_->open(c);
  }
  ui::Color clear_color() const override { return sc_->clear ? sc_->clear() : WindowApp::clear_color(); }
  void ui(ui::Context& ctx) override {
    ++frame_;
    // frame_ has already been counted here, so waiting uses up frame numbers: after a Shoot at
    // frame 4 that is read back during frame 6, the next step sees 7. A later condition in a step
    // has to be a range, as one exact number may be passed over.
    if (waiting_) {
      sc_->draw(ctx);
      return ctx.request_repaint_after(0.02);
    }
    using N = WindowScenario::Next;
    const N next = sc_->step(frame_, ctx);
    sc_->draw(ctx);
    if (next == N::Close || frame_ > 600) return ctx.send_viewport_cmd(ui::ViewportCommand::close());
    if (next == N::Frame) return sc_->gap > 0 ? ctx.request_repaint_after(sc_->gap) : ctx.request_repaint();
    // Raised before the request, so that a callback run at once would not have its reset
    // overwritten, which would leave the window waiting.
    waiting_ = true;
    out_->viewports.push_back(ctx.viewport());
    ctx.request_screenshot([this, ctx](ui::ColorImage img) {
      out_->shots.push_back(std::move(img));
      waiting_ = false;
      ctx.request_repaint();
    });
    ctx.request_repaint();
  }

 private:
  WindowScenario* sc_;
  WindowRun* out_;
  int frame_ = 0;
  bool waiting_ = false;
};

}  // namespace

WindowRun run_in_window(const std::string& name, ui::Vec2 size, WindowScenario scenario,
                        std::optional<ui::Vec2> min_size) {
  WindowRun run;
  if (!have_display()) {
    if (display_promised()) ADD_FAILURE() << name << ": no display, though OM_TEST_DISPLAY promised one";
    return run;
  }
  ui::NativeOptions opt;
  opt.app_id = "com.onmira.tavrel.test";
  opt.inner_size = size;
  opt.min_inner_size = min_size;
  opt.position = ui::Vec2{0, 0};
  // The window holds raw pointers to scenario and run, which are locals of this function, so it
  // must not outlive the call. The pictures are read from run only after run_native has come back.
  auto r = ui::run_native("Onmira Tavrel", opt, [&](ui::CreationContext& cc) {
    return std::make_unique<ScenarioWindow>(cc.ctx, &scenario, &run);
  });
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  run.ok = r.ok();
  for (std::size_t i = 0; i < run.shots.size(); ++i)
    ui::save_png(std::string(OM_BINARY_DIR) + "/" + name + (i ? "-" + std::to_string(i) : "") + ".png", run.shots[i]);
  return run;
}

}  // namespace testing_support

#endif  // OM_NATIVE_CORE
