// The console's drawing primitives: rounded outlines, vertical gradients, arcs, the shaded
// knob disc and the level meter, as point lists and meshes of fixed sizes for the painter.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dj/console/internal.hpp"
#include "theme/site.hpp"
#include "ui/kit/color.hpp"

namespace dj::view {
namespace {

// Builds shapes as point lists or indexed meshes, which the caller strokes or which go straight to
// the painter. Screen y grows downward, so increasing angles run clockwise throughout. Outlines
// feed a triangle fan whose corners take their colour from a list of gradient stops, and the level
// meter stacks its layers on such a gradient, so its drawing order matters. Nothing here keeps
// state between frames except the meter's colour scale, which is parsed once.
constexpr float kDeg = std::numbers::pi_v<float> / 180;

ui::Vertex vertex(Vec2 p, Color c) { return ui::Vertex{p, {}, c}; }

Color hex_or_white(std::string_view s) { return theme::parse_hex(s).value_or(kWhite); }

}  // namespace

// Each corner gives seven points 15 degrees apart, starting at the top edge's right end and going
// clockwise, 28 in all. The radius is cut to half the shorter side: a 100 by 10 rectangle asked
// for 8 gets 5. At radius 0 the seven points of a corner coincide, so the count stays the same.
std::vector<Vec2> rounded_points(Rect r, float radius) {
  const float rr = std::max(0.0f, std::min({radius, r.width() / 2, r.height() / 2}));
  const struct {
    float cx, cy, a0;
  } corners[4] = {{r.max.x - rr, r.min.y + rr, -90},
                  {r.max.x - rr, r.max.y - rr, 0},
                  {r.min.x + rr, r.max.y - rr, 90},
                  {r.min.x + rr, r.min.y + rr, 180}};
  std::vector<Vec2> pts;
  pts.reserve(28);
  for (const auto& c : corners)
    for (int i = 0; i < 7; ++i) {
      const float a = (c.a0 + 15.0f * static_cast<float>(i)) * kDeg;
      pts.emplace_back(c.cx + rr * std::cos(a), c.cy + rr * std::sin(a));
    }
  return pts;
}

// Stops must be in ascending position. Outside their range the end colours hold, and an empty list
// gives white. Between stops at 0.06 and 0.22, a t of 0.14 gives f = 0.08 / 0.16 = 0.5.
Color grad_color(const std::vector<Stop>& stops, float t) {
  if (stops.empty()) return kWhite;
  if (t <= stops.front().first) return stops.front().second;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (stops[i].first >= t) {
      const float f = std::clamp((t - stops[i - 1].first) / std::max(stops[i].first - stops[i - 1].first, 0.000001f),
                                 0.0f, 1.0f);
      return ui::kit::mix(stops[i].second, stops[i - 1].second, f);
    }
  return stops.back().second;
}

// Vertex 0 is the centre and the outline follows from 1, so the stops are sampled at those points
// alone. The height is floored at 1 to keep a flat rectangle from dividing by zero.
void grad_rect(const ui::Painter& p, Rect r, const std::vector<Stop>& stops, float radius) {
  const std::vector<Vec2> outline = rounded_points(r, radius);
  ui::Mesh m;
  m.vertices.reserve(outline.size() + 1);
  m.indices.reserve(outline.size() * 3);
  m.vertices.push_back(vertex(r.center(), grad_color(stops, 0.5f)));
  const float h = std::max(r.height(), 1.0f);
  for (Vec2 q : outline) m.vertices.push_back(vertex(q, grad_color(stops, std::clamp((q.y - r.min.y) / h, 0.0f, 1.0f))));
  const auto n = static_cast<std::uint32_t>(outline.size());
  for (std::uint32_t k = 1; k < n; ++k) m.indices.insert(m.indices.end(), {0, k, k + 1});
  // The fan's last triangle joins the final outline point back to the first; without it a wedge
  // would stay open.
  m.indices.insert(m.indices.end(), {0, n, 1});
  p.mesh(m);
}

// Angles are in degrees from twelve o'clock, unlike the corner angles above, which start at three
// o'clock. n counts segments, so n + 1 points come back and both ends are included.
std::vector<Vec2> arc_points(Vec2 c, float radius, float a0, float a1, int n) {
  n = std::max(n, 1);
  std::vector<Vec2> pts;
  pts.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float a = (a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n)) * kDeg;
    pts.emplace_back(c.x + radius * std::sin(a), c.y - radius * std::cos(a));
  }
  return pts;
}

// The highlight is an offset in radii, and three rings of 40 points spread from it to the rim.
// That makes 1 + 3 * 40 = 121 vertices and 40 * 3 + 2 * 40 * 6 = 600 indices, the sizes reserved
// below.
ui::Mesh radial_disc_mesh(Vec2 c, float radius, Color inner, Color outer, Vec2 highlight, float spread) {
  const Vec2 hp = c + highlight * radius;
  ui::Mesh m;
  m.vertices.reserve(121);
  m.indices.reserve(600);
  m.vertices.push_back(vertex(hp, Color{inner.r, inner.g, inner.b, 255}));
  const float sp = spread > 0 ? spread : 0.000001f;
  for (int k = 1; k <= 3; ++k)
    for (int j = 0; j < 40; ++j) {
      const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(j) / 40;
      const Vec2 on = c + Vec2(std::cos(a), std::sin(a)) * radius;
      const Vec2 v = hp + (on - hp) * (static_cast<float>(k) / 3);
      // The distance is measured in diameters and divided by the spread: with a centred highlight
      // and a spread of 0.5, the outer colour is reached exactly at the rim.
      const float g = std::clamp((v - hp).length() / (2 * radius) / sp, 0.0f, 1.0f);
      Color shade = ui::kit::mix(outer, inner, g);
      shade.a = 255;
      m.vertices.push_back(vertex(v, shade));
    }
  // The modulo wraps the last sector onto the first: at(1, 40) is vertex 1 again, while at(2, 0)
  // is 41.
  auto at = [](int ring, int j) { return static_cast<std::uint32_t>(1 + (ring - 1) * 40 + (j % 40)); };
  for (int j = 0; j < 40; ++j) m.indices.insert(m.indices.end(), {0, at(1, j), at(1, j + 1)});
  for (int ring = 1; ring < 3; ++ring)
    for (int j = 0; j < 40; ++j)
      m.indices.insert(m.indices.end(), {at(ring, j), at(ring + 1, j), at(ring + 1, j + 1), at(ring, j),
                                         at(ring + 1, j + 1), at(ring, j + 1)});
  return m;
}

void radial_disc(const ui::Painter& p, Vec2 c, float radius, Color inner, Color outer, Vec2 highlight,
                 float spread) {
  p.mesh(radial_disc_mesh(c, radius, inner, outer, highlight, spread));
}

void vu(const ui::Painter& p, Rect r, float level, float peak) {
  // Positions run from the top of the meter, so red at 0 marks the loudest end.
  static const std::vector<Stop> scale = {{0.0f, hex_or_white("#ff4d6d")},
                                          {0.06f, hex_or_white("#ff4d6d")},
                                          {0.22f, hex_or_white("#ffd23f")},
                                          {0.38f, hex_or_white("#2bd46f")},
                                          {1.0f, hex_or_white("#2bd46f")}};
  level = std::clamp(level, 0.0f, 1.0f);
  peak = std::clamp(peak, 0.0f, 1.0f);
  const float h = r.height();
  // The whole scale is painted first and the unlit part is then darkened from the top: a level of
  // 0.25 covers the upper three quarters. The colours therefore stay at fixed heights whatever the
  // level.
  grad_rect(p, r, scale, kBarRadius);
  if (level < 1)
    p.rect_filled(Rect(r.min, {r.max.x, r.min.y + (1 - level) * h}), ui::CornerRadius(kBarRadius), Color{6, 6, 9, 234});
  const float yp = r.max.y - peak * h;
  p.rect_filled(Rect({r.min.x, yp}, {r.max.x, yp + 2}), {}, Color{204, 204, 204, 204});
  if (peak > 0.97f) p.rect_stroke(r.expand(1), ui::CornerRadius(kBarRadius), line1(kRed), ui::StrokeKind::Inside);
}

}  // namespace dj::view
