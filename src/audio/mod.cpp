/*
 * Guards the control block's sample queue with its lock for pushes, resets and size queries, and
 * frees the mixer's spent tail list.
 */
#include "audio/mod.hpp"

#include <cmath>
#include <limits>

#include "base/saturate.hpp"

namespace audio {

std::uint64_t frames_at(double seconds) { return om::saturate_u64(seconds * RATE); }

void Ring::push(const float* data, std::size_t n) {
  std::lock_guard<std::mutex> g(mu);
  samples.push(data, n);
}

void Ring::reset(double seconds) {
  std::lock_guard<std::mutex> g(mu);
  samples.clear();
  played.store(frames_at(seconds));
  eof.store(false);
  ended.store(false);
}

std::size_t Ring::queued() {
  std::lock_guard<std::mutex> g(mu);
  return samples.size();
}

void Ring::free_spent() {
  // Declared outside the locked scope, so the old list is freed only after the tail lock is
  // released.
  std::vector<float> old;
  {
    std::unique_lock<std::mutex> g(tail_mu, std::try_to_lock);
    if (!g.owns_lock()) return;
    old.swap(tail.spent);
  }
}

}  // namespace audio
