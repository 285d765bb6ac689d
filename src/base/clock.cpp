/*
 * Implements Clock on the system's own clocks; the object holds no state, so separate instances
 * are interchangeable.
 */
#include "base/clock.hpp"

#include <time.h>

namespace om {

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  std::int64_t wall_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  LocalTime local() const override {
    time_t t = ::time(nullptr);
    struct tm tm {};
    // Fills our own tm: the static buffer localtime shares could be overwritten by another thread.
    localtime_r(&t, &tm);
    return LocalTime{tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
  }
};

}  // namespace

std::shared_ptr<Clock> system_clock() { return std::make_shared<SystemClock>(); }

}  // namespace om
