#pragma once
// The visualiser's copy of the newest mono output, filled by the real-time callback with a
// try-lock and read by the full-screen view under the same lock.
#include <cstdint>
#include <mutex>
#include <vector>

namespace audio::viz {

struct Tap {
  std::mutex mu;
  std::vector<float> samples;  // newest at the end, at most 4,096
  std::uint32_t rate = 48000;  // device rate of the newest block
};

}  // namespace audio::viz
