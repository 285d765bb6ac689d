#pragma once
// Helpers shared by the profile page's files.
#include <string>
#include <string_view>

#include "ui/fonts.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/type.hpp"
#include "ui/profile.hpp"

namespace ui::profile {

using kit::black;
using kit::bold;
using kit::medium;
using kit::semibold;

}  // namespace ui::profile
