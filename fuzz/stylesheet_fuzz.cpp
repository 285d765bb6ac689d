// sources: src/theme/site.cpp src/base/textutil.cpp src/base/strictjson.cpp src/base/applog.cpp src/base/platform.cpp src/base/stored.cpp src/base/files.cpp
// The site's stylesheet and home page are outside text; the input is the two joined by a NUL.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "theme/site.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  std::size_t nul = s.find('\0');
  std::string_view css = s.substr(0, nul);
  std::string_view html = nul == std::string_view::npos ? std::string_view() : s.substr(nul + 1);
  (void)theme::site::parse(css, html);
  return 0;
}
