// sources: src/service/session.cpp src/base/strictjson.cpp src/base/applog.cpp src/base/platform.cpp src/base/stored.cpp src/base/files.cpp src/base/textutil.cpp
// desktop.json and the stored sessions are files anyone can edit: any bytes give an answer,
// never a crash, and whatever the reader keeps is written in a form it reads back whole and the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  const session::Prefs p = session::read_prefs(s).prefs;
  const auto back = session::read_prefs(session::encode_prefs(p));
  if (!back.flaws.empty() || !(back.prefs == p)) __builtin_trap();
  if (auto st = session::decode_sealed(s)) {
    auto back = session::decode_sealed(session::encode_sealed(*st));
    if (!back || !(*back == *st)) __builtin_trap();
  }
  return 0;
}
