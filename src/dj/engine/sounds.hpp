#pragma once
// The eight sampler sounds the DJ mode makes itself at start: horn, siren, kick, clap, snare,
// hi-hat, laser and impact, mono at 48 kHz (left and right equal).
#include <vector>

#include "dj/engine/engine.hpp"

namespace dj::sounds {

// In pad order, each silent, named as the pads show them.
std::vector<engine::Sample> builtin();

}  // namespace dj::sounds
