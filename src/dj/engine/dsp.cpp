/*
 * Turns a filter's kind, frequency, q, gain and detune into the five coefficients its per-sample
 * code reads. Callers write parameters as plain fields, so a change is not heard until update()
 * runs. The delay state is left alone throughout, so retuning does not interrupt a sounding
 * signal.
 */
#include "dj/engine/dsp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace dj::dsp {

Biquad::Biquad(Kind k, double r, double f, double q_, double g, double d)
    : frequency(f), q(q_), gain(g), detune(d), rate(r), kind(k) {
  // NaN equals nothing, not even itself, so the first update() cannot return early.
  cache_[0] = std::numeric_limits<double>::quiet_NaN();
  cache_[1] = cache_[2] = cache_[3] = 0;
  update();
}

void Biquad::set_rate(double r) {
  rate = r;
  // The rate is not among the cached values; without this, unchanged parameters would keep the old
  // rate's coefficients.
  cache_[0] = std::numeric_limits<double>::quiet_NaN();
}

void Biquad::update() {
  if (frequency == cache_[0] && q == cache_[1] && gain == cache_[2] && detune == cache_[3]) return;
  cache_[0] = frequency;
  cache_[1] = q;
  cache_[2] = gain;
  cache_[3] = detune;
  const double nyquist = 0.5 * rate * 0.999;
  // 1200 cents double the frequency. The ceiling, 23976 Hz at 48000, keeps w below π and its sine
  // positive; the inner max keeps the clamp bounds ordered at tiny rates.
  const double f = std::clamp(frequency * std::pow(2.0, detune / 1200.0), 1.0, std::max(nyquist, 1.0));
  const double w = 2 * std::numbers::pi * f / rate;
  const double s = std::sin(w), c = std::cos(w);
  // Square root of the linear gain: +12 dB gives about 2, and a bell's centre reaches A·A, about
  // 4.
  const double A = std::pow(10.0, gain / 40.0);
  double nb0 = 1, nb1 = 0, nb2 = 0, a0 = 1, na1 = 0, na2 = 0;
  switch (kind) {
    case LowPass:
    case HighPass: {
      const double alpha = s / (2 * std::pow(10.0, q / 20.0));
      if (kind == LowPass) {
        nb0 = nb2 = (1 - c) / 2;
        nb1 = 1 - c;
      } else {
        nb0 = nb2 = (1 + c) / 2;
        nb1 = -(1 + c);
      }
      a0 = 1 + alpha;
      na1 = -2 * c;
      na2 = 1 - alpha;
      break;
    }
    case BandPass: {
      const double alpha = s / (2 * std::max(q, 0.0001));
      nb0 = alpha;
      nb1 = 0;
      nb2 = -alpha;
      a0 = 1 + alpha;
      na1 = -2 * c;
      na2 = 1 - alpha;
      break;
    }
    case LowShelf:
    case HighShelf: {
      // Shelves have a fixed slope and ignore q.
      const double alpha = s / 2 * std::sqrt(2.0);
      const double k = 2 * std::sqrt(A) * alpha;
      if (kind == LowShelf) {
        nb0 = A * ((A + 1) - (A - 1) * c + k);
        nb1 = 2 * A * ((A - 1) - (A + 1) * c);
        nb2 = A * ((A + 1) - (A - 1) * c - k);
        a0 = (A + 1) + (A - 1) * c + k;
        na1 = -2 * ((A - 1) + (A + 1) * c);
        na2 = (A + 1) + (A - 1) * c - k;
      } else {
        nb0 = A * ((A + 1) + (A - 1) * c + k);
        nb1 = -2 * A * ((A - 1) + (A + 1) * c);
        nb2 = A * ((A + 1) + (A - 1) * c - k);
        a0 = (A + 1) - (A - 1) * c + k;
        na1 = 2 * ((A - 1) - (A + 1) * c);
        na2 = (A + 1) - (A - 1) * c - k;
      }
      break;
    }
    case Peaking: {
      const double alpha = s / (2 * std::max(q, 0.0001));
      nb0 = 1 + alpha * A;
      nb1 = -2 * c;
      nb2 = 1 - alpha * A;
      a0 = 1 + alpha / A;
      na1 = -2 * c;
      na2 = 1 - alpha / A;
      break;
    }
    case AllPass: {
      const double alpha = s / (2 * std::max(q, 0.0001));
      // The numerator is the denominator reversed, so only phase changes.
      nb0 = 1 - alpha;
      nb1 = -2 * c;
      nb2 = 1 + alpha;
      a0 = 1 + alpha;
      na1 = -2 * c;
      na2 = 1 - alpha;
      break;
    }
  }
  // The per-sample code has no a0 and assumes it is 1.
  b0 = nb0 / a0;
  b1 = nb1 / a0;
  b2 = nb2 / a0;
  a1 = na1 / a0;
  a2 = na2 / a0;
}

}  // namespace dj::dsp
