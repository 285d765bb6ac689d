// The DJ mode's real-time engine, in six sections:
//   Player     a deck's voice: reads, ramps, loops, slip and the grain time-stretcher
//   Effects    the eight effects and their smoothed dry, send and wet
//   Channel    a channel strip: equaliser, filters and its two effect slots
//   Mixer      one block of the mix: decks, sampler, master effects, limiter, meters
//   Recording  the record tap and the WAV file it writes
//   Output     the "dj-output" thread over the output layer
#include "dj/engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "base/applog.hpp"
#include "audio/device.hpp"
#include "base/platform.hpp"

namespace dj::engine {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Catmull-Rom read of one side at a fractional frame; silence outside the track.
float cubic(const std::vector<float>& s, double p) {
  if (!(p >= 0)) return 0;
  const double fi = std::floor(p);
  const std::size_t len = s.size();
  if (fi >= static_cast<double>(len)) return 0;
  const std::size_t i = static_cast<std::size_t>(fi);
  const float x0 = s[i];
  const float xm = i == 0 ? x0 : s[i - 1];
  const float x1 = i + 1 < len ? s[i + 1] : x0;
  const float x2 = i + 2 < len ? s[i + 2] : x1;
  const float t = static_cast<float>(p - fi);
  const float c1 = 0.5f * (x1 - xm);
  const float c2 = xm - 2.5f * x0 + 2.f * x1 - 0.5f * x2;
  const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm);
  return ((c3 * t + c2) * t + c1) * t + x0;
}

double frac(double v) { return v - std::floor(v); }

std::size_t delay_len(double seconds, double rate) {
  return static_cast<std::size_t>(std::floor(seconds * rate)) + 6;
}

constexpr FxInfo kFx[FX_TYPES] = {
    {"echo", "Écho", "Retour", 0.55f, FxInfo::Send},
    {"delay", "Delay ping-pong", "Retour", 0.45f, FxInfo::Send},
    {"filter", "Filtre LFO", "Résonance", 0.5f, FxInfo::Insert},
    {"flanger", "Flanger", "Retour", 0.6f, FxInfo::Insert},
    {"phaser", "Phaser", "Profondeur", 0.7f, FxInfo::Insert},
    {"reverb", "Réverb", "Taille", 0.5f, FxInfo::Send},
    {"gate", "Trans", "Profondeur", 1.0f, FxInfo::Insert},
    {"crush", "Bitcrush", "Intensité", 0.6f, FxInfo::Insert},
    {"brake", "Frein", "", 0.f, FxInfo::Deck},
    {"spinback", "Spinback", "", 0.f, FxInfo::Deck},
};

}  // namespace

float smooth_coef(double tau, double rate) { return static_cast<float>(1.0 - std::exp(-1.0 / (tau * rate))); }

const FxInfo& fx_info(std::uint8_t type) { return kFx[type < FX_TYPES ? type : 0]; }

double beat_multiplier(std::uint8_t index) {
  static constexpr double kMult[8] = {0.125, 0.25, 0.5, 0.75, 1, 2, 4, 8};
  return index < 8 ? kMult[index] : 1.0;
}

// ---------------------------------------------------------------------------------------------
// Player

Player::Player(double mixer_rate) : step_ratio(48000.0 / mixer_rate) {
  for (std::size_t i = 0; i < GRAIN; ++i)
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / GRAIN));
}

void Player::load(std::shared_ptr<const Pcm> p) {
  frames = p ? std::min(p->left.size(), p->right.size()) : 0;
  pcm = std::move(p);
  position = 0;
  playing = scratching = loop_on = slip = ended = end_event = false;
  scratch_target = 0;
  speed = 0;
  fade = 0;
  slip_position = 0;
  crossfade = 0;
  ramp.kind = Ramp::None;
  reset_grain();
}

void Player::reset_grain() {
  grain_position = -1;
  hop_counter = hop;
  acc_left.fill(0);
  acc_right.fill(0);
}

Frame Player::step() {
  if (!pcm) return {0, 0};
  // Speed: a scratch glides to its target, a ramp runs its course, else the tempo.
  if (scratching) {
    speed += (scratch_target * step_ratio - speed) * 0.006;
  } else {
    double v;
    if (ramp.kind != Ramp::None) {
      // A ramp of no frames would divide by zero: it is at its end speed at once.
      v = ramp.length == 0 ? ramp.end
                           : ramp.start + (ramp.end - ramp.start) * static_cast<double>(ramp.done) / ramp.length;
      ++ramp.done;
      if (ramp.done >= ramp.length) {
        if (ramp.kind == Ramp::Stop) playing = false;
        ramp.kind = Ramp::None;
      }
    } else {
      v = playing ? (reverse ? -rate : rate) : 0.0;
    }
    speed = v * step_ratio;
  }
  const double fade_target = (playing || scratching || ramp.kind != Ramp::None) ? 1.0 : 0.0;
  if (fade < fade_target)
    fade = std::min(fade + 1.0 / 96, fade_target);
  else if (fade > fade_target)
    fade = std::max(fade - 1.0 / 96, fade_target);

  Frame pair;
  const bool use_grain = !scratching && stretch && ramp.kind == Ramp::None && playing && !reverse && speed > 0;
  if (use_grain) {
    pair = grain();
  } else {
    if (grain_position >= 0) reset_grain();
    pair = direct();
  }
  if (crossfade > 0) {
    const float g = static_cast<float>(crossfade) / CROSSFADE;
    const float tl = cubic(pcm->left, tail_position), tr = cubic(pcm->right, tail_position);
    pair.left = pair.left * (1 - g) + tl * g;
    pair.right = pair.right * (1 - g) + tr * g;
    tail_position += speed;
    --crossfade;
  }
  if (playing && slip) slip_position += rate * step_ratio;
  const double last = static_cast<double>(frames) - 1;
  if (position >= last) {
    position = last;
    if (playing && !ended) ended = end_event = true;
    playing = false;
    ramp.kind = Ramp::None;
  }
  if (position < 0) position = 0;
  const float f = static_cast<float>(fade);
  return {pair.left * f, pair.right * f};
}

Frame Player::direct() {
  const Frame pair{cubic(pcm->left, position), cubic(pcm->right, position)};
  const double old = position;
  position = old + speed;
  if (loop_on) {
    const bool fwd = speed > 0 && loop_end > old && position >= loop_end;
    const bool back = speed < 0 && old >= loop_start && position < loop_start;
    if (fwd || back) {
      tail_position = position;
      crossfade = CROSSFADE;
      const double len = loop_end - loop_start;
      if (len > 1) {
        position = fwd ? loop_start + std::fmod(position - loop_start, len)
                       : loop_end - std::fmod(loop_start - position, len);
      }
    }
  }
  return pair;
}

// A position inside a grain, folded back into the loop when it runs past the loop's end.
double Player::wrap_read(double x) const {
  const double len = loop_end - loop_start;
  if (loop_on && len > 1 && x >= loop_end) return loop_start + std::fmod(x - loop_start, len);
  return x;
}

// Sum of left and right at frame x (already floored), with the loop fold; 0 outside the track.
float Player::mono_at(double x) const {
  x = std::floor(wrap_read(x));
  if (!(x >= 0 && x < static_cast<double>(frames))) return 0;
  const std::size_t i = static_cast<std::size_t>(x);
  return pcm->left[i] + pcm->right[i];
}

// Normalised correlation of the reference (energy `er`) with the 256 sparse reads from
// `o` frames off the position.
double Player::score(int o, double step, double er) const {
  double dot = 0, energy = 1e-9;
  const double at = position + o;
  const double span = 510.0 * step;
  const double whole = std::floor(position);
  const bool inside = at >= 0 && whole + o >= 0 && at + span < static_cast<double>(frames) &&
                      !(loop_on && at + span >= loop_end);
  if (inside) {
    // No fold and no bounds within the span: the reads are the grain's sparse steps from the
    // whole frame, the same for every offset.
    const float* l = pcm->left.data() + static_cast<std::size_t>(whole + o);
    const float* r = pcm->right.data() + static_cast<std::size_t>(whole + o);
    // Four running sums, so that each add need not wait for the one before.
    double d4[4] = {0, 0, 0, 0}, e4[4] = {0, 0, 0, 0};
    for (std::size_t j = 0; j < 256; j += 4) {
      for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t i = sparse[j + k];
        const double v = static_cast<double>(l[i] + r[i]);
        d4[k] += v * reference[j + k];
        e4[k] += v * v;
      }
    }
    dot = (d4[0] + d4[1]) + (d4[2] + d4[3]);
    energy += (e4[0] + e4[1]) + (e4[2] + e4[3]);
  } else {
    for (std::size_t j = 0; j < 256; ++j) {
      const double v = mono_at(std::floor(at + 2.0 * static_cast<double>(j) * step));
      dot += v * reference[j];
      energy += v * v;
    }
  }
  return dot / std::sqrt(er * energy);
}

void Player::make_grain() {
  const double step = step_ratio * pitch;
  const auto& l = pcm->left;
  const auto& r = pcm->right;
  double start = position;
  if (grain_position >= 0) {
    // Where the previous grain would continue: find the offset around the timeline position
    // whose waveform matches it best, so consecutive grains join without a phase jump.
    const double e = grain_position + static_cast<double>(hop_counter) * step;
    double er = 1e-9;
    const double part = position - std::floor(position);
    for (std::size_t j = 0; j < 256; ++j) {
      const float v = mono_at(std::floor(e + 2.0 * static_cast<double>(j) * step));
      reference[j] = v;
      er += static_cast<double>(v) * v;
      sparse[j] = static_cast<std::uint32_t>(part + 2.0 * static_cast<double>(j) * step);
    }
    int best_o = -384;
    double best = -std::numeric_limits<double>::infinity();
    for (int o = -384; o <= 384; o += 6) {
      const double s = score(o, step, er);
      if (s > best) {
        best = s;
        best_o = o;
      }
    }
    const int coarse = best_o;
    for (int d : {-5, -4, -3, -2, -1, 1, 2, 3, 4, 5}) {
      const double s = score(coarse + d, step, er);
      if (s > best) {
        best = s;
        best_o = coarse + d;
      }
    }
    start = position + best_o;
  }
  for (std::size_t k = 0; k < GRAIN; ++k) {
    const double x = wrap_read(start + static_cast<double>(k) * step);
    acc_left[k] += window[k] * cubic(l, x);
    acc_right[k] += window[k] * cubic(r, x);
  }
  std::copy_n(acc_left.begin(), HOP, out_left.begin());
  std::copy_n(acc_right.begin(), HOP, out_right.begin());
  std::copy(acc_left.begin() + HOP, acc_left.end(), acc_left.begin());
  std::copy(acc_right.begin() + HOP, acc_right.end(), acc_right.begin());
  std::fill(acc_left.begin() + HOP, acc_left.end(), 0.f);
  std::fill(acc_right.begin() + HOP, acc_right.end(), 0.f);
  grain_position = start;
  hop_counter = 0;
  const double old = position;
  position = old + speed * static_cast<double>(HOP);
  if (loop_on && loop_end > old && position >= loop_end) {
    const double len = loop_end - loop_start;
    if (len > 1) position = loop_start + std::fmod(position - loop_start, len);
    grain_position = -1;
  }
}

Frame Player::grain() {
  if (hop_counter >= hop) make_grain();
  const Frame pair{out_left[hop_counter], out_right[hop_counter]};
  ++hop_counter;
  return pair;
}

// ---------------------------------------------------------------------------------------------
// Effects

Reverb::Reverb(double rate) {
  static constexpr int kComb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr int kAllL[4] = {556, 441, 341, 225};
  static constexpr int kAllR[4] = {579, 464, 364, 248};
  auto line = [rate](int t) {
    const std::size_t d = static_cast<std::size_t>(std::floor(t * rate / 44100.0));
    return Line{dsp::Delay(d + 4), d};
  };
  for (int side = 0; side < 2; ++side) {
    for (int t : kComb) combs[side].push_back(line(t + (side ? 23 : 0)));
    for (int i = 0; i < 4; ++i) allpasses[side].push_back(line(side ? kAllR[i] : kAllL[i]));
  }
}

std::unique_ptr<FxProc> FxProc::build(std::uint8_t type, double rate) {
  using B = dsp::Biquad;
  std::unique_ptr<FxProc> built = [&]() -> std::unique_ptr<FxProc> {
    switch (type) {
      case Echo:
        return std::make_unique<FxProc>(EchoFx{dsp::Delay(delay_len(8, rate)), dsp::Delay(delay_len(8, rate)),
                                               B(B::LowPass, rate, 3800, 1.0), B(B::HighPass, rate, 160, 1.0),
                                               {0, 0}, {}, {}});
      case PingPong:
        return std::make_unique<FxProc>(
            PingPongFx{dsp::Delay(delay_len(8, rate)), dsp::Delay(delay_len(8, rate)), {}, {}, 0});
      case LfoFilter:
        return std::make_unique<FxProc>(LfoFilterFx{0, B(B::LowPass, rate, 1400, 1.0), {}});
      case Flanger:
        return std::make_unique<FxProc>(
            FlangerFx{dsp::Delay(delay_len(0.05, rate)), dsp::Delay(delay_len(0.05, rate)), 0, {0, 0}, {}, {}});
      case Phaser: {
        PhaserFx ph;
        for (int i = 0; i < 6; ++i) ph.stages.emplace_back(B::AllPass, rate, 400.0 + 380.0 * i, 0.6);
        return std::make_unique<FxProc>(std::move(ph));
      }
      case ReverbFx:
        return std::make_unique<FxProc>(ReverbProc{Reverb(rate), B(B::HighPass, rate, 220, 1.0), -1});
      case Gate:
        return std::make_unique<FxProc>(GateFx{});
      case Crush:
        return std::make_unique<FxProc>(CrushFx{});
      default:
        return nullptr;
    }
  }();
  if (built) built->rate = rate;
  return built;
}

namespace {

struct Process {
  std::uint64_t n;
  Frame x;
  double rate;

  Frame operator()(EchoFx& e) const {
    e.feedback.step();
    const double d = static_cast<double>(e.time.step()) * rate;
    float l = e.left.read(d), r = e.right.read(d);
    e.lp.process2(l, r);
    e.hp.process2(l, r);
    e.left.write(x.left + e.feedback.current * e.last[0]);
    e.right.write(x.right + e.feedback.current * e.last[1]);
    e.last[0] = l;
    e.last[1] = r;
    return {l, r};
  }

  Frame operator()(PingPongFx& p) const {
    p.feedback.step();
    const double d = static_cast<double>(p.time.step()) * rate;
    const float a = p.a.read(d);
    const float b = p.b.read(d);
    p.a.write((x.left + x.right) / 2 + p.feedback.current * p.last_b);
    p.b.write(a);
    p.last_b = b;
    return {a, b};
  }

  Frame operator()(LfoFilterFx& f) const {
    const double r = f.lfo_rate.step();
    // The sweep is only read at each refresh: the sine of the phase before this frame's
    // advance, computed then and nowhere else.
    if (n % 32 == 0) {
      f.lp.detune = 2600 * std::sin(kTwoPi * f.phase);
      f.lp.update();
    }
    f.phase = frac(f.phase + r / rate);
    float l = x.left, rr = x.right;
    f.lp.process2(l, rr);
    return {l, rr};
  }

  Frame operator()(FlangerFx& f) const {
    const double r = f.lfo_rate.step();
    f.feedback.step();
    // A sweep of a few hertz is a straight line over 32 frames: two sines per refresh, at
    // this phase and where it will be, and the frames between follow the chord.
    if (n % 32 == 0) {
      const double ahead = std::sin(kTwoPi * (f.phase + 32 * r / rate));
      f.sweep = std::sin(kTwoPi * f.phase);
      f.sweep_step = (ahead - f.sweep) / 32;
    }
    const double s = f.sweep;
    f.sweep += f.sweep_step;
    f.phase = frac(f.phase + r / rate);
    const double d = std::max(1.0, rate * (0.004 + 0.0032 * s));
    const float in[2] = {x.left, x.right};
    float out[2];
    dsp::Delay* lines[2] = {&f.left, &f.right};
    for (int side = 0; side < 2; ++side) {
      const float y = lines[side]->read(d);
      lines[side]->write(in[side] + f.feedback.current * f.last[side]);
      f.last[side] = y;
      out[side] = in[side] + y;
    }
    return {out[0], out[1]};
  }

  Frame operator()(PhaserFx& p) const {
    const double r = p.lfo_rate.step();
    const double depth = p.depth.step();
    if (n % 32 == 0) {
      const double s = std::sin(kTwoPi * p.phase);
      for (auto& st : p.stages) {
        st.detune = depth * s;
        st.update();
      }
    }
    p.phase = frac(p.phase + r / rate);
    float l = x.left, rr = x.right;
    for (auto& st : p.stages) st.process2(l, rr);
    return {x.left + l, x.right + rr};
  }

  Frame operator()(ReverbProc& p) const {
    float hl = x.left, hr = x.right;
    p.hp.process2(hl, hr);
    const float m = (hl + hr) * 0.5f * 0.015f;
    Reverb& rv = p.reverb;
    float res[2];
    for (int side = 0; side < 2; ++side) {
      float sum = 0;
      for (auto& c : rv.combs[side]) {
        const float y = c.line.tap(c.delay);
        c.store = 0.2f * c.store + 0.8f * y;
        c.line.write(m + rv.feedback * c.store);
        sum += y;
      }
      float u = sum;
      for (auto& a : rv.allpasses[side]) {
        const float v = a.line.tap(a.delay);
        a.line.write(u + 0.5f * v);
        u = v - u;
      }
      res[side] = u;
    }
    return {0.8f * res[0], 0.8f * res[1]};
  }

  Frame operator()(GateFx& g) const {
    const double r = g.gate_rate.step();
    const float c = g.depth.step();
    const float gain = g.phase < 0.5 ? 1.f : 1.f - 2.f * c;
    g.phase = frac(g.phase + r / rate);
    return {gain * x.left, gain * x.right};
  }

  Frame operator()(CrushFx& c) const {
    auto q = [&](float v) { return std::round(std::clamp(v, -1.f, 1.f) * c.levels) / c.levels; };
    return {q(x.left), q(x.right)};
  }
};

}  // namespace

namespace {

// Clears what a processor holds of past sound (delay lines, filter states), in place.
struct Silence {
  static void line(dsp::Delay& d) {
    std::fill(d.buf.begin(), d.buf.end(), 0.f);
    d.write_index = 0;
  }
  static void filter(dsp::Biquad& b) {
    for (auto& k : b.state) k[0] = k[1] = 0;
  }
  void operator()(EchoFx& e) const {
    line(e.left);
    line(e.right);
    filter(e.lp);
    filter(e.hp);
    e.last[0] = e.last[1] = 0;
  }
  void operator()(PingPongFx& p) const {
    line(p.a);
    line(p.b);
    p.last_b = 0;
  }
  void operator()(LfoFilterFx& f) const { filter(f.lp); }
  void operator()(FlangerFx& f) const {
    line(f.left);
    line(f.right);
    f.last[0] = f.last[1] = 0;
  }
  void operator()(PhaserFx& p) const {
    for (auto& st : p.stages) filter(st);
  }
  void operator()(ReverbProc& p) const {
    filter(p.hp);
    for (auto& side : p.reverb.combs)
      for (auto& c : side) {
        line(c.line);
        c.store = 0;
      }
    for (auto& side : p.reverb.allpasses)
      for (auto& a : side) line(a.line);
  }
  void operator()(GateFx&) const {}
  void operator()(CrushFx&) const {}
};

// A wet gain below this adds less than a step of 16-bit output.
constexpr float kUnheardWet = 1e-6f;

}  // namespace

Frame FxProc::process(std::uint64_t n, Frame x, double rate) { return std::visit(Process{n, x, rate}, v); }

Frame Slot::tick(std::uint64_t n, float left, float right, double rate) {
  const bool was_resting = wet.current == 0;
  const float s = send.step();
  const float d = dry.step();
  const float w = wet.step();
  if (!fx) return {left * d, right * d};
  // An effect faded out to nothing is not run, since nothing of it is heard (an insert turned
  // off, a send whose return is down); faded in again, it starts from silence as a new one.
  if (wet.target == 0 && std::fabs(w) < kUnheardWet) {
    wet.current = 0;
    return {left * d, right * d};
  }
  if (was_resting) std::visit(Silence{}, fx->v);
  const Frame y = fx->process(n, {s * left, s * right}, rate);
  return {d * left + w * y.left, d * right + w * y.right};
}

void Slot::configure(const FxUnit& unit, bool assigned, double beat, double rate) {
  last = Config{unit, assigned, beat};
  const FxInfo& info = fx_info(unit.type);
  const bool active = assigned && unit.on && info.mode != FxInfo::Deck;
  const float k10 = smooth_coef(0.010, rate), k15 = smooth_coef(0.015, rate), k30 = smooth_coef(0.030, rate),
              k50 = smooth_coef(0.050, rate);
  switch (info.mode) {
    case FxInfo::Send:
      dry.set(1, k15);
      send.set(active ? 1.f : 0.f, k10);
      wet.set(1.2f * unit.wet, k15);  // also when off: the tail keeps sounding
      break;
    case FxInfo::Insert:
      dry.set(active ? 1 - unit.wet : 1.f, k15);
      send.set(1, k15);
      wet.set(active ? unit.wet : 0.f, k15);
      break;
    case FxInfo::Deck:
      dry.set(1, k15);
      send.set(0, k15);
      wet.set(0, k15);
      break;
  }
  if (!fx) return;
  const double t = beat * beat_multiplier(unit.beats);
  if (!(std::fabs(t - cached_time) > 0.0001 || unit.param != cached_param)) return;
  cached_time = t;
  cached_param = unit.param;
  const float param = unit.param;
  std::visit(
      [&](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, EchoFx>) {
          p.time.set(static_cast<float>(std::min(t, 8.0)), k30);
          p.feedback.set(0.92f * param, k15);
        } else if constexpr (std::is_same_v<T, PingPongFx>) {
          p.time.set(static_cast<float>(std::min(t, 8.0)), k30);
          p.feedback.set(0.88f * param, k15);
        } else if constexpr (std::is_same_v<T, LfoFilterFx>) {
          p.lfo_rate.set(static_cast<float>(1 / std::max(t, 0.05)), k50);
          p.lp.q = 1 + 16 * static_cast<double>(param);
        } else if constexpr (std::is_same_v<T, FlangerFx>) {
          p.lfo_rate.set(static_cast<float>(1 / std::max(4 * t, 0.1)), k50);
          p.feedback.set(0.85f * param, k15);
        } else if constexpr (std::is_same_v<T, PhaserFx>) {
          p.lfo_rate.set(static_cast<float>(1 / std::max(2 * t, 0.1)), k50);
          p.depth.set(400 + 2400 * param, k15);
        } else if constexpr (std::is_same_v<T, ReverbProc>) {
          const int r = static_cast<int>(std::round(param * 10));
          if (r != p.size_step) {
            p.size_step = r;
            const double rt60 = r / 10.0 * 5 + 0.6;
            const double len = 1350 * rate / 44100;
            p.reverb.feedback = static_cast<float>(std::pow(10.0, -3 * len / (rt60 * rate)));
          }
        } else if constexpr (std::is_same_v<T, GateFx>) {
          p.gate_rate.set(static_cast<float>(1 / std::max(t, 0.03)), k10);
          p.depth.set(0.5f * param, k15);
        } else if constexpr (std::is_same_v<T, CrushFx>) {
          const double bits = std::round(14 - 11 * static_cast<double>(param));
          p.levels = static_cast<float>(std::pow(2.0, bits) * 0.5);
        }
      },
      fx->v);
}

UnitProcs build_unit(std::uint8_t type, double rate) {
  UnitProcs p;
  for (auto& f : p) f = FxProc::build(type, rate);
  return p;
}

// ---------------------------------------------------------------------------------------------
// Channel

Channel::Channel(double rate)
    : filters{dsp::Biquad(dsp::Biquad::LowShelf, rate, 250, 1.0), dsp::Biquad(dsp::Biquad::Peaking, rate, 1100, 0.65),
              dsp::Biquad(dsp::Biquad::HighShelf, rate, 3500, 1.0), dsp::Biquad(dsp::Biquad::LowPass, rate, 22000, 0.7),
              dsp::Biquad(dsp::Biquad::HighPass, rate, 10, 0.7)} {}

Frame Channel::step(std::uint64_t n, Frame in, double rate) {
  if (n % 32 == 0) {
    filters[0].gain = low.current;
    filters[1].gain = mid.current;
    filters[2].gain = high.current;
    filters[3].frequency = lp_cut.current;
    filters[4].frequency = hp_cut.current;
    for (auto& f : filters) f.update();
  }
  low.step();
  mid.step();
  high.step();
  lp_cut.step();
  hp_cut.step();
  const float g = gain.step();
  float l = in.left * g, r = in.right * g;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    // A shelf or bell at 0 dB with no signal left in it passes the input through exactly
    // (its numerator equals its denominator): an equaliser left flat costs nothing.
    if (i < 3 && filters[i].gain == 0 && filters[i].at_rest()) continue;
    filters[i].process2(l, r);
  }
  Frame y{l, r};
  for (auto& s : slots) y = s.tick(n, y.left, y.right, rate);
  meter.peak = std::max({meter.peak, std::fabs(y.left), std::fabs(y.right)});
  return y;
}

// ---------------------------------------------------------------------------------------------
// Mixer

Mixer::Mixer(double r)
    : players{Player(r), Player(r), Player(r), Player(r)},
      channels{Channel(r), Channel(r), Channel(r), Channel(r)},
      limiter(48000.f, 0.002f, 0.12f),
      rate(r),
      fx_rate(r) {
  limiter.threshold = 0.84139514f;
  limiter.slope = 0.05f;
  limiter.makeup = 1.1034433f;
}

namespace {
// Below one step of 16-bit output.
constexpr float kQuietLevel = 1.0f / 65536;
// Longer than the longest delay an effect can hold a sound in (8 s), so a pending echo is
// never frozen before it sounds.
constexpr double kRestAfterSeconds = 10;
}  // namespace

bool Mixer::sources_active() const {
  for (const Player& p : players)
    if (p.pcm && (p.playing || p.scratching || p.ramp.kind != Ramp::None || p.fade > 0 || p.crossfade > 0))
      return true;
  for (const Sample& s : samples)
    if (s.position && s.pcm) return true;
  return false;
}

bool Mixer::resting() const {
  return !record && static_cast<double>(quiet_frames) >= kRestAfterSeconds * rate && !sources_active();
}

void Mixer::render(std::span<float> out, std::size_t nch) {
  if (nch == 0) nch = 1;
  if (resting()) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  float loudest = 0;
  for (std::size_t at = 0; at < out.size(); at += nch) {
    const std::size_t width = std::min(nch, out.size() - at);
    const std::uint64_t n = frame++;
    float cue_l = 0, cue_r = 0, main_l = 0, main_r = 0;
    for (std::size_t d = 0; d < 4; ++d) {
      const Frame p = players[d].step();
      Channel& ch = channels[d];
      const Frame y = ch.step(n, p, rate);
      const float cue = ch.cue.step();
      const float g = ch.fader.step() * ch.xfader.step();
      cue_l += cue * y.left;
      cue_r += cue * y.right;
      main_l += g * y.left;
      main_r += g * y.right;
    }
    const float sv = sampler_volume.step();
    for (Sample& s : samples) {
      if (!s.position || !s.pcm) continue;
      const std::size_t pos = *s.position;
      if (pos >= s.pcm->left.size() || pos >= s.pcm->right.size()) {
        s.position.reset();
        continue;
      }
      main_l += sv * s.pcm->left[pos];
      main_r += sv * s.pcm->right[pos];
      s.position = pos + 1;
    }
    Frame m{main_l, main_r};
    for (Slot& s : master_slots) m = s.tick(n, m.left, m.right, rate);
    const float vol = volume.step();
    const Frame lim = limiter.process({m.left * vol, m.right * vol});
    const float L = lim.left, R = lim.right;
    meter_left.peak = std::max(meter_left.peak, std::fabs(L));
    meter_right.peak = std::max(meter_right.peak, std::fabs(R));
    if (record) {
      record_buffer.push_back(L);
      record_buffer.push_back(R);
    }
    float first = L, second = R;
    if (split) {
      const float hv = phones_volume.step();
      const float cw = cue_weight.step();
      const float mw = master_weight.step();
      const float mono = (L + R) / 2;
      const float q = (cue_l + cue_r) / 2;
      first = mono;
      second = hv * (cw * q + mw * mono);
    }
    out[at] = first;
    if (width > 1) out[at + 1] = second;
    for (std::size_t c = 2; c < width; ++c) out[at + c] = 0;
    loudest = std::max({loudest, std::fabs(first), width > 1 ? std::fabs(second) : 0.0f});
  }
  const std::size_t frames = (out.size() + nch - 1) / nch;
  quiet_frames = loudest < kQuietLevel ? quiet_frames + frames : 0;
  if (record && record_buffer.size() >= 4096) {
    RecordBlock block{whole_rate(rate), {}};
    block.samples.swap(record_buffer);
    if (!record->send(std::move(block))) record.reset();
  }
}

void Mixer::update_fx(int unit, const FxUnit& settings, const std::array<double, 4>& deck_beats,
                      double master_beat) {
  for (std::size_t d = 0; d < 4; ++d)
    channels[d].slots[unit].configure(settings, settings.assign[d], deck_beats[d], rate);
  master_slots[unit].configure(settings, settings.master, master_beat, rate);
}

void Mixer::install_fx(int unit, UnitProcs& procs) {
  auto put = [&](Slot& s, std::unique_ptr<FxProc>& p) {
    s.fx.swap(p);
    s.cached_time = 0;
    s.cached_param = -1;
  };
  for (std::size_t d = 0; d < 4; ++d) put(channels[d].slots[unit], procs[d]);
  put(master_slots[unit], procs[4]);
}

void Mixer::start_deck_fx(int deck, std::uint8_t type, double duration) {
  Player& p = players[deck];
  const double base = p.reverse ? -p.rate : p.rate;
  if (type == Spinback) duration = std::min(duration, 2.5);
  const double frames = std::max(std::round(duration * rate), 1.0);
  p.ramp.kind = Ramp::Stop;
  p.ramp.done = 0;
  p.ramp.length = static_cast<std::uint32_t>(std::min(frames, 4294967295.0));
  p.ramp.start = type == Spinback ? -3 * base : base;
  p.ramp.end = 0;
  p.playing = true;
}

void Mixer::set_rate(double r) {
  rate = r;
  // The limiter's time constants follow the rate too; rebuilding it allocates nothing.
  limiter = audio::chain::Limiter(static_cast<float>(r), 0.002f, 0.12f);
  limiter.threshold = 0.84139514f;
  limiter.slope = 0.05f;
  limiter.makeup = 1.1034433f;
  for (Player& p : players) p.step_ratio = 48000.0 / r;
  for (Channel& c : channels)
    for (auto& f : c.filters) f.set_rate(r);
}

namespace {

Slot& slot_of(Mixer& m, int unit, int i) { return i < 4 ? m.channels[i].slots[unit] : m.master_slots[unit]; }

void run_built_hook(SharedMixer& shared) {
  if (shared.built_hook) std::exchange(shared.built_hook, nullptr)();
}

}  // namespace

void adapt_rate(SharedMixer& shared, double r) {
  // The rate is set before anything is built, so that a type change building meanwhile finds it
  // at its install and builds again. Slots changed meanwhile are looked at again: every pass
  // builds only what is still at another rate.
  for (;;) {
    std::array<std::array<int, 5>, 2> types;
    bool stale = false;
    {
      std::lock_guard<std::mutex> g(shared.mu);
      Mixer& m = shared.mixer;
      if (m.rate != r) m.set_rate(r);
      m.fx_rate = r;
      for (int u = 0; u < 2; ++u)
        for (int i = 0; i < 5; ++i) {
          const auto& fx = slot_of(m, u, i).fx;
          types[u][i] = fx && fx->rate != r ? fx->type() : -1;
          stale = stale || types[u][i] >= 0;
        }
    }
    if (!stale) return;
    std::array<UnitProcs, 2> fresh;
    for (int u = 0; u < 2; ++u)
      for (int i = 0; i < 5; ++i)
        if (types[u][i] >= 0) fresh[u][i] = FxProc::build(static_cast<std::uint8_t>(types[u][i]), r);
    run_built_hook(shared);
    {
      std::lock_guard<std::mutex> g(shared.mu);
      Mixer& m = shared.mixer;
      if (m.fx_rate != r) return;  // another rate change has taken over: `fresh` goes unused
      for (int u = 0; u < 2; ++u) {
        for (int i = 0; i < 5; ++i) {
          Slot& s = slot_of(m, u, i);
          if (!fresh[u][i] || !s.fx || s.fx->type() != types[u][i] || s.fx->rate == r) continue;
          s.fx.swap(fresh[u][i]);
          s.cached_time = 0;
          s.cached_param = -1;
          if (s.last) s.configure(s.last->unit, s.last->assigned, s.last->beat, r);
        }
      }
    }
    // `fresh` now holds the old processors and frees them here, outside the lock.
  }
}

void replace_unit(SharedMixer& shared, int unit, std::uint8_t type) {
  double r;
  {
    std::lock_guard<std::mutex> g(shared.mu);
    r = shared.mixer.fx_rate;
  }
  for (;;) {
    // Delay lines of seconds are built here and the old ones freed after unlocking, so the audio
    // callback never waits on an allocation.
    UnitProcs procs = build_unit(type, r);
    run_built_hook(shared);
    std::lock_guard<std::mutex> g(shared.mu);
    if (shared.mixer.fx_rate == r) {
      shared.mixer.install_fx(unit, procs);
      return;
    }
    r = shared.mixer.fx_rate;
  }
}

std::uint32_t whole_rate(double r) {
  if (!(r > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(std::trunc(r), 4294967295.0));
}

// ---------------------------------------------------------------------------------------------
// Recording

std::array<std::uint8_t, 44> wav_header(std::uint32_t rate, std::uint32_t data_size) {
  std::array<std::uint8_t, 44> h{};
  auto put4 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put2 = [&](std::size_t at, std::uint16_t v) {
    h[at] = static_cast<std::uint8_t>(v);
    h[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto tag = [&](std::size_t at, const char* t) { std::copy(t, t + 4, h.begin() + at); };
  tag(0, "RIFF");
  put4(4, data_size + 36);
  tag(8, "WAVE");
  tag(12, "fmt ");
  put4(16, 16);
  put2(20, 1);
  put2(22, 2);
  put4(24, rate);
  put4(28, rate * 4);
  put2(32, 4);
  put2(34, 16);
  tag(36, "data");
  put4(40, data_size);
  return h;
}

namespace {

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
  return platform::write_all(fd, std::string_view(reinterpret_cast<const char*>(p), n));
}

// A new file next to `path`: the name itself, else with "-2", "-3" … before the extension, so
// an earlier recording of the same minute is never replaced.
int create_new(const std::string& path, std::string& chosen) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  for (int i = 1; i < 1000; ++i) {
    chosen = i == 1 ? path
                    : (ext ? path.substr(0, dot) + "-" + std::to_string(i) + path.substr(dot)
                           : path + "-" + std::to_string(i));
    const int fd = platform::create_new(chosen, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// One WAV file being written: a buffered writer of 8192 bytes and the data size so far.
struct WavFile {
  int fd = -1;
  std::uint32_t rate = 0;
  std::uint64_t data = 0;
  std::vector<std::uint8_t> buf;

  bool open(const std::string& path, std::uint32_t r, std::string& chosen) {
    fd = create_new(path, chosen);
    if (fd < 0) return false;
    rate = r;
    data = 0;
    buf.clear();
    const auto h = wav_header(rate, 0);
    if (!write_all(fd, h.data(), h.size())) {
      close_fd();
      return false;
    }
    buf.reserve(8192);
    return true;
  }
  bool put(std::int16_t s) {
    buf.push_back(static_cast<std::uint8_t>(s));
    buf.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    data += 2;
    if (buf.size() >= 8192) return flush();
    return true;
  }
  bool flush() {
    const bool ok = write_all(fd, buf.data(), buf.size());
    buf.clear();
    return ok;
  }
  // Flushes and rewrites the header with the final sizes.
  bool finish() {
    bool ok = flush();
    if (ok) {
      const auto h = wav_header(rate, static_cast<std::uint32_t>(std::min<std::uint64_t>(data, kWavMaxData)));
      ok = ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, h.data(), h.size());
    }
    close_fd();
    return ok;
  }
  void close_fd() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::int16_t to_pcm16(float x) {
  if (std::isnan(x)) return 0;
  const float v = std::clamp(x, -1.f, 1.f) * 32767.f;
  return static_cast<std::int16_t>(std::clamp(v, -32768.f, 32767.f));
}

}  // namespace

om::Result<Recording, std::string> record_to(const std::string& path, double rate, std::uint64_t max_data) {
  auto file = std::make_unique<WavFile>();
  std::string first;
  if (!file->open(path, whole_rate(rate), first)) return om::err(std::string("Enregistrement impossible"));
  auto [tx, rx] = channel::make<RecordBlock>();
  std::promise<std::optional<std::string>> promise;
  Recording rec{tx, promise.get_future()};
  max_data = std::max<std::uint64_t>(max_data / 4 * 4, 4);
  // The thread body must be copyable; what it owns alone lives behind one shared handle.
  struct Job {
    std::unique_ptr<WavFile> file;
    channel::Receiver<RecordBlock> rx;
    std::promise<std::optional<std::string>> promise;
  };
  auto job = std::make_shared<Job>(Job{std::move(file), std::move(rx), std::move(promise)});
  auto failed = platform::spawn_thread("dj-record", [job, path, first, max_data] {
    auto& file = job->file;
    auto& rx = job->rx;
    bool ok = true;
    std::string chosen;
    while (ok) {
      std::optional<RecordBlock> block = rx.recv_timeout(std::chrono::seconds(1));
      if (!block) {
        if (rx.closed()) break;  // every sender gone, every block written
        continue;
      }
      // The header states one rate: samples of another rate go to a file of their own.
      if (block->rate != file->rate) {
        if (file->data == 0) {
          file->rate = block->rate;
        } else {
          ok = file->finish() && file->open(path, block->rate, chosen);
        }
      }
      for (std::size_t i = 0; ok && i < block->samples.size(); ++i) {
        if (file->data >= max_data) ok = file->finish() && file->open(path, block->rate, chosen);
        if (ok) ok = file->put(to_pcm16(block->samples[i]));
      }
    }
    if (ok) ok = file->finish();
    file->close_fd();
    rx = {};  // the mixer's next send fails and it lets go of its sender
    job->promise.set_value(ok ? std::optional<std::string>(first) : std::nullopt);
  });
  if (failed) {
    // No thread to write it: the file keeps its empty header and the caller says so.
    job->file->close_fd();
    return om::err(std::string("Enregistrement impossible"));
  }
  return rec;
}

// ---------------------------------------------------------------------------------------------
// Output

namespace {
constexpr const char* kLog = "onmira_tavrel::dj::engine";
}

void OutputCallback::operator()(std::span<float> out) {
  std::lock_guard<std::mutex> g(shared->mu);
  Mixer& m = shared->mixer;
  // The output thread rebuilds the effects for a new rate before starting the stream; this
  // catches a layer that runs at another rate than it was asked for (no allocation here).
  if (std::fabs(m.rate - rate) > 1.0) m.set_rate(rate);
  scratch.resize(out.size());  // grows only past every earlier buffer, never shrinks its storage
  m.render(scratch, channels);
  std::copy(scratch.begin(), scratch.end(), out.begin());
}

om::Result<std::unique_ptr<OutputStream>, std::string> build(OutputHost& host, const OutputDevice& device,
                                                             const StreamConfig& config, const MixerHandle& mixer,
                                                             std::shared_ptr<std::atomic<bool>> dead) {
  OutputCallback data{mixer.get(), static_cast<double>(config.rate), config.channels, {}};
  auto error = [dead](const StreamError& e) {
    if (applog::enabled(applog::Level::Warn, kLog))
      applog::warn(kLog, applog::fill("DJ : erreur de sortie audio : {}", {e.text}));
    if (e.kind == StreamError::DeviceNotAvailable || e.kind == StreamError::HostUnavailable)
      dead->store(true);
  };
  return host.build(device, config, std::move(data), std::move(error));
}

namespace {

// The player's output layer behind the DJ output's interface. Called from "dj-output" only.
class LayerHost : public OutputHost {
 public:
  std::optional<OutputDevice> default_device() override {
    // Chosen once, on the output thread: PulseAudio when a server is named, else ALSA. Without
    // either the DJ mode stays silent (the player's own choice would end the program).
    if (!host_ && !tried_) {
      tried_ = true;
      if (audio::device::pulse_named()) host_ = audio::device::pulse_host();
      if (!host_) host_ = audio::device::alsa_host();
    }
    device_ = host_ ? host_->default_device() : nullptr;
    if (!device_) return std::nullopt;
    return OutputDevice{device_->name().value_or(""), "system"};
  }
  std::optional<StreamConfig> default_config(const OutputDevice&) override {
    if (!device_) return std::nullopt;
    auto c = device_->default_config();
    if (!c) return std::nullopt;
    return StreamConfig{c->channels, c->rate, 0};
  }
  om::Result<std::unique_ptr<OutputStream>, std::string> build(const OutputDevice&, const StreamConfig& config,
                                                               DataCallback data, ErrorCallback error) override {
    if (!device_) return om::err(std::string("aucun périphérique"));
    audio::device::Config c;
    c.channels = config.channels;
    c.rate = config.rate;
    if (config.buffer_frames) c.buffer = config.buffer_frames;
    c.type = audio::device::SampleType::F32;
    auto on_data = [data = std::move(data)](void* p, std::size_t n) { data(std::span<float>(static_cast<float*>(p), n)); };
    auto on_error = [error = std::move(error)](const audio::device::StreamError& e) {
      // The layer reports a broken stream (device or host gone) as Other; the rest are harmless.
      const bool gone = e.kind == audio::device::ErrorKind::Other;
      error(StreamError{gone ? StreamError::DeviceNotAvailable : StreamError::Other, e.text});
    };
    auto stream = device_->build(c, std::move(on_data), std::move(on_error));
    if (!stream) return om::err(stream.error());
    return std::unique_ptr<OutputStream>(std::make_unique<Stream>(std::move(*stream)));
  }

 private:
  struct Stream : OutputStream {
    explicit Stream(std::unique_ptr<audio::device::Stream> s) : s(std::move(s)) {}
    om::Result<om::Unit, std::string> start() override { return s->play(); }
    std::unique_ptr<audio::device::Stream> s;
  };
  std::unique_ptr<audio::device::Host> host_;
  std::unique_ptr<audio::device::Device> device_;
  bool tried_ = false;
};

}  // namespace

std::shared_ptr<OutputHost> system_output() { return std::make_shared<LayerHost>(); }

void output_thread(MixerHandle mixer, std::shared_ptr<OutputHost> host, OutputTiming timing) {
  auto sleep_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // The DJ state holds the mixer too; once this thread is the only holder the mode is gone.
  auto shared_elsewhere = [&] { return mixer.use_count() >= 2; };
  while (shared_elsewhere()) {
    const std::optional<OutputDevice> device = host->default_device();
    auto dead = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<OutputStream> stream;
    std::optional<StreamConfig> def;
    if (device) def = host->default_config(*device);
    if (device && def) {
      double r;
      {
        std::lock_guard<std::mutex> g(mixer->mu);
        r = mixer->mixer.rate;
      }
      const auto whole = whole_rate(r);
      const StreamConfig tries[3] = {{2, whole, 2048}, {def->channels, def->rate, 2048}, {def->channels, def->rate, 0}};
      for (const StreamConfig& c : tries) {
        auto built = build(*host, *device, c, mixer, dead);
        if (!built) {
          applog::warn(kLog, applog::fill("DJ : format refusé ({} Hz) : {}", {std::to_string(c.rate), built.error()}));
          continue;
        }
        // Effects and filters follow the device's rate; their delay lines are built here,
        // outside the mixer lock, before the first buffer.
        adapt_rate(*mixer, c.rate);
        auto started = (*built)->start();
        if (!started) {
          applog::warn(kLog, applog::fill("DJ : format refusé ({} Hz) : {}", {std::to_string(c.rate), started.error()}));
          continue;
        }
        applog::info(kLog, applog::fill("DJ : sortie {} Hz, {} canaux", {std::to_string(c.rate), std::to_string(c.channels)}));
        stream = std::move(*built);
        break;
      }
    }
    if (!stream) {
      sleep_ms(timing.retry_ms);
      continue;
    }
    for (unsigned wake = 1;; ++wake) {
      sleep_ms(timing.poll_ms);
      if (!shared_elsewhere()) {
        stream.reset();
        return;
      }
      if (dead->load()) break;
      if (wake % 8 == 0) {
        const auto now = host->default_device();
        if (!now || now->host != device->host || now->name != device->name) break;
      }
    }
    stream.reset();
  }
}

void start(const MixerHandle& mixer, std::shared_ptr<OutputHost> host) {
  if (!host) return;
  // A task of the process's own count: it reads the environment while it looks for a device,
  // so whoever changes the environment waits until it has ended with the DJ mode.
  // A copy of its own, not const, so that the thread holds the only one and sees the mode end
  // once the DJ state lets go of the mixer.
  auto failed = platform::spawn_thread("dj-output", [mixer = MixerHandle(mixer), host = std::move(host)]() mutable {
    output_thread(std::move(mixer), std::move(host));
  });
  if (failed) applog::warn(kLog, applog::fill("DJ : sortie impossible à démarrer : {}", {*failed}));
}

}  // namespace dj::engine
