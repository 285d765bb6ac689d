// Builds the two programs' menu icons from the one logo, at every usual size of the hicolor
// theme: the web shell's ("com.onmira") in the logo's own violet, the native client's
// ("com.onmira.tavrel") in the client's green, so that the two menu entries tell apart.
//
//   make_icons <logo.png> <output folder>
// writes com.onmira-<N>.png and com.onmira.tavrel-<N>.png for every size N.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "base/imaging.hpp"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
// From the logo's violet (about 262°) to the client's green (#1db954, about 141°).
constexpr float kHueTurn = -121;

// The pixel's hue turned by `degrees`, its saturation and value kept (white stays white).
void turn_hue(std::uint8_t* p, float degrees) {
  const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  if (d <= 0) return;
  float h = mx == r ? std::fmod((g - b) / d, 6.0f) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
  h = std::fmod(h * 60 + degrees + 720, 360.0f) / 60;
  const float c = d, x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
  float rgb[3] = {0, 0, 0};
  const int k = static_cast<int>(h) % 6;
  const float order[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
  for (int i = 0; i < 3; ++i) rgb[i] = order[k][i] + mn;
  for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgb[i], 0.0f, 1.0f) * 255));
}

bool write(const std::string& path, const imaging::Image& img) {
  return stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icons <logo.png> <output folder>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto logo = imaging::decode(bytes);
  if (!logo || logo->width <= 0) {
    std::fprintf(stderr, "make_icons: %s is not a readable picture\n", argv[1]);
    return 1;
  }
  imaging::Image green = *logo;
  for (std::size_t i = 0; i + 3 < green.rgba.size(); i += 4) turn_hue(&green.rgba[i], kHueTurn);
  const std::string out = argv[2];
  for (int n : kSizes) {
    const std::string size = std::to_string(n);
    if (!write(out + "/com.onmira-" + size + ".png", imaging::resize(*logo, n, n, imaging::Filter::Lanczos3)) ||
        !write(out + "/com.onmira.tavrel-" + size + ".png", imaging::resize(green, n, n, imaging::Filter::Lanczos3))) {
      std::fprintf(stderr, "make_icons: cannot write into %s\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
