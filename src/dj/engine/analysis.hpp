#pragma once
// Track analysis of the DJ mode: waveform overview, loudness gain, tempo, beat anchor and key
// of one decoded track. A pure computation: no file, no shared state, no failure, safe to run
// on several threads at once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dj::analysis {

// The three-band overview drawn by the decks: one byte (0..255) per frame and band, all four
// bands of one length.
struct Waveform {
  double fps = 150.0;
  std::vector<std::uint8_t> low;
  std::vector<std::uint8_t> mid;
  std::vector<std::uint8_t> high;
  std::vector<std::uint8_t> peak;
};

struct Analysis {
  Waveform wave;
  double bpm = 0;     // two decimals; 0 when no tempo was found
  double anchor = 0;  // seconds to a downbeat, in [0, 4 beats); 0 without a tempo
  double gain_db = 0; // in [-12, +12]
  int32_t key = -1;   // 0..11 major on pitch class C..B, 12..23 minor, -1 unknown
};

// Onset envelopes of one analysis: full band and low band, one value per onset frame; frame f
// lies at t0 + f / fps seconds.
struct Onsets {
  std::vector<float> full;
  std::vector<float> low;
  double fps = 0;
  double t0 = 0;
};

// Iterative radix-2 forward transform (unnormalised, kernel e^(-2πik/n)) in 32-bit floats.
// The caller writes its input into `re` and `im`, calls run() and reads the spectrum there.
struct Fft {
  explicit Fft(std::size_t n);
  void run();

  std::size_t n;
  std::vector<std::size_t> rev;
  std::vector<float> cos_tab;  // cos(-2πk/n), k < n/2
  std::vector<float> sin_tab;  // sin(-2πk/n)
  std::vector<float> re;
  std::vector<float> im;

 private:
  // Twiddles laid out stage by stage so the butterflies read them in order.
  std::vector<float> stage_cos_, stage_sin_;
};

Analysis analyse(std::span<const float> mono, double rate, double bpm_min, double bpm_max);

// Pearson correlation of two 12-element vectors.
double corr(const double (&a)[12], const double (&b)[12]);

// Gain in dB that brings the louder half of 0.4 s blocks to -13 dB full scale.
double loudness(std::span<const float> x, double rate);

// The compact JSON form of the waveform cache files.
std::string to_json(const Waveform& w);

}  // namespace dj::analysis
