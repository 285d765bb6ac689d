// The player bar's own controls: music speed, bass boost, automatic mixing and mute.
#include <algorithm>
#include <cmath>

#include "app/app.hpp"

namespace app {

namespace {

// The engine's crossfade length: the chosen one while mixing is on, else none.
float crossfade_length(const session::Prefs& p) {
  if (!p.crossfade) return 0;
  return std::isnan(p.crossfade_duration) ? 6.0f : std::clamp(p.crossfade_duration, 1.0f, 12.0f);
}

}  // namespace

bool App::set_music_speed(float speed) {
  // A listener's speed is the host's.
  if (remote.together.role == Role::Listener) {
    toast("Vous suivez la vitesse de l'hôte");
    return false;
  }
  prefs.music_speed = speed;
  if (engine) engine->set_speed(std::isnan(speed) ? 1.0f : std::clamp(speed, 0.2f, 2.0f));
  return true;
}

void App::commit_music_speed() { prefs.save(); }

void App::set_bass_boost(std::uint8_t level) {
  level = std::min<std::uint8_t>(level, 4);
  prefs.bass_boost = level;
  if (engine) engine->set_bass(level);
  prefs.save();
}

void App::set_crossfade(bool on) {
  prefs.crossfade = on;
  if (engine) engine->set_crossfade(crossfade_length(prefs));
  prefs.save();
  save_setting(api::Json{{"crossfade", on}});
}

void App::set_crossfade_seconds(std::uint32_t seconds) {
  seconds = std::clamp<std::uint32_t>(seconds, 1, 12);
  prefs.crossfade_duration = static_cast<float>(seconds);
  if (engine) engine->set_crossfade(crossfade_length(prefs));
  prefs.save();
  save_setting(api::Json{{"crossfadeDuration", seconds}});
}

void App::toggle_mute() { output_volume(sound.toggle_mute()); }

}  // namespace app
