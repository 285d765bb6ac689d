#pragma once
// The sound the user chose: the volume and its mute, the equaliser's pending save and the
// stream quality with the measured rate that "auto" follows.
#include <optional>
#include <string>

#include "app/seams.hpp"

namespace app {

struct Sound {
  float volume = 0.8f;  // the preference as stored, not clamped
  std::optional<float> muted_volume;
  std::optional<Instant> eq_save_at;
  std::optional<double> measured_kbps;
  // The account's "quality": "low", "high" or "auto"; absent until the account's settings come.
  std::optional<std::string> quality;

  // Mute and back: the volume goes to 0 and returns to what it was. Gives the new volume.
  float toggle_mute();
  // Whether streams are fetched compressed: "auto" below 350 kbit/s measured; before the
  // account's choice arrives, the measured rate or else what the last run used.
  bool low_quality(bool last_run) const;
};

}  // namespace app
