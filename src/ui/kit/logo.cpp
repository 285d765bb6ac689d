#include "ui/kit/logo.hpp"

#include <cstdio>
#include <map>
#include <mutex>

#include "desktop/logo.hpp"

namespace ui::kit {

namespace {

// The toolkit blends straight colours: the premultiplied logo goes up unmultiplied. Its clear
// pixels take the colour too (at no opacity): the texture is filtered, and a clear black beside
// the edge would darken it.
void unmultiply(imaging::Image& img, Color colour) {
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    const unsigned a = img.rgba[i + 3];
    if (a == 255) continue;
    if (a == 0) {
      img.rgba[i] = colour.r, img.rgba[i + 1] = colour.g, img.rgba[i + 2] = colour.b;
      continue;
    }
    for (int c = 0; c < 3; ++c)
      img.rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (img.rgba[i + c] * 255u + a / 2) / a));
  }
}

}  // namespace

void paint_logo(const Context& ctx, const Painter& painter, Rect rect, Color colour) {
  static std::mutex mutex;
  static std::map<std::uint32_t, TextureHandle> cache;
  const std::uint32_t key = logo::colour_key(colour);
  char name[32];
  std::snprintf(name, sizeof name, "om-logo-%x", key);
  std::lock_guard<std::mutex> lock(mutex);
  TextureHandle& held = cache[key];
  // A handle made in another context (an earlier window) names nothing in this one.
  if (!held || ctx.texture(name) != held) {
    imaging::Image img = logo::image(colour);
    unmultiply(img, colour);
    held = ctx.load_texture(name, img.rgba.data(), img.width, img.height, TextureOptions{true, true});
  }
  painter.image(held->id, rect);
}

}  // namespace ui::kit
