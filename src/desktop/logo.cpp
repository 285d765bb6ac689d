/*
 * Turns path text into a tinted bitmap in three stages. parse splits the text into commands and
 * hands each to run, which extends the open polyline and moves finished ones to the result; the
 * pen position and subpath start live in parse and are passed by reference. rasterize then counts,
 * per pixel, the sample points inside the polygons, and image multiplies that coverage by a
 * colour. Coverage does not depend on the colour, so image computes it once and its later calls
 * share it.
 */
#include "desktop/logo.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace logo {

namespace {

constexpr std::string_view kOutline =
    "M 0.00,394.00 C 0.00,383.51 8.51,375.00 19.00,375.00 C 29.49,375.00 38.00,383.51 "
    "38.00,394.00 L 38.00,606.00 C 38.00,616.49 29.49,625.00 19.00,625.00 C 8.51,625.00 "
    "0.00,616.49 0.00,606.00 L 0.00,394.00 Z M 71.00,324.00 C 71.00,313.51 79.51,305.00 "
    "90.00,305.00 C 100.49,305.00 109.00,313.51 109.00,324.00 L 109.00,676.00 C 109.00,686.49 "
    "100.49,695.00 90.00,695.00 C 79.51,695.00 71.00,686.49 71.00,676.00 L 71.00,324.00 Z M "
    "143.00,249.50 C 143.00,238.73 151.73,230.00 162.50,230.00 C 173.27,230.00 182.00,238.73 "
    "182.00,249.50 L 182.00,750.50 C 182.00,761.27 173.27,770.00 162.50,770.00 C 151.73,770.00 "
    "143.00,761.27 143.00,750.50 L 143.00,249.50 Z M 211.00,354.00 C 211.00,343.51 219.51,335.00 "
    "230.00,335.00 C 240.49,335.00 249.00,343.51 249.00,354.00 L 249.00,646.00 C 249.00,656.49 "
    "240.49,665.00 230.00,665.00 C 219.51,665.00 211.00,656.49 211.00,646.00 L 211.00,354.00 Z M "
    "751.00,354.00 C 751.00,343.51 759.51,335.00 770.00,335.00 C 780.49,335.00 789.00,343.51 "
    "789.00,354.00 L 789.00,646.00 C 789.00,656.49 780.49,665.00 770.00,665.00 C 759.51,665.00 "
    "751.00,656.49 751.00,646.00 L 751.00,354.00 Z M 817.00,250.00 C 817.00,238.95 825.95,230.00 "
    "837.00,230.00 C 848.05,230.00 857.00,238.95 857.00,250.00 L 857.00,750.00 C 857.00,761.05 "
    "848.05,770.00 837.00,770.00 C 825.95,770.00 817.00,761.05 817.00,750.00 L 817.00,250.00 Z M "
    "890.00,324.50 C 890.00,313.73 898.73,305.00 909.50,305.00 C 920.27,305.00 929.00,313.73 "
    "929.00,324.50 L 929.00,675.50 C 929.00,686.27 920.27,695.00 909.50,695.00 C 898.73,695.00 "
    "890.00,686.27 890.00,675.50 L 890.00,324.50 Z M 962.00,394.00 C 962.00,383.51 970.51,375.00 "
    "981.00,375.00 C 991.49,375.00 1000.00,383.51 1000.00,394.00 L 1000.00,606.00 C "
    "1000.00,616.49 991.49,625.00 981.00,625.00 C 970.51,625.00 962.00,616.49 962.00,606.00 L "
    "962.00,394.00 Z M 329.26,880.85 L 430.00,351.61 L 533.50,895.37 C 537.02,913.86 553.18,927.23 "
    "572.00,927.23 C 590.82,927.23 606.98,913.86 610.50,895.37 L 755.26,134.85 C "
    "759.60,112.07 744.64,90.08 721.85,85.74 C 699.07,81.40 677.08,96.36 672.74,119.15 L "
    "572.00,648.39 L 468.57,105.03 C 465.05,86.51 448.85,73.11 430.00,73.11 C 411.15,73.11 394.95,86.51 "
    "391.43,105.03 L 246.74,865.15 C 242.40,887.93 257.36,909.92 280.15,914.26 C "
    "302.93,918.60 324.92,903.64 329.26,880.85 Z";

// From the 1000-unit design square to the unit square: (430, 250) becomes (0.43, 0.25).
Point scaled(float x, float y) { return {x * 0.001f, y * 0.001f}; }

float distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The clear also makes the moved-from vector usable again for the next subpath.
void close_polyline(Polyline& building, Polygons& out) {
  if (building.size() > 2) out.push_back(std::move(building));
  building.clear();
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view outline() { return kOutline; }

// Numbers that do not fill a whole group (two for M and L, six for C) are ignored, as are unknown
// commands, lowercase ones included.
void run(char command, const std::vector<float>& n, Point& current, Point& start,
         Polyline& building, Polygons& out) {
  switch (command) {
    case 'M':
      // The first pair opens a subpath, after closing any still open; further pairs are line
      // points, as SVG paths define it.
      for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
        const Point p = scaled(n[i], n[i + 1]);
        if (i == 0) {
          close_polyline(building, out);
          building.push_back(p);
          start = p;
        } else {
          building.push_back(p);
        }
        current = p;
      }
      break;
    case 'L':
      for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
        current = scaled(n[i], n[i + 1]);
        building.push_back(current);
      }
      break;
    case 'C':
      for (std::size_t i = 0; i + 5 < n.size(); i += 6) {
        const Point p0 = current, c1 = scaled(n[i], n[i + 1]), c2 = scaled(n[i + 2], n[i + 3]),
                    p3 = scaled(n[i + 4], n[i + 5]);
        // The control polygon is at least as long as the curve, so it serves as a cheap bound on
        // its length. The first corner of the outline measures about 0.033, which gives floor(6.6)
        // = 6 segments.
        const float len = distance(p0, c1) + distance(c1, c2) + distance(c2, p3);
        int steps = static_cast<int>(std::floor(200.0f * len));
        // Short curves get at least 4 segments and long ones at most 48.
        if (steps < 5) steps = 4;
        if (steps >= 48) steps = 48;
        // Starts at 1 because p0 is already in the polyline. At the last step t is exactly 1 and
        // the point is exactly p3, so a subpath ending on its start closes without a gap.
        for (int w = 1; w <= steps; ++w) {
          const float t = static_cast<float>(w) / static_cast<float>(steps), s = 1 - t;
          const float a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
          building.push_back({a * p0.x + b * c1.x + c * c2.x + d * p3.x,
                              a * p0.y + b * c1.y + c * c2.y + d * p3.y});
        }
        current = p3;
      }
      break;
    case 'Z':
      close_polyline(building, out);
      current = start;
      break;
    default:
      break;
  }
}

Polygons parse(std::string_view path) {
  Polygons out;
  Polyline building;
  Point current, start;
  std::vector<float> numbers;
  char command = 0;
  std::size_t i = 0;
  while (i < path.size()) {
    const char c = path[i];
    if (is_letter(c)) {
      // A letter ends the previous command, whose numbers are now complete. On the first letter,
      // command is still 0 and run does nothing.
      run(command, numbers, current, start, building, out);
      numbers.clear();
      command = c;
      ++i;
    } else if (is_digit(c) || c == '+' || c == '-' || c == '.') {
      // A sign continues the number only right after an exponent mark: "10-5" reads as 10 and -5,
      // "1e-5" as one number. A token such as "1.2.3", which strtof cannot read to its end, is
      // dropped.
      std::size_t j = i + 1;
      while (j < path.size()) {
        const char d = path[j];
        if (is_digit(d) || d == '.' || d == 'e' || d == 'E') ++j;
        else if ((d == '+' || d == '-') && (path[j - 1] == 'e' || path[j - 1] == 'E')) ++j;
        else break;
      }
      std::string token(path.substr(i, j - i));
      char* end = nullptr;
      const float v = std::strtof(token.c_str(), &end);
      if (end == token.c_str() + token.size() && !token.empty()) numbers.push_back(v);
      i = j;
    } else {
      ++i;
    }
  }
  // No letter follows the last command, so it is run here; for the built-in outline that is the
  // final Z.
  run(command, numbers, current, start, building, out);
  if (building.size() > 2) out.push_back(std::move(building));
  return out;
}

// Edges join consecutive points only, so a polygon must end on its first point, as the subpaths of
// kOutline do.
std::vector<float> rasterize(const Polygons& polygons) {
  std::vector<int> counts(kSize * kSize, 0);
  std::vector<float> xs;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Samples sit at the centres of a 4 x 4 grid in the pixel: 0.125, 0.375, 0.625 and 0.875.
      const float oy = (j + 0.5f) / 4, ox = (i + 0.5f) / 4;
      for (int y = 0; y < kSize; ++y) {
        const float scan = (static_cast<float>(y) + oy) / kSize;
        xs.clear();
        for (const Polyline& pl : polygons)
          for (std::size_t k = 0; k + 1 < pl.size(); ++k) {
            const Point a = pl[k], b = pl[k + 1];
            // The half-open test counts a vertex shared by two edges going the same way once,
            // which keeps the crossings paired. Horizontal edges fail it, so the division cannot
            // be by zero.
            if ((a.y <= scan && scan < b.y) || (b.y <= scan && scan < a.y))
              xs.push_back(a.x + (b.x - a.x) * (scan - a.y) / (b.y - a.y));
          }
        std::stable_sort(xs.begin(), xs.end());
        // Sorted crossings pair up as entry and exit, which is the even-odd rule. Limiting the
        // span to 0..kSize keeps shapes that overrun the square from writing into a neighbouring
        // row.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
          const int first = std::max(0, static_cast<int>(std::floor(kSize * xs[k] - ox)));
          const int end = std::min(kSize, static_cast<int>(std::ceil(kSize * xs[k + 1] - ox)));
          for (int col = first; col < end; ++col) ++counts[y * kSize + col];
        }
      }
    }
  std::vector<float> coverage(counts.size());
  // 16 samples make full coverage, so 8 give 0.5. Two spans of one pass may count the same column,
  // hence the clamp.
  for (std::size_t k = 0; k < counts.size(); ++k)
    coverage[k] = std::clamp(static_cast<float>(counts[k]) * 0.0625f, 0.0f, 1.0f);
  return coverage;
}

imaging::Image image(om::Color colour) {
  // Initialised on the first call; C++ makes that safe when several threads arrive together.
  static const std::vector<float> coverage = rasterize(parse(kOutline));
  imaging::Image img;
  img.width = img.height = kSize;
  img.rgba.resize(kSize * kSize * 4);
  for (std::size_t k = 0; k < coverage.size(); ++k) {
    // Half coverage of an opaque colour gives 127.5, rounded to 128; a red of 200 is then stored
    // as 200 * 128 / 255, or 100.
    const long a = std::clamp(std::lround(coverage[k] * colour.a), 0L, 255L);
    std::uint8_t* p = &img.rgba[k * 4];
    auto scale = [a](std::uint8_t c) {
      return static_cast<std::uint8_t>(std::lround(static_cast<double>(c) * a / 255.0));
    };
    if (a == 255) {
      p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
    } else if (a != 0) {
      p[0] = scale(colour.r), p[1] = scale(colour.g), p[2] = scale(colour.b);
    }
    p[3] = static_cast<std::uint8_t>(a);
  }
  return img;
}

// (1, 2, 3, 4) gives 33, then 1026, then 31810. Channel order matters, so swapping two different
// channels changes the key.
std::uint32_t colour_key(om::Color c) {
  std::uint32_t k = c.r;
  k = k * 31u + c.g;
  k = k * 31u + c.b;
  k = k * 31u + c.a;
  return k;
}

}  // namespace logo
