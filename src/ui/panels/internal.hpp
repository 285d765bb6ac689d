#pragma once
// What the panel views share among themselves: the top bar's popup frame and place, the
// opacity byte and the radius square mode takes away.
#include <cstdint>

#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::panels {

// The top bar's popups: the kit's menu frame without its margin and outline, a lighter shadow.
PopupFrame top_frame(const theme::Palette& pal);
// Under the button, right edges aligned, closed by any click.
inline constexpr PopupPlace kUnderButton{true, 8, true};

// 255 × the opacity, clamped to 0..1 and rounded.
std::uint8_t unit_byte(float opacity);

}  // namespace ui::panels
