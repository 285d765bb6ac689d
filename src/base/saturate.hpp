#pragma once
// Floating-point counts from outside (a service's numbers, a stream's container) turned into
// integers without the undefined conversion of a value out of range.
#include <cmath>
#include <cstdint>
#include <limits>

namespace om {

// Truncates toward zero, clamping to the signed 64-bit range (infinities included);
// not-a-number gives 0.
inline std::int64_t saturate_i64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace om
