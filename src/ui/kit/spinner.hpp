#pragma once
// The kit's spinners: the eight turning dots every loading state shows, and the open arc that
// takes the place of a play button's glyph while the stream buffers. Both ask for their next
// frame at the spinner pace, never at once.
#include <optional>

#include "ui/gui.hpp"

namespace ui::kit {

// Eight dots turning clockwise around the centre, a bright head trailing a fading tail.
void spinner(Ui& ui, Color color, Vec2 centre, float size);
// The dots of this size centred in a row of their own, in the text colour unless another is
// given.
void spinner_row(Ui& ui, float size, std::optional<Color> colour = std::nullopt);
// A list's loading state: 30 points down, a 28-point spinner row.
void list_spinner(Ui& ui);

// An open arc of 25 points on a circle of `radius` around the centre, `sweep` radians long,
// turning once every 0.8 s.
void arc_spinner(Ui& ui, Vec2 centre, float radius, float sweep, Stroke stroke);

}  // namespace ui::kit
