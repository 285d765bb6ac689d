// sources: src/service/session.cpp src/base/strictjson.cpp src/base/applog.cpp src/base/platform.cpp src/base/textutil.cpp
// desktop.json and the stored sessions are files anyone can edit: any bytes give an answer,
// never a crash, and whatever the reader accepts is written in a form it reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  if (auto p = session::decode_prefs(s)) {
    auto back = session::decode_prefs(session::encode_prefs(*p));
    if (!back || !(*back == *p)) __builtin_trap();
  }
  if (auto st = session::decode_sealed(s)) {
    auto back = session::decode_sealed(session::encode_sealed(*st));
    if (!back || !(*back == *st)) __builtin_trap();
  }
  return 0;
}
