#pragma once
// What the shop's view files share and nobody else needs: fonts by family, the physical pixel,
// gold, and the empty-state block and French date of the shop's tabs.
#include <string>
#include <string_view>

#include "theme/spec.hpp"
#include "ui/css.hpp"
#include "ui/shop.hpp"

namespace ui::shop::internal {

inline FontId black(float s) { return FontId(s, FontFamily::named("black")); }
inline FontId bold(float s) { return FontId(s, FontFamily::named("bold")); }
inline FontId semibold(float s) { return FontId(s, FontFamily::named("semibold")); }
inline FontId regular(float s) { return FontId::proportional(s); }

inline constexpr Color kGold = Color::hex(0xf5c542);

inline bool square() { return theme::spec::SQUARE; }
// A corner radius that the terminal look squares off.
inline CornerRadius corners(float r) { return CornerRadius(square() ? 0 : r); }
inline float px(const Ui& ui) { return css::hairline(ui); }

// The centred empty state of a list: the icon (48), the title ("bold" 20) and the text.
void empty(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view title,
           std::string_view text);

// The height `grid` takes for these items at the UI's available width.
float grid_height(const Ui& ui, const Items& items, bool inventory);

// "12 janvier 2025" from a date text (or milliseconds since 1970); empty when unreadable.
std::string fr_date(std::string_view text);

}  // namespace ui::shop::internal
