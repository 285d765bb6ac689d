#pragma once
// Small drawing functions of the listening pages that other views share: the rounded search
// field with its magnifier, the eight-dot spinner, a centred one-line notice, a centred
// spinner-and-message block and a podcast's cover with its placeholder.
#include <cstdint>
#include <string>
#include <string_view>

#include "models.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace app {
struct App;
}

namespace ui::listen {

// A pill-shaped field with a magnifier `gap` points before the text; a click anywhere on the
// pill focuses the text. `focused` asks for the focus outline. The text field's response.
Response search_pill(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float gap,
                     float icon_size, std::string_view placeholder, std::string& text, bool focused);
// The pill's outline colour: 0.52 of the surface and 0.48 of the text, opaque.
Color pill_outline(const theme::Palette& pal);
// Eight dots turning clockwise around the centre, a bright head trailing a fading tail.
void spin(Ui& ui, Color color, Vec2 centre, float size);
// A full-width block with the icon (may be empty) and the message centred in it.
void notice(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view message);
// The same block with a spinner before the message.
void loading(Ui& ui, const theme::Palette& pal, std::string_view message);
// The show's cover filling the rectangle, or the podcast glyph on the surface colour.
void artwork(Ui& ui, const app::App& app, const models::Podcast& show, Rect r, std::uint8_t radius);

}  // namespace ui::listen
