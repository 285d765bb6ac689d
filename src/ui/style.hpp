#pragma once
// The palette turned into the toolkit's style: visuals, spacing and text sizes, square corners
// for terminal-look themes, and the terminal fonts when that flag flips.
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui {

// Both of the toolkit's styles (dark and light mode) get the same settings; the palette becomes
// the applied one (theme::applied).
void apply_palette(const Context& ctx, const theme::Palette& palette);
// The toolkit style the palette gives, from the toolkit's dark or light preset.
Style style_of(const theme::Palette& palette, Style base);

}  // namespace ui
