#pragma once
// The colour every view paints with, and its blends.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/color.hpp"

namespace ui {

using Color = om::Color;

// The blend of two colours, channel by channel and alpha included: `wa` of a and the rest of
// b. Premultiplied channels blend as they are; two opaque colours give an opaque one.
inline Color mix(Color a, Color b, float wa) {
  auto m = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(wa * x + (1 - wa) * y), 0, 255));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Every channel, alpha included, times f, rounded and clamped to 255 (a pulse, a dimmer tone).
inline Color scaled(Color c, float f) {
  auto m = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v * f), 0, 255)); };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

}  // namespace ui
