#pragma once
// The real-time side of one output stream: takes the engine's 48 kHz stereo samples from the
// control block, resamples them to the device rate and the playback speed, blends the crossfade
// tail, applies the volume, fade-in and tone chain, feeds the visualiser tap and the meter, and
// writes the device's sample type.
//
// `fill` runs on the audio layer's real-time thread: it never allocates once warmed up (only
// the visualiser lists grow to their final room), never frees memory, never logs, and only
// tries the tap's lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/chain.hpp"
#include "audio/mod.hpp"

namespace audio {

class Mixer {
 public:
  Mixer(std::shared_ptr<Ring> ring, unsigned channels, double rate);

  // One device buffer of interleaved samples (whole frames of `channels` samples).
  void fill(float* out, std::size_t samples);
  void fill(std::int32_t* out, std::size_t samples);
  void fill(std::int16_t* out, std::size_t samples);
  void fill(std::uint16_t* out, std::size_t samples);

  // Brings the tone chain in line with the control block's settings.
  void sync_tone();

  unsigned channels() const { return channels_; }

 private:
  template <class T, class Put>
  void run(T* out, std::size_t samples, Put put, T silence);

  chain::Sinc resampler_;
  chain::Chain chain_;
  std::vector<float> tap_block_;
  std::shared_ptr<Ring> ring_;
  unsigned channels_;
  double ratio_;
  float gain_ = 0;
  std::uint32_t last_loads_ = 0;
  float rate_;
  bool resampling_ = false;
};

// Sample conversions for the device types.
std::int32_t to_i32(float v);
std::int16_t to_i16(float v);
inline std::uint16_t to_u16(float v) { return static_cast<std::uint16_t>(to_i16(v)) ^ 0x8000u; }

}  // namespace audio
