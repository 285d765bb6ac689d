#pragma once
// The play queue and where playback stands in it: the order, the current entry, the shuffle
// and repeat modes, the play being counted, and the bookkeeping the tick and the seek bar use.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/queue.hpp"
#include "app/seams.hpp"
#include "base/revised.hpp"
#include "service/models.hpp"

namespace app {

struct PlaybackState {
  // Counts its changes (the DJ browser keeps its rows while it stays): write through edit().
  om::Revised<std::vector<models::Track>> queue;
  // Not cleared when the queue changes, so it may point past the end.
  std::optional<std::size_t> queue_index;
  bool shuffle = false;
  std::optional<std::vector<models::Track>> unshuffled;
  Repeat repeat = Repeat::Off;
  bool autoplay_pending = false;
  // Raised whenever the queue is replaced: an autoplay answer for an older queue is dropped.
  std::uint64_t queue_gen = 0;
  std::optional<PlayReport> play_report;
  // Set by every change of the queue or of the playback state; the tick saves the session.
  std::optional<Instant> state_changed_at;
  std::uint32_t play_failures = 0;
  // The seek position being chosen on a seek bar; shown instead of the playback position
  // until the gesture ends.
  std::optional<double> pending_seek;

  // The entry being played, when the index is inside the queue.
  const models::Track* current() const {
    return queue_index && *queue_index < queue.size() ? &queue[*queue_index] : nullptr;
  }
};

}  // namespace app
