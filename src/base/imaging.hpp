#pragma once
// Decoding of downloaded pictures, the resampling filters the covers, scenes and avatars are
// scaled with, and the JPEG encoding of an uploaded avatar. Pure functions, safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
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

// As `decode`, except that a JPEG comes straight at the smallest of its scales of n/8 (n from 1
// to 8) whose shorter side is at least `side`: a 640-pixel cover decoded for a 160-pixel card
// takes a sixteenth of the memory and of the time. Other formats, and `side` 0, decode whole.
std::optional<Image> decode_at_least(std::string_view bytes, int side, std::uint64_t max_pixels = kMaxPixels);

enum class Filter { Triangle, CatmullRom, Lanczos3 };
// Separable resampling to exactly width × height (at least 1 × 1), channels filtered apart.
Image resize(const Image& src, int width, int height, Filter filter);

// The pixels of a rectangle inside the image (clamped to it).
Image crop(const Image& src, int x, int y, int width, int height);
// The largest centred square (its corner rounded down).
Image centre_square(const Image& src);
// A baseline JPEG of the colours (alpha dropped, not blended): the standard tables scaled to
// the quality, every component sampled 1 × 1, standard Huffman tables, a JFIF header of 1:1
// pixels. Empty for an empty image.
std::string encode_jpeg(const Image& src, int quality);

// Every pixel's hue turned by `degrees`, its saturation and value kept (greys stay grey).
void turn_hue(Image& img, float degrees);

}  // namespace imaging
