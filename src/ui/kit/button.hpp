#pragma once
// The kit's small action button: a failure notice's "Réessayer" (16 by 8 points of room around a
// 14-point label) and, compact, the update card's actions (14 by 6 around a 12-point label).
#include <string>

#include "ui/css.hpp"

namespace ui::kit {

enum class ActionLook { Regular, Compact };

inline css::Btn action_button(std::string label, bool secondary = true, ActionLook look = ActionLook::Regular) {
  const bool compact = look == ActionLook::Compact;
  css::Btn b;
  b.label = std::move(label);
  b.pad = compact ? Vec2{14, 6} : Vec2{16, 8};
  b.size = compact ? 12 : 14;
  b.secondary = secondary;
  return b;
}

}  // namespace ui::kit
