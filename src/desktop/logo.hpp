#pragma once
// The product's mark, drawn from an outline built into the program: the outline is parsed into
// polygons, filled by our own even-odd scanline rasteriser with 4 x 4 supersampling and tinted
// (the drawing kit uploads it once per colour).
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/imaging.hpp"
#include "base/color.hpp"

namespace logo {

inline constexpr int kSize = 128;

struct Point {
  float x = 0, y = 0;
};
using Polyline = std::vector<Point>;
using Polygons = std::vector<Polyline>;

// The outline as path text: absolute M, L, C and Z over a 1000-unit square, y downwards.
std::string_view outline();

// Applies one path command with its numbers (design units) to the path being built.
void run(char command, const std::vector<float>& numbers, Point& current, Point& start,
         Polyline& building, Polygons& out);
// Tokenises path text and runs its commands; polylines of two points or fewer are dropped.
Polygons parse(std::string_view path);
// Even-odd coverage of the polygons (unit coordinates) on a 128 x 128 grid, row 0 at the top.
std::vector<float> rasterize(const Polygons& polygons);
// The tinted logo, premultiplied: alpha = coverage x the colour's alpha, the colour's channels
// scaled by that alpha (kept as they are where it is opaque).
imaging::Image image(om::Color colour);
// ((R*31 + G)*31 + B)*31 + A in wrapping 32-bit arithmetic.
std::uint32_t colour_key(om::Color colour);

}  // namespace logo
