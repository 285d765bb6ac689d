#pragma once
// The kit's measures. The square look (the terminal themes) takes every rounded corner away,
// so a view asks here for a radius instead of testing the look itself.
#include "theme/apply.hpp"

namespace ui::kit {

// True while the applied palette has the square look.
inline bool square() { return theme::applied().term; }

// A corner radius: r, or none under the square look.
template <typename T>
T corner(T r) {
  return square() ? T{} : r;
}

}  // namespace ui::kit
