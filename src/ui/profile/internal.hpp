#pragma once
// Helpers shared by the profile page's files.
#include <string>
#include <string_view>

#include "theme/fonts.hpp"
#include "theme/apply.hpp"
#include "ui/css.hpp"
#include "ui/profile.hpp"

namespace ui::profile {

inline FontId bold(float s) { return FontId(s, theme::bold()); }
inline FontId black(float s) { return FontId::named(s, "black"); }
inline FontId semibold(float s) { return FontId::named(s, "semibold"); }
inline FontId medium(float s) { return FontId::named(s, "medium"); }

}  // namespace ui::profile
