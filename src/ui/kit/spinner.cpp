// The eight-dot spinner and the buffering arc.
#include "ui/kit/spinner.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "ui/kit/color.hpp"

namespace ui::kit {

// Draws both waiting animations from the input clock alone, with no state kept between frames, and
// each asks for a later repaint to keep moving. The dots stand still while their brightness
// travels round, four dots a second, so a full turn takes 2 s.
void spinner(Ui& ui, Color color, Vec2 centre, float size) {
  const double head = ui.ctx().input().time * 8 * 0.5;
  for (int i = 0; i < 8; ++i) {
    const double angle = i / 8.0 * 2 * std::numbers::pi;
    // fmod keeps the sign of its first operand, hence the added 8: dot 1 with the head at 3 gives
    // -2, then 6, so f is 0.75 and the opacity about 0.81.
    double f = std::fmod(i - head, 8.0);
    if (f < 0) f += 8;
    f /= 8;
    const Vec2 at = centre + Vec2(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))) * (0.4f * size);
    ui.painter().circle_filled(at, 0.09f * size, kit::fade(color, static_cast<float>(0.25 + 0.75 * f)));
  }
  ui.ctx().request_repaint_after(kSpinnerFrameSeconds);
}

void spinner_row(Ui& ui, float size, std::optional<Color> colour) {
  const Rect row = ui.allocate_space({ui.available_width(), size});
  spinner(ui, colour.value_or(ui.ctx().style().visuals.text_color()), row.center(), size);
}

void list_spinner(Ui& ui) {
  ui.add_space(30);
  spinner_row(ui, 28);
}

void arc_spinner(Ui& ui, Vec2 centre, float radius, float sweep, Stroke stroke) {
  const double turns = ui.ctx().input().time / 0.8;
  const double start = 2 * std::numbers::pi * (turns - std::floor(turns));
  std::vector<Vec2> pts;
  pts.reserve(25);
  for (int i = 0; i < 25; ++i) {
    // 24 steps between 25 points, so both ends of the sweep are included.
    const double a = start + sweep * i / 24.0;
    pts.push_back({centre.x + radius * static_cast<float>(std::cos(a)), centre.y + radius * static_cast<float>(std::sin(a))});
  }
  ui.painter().line(pts, stroke);
  ui.ctx().request_repaint_after(kSpinnerFrameSeconds);
}

}  // namespace ui::kit
