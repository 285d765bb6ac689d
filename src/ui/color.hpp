#pragma once
// The colour every view paints with: RGBA with 8-bit channels and premultiplied alpha.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {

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
