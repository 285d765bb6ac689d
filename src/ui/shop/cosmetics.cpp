// The cosmetic painters: avatar frames, badges, profile banners, name styles and the coin.
// Everything is procedural and keyed by the identifiers the service hands out; each painter
// keeps its own closed table and falls back quietly on an id it does not know, because new
// cosmetics reach old clients first. Gradients, blobs and vignettes are single meshes with
// per-vertex colours so a banner costs a handful of draw items per frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ui/css.hpp"
#include "ui/frame/mod.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/shop.hpp"

namespace ui::pages {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Clamps before the cast because converting a float outside 0 to 255 to a byte is undefined in
// C++. The fraction is dropped, not rounded.
std::uint8_t cut(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// The stop list of a table row: positions and opaque colours.
std::vector<Stop> stops(std::initializer_list<std::pair<float, std::uint32_t>> list) {
  std::vector<Stop> out;
  for (auto [pos, rgb] : list) out.push_back({pos, Color::hex(rgb)});
  return out;
}

// The standard rotation formula, but y grows downwards on screen, so a positive angle turns
// clockwise to the eye: a point right of c, turned by kPi / 2, ends up below it.
Vec2 rotate_about(Vec2 p, Vec2 c, float angle) {
  const float s = std::sin(angle), k = std::cos(angle);
  const Vec2 d = p - c;
  return {c.x + k * d.x - s * d.y, c.y + s * d.x + k * d.y};
}

}  // namespace

// Takes an opacity from 0 to 1 and truncates, so 0.5 gives 127. Values outside that range are
// clamped.
std::uint8_t alpha_byte(float alpha) { return static_cast<std::uint8_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f)); }

// Mind the argument order: m, the place of the middle stop, stands between the first and second
// colours. The outer two are pinned at 0 and 1.
std::vector<Stop> theme_swatch(std::uint32_t a, float m, std::uint32_t b, std::uint32_t c) {
  return {{0, Color::hex(a)}, {m, Color::hex(b)}, {1, Color::hex(c)}};
}

// Expects stops in ascending position with straight colours. Before the first stop and after the
// last the end colours hold, and an empty list gives transparent. The mix is made on straight
// channels and goes through Color::unmultiplied last, so callers must not multiply alpha into the
// stops beforehand.
Color stop_color(const std::vector<Stop>& s, float t) {
  auto premul = [](Color c) { return Color::unmultiplied(c.r, c.g, c.b, c.a); };
  if (s.empty()) return Color::transparent();
  if (t <= s.front().pos) return premul(s.front().color);
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i].pos < t) continue;
    const Stop& p0 = s[i - 1];
    const Stop& p1 = s[i];
    // Here p0.pos < t <= p1.pos, so f lies above 0 and at most 1 and lerp stays between its two
    // bytes. With stops at 0 and 0.5, t = 0.125 gives f = 0.25, and a channel going from 0 to 200
    // becomes 50.
    const float f = (t - p0.pos) / std::max(p1.pos - p0.pos, 0.000001f);
    auto lerp = [f](std::uint8_t x, std::uint8_t y) {
      return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
    };
    return premul({lerp(p0.color.r, p1.color.r), lerp(p0.color.g, p1.color.g),
                   lerp(p0.color.b, p1.color.b), lerp(p0.color.a, p1.color.a)});
  }
  return premul(s.back().color);
}

// Angles run as in CSS: 0 degrees climbs from bottom to top, 90 runs from left to right. Each
// vertex is projected on that direction and coloured by stop_color; between vertices the colour is
// interpolated, so a stop falling inside a cell is slightly softened. A finer grid would follow
// the stops more closely at the price of more triangles.
Mesh linear_mesh(Rect r, const std::vector<Stop>& s, float degrees) {
  const float th = degrees * kPi / 180.0f;
  const float w = r.width(), h = r.height();
  // The extent of the rectangle along the gradient's direction, so that the extreme corners land
  // on t = 0 and t = 1. A 100 by 50 rectangle at 90 degrees gives 100, at 0 degrees 50. The floor
  // of 1 keeps an empty rectangle from dividing by zero.
  const float len = std::max(1.0f, std::fabs(h * std::cos(th)) + std::fabs(w * std::sin(th)));
  const Vec2 c = r.center();
  Mesh m;
  m.vertices.reserve(25 * 9);
  for (int j = 0; j <= 8; ++j)
    for (int i = 0; i <= 24; ++i) {
      const Vec2 p{r.min.x + i * w / 24, r.min.y + j * h / 8};
      float t = ((p.x - c.x) * std::sin(th) - (p.y - c.y) * std::cos(th)) / len + 0.5f;
      t = std::clamp(t, 0.0f, 1.0f);
      m.vertices.push_back({p, {}, stop_color(s, t)});
    }
  m.indices.reserve(24 * 8 * 6);
  for (std::uint32_t j = 0; j < 8; ++j)
    for (std::uint32_t i = 0; i < 24; ++i) {
      // There are 25 vertices to a row for 24 cells, so k + 25 is the vertex right below k. The
      // two triangles of a cell share the diagonal from k to k + 26. Changing the cell counts
      // means changing 25, 26 and both reserve sizes with them.
      const std::uint32_t k = j * 25 + i;
      m.indices.insert(m.indices.end(), {k, k + 1, k + 26, k, k + 26, k + 25});
    }
  return m;
}

void paint_linear(const Painter& p, Rect r, const std::vector<Stop>& s, float degrees) {
  p.mesh(linear_mesh(r, s, degrees));
}

// A triangle fan: full colour at the centre, transparent on a rim of 40 points. fx and fy place
// the centre as fractions of r, and scale is relative to the farthest corner. For a 100 by 50
// rectangle with both fractions 0.3, the centre is (30, 15), the farthest corner about 78 away,
// and scale 0.6 gives a radius near 47. The fan can reach outside r, so the caller has to clip.
Mesh blob_mesh(Rect r, Color c, float fx, float fy, float scale) {
  const Vec2 centre = r.min + Vec2(fx * r.width(), fy * r.height());
  float far = 0;
  for (Vec2 k : {r.min, r.max, Vec2(r.min.x, r.max.y), Vec2(r.max.x, r.min.y)})
    far = std::max(far, (k - centre).length());
  const float radius = scale * far;
  Mesh m;
  m.vertices.push_back({centre, {}, c});
  for (int k = 0; k < 40; ++k) {
    const float a = 2 * kPi * k / 40;
    m.vertices.push_back({centre + Vec2(std::cos(a), std::sin(a)) * radius, {}, Color::transparent()});
  }
  // Vertex 0 is the centre, hence the 1 added to rim indices. The modulo closes the circle: the
  // last triangle joins rim vertex 40 back to rim vertex 1.
  for (std::uint32_t k = 0; k < 40; ++k) m.indices.insert(m.indices.end(), {0, 1 + k, 1 + (k + 1) % 40});
  return m;
}

void paint_blob(const Painter& p, Rect r, Color c, float fx, float fy, float scale) {
  p.mesh(blob_mesh(r, c, fx, fy, scale));
}

// ---------------------------------------------------------------------------------------------
// Frames and badges.

FrameLook frame_look(std::string_view id, double time) {
  // The common look: a halo and a single ring of width 4 in the same colour, with no outward
  // offset.
  auto plain = [](std::uint32_t rgb, float strength, float blur) {
    return FrameLook{Color::hex(rgb), strength, blur, {{0, 4, Color::hex(rgb)}}, false};
  };
  if (id == "frame-gold") return plain(0xd4af37, 0.6f, 14);
  if (id == "frame-neon") return plain(0x00e5ff, 0.7f, 16);
  if (id == "frame-frost") return plain(0xa3e4f5, 0.7f, 16);
  if (id == "frame-bp-aurora") return plain(0x00e5a8, 0.75f, 16);
  if (id == "frame-bp-prestige") return plain(0xd4af37, 0.9f, 18);
  // With several rings, each one's offset is the sum of the widths before it (0, 2, 4, 6 here),
  // which stacks them without gaps or overlap. Keep that sum when changing a width.
  if (id == "frame-bp2-vinyl")
    return FrameLook{Color::hex(0xff2a6d), 0.6f, 16,
                     {{0, 2, Color::hex(0x111111)}, {2, 2, Color::hex(0x3a3a3a)},
                      {4, 2, Color::hex(0x111111)}, {6, 2, Color::hex(0xff2a6d)}},
                     false};
  if (id == "frame-anniv-confetti")
    return FrameLook{Color::hex(0xf5c542), 0.7f, 18,
                     {{0, 3, Color::hex(0xf5c542)}, {3, 3, Color::hex(0xff5ca8)}}, false};
  if (id == "frame-bp2-pulse") {
    // v swings smoothly from 0 to 1 and back every 2.2 seconds and drives colour, halo strength
    // and blur together. At time 0 the ring is (255, 42, 109) with blur 10; at 1.1 seconds it is
    // (5, 217, 232) with blur 22.
    const float v = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * time / 2.2));
    const Color c{cut(255 - 250 * v), cut(42 + 175 * v), cut(109 + 123 * v), 255};
    return FrameLook{c, 0.5f + 0.35f * v, 10 + 12 * v, {{0, 4, c}}, false};
  }
  if (id == "frame-rainbow") return FrameLook{{}, 0, 0, {}, true};
  // Any other id gets a plain green ring. Its strength of 0 makes frame_ring skip the halo.
  return FrameLook{{}, 0, 0, {{0, 4, Color::hex(0x1db954)}}, false};
}

// Every 36 steps make one turn of the hue, six steps to a sector. For i = 9, h is 1.5: sector 1
// with f = 0.5, so linear (0.5, 1, 0), which at full alpha encodes to (188, 255, 0). i must not be
// negative, since the remainder would then be negative too.
Color rainbow_segment(int i, float alpha) {
  // Hue at full saturation and value, as linear light, faded, then encoded to sRGB.
  const float h = static_cast<float>(i % 36) / 36.0f * 6.0f;
  const int sector = static_cast<int>(h) % 6;
  const float f = h - std::floor(h);
  float rgb[3];
  switch (sector) {
    case 0: rgb[0] = 1, rgb[1] = f, rgb[2] = 0; break;
    case 1: rgb[0] = 1 - f, rgb[1] = 1, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = 1, rgb[2] = f; break;
    case 3: rgb[0] = 0, rgb[1] = 1 - f, rgb[2] = 1; break;
    case 4: rgb[0] = f, rgb[1] = 0, rgb[2] = 1; break;
    default: rgb[0] = 1, rgb[1] = 0, rgb[2] = 1 - f; break;
  }
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  auto enc = [a](float lin) {
    // The fade is applied before the sRGB curve, so the colour channels returned already contain
    // the alpha and must not be faded again. At alpha 0 all four bytes are 0.
    const float l = lin * a;
    const float s = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0f, 1.0f) * 255));
  };
  return {enc(rgb[0]), enc(rgb[1]), enc(rgb[2]), static_cast<std::uint8_t>(std::lround(a * 255))};
}

void frame_ring(const Painter& p, std::string_view id, Vec2 c, float radius, double time,
                float alpha) {
  const FrameLook look = frame_look(id, time);
  // The rainbow has neither halo nor entries in rings: it is drawn as 36 short chords, one colour
  // each, and returns early.
  if (look.rainbow) {
    const float rr = radius + 2;
    for (int i = 0; i < 36; ++i) {
      const float a0 = i * 2 * kPi / 36, a1 = (i + 1) * 2 * kPi / 36;
      p.line_segment(c + Vec2(std::cos(a0), std::sin(a0)) * rr, c + Vec2(std::cos(a1), std::sin(a1)) * rr,
                     Stroke{4, rainbow_segment(i, alpha)});
    }
    return;
  }
  // The halo goes first so that the rings are painted over it. Its opacity is the look's strength
  // times the caller's alpha, while the rings take the caller's alpha alone.
  if (look.strength > 0) {
    const float band = std::floor(std::clamp(2 * look.blur, 0.0f, 255.0f));
    p.shadow(Rect::from_center_size(c, {2 * radius, 2 * radius}), CornerRadius(radius),
             Shadow{{0, 0}, band, 0, kit::fade(look.halo, alpha_byte(look.strength * alpha))});
  }
  for (const FrameLook::Ring& ring : look.rings)
    p.circle_stroke(c, radius + ring.grow, Stroke{ring.width, kit::fade(ring.color, alpha_byte(alpha))});
}

Badge badge_style(std::string_view id) {
  struct Row {
    std::string_view id;
    const char* glyph;
    std::uint32_t rgb;
  };
  static constexpr std::array<Row, 9> kBadges = {{
      {"badge-star", icon::star, 0xffd23f},
      {"badge-fire", icon::fire, 0xff6b35},
      {"badge-crown", icon::crown, 0xffcc33},
      {"badge-diamond", icon::gem, 0x7ad7f0},
      {"badge-bp-rocket", icon::rocket, 0xff5c5c},
      {"badge-bp-trophy", icon::trophy, 0xffd23f},
      {"badge-bp2-vinyl", icon::record_vinyl, 0xff2a6d},
      {"badge-bp2-headphones", icon::headphones, 0x05d9e8},
      {"badge-anniv-cake", icon::cake_candles, 0xff8fc7},
  }};
  for (const Row& r : kBadges)
    if (r.id == id) return {r.glyph, Color::hex(r.rgb)};
  // An id outside the table still yields a drawable badge, so callers need no test for a missing
  // one.
  return {icon::certificate, Color::hex(0xffd23f)};
}

// ---------------------------------------------------------------------------------------------
// Banners.

namespace {

// Slanted bands 5 thick, one every 22 points. They are laid out well beyond r and rely on the clip
// set by paint_banner to be cut to the banner.
void stripes(const Painter& p, Rect r, float alpha) {
  // Width plus height is at least the diagonal, so bands reaching d either way from the centre
  // cross the whole rectangle whatever their slant. A 300 by 80 banner gives d = 380 and 35 bands.
  const float d = r.width() + r.height();
  if (d <= 0) return;
  // n is the unit vector across the bands, (sin 10°, cos 10°), and a runs along them at a right
  // angle to n. The two must be changed together or the bands stop being rectangles.
  const Vec2 n{0.1736483f, 0.9848077f};
  const Vec2 a = Vec2(-0.9848077f, 0.1736483f) * d;
  const Color c = kit::fade(Color::hex(0x05d9e8), alpha_byte(alpha * 0.28f));
  for (float k = -d; k < d; k += 22) {
    const Vec2 at = r.center() + n * k;
    p.convex_polygon({at - a, at + a, at + a + n * 5, at - a + n * 5}, c);
  }
}

void equalizer(const Painter& p, Rect r, float alpha) {
  if (r.width() > 0) {
    const Color bar = kit::fade(Color::hex(0x05d9e8), alpha_byte(alpha));
    // Bars 8 wide, one every 15 points. The min trims the last: in a banner 95 wide the bar
    // starting at 90 is 5 wide.
    for (float x = r.min.x; x < r.max.x; x += 15)
      p.rect_filled(Rect({x, r.min.y}, {std::min(x + 8, r.max.x), r.max.y}), CornerRadius(0), bar);
  }
  // A dome over the bottom centre lets the bars show; outside it they fade into the dark.
  const Vec2 c{(r.min.x + r.max.x) / 2, r.max.y};
  // Half axes chosen so that the ellipse at scale 1 passes very nearly through the banner's two
  // top corners: (0.5 / 0.71)² + (1 / 1.41)² is about 1.
  const Vec2 axes{0.71f * r.width(), 1.41f * r.height()};
  // Each scale pairs with the opacity below it: clear up to 0.35, darkening up to 0.8, then solid
  // to 1.6, which reaches past the corners. The first ring has scale 0, 48 vertices on one point,
  // so that the same strip code fills the middle as well. The lower half of the ellipse falls
  // below the banner and is clipped.
  const float scales[4] = {0, 0.35f, 0.8f, 1.6f};
  const float alphas[4] = {0, 0, 1, 1};
  Mesh m;
  for (int ring = 0; ring < 4; ++ring)
    for (int k = 0; k < 48; ++k) {
      const float a = 2 * kPi * k / 48;
      const Vec2 pos = c + Vec2(std::cos(a) * axes.x, std::sin(a) * axes.y) * scales[ring];
      m.vertices.push_back({pos, {}, kit::fade(Color::hex(0x0d0221), alpha_byte(alphas[ring] * alpha))});
    }
  for (std::uint32_t ring = 0; ring < 3; ++ring)
    for (std::uint32_t k = 0; k < 48; ++k) {
      const std::uint32_t a = ring * 48 + k, b = ring * 48 + (k + 1) % 48;
      m.indices.insert(m.indices.end(), {a, b, b + 48, a, b + 48, a + 48});
    }
  p.mesh(m);
}

void confetti(const Painter& p, Rect r, float alpha) {
  struct Grid {
    std::uint32_t rgb;
    float ox, oy, s;
  };
  // Three dot grids with different steps and offsets, so the colours do not line up into one
  // visible lattice.
  for (const Grid& g : {Grid{0xf5c542, 0, 0, 38}, Grid{0xff5ca8, 19, 13, 46}, Grid{0x5ce1ff, 9, 27, 54}}) {
    const Color c = kit::fade(Color::hex(g.rgb), alpha_byte(alpha));
    // Both loops begin one cell before the offset and end one cell late, or the offset would leave
    // a bare margin. For the second grid in x that adds a dot centred at -4 from the left edge;
    // otherwise the first would be at 42. The clip removes what falls outside.
    for (float y = r.min.y + g.oy - g.s; y < r.max.y + g.s; y += g.s)
      for (float x = r.min.x + g.ox - g.s; x < r.max.x + g.s; x += g.s)
        p.circle_filled({x + g.s / 2, y + g.s / 2}, 2.5f, c);
  }
}

// The gradient's stops faded by the banner's alpha (stops are straight colours).
std::vector<Stop> faded(std::vector<Stop> s, float alpha) {
  // Alpha alone is scaled: stop_color multiplies the colour by it later, and scaling the channels
  // here too would darken the banner twice.
  const int a = alpha_byte(alpha);
  for (Stop& st : s) st.color.a = static_cast<std::uint8_t>(st.color.a * a / 255);
  return s;
}

}  // namespace

// Returns false for an unknown id before anything is painted, leaving the area untouched for the
// caller. A new banner needs its stops in this chain and, if it has an overlay, a matching line
// further down.
bool paint_banner(const Painter& painter, Rect r, std::string_view id, float alpha) {
  std::vector<Stop> s;
  if (id == "banner-aurora") s = stops({{0, 0x00c9a7}, {0.45f, 0x1a8fe3}, {1, 0x7b2ff7}});
  else if (id == "banner-sunset") s = stops({{0, 0xff512f}, {0.5f, 0xff8a00}, {1, 0xf9d423}});
  else if (id == "banner-galaxy") s = stops({{0, 0x0d0033}, {0.6f, 0x2a0845}, {1, 0x6441a5}});
  else if (id == "banner-bp-nebula") s = stops({{0, 0x0d0033}, {1, 0x2a0845}});
  else if (id == "banner-bp2-waves") s = stops({{0, 0x0d0221}, {0.55f, 0x3a0ca3}, {1, 0xff2a6d}});
  else if (id == "banner-bp2-equalizer") s = stops({{0, 0x0d0221}, {1, 0x7b2ff7}});
  else if (id == "banner-anniv-party") s = stops({{0, 0x2a0f45}, {0.55f, 0x6a1b9a}, {1, 0xf5c542}});
  else return false;
  // Blobs, stripes, dome and dots all spill over r, so they need this clip. Intersecting with the
  // current one keeps a banner that is partly scrolled away from painting outside its container.
  const Painter p = painter.with_clip_rect(r.intersect(painter.clip_rect()));
  // At 120 degrees the first stop sits in the top left corner and the last in the bottom right.
  // The gradient is laid first because the overlays are drawn on top of it.
  paint_linear(p, r, faded(std::move(s), alpha), 120);
  auto blob = [&](std::uint32_t rgb, float fx, float fy, float scale) {
    paint_blob(p, r, kit::fade(Color::hex(rgb), alpha_byte(alpha)), fx, fy, scale);
  };
  if (id == "banner-galaxy") blob(0x7b2ff7, 0.3f, 0.3f, 0.6f);
  if (id == "banner-bp-nebula") {
    blob(0x01cdfe, 0.7f, 0.6f, 0.55f);
    blob(0xb967ff, 0.3f, 0.3f, 0.55f);
  }
  if (id == "banner-bp2-waves") stripes(p, r, alpha);
  if (id == "banner-bp2-equalizer") equalizer(p, r, alpha);
  if (id == "banner-anniv-party") confetti(p, r, alpha);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The coin and the tilted cover outline.

void paint_coin(Ui& ui, Vec2 centre, float size) {
  const Context ctx = ui.ctx();
  // The shell registers the coin at start; a frame drawn without the shell loads that same one.
  TextureHandle tex = ctx.texture("omcoin");
  if (!tex) tex = load_coin(ctx);
  // With no usable texture the coin is left out and its place stays blank; the next call tries
  // again.
  if (!tex || !tex->id) return;
  ui.painter().image(tex->id, Rect::from_center_size(centre, {size, size}));
}

// Each pair holds an outline point before and after the turn about the centre of r, so a caller
// can relate the turned shape to its upright one. The points run clockwise on screen from the left
// end of the top left corner, seven per corner, 28 in all, and the last is not joined to the
// first. r must be at least twice the corner radius on both sides, or the corner centres cross and
// the outline folds over itself.
std::vector<std::pair<Vec2, Vec2>> rotated_round_rect(Rect r, float angle) {
  constexpr float rad = kit::kCornerCard;
  const Vec2 centres[4] = {r.min + Vec2(rad, rad), {r.max.x - rad, r.min.y + rad}, r.max - Vec2(rad, rad),
                           {r.min.x + rad, r.max.y - rad}};
  // Start angles in the order of centres. Each arc covers a quarter turn and ends in the direction
  // where the next begins, which leaves the straight sides to the joins between corners.
  const float starts[4] = {kPi, -kPi / 2, 0, kPi / 2};
  const Vec2 c = r.center();
  std::vector<std::pair<Vec2, Vec2>> out;
  out.reserve(28);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j <= 6; ++j) {
      const float a = starts[k] + j * (kPi / 2) / 6;
      const Vec2 p = centres[k] + Vec2(std::cos(a), std::sin(a)) * rad;
      out.emplace_back(p, rotate_about(p, c, angle));
    }
  return out;
}

}  // namespace ui::pages

namespace ui::shop {

namespace {

// colours needs at least two entries, because name_color interpolates between neighbours. stretch
// is the length of the pattern relative to the name and has an effect only when period is above 0.
struct NameStyle {
  std::string_view id;
  std::vector<std::uint32_t> colours;
  float period = 0;  // seconds; 0 for a still gradient
  float stretch = 1;
};

// The table is built once and kept for the rest of the program, so the pointer may be held. An
// unknown id gives null.
const NameStyle* name_style(std::string_view id) {
  static const std::vector<NameStyle> kStyles = {
      {"name-fire", {0xff9900, 0xff2d2d}},
      {"name-ocean", {0x00e5ff, 0x2979ff}},
      {"name-rainbow", {0xff0000, 0xff9900, 0xffee00, 0x33ff00, 0x00ffee, 0x0066ff, 0xcc00ff}},
      {"name-bp-nebula", {0xb967ff, 0x01cdfe, 0xff71ce}},
      {"name-bp2-synthwave", {0xff2a6d, 0xff9f1c, 0x05d9e8}},
      {"name-bp2-aurora", {0x00ffa3, 0x00c2ff, 0xb967ff, 0x00ffa3}, 6, 3},
      {"name-anniv-gold", {0xb8860b, 0xffd700, 0xfff5c0, 0xffd700, 0xb8860b}, 4, 2},
  };
  for (const NameStyle& s : kStyles)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace

// Gives the opaque colour at the horizontal position cx of a gradient that begins at origin and
// spans width. Take name-anniv-gold with width 100 at time 1: a quarter of its period has passed,
// so d = 50 and g = 200. At cx = origin + 100, u is 0.25 and q is 1, which is the second colour,
// 0xffd700.
std::optional<Color> name_color(std::string_view style, float cx, float origin, float width,
                                double time) {
  const NameStyle* s = name_style(style);
  if (!s) return std::nullopt;
  double g = width, d = 0;
  if (s->period > 0) {
    const double q = time / s->period;
    const double f = q - std::trunc(q);
    d = 2 * (s->stretch - 1) * width * f;
    g = width * s->stretch;
  }
  // A name of zero width would otherwise divide by zero.
  g = std::max(g, 1.0);
  double u = (cx - origin - d) / g;
  // Wraps into one pattern length, also for the negative values that arise once d has moved the
  // pattern past cx.
  u -= std::floor(u);
  const std::size_t n = s->colours.size();
  const double q = u * static_cast<double>(n - 1);
  // The cap keeps m + 1 inside the list should rounding bring u up to 1; f is then 1 and the last
  // colour comes out.
  const std::size_t m = std::min(static_cast<std::size_t>(std::floor(q)), n - 2);
  const double f = q - static_cast<double>(m);
  const Color a = Color::hex(s->colours[m]), b = Color::hex(s->colours[m + 1]);
  auto lerp = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
  };
  return Color{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), 255};
}

// Paints the whole text once per vertical slice 3 points wide, each time clipped to that slice and
// in a single colour from name_color. origin and width describe the gradient rather than this
// text, so pieces of a name drawn separately can share one run of colour. Returns the box of the
// text, without the margins used for clipping.
Rect gradient_name(Ui& ui, const FontId& font, std::string_view text, std::string_view style,
                   float x, float y, float origin, float width, float alpha, Color fallback) {
  const float w = css::width(ui, text, font);
  const float h = css::line_h(ui, font);
  const Rect out({x, y}, {x + w, y + h});
  const NameStyle* s = name_style(style);
  if (!s) {
    css::put_on(ui.painter(), ui, font, text, fallback.faded(alpha), x, y);
    return out;
  }
  const double time = ui.ctx().input().time;
  // A moving style has to ask for its own next frame, or it would stand still until some input
  // arrives. Still styles ask for nothing.
  if (s->period > 0) ui.ctx().request_repaint_after(0.1);
  const int slices = std::max(static_cast<int>(std::ceil(w / 3)), 1);
  const Rect clip = ui.painter().clip_rect();
  for (int i = 0; i < slices; ++i) {
    const float l = x + 3.0f * i;
    // The last slice runs 4 points past the measured width, as the slices do above and below, so
    // glyph parts that overhang the box are not cut. A text 50 wide has 17 slices, the last from
    // 48 to 54.
    const float r = i == slices - 1 ? x + w + 4 : l + 3;
    const Rect slice = Rect({l, y - 4}, {r, y + h + 4}).intersect(clip);
    if (!slice.is_positive()) continue;
    // The optional holds a value here, since s was found for the same style above.
    Color c = *name_color(style, (l + r) / 2, origin, width, time);
    // All four channels are scaled, so the colour already carries its alpha when it reaches
    // put_on. Adding 0.5 rounds to nearest: 255 at alpha 0.5 gives 128.
    auto m = [alpha](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * alpha + 0.5f, 0.0f, 255.0f)); };
    c = {m(c.r), m(c.g), m(c.b), m(c.a)};
    css::put_on(ui.painter().with_clip_rect(slice), ui, font, text, c, x, y);
  }
  return out;
}

}  // namespace ui::shop
