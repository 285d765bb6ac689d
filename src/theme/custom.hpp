#pragma once
// The user's custom theme as the account stores it: four colours ("primary", "bg", "surface",
// "text") written as #rrggbb.
#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/color.hpp"

namespace theme {

// #rrggbb in lower case, alpha dropped.
std::string hex(om::Color c);
// The four colours in the order primary, bg, surface, text, from the stored object; a value
// that is missing or not a readable colour string gives that colour's default.
std::array<om::Color, 4> custom_colours(const std::optional<nlohmann::json>& stored);
// The stored object of four colours.
nlohmann::json custom_object(const std::array<om::Color, 4>& colours);

}  // namespace theme
