#pragma once
// Decoding: the "audio-decode" thread that turns one loaded track into 48 kHz interleaved
// stereo floats in the control block, and whole-track decoding into two planar arrays for the
// DJ mode. Opus goes through libopus, every other codec through FFmpeg.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/chain.hpp"
#include "audio/mod.hpp"
#include "audio/source.hpp"
#include "base/channel.hpp"
#include "base/result.hpp"

namespace audio::decode {

inline constexpr const char* kLogTarget = "onmira_tavrel::audio::decode";

struct Job {
  channel::Receiver<DecoderCmd> commands;
  std::string url;
  std::optional<std::string> token;
  std::shared_ptr<Ring> ring;
  std::shared_ptr<SharedState> state;
  source::Cancel cancel;
  Repaint repaint;
  double start = 0;
  std::uint64_t generation = 0;
  // When set, counts the turns that found the queue full and waited instead of decoding: the
  // sign, for a test, that the thread holds back.
  std::shared_ptr<std::atomic<std::uint64_t>> held;

  // Replaces the status only while this job's load is the current one; always repaints.
  void set_status(Status status);
};

// Stores the duration when above 0 and the generation is the current one.
void set_duration(SharedState& state, std::uint64_t generation, double seconds);

// The thread body.
void run(Job job);

// A decoder failure (an FFmpeg error code) in French words for the user; libopus's codes go
// through opus_error first.
std::string error_words(int av_error);
int opus_error(int opus_code);

// ticks × num ÷ den seconds, exact to the nanosecond; 0 when it does not fit.
double secs(std::int64_t num, std::int64_t den, std::int64_t ticks);

// Appends stereo frames: mono doubled, more than two channels cut to the first two.
void to_stereo(const float* samples, std::size_t n, unsigned channels, std::vector<float>& out);

// The demuxer's extension hint for a response's content type ("" when none).
std::string_view hint_for(std::string_view content_type);

// Pass-through at 48 kHz, else a sinc interpolator with step source rate ÷ 48,000.
class Resampler {
 public:
  explicit Resampler(std::uint32_t source_rate);
  void process(const std::vector<float>& in, std::vector<float>& out);
  // The same into two planar arrays, as whole-track decoding keeps them.
  void process(const std::vector<float>& in, std::vector<float>& left, std::vector<float>& right);
  void reset();
  bool passthrough() const { return !sinc_; }

 private:
  std::optional<chain::Sinc> sinc_;
};

struct Planar {
  std::vector<float> left, right;
};
// Download fraction (0..1, −1 while unknown) and megabytes received so far.
using Progress = std::function<void(float, float)>;

// Downloads and decodes a whole track; blocks until done, failed or cancelled.
om::Result<Planar, std::string> decode_all(const std::string& url,
                                           std::optional<std::string> token,
                                           source::Cancel cancel, const Progress& progress);

}  // namespace audio::decode
