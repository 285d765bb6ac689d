#pragma once
// The three things the central state reaches the outside world through every frame: the
// clocks, the window and the player. The window shell and the audio engine supply the real
// ones; tests drive time and playback with their own.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/mod.hpp"
#include "base/clock.hpp"
#include "desktop/images.hpp"

namespace session {
struct Prefs;
}
namespace theme {
struct Palette;
}
namespace api {
class Api;
}
namespace dj {
class Dj;
}

namespace app {

using Instant = om::Instant;
using Duration = std::chrono::steady_clock::duration;

enum class WindowCmd : std::uint8_t { Show, Hide, Unminimize, Focus, Close };

// What the toolkit knows of the window; either part may be unknown.
struct WindowInfo {
  std::optional<std::pair<float, float>> inner_size;
  std::optional<bool> maximized;
};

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
  virtual WindowInfo info() const = 0;
  virtual void set_maximized(bool on) = 0;
  virtual void set_min_inner_size(float width, float height) = 0;
  virtual void set_inner_size(float width, float height) = 0;
  virtual void set_always_on_top(bool on) = 0;
};

// The window's toolkit, which sits above the state: the picture cache keeps its textures in it,
// and a new palette restyles it. The window shell fills it in (tests: a headless toolkit).
class Toolkit : public images::Textures {
 public:
  virtual void restyle(const theme::Palette& palette) const = 0;
};

// The DJ console, a view module above the state: the state keeps it and hands it its debug
// links through this, which the console gives (dj::console) and the window shell installs.
class Console {
 public:
  virtual ~Console() = default;
  // A console on the client's own parts (audio output, decoder, MIDI), asking for frames
  // through `repaint`.
  virtual std::shared_ptr<dj::Dj> make(audio::Repaint repaint) const = 0;
  // It shows again: controller input received meanwhile is dropped.
  virtual void reopen(dj::Dj& dj) const = 0;
  // The argument of a "dj:" debug link: what the console's own buttons and a value drag would
  // do, for its screenshots.
  virtual void link(dj::Dj& dj, std::string_view arg, const std::shared_ptr<api::Api>& api) const = 0;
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
  // Clearing the paused flag also wakes the output thread.
  virtual void set_paused(bool paused) = 0;
  // The output volume (the user's volume is kept by the state).
  virtual void set_volume(float volume) = 0;
  virtual void configure(const EngineSettings& settings) = 0;
  // The playback speed (0.2 to 2.0), which a listen-together session takes from its host.
  virtual void set_speed(float speed) = 0;
  // The bass level (0..4) alone.
  virtual void set_bass(std::uint32_t level) = 0;
  // The equaliser switch, the five gains in dB (already clamped) and loudness normalisation.
  virtual void set_eq(bool enabled, const std::array<float, 5>& gains, bool normalize) = 0;
  // Starts a track: the stream address, the bearer token, playing or paused, the start
  // position and the length known beforehand (0 when unknown).
  virtual void load(const std::string& url, std::optional<std::string> token, bool play,
                    double start, double known_duration) = 0;
  virtual void seek(double seconds) = 0;
  virtual void stop() = 0;
  // The crossfade length in seconds (0: off), read at the next load.
  virtual void set_crossfade(float seconds) = 0;
  // Asks the next load to blend out of the track that plays.
  virtual void request_crossfade() = 0;
  // The crossfade point of the current track is reached.
  virtual bool chain_ready() = 0;
  // True once when the current track played to its end.
  virtual bool take_ended() = 0;
  // The visualiser's copy of the output, fed while the flag is on; none without a real output.
  virtual void set_viz(bool on) { (void)on; }
  virtual audio::viz::Tap* tap() { return nullptr; }
};

}  // namespace app

namespace audio {
class Engine;
}

namespace app {
// The real engine as the state drives it.
std::shared_ptr<Playback> playback_of(std::shared_ptr<audio::Engine> engine);
}  // namespace app
