#pragma once
// The kit's colour: one blend of two colours and one fade of a colour, for every view. Colours
// are premultiplied, so every channel, alpha included, blends and fades alike.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "theme/palette.hpp"
#include "ui/color.hpp"

namespace ui::kit {

// `wa` of a and the rest of b, channel by channel, rounded; two opaque colours give an opaque one.
inline Color mix(Color a, Color b, float wa) {
  auto m = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(wa * x + (1 - wa) * y), 0, 255));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Every channel times f, rounded, at most 255: below 1 the colour fades (as Color::faded), above
// 1 it brightens (a hover, a pulse).
inline Color fade(Color c, float f) {
  auto m = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v * f), 0, 255)); };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

// The same by an 8-bit opacity: every channel times a / 255, rounded; 255 keeps the colour and
// 0 clears it.
inline Color fade(Color c, std::uint8_t a) {
  auto m = [a](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * a / 255.0)); };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

// The outline of a field or a pill at rest: 52 % of the surface and 48 % of the text, opaque.
inline Color field_line(const theme::Palette& pal) { return mix(pal.surface, pal.text, 0.52f); }

}  // namespace ui::kit
