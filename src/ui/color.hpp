#pragma once
// The colour every view paints with; its blends are the kit's (ui/kit/color.hpp).
#include "base/color.hpp"

namespace ui {

using Color = om::Color;

}  // namespace ui
