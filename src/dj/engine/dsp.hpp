#pragma once
// Filter and delay-line primitives of the DJ mixer and its effects. Both work on a stereo
// signal with separate state per side and never allocate after construction.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dj::dsp {

// Second-order section after the Audio EQ Cookbook, transposed direct form II in double.
// Parameters are written directly; update() recomputes the coefficients only when one of
// them changed since the last update.
struct Biquad {
  enum Kind : std::uint8_t { LowPass = 0, HighPass, BandPass, LowShelf, HighShelf, Peaking, AllPass };

  Biquad(Kind kind, double rate, double frequency, double q, double gain = 0, double detune = 0);

  void update();
  // Moves the filter to another sample rate; the coefficients follow at the next update.
  void set_rate(double rate);

  // One sample of one side (0 left, 1 right).
  double process(int side, double x) {
    double& s0 = state[0][side];
    double& s1 = state[1][side];
    const double y = b0 * x + s0;
    s0 = b1 * x - a1 * y + s1;
    s1 = b2 * x - a2 * y;
    // Flush denormals: a decaying tail would otherwise slow the filter to a crawl.
    if (s0 < 1e-25 && s0 > -1e-25) s0 = 0;
    if (s1 < 1e-25 && s1 > -1e-25) s1 = 0;
    return y;
  }
  // One frame of both sides at once, the same arithmetic as process() on each, side by side
  // in one vector register.
  [[gnu::always_inline]] void process2(float& left, float& right) {
    using V = double __attribute__((vector_size(16)));
    const V x = {left, right};
    V s0, s1;
    __builtin_memcpy(&s0, state[0], sizeof s0);
    __builtin_memcpy(&s1, state[1], sizeof s1);
    const V y = b0 * x + s0;
    s0 = b1 * x - a1 * y + s1;
    s1 = b2 * x - a2 * y;
    const V tiny = {1e-25, 1e-25};
    s0 = (s0 < tiny && s0 > -tiny) ? V{0, 0} : s0;
    s1 = (s1 < tiny && s1 > -tiny) ? V{0, 0} : s1;
    __builtin_memcpy(state[0], &s0, sizeof s0);
    __builtin_memcpy(state[1], &s1, sizeof s1);
    left = static_cast<float>(y[0]);
    right = static_cast<float>(y[1]);
  }

  // No state left from earlier samples.
  bool at_rest() const { return state[0][0] == 0 && state[0][1] == 0 && state[1][0] == 0 && state[1][1] == 0; }

  double frequency;  // Hz
  double q;          // resonance in dB for low-pass and high-pass, else Q
  double gain;       // dB
  double detune;     // cents
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double state[2][2] = {{0, 0}, {0, 0}};  // [delay][side]
  double rate;
  Kind kind;

 private:
  double cache_[4];
};

// Circular buffer with fractional reads, for echoes, flanging and reverb.
struct Delay {
  explicit Delay(std::size_t length) : buf(length, 0.f) {}

  // The sample written `d` writes ago, linearly interpolated; d is kept within [1, length − 2].
  // Inline: the effects read their lines for every frame.
  [[gnu::always_inline]] float read(double d) const {
    const std::size_t len = buf.size();
    const double r = static_cast<double>(len) + static_cast<double>(write_index) -
                     std::clamp(d, 1.0, static_cast<double>(len) - 2.0);
    // r lies in [2, 2·len): a truncation is the floor and one subtraction the modulo.
    std::size_t i = static_cast<std::size_t>(r);
    const float t = static_cast<float>(r - static_cast<double>(i));
    if (i >= len) i -= len;
    const std::size_t j = i + 1 == len ? 0 : i + 1;
    const float a = buf[i];
    return a + (buf[j] - a) * t;
  }
  // The sample written `d` writes ago for a whole d in [1, length − 2]: what read(d) gives,
  // without the interpolation the reverb's fixed taps never need.
  float tap(std::size_t d) const {
    return buf[write_index >= d ? write_index - d : write_index + buf.size() - d];
  }
  void write(float v) {
    buf[write_index] = v;
    if (++write_index == buf.size()) write_index = 0;
  }

  std::vector<float> buf;
  std::size_t write_index = 0;
};

}  // namespace dj::dsp
