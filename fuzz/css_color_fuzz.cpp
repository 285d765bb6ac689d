// sources: src/theme/site.cpp src/base/textutil.cpp src/base/strictjson.cpp src/base/applog.cpp src/base/platform.cpp src/base/stored.cpp src/base/files.cpp
// The colour grammar and the themes.json reader take outside text: any bytes must give an
// answer, never a crash or a hang, and a themes.json the reader accepts is written back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "theme/site.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  (void)theme::site::color(s);
  (void)theme::site::gradient(s);
  (void)theme::parse_hex(s);
  std::string why;
  if (auto themes = theme::site::decode_cache(s, &why)) {
    auto back = theme::site::decode_cache(theme::site::encode_cache(*themes), &why);
    if (!back || !(*back == *themes)) __builtin_trap();
  }
  return 0;
}
