#pragma once
// The words with which run_native's error begins when no display (X11 or Wayland) could be
// opened at all; the toolkit's own reason follows them.
#include <string_view>

namespace ui {
inline constexpr std::string_view kNoDisplayError = "aucun affichage graphique";
}  // namespace ui
