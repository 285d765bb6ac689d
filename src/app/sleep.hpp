#pragma once
// The sleep timer and the wake-up alarm.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/session.hpp"

namespace app {
struct App;
}  // namespace app
namespace om {
struct LocalTime;
}  // namespace om

namespace app::sleep {

// The wake-up volume ramp: from silence up to the user's volume as it was when the alarm rang.
struct AlarmRamp {
  std::chrono::steady_clock::time_point start;
  float minutes = 0;
  float target = 0;
};

// The timer's and the alarm's run-time state, never stored: a start always begins with the
// timer off. At most one stop mode is set at a time (App::clear_sleep first clears them all).
struct State {
  std::optional<std::chrono::steady_clock::time_point> deadline;  // duration and clock modes
  std::optional<std::uint64_t> minutes;  // the preset last chosen, only to highlight it
  bool end_of_track = false;
  bool end_of_queue = false;
  std::optional<std::uint32_t> tracks_left;  // after-N-tracks: still to finish, current included
  bool fading = false;  // the fade-out is lowering the engine's output volume now
  std::optional<std::int64_t> alarm_next_ms;  // next ring, ms since the epoch; empty until computed
  std::optional<AlarmRamp> alarm_ramp;

  bool active() const { return deadline || end_of_track || end_of_queue || tracks_left; }
};

// The popover's one-line description of the timer at this moment and local time of day.
std::string status_text(const State& s, std::chrono::steady_clock::time_point now,
                        const om::LocalTime& local);

// "HH:MM" (white space around, one "+" before each number, leading zeros allowed) as minutes
// since midnight, or absent.
std::optional<std::uint32_t> parse_hhmm(std::string_view text);

// When the alarm next goes off, in milliseconds since the epoch: the start of the first
// matching minute strictly after the current one. Absent when the time does not parse or no
// day matches.
std::optional<std::int64_t> next_alarm_ms(const session::Alarm& alarm,
                                          const om::LocalTime& local, std::int64_t now_ms);

inline constexpr std::int64_t kAlarmLateMs = 900000;  // an alarm this late is dropped

// The alarm's shuffle: Fisher-Yates from the end over a 64-bit linear congruential generator
// seeded with the wall clock.
template <class T>
void alarm_shuffle(std::vector<T>& items, std::int64_t now_ms) {
  if (items.size() < 2) return;
  std::uint64_t state = now_ms < 0 ? 1 : (static_cast<std::uint64_t>(now_ms) | 1);
  for (std::size_t i = items.size() - 1; i >= 1; --i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::uint64_t r = state >> 33;
    std::size_t j = static_cast<std::size_t>(r % (i + 1));
    using std::swap;
    swap(items[i], items[j]);
  }
}

// The per-frame step of the timer, the fade, the alarm ramp and the alarm, with the time
// elapsed since the previous frame.
void tick(app::App& app, std::chrono::steady_clock::duration elapsed);

}  // namespace app::sleep
