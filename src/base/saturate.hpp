#pragma once
// Numbers from outside (a service's lengths and stamps, a stream's container, a page's sizes)
// turned into integers, and added up, without the undefined conversion of a value out of range
// or the wrap of a sum that leaves it: each result is the nearest value the type can hold.
#include <cmath>
#include <cstdint>
#include <limits>

namespace om {

inline constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// Truncates toward zero, clamping to the signed 64-bit range (infinities included);
// not-a-number gives 0.
inline std::int64_t saturate_i64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return kI64Max;
  if (d <= -9223372036854775808.0) return kI64Min;
  return static_cast<std::int64_t>(d);
}

// The same into the signed 32-bit range.
inline std::int32_t saturate_i32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

// Truncates toward zero into the unsigned 64-bit range: negative values and not-a-number give 0.
inline std::uint64_t saturate_u64(double d) {
  if (!(d > 0)) return 0;
  if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

// a + b, a − b and a × b, or the nearest end of the signed 64-bit range.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? kI64Min : kI64Max;
  return r;
}

inline std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kI64Max : kI64Min;
  return r;
}

inline std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kI64Min : kI64Max;
  return r;
}

}  // namespace om
