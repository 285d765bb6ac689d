#pragma once
// The kit's type: a font of each weight the views draw with, by size. The families are the
// ones the font set installs; a view names a weight here, never a family by its string.
#include "ui/gui.hpp"

namespace ui::kit {

inline FontId plain(float size) { return FontId::proportional(size); }
inline FontId medium(float size) { return FontId::named(size, "medium"); }
inline FontId semibold(float size) { return FontId::named(size, "semibold"); }
inline FontId bold(float size) { return FontId::named(size, "bold"); }
inline FontId black(float size) { return FontId::named(size, "black"); }
inline FontId icons(float size) { return FontId::named(size, "icons"); }

// JetBrains Mono, for figures that must not move as they change.
inline FontId mono(float size) { return FontId::named(size, "jb-mono"); }
inline FontId mono_semibold(float size) { return FontId::named(size, "jb-mono-semibold"); }
inline FontId mono_bold(float size) { return FontId::named(size, "jb-mono-bold"); }
inline FontId mono_xbold(float size) { return FontId::named(size, "jb-mono-xbold"); }

}  // namespace ui::kit
