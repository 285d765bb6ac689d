/*
 * Turns JPEG, PNG or WebP bytes into RGBA pixels, resamples such images and rotates their hue.
 * Decoding goes by the leading bytes, then reads the header to check the dimensions before the
 * pixels are decoded. Resizing builds a weight table per axis and applies the two in turn,
 * rounding to bytes once at the end. No state is kept between calls.
 */
#include "base/imaging.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <stb/stb_image.h>
}

namespace imaging {

// Each signature is length-checked before it is compared, so short or empty input gives no format.
// In a RIFF file bytes 4 to 7 vary, hence the two separate matches for WebP.
std::optional<Format> sniff(std::string_view b) {
  auto at = [&](std::size_t i, std::string_view s) { return b.size() >= i + s.size() && b.substr(i, s.size()) == s; };
  if (at(0, "\xFF\xD8\xFF")) return Format::Jpeg;
  if (at(0, "\x89PNG\r\n\x1A\n")) return Format::Png;
  if (at(0, "RIFF") && at(8, "WEBP")) return Format::Webp;
  return std::nullopt;
}

std::optional<Image> decode(std::string_view bytes, std::uint64_t max_pixels) {
  auto fmt = sniff(bytes);
  // stb takes its length as an int, so larger input is refused before the cast below.
  if (!fmt || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  Image img;
  if (*fmt == Format::Webp) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data, bytes.size(), &w, &h) || w <= 0 || h <= 0) return std::nullopt;
    // Widened before multiplying, since the product of two large ints could overflow and slip
    // under the limit. Checking here also keeps a small file with huge dimensions from causing a
    // huge allocation.
    if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > max_pixels) return std::nullopt;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    if (!WebPDecodeRGBAInto(data, bytes.size(), img.rgba.data(), img.rgba.size(), w * 4))
      return std::nullopt;
    return img;
  }
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &n) || w <= 0 || h <= 0) return std::nullopt;
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > max_pixels) return std::nullopt;
  // The final 4 asks for RGBA whatever the file holds; n still receives the file's own channel
  // count.
  stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &n, 4);
  if (!px) return std::nullopt;
  img.width = w;
  img.height = h;
  img.rgba.assign(px, px + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(px);
  return img;
}

namespace {

// The radius beyond which kernel gives zero for the same filter. The two must agree, or taps would
// cut the curve short or gather useless zero weights.
float support(Filter f) {
  switch (f) {
    case Filter::Triangle: return 1.0f;
    case Filter::CatmullRom: return 2.0f;
    case Filter::Lanczos3: return 3.0f;
  }
  return 1.0f;
}

float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  float a = x * static_cast<float>(M_PI);
  return std::sin(a) / a;
}

float kernel(Filter f, float x) {
  float ax = std::fabs(x);
  switch (f) {
    case Filter::Triangle: return ax < 1.0f ? 1.0f - ax : 0.0f;
    case Filter::CatmullRom: {
      // Cubic with B = 0, C = 0.5.
      if (ax < 1.0f) return 1.5f * ax * ax * ax - 2.5f * ax * ax + 1.0f;
      if (ax < 2.0f) return -0.5f * ax * ax * ax + 2.5f * ax * ax - 4.0f * ax + 2.0f;
      return 0.0f;
    }
    case Filter::Lanczos3: return ax < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f;
  }
  return 0.0f;
}

// For each output index: the first input index and the normalised weights.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // count[i] weights per output, packed
  std::vector<std::size_t> offset;
};

// Needs in and out of at least 1. Example with Triangle, 4 pixels to 2: ratio, scale and reach are
// 2, output 0 is centred at 1.0 and takes inputs 0 to 2, whose raw weights 0.75, 0.75, 0.25 become
// 3/7, 3/7, 1/7.
Taps taps(int in, int out, Filter f) {
  Taps t;
  t.first.resize(out);
  t.count.resize(out);
  t.offset.resize(out);
  const float ratio = static_cast<float>(in) / static_cast<float>(out);
  // Shrinking stretches the kernel to cover every source pixel merged into one; enlarging keeps it
  // at its natural width.
  const float scale = std::max(ratio, 1.0f);
  const float reach = support(f) * scale;
  for (int o = 0; o < out; ++o) {
    float centre = (static_cast<float>(o) + 0.5f) * ratio;
    int left = static_cast<int>(std::floor(centre - reach));
    left = std::clamp(left, 0, in - 1);
    int right = static_cast<int>(std::ceil(centre + reach));
    right = std::clamp(right, left + 1, in);
    // Moves from edge coordinates, where pixel i is centred at i + 0.5, to plain indices.
    centre -= 0.5f;
    t.first[o] = left;
    t.offset[o] = t.weights.size();
    float sum = 0;
    for (int i = left; i < right; ++i) {
      float w = kernel(f, (static_cast<float>(i) - centre) / scale);
      t.weights.push_back(w);
      sum += w;
    }
    // Dividing by the sum keeps flat areas at their brightness, also at the borders where part of
    // the kernel is cut off.
    if (sum != 0.0f)
      for (int i = left; i < right; ++i) t.weights[t.offset[o] + (i - left)] /= sum;
    t.count[o] = right - left;
  }
  return t;
}

// CatmullRom and Lanczos3 have negative weights, so sums can fall outside 0 to 255; NaN becomes 0.
std::uint8_t to_byte(float v) {
  if (!(v == v) || v <= 0.0f) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

}  // namespace

// Sizes below 1 are raised to 1, and an empty source gives a transparent black image. The source
// buffer must hold width * height * 4 bytes.
Image resize(const Image& src, int width, int height, Filter filter) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  if (src.width <= 0 || src.height <= 0) return out;
  // Vertical pass into floats, then horizontal with rounding.
  const Taps ty = taps(src.height, height, filter);
  std::vector<float> mid(static_cast<std::size_t>(src.width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const float* w = &ty.weights[ty.offset[y]];
    float* row = &mid[static_cast<std::size_t>(y) * src.width * 4];
    for (int k = 0; k < ty.count[y]; ++k) {
      const std::uint8_t* in = &src.rgba[static_cast<std::size_t>(ty.first[y] + k) * src.width * 4];
      const float wk = w[k];
      for (int i = 0; i < src.width * 4; ++i) row[i] += wk * static_cast<float>(in[i]);
    }
  }
  const Taps tx = taps(src.width, width, filter);
  for (int y = 0; y < height; ++y) {
    const float* row = &mid[static_cast<std::size_t>(y) * src.width * 4];
    std::uint8_t* dst = &out.rgba[static_cast<std::size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      const float* w = &tx.weights[tx.offset[x]];
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < tx.count[x]; ++k) {
        const float* p = &row[static_cast<std::size_t>(tx.first[x] + k) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
      }
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = to_byte(acc[c]);
    }
  }
  return out;
}

// Alpha stays as it is, and so do each pixel's largest and smallest channel, up to rounding. Pure
// red turned by 120 gives h = 2, row 2 of the table, which is green.
void turn_hue(Image& img, float degrees) {
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    std::uint8_t* p = &img.rgba[i];
    const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    // Greys have no hue, and the divisions below need d above zero.
    if (d <= 0) continue;
    float h = mx == r ? std::fmod((g - b) / d, 6.0f) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
    // The hue may start as low as -60 degrees; adding 720 keeps the sum from going negative for
    // turns down to -660, as the table index k requires.
    h = std::fmod(h * 60 + degrees + 720, 360.0f) / 60;
    const float c = d, x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
    const int k = static_cast<int>(h) % 6;
    const float order[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    for (int j = 0; j < 3; ++j)
      p[j] = static_cast<std::uint8_t>(std::lround(std::clamp(order[k][j] + mn, 0.0f, 1.0f) * 255));
  }
}

}  // namespace imaging
