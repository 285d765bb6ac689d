/*
 * Works out a track's waveform, gain, tempo, bar anchor and key from its mono samples. The
 * waveform and the gain read the samples at full rate; the rest works on a shortened, slower copy
 * from decimate. From that copy onsets makes two curves of how strongly sound sets in, frame by
 * frame; tempo finds the beat period in them, and anchor then needs that tempo to place the bar.
 * The key comes straight from the copy's spectrum. Nothing is kept between calls.
 */
#include "dj/engine/analysis.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "base/saturate.hpp"
#include "base/strictjson.hpp"

namespace dj::analysis {

namespace {

constexpr double kPi = std::numbers::pi;

// Float-to-count conversions saturate: negative or NaN gives 0.
std::size_t count_of(double v) { return om::saturate_u64(v); }
std::size_t floor_count(double v) { return count_of(std::floor(v)); }
std::size_t ceil_count(double v) { return count_of(std::ceil(v)); }
std::size_t round_count(double v) { return count_of(std::round(v)); }

// Stays in 0 to 1 for negative input too: -0.25 gives 0.75.
double frac(double v) { return v - std::floor(v); }

// Compares before adding, since a saturated count may already be the largest value and would wrap
// round to a small one.
std::size_t sat_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Total order on doubles (as the bit patterns sort), for sorting energies.
int64_t total_key(double v) {
  int64_t i;
  std::memcpy(&i, &v, sizeof i);
  // For a negative number the mask flips every bit but the sign, so larger magnitudes sort lower;
  // positive numbers are unchanged. NaN gets a fixed place too, which std::sort needs for a
  // consistent order.
  return i ^ static_cast<int64_t>(static_cast<uint64_t>(i >> 63) >> 1);
}

// The periodic form, dividing by n and not n - 1: it starts at 0 and reaches 1 at n / 2.
std::vector<float> hann(std::size_t n) {
  std::vector<float> w(n);
  for (std::size_t i = 0; i < n; ++i)
    w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / n));
  return w;
}

// Weights by semitones above the tonic, index 0 being the tonic itself. key turns its chroma to
// line up with them.
constexpr double kMajor[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr double kMinor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

Waveform waveform(std::span<const float> x, double rate) {
  Waveform w;
  w.fps = 150.0;
  const std::size_t len = x.size();
  const double s = rate / 150.0;
  // Rounded up to keep a part-filled last column: at 44100 a column is 294 samples, so 1000
  // samples make 4.
  const std::size_t frames = len == 0 ? 0 : ceil_count(static_cast<double>(len) / s);
  std::vector<float> lo(frames, 0.f), mi(frames, 0.f), hi(frames, 0.f), pk(frames, 0.f);
  const float c1 = static_cast<float>(1.0 - std::exp(-2.0 * kPi * 220.0 / rate));
  const float c2 = static_cast<float>(1.0 - std::exp(-2.0 * kPi * 2600.0 / rate));
  // The filter state runs on across columns; starting afresh in each would put a false jump at its
  // edge.
  float a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    // Both bounds come from the index and not from a running sum, so a fractional s does not drift
    // and each column starts where the one before ended.
    const std::size_t from = std::min(floor_count(static_cast<double>(i) * s), len);
    const std::size_t to = std::min(floor_count(static_cast<double>(i + 1) * s), len);
    float ml = 0, mm = 0, mh = 0, mp = 0;
    for (std::size_t k = from; k < to; ++k) {
      const float v = x[k];
      a1 += c1 * (v - a1);
      // Two one-pole low-passes in a row per corner. a2 is the part below about 220 Hz, b2 the
      // part below about 2600 Hz; the middle band is their difference and the high band is what b2
      // leaves.
      a2 += c1 * (a1 - a2);
      b1 += c2 * (v - b1);
      b2 += c2 * (b1 - b2);
      ml = std::max(ml, std::fabs(a2));
      mm = std::max(mm, std::fabs(b2 - a2));
      mh = std::max(mh, std::fabs(v - b2));
      mp = std::max(mp, std::fabs(v));
    }
    lo[i] = ml;
    mi[i] = mm;
    hi[i] = mh;
    pk[i] = mp;
  }
  // The floor keeps silence from dividing by zero. All four curves share this one peak, so their
  // heights can be compared.
  float p = 1e-6f;
  for (float v : pk) p = std::max(p, v);
  auto bytes = [p](const std::vector<float>& band) {
    std::vector<std::uint8_t> out(band.size());
    for (std::size_t i = 0; i < band.size(); ++i) {
      // The square root lifts quiet parts: a quarter of the peak becomes 128, not 64. A band can
      // exceed the peak, as it is a difference of filtered signals, so the clamp is needed before
      // the cast.
      const float b = std::round(std::sqrt(band[i] / p) * 255.f);
      out[i] = static_cast<std::uint8_t>(std::clamp(b, 0.f, 255.f));
    }
    return out;
  };
  w.low = bytes(lo);
  w.mid = bytes(mi);
  w.high = bytes(hi);
  w.peak = bytes(pk);
  return w;
}

struct Decimated {
  std::vector<float> x;
  double rate = 0;
};

Decimated decimate(std::span<const float> x, double rate) {
  // Only the first 720 seconds go into tempo, anchor and key.
  const std::size_t n = std::min(floor_count(720.0 * rate), x.size());
  // 44100 gives 4 and exactly 11025; 48000 also gives 4 but 12000. Later steps must therefore use
  // the rate stored here. Averaging each group also damps the highs that would otherwise fold
  // back.
  const std::size_t d = std::max<std::size_t>(round_count(rate / 11025.0), 1);
  Decimated out;
  out.rate = rate / static_cast<double>(d);
  const std::size_t m = n / d;
  out.x.resize(m);
  const float fd = static_cast<float>(d);
  for (std::size_t i = 0; i < m; ++i) {
    float sum = 0;
    for (std::size_t k = 0; k < d; ++k) sum += x[i * d + k];
    out.x[i] = sum / fd;
  }
  return out;
}

// Positive part of each value above the mean of a 32-frame window around it.
std::vector<float> remove_local_mean(const std::vector<float>& e) {
  std::vector<float> out(e.size(), 0.f);
  double s = 0;
  for (std::size_t a = 0; a < e.size(); ++a) {
    s += e[a];
    if (a >= 32) s -= e[a - 32];
    // At step a the sum covers a - 31 to a, so the value judged has 15 frames before it and 16
    // after. The last 16 entries stay 0, and so does everything for input of 16 frames or fewer.
    if (a >= 16) out[a - 16] = std::max(static_cast<float>(e[a - 16] - s / 32.0), 0.f);
  }
  return out;
}

Onsets onsets(const Decimated& dec) {
  constexpr std::size_t kN = 1024, kHop = 128;
  const std::size_t m = dec.x.size();
  const double r = dec.rate;
  Onsets o;
  o.fps = r / kHop;
  // Frame 0 stands for the middle of its 1024-sample window; anchor adds this to get back to track
  // time.
  o.t0 = 512.0 / r;
  const std::size_t nf = m >= kN + 1 ? (m - kN) / kHop : 0;
  // Too short for a frame: the curves stay empty, which analyse checks for.
  if (nf == 0) return o;
  const std::size_t kb = std::min<std::size_t>(round_count(6000.0 / r * kN), kN / 2);
  // At 11025 this is bin 14, so the low curve covers roughly the lowest 150 Hz.
  const std::size_t kl = std::max<std::size_t>(round_count(150.0 / r * kN), 2);
  const std::vector<float> w = hann(kN);
  Fft fft(kN);
  std::vector<float> prev(kN / 2 + 1, 0.f);
  std::vector<float> full(nf), low(nf);
  for (std::size_t f = 0; f < nf; ++f) {
    const float* src = dec.x.data() + f * kHop;
    for (std::size_t i = 0; i < kN; ++i) {
      fft.re[i] = src[i] * w[i];
      fft.im[i] = 0.f;
    }
    fft.run();
    double ff = 0, fl = 0;
    for (std::size_t k = 1; k < kb; ++k) {
      const float mag = std::sqrt(fft.re[k] * fft.re[k] + fft.im[k] * fft.im[k]);
      // On a log scale a rise counts by its ratio, so quiet and loud passages weigh more alike.
      const float g = std::log(1.f + 100.f * mag);
      const float diff = g - prev[k];
      // Only rises count; a note fading away adds nothing.
      if (diff > 0) {
        ff += diff;
        if (k <= kl) fl += diff;
      }
      prev[k] = g;
    }
    full[f] = static_cast<float>(ff);
    low[f] = static_cast<float>(fl);
  }
  o.full = remove_local_mean(full);
  o.low = remove_local_mean(low);
  return o;
}

// Share of the onset energy that falls in the three histogram bins around the strongest
// phase, for a beat period of 60 / bpm seconds.
double concentration(const std::vector<float>& o, const std::vector<std::size_t>& nonzero, double fps,
                     double bpm) {
  const double t = 60.0 / bpm;
  double h[48] = {};
  for (std::size_t i : nonzero) {
    // Folds time onto one beat: at 120 bpm an onset at 1.6 s is 3.2 beats in, phase 0.2, bin 9.
    const std::size_t bin = floor_count(frac((static_cast<double>(i) / fps) / t) * 48.0) % 48;
    h[bin] += o[i];
  }
  std::size_t j = 0;
  double best = 0, sum = 0;
  for (std::size_t b = 0; b < 48; ++b) {
    sum += h[b];
    if (h[b] > best) {
      best = h[b];
      j = b;
    }
  }
  // The neighbours wrap round, as phase 0 and 1 are the same point. The small term avoids 0 / 0
  // without onsets.
  return (h[j] + h[(j + 47) % 48] + h[(j + 1) % 48]) / (sum + 1e-9);
}

// Unrounded tempo, 0 when none was found.
double tempo(const Onsets& on, double bpm_min, double bpm_max) {
  const std::vector<float>& o = on.full;
  const std::size_t nf = o.size();
  const double fps = on.fps;
  // Lags are beat lengths in frames: at 86.13 frames a second, 120 bpm is about 43. The fastest
  // tempo gives the shortest lag.
  const std::size_t lag_min = floor_count(60.0 * fps / bpm_max);
  const std::size_t lag_max = ceil_count(60.0 * fps / bpm_min);
  const std::size_t first = std::max<std::size_t>(lag_min, 1);
  if (first > lag_max) return 0;
  // Lags past 2·nf score exactly 0 and can never replace an earlier lag: bound the table and
  // the candidate loop there so an extreme lowest tempo costs nothing.
  const std::size_t last = std::min(lag_max, std::max(first, 2 * nf + 4));
  const std::size_t table = std::min(lag_max, last * 2 + 4) + 2;
  const std::size_t table_end = sat_add(lag_max, 2);  // the length the full table would have
  std::vector<double> a(table, 0.0);
  auto at = [&](std::size_t i) { return i < a.size() ? a[i] : 0.0; };
  // One lag more on either side than the search needs, for the parabola through the best lag's
  // neighbours.
  const std::size_t from = std::max<std::size_t>(lag_min > 0 ? lag_min - 1 : 0, 1);
  // nf must be above 0 or nf - 1 wraps; analyse calls this only then.
  const std::size_t to = std::min({nf - 1, sat_add(lag_max, 1), table - 1});
  for (std::size_t lag = from; lag <= to; ++lag) {
    double sum = 0;
    for (std::size_t i = 0; i + lag < nf; ++i) sum += o[i] * o[i + lag];
    // Divided by the number of pairs, so long lags with fewer pairs are not marked down.
    a[lag] = sum / static_cast<double>(nf - lag);
  }
  double best = -std::numeric_limits<double>::infinity();
  std::size_t best_l = 0;
  for (std::size_t l = first; l <= last; ++l) {
    const double b = 60.0 * fps / static_cast<double>(l);
    // A bell curve over octaves, highest at 122 bpm: half and double that, 61 and 244, both weigh
    // about 0.54.
    const double z = std::log2(b / 122.0) / 0.9;
    const double p = std::exp(-0.5 * z * z);
    const double h = 2 * l < table_end ? 0.5 * at(2 * l) : 0.0;
    // A true beat also repeats at twice its lag, and often at half: lag 43 adds half of lag 86 and
    // a quarter of lag 22.
    const double score = p * (at(l) + h + 0.25 * at(round_count(static_cast<double>(l) * 0.5)));
    if (score > best) {
      best = score;
      best_l = l;
    }
  }
  if (best_l == 0) return 0;
  const double y0 = at(best_l - 1), y1 = at(best_l), y2 = at(best_l + 1);
  const double q = y0 - 2 * y1 + y2;
  // Vertex of a parabola through the three points, at most half a lag away: heights 2, 4, 3 give
  // +0.17, turning lag 43 from 120.18 into 119.72 bpm.
  const double delta = q == 0 ? 0.0 : std::clamp(0.5 * (y0 - y2) / q, -0.5, 0.5);
  const double b0 = 60.0 * fps / (static_cast<double>(best_l) + delta);

  std::vector<std::size_t> nonzero;
  // The search below folds the curve hundreds of times, so the zeros are skipped once here.
  for (std::size_t i = 0; i < nf; ++i)
    if (o[i] != 0) nonzero.push_back(i);
  double best_b = b0, best_k = -1;
  const double top = 1.015 * b0;
  // Within 1.5 % of the estimate: around 120 bpm that is 118.2 to 121.8, about 360 tries.
  for (double x = 0.985 * b0; x <= top; x += 0.01) {
    const double k = concentration(o, nonzero, fps, x);
    if (k > best_k) {
      best_k = k;
      best_b = x;
    }
  }
  const double c = best_k >= 0 ? best_k : concentration(o, nonzero, fps, best_b);
  auto snap = [&](double cand) {
    const double dist = std::fabs(cand - best_b);
    if (!(dist < 0.12)) return false;
    // A rounder tempo may fold a little worse and still win: 85 % will do within 0.06 bpm, 97 % is
    // needed beyond. With 127.95 found, 128 needs 85 %.
    const double f = dist < 0.06 ? 0.85 : 0.97;
    return concentration(o, nonzero, fps, cand) >= f * c;
  };
  const double whole = std::round(best_b);
  // Whole numbers are tried before halves, so they win when both would pass.
  if (snap(whole)) return whole;
  const double half = std::round(2 * best_b) / 2;
  if (snap(half)) return half;
  return best_b;
}

// Returns the time in seconds of a bar's first beat, from 0 up to one bar of four beats. The beat
// phase is found first, then which of the four beats starts the bar.
double anchor(const Onsets& on, double bpm) {
  const std::size_t nf = on.full.size();
  const double fps = on.fps;
  const double t = 60.0 / bpm;
  double sf = 0, sl = 0;
  for (std::size_t i = 0; i < nf; ++i) {
    sf += on.full[i];
    sl += on.low[i];
  }
  // Each curve is divided by its own mean so that the weight of 3 on the low one means the same
  // for any track.
  const double m1 = (1e-9 + sf) / static_cast<double>(nf);
  const double m2 = (1e-9 + sl) / static_cast<double>(nf);
  double h[96] = {};
  for (std::size_t i = 0; i < nf; ++i) {
    const double v = on.full[i] / m1 + 3.0 * on.low[i] / m2;
    if (v == 0) continue;
    h[floor_count(frac((static_cast<double>(i) / fps) / t) * 96.0) % 96] += v;
  }
  std::size_t best_j = 0;
  double best = h[0] + h[1];
  for (std::size_t j = 1; j < 96; ++j) {
    // Pairs of bins, so a beat lying on a bin edge is not split; phi below is the edge between the
    // two, 11/96 for bins 10 and 11.
    const double s = h[j] + h[(j + 1) % 96];
    if (s > best) {
      best = s;
      best_j = j;
    }
  }
  const double phi = static_cast<double>(best_j + 1) / 96.0;
  const double a0 = phi * t + on.t0 + 0.028;
  const double dur = static_cast<double>(nf) / fps;
  std::size_t best_k = 0;
  double best_s = -1;
  for (std::size_t k = 0; k < 4; ++k) {
    double s = 0;
    for (std::size_t m = 0;; ++m) {
      const double at = a0 + static_cast<double>(k) * t + static_cast<double>(m) * 4.0 * t;
      if (!(at < dur)) break;
      const std::size_t f = round_count((at - on.t0) * fps);
      // Rounding can reach one past the last frame.
      if (f >= nf) continue;
      s += on.low[f];
      if (f > 0) s += 0.5 * on.low[f - 1];
      if (f + 1 < nf) s += 0.5 * on.low[f + 1];
    }
    if (s > best_s) {
      best_s = s;
      best_k = k;
    }
  }
  // Brought back into the first bar: with 0.5 s beats, 2.1 s becomes 0.1 s.
  return std::fmod(a0 + static_cast<double>(best_k) * t, 4.0 * t);
}

// Returns 0 to 11 for major and 12 to 23 for minor, counted up from C, or -1 when no key stands
// out; A minor is 21.
int32_t key(const Decimated& dec) {
  constexpr std::size_t kN = 8192, kHop = 4096;
  const std::size_t m = dec.x.size();
  if (m < kN + 1) return -1;
  const double r = dec.rate;
  const std::size_t k_lo = ceil_count(55.0 / r * kN);
  // Kept below the last bin, as the peak test reads mag[k + 1].
  const std::size_t k_hi = std::min<std::size_t>(floor_count(1760.0 / r * kN), kN / 2 - 1);
  std::vector<int> pc(kN / 2 + 1, 0);
  for (std::size_t k = std::max<std::size_t>(k_lo, 1); k <= k_hi; ++k) {
    const double freq = static_cast<double>(k) * r / kN;
    const long note = std::lround(12.0 * std::log2(freq / 440.0) + 69.0);
    // Note 69 is A at 440 Hz and 69 % 12 is 9, so class 0 is C.
    pc[k] = static_cast<int>(((note % 12) + 12) % 12);
  }
  const std::size_t count = (m - kN) / kHop;
  // Spreads the work over a long track: 1000 frames give step 2, so 500 are read.
  const std::size_t step = std::max<std::size_t>(count / 400, 1);
  const std::vector<float> w = hann(kN);
  Fft fft(kN);
  std::vector<float> mag(kN / 2 + 1);
  double chroma[12] = {};
  for (std::size_t j = 0; j < count; j += step) {
    const float* src = dec.x.data() + j * kHop;
    for (std::size_t i = 0; i < kN; ++i) {
      fft.re[i] = src[i] * w[i];
      fft.im[i] = 0.f;
    }
    fft.run();
    const std::size_t lo = std::max<std::size_t>(k_lo, 1);
    for (std::size_t k = lo - 1; k <= k_hi + 1; ++k)
      mag[k] = std::sqrt(fft.re[k] * fft.re[k] + fft.im[k] * fft.im[k]);
    double frame[12] = {};
    double total = 0;
    for (std::size_t k = lo; k <= k_hi; ++k) {
      // Only spectral peaks count, not their slopes. With > on one side and >= on the other, two
      // equal bins count once.
      if (mag[k] > mag[k - 1] && mag[k] >= mag[k + 1]) {
        frame[pc[k]] += mag[k];
        total += mag[k];
      }
    }
    // Each frame adds a total of 1, so loud passages do not outweigh quiet ones; a frame without
    // peaks is skipped.
    if (total > 0)
      for (int i = 0; i < 12; ++i) chroma[i] += frame[i] / total;
  }
  double best = -std::numeric_limits<double>::infinity();
  int32_t best_key = -1;
  for (int t = 0; t < 12; ++t) {
    double rot[12];
    // Puts class t at index 0, where the profiles have their tonic.
    for (int i = 0; i < 12; ++i) rot[i] = chroma[(i + t) % 12];
    const double cm = corr(rot, kMajor);
    if (cm > best) {
      best = cm;
      best_key = t;
    }
    const double cn = corr(rot, kMinor);
    if (cn > best) {
      best = cn;
      best_key = t + 12;
    }
  }
  return best > 0.2 ? best_key : -1;
}

}  // namespace

// The size must be a power of two, since its trailing zeros give the number of index bits. For
// size 8, index 3 (011) maps to 6 (110).
Fft::Fft(std::size_t size) : n(size), rev(size), cos_tab(size / 2), sin_tab(size / 2), re(size, 0.f), im(size, 0.f) {
  const int bits = n == 0 ? 0 : std::countr_zero(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t r = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (std::size_t{1} << b)) r |= std::size_t{1} << (bits - 1 - b);
    rev[i] = r;
  }
  for (std::size_t k = 0; k < n / 2; ++k) {
    const double a = -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
    cos_tab[k] = static_cast<float>(std::cos(a));
    sin_tab[k] = static_cast<float>(std::sin(a));
  }
  // Copies each stage's factors one after another, so run reads them straight through; size 8
  // stores 1 + 2 + 4 = 7.
  for (std::size_t size2 = 2; size2 <= n && n >= 2; size2 *= 2) {
    const std::size_t stride = n / size2;
    for (std::size_t i = 0; i < size2 / 2; ++i) {
      stage_cos_.push_back(cos_tab[i * stride]);
      stage_sin_.push_back(sin_tab[i * stride]);
    }
  }
}

// Works in place on re and im without scaling, so a caller has to refill both, zeros in im
// included, before each run.
void Fft::run() {
  if (n < 2) return;
  float* xr = re.data();
  float* xi = im.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = rev[i];
    // Swaps each pair once; without the test the second visit would undo the first.
    if (i < j) {
      std::swap(xr[i], xr[j]);
      std::swap(xi[i], xi[j]);
    }
  }
  const float* wc = stage_cos_.data();
  const float* ws = stage_sin_.data();
  for (std::size_t size = 2; size <= n; size *= 2) {
    const std::size_t half = size / 2;
    for (std::size_t start = 0; start < n; start += size) {
      float* lr = xr + start;
      float* li = xi + start;
      float* ur = lr + half;
      float* ui = li + half;
      for (std::size_t i = 0; i < half; ++i) {
        const float tr = ur[i] * wc[i] - ui[i] * ws[i];
        const float ti = ur[i] * ws[i] + ui[i] * wc[i];
        // The upper half is written first, because it needs lr and li before they change.
        ur[i] = lr[i] - tr;
        ui[i] = li[i] - ti;
        lr[i] = lr[i] + tr;
        li[i] = li[i] + ti;
      }
    }
    // On to the next stage's factors, in the order the constructor stored them.
    wc += half;
    ws += half;
  }
}

double corr(const double (&a)[12], const double (&b)[12]) {
  double ma = 0, mb = 0;
  for (int i = 0; i < 12; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= 12;
  mb /= 12;
  double sab = 0, saa = 0, sbb = 0;
  for (int i = 0; i < 12; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  // Between -1 and 1; the small term makes a flat input give 0 instead of dividing by zero.
  return sab / std::sqrt(saa * sbb + 1e-12);
}

// Returns a gain in dB, not a level: quieter tracks get more. Anything shorter than one 0.4 s
// block gives 0.
double loudness(std::span<const float> x, double rate) {
  const std::size_t n = floor_count(0.4 * rate);
  if (n == 0 || n > x.size()) return 0;
  std::vector<double> energies;
  for (std::size_t k = 0; (k + 1) * n <= x.size(); ++k) {
    double sum = 0;
    // Every second sample is enough for the energy, hence the half in the divisor.
    for (std::size_t i = k * n; i < (k + 1) * n; i += 2) sum += x[i] * x[i];
    energies.push_back(sum / (static_cast<double>(n) * 0.5));
  }
  std::sort(energies.begin(), energies.end(),
            [](double a, double b) { return total_key(a) > total_key(b); });
  // Only the louder half of the blocks is averaged, so quiet intros and breaks do not push the
  // gain up.
  const std::size_t loud = std::max<std::size_t>(energies.size() / 2, 1);
  double mean = 0;
  for (std::size_t i = 0; i < loud; ++i) mean += energies[i];
  mean /= static_cast<double>(loud);
  // A mean energy of 0.01 gives 20 - 13 = 7 dB; silence would give 107 and is held at 12.
  return std::clamp(-10.0 * std::log10(mean + 1e-12) - 13.0, -12.0, 12.0);
}

Analysis analyse(std::span<const float> mono, double rate, double bpm_min, double bpm_max) {
  Analysis out;
  out.wave = waveform(mono, rate);
  out.gain_db = loudness(mono, rate);
  const Decimated dec = decimate(mono, rate);
  const Onsets on = onsets(dec);
  const std::size_t nf = on.full.size();
  // Under eight seconds of onset frames no tempo is tried, and bpm and anchor keep their defaults.
  if (nf > 0 && static_cast<double>(nf) >= 8.0 * on.fps) {
    const double bpm = tempo(on, bpm_min, bpm_max);
    if (bpm > 0) {
      out.bpm = std::round(bpm * 100.0) / 100.0;
      // Uses the unrounded tempo, while the stored one has two decimals.
      out.anchor = anchor(on, bpm);
    }
  }
  out.key = key(dec);
  return out;
}

std::string to_json(const Waveform& w) {
  // The ordered type writes the keys in the order they are set here; the bytes become arrays of
  // numbers.
  nlohmann::ordered_json j;
  j["fps"] = w.fps;
  j["low"] = w.low;
  j["mid"] = w.mid;
  j["high"] = w.high;
  j["peak"] = w.peak;
  return strictjson::dump_compact(j);
}

}  // namespace dj::analysis
