#pragma once
// Transparent mode's moving colour field: the scene of the current cover (or of a colour)
// painted behind the page, a more saturated copy inside the panels, cross-faded on change.
#include <optional>
#include <string>
#include <vector>

#include "ui/gui.hpp"

namespace app {
struct App;
}

namespace ui::backdrop {

inline constexpr double kFade = 1.4;       // seconds
inline constexpr double kRepaint = 0.05;   // seconds between frames while moving
inline constexpr std::uint8_t kVeil = 92;  // alpha of the black veil

// The key of the scene the backdrop wants now.
std::string wanted_key(const app::App& app);
// Paints the backdrop into `rect` and the vivid layer into each panel; once per frame.
void paint(Ui& ui, app::App& app, Rect rect, const std::vector<Rect>& panels);

// The layer's motion at a phase and intensity (k = percent / 100): scale, offset in percent
// of the shorter side, angle in radians.
struct Motion {
  float scale = 1.15f;
  Vec2 offset;
  float angle = 0;
};
Motion motion(float phase, float k);

}  // namespace ui::backdrop
