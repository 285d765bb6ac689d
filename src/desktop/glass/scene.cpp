/*
 * Computes small opaque pictures, either from a cover or from a single colour. A cover is shrunk
 * and enlarged again, then graded pixel by pixel; gradients are written as functions of position
 * that paint samples and grades. Both routes end in glass_grade, while vivid_grade is a separate
 * pass a caller may run on a finished scene. dominant supplies a colour that can be fed to
 * scene_of. Nothing is shared between calls.
 */
#include "desktop/glass/scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace glass {

namespace {

// The weights add up to 1, so a grey has its own level as luma and the saturation steps below
// leave it grey.
double luma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

std::uint8_t clamp_trunc(double v) {
  // Written as a negation so that NaN also gives 0; converting NaN to a byte is undefined.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v);
}

std::uint8_t clamp_round(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(std::round(v));  // halves away from zero
}

struct Real3 {
  double r, g, b;
};

Real3 lerp(Real3 a, Real3 b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Real3 real(om::Color c) { return {double(c.r), double(c.g), double(c.b)}; }

double dist(double u, double v, double x, double y) { return std::hypot(u - x, v - y); }

}  // namespace

// Pushes each channel away from the luma, then darkens. (200, 100, 50) has luma 117.65 and becomes
// (205, 84, 23); strong colours can leave the byte range, hence the clamp.
Rgb glass_grade(double r, double g, double b) {
  const double l = luma(r, g, b);
  auto f = [l](double c) { return clamp_trunc(((c - l) * 1.35 + l) * 0.9); };
  return {f(r), f(g), f(b)};
}

void vivid_grade(imaging::Image& img) {
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    // The three channels are read before any is written, as the luma needs the original values.
    const double r = img.rgba[i], g = img.rgba[i + 1], b = img.rgba[i + 2];
    const double l = luma(r, g, b);
    auto f = [l](double c) { return clamp_round((c - l) * 1.3 + l); };
    img.rgba[i] = f(r);
    img.rgba[i + 1] = f(g);
    img.rgba[i + 2] = f(b);
    img.rgba[i + 3] = 255;
  }
}

imaging::Image scene_from_cover(const imaging::Image& cover) {
  using imaging::Filter;
  imaging::Image small = imaging::resize(cover, 12, 12, Filter::Triangle);
  imaging::Image out = imaging::resize(small, kSceneSize, kSceneSize, Filter::CatmullRom);
  for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
    const Rgb c = glass_grade(out.rgba[i], out.rgba[i + 1], out.rgba[i + 2]);
    out.rgba[i] = c.r;
    out.rgba[i + 1] = c.g;
    out.rgba[i + 2] = c.b;
    out.rgba[i + 3] = 255;
  }
  return out;
}

std::optional<Rgb> dominant(const imaging::Image& cover) {
  const imaging::Image px = imaging::resize(cover, 24, 24, imaging::Filter::Triangle);
  struct Bucket {
    double weight = 0, r = 0, g = 0, b = 0;
  };
  std::array<Bucket, 512> buckets{};
  for (std::size_t i = 0; i + 3 < px.rgba.size(); i += 4) {
    const int r = px.rgba[i], g = px.rgba[i + 1], b = px.rgba[i + 2];
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Near-black and near-white pixels have no vote. The first test also keeps mx above zero for
    // the division below.
    if (mx < 40 || mn > 225) continue;
    const double s = double(mx - mn) / double(mx);
    if (s < 0.18) continue;
    const double w = s + 0.5;
    // The top three bits of each channel form the index, 0 to 511: (200, 100, 50) goes to 6 * 64 +
    // 3 * 8 + 1 = 409. Its saturation of 0.75 gives it a weight of 1.25, so vivid pixels count for
    // more.
    Bucket& k = buckets[(r >> 5) * 64 + (g >> 5) * 8 + (b >> 5)];
    k.weight += w;
    k.r += w * r;
    k.g += w * g;
    k.b += w * b;
  }
  const Bucket* best = nullptr;
  // The strict comparison lets the lowest index win a tie. With no pixel kept, as for a grey
  // cover, there is no best bucket and the result is empty.
  for (const Bucket& k : buckets)
    if (k.weight > 0 && (!best || k.weight > best->weight)) best = &k;
  if (!best) return std::nullopt;
  return Rgb{clamp_round(best->r / best->weight), clamp_round(best->g / best->weight),
             clamp_round(best->b / best->weight)};
}

imaging::Image paint(const std::function<std::array<double, 3>(double, double)>& colour) {
  imaging::Image out;
  out.width = out.height = kSceneSize;
  out.rgba.resize(kSceneSize * kSceneSize * 4);
  for (int y = 0; y < kSceneSize; ++y)
    for (int x = 0; x < kSceneSize; ++x) {
      // Samples at pixel centres, so u and v run from about 0.005 to 0.995 and never reach 0 or 1.
      const double u = (x + 0.5) / kSceneSize, v = (y + 0.5) / kSceneSize;
      const auto c = colour(u, v);
      const Rgb g = glass_grade(c[0], c[1], c[2]);
      std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(y) * kSceneSize + x) * 4];
      p[0] = g.r;
      p[1] = g.g;
      p[2] = g.b;
      p[3] = 255;
    }
  return out;
}

imaging::Image scene_of(om::Color colour) {
  const Real3 c = real(colour);
  const Real3 dark = lerp(c, {0, 0, 0}, 0.6);
  const Real3 light = lerp(c, {255, 255, 255}, 0.35);
  const Real3 base = real(kBase);
  // Each radius is a share of the distance from the glow's centre to its farthest corner: (0, 0)
  // for the light glow, (1, 1) for the plain one. They come to about 0.39 and 0.42.
  const double r1 = 0.4 * std::hypot(0.72, 0.66), r2 = 0.42 * std::hypot(0.72, 0.70);
  return paint([&](double u, double v) {
    // The diagonal fade from dark reaches kBase where u and v average 0.7. The glows go on top in
    // order, so where they overlap the plain colour covers the light one.
    const double d = std::min(1.0, (u + v) * 0.5 / 0.7);
    Real3 k = lerp(dark, base, d);
    k = lerp(k, light, std::max(0.0, 1 - dist(u, v, 0.72, 0.66) / r1));
    k = lerp(k, c, std::max(0.0, 1 - dist(u, v, 0.28, 0.30) / r2));
    return std::array<double, 3>{k.r, k.g, k.b};
  });
}

imaging::Image scene_empty(om::Color colour) {
  const Real3 c = real(colour), base = real(kBase);
  const double radius = 0.6 * std::hypot(0.7, 0.7);
  return paint([&](double u, double v) {
    // One glow at (0.3, 0.3) fades out at about 0.59, leaving the far corner at plain kBase before
    // the grade.
    const Real3 k = lerp(base, c, std::max(0.0, 1 - dist(u, v, 0.3, 0.3) / radius));
    return std::array<double, 3>{k.r, k.g, k.b};
  });
}

std::string colour_key(om::Color c) {
  // The text takes 12 characters and its terminator, so it fits: (29, 185, 84, 255) gives
  // "#1D_B9_54_FF".
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X_%02X_%02X_%02X", c.r, c.g, c.b, c.a);
  return buf;
}

}  // namespace glass
