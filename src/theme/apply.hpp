#pragma once
// The palette turned into the toolkit's style: visuals, spacing and text sizes, square corners
// for terminal-look themes, and the terminal fonts when that flag flips.
#include "theme/palette.hpp"

// Toolkit types, declared only: the toolkit sits above the theme.
namespace ui {
class Context;
struct Style;
}  // namespace ui

namespace theme {

// Both of the toolkit's styles (dark and light mode) get the same settings.
void apply(const ui::Context& ctx, const Palette& palette);
// The toolkit style the palette gives, from the toolkit's dark or light preset.
ui::Style style_of(const Palette& palette, ui::Style base);
// The palette the toolkit was last styled with: drawing code that is handed no palette reads
// its look from it (the terminal look's square corners, outlines and upper-case labels).
const Palette& applied();
// Takes the palette as the applied one without restyling the toolkit.
void set_applied(const Palette& palette);

}  // namespace theme
