#pragma once
// Small widgets of the sleep popover that other views share: the drop-down select.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::sleep {

// A drop-down field over `r` showing the label of the current value (empty when no option has
// it); a click opens the list of labels under it. The value picked in this frame, if any.
std::optional<std::string> select(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float size,
                                  std::string_view current,
                                  const std::vector<std::pair<std::string, std::string>>& options, float radius,
                                  Color fill);

}  // namespace ui::sleep
