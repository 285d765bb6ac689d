// The custom theme's stored form.
#include "theme/custom.hpp"

#include <cstdio>

#include "theme/site.hpp"

namespace theme {
namespace {

struct Field {
  const char* key;
  std::uint32_t fallback;
};
// The order is a contract: position i here is position i of the colour array in both
// custom_colours and custom_object.
constexpr Field kFields[] = {{"primary", 0x1db954}, {"bg", 0x121212}, {"surface", 0x282828}, {"text", 0xffffff}};

}  // namespace

std::string hex(om::Color c) {
  char buf[8];
  // Seven characters and the terminating zero fill the buffer exactly.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::array<om::Color, 4> custom_colours(const std::optional<nlohmann::json>& stored) {
  std::array<om::Color, 4> out;
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    // The default goes in first, so a missing object, a missing key, a value that is not a string
    // or an unreadable one all leave it standing.
    out[i] = om::Color::hex(kFields[i].fallback);
    if (!stored || !stored->is_object()) continue;
    auto it = stored->find(kFields[i].key);
    if (it != stored->end() && it->is_string())
      if (auto c = parse_hex(it->get<std::string>())) out[i] = *c;
  }
  return out;
}

nlohmann::json custom_object(const std::array<om::Color, 4>& colours) {
  nlohmann::json obj = nlohmann::json::object();
  for (std::size_t i = 0; i < std::size(kFields); ++i) obj[kFields[i].key] = hex(colours[i]);
  return obj;
}

}  // namespace theme
