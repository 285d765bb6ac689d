#pragma once
// The clocks the client reads time through: monotonic, wall and local. The system gives the
// real ones; tests drive time with their own.
#include <chrono>
#include <cstdint>
#include <memory>

namespace om {

// A point of the monotonic clock, as every layer keeps one.
using Instant = std::chrono::steady_clock::time_point;

// Broken-down local time; weekday 0 = Sunday … 6 = Saturday.
struct LocalTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;  // monotonic
  virtual std::int64_t wall_ms() const = 0;    // milliseconds since the Unix epoch
  virtual LocalTime local() const = 0;         // local time zone
};
std::shared_ptr<Clock> system_clock();

}  // namespace om
