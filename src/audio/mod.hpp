#pragma once
// The audio engine's shared state: the control block that the handle, the decoder thread,
// the real-time mixer and the output thread all hold, and the decoder's job record.
// All audio here is 48 kHz interleaved stereo 32-bit float; a position in seconds is a count
// of frames at 48 kHz.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/viz.hpp"

namespace audio {

inline constexpr std::uint32_t RATE = 48000;
// Initial room of the sample queue: 100,096 frames, about 2.09 s.
inline constexpr std::size_t QUEUE_ROOM = 200192;
// Length of the fade-in of an ordinary load: 20 ms at 48 kHz.
inline constexpr std::uint64_t FADE_IN = 960;

// Asks the window for a repaint; callable from any thread.
using Repaint = std::function<void()>;

// Seconds to a frame count at 48 kHz: negative or not-a-number gives 0, too large saturates.
std::uint64_t frames_at(double seconds);

// FIFO of interleaved samples. A ring of floats that only grows: the real-time callback pops
// from it without ever freeing memory. Its room is left unwritten until samples come, so an
// idle player holds no pages for it.
class SampleQueue {
 public:
  explicit SampleQueue(std::size_t room = 0)
      : room_(std::max<std::size_t>(room, 16)), buf_(new float[room_]) {}
  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  void clear() { head_ = len_ = 0; }
  float operator[](std::size_t i) const { return buf_[(head_ + i) % room_]; }
  float front() const { return buf_[head_]; }
  void pop_front() {
    if (len_ == 0) return;
    head_ = (head_ + 1) % room_;
    --len_;
  }
  // Takes the front two samples (one stereo frame); false when fewer than two are queued.
  bool pop_frame(float& left, float& right) {
    if (len_ < 2) return false;
    left = (*this)[0];
    right = (*this)[1];
    head_ = (head_ + 2) % room_;
    len_ -= 2;
    return true;
  }
  void push(const float* data, std::size_t n) {
    if (len_ + n > room_) grow(len_ + n);
    std::size_t tail = (head_ + len_) % room_;
    std::size_t first = std::min(n, room_ - tail);
    std::copy(data, data + first, buf_.get() + tail);
    std::copy(data + first, data + n, buf_.get());
    len_ += n;
  }
  // Moves every queued sample, in order, to the end of out.
  void drain_into(std::vector<float>& out) {
    out.reserve(out.size() + len_);
    for (std::size_t i = 0; i < len_; ++i) out.push_back((*this)[i]);
    clear();
  }

 private:
  void grow(std::size_t need) {
    const std::size_t room = std::max(need, room_ * 2);
    std::unique_ptr<float[]> next(new float[room]);
    for (std::size_t i = 0; i < len_; ++i) next[i] = (*this)[i];
    buf_.swap(next);
    room_ = room;
    head_ = 0;
  }
  std::size_t room_;
  std::unique_ptr<float[]> buf_;  // not value-initialised: only the queued part is ever read
  std::size_t head_ = 0;
  std::size_t len_ = 0;
};

// The rest of the previous track during a crossfade; blended out by the mixer.
struct Tail {
  std::vector<float> samples;  // interleaved stereo
  // A played-out sample list: the real-time callback never frees memory, so it parks the
  // list here and a non-real-time thread frees it (`Ring::free_spent`, `clear`).
  std::vector<float> spent;
  double pos = 0;        // playback position, tail frames
  double fade = 0;       // crossfade progress 0..1
  double fade_step = 0;  // progress per output frame; 0 until the blend starts
  // Mixes one output frame of the new track with the tail (defined with the mixer).
  std::pair<float, float> blend(float left, float right, bool real, double step);
  void clear() {
    std::vector<float>().swap(samples);
    std::vector<float>().swap(spent);
    pos = fade = fade_step = 0;
  }
};

// The control block. Fields under a lock say so; every other field is one atomic, written and
// read on its own. Lock order: `mu` (the ring lock) before `tail_mu`.
struct Ring {
  std::mutex mu;  // the ring lock: guards `samples`
  SampleQueue samples{QUEUE_ROOM};
  std::mutex tail_mu;  // the tail lock: guards `tail`
  Tail tail;
  viz::Tap tap;  // has its own lock

  std::atomic<std::uint64_t> played{0};     // frames consumed since the last reset + start
  std::atomic<std::uint64_t> callbacks{0};  // device callbacks so far
  std::atomic<std::uint64_t> fade_left{0};  // output frames of fade-in still to apply
  std::atomic<std::uint64_t> fade_len{0};   // length of the fade-in
  std::atomic<bool> viz{false};
  std::atomic<float> volume{0.8f};
  std::atomic<float> peak{0.0f};
  std::atomic<float> eq_gains[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::atomic<float> crossfade{0.0f};  // seconds; 0 = off
  std::atomic<float> speed{1.0f};
  std::atomic<std::uint32_t> bass{0};   // 0..4, 3 dB a step
  std::atomic<std::uint32_t> loads{0};  // incremented by every load
  std::atomic<bool> paused{true};
  std::atomic<bool> eof{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> underrun{false};
  std::atomic<bool> reopen{false};
  std::atomic<bool> no_output{false};
  std::atomic<bool> eq_enabled{false};
  std::atomic<bool> normalize{false};

  // Appends decoded samples under the ring lock.
  void push(const float* data, std::size_t n);
  // Empties the queue, sets the position to the given seconds, clears `eof` and `ended`.
  void reset(double seconds);
  // Number of queued samples, read under the ring lock.
  std::size_t queued();
  // Frees a played-out tail list, if any, without waiting for the tail lock.
  void free_spent();
};

// Wakes the output thread out of its supervision wait (playback started or resumed).
class Parker {
 public:
  void unpark() {
    {
      std::lock_guard<std::mutex> g(mu_);
      woken_ = true;
    }
    cv_.notify_all();
  }
  // Waits until unparked or for the time given; true when unparked. Consumes the wake-up.
  template <class Rep, class Period>
  bool park_timeout(std::chrono::duration<Rep, Period> d) {
    std::unique_lock<std::mutex> g(mu_);
    bool woke = cv_.wait_for(g, d, [&] { return woken_; });
    woken_ = false;
    return woke;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// The body of the "audio-output" thread: opens and supervises the output stream. Never returns.
void output_thread(std::shared_ptr<Ring> ring, std::shared_ptr<Parker> parker, Repaint repaint);

struct Status {
  enum class Kind { Idle, Loading, Playing, Error };
  Kind kind = Kind::Idle;
  std::string error;  // ready-to-show French text when kind is Error

  static Status idle() { return {}; }
  static Status loading() { return {Kind::Loading, {}}; }
  static Status playing() { return {Kind::Playing, {}}; }
  static Status failed(std::string text) { return {Kind::Error, std::move(text)}; }
  bool operator==(const Status&) const = default;
};

// The job record the current decoder reports into, behind its own mutex.
struct DecoderState {
  Status status;
  double duration = 0;  // seconds; 0 while no length is reported
  std::uint64_t generation = 0;
};

struct SharedState {
  std::mutex mu;
  DecoderState st;
};

// A command to the decoder thread: seek to a position in seconds.
struct DecoderCmd {
  double seek = 0;
};

struct Snapshot {
  Status status;
  double position = 0;  // seconds
  double duration = 0;  // seconds; 0 = none reported
  bool playing = false;
  bool buffering = false;
  bool no_output = false;
  // Whether the play button offers pause: a failed track sounds nothing while it counts as
  // playing, and its button offers to play it again.
  bool sounding() const { return playing && status.kind != Status::Kind::Error; }
};

}  // namespace audio
