#pragma once
// What the recap story's files share: its faces, plain wrapped labels, framed text blocks,
// horizontal rows laid by hand, and lenient lookups in the document.
#include <string>
#include <string_view>
#include <vector>

#include "ui/css.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/recap.hpp"

namespace ui::recap {

using kit::bold;

// The story's corner radii: its own look, which the square look leaves as it is.
inline constexpr float kArtRadius = 18;   // a cover or a record on a slide
inline constexpr float kFactRadius = 16;  // a fact's frame
inline constexpr float kBarRadius = 15;   // a mood's 30-point bar: round ends
inline constexpr float kBoxRadius = 14;   // a quiz answer, a race bar
inline constexpr float kDayRadius = 2;    // a day of the listening calendar

// Unicode scalar values in UTF-8 text (continuation bytes do not count).
inline std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The value under the key, or a null for a missing key or a value that is not an object.
const api::Json& at(const api::Json& v, std::string_view key);
// The element at i of an array, or a null.
const api::Json& nth(const api::Json& v, std::size_t i);
// A cover address as the image cache fetches it (empty stays empty).
std::string cover_url(std::string_view url);

// A plain label wrapped at the region's width, taking its lines' height.
void label(Ui& ui, const FontId& font, Color color, std::string_view text);
// One line cut with "…" at the width, its top-left at (x, y); returns its size.
Vec2 line_at(Ui& ui, const FontId& font, Color color, std::string_view text, float x, float y, float max_w,
             float letter_spacing = 0);

// Lines of text stacked in a rounded frame sized to them (wrapped at the region's width).
struct Line {
  FontId font;
  Color color;
  std::string text;
};
// Returns the frame's rectangle.
Rect framed(Ui& ui, Vec2 pad, float radius, Color fill, Color stroke, const std::vector<Line>& lines);

// A stack of one-line texts: its size, and its painting with the top-left at a point.
struct Stack {
  std::vector<Line> lines;
  float spacing = 0;
  Vec2 size(const Ui& ui, float max_w) const;
  void paint(Ui& ui, Vec2 at, float max_w) const;
};

// Items placed left to right from the region's cursor, `gap` apart, centred on one line whose
// height is the tallest item's; `end` moves the cursor below the line.
class Row {
 public:
  Row(Ui& ui, float height, float gap);
  // The next item's rectangle of this size (its width cut to what is left).
  Rect place(Vec2 size);
  float left() const;
  void end();

 private:
  Ui& ui_;
  float height_, gap_, x_, top_;
  bool first_ = true;
};

}  // namespace ui::recap
