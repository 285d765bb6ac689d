#pragma once
// A colour as every layer keeps it: RGBA with 8-bit channels and premultiplied alpha. The views
// paint with it under the name ui::Color, beside their mixing helpers.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace om {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;  // premultiplied

  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color hex(std::uint32_t rrggbb) {
    return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
            static_cast<std::uint8_t>(rrggbb), 255};
  }
  // From straight (not premultiplied) channels.
  static Color unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) return {r, g, b, 255};
    auto m = [a](std::uint8_t c) {
      return static_cast<std::uint8_t>(std::lround(static_cast<double>(c) * a / 255.0));
    };
    return {m(r), m(g), m(b), a};
  }
  static constexpr Color transparent() { return {0, 0, 0, 0}; }
  // The same colour at this opacity factor (0..1).
  Color faded(float f) const {
    f = std::clamp(f, 0.0f, 1.0f);
    auto m = [f](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * f)); };
    return {m(r), m(g), m(b), m(a)};
  }
  bool operator==(const Color&) const = default;
};

}  // namespace om
