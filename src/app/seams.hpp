#pragma once
// The three things the central state reaches the outside world through every frame: the
// clocks, the window and the player. The window shell and the audio engine supply the real
// ones; tests drive time and playback with their own.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "audio/mod.hpp"

namespace session {
struct Prefs;
}

namespace app {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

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
  virtual Instant now() const = 0;             // monotonic
  virtual std::int64_t wall_ms() const = 0;    // milliseconds since the Unix epoch
  virtual LocalTime local() const = 0;         // local time zone
};
std::shared_ptr<Clock> system_clock();

enum class WindowCmd : std::uint8_t { Show, Hide, Unminimize, Focus, Close };

// The window as the UI thread sees it. Called on the UI thread only.
class Window {
 public:
  virtual ~Window() = default;
  // Asks for another frame at most this long from now; the earliest request of a frame wins.
  virtual void repaint_after(std::chrono::milliseconds delay) = 0;
  virtual void command(WindowCmd cmd) = 0;
  virtual bool minimized() const = 0;
  // The toolkit's input clock, seconds since start.
  virtual double input_time() const = 0;
};

// The engine's shared settings as the preferences give them, clamped to what the engine takes.
struct EngineSettings {
  float volume = 0.8f;
  bool eq_enabled = false;
  bool normalize = false;
  std::array<float, 5> eq_gains{};
  float speed = 1.0f;
  std::uint32_t bass = 0;
  bool operator==(const EngineSettings&) const = default;
};
EngineSettings engine_settings(const session::Prefs& prefs);

// The player handle as the tick uses it.
class Playback {
 public:
  virtual ~Playback() = default;
  virtual audio::Snapshot snapshot() = 0;
  virtual bool paused() = 0;
  virtual void set_paused(bool paused) = 0;
  // The output volume (the user's volume is kept by the state).
  virtual void set_volume(float volume) = 0;
  virtual void configure(const EngineSettings& settings) = 0;
  // Ends playback and drops what was loaded (sign-out).
  virtual void stop() = 0;
};

}  // namespace app
