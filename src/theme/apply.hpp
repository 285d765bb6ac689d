#pragma once
// The palette turned into the toolkit's style: visuals, spacing and text sizes, square corners
// for terminal-look themes, and the terminal fonts when that flag flips.
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace theme {

// Both of the toolkit's styles (dark and light mode) get the same settings.
void apply(const ui::Context& ctx, const Palette& palette);
// The toolkit style the palette gives, from the toolkit's dark or light preset.
ui::Style style_of(const Palette& palette, ui::Style base);

}  // namespace theme
