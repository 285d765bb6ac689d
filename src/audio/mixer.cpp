/*
 * Turns queued stereo frames into device samples inside the audio callback. Each fill overload
 * gives run a converter and a silence value for its sample type; run copies the settings from the
 * ring's atomics, then takes each frame directly or through the resampler, blends in the old
 * track's tail, and applies gain and tone. The queue and tail stay locked for the whole frame
 * loop, and the counters and end flag are published after it. Gain, resampler state and the last
 * load count carry over between calls without a lock, so calls on one mixer must not overlap.
 */
#include "audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/saturate.hpp"

namespace audio {

namespace {

constexpr double HALF_PI = std::numbers::pi / 2;
constexpr std::memory_order RELAXED = std::memory_order_relaxed;

// Reserved once so that the visualiser copy never grows inside the callback for ordinary
// device buffers.
constexpr std::size_t TAP_ROOM = 16384;

}  // namespace

std::int32_t to_i32(float v) {
  // 1.0 scales to 2147483648, one more than the type holds, hence the saturating conversion. The
  // product is a double because a float cannot represent 2147483647.
  return om::saturate_i32(static_cast<double>(v) * 2147483648.0);
}

std::int16_t to_i16(float v) {
  float x = v * 32768.0f;
  if (std::isnan(x)) return 0;  // a cast of not-a-number is undefined
  return static_cast<std::int16_t>(std::clamp(x, -32768.0f, 32767.0f));
}

// Mixes one frame of the old track into the new one; run calls it with tail_mu held. The sine and
// cosine weights have squares that add up to 1, which keeps the power steady through the
// crossfade.
std::pair<float, float> Tail::blend(float left, float right, bool real, double step) {
  std::size_t frames = samples.size() / 2;
  std::uint64_t p = om::saturate_u64(pos);
  // Interpolation reads the frame after p, so the last frame cannot be a starting point: with 4
  // frames, p = 3 ends the tail.
  if (p >= frames || p + 1 >= frames || fade >= 1) {
    // Played out. The list is parked for a non-real-time thread to free; when one is already
    // parked, this one keeps its room until the next load frees it.
    if (spent.capacity() == 0) spent.swap(samples);
    samples.clear();
    pos = fade = fade_step = 0;
    return {left, right};
  }
  // The fade waits for the first real frame of the new track; until then the old one plays at full
  // level. With 1000 frames left, step 1 gives 0.001 per output frame and step 2 gives 0.002, so
  // the fade and the tail end together.
  if (real && fade_step == 0) fade_step = step / std::max(static_cast<double>(frames) - pos, 1.0);
  auto frac = static_cast<float>(pos - std::trunc(pos));
  const float* a = &samples[p * 2];
  float tl = a[0] + frac * (a[2] - a[0]);
  float tr = a[1] + frac * (a[3] - a[1]);
  auto rise = static_cast<float>(std::sin(fade * HALF_PI));
  auto fall = static_cast<float>(std::cos(fade * HALF_PI));
  pos += step;
  fade += fade_step;
  return {left * rise + tl * fall, right * rise + tr * fall};
}

Mixer::Mixer(std::shared_ptr<Ring> ring, unsigned channels, double rate)
    : resampler_(static_cast<double>(RATE) / rate),
      chain_(static_cast<float>(rate)),
      ring_(std::move(ring)),
      channels_(std::max(channels, 1u)),
      ratio_(static_cast<double>(RATE) / rate),
      rate_(static_cast<float>(rate)) {
  tap_block_.reserve(TAP_ROOM);
}

void Mixer::sync_tone() {
  chain::Tone tone;
  tone.eq = ring_->eq_enabled.load(RELAXED);
  for (std::size_t i = 0; i < 5; ++i) tone.gains[i] = ring_->eq_gains[i].load(RELAXED);
  tone.bass = ring_->bass.load(RELAXED);
  tone.normalize = ring_->normalize.load(RELAXED);
  chain_.configure(tone);  // clamps, and does nothing when unchanged
  std::uint32_t loads = ring_->loads.load(RELAXED);
  if (loads != last_loads_) {
    last_loads_ = loads;
    chain_.new_track();
  }
}

template <class T, class Put>
void Mixer::run(T* out, std::size_t samples, Put put, T silence) {
  Ring& r = *ring_;
  r.callbacks.fetch_add(1, RELAXED);
  sync_tone();
  bool paused = r.paused.load(RELAXED);
  float volume = r.volume.load(RELAXED);
  bool viz = r.viz.load(RELAXED);
  // Paused counts as muted too: the tap keeps its last samples, which the picture must not show.
  r.tap.muted.store(paused || !(volume > 0.0f), RELAXED);
  // The cube gives a finer control at the quiet end: volume 0.5 becomes a gain of 0.125.
  float target = paused ? 0.0f : volume * volume * volume;
  tap_block_.clear();

  std::size_t frames = samples / channels_;
  std::uint64_t consumed = 0;
  bool short_of_samples = false;
  float peak = 0;
  std::size_t queued;
  {
    std::lock_guard<std::mutex> ring_lock(r.mu);
    std::lock_guard<std::mutex> tail_lock(r.tail_mu);
    SampleQueue& q = r.samples;
    Tail& tail = r.tail;

    float speed = r.speed.load(RELAXED);
    if (std::isnan(speed)) speed = 1.0f;
    // Source frames to advance per output frame. Speed 1.5 on a device running at twice RATE gives
    // 1.5 * 0.5 = 0.75.
    double step = std::clamp(static_cast<double>(speed), 0.2, 2.0) * ratio_;
    bool resample = std::fabs(step - 1.0) > 1e-9;
    if (resample) {
      resampler_.set_step(step);
      // Frames held from an earlier resampling spell would otherwise be heard again.
      if (!resampling_) resampler_.clear();
    }
    resampling_ = resample;

    for (std::size_t f = 0; f < frames; ++f) {
      T* frame = out + f * channels_;
      // Frames are still taken while a pause fades out, about 1,900 of them from full gain; after
      // that the queue stays untouched for the resume.
      if (paused && gain_ < 0.0005f) {
        // Faded out: the rest of the buffer is silent and nothing is taken.
        std::fill(frame, out + frames * channels_, silence);
        break;
      }
      float left = 0, right = 0;
      bool real = false;
      if (!resample) {
        if (q.pop_frame(left, right)) {
          ++consumed;
          real = true;
        } else {
          short_of_samples = true;
        }
      } else {
        bool starved = false;
        while (resampler_.phase >= 1.0) {
          float a, b;
          if (!q.pop_frame(a, b)) {
            starved = true;
            break;
          }
          resampler_.push(a, b);
          ++consumed;
        }
        // When the queue runs dry the phase stays at 1 or more, so the next output frame tries the
        // pull again.
        if (starved) {
          short_of_samples = true;
        } else {
          chain::Frame y = resampler_.interpolate();
          left = y.left;
          right = y.right;
          real = true;
        }
      }
      if (!tail.samples.empty()) {
        auto [l, rr] = tail.blend(left, right, real, step);
        left = l;
        right = rr;
      }
      // Closes 0.4% of the gap per frame, so volume changes and pauses do not click.
      gain_ += (target - gain_) * 0.004f;
      float level = gain_;
      std::uint64_t left_to_fade = r.fade_left.load(RELAXED);
      if (left_to_fade != 0) {
        std::uint64_t len = r.fade_len.load(RELAXED);
        if (len != 0) {
          // A plain subtraction could wrap below zero if another thread stores fade_left
          // meanwhile. On success left_to_fade keeps the value before the decrement: with a length
          // of 100, 100 gives level 0 and 75 gives a quarter of the gain.
          while (left_to_fade != 0 && !r.fade_left.compare_exchange_weak(left_to_fade, left_to_fade - 1, RELAXED)) {
          }
          if (left_to_fade != 0) {
            level = (1.0f - static_cast<float>(left_to_fade) / static_cast<float>(len)) * gain_;
          }
        }
      }
      chain::Frame y = chain_.process({left, right}, level);
      if (viz) tap_block_.push_back((y.left + y.right) * 0.5f);
      float al = std::fabs(y.left), ar = std::fabs(y.right);
      if (al > peak) peak = al;
      if (ar > peak) peak = ar;
      if (channels_ == 1) {
        frame[0] = put((y.left + y.right) * 0.5f);
      } else {
        frame[0] = put(y.left);
        frame[1] = put(y.right);
        for (unsigned c = 2; c < channels_; ++c) frame[c] = silence;
      }
    }
    queued = q.size();
  }
  std::fill(out + frames * channels_, out + samples, silence);  // a stray partial frame
  if (viz) r.tap.push(tap_block_.data(), tap_block_.size(), rate_);
  if (peak > r.peak.load(RELAXED)) r.peak.store(peak, RELAXED);
  // Counts source frames, not output frames, so the position follows the track at any speed.
  if (consumed) r.played.fetch_add(consumed, RELAXED);
  r.underrun.store(short_of_samples, RELAXED);
  // An empty queue before eof is only an underrun.
  if (queued == 0 && !paused && r.eof.load(RELAXED)) r.ended.store(true, RELAXED);
}

void Mixer::fill(float* out, std::size_t samples) {
  run(out, samples, [](float v) { return v; }, 0.0f);
}

void Mixer::fill(std::int32_t* out, std::size_t samples) {
  run(out, samples, to_i32, std::int32_t{0});
}

void Mixer::fill(std::int16_t* out, std::size_t samples) {
  run(out, samples, to_i16, std::int16_t{0});
}

void Mixer::fill(std::uint16_t* out, std::size_t samples) {
  // Unsigned samples rest at the midpoint, so silence is 32768 and not 0.
  run(out, samples, to_u16, std::uint16_t{32768});
}

}  // namespace audio
