// The spectrum along the bottom of the full-screen player: the newest 4,096 samples of the
// output, windowed and transformed, smoothed over frames and averaged into logarithmic bands
// from 50 Hz up, drawn as one mesh of bars in the theme's primary colour that rise at once and
// fall slowly.
#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

#include "ui/fullscreen.hpp"
#include "ui/kit/color.hpp"

namespace ui::fullscreen {

namespace {

// The transform of a real signal mirrors itself in its upper half, so only the lower 2,048 bins
// are kept. At 48,000 Hz one bin covers 48000 / 4096, about 11.7 Hz.
constexpr std::size_t kN = 4096, kBins = 2048;

// In-place iterative radix-2 transform.
void fft(std::vector<float>& re, std::vector<float>& im) {
  // Both arrays must share one power-of-two length; the halving of bit and the doubling of len
  // rely on it.
  const std::size_t n = re.size();
  // Puts the elements in bit-reversed order, j counting from the top bit down: for n = 8, i = 1,
  // 2, 3 meets j = 4, 2, 6. The test i < j swaps a pair once and not back again.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * M_PI / static_cast<double>(len);
    const double wr = std::cos(ang), wi = std::sin(ang);
    for (std::size_t i = 0; i < n; i += len) {
      double cr = 1, ci = 0;
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::size_t a = i + k, b = i + k + len / 2;
        const double xr = re[b] * cr - im[b] * ci, xi = re[b] * ci + im[b] * cr;
        // The b half is written first because it still needs the old values of the a half.
        re[b] = static_cast<float>(re[a] - xr);
        im[b] = static_cast<float>(im[a] - xi);
        re[a] = static_cast<float>(re[a] + xr);
        im[a] = static_cast<float>(im[a] + xi);
        const double t = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = t;
      }
    }
  }
}

}  // namespace

std::size_t bar_count(float width, float ppp) {
  return static_cast<std::size_t>(std::clamp(std::lround(width * ppp / 22), 24l, 96l));
}

void analyse(const std::vector<float>& samples, std::uint32_t rate, std::vector<float>& spectrum,
             std::vector<float>& bars, std::size_t n) {
  // A short or empty input sits at the end behind zeros, so it reads as silence and the bars sink
  // instead of freezing.
  std::vector<float> re(kN, 0.0f), im(kN, 0.0f);
  const std::size_t m = std::min(samples.size(), kN);
  std::copy(samples.end() - static_cast<std::ptrdiff_t>(m), samples.end(), re.end() - static_cast<std::ptrdiff_t>(m));
  for (std::size_t i = 0; i < kN; ++i) {
    const double t = 2 * M_PI * static_cast<double>(i) / kN;
    re[i] *= static_cast<float>(0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2 * t));
  }
  fft(re, im);
  // The resize keeps the last call's values, which the loop blends with 22% of the new magnitude;
  // the caller must hand the same vector back each frame.
  spectrum.resize(kBins, 0.0f);
  for (std::size_t k = 0; k < kBins; ++k)
    spectrum[k] = 0.78f * spectrum[k] + 0.22f * std::sqrt(re[k] * re[k] + im[k] * im[k]) / static_cast<float>(kN);

  const double nyq = std::max<double>(rate, 1) / 2;
  const double top = std::min(nyq, 16000.0);
  if (bars.size() != n) bars.assign(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    // Band edges grow by a constant ratio. With 87 bars up to 16,000 Hz the first band runs from
    // 50 to about 53.4 Hz, bins 4.27 to 4.56, which become the single bin 4.
    const double f_lo = 50 * std::pow(top / 50, static_cast<double>(i) / static_cast<double>(n));
    const double f_hi = 50 * std::pow(top / 50, static_cast<double>(i + 1) / static_cast<double>(n));
    const auto lo = static_cast<std::size_t>(std::clamp(std::trunc(f_lo / nyq * kBins), 0.0, double(kBins - 1)));
    auto hi = static_cast<std::size_t>(std::clamp(std::ceil(f_hi / nyq * kBins), 0.0, double(kBins)));
    // At least one bin per band keeps the average below from dividing by zero.
    if (hi <= lo) hi = lo + 1;
    // Levels are averaged in decibels: -100 dB maps to 0 and -30 dB to 1, so a magnitude of 0.001
    // (-60 dB) gives 40 / 70, about 0.57. The 1e-9 floor keeps the logarithm finite.
    float sum = 0;
    for (std::size_t k = lo; k < hi; ++k)
      sum += std::clamp((20 * std::log10(std::max(spectrum[k], 1e-9f)) + 100) / 70, 0.0f, 1.0f);
    const float level = sum / static_cast<float>(hi - lo);
    bars[i] = level > bars[i] ? level : 0.9f * bars[i] + 0.1f * level;
  }
}

void spectrum(Ui& ui, app::App& app, const Painter& painter, Rect r) {
  const float ppp = ui.ctx().pixels_per_point();
  const std::size_t n = bar_count(r.width(), ppp);
  // The smoothing state is moved out for the call and moved back after drawing; a return in
  // between would lose it.
  std::vector<float> spec = std::move(app.chrome.viz_spectrum), bars = std::move(app.chrome.viz_bars);
  std::vector<float> samples;
  std::uint32_t rate = 48000;
  if (audio::viz::Tap* tap = app.engine ? app.engine->tap() : nullptr) {
    if (!tap->muted.load(std::memory_order_relaxed)) {
      // The lock covers the copy alone, and the transform works on that copy.
      std::lock_guard<std::mutex> g(tap->mu);
      samples = tap->samples;
      rate = tap->rate;
    } else {
      std::lock_guard<std::mutex> g(tap->mu);
      rate = tap->rate;
    }
  }
  analyse(samples, rate, spec, bars, n);

  const float step = r.width() / static_cast<float>(n);
  const float inset = std::max(0.28f * step, 2 / ppp) / 2;
  const float M = 0.18f * r.height(), y1 = r.max.y, minimum = 2 / ppp;
  const Color base = app.appearance.palette.primary;
  Mesh mesh;
  mesh.vertices.reserve(6 * n);
  mesh.indices.reserve(12 * n);
  bool moving = false;
  for (std::size_t i = 0; i < n; ++i) {
    moving = moving || bars[i] > 0.01f;
    const float f = std::max(std::clamp(std::pow(bars[i], 1.8f), 0.0f, 1.0f) * M, minimum) / std::max(M, 1e-6f);
    const float xa = r.min.x + static_cast<float>(i) * step + inset, xb = r.min.x + static_cast<float>(i + 1) * step - inset;
    // The middle row stops at 55% of the full height. For a shorter bar it coincides with the top
    // row, and the upper quad has no area.
    const float fm = std::min(f, 0.55f);
    // The opacity falls with height; above 55% a second factor runs from 1 down to 0 at full
    // height, so the two slopes meet without a step.
    float top_a = 0.75f * (0.5f - 0.47f * f);
    if (f >= 0.55f) top_a *= (1 - f) / 0.45f;
    const Color cb = kit::fade(base, 0.375f), cm = kit::fade(base, 0.75f * (0.5f - 0.47f * fm)), ct = kit::fade(base, top_a);
    const auto k = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({{xa, y1}, {0, 0}, cb});
    mesh.vertices.push_back({{xb, y1}, {0, 0}, cb});
    mesh.vertices.push_back({{xa, y1 - fm * M}, {0, 0}, cm});
    mesh.vertices.push_back({{xb, y1 - fm * M}, {0, 0}, cm});
    mesh.vertices.push_back({{xa, y1 - f * M}, {0, 0}, ct});
    mesh.vertices.push_back({{xb, y1 - f * M}, {0, 0}, ct});
    mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + 3, k, k + 3, k + 2, k + 2, k + 3, k + 5, k + 2, k + 5, k + 4});
  }
  painter.mesh(mesh);
  app.chrome.viz_spectrum = std::move(spec);
  app.chrome.viz_bars = std::move(bars);
  // The bars' own rate while they move, never as fast as the window can draw.
  if (moving) ui.ctx().request_repaint_after(1.0 / 60);
}

}  // namespace ui::fullscreen
