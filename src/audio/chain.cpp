#include "audio/chain.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace audio::chain {

namespace {

constexpr double PI = std::numbers::pi;
constexpr float HALF_PI_F = static_cast<float>(std::numbers::pi / 2);
// Butterworth-like Q of the two guard filters: 10^(−3 ÷ 20).
const double GUARD_Q = std::pow(10.0, -3.0 / 20.0);
constexpr float LIMIT_THRESHOLD = 0.8413951f;  // −1.5 dBFS
constexpr float LIMIT_SLOPE = 0.05f;

float db_of(float x) { return 20.0f * std::log10(x); }

}  // namespace

void Biquad::set(double b0_, double b1_, double b2_, double a0, double a1_, double a2_) {
  b0 = b0_ / a0;
  b1 = b1_ / a0;
  b2 = b2_ / a0;
  a1 = a1_ / a0;
  a2 = a2_ / a0;
}

void high_pass(Biquad& s, double rate, double freq, double q) {
  double w0 = 2 * PI * freq / rate, c = std::cos(w0), alpha = std::sin(w0) / (2 * q);
  s.set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void low_pass(Biquad& s, double rate, double freq, double q) {
  double w0 = 2 * PI * freq / rate, c = std::cos(w0), alpha = std::sin(w0) / (2 * q);
  s.set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void peaking(Biquad& s, double rate, double freq, double q, double db) {
  double a = std::pow(10.0, db / 40), w0 = 2 * PI * freq / rate, c = std::cos(w0);
  double alpha = std::sin(w0) / (2 * q);
  s.set(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

void low_shelf(Biquad& s, double rate, double freq, double db) {
  double a = std::pow(10.0, db / 40), w0 = 2 * PI * freq / rate, c = std::cos(w0);
  double k = std::sqrt(a) * std::sin(w0) * std::numbers::sqrt2;  // 2·√A·alpha at slope 1
  s.set(a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c),
        a * ((a + 1) - (a - 1) * c - k), (a + 1) + (a - 1) * c + k, -2 * ((a - 1) + (a + 1) * c),
        (a + 1) + (a - 1) * c - k);
}

void high_shelf(Biquad& s, double rate, double freq, double db) {
  double a = std::pow(10.0, db / 40), w0 = 2 * PI * freq / rate, c = std::cos(w0);
  double k = std::sqrt(a) * std::sin(w0) * std::numbers::sqrt2;
  s.set(a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c),
        a * ((a + 1) + (a - 1) * c - k), (a + 1) - (a - 1) * c + k, 2 * ((a - 1) - (a + 1) * c),
        (a + 1) - (a - 1) * c - k);
}

// ---------------------------------------------------------------------------------------------
// Limiter

Limiter::Limiter(float rate, float attack, float release)
    : lookahead_(std::min(static_cast<unsigned>(std::max(0.0f, std::floor(0.006f * rate))), SIZE - 1)),
      rate_(rate),
      attack_(attack) {
  // R(l) passes through 0.09·T, 0.16·T, 0.42·T and 0.98·T at l = 0, 1, 2, 3.
  float t = release * rate;
  release_ = {t * 0.09f, t * 0.0059888f, t * 0.0504095f, t * 0.0126554f, t * 9.46321e-4f};
}

float Limiter::release_time(float l) const {
  return release_[0] + l * (release_[1] + l * (release_[2] + l * (release_[3] + l * release_[4])));
}

Frame Limiter::process(Frame in) {
  if (tick_ == 0) {
    tick_ = 31;
    if (!std::isfinite(env_)) env_ = 1;
    target_ = std::asin(std::clamp(env_, -1.0f, 1.0f)) / HALF_PI_F;
    float d;
    if (target_ != 0) {
      d = g_ == 0 ? -1000.0f : db_of(g_ / target_);
    } else {
      d = g_ == 0 ? 0.0f : (g_ < 0 ? -1.0f : 1.0f);
    }
    if (target_ > g_) {
      // Release: deep reductions recover fast, shallow ones slowly.
      hold_ = -1;
      if (!std::isfinite(d)) d = -1;
      float l = (std::clamp(d, -12.0f, 0.0f) + 12.0f) * 0.25f;
      coef_ = std::pow(10.0f, (5.0f / release_time(l)) / 20.0f);
    } else {
      if (!std::isfinite(d)) d = 1;
      if (hold_ == -1 || d > hold_) hold_ = d;
      coef_ = 1.0f - std::pow(0.25f / std::max(hold_, 0.5f), 1.0f / (attack_ * rate_));
    }
  } else {
    --tick_;
  }

  delay_l_[write_] = in.left;
  delay_r_[write_] = in.right;

  float p = std::max(std::fabs(in.left), std::fabs(in.right));
  float need = 1;
  if (!(p <= 0.0001f || p < threshold)) {
    float td = threshold == 0 ? -1000.0f : db_of(threshold);
    need = std::pow(10.0f, (slope * (db_of(p) - td) + td) / 20.0f) / p;
  }
  if (need <= env_) {
    env_ = need;
  } else {
    float gap = need == 0 ? 1000.0f : -db_of(need);
    float m = std::pow(10.0f, std::max(gap, 2.0f) / (0.0025f * rate_) / 20.0f) - 1.0f;
    env_ = std::min(env_ + (need - env_) * m, 1.0f);
  }

  if (coef_ < 1) {
    g_ += coef_ * (target_ - g_);
  } else {
    g_ = std::min(g_ * coef_, 1.0f);
  }

  unsigned read = (write_ + SIZE - lookahead_) % SIZE;
  write_ = (write_ + 1) % SIZE;
  float k = makeup * std::sin(g_ * HALF_PI_F);
  return {delay_l_[read] * k, delay_r_[read] * k};
}

// ---------------------------------------------------------------------------------------------
// Chain

Chain::Chain(float rate) : limiter_(rate, 0.003f, 0.1f), rate_(rate) {
  double lp = std::min(rate / 2.0 - 200.0, 20000.0);
  for (int c = 0; c < 2; ++c) {
    high_pass(hp_[c], rate, 10, GUARD_Q);
    low_pass(lp_[c], rate, lp, GUARD_Q);
  }
}

void Chain::configure(Tone tone) {
  for (float& g : tone.gains) g = std::isnan(g) ? 0.0f : std::clamp(g, -12.0f, 12.0f);
  tone.bass = std::min<std::uint32_t>(tone.bass, 4);
  if (tone == cache_) return;

  for (int c = 0; c < 2; ++c) {
    for (std::size_t b = 0; b < 5; ++b) {
      double db = tone.eq ? tone.gains[b] : 0.0;
      if (b == 0) {
        low_shelf(bands_[b][c], rate_, BAND_FREQ[b], db);
      } else if (b == 4) {
        high_shelf(bands_[b][c], rate_, BAND_FREQ[b], db);
      } else {
        peaking(bands_[b][c], rate_, BAND_FREQ[b], 1.0, db);
      }
    }
    low_shelf(bass_shelf_[c], rate_, BASS_FREQ, 3.0 * tone.bass);
  }

  // Headroom: half of the largest boost, in dB, comes off before the limiter.
  float bass_db = 3.0f * static_cast<float>(tone.bass);
  float peak = 0, low = bass_db;
  if (tone.eq) {
    for (float g : tone.gains) peak = std::max(peak, g);
    low = std::max({0.0f, tone.gains[0], tone.gains[1]}) + bass_db;
  }
  pregain_ = std::pow(10.0f, -std::max(peak, low) / 40.0f);

  bool active = tone.bass > 0 || tone.eq || tone.normalize;
  if (active) {
    limiter_.threshold = LIMIT_THRESHOLD;
    limiter_.slope = LIMIT_SLOPE;
    float td = db_of(LIMIT_THRESHOLD);
    limiter_.makeup = std::pow(1.0f / std::pow(10.0f, td * (1.0f - LIMIT_SLOPE) / 20.0f), 0.6f);
  } else {
    limiter_.threshold = limiter_.slope = limiter_.makeup = 1.0f;
  }

  if (tone.normalize != normalize_) {
    normalize_ = tone.normalize;
    has_level_ = false;
    if (!normalize_) {
      norm_target_ = 1.0f;
      norm_coef_ = 1.0f - std::exp(-1.0f / (0.2f * rate_));
    }
  }
  if (active && engaged_ == 0) {
    engaged_ = 1;
    engage_count_ = 0;
  }
  cache_ = tone;
}

void Chain::measure(float gain) {
  since_measure_ = 0;
  std::uint32_t f = fast_left_;
  fast_left_ = f > 0 ? f - 1 : 0;
  if (gain < 0.02f) return;
  float sum = 0;
  for (float s : window_) sum += s * s;
  float ms = sum / static_cast<float>(WINDOW) / (gain * gain);
  float db = 10.0f * std::log10(1e-12f + ms);
  if (db < -55.0f) return;
  if (has_level_) {
    float w = f > 0 ? 0.25f : 0.03f;
    ms = level_ + (ms - level_) * w;
    db = 10.0f * std::log10(1e-12f + ms);
  }
  has_level_ = true;
  level_ = ms;
  norm_target_ = std::pow(10.0f, std::clamp(-16.0f - db, -12.0f, 9.0f) / 20.0f);
  norm_coef_ = 1.0f - std::exp(-1.0f / (rate_ * (f > 0 ? 0.3f : 1.2f)));
}

Frame Chain::process(Frame in, float gain) {
  Frame d{in.left * gain, in.right * gain};
  if (engaged_ == 0) return d;

  double x[2] = {d.left, d.right};
  for (int c = 0; c < 2; ++c) {
    double v = lp_[c].process(hp_[c].process(x[c]));
    for (auto& band : bands_) v = band[c].process(v);
    x[c] = bass_shelf_[c].process(v);
  }
  float l = static_cast<float>(x[0]) * pregain_;
  float r = static_cast<float>(x[1]) * pregain_;

  if (normalize_) {
    window_[window_pos_] = (l + r) * 0.5f;
    window_pos_ = (window_pos_ + 1) % WINDOW;
    if (++since_measure_ >= static_cast<std::uint32_t>(rate_ / 10)) measure(gain);
  }
  norm_gain_ += (norm_target_ - norm_gain_) * norm_coef_;

  Frame out = limiter_.process({l * norm_gain_, r * norm_gain_});

  unsigned ramp_end = limiter_.lookahead() + RAMP;
  if (engage_count_ < ramp_end) {
    float v = static_cast<float>(engage_count_ > limiter_.lookahead() ? engage_count_ - limiter_.lookahead() : 0) /
              static_cast<float>(RAMP);
    ++engage_count_;
    return {d.left + v * (out.left - d.left), d.right + v * (out.right - d.right)};
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Sinc

Sinc::Sinc(double s) : step(s) {
  if (std::fabs(s) >= 1e-9) build();
}

void Sinc::set_step(double s) {
  if (std::fabs(s - step) < 1e-9) return;
  step = s;
  build();
}

void Sinc::clear() {
  for (auto& h : history) h = {0.0f, 0.0f};
  index = 0;
  phase = 1.0;
}

void Sinc::build() {
  double cutoff = step > 1 ? 0.9 / step : 0.9;
  for (unsigned i = 0; i <= PHASES; ++i) {
    double p = static_cast<double>(i) / PHASES;
    for (unsigned j = 0; j < TAPS; ++j) {
      double t = (static_cast<double>(j) - p) / TAPS;  // Blackman, centred on tap 16 + p
      double w = 0.42 - 0.5 * std::cos(2 * PI * t) + 0.08 * std::cos(4 * PI * t);
      double x = (static_cast<double>(j) - 16.0 - p) * PI;
      double s = x == 0 ? cutoff : std::sin(cutoff * x) / x;
      table[i][j] = static_cast<float>(s * w);
    }
  }
  for (unsigned i = 0; i < PHASES; ++i)
    for (unsigned j = 0; j < TAPS; ++j) diff[i][j] = table[i + 1][j] - table[i][j];
}

namespace {

// Eight floats as one value: the compiler keeps them in vector registers on every x86-64
// (two SSE halves, or one AVX register in the AVX2 build of `sinc_block`).
typedef float V8 __attribute__((vector_size(32)));
typedef float V4 __attribute__((vector_size(16)));
// Every function passing a V8 is internal and inlined: the ABI note does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

[[gnu::always_inline]] inline V8 load8(const float* p) {
  V8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One output frame's sums: for each channel, eight partial sums, lane j over taps j, j + 8,
// j + 16 and j + 24 of the weights between rows `lo` and `lo + d` at `frac`, over `TAPS`
// frames oldest first. Every path goes through here, so block and frame-by-frame resampling
// give the same numbers. No fused multiply-add: the AVX2 build rounds as the other one does.
[[gnu::always_inline]] inline void sinc_sums(const float* lo, const float* d, float frac, const float* l,
                                             const float* r, V8& al, V8& ar) {
  static_assert(Sinc::TAPS == 32);
  al = V8{};
  ar = V8{};
#pragma GCC unroll 4
  for (unsigned k = 0; k < Sinc::TAPS; k += 8) {
    const V8 c = load8(lo + k) + load8(d + k) * frac;
    al += c * load8(l + k);
    ar += c * load8(r + k);
  }
}

// Each channel's eight partial sums are added as ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)),
// both channels side by side.
[[gnu::always_inline]] inline Frame sinc_tap(const float* lo, const float* d, float frac, const float* l,
                                             const float* r) {
  V8 al, ar;
  sinc_sums(lo, d, frac, l, r, al, ar);
  const V4 hl = __builtin_shufflevector(al, al, 0, 1, 2, 3) + __builtin_shufflevector(al, al, 4, 5, 6, 7);
  const V4 hr = __builtin_shufflevector(ar, ar, 0, 1, 2, 3) + __builtin_shufflevector(ar, ar, 4, 5, 6, 7);
  const V4 p = __builtin_shufflevector(hl, hr, 0, 2, 4, 6) + __builtin_shufflevector(hl, hr, 1, 3, 5, 7);
  const V4 q = __builtin_shufflevector(p, p, 0, 2, 0, 2) + __builtin_shufflevector(p, p, 1, 3, 1, 3);
  return {q[0], q[1]};
}

// Neighbours added within each half: [a0 + a1, a2 + a3, b0 + b1, b2 + b3 | the same of the
// upper halves].
#define OM_SINC_PAIRS(a, b) \
  (__builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15))

// Where output frames read and with which weights.
struct Taps {
  unsigned row;
  float frac;
  std::size_t at;  // first window frame
};

// Four output frames with the additions of `sinc_tap`, the four reductions done side by side
// (less than half the shuffles), written at left[n × stride] and right[n × stride].
[[gnu::always_inline]] inline void sinc_tap4(const Sinc& s, const Taps* t, const float* L, const float* R,
                                             float* left, float* right, std::size_t stride) {
  V8 h[4];  // frame j: [s0 + s4, s1 + s5, s2 + s6, s3 + s7] of the left, then of the right
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    V8 al, ar;
    sinc_sums(s.table[t[j].row].data(), s.diff[t[j].row].data(), t[j].frac, L + t[j].at, R + t[j].at, al, ar);
    h[j] = __builtin_shufflevector(al, ar, 0, 1, 2, 3, 8, 9, 10, 11) +
           __builtin_shufflevector(al, ar, 4, 5, 6, 7, 12, 13, 14, 15);
  }
  const V8 y01 = OM_SINC_PAIRS(h[0], h[1]), y23 = OM_SINC_PAIRS(h[2], h[3]);
  const V8 y = OM_SINC_PAIRS(y01, y23);  // [l0 l1 l2 l3 | r0 r1 r2 r3]
#undef OM_SINC_PAIRS
  if (stride == 1) {
    const V4 l = __builtin_shufflevector(y, y, 0, 1, 2, 3), r = __builtin_shufflevector(y, y, 4, 5, 6, 7);
    std::memcpy(left, &l, sizeof l);
    std::memcpy(right, &r, sizeof r);
  } else {
    for (int j = 0; j < 4; ++j) {
      left[j * stride] = y[j];
      right[j * stride] = y[4 + j];
    }
  }
}

// The phase's table row and the fraction between it and the next.
[[gnu::always_inline]] inline unsigned sinc_row(double phase, float& frac) {
  const double f = phase * Sinc::PHASES;
  const unsigned row = std::min(static_cast<unsigned>(std::max(f, 0.0)), Sinc::PHASES - 1);
  frac = static_cast<float>(f - row);
  return row;
}

// The phase as the interpolator keeps it, a double: a chain of additions, each waiting on the
// one before and on a branch that follows the rate's pattern.
struct FloatPhase {
  double phase;
  double step;
  // Takes input frames while the phase is 1 or more; false once the input is used up.
  bool take(std::size_t& end, std::size_t last) {
    while (phase >= 1.0 && end < last) {
      ++end;
      phase -= 1.0;
    }
    return phase < 1.0;
  }
  unsigned row(float& frac) const { return sinc_row(phase, frac); }
  void advance() { phase += step; }
  double value() const { return phase; }
};

// The same numbers for a step of ½ to 1 (every rate from 24 to 48 kHz upsampled), in integers
// with a short chain and no branch. Every phase is then below 2 and a whole number of 2⁻⁵³:
// below 1 a double holds each such number exactly, and from 1 to 2 it rounds to the even 2⁻⁵²
// (ties to even), which the integer sum does by hand; taking 1 off is exact in both.
struct GridPhase {
  static constexpr std::int64_t ONE = std::int64_t(1) << 53;
  std::int64_t units;
  std::int64_t step;

  // Whether `phase` and `step` fit the grid; the phase is then `units` × 2⁻⁵³.
  static bool fits(double phase, double step, std::int64_t& units) {
    if (!(step >= 0.5 && step < 1.0 && phase >= 0.0 && phase < 2.0)) return false;
    const double u = std::ldexp(phase, 53);
    if (u != std::floor(u)) return false;
    units = static_cast<std::int64_t>(u);
    return true;
  }
  bool take(std::size_t& end, std::size_t last) {
    if (units >= ONE && end == last) return false;
    const std::int64_t one = units >= ONE;  // never 2: the phase stays below 2
    end += static_cast<std::size_t>(one);
    units -= one << 53;
    return true;
  }
  unsigned row(float& frac) const {
    frac = static_cast<float>(static_cast<double>(units & (ONE / Sinc::PHASES - 1)) * 0x1p-48);
    return static_cast<unsigned>(units >> 48);
  }
  void advance() {
    std::int64_t sum = units + step;
    // From 1 on, an odd sum sits halfway between two doubles: it goes to the one that is a
    // multiple of 4 units.
    const std::int64_t past_one = sum >> 53;
    sum += past_one * (sum & 1) * ((sum & 2) - 1);
    units = sum;
  }
  double value() const { return std::ldexp(static_cast<double>(units), -53); }
};
static_assert(Sinc::PHASES == 32, "GridPhase's row is the top 5 of 53 bits");

// The most output frames `frames` new input frames can give, whatever the phase (0..step+1).
std::size_t most_outputs(std::size_t frames, double step) {
  return step > 0 ? static_cast<std::size_t>(double(frames + 1) / step) + 2 : 0;
}

// Interpolates every output frame the window allows (the history then `frames` new frames,
// planar), advancing the phase, and writes the n-th frame at left[n × stride] and
// right[n × stride], at most `room` of them.
struct Block {
  std::size_t end;   // one past the newest window frame consumed
  std::size_t made;  // output frames written
};
template <class Phase>
[[gnu::always_inline]] inline Block sinc_run(const Sinc& s, const float* L, const float* R, std::size_t frames,
                                             Phase& phase, float* left, float* right, std::size_t stride,
                                             std::size_t room) {
  // Four frames at a time: where each reads and with which weights, then their taps, which
  // do not wait on one another.
  std::size_t end = Sinc::TAPS;
  const std::size_t last = Sinc::TAPS + frames;
  std::size_t n = 0;
  bool more = true;
  while (more) {
    Taps t[4];
    int k = 0;
#pragma GCC unroll 4
    for (; k < 4; ++k) {
      // The input is used up; out of room only when the step is no step (0, not a number).
      if (!phase.take(end, last) || n + k == room) {
        more = false;
        break;
      }
      t[k].row = phase.row(t[k].frac);
      t[k].at = end - Sinc::TAPS;
      phase.advance();
    }
    if (k == 4) {
      sinc_tap4(s, t, L, R, left + n * stride, right + n * stride, stride);
    } else {
      for (int i = 0; i < k; ++i) {
        const Frame y = sinc_tap(s.table[t[i].row].data(), s.diff[t[i].row].data(), t[i].frac, L + t[i].at, R + t[i].at);
        left[(n + i) * stride] = y.left;
        right[(n + i) * stride] = y.right;
      }
    }
    n += static_cast<std::size_t>(k);
  }
  return {end, n};
}

__attribute__((target_clones("avx2", "default"))) Block sinc_block(const Sinc& s, const float* L, const float* R,
                                                                   std::size_t frames, double& phase_io, float* left,
                                                                   float* right, std::size_t stride,
                                                                   std::size_t room) {
  if (std::int64_t units; GridPhase::fits(phase_io, s.step, units)) {
    GridPhase p{units, static_cast<std::int64_t>(std::ldexp(s.step, 53))};
    const Block b = sinc_run(s, L, R, frames, p, left, right, stride, room);
    phase_io = p.value();
    return b;
  }
  FloatPhase p{phase_io, s.step};
  const Block b = sinc_run(s, L, R, frames, p, left, right, stride, room);
  phase_io = p.value();
  return b;
}
#pragma GCC diagnostic pop

}  // namespace

Frame Sinc::interpolate() {
  alignas(32) float l[TAPS], r[TAPS];
  for (unsigned k = 0; k < TAPS; ++k) {
    const auto& h = history[(index + k) % TAPS];
    l[k] = h[0];
    r[k] = h[1];
  }
  float frac;
  const unsigned row = sinc_row(phase, frac);
  const Frame y = sinc_tap(table[row].data(), diff[row].data(), frac, l, r);
  phase += step;
  return y;
}

std::size_t Sinc::window(const float* in, std::size_t frames) {
  // A contiguous planar window (the history, oldest first, then the block) lets each output
  // read its taps straight from memory.
  wl_.resize(TAPS + frames);
  wr_.resize(TAPS + frames);
  for (unsigned k = 0; k < TAPS; ++k) {
    const auto& h = history[(index + k) % TAPS];
    wl_[k] = h[0];
    wr_[k] = h[1];
  }
  for (std::size_t i = 0; i < frames; ++i) {
    wl_[TAPS + i] = in[2 * i];
    wr_[TAPS + i] = in[2 * i + 1];
  }
  return most_outputs(frames, step);
}

void Sinc::keep_history(std::size_t end) {
  for (unsigned k = 0; k < TAPS; ++k) history[k] = {wl_[end - TAPS + k], wr_[end - TAPS + k]};
  index = 0;
}

void Sinc::process(const float* in, std::size_t frames, std::vector<float>& out) {
  const std::size_t room = window(in, frames);
  const std::size_t at = out.size();
  out.resize(at + 2 * room);
  const Block b = sinc_block(*this, wl_.data(), wr_.data(), frames, phase, out.data() + at, out.data() + at + 1, 2, room);
  out.resize(at + 2 * b.made);
  keep_history(b.end);
}

void Sinc::process(const float* in, std::size_t frames, std::vector<float>& left, std::vector<float>& right) {
  const std::size_t room = window(in, frames);
  const std::size_t at = left.size();
  left.resize(at + room);
  right.resize(at + room);
  const Block b = sinc_block(*this, wl_.data(), wr_.data(), frames, phase, left.data() + at, right.data() + at, 1, room);
  left.resize(at + b.made);
  right.resize(at + b.made);
  keep_history(b.end);
}

}  // namespace audio::chain
