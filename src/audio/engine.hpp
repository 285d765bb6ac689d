#pragma once
// The player handle the app owns: one per process. It owns the control block, the job record
// the current decoder reports into and that decoder's command channel; the output thread and
// the decoder threads do the work. Every operation is safe to call from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/mod.hpp"
#include "audio/source.hpp"
#include "base/channel.hpp"

namespace audio {

// The decoder thread of the track being played.
struct Current {
  channel::Sender<DecoderCmd> commands;
  source::Cancel cancel;
  std::uint64_t generation = 0;
};

// The body of the "audio-output" thread, given the control block, the wake-up and the repaint.
using OutputBody = std::function<void(std::shared_ptr<Ring>, std::shared_ptr<Parker>, Repaint)>;

class Engine {
 public:
  // Builds the control block and starts "audio-output" over the real output layer.
  static std::shared_ptr<Engine> create(Repaint repaint) {
    return create(std::move(repaint), &output_thread);
  }
  // The same with an output thread body of the caller's (tests drain the queue themselves).
  static std::shared_ptr<Engine> create(Repaint repaint, OutputBody output);

  // Starts a new track: `token` is the bearer token for the request, `duration` the length
  // the caller already knows (0 when unknown), `start` the position to play from.
  void load(const std::string& url, std::optional<std::string> token, bool play, double start,
            double duration);
  // Jumps within the current track; nothing without a current decoder.
  void seek(double seconds);
  // Ends playback and forgets the track.
  void stop();
  // Ends the current decoder thread only.
  void stop_current();
  // Stores both switches and the five gains (a missing gain is 0; each clamped to ±12 dB).
  void set_eq(bool enabled, const std::vector<float>& gains, bool normalize);
  Snapshot snapshot();
  // True once when the current track has played to its end.
  bool take_ended();
  // True when the next track should start now to crossfade into it.
  bool chain_ready();
  const std::shared_ptr<Ring>& ring() const { return ring_; }
  // Wakes the output thread; whoever clears `paused` itself calls this.
  void wake() { output_->unpark(); }

  // Crossfade request: set by the queue when `chain_ready` says yes, consumed by `load`.
  std::atomic<bool> chain{false};

 private:
  Engine() = default;
  std::shared_ptr<Ring> ring_;
  std::shared_ptr<Parker> output_;
  std::shared_ptr<SharedState> state_;
  Repaint repaint_;
  std::mutex current_mu_;  // before the job-record lock
  std::optional<Current> current_;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace audio
