#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dj/engine/analysis.hpp"
#include "support/test_env.hpp"

namespace an = dj::analysis;
using testing_support::TempDir;

namespace {

constexpr double kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A click track: a short 2 kHz tick on every beat and, on the first beat of each bar, a 60 Hz
// bass note that swells over 80 ms (its rise still shows in the low band on the beat). Returns the signal and the time of the first click.
std::vector<float> click_track(double bpm, double seconds, double first = 0.25) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate), 0.f);
  const double period = 60.0 / bpm;
  int beat = 0;
  for (double t = first; t < seconds; t = first + period * ++beat) {
    const auto start = static_cast<std::size_t>(std::lround(t * kRate));
    const double kick = beat % 4 == 0 ? 1.0 : 0.0;
    for (std::size_t i = 0; i < 14400 && start + i < x.size(); ++i) {
      const double u = i / kRate;
      x[start + i] += static_cast<float>(
          kick * 0.6 * std::min(u / 0.08, 1.0) * std::exp(-u / 0.15) * std::sin(2 * kPi * 60 * u) +
          0.3 * std::exp(-u / 0.004) * std::sin(2 * kPi * 2000 * u));
    }
  }
  return x;
}

// Chords of three MIDI notes, two seconds each, cycled over `seconds`; the root is doubled an
// octave below, as a bass line would.
std::vector<float> chords(const std::vector<std::vector<int>>& seq, double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate), 0.f);
  const std::size_t per = static_cast<std::size_t>(2 * kRate);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const auto& c = seq[(i / per) % seq.size()];
    const double t = i / kRate;
    double v = 0.25 * std::sin(2 * kPi * note_hz(c[0] - 12) * t);
    for (int n : c) v += 0.2 * std::sin(2 * kPi * note_hz(n) * t);
    x[i] = static_cast<float>(v);
  }
  return x;
}

// Distance in seconds from t to the nearest click of a grid (first + k·period).
double off_grid(double t, double first, double period) {
  double d = std::fmod(t - first, period);
  if (d < 0) d += period;
  return std::min(d, period - d);
}

}  // namespace

TEST(DjFft, MatchesDirectTransformAndLeavesTinySizesAlone) {
  for (std::size_t n : {2u, 16u, 1024u}) {
    an::Fft fft(n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<std::complex<double>> in(n);
    for (std::size_t i = 0; i < n; ++i) {
      fft.re[i] = u(rng);
      fft.im[i] = u(rng);
      in[i] = {fft.re[i], fft.im[i]};
    }
    fft.run();
    for (std::size_t k = 0; k < n; ++k) {
      std::complex<double> want = 0;
      for (std::size_t i = 0; i < n; ++i) want += in[i] * std::polar(1.0, -2 * kPi * double(i * k % n) / double(n));
      ASSERT_NEAR(fft.re[k], want.real(), 1e-3 * std::sqrt(double(n))) << n << " " << k;
      ASSERT_NEAR(fft.im[k], want.imag(), 1e-3 * std::sqrt(double(n))) << n << " " << k;
    }
  }
  an::Fft one(1);
  one.re[0] = 3;
  one.im[0] = -2;
  one.run();
  EXPECT_EQ(one.re[0], 3.f);
  EXPECT_EQ(one.im[0], -2.f);
  an::Fft eight(8);
  EXPECT_EQ(eight.rev, (std::vector<std::size_t>{0, 4, 2, 6, 1, 5, 3, 7}));
}

TEST(DjAnalysis, PearsonCorrelation) {
  const double a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  double neg[12], flat[12];
  for (int i = 0; i < 12; ++i) {
    neg[i] = -2 * a[i] + 5;
    flat[i] = 3;
  }
  EXPECT_NEAR(an::corr(a, a), 1.0, 1e-12);
  EXPECT_NEAR(an::corr(a, neg), -1.0, 1e-12);
  EXPECT_EQ(an::corr(a, flat), 0.0);
}

TEST(DjAnalysis, EmptySignalIsNeutral) {
  const an::Analysis r = an::analyse({}, kRate, 70, 180);
  EXPECT_EQ(r.wave.fps, 150.0);
  EXPECT_TRUE(r.wave.low.empty());
  EXPECT_TRUE(r.wave.peak.empty());
  EXPECT_EQ(r.gain_db, 0.0);
  EXPECT_EQ(r.bpm, 0.0);
  EXPECT_EQ(r.anchor, 0.0);
  EXPECT_EQ(r.key, -1);
}

TEST(DjAnalysis, WaveformFramesAndNormalisation) {
  // 320 samples are one frame; 321 give a second frame holding one sample.
  std::vector<float> x(321, 0.f);
  x[320] = 0.5f;
  const an::Analysis one = an::analyse(std::span(x).first(320), kRate, 70, 180);
  EXPECT_EQ(one.wave.peak.size(), 1u);
  EXPECT_EQ(one.wave.peak[0], 0);
  const an::Analysis two = an::analyse(x, kRate, 70, 180);
  ASSERT_EQ(two.wave.peak.size(), 2u);
  ASSERT_EQ(two.wave.low.size(), 2u);
  EXPECT_EQ(two.wave.peak[0], 0);
  EXPECT_EQ(two.wave.peak[1], 255);  // the loudest frame of the track
  EXPECT_GT(two.wave.high[1], 240);  // a lone impulse is nearly all treble
  EXPECT_LT(two.wave.low[1], 40);

  // A low tone lands in the low band, a high tone in the high band, each scaled by sqrt of
  // its share of the track's peak.
  std::vector<float> tones(48000);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const double t = i / kRate;
    tones[i] = static_cast<float>(i < 24000 ? 0.25 * std::sin(2 * kPi * 50 * t) : std::sin(2 * kPi * 9000 * t));
  }
  const an::Waveform w = an::analyse(tones, kRate, 70, 180).wave;
  ASSERT_EQ(w.peak.size(), 150u);
  EXPECT_NEAR(w.peak[42], std::round(std::sqrt(0.25) * 255), 1);  // frame 42 holds a crest
  EXPECT_GT(w.low[42], 110);
  EXPECT_LT(w.high[42], 40);
  EXPECT_EQ(w.peak[120], 255);
  EXPECT_GT(w.high[120], 240);
  EXPECT_LT(w.low[120], 30);
}

TEST(DjAnalysis, WaveformJson) {
  an::Waveform w;
  w.low = {0, 12};
  w.mid = {1, 255};
  w.high = {2, 3};
  w.peak = {4, 5};
  EXPECT_EQ(an::to_json(w), R"({"fps":150.0,"low":[0,12],"mid":[1,255],"high":[2,3],"peak":[4,5]})");
  EXPECT_EQ(an::to_json(an::Waveform{}), R"({"fps":150.0,"low":[],"mid":[],"high":[],"peak":[]})");
}

TEST(DjAnalysis, LoudnessOfTheLouderHalf) {
  // A full-scale sine has mean square 0.5: -10·log10(0.5) - 13 ≈ -9.99 dB.
  std::vector<float> x(48000 * 4);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(2 * kPi * 441 * i / kRate));
  EXPECT_NEAR(an::loudness(x, kRate), -10 * std::log10(0.5) - 13, 0.01);
  // Quiet half-blocks do not pull it down: only the louder half counts.
  std::vector<float> half = x;
  for (std::size_t i = half.size() / 2; i < half.size(); ++i) half[i] *= 0.01f;
  EXPECT_NEAR(an::loudness(half, kRate), -10 * std::log10(0.5) - 13, 0.01);
  // Clamped at +12 for a quiet track; no whole block gives 0.
  std::vector<float> quiet(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) quiet[i] = x[i] * 1e-3f;
  EXPECT_EQ(an::loudness(quiet, kRate), 12.0);
  EXPECT_EQ(an::loudness(std::span(x).first(19199), kRate), 0.0);
  EXPECT_NE(an::loudness(std::span(x).first(19200), kRate), 0.0);
}

TEST(DjAnalysis, DigitalSilence) {
  const std::vector<float> x(static_cast<std::size_t>(kRate * 10), 0.f);
  const an::Analysis r = an::analyse(x, kRate, 70, 180);
  for (auto b : r.wave.peak) ASSERT_EQ(b, 0);
  for (auto b : r.wave.low) ASSERT_EQ(b, 0);
  EXPECT_EQ(r.gain_db, 12.0);
  EXPECT_EQ(r.key, -1);
  // Every lag scores 0: the shortest lag (31 frames, 181.45 BPM) wins and the lowest fine
  // candidate (0.985 of it) stays, too far from a whole or half tempo to snap.
  EXPECT_DOUBLE_EQ(r.bpm, 178.73);
  EXPECT_GE(r.anchor, 0.0);
  EXPECT_LT(r.anchor, 4 * 60 / 178.73);
}

TEST(DjAnalysis, TempoNeedsEightSecondsOfOnsetFrames) {
  // 8.0 s give 742 onset frames (fewer than 750), 8.2 s give 760.
  EXPECT_EQ(an::analyse(click_track(120, 8.0), kRate, 70, 180).bpm, 0.0);
  EXPECT_EQ(an::analyse(click_track(120, 8.0), kRate, 70, 180).anchor, 0.0);
  EXPECT_NEAR(an::analyse(click_track(120, 8.2), kRate, 70, 180).bpm, 120.0, 0.5);
  // An empty tempo range finds nothing.
  EXPECT_EQ(an::analyse(click_track(120, 12), kRate, 150, 100).bpm, 0.0);
}

TEST(DjAnalysis, ClickTracksGiveTheirTempoAndAnAnchorOnTheClicks) {
  for (double bpm : {90.0, 120.0, 128.0, 140.0, 174.0}) {
    const double first = 0.31;
    const an::Analysis r = an::analyse(click_track(bpm, 30, first), kRate, 70, 180);
    const double period = 60 / bpm;
    EXPECT_NEAR(r.bpm, bpm, 0.01 + 1e-9) << bpm;
    EXPECT_GE(r.anchor, 0.0) << bpm;
    EXPECT_LT(r.anchor, 4 * period) << bpm;
    EXPECT_LT(off_grid(r.anchor, first, period), 0.02) << bpm << " anchor " << r.anchor;
    // The kick marks the downbeat.
    EXPECT_LT(off_grid(r.anchor, first, 4 * period), 0.02) << bpm << " anchor " << r.anchor;
  }
}

TEST(DjAnalysis, ChordSequencesGiveTheirKey) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> seq;
    int key;
  };
  const std::vector<Case> cases = {
      // I IV V I in C major.
      {"C major", {{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}}, 0},
      // i iv V i in A minor.
      {"A minor", {{57, 60, 64}, {62, 65, 69}, {64, 68, 71}, {57, 60, 64}}, 21},
      // I IV V I in F♯ major.
      {"F# major", {{66, 70, 73}, {71, 75, 78}, {61, 65, 68}, {66, 70, 73}}, 6},
      // i iv V i in E♭ minor.
      {"Eb minor", {{63, 66, 70}, {68, 71, 75}, {70, 74, 77}, {63, 66, 70}}, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(an::analyse(chords(c.seq, 16), kRate, 70, 180).key, c.key) << c.name;
  }
}

TEST(DjAnalysis, KeyNeedsMoreThan8192DecimatedSamples) {
  const std::vector<float> x = chords({{60, 64, 67}, {65, 69, 72}, {67, 71, 74}}, 6);
  // 32771 samples decimate to 8192, 32772 to 8193 (no whole frame yet), 49152 to one frame.
  EXPECT_EQ(an::analyse(std::span(x).first(32771), kRate, 70, 180).key, -1);
  EXPECT_EQ(an::analyse(std::span(x).first(32772), kRate, 70, 180).key, -1);
  EXPECT_EQ(an::analyse(std::span(x).first(49152), kRate, 70, 180).key, 0);
}

TEST(DjAnalysis, OnlyTheFirstTwelveMinutesSetTempoAndKey) {
  // At 2 kHz, twelve minutes are 1.44 M samples; what follows changes the waveform and the
  // gain but not the tempo, anchor or key.
  const double rate = 2000;
  std::vector<float> x(static_cast<std::size_t>(rate * 760), 0.f);
  for (std::size_t i = 0; i < x.size(); i += 1000)  // 120 BPM ticks
    for (std::size_t k = 0; k < 20 && i + k < x.size(); ++k) x[i + k] = (k % 2 ? -0.5f : 0.5f);
  for (std::size_t i = static_cast<std::size_t>(rate * 720); i < x.size(); ++i)
    x[i] = static_cast<float>(0.9 * std::sin(2 * kPi * 330 * i / rate));
  const std::size_t cut = static_cast<std::size_t>(rate * 720);
  const an::Analysis full = an::analyse(x, rate, 70, 180);
  const an::Analysis head = an::analyse(std::span(x).first(cut), rate, 70, 180);
  EXPECT_EQ(full.bpm, head.bpm);
  EXPECT_EQ(full.anchor, head.anchor);
  EXPECT_EQ(full.key, head.key);
  EXPECT_GT(full.wave.peak.size(), head.wave.peak.size());
  EXPECT_NE(full.gain_db, head.gain_db);
}

TEST(DjAnalysis, EncodedFileGivesTheSameResults) {
  // Beats over a chord sequence in A minor, written as FLAC by ffmpeg and decoded back.
  std::vector<float> mono = chords({{57, 60, 64}, {62, 65, 69}, {64, 68, 71}, {57, 60, 64}}, 20);
  const std::vector<float> beats = click_track(128, 20);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.3f * mono[i] + 0.5f * beats[i];
  TempDir dir;
  {
    std::ofstream raw(dir / "in.f32", std::ios::binary);
    for (float v : mono) {
      raw.write(reinterpret_cast<const char*>(&v), sizeof v);
      raw.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  auto run = [](std::vector<std::string> argv) {
    const auto r = testing_support::run_program(argv);
    ASSERT_EQ(r.status, 0) << r.err;
  };
  run({"ffmpeg", "-v", "error", "-y", "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", dir / "in.f32",
       "-c:a", "flac", "-sample_fmt", "s32", dir / "track.flac"});
  run({"ffmpeg", "-v", "error", "-y", "-i", dir / "track.flac", "-f", "f32le", "-ac", "2", "-ar", "48000",
       dir / "out.f32"});
  const std::string bytes = testing_support::read_all(dir / "out.f32");
  ASSERT_EQ(bytes.size(), mono.size() * 8);
  std::vector<float> decoded(mono.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    float l, r;
    std::memcpy(&l, bytes.data() + i * 8, 4);
    std::memcpy(&r, bytes.data() + i * 8 + 4, 4);
    decoded[i] = 0.5f * (l + r);
  }
  const an::Analysis a = an::analyse(mono, kRate, 70, 180);
  const an::Analysis b = an::analyse(decoded, kRate, 70, 180);
  EXPECT_NEAR(a.bpm, 128.0, 0.005);
  EXPECT_EQ(a.key, 21);
  EXPECT_EQ(b.bpm, a.bpm);
  EXPECT_NEAR(b.anchor, a.anchor, 1e-3);
  EXPECT_EQ(b.key, a.key);
  EXPECT_NEAR(b.gain_db, a.gain_db, 0.01);
  ASSERT_EQ(b.wave.peak.size(), a.wave.peak.size());
  for (std::size_t i = 0; i < a.wave.peak.size(); ++i) ASSERT_NEAR(b.wave.peak[i], a.wave.peak[i], 1) << i;
}
