#pragma once
// The page's numbers (a player's currentTime and duration may be anything a script sets)
// turned into stamps without the undefined conversion of a value out of range, and added
// without wrapping: each result is the nearest value a signed 64-bit integer can hold.
#include <cmath>
#include <cstdint>
#include <limits>

namespace saturate {

// Truncates toward zero, clamping to the signed 64-bit range (infinities included);
// not-a-number gives 0.
inline int64_t ToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

inline int64_t Add(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return r;
}

inline int64_t Sub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

}  // namespace saturate
