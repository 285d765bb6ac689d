#pragma once
// Decoding of downloaded pictures and the resampling filters the covers, scenes and avatars are
// scaled with. Pure functions, safe on any thread.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace imaging {

// 8-bit RGBA, straight alpha, rows top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const Image&) const = default;
};

enum class Format { Jpeg, Png, Webp };
// The format the bytes begin like, whatever the file was called.
std::optional<Format> sniff(std::string_view bytes);

// Pictures above this many pixels are refused before any pixel memory is taken.
inline constexpr std::uint64_t kMaxPixels = 64'000'000;
// JPEG, PNG or WebP as RGBA; absent for anything else, a broken file or one too large.
std::optional<Image> decode(std::string_view bytes, std::uint64_t max_pixels = kMaxPixels);

enum class Filter { Triangle, CatmullRom, Lanczos3 };
// Separable resampling to exactly width × height (at least 1 × 1), channels filtered apart.
Image resize(const Image& src, int width, int height, Filter filter);

}  // namespace imaging
