#pragma once
// The player's signal processing: biquad sections, the tone chain of one output stream
// (high-pass, anti-alias low-pass, five-band equaliser, bass shelf, headroom, loudness
// normalisation, look-ahead limiter, engage ramp) and the windowed-sinc interpolator that the
// mixer and the decoders resample with. Everything here runs on one thread and never allocates
// after construction, but for the window Sinc::process keeps for the decoders' blocks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio::chain {

struct Frame {
  float left = 0;
  float right = 0;
};

// One second-order section, transposed direct form II, normalised so that a0 = 1. A new
// section passes the signal unchanged.
struct Biquad {
  double a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
  double z1 = 0, z2 = 0;

  double process(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  // Sets the coefficients (dividing by a0); the state is kept.
  void set(double b0_, double b1_, double b2_, double a0, double a1_, double a2_);
};

// Coefficients after the Audio EQ Cookbook; w0 = 2π·freq ÷ rate, gains in dB (A = 10^(dB ÷ 40)).
void high_pass(Biquad& s, double rate, double freq, double q);
void low_pass(Biquad& s, double rate, double freq, double q);
void peaking(Biquad& s, double rate, double freq, double q, double db);
void low_shelf(Biquad& s, double rate, double freq, double db);   // slope 1
void high_shelf(Biquad& s, double rate, double freq, double db);  // slope 1

// Centre frequencies of the equaliser's bands: low shelf, three peaks, high shelf.
inline constexpr std::array<double, 5> BAND_FREQ = {60, 230, 910, 3600, 14000};
inline constexpr double BASS_FREQ = 100;

// Stereo look-ahead limiter. The player builds it with attack 0.003 s and release 0.1 s; the DJ
// engine builds its own and sets `threshold`, `slope` and `makeup` itself.
class Limiter {
 public:
  static constexpr unsigned SIZE = 1024;
  Limiter(float rate, float attack, float release);

  Frame process(Frame in);
  unsigned lookahead() const { return lookahead_; }

  // Static curve: above `threshold` (linear) peaks are brought to threshold × (peak ÷
  // threshold)^slope; `makeup` multiplies the output. 1, 1, 1 as built: no limiting.
  float threshold = 1.0f;
  float slope = 1.0f;
  float makeup = 1.0f;

 private:
  float release_time(float l) const;

  std::array<float, SIZE> delay_l_{};
  std::array<float, SIZE> delay_r_{};
  unsigned write_ = 0;
  unsigned lookahead_;
  float rate_;
  float attack_;
  std::array<float, 5> release_{};
  // Starts at "no reduction needed", matching `g_` and `target_`: starting at 0 would pull the
  // gain down for the first ~100 ms of every stream, however quiet the signal.
  float env_ = 1;
  float g_ = 1;
  float hold_ = -1;
  float target_ = 1;
  float coef_ = 1;
  std::uint8_t tick_ = 0;
};

// The settings the chain is configured from, as read from the control block.
struct Tone {
  bool eq = false;
  std::array<float, 5> gains{};  // dB, clamped to −12..+12
  std::uint32_t bass = 0;        // 0..4, 3 dB a step
  bool normalize = false;
  bool operator==(const Tone&) const = default;
};

// The tone chain of one output stream at the device rate. It starts bypassed (output = input ×
// gain, bit for bit) and engages for good the first time a setting asks for processing.
class Chain {
 public:
  static constexpr unsigned WINDOW = 2048;
  static constexpr unsigned RAMP = 480;
  explicit Chain(float rate);

  // Brings the filters, headroom, limiter curve and normalisation switch in line with `tone`
  // (clamping its values); does nothing when they did not change.
  void configure(Tone tone);
  // A new track began: the loudness estimate adapts fast for the next 25 measurements.
  void new_track() { fast_left_ = 25; }
  // `gain` is the smoothed volume with the fade-in applied.
  Frame process(Frame in, float gain);

  bool engaged() const { return engaged_ != 0; }
  float pregain() const { return pregain_; }
  float norm_gain() const { return norm_gain_; }
  float norm_target() const { return norm_target_; }
  const Limiter& limiter() const { return limiter_; }

 private:
  void measure(float gain);

  std::array<float, WINDOW> window_{};
  unsigned window_pos_ = 0;
  std::uint32_t since_measure_ = 0;
  std::uint32_t fast_left_ = 0;
  bool has_level_ = false;
  float level_ = 0;
  float norm_gain_ = 1, norm_target_ = 1, norm_coef_ = 0;
  bool normalize_ = false;
  Limiter limiter_;
  std::uint32_t engaged_ = 0;
  std::uint32_t engage_count_ = 0;
  std::array<Biquad, 2> hp_, lp_;
  std::array<std::array<Biquad, 2>, 5> bands_;
  std::array<Biquad, 2> bass_shelf_;
  Tone cache_;
  float rate_;
  float pregain_ = 1;
};

// 32-phase, 32-tap windowed-sinc interpolator: `step` input frames per output frame. Drive it
// as: while `phase` ≥ 1, push the next input frame (`phase` −= 1 is done by `push`); then take
// `interpolate()`, which also advances `phase` by `step`.
struct Sinc {
  static constexpr unsigned TAPS = 32;
  static constexpr unsigned PHASES = 32;

  explicit Sinc(double step);
  // Rebuilds the table unless the step moved by less than 10⁻⁹.
  void set_step(double step);
  // Forgets the history: zeros, index 0, phase 1.
  void clear();
  // Moves one input frame into the history (overwriting the oldest) and takes 1 off the phase.
  void push(float left, float right) {
    history[index][0] = left;
    history[index][1] = right;
    index = (index + 1) % TAPS;
    phase -= 1.0;
  }
  // The output frame at the current phase (0..1), then phase += step.
  Frame interpolate();
  // The same as pushing every interleaved stereo frame of `in` and interpolating whenever the
  // phase allows, with the same numbers, but over a contiguous copy of the history, which is
  // what makes resampling a whole track cheap.
  void process(const float* in, std::size_t frames, std::vector<float>& out);
  // The same, appending each output frame's left sample to `left` and its right to `right`.
  void process(const float* in, std::size_t frames, std::vector<float>& left, std::vector<float>& right);

  std::array<std::array<float, TAPS>, PHASES + 1> table{};
  std::array<std::array<float, TAPS>, PHASES> diff{};  // table[i + 1] − table[i]
  double step = 0;
  std::array<std::array<float, 2>, TAPS> history{};
  unsigned index = 0;
  double phase = 1.0;

 private:
  void build();
  // Fills the window with the history and `frames` input frames; gives the most output frames
  // they can make.
  std::size_t window(const float* in, std::size_t frames);
  // The history becomes the 32 window frames before `end`.
  void keep_history(std::size_t end);
  std::vector<float> wl_, wr_;  // process's window: the history, oldest first, then the input

};

}  // namespace audio::chain
