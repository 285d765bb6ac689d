#pragma once
// What the account modals share: their colours and fonts, the labelled rows, the kit buttons
// of their foot row and the close button of their headers.
#include <string_view>

#include "theme/palette.hpp"
#include "ui/account.hpp"
#include "ui/css.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/type.hpp"

namespace ui::account {

inline constexpr Color kError = Color::hex(0xFF6B6B);

using kit::bold;

// A caption in size 13, then a gap of 4.
void caption(Ui& ui, Color color, std::string_view text);
// A single-line input row as wide as the body (inner margin 12 × 10).
Response field_input(Ui& ui, const theme::Palette& pal, std::string_view key, std::string_view hint,
                     std::string& value, bool password, bool focus);
// The error line, after a gap of 10.
void error_line(Ui& ui, const std::optional<std::string>& error);
// A kit button sized to its text; primary with 32 × 10 of padding, secondary with 24 × 10.
css::Btn kit_button(std::string_view label, bool primary);
// A secondary kit button that clicks, with the pills' look.
Response pill_button(Ui& ui, const theme::Palette& pal, std::string_view label);

}  // namespace ui::account
