#pragma once
// SipHash-1-3, 64-bit, with an all-zero key: the stable short hash behind cache and file names.
#include <cstdint>
#include <string_view>

namespace om {

std::uint64_t siphash13(std::string_view bytes);

}  // namespace om
