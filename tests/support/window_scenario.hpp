#pragma once
// A scenario in a real window (the test display), for views whose state must be built inside
// the window (over its toolkit context, so that it makes textures and sends window commands
// there) or that take several pictures in one run.
//
// `open` runs once the window exists; then every frame runs `step` and draws `draw`. The step
// says when a picture is due (the frames go on being drawn, without steps, until it is read
// back) and when the window closes; past 600 frames it closes anyway.
//
//   WindowScenario sc;
//   sc.open = [&](ui::Context) { a = make(); };  // the App, built in the window
//   sc.draw = [&](ui::Context& c) { auto root = c.screen_ui(); ui::login::show(root, *a); };
//   sc.step = shot_at(4);
//   const auto run = run_in_window("login-idle", {900, 1000}, sc);  // <build>/login-idle.png
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/gui.hpp"

namespace testing_support {

struct WindowScenario {
  enum class Next { Frame, Shoot, Close };
  std::function<void(ui::Context)> open;
  // Before each frame is drawn, numbered from 1: it may feed input, send window commands or
  // change the state.
  std::function<Next(int frame, ui::Context&)> step;
  std::function<void(ui::Context&)> draw;
  // The colour under the frame; the toolkit's own when empty.
  std::function<ui::Color()> clear;
  // Seconds between two frames; 0 draws them back to back.
  double gap = 0;
};

struct WindowRun {
  bool ok = false;  // the window opened and closed cleanly
  std::vector<ui::ColorImage> shots;
  std::vector<ui::ViewportInfo> viewports;  // as each picture was asked for
};

// A picture at frame n, then the window closes.
inline std::function<WindowScenario::Next(int, ui::Context&)> shot_at(int n) {
  return [n](int f, ui::Context&) {
    using N = WindowScenario::Next;
    return f < n ? N::Frame : f == n ? N::Shoot : N::Close;
  };
}

// Runs the scenario in a window of that inner size at the display's corner (options may add a
// minimum size); the pictures are saved as <build>/<name>.png, <name>-1.png and so on. Empty
// when there is no display (a failure when the run promised one).
WindowRun run_in_window(const std::string& name, ui::Vec2 size, WindowScenario scenario,
                        std::optional<ui::Vec2> min_size = std::nullopt);

}  // namespace testing_support
