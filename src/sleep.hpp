#pragma once
// The sleep timer and the wake-up alarm.
#include <cstdint>
#include <string>
#include <vector>

// Not "sleep": that name is taken by the C library function in the global namespace.
namespace sleeptimer {

struct Alarm {
  bool enabled = false;
  std::string time = "07:30";
  std::vector<std::uint8_t> days = {1, 2, 3, 4, 5};  // 0 = Sunday … 6 = Saturday; empty: every day
  std::string source = "liked";                     // "liked" or "playlist:" + id
  std::uint32_t ramp_min = 3;
  bool operator==(const Alarm&) const = default;
};

}  // namespace sleeptimer
