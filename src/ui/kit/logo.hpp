#pragma once
// The product's mark as the views draw it.
#include "ui/gui.hpp"

namespace ui::kit {

// Paints the logo stretched over the rectangle in the colour; one texture per colour, made
// the first time it is asked for and kept for the whole run.
void paint_logo(const Context& ctx, const Painter& painter, Rect rect, Color colour);

}  // namespace ui::kit
