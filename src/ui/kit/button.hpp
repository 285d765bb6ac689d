#pragma once
// The kit's small action button: a failure notice's "Réessayer" and the update card's actions
// (16 by 8 points of room around a 14-point label).
#include <string>

#include "ui/css.hpp"

namespace ui::kit {

inline css::Btn action_button(std::string label, bool secondary = true) {
  css::Btn b;
  b.label = std::move(label);
  b.pad = {16, 8};
  b.size = 14;
  b.secondary = secondary;
  return b;
}

}  // namespace ui::kit
