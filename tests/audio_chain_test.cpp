// Offline signal tests of the tone chain, the limiter and the interpolator.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "audio/chain.hpp"

using audio::chain::Biquad;
using audio::chain::Chain;
using audio::chain::Frame;
using audio::chain::Limiter;
using audio::chain::Sinc;
using audio::chain::Tone;

namespace {

constexpr double PI = std::numbers::pi;

double db(double x) { return 20 * std::log10(x); }

// Magnitude response of one section at a frequency, in dB.
double response_db(const Biquad& s, double freq, double rate) {
  std::complex<double> z1 = std::polar(1.0, -2 * PI * freq / rate), z2 = z1 * z1;
  return db(std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)));
}

// Plays a sine through the chain and returns the RMS gain (dB) of the left output over the
// last half of the run.
double chain_gain_db(Chain& c, double freq, float amp, float rate, float vol = 1.0f,
                     double seconds = 1.0) {
  auto n = static_cast<std::size_t>(rate * seconds);
  double sum = 0;
  std::size_t counted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<float>(amp * std::sin(2 * PI * freq * double(i) / rate));
    Frame y = c.process({x, x}, vol);
    if (i >= n / 2) {
      sum += double(y.left) * y.left;
      ++counted;
    }
  }
  return db(std::sqrt(sum / counted) / (amp / std::sqrt(2.0)));
}

Tone eq_on(std::array<float, 5> gains = {}) {
  Tone t;
  t.eq = true;
  t.gains = gains;
  return t;
}

const double MAKEUP_DB = db(std::pow(1.0 / std::pow(10.0, -1.5 * 0.95 / 20), 0.6));

}  // namespace

TEST(AudioChain, BypassedChainIsBitExact) {
  Chain c(48000);
  c.configure(Tone{});
  Tone off_with_gains;  // gains without the switch do not engage the chain
  off_with_gains.gains = {12, -3, 4, 5, 6};
  c.configure(off_with_gains);
  EXPECT_FALSE(c.engaged());
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  for (int i = 0; i < 10000; ++i) {
    float l = u(rng), r = u(rng), g = 0.37f;
    Frame y = c.process({l, r}, g);
    ASSERT_EQ(y.left, l * g);
    ASSERT_EQ(y.right, r * g);
  }
}

TEST(AudioChain, BandsHaveTheirGainsAtTheirCentres) {
  Biquad s;
  struct Case {
    double freq, gain;
  };
  for (Case k : {Case{230, 6}, Case{910, -9}, Case{3600, 12}}) {
    audio::chain::peaking(s, 48000, k.freq, 1.0, k.gain);
    EXPECT_NEAR(response_db(s, k.freq, 48000), k.gain, 1e-9) << k.freq;
    EXPECT_NEAR(response_db(s, k.freq / 8, 48000), 0.0, 0.5) << k.freq;
  }
  // Shelves: half the gain at their corner, the whole gain far into the shelf.
  audio::chain::low_shelf(s, 48000, 60, 10);
  EXPECT_NEAR(response_db(s, 60, 48000), 5.0, 1e-6);
  EXPECT_NEAR(response_db(s, 1, 48000), 10.0, 0.01);
  EXPECT_NEAR(response_db(s, 5000, 48000), 0.0, 0.01);
  audio::chain::high_shelf(s, 48000, 14000, -8);
  EXPECT_NEAR(response_db(s, 14000, 48000), -4.0, 1e-6);
  EXPECT_NEAR(response_db(s, 23999, 48000), -8.0, 0.3);
  EXPECT_NEAR(response_db(s, 100, 48000), 0.0, 0.01);
  // The guard filters: 3 dB down at their corners.
  audio::chain::high_pass(s, 48000, 10, std::pow(10.0, -3.0 / 20));
  EXPECT_NEAR(response_db(s, 10, 48000), -3.0, 1e-6);
  audio::chain::low_pass(s, 8000, 3800, std::pow(10.0, -3.0 / 20));
  EXPECT_NEAR(response_db(s, 3800, 8000), -3.0, 1e-6);
}

TEST(AudioChain, WholeChainGainThroughOneBand) {
  // Band 3 at +6 dB: the band, half of it taken off as headroom, and the limiter's makeup.
  Chain c(48000);
  c.configure(eq_on({0, 0, 6, 0, 0}));
  EXPECT_NEAR(c.pregain(), std::pow(10.0, -6.0 / 40), 1e-6);
  EXPECT_NEAR(chain_gain_db(c, 910, 0.05f, 48000), 6 - 3 + MAKEUP_DB, 0.05);
  // An 8 kHz device: the anti-alias low-pass sits at 3,800 Hz.
  Chain low(8000);
  low.configure(eq_on());
  EXPECT_NEAR(chain_gain_db(low, 3800, 0.05f, 8000, 1.0f, 4.0), -3 + MAKEUP_DB, 0.1);
}

TEST(AudioChain, Headroom) {
  struct Case {
    Tone tone;
    double pregain_db;
  };
  Tone bass4;
  bass4.bass = 9;  // capped at 4
  Tone bass_and_eq = eq_on({6, 0, 0, 0, 0});
  bass_and_eq.bass = 2;
  Tone norm;
  norm.normalize = true;
  for (const Case& k : {Case{eq_on(), 0}, Case{eq_on({0, 0, 0, 0, 12}), -6},
                        Case{eq_on({0, 0, 0, 0, 40}), -6}, Case{eq_on({-12, -5, 0, 0, 0}), 0},
                        Case{bass4, -6}, Case{bass_and_eq, -6}, Case{norm, 0}}) {
    Chain c(48000);
    c.configure(k.tone);
    EXPECT_TRUE(c.engaged());
    EXPECT_NEAR(db(c.pregain()), k.pregain_db, 1e-4);
    EXPECT_NEAR(c.limiter().makeup, 1.1034, 1e-3);
    EXPECT_NEAR(c.limiter().threshold, 0.8413951, 1e-6);
  }
  // Bass level 4 with the equaliser off: the 100 Hz shelf at +12 dB (+6 dB net of headroom).
  Chain c(48000);
  c.configure(bass4);
  EXPECT_NEAR(chain_gain_db(c, 20, 0.01f, 48000, 1.0f, 2.0), 12 - 6 + MAKEUP_DB, 0.4);
}

TEST(AudioChain, FullScalePeakLeavesBelowCeiling) {
  Chain c(48000);
  c.configure(eq_on());
  float peak = 0;
  for (int i = 0; i < 48000; ++i) {
    auto x = static_cast<float>(std::sin(2 * PI * 1000 * i / 48000.0));
    Frame y = c.process({x, x}, 1.0f);
    if (i > 24000) peak = std::max(peak, std::fabs(y.left));
  }
  EXPECT_NEAR(db(peak), -0.57, 0.1);
}

TEST(AudioChain, LimiterCeilingAndDelay) {
  Limiter lim(48000, 0.003f, 0.1f);
  ASSERT_EQ(lim.lookahead(), 288u);
  lim.threshold = 0.8413951f;
  lim.slope = 0.05f;
  lim.makeup = 1.1034f;
  std::vector<float> out;
  const int onset = 4800, burst = 960;
  for (int i = 0; i < onset + burst + 600; ++i) {
    float x = i >= onset && i < onset + burst ? 2.0f : 0.01f;
    out.push_back(lim.process({x, -x}).left);
  }
  // Nothing of the burst comes out before the look-ahead has passed.
  for (int i = 0; i < 288; ++i) ASSERT_EQ(out[i], 0.0f) << i;  // the empty delay line
  for (int i = 288; i < onset; ++i) ASSERT_NEAR(out[i], 0.01f * 1.1034f, 1e-5) << i;
  // The gain falls ahead of the burst, which has not come out yet.
  for (int i = onset; i < onset + 288; ++i) ASSERT_LE(out[i], 0.01f * 1.1034f + 1e-5) << i;
  // The gain is reached within the 6 ms look-ahead, so the burst leaves at its ceiling (until
  // its last 6 ms, when the quiet input behind it has started the release).
  float peak = 0;
  for (int i = onset + 288; i < onset + burst; ++i) peak = std::max(peak, out[i]);
  EXPECT_NEAR(db(peak), -0.27, 0.05);
  EXPECT_NEAR(out[onset + 288 + burst / 2], 2.0f * 0.4393f * 1.1034f, 0.01);
  // Lower rates: the look-ahead follows, capped by the delay line.
  EXPECT_EQ(Limiter(44100, 0.003f, 0.1f).lookahead(), 264u);
  EXPECT_EQ(Limiter(192000, 0.003f, 0.1f).lookahead(), 1023u);
}

TEST(AudioChain, LimiterInactiveWithUnitCurve) {
  Limiter lim(48000, 0.003f, 0.1f);
  for (int i = 0; i < 2000; ++i) {
    float x = i % 2 ? 3.0f : -3.0f;
    Frame y = lim.process({x, x});
    if (i >= 288) {
      ASSERT_FLOAT_EQ(y.left, i % 2 ? 3.0f : -3.0f) << i;
    }
  }
}

TEST(AudioChain, NormalisationTargets) {
  struct Case {
    double power_db;
    float volume;
    double target_db;
  };
  // −10 dB: 6 dB down to −16; −40 dB: at most 9 dB up; near silence or a tiny volume: no
  // estimate, the gain stays at 1.
  for (Case k : {Case{-10, 1.0f, -6}, Case{-10, 0.3f, -6}, Case{-20, 0.8f, 4}, Case{-40, 1.0f, 9},
                 Case{-60, 1.0f, 0}, Case{-10, 0.015f, 0}}) {
    Chain c(48000);
    Tone t;
    t.normalize = true;
    c.configure(t);
    c.new_track();
    auto amp = static_cast<float>(std::sqrt(2 * std::pow(10.0, k.power_db / 10)));
    chain_gain_db(c, 1000, amp, 48000, k.volume, 4.0);
    EXPECT_NEAR(db(c.norm_target()), k.target_db, 0.15) << k.power_db << " " << k.volume;
    EXPECT_NEAR(db(c.norm_gain()), k.target_db, 0.3) << k.power_db << " " << k.volume;
  }
}

TEST(AudioChain, NormalisationOffGlidesBackAndForgets) {
  Chain c(48000);
  Tone t;
  t.normalize = true;
  c.configure(t);
  c.new_track();
  chain_gain_db(c, 1000, 0.9f, 48000, 1.0f, 3.0);  // about −4 dB: the gain goes down
  ASSERT_LT(db(c.norm_gain()), -10);
  t.normalize = false;
  c.configure(t);
  EXPECT_EQ(c.norm_target(), 1.0f);
  chain_gain_db(c, 1000, 0.1f, 48000, 1.0f, 2.0);  // 200 ms time constant
  EXPECT_NEAR(c.norm_gain(), 1.0f, 1e-3);
}

TEST(AudioChain, EngagingMidTrackRampsWithoutGap) {
  Chain c(48000);
  auto sine = [](int i) { return static_cast<float>(0.3 * std::sin(2 * PI * 1000 * i / 48000.0)); };
  int i = 0;
  for (; i < 4800; ++i) ASSERT_EQ(c.process({sine(i), sine(i)}, 0.5f).left, sine(i) * 0.5f);
  c.configure(eq_on());
  // The first look-ahead's worth of frames stay dry, bit for bit.
  for (int k = 0; k < 288; ++k, ++i) ASSERT_EQ(c.process({sine(i), sine(i)}, 0.5f).left, sine(i) * 0.5f);
  // Then 480 frames cross over to the processed signal (delayed 6 ms = 6 periods of 1 kHz),
  // with the level never dipping.
  std::vector<float> out;
  for (int k = 0; k < 480 + 960; ++k, ++i) out.push_back(c.process({sine(i), sine(i)}, 0.5f).left);
  for (std::size_t b = 0; b + 48 <= out.size(); b += 48) {
    double sum = 0;
    for (std::size_t k = b; k < b + 48; ++k) sum += double(out[k]) * out[k];
    double rms = std::sqrt(sum / 48) / (0.15 / std::sqrt(2.0));
    EXPECT_GT(rms, 0.97) << b;
    EXPECT_LT(rms, 1.12) << b;
  }
}

TEST(AudioSinc, RowsHaveUnitGainAndCutoffFollowsStep) {
  for (double step : {0.5, 1.0, 48000.0 / 44100}) {
    Sinc s(step);
    for (unsigned i = 0; i <= Sinc::PHASES; ++i) {
      double sum = 0;
      for (float v : s.table[i]) sum += v;
      EXPECT_NEAR(sum, 1.0, 2e-3) << step << " row " << i;
    }
  }
  Sinc zero(0.0);
  for (auto& row : zero.table)
    for (float v : row) ASSERT_EQ(v, 0.0f);
  Sinc s(1.0);
  auto before = s.table;
  s.set_step(1.0 + 1e-10);
  EXPECT_EQ(s.step, 1.0);
  s.set_step(2.0);
  EXPECT_EQ(s.step, 2.0);
  EXPECT_NE(s.table, before);
  EXPECT_NEAR(s.table[0][16], 0.45f, 1e-6);  // the centre tap is the cutoff
}

namespace {

// Resamples a sine through the interpolator and returns the output's RMS gain in dB.
double resampled_gain_db(double step, double freq) {
  Sinc s(step);
  std::size_t n_in = 0;
  double sum = 0;
  int counted = 0;
  for (int out = 0; out < 20000; ++out) {
    while (s.phase >= 1) {
      auto x = static_cast<float>(std::sin(2 * PI * freq * double(n_in++) / 48000));
      s.push(x, x);
    }
    Frame y = s.interpolate();
    if (out > 2000) {
      sum += double(y.left) * y.left;
      ++counted;
    }
  }
  return db(std::sqrt(sum / counted) * std::sqrt(2.0));
}

}  // namespace

namespace {

// The interpolation written out term by term, in the order the resampler has always added its
// taps (eight partial sums per channel, each over every eighth tap, then in pairs): whatever
// the vector code does, every path must give these numbers bit for bit.
Frame reference_tap(const Sinc& s, const float* l, const float* r, double phase) {
  const double f = phase * Sinc::PHASES;
  const unsigned row = std::min(static_cast<unsigned>(std::max(f, 0.0)), Sinc::PHASES - 1);
  const float frac = static_cast<float>(f - row);
  float al[8] = {}, ar[8] = {};
  for (unsigned k = 0; k < Sinc::TAPS; ++k) {
    const float c = s.table[row][k] + (s.table[row + 1][k] - s.table[row][k]) * frac;
    al[k % 8] += c * l[k];
    ar[k % 8] += c * r[k];
  }
  auto sum = [](const float* v) { return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7])); };
  return {sum(al), sum(ar)};
}

// The whole of an interleaved input resampled frame by frame with `reference_tap`.
std::vector<float> reference_resample(double step, const std::vector<float>& in) {
  const Sinc s(step);
  const std::size_t frames = in.size() / 2;
  std::vector<float> l(Sinc::TAPS, 0.0f), r(Sinc::TAPS, 0.0f), out;
  for (std::size_t i = 0; i < frames; ++i) {
    l.push_back(in[2 * i]);
    r.push_back(in[2 * i + 1]);
  }
  double phase = 1.0;
  for (std::size_t end = Sinc::TAPS;;) {
    while (phase >= 1.0 && end < Sinc::TAPS + frames) {
      ++end;
      phase -= 1.0;
    }
    if (phase >= 1.0) break;
    const Frame y = reference_tap(s, l.data() + end - Sinc::TAPS, r.data() + end - Sinc::TAPS, phase);
    out.push_back(y.left);
    out.push_back(y.right);
    phase += step;
  }
  return out;
}

}  // namespace

TEST(AudioSinc, EveryPathGivesTheReferenceNumbersExactly) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  // Blocks of every awkward size: empty, a single frame, shorter and longer than the taps.
  const std::size_t sizes[] = {0, 1, 7, 31, 32, 33, 1000, 4096, 3};
  std::size_t total = 0;
  for (std::size_t n : sizes) total += n;
  std::vector<float> in(2 * total);
  for (float& x : in) x = u(rng);
  // The decoders' 44.1, 32, 24 and 22.05 kHz, a device at 96 kHz, a speed of 1.37, a step just
  // short of one, and no step at all.
  for (double step : {44100.0 / 48000, 32000.0 / 48000, 24000.0 / 48000, 22050.0 / 48000, 96000.0 / 48000,
                      1.37 * 44100 / 48000, 47999.0 / 48000, 1.0}) {
    const std::vector<float> want = reference_resample(step, in);
    Sinc one(step), block(step), planar(step);
    std::vector<float> by_frame, by_block, left, right;
    std::size_t at = 0;
    for (std::size_t frames : sizes) {
      for (std::size_t i = at;;) {
        while (one.phase >= 1.0) {
          if (i == at + frames) break;
          one.push(in[2 * i], in[2 * i + 1]);
          ++i;
        }
        if (one.phase >= 1.0) break;
        Frame f = one.interpolate();
        by_frame.push_back(f.left);
        by_frame.push_back(f.right);
      }
      block.process(in.data() + 2 * at, frames, by_block);
      planar.process(in.data() + 2 * at, frames, left, right);
      ASSERT_EQ(block.phase, one.phase) << step;
      ASSERT_EQ(planar.phase, one.phase) << step;
      at += frames;
    }
    ASSERT_EQ(by_frame.size(), want.size()) << step;
    ASSERT_EQ(by_block.size(), want.size()) << step;
    ASSERT_EQ(2 * left.size(), want.size()) << step;
    ASSERT_EQ(right.size(), left.size()) << step;
    auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(bits(by_frame[i]), bits(want[i])) << step << " frame by frame " << i;
      ASSERT_EQ(bits(by_block[i]), bits(want[i])) << step << " block " << i;
      ASSERT_EQ(bits(i % 2 ? right[i / 2] : left[i / 2]), bits(want[i])) << step << " planar " << i;
    }
  }
}

TEST(AudioSinc, Passband) {
  EXPECT_NEAR(resampled_gain_db(48000.0 / 44100, 1000), 0.0, 0.05);
  EXPECT_NEAR(resampled_gain_db(48000.0 / 44100, 8000), 0.0, 0.2);
  EXPECT_NEAR(resampled_gain_db(0.5, 5000), 0.0, 0.1);
  // Speed 2: the cutoff falls to 0.45 of the input band, so what would alias is removed.
  EXPECT_NEAR(resampled_gain_db(2.0, 2000), 0.0, 0.2);
  EXPECT_LT(resampled_gain_db(2.0, 18000), -40);
}
