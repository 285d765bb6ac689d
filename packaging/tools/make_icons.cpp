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
#include "ui/frame/mod.hpp"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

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
  const std::string out = argv[2];
  for (int n : kSizes) {
    const std::string size = std::to_string(n);
    if (!write(out + "/com.onmira-" + size + ".png", imaging::resize(*logo, n, n, imaging::Filter::Lanczos3)) ||
        !write(out + "/com.onmira.tavrel-" + size + ".png",
               ui::client_tint(imaging::resize(*logo, n, n, imaging::Filter::Lanczos3)))) {
      std::fprintf(stderr, "make_icons: cannot write into %s\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
