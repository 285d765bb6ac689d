#pragma once
// Filter and delay-line primitives of the DJ mixer and its effects. Both work on a stereo
// signal with separate state per side and never allocate after construction.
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
    double* s = state[side];
    const double y = b0 * x + s[0];
    s[0] = b1 * x - a1 * y + s[1];
    s[1] = b2 * x - a2 * y;
    // Flush denormals: a decaying tail would otherwise slow the filter to a crawl.
    if (s[0] < 1e-25 && s[0] > -1e-25) s[0] = 0;
    if (s[1] < 1e-25 && s[1] > -1e-25) s[1] = 0;
    return y;
  }

  double frequency;  // Hz
  double q;          // resonance in dB for low-pass and high-pass, else Q
  double gain;       // dB
  double detune;     // cents
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double state[2][2] = {{0, 0}, {0, 0}};
  double rate;
  Kind kind;

 private:
  double cache_[4];
};

// Circular buffer with fractional reads, for echoes, flanging and reverb.
struct Delay {
  explicit Delay(std::size_t length) : buf(length, 0.f) {}

  // The sample written `d` writes ago, linearly interpolated; d is kept within [1, length − 2].
  float read(double d) const;
  void write(float v) {
    buf[write_index] = v;
    if (++write_index == buf.size()) write_index = 0;
  }

  std::vector<float> buf;
  std::size_t write_index = 0;
};

}  // namespace dj::dsp
