/*
 * Synthesizes the sampler's sounds from oscillators, filtered noise and envelopes. builtin() sets
 * up each sound's state in its own block, and make() runs that block's lambda at once for every
 * sample in time order, so the captured locals are still alive and phases and filters advance
 * correctly. One noise generator passes through the blocks that need it: changing their order or
 * length changes the noise of later sounds, while repeated calls of builtin() start from the same
 * seed.
 */
#include "dj/engine/sounds.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

#include "dj/engine/dsp.hpp"

namespace dj::sounds {

namespace {

constexpr double kRate = 48000;
constexpr double kTwoPi = 2 * std::numbers::pi;

// One generator for every sound, advanced in pad order.
struct Noise {
  // Must not be zero: the shifts and xors would then yield zero forever.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  float draw() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The top 24 bits fit a float exactly, so draws run from -1 up to, but not including, 1.
    return static_cast<float>(x >> 40) * (1.f / 16777216.f) * 2.f - 1.f;
  }
};

// Exponential rise from 0.0001 to p over a seconds, then fall back to 0.0001 over d seconds.
double env(double t, double p, double a, double d) {
  if (t < 0) return 0;
  // A power curve cannot start or end at zero, hence the 0.0001 floor and a p above zero. With p
  // 0.95, a 0.002 and d 0.45: 0.95 at 0.002 s, about 0.0097 at 0.227 s, 0 from 0.452 s.
  if (t < a) return 0.0001 * std::pow(p / 0.0001, t / a);
  if (t < a + d) return p * std::pow(0.0001 / p, (t - a) / d);
  return 0;
}

struct Sine {
  double phase = 0;
  double next(double f) {
    // Adding up steps keeps the wave continuous while f sweeps.
    phase += f / kRate;
    return std::sin(kTwoPi * phase);
  }
};

struct Square {
  double phase = 0;
  double next(double f, double amp) {
    phase += f / kRate;
    phase -= std::floor(phase);
    return phase < 0.5 ? amp : -amp;
  }
};

double filt(dsp::Biquad& b, double x) { return b.process(0, x); }

engine::Sample make(const char* name, double seconds, const std::function<double(std::size_t, double)>& f) {
  const auto n = static_cast<std::size_t>(std::floor(seconds * kRate));
  auto pcm = std::make_shared<engine::Pcm>();
  pcm->left.resize(n);
  for (std::size_t i = 0; i < n; ++i) pcm->left[i] = static_cast<float>(f(i, static_cast<double>(i) / kRate));
  pcm->right = pcm->left;
  return engine::Sample{std::nullopt, name, pcm};
}

}  // namespace

std::vector<engine::Sample> builtin() {
  using B = dsp::Biquad;
  Noise noise;
  std::vector<engine::Sample> out;

  {
    B lp(B::LowPass, kRate, 2600, 1.0);
    out.push_back(make("Corne", 0.7, [&](std::size_t, double t) {
      double in = 0, amp = 0;
      for (double start : {0.0, 0.22, 0.44}) {
        const double tau = t - start;
        // Blasts last 0.2 s and start 0.22 s apart, so at most one sounds and amp needs no
        // summing. In the gaps the filter still runs, on zero input.
        if (tau < 0 || tau >= 0.2) continue;
        for (double f : {466.0, 470.0, 698.0, 932.0}) {
          const double v = f * tau;
          in += 2 * (v - std::floor(v)) - 1;
        }
        amp = tau < 0.01 ? 0.18 * tau / 0.01 : tau < 0.17 ? 0.18 : 0.18 * (0.2 - tau) / 0.03;
      }
      return filt(lp, in) * amp;
    }));
  }
  {
    Square sq;
    out.push_back(make("Sirène", 1.4, [&](std::size_t, double t) {
      const double amp = t < 1.25 ? 0.12 : (1.4 - t) * 0.12 / 0.15;
      return sq.next(900 + 350 * std::sin(kTwoPi * 3 * t), amp);
    }));
  }
  {
    Sine s;
    out.push_back(make("Kick", 0.5, [&](std::size_t, double t) {
      // 160 * 0.2625 is 42, so the sweep meets the held pitch without a step.
      const double f = t < 0.18 ? 160 * std::pow(0.2625, t / 0.18) : 42;
      return s.next(f) * env(t, 0.95, 0.002, 0.45);
    }));
  }
  {
    const std::size_t n = static_cast<std::size_t>(std::floor(0.4 * kRate));
    std::vector<float> table(n);
    // Drawn beforehand because the three hits replay the same noise, 576 samples apart.
    for (auto& v : table) v = noise.draw();
    B bp(B::BandPass, kRate, 1300, 0.9);
    out.push_back(make("Clap", 0.4, [&](std::size_t, double t) {
      double sum = 0;
      const double delays[3] = {0, 0.012, 0.024};
      for (int k = 0; k < 3; ++k) {
        const double tau = t - delays[k];
        if (tau < 0) continue;
        const auto at = static_cast<std::size_t>(std::floor(tau * kRate));
        if (at >= n) continue;
        sum += table[at] * env(tau, 0.8, 0.001, k < 2 ? 0.02 : 0.25);
      }
      return filt(bp, sum);
    }));
  }
  {
    B hp(B::HighPass, kRate, 1200, 1.0);
    Sine s;
    out.push_back(make("Caisse", 0.3, [&](std::size_t, double t) {
      const double body = filt(hp, noise.draw()) * env(t, 0.6, 0.001, 0.2);
      const double f = t < 0.1 ? 240 * std::pow(2.0 / 3.0, t / 0.1) : 160;
      return body + s.next(f) * env(t, 0.5, 0.001, 0.12);
    }));
  }
  {
    B hp(B::HighPass, kRate, 7500, 1.0);
    out.push_back(make("Charley", 0.15, [&](std::size_t, double t) {
      return filt(hp, noise.draw()) * env(t, 0.5, 0.001, 0.07);
    }));
  }
  {
    Square sq;
    out.push_back(make("Laser", 0.4, [&](std::size_t, double t) {
      const double f = t < 0.35 ? 2400 * std::pow(0.05, t / 0.35) : 120;
      return sq.next(f, env(t, 0.2, 0.002, 0.35));
    }));
  }
  {
    Sine s;
    B lp(B::LowPass, kRate, 6000, 1.0);
    out.push_back(make("Impact", 1.5, [&](std::size_t i, double t) {
      const double f = t < 1.2 ? 90 * std::pow(1.0 / 3.0, t / 1.2) : 30;
      const double tone = s.next(f) * env(t, 0.9, 0.003, 1.3);
      // The cutoff moves every 32 samples, about 0.67 ms, starting with sample 0; at 0.6 s it is
      // near 1095 Hz.
      if (i % 32 == 0) {
        lp.frequency = t < 1.2 ? 6000 * std::pow(1.0 / 30.0, t / 1.2) : 200;
        lp.update();
      }
      return tone + filt(lp, noise.draw()) * env(t, 0.35, 0.002, 1.2);
    }));
  }
  return out;
}

}  // namespace dj::sounds
