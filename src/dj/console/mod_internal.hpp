#pragma once
// What the files of the DJ state share and nobody else uses.
#include <memory>

#include "dj/engine/engine.hpp"

namespace dj {

// The pitch ranges a deck cycles through, narrowest first.
inline constexpr double kRanges[] = {0.04, 0.06, 0.08, 0.1, 0.16, 0.25, 0.5};

// Resets a voice to empty or to a freshly loaded track.
inline void reset_voice(engine::Player& p, std::shared_ptr<const engine::Pcm> pcm) {
  p.load(std::move(pcm));
  p.loop_start = p.loop_end = 0;
  p.reverse = false;
}

}  // namespace dj
