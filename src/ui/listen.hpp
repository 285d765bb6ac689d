#pragma once
// Small drawing functions of the listening pages that other views share: the eight-dot
// spinner, a centred one-line notice and a centred spinner-and-message block.
#include <string_view>

#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::listen {

// Eight dots turning clockwise around the centre, a bright head trailing a fading tail.
void spin(Ui& ui, Color color, Vec2 centre, float size);
// A full-width block with the icon (may be empty) and the message centred in it.
void notice(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view message);
// The same block with a spinner before the message.
void loading(Ui& ui, const theme::Palette& pal, std::string_view message);

}  // namespace ui::listen
