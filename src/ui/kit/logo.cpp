#include "ui/kit/logo.hpp"

#include <cstdio>
#include <map>
#include <mutex>

#include "desktop/logo.hpp"

namespace ui::kit {

namespace {

// The toolkit blends straight colours: the premultiplied logo goes up unmultiplied.
void unmultiply(imaging::Image& img) {
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    const unsigned a = img.rgba[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      img.rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (img.rgba[i + c] * 255u + a / 2) / a));
  }
}

}  // namespace

void paint_logo(const Context& ctx, const Painter& painter, Rect rect, Color colour) {
  static std::mutex mutex;
  static std::map<std::uint32_t, TextureHandle> cache;
  const std::uint32_t key = logo::colour_key(colour);
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(key);
  if (it == cache.end()) {
    imaging::Image img = logo::image(colour);
    unmultiply(img);
    char name[32];
    std::snprintf(name, sizeof name, "om-logo-%x", key);
    it = cache.emplace(key, ctx.load_texture(name, img.rgba.data(), img.width, img.height,
                                             TextureOptions{true, true})).first;
  }
  painter.image(it->second->id, rect);
}

}  // namespace ui::kit
