#pragma once
// The visualiser's copy of the newest mono output, filled by the real-time callback with a
// try-lock and read by the full-screen view under the same lock.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace audio::viz {

struct Tap {
  static constexpr std::size_t KEEP = 4096;
  std::mutex mu;
  std::vector<float> samples;  // newest at the end, at most 4,096
  std::uint32_t rate = 48000;  // device rate of the newest block
  // The output volume is zero: the picture falls silent even though quiet samples still come.
  // Written by the callback, read without the lock.
  std::atomic<bool> muted{false};

  // Hands one callback's mono output over; dropped when a reader holds the lock. Allocates
  // only while the list grows to its final room.
  void push(const float* block, std::size_t n, double device_rate) {
    std::unique_lock<std::mutex> g(mu, std::try_to_lock);
    if (!g.owns_lock()) return;
    if (!(device_rate > 0)) {
      rate = 0;
    } else if (device_rate >= 4294967295.0) {
      rate = std::numeric_limits<std::uint32_t>::max();
    } else {
      rate = static_cast<std::uint32_t>(device_rate);
    }
    if (n >= KEEP) {
      samples.assign(block + (n - KEEP), block + n);
      return;
    }
    std::size_t total = samples.size() + n;
    if (total > KEEP) samples.erase(samples.begin(), samples.begin() + (total - KEEP));
    samples.insert(samples.end(), block, block + n);
  }
};

}  // namespace audio::viz
