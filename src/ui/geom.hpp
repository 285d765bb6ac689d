/*
 * Plain value types for positions and boxes, on which the layout, clipping and hit tests are
 * built. A rectangle is just two corners, and nothing forces them into order: an inverted one
 * stands for an empty area. Callers intersect freely and then ask is_positive whether anything is
 * left.
 */
#pragma once
// Points, sizes and rectangles in logical points, the toolkit's coordinates.
#include <algorithm>
#include <cmath>

namespace ui {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float f) const { return {x * f, y * f}; }
  constexpr Vec2 operator/(float f) const { return {x / f, y / f}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
  float length() const { return std::hypot(x, y); }
};

struct Rect {
  Vec2 min, max;
  constexpr Rect() = default;
  constexpr Rect(Vec2 a, Vec2 b) : min(a), max(b) {}
  static constexpr Rect from_min_size(Vec2 m, Vec2 s) { return {m, m + s}; }
  static constexpr Rect from_center_size(Vec2 c, Vec2 s) { return {c - s / 2, c + s / 2}; }
  // Contains nothing and is the neutral element of union.
  static constexpr Rect nothing() { return {{INFINITY, INFINITY}, {-INFINITY, -INFINITY}}; }
  // The neutral element of intersect, as a clip that cuts nothing.
  static constexpr Rect everything() { return {{-INFINITY, -INFINITY}, {INFINITY, INFINITY}}; }
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return {width(), height()}; }
  constexpr Vec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  constexpr float left() const { return min.x; }
  constexpr float right() const { return max.x; }
  constexpr float top() const { return min.y; }
  constexpr float bottom() const { return max.y; }
  // All four edges count as inside, so two boxes that touch both contain a point on their common
  // edge.
  constexpr bool contains(Vec2 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
  constexpr bool is_positive() const { return min.x < max.x && min.y < max.y; }
  // A negative distance shrinks, and too much of it inverts the box: shrinking a width of 10 by 6
  // gives -2.
  constexpr Rect expand(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
  constexpr Rect shrink(float d) const { return expand(-d); }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
  // Disjoint boxes give an inverted result: 0..10 with 20..30 becomes 20..10.
  Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
            {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  Rect union_with(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)},
            {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  // Touching edges count here, although the common area then has no size and is not positive.
  bool intersects(const Rect& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace ui
