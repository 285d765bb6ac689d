#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <cstdlib>
#include <memory>
#include <new>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "base/platform.hpp"
#include "dj/engine/dsp.hpp"
#include "audio/device.hpp"
#include "base/channel.hpp"
#include "dj/engine/engine.hpp"
#include "support/test_env.hpp"

namespace en = dj::engine;
using dj::dsp::Biquad;

// Allocation counter for the real-time test: counts while `g_counting` is set. The replaced
// operators pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocs{0};
}  // namespace
void* operator new(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kPi = 3.14159265358979323846;

std::shared_ptr<const en::Pcm> make_pcm(std::size_t frames, auto left, auto right) {
  auto p = std::make_shared<en::Pcm>();
  p->left.resize(frames);
  p->right.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    p->left[i] = static_cast<float>(left(i));
    p->right[i] = static_cast<float>(right(i));
  }
  return p;
}

std::shared_ptr<const en::Pcm> sine_pcm(double hz, double seconds, double amp = 0.5) {
  auto f = [=](std::size_t i) { return amp * std::sin(2 * kPi * hz * static_cast<double>(i) / 48000); };
  return make_pcm(static_cast<std::size_t>(seconds * 48000), f, f);
}

std::shared_ptr<const en::Pcm> noise_pcm(std::size_t frames) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<float> l(frames), r(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    l[i] = u(rng);
    r[i] = u(rng);
  }
  return make_pcm(frames, [&](std::size_t i) { return l[i]; }, [&](std::size_t i) { return r[i]; });
}

// Frequency of a sine from its rising zero crossings (interpolated), skipping `skip` samples.
double frequency(const std::vector<float>& x, double rate, std::size_t skip) {
  double first = -1, last = -1;
  int count = 0;
  for (std::size_t i = skip + 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * rate / (last - first) : 0;
}

double cents(double f, double ref) { return 1200 * std::log2(f / ref); }

// Magnitude response of a filter's coefficients at `hz`.
double response(const Biquad& b, double hz) {
  const std::complex<double> z = std::polar(1.0, -2 * kPi * hz / b.rate);
  return std::abs((b.b0 + b.b1 * z + b.b2 * z * z) / (1.0 + b.a1 * z + b.a2 * z * z));
}
double db(double v) { return 20 * std::log10(v); }

std::vector<float> run_player(en::Player& p, std::size_t frames, std::vector<float>* right = nullptr) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto f = p.step();
    out[i] = f.left;
    if (right) right->push_back(f.right);
  }
  return out;
}

// Unit 1 as an echo on deck 1 (wet 1, feedback half, `beats` of `beat` seconds), and deck 1
// playing a track with a 100-frame burst half a second in.
void echo_burst(en::Mixer& m, std::uint8_t beats, double beat) {
  auto procs = en::build_unit(en::Echo, 48000);
  m.install_fx(0, procs);
  en::FxUnit u;
  u.type = en::Echo;
  u.on = true;
  u.wet = 1;
  u.param = 0.5f;
  u.beats = beats;
  m.update_fx(0, u, {beat, 0.5, 0.5, 0.5}, 0.5);
  auto burst = [](std::size_t i) { return i >= 24000 && i < 24100 ? 0.8 : 0.0; };
  m.players[0].load(make_pcm(48000, burst, burst));
  m.players[0].playing = true;
}

}  // namespace

TEST(DjDsp, BiquadFollowsTheCookbook) {
  Biquad lp(Biquad::LowPass, 48000, 1000, 0);  // q in dB: 0 dB is Q 1
  EXPECT_NEAR(db(response(lp, 1000)), 0.0, 0.01);
  EXPECT_NEAR(db(response(lp, 10)), 0.0, 0.01);
  EXPECT_LT(db(response(lp, 10000)), -35);
  Biquad hp(Biquad::HighPass, 48000, 1000, 20 * std::log10(std::sqrt(0.5)));
  EXPECT_NEAR(db(response(hp, 1000)), -3.01, 0.02);
  Biquad peak(Biquad::Peaking, 48000, 1100, 0.65, 6);
  EXPECT_NEAR(db(response(peak, 1100)), 6.0, 0.01);
  Biquad low(Biquad::LowShelf, 48000, 250, 1, -12);
  EXPECT_NEAR(db(response(low, 5)), -12.0, 0.05);
  EXPECT_NEAR(db(response(low, 15000)), 0.0, 0.05);
  Biquad high(Biquad::HighShelf, 48000, 3500, 1, 9);
  EXPECT_NEAR(db(response(high, 20000)), 9.0, 0.2);
  Biquad ap(Biquad::AllPass, 48000, 800, 0.6);
  for (double f : {50.0, 800.0, 9000.0}) EXPECT_NEAR(db(response(ap, f)), 0.0, 1e-9);
  Biquad bp(Biquad::BandPass, 48000, 2000, 2);
  EXPECT_NEAR(db(response(bp, 2000)), 0.0, 0.01);

  // Detune shifts the corner; frequencies are held below Nyquist; an unchanged update keeps
  // the coefficients.
  Biquad d(Biquad::Peaking, 48000, 1000, 1, 6);
  d.detune = 1200;
  d.update();
  EXPECT_NEAR(db(response(d, 2000)), 6.0, 0.01);
  Biquad top(Biquad::LowPass, 48000, 90000, 0);
  EXPECT_TRUE(std::isfinite(top.b0));
  const double b0 = top.b0;
  top.update();
  EXPECT_EQ(top.b0, b0);
  // After a move to another rate the corner stays in hertz.
  Biquad moved(Biquad::Peaking, 48000, 1100, 0.65, 6);
  moved.set_rate(44100);
  moved.update();
  EXPECT_NEAR(db(response(moved, 1100)), 6.0, 0.01);
}

TEST(DjDsp, DelayReadsBackWithInterpolationAndClamps) {
  dj::dsp::Delay d(10);
  for (int i = 1; i <= 6; ++i) d.write(float(i));
  EXPECT_EQ(d.read(1), 6.f);  // the last sample written
  EXPECT_EQ(d.read(3), 4.f);
  EXPECT_FLOAT_EQ(d.read(2.5), 4.5f);
  EXPECT_EQ(d.read(0.2), 6.f);  // clamped to 1
  EXPECT_EQ(d.read(100), d.read(8));
}

TEST(DjPlayer, DirectPathIsSampleExactAtRateOne) {
  en::Player p(48000);
  auto pcm = noise_pcm(4000);
  p.load(pcm);
  p.playing = true;
  std::vector<float> right;
  const std::vector<float> left = run_player(p, 3000, &right);
  for (std::size_t i = 200; i < 3000; ++i) {  // past the 96-frame fade-in
    ASSERT_EQ(left[i], pcm->left[i]) << i;
    ASSERT_EQ(right[i], pcm->right[i]) << i;
  }
  EXPECT_LT(std::fabs(left[10]), std::fabs(pcm->left[10]) * 0.2f + 1e-6f);  // still fading in
}

TEST(DjPlayer, EndOfTrackAndReverseHoldAtTheEdges) {
  en::Player p(48000);
  auto pcm = noise_pcm(1000);
  p.load(pcm);
  p.playing = true;
  run_player(p, 1200);
  EXPECT_EQ(p.position, 999.0);
  EXPECT_FALSE(p.playing);
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.end_event);
  p.end_event = false;
  run_player(p, 10);
  EXPECT_FALSE(p.end_event);  // raised once

  // Dragged to the end while stopped: no end event.
  en::Player q(48000);
  q.load(pcm);
  q.position = 2000;
  run_player(q, 1);
  EXPECT_EQ(q.position, 999.0);
  EXPECT_FALSE(q.ended);

  // Backwards past the start: holds at 0 repeating the first sample, still playing.
  en::Player r(48000);
  r.load(pcm);
  r.position = 300;
  r.playing = true;
  r.reverse = true;
  const auto out = run_player(r, 600);
  EXPECT_EQ(r.position, 0.0);
  EXPECT_TRUE(r.playing);
  EXPECT_EQ(out.back(), pcm->left[0]);
  EXPECT_EQ(out[150], pcm->left[150]);  // reading backwards, sample-exact
}

TEST(DjPlayer, BrakeRampPlaysItsSpeedsThenStops) {
  auto pcm = sine_pcm(100, 2);
  en::Mixer m(48000);
  en::Player& p = m.players[0];
  p.load(pcm);
  p.playing = true;
  run_player(p, 200);
  // One beat at 120 BPM: 0.5 s, 24000 frames.
  m.start_deck_fx(0, en::Brake, 0.5);
  EXPECT_EQ(p.ramp.length, 24000u);
  std::vector<double> speeds;
  for (int i = 0; i < 24000; ++i) {
    p.step();
    speeds.push_back(p.speed);
  }
  EXPECT_EQ(speeds[0], 1.0);
  EXPECT_DOUBLE_EQ(speeds[1], 23999.0 / 24000);
  EXPECT_NEAR(speeds.back(), 1.0 / 24000, 1e-12);
  for (double s : speeds) ASSERT_GT(s, 0);
  EXPECT_FALSE(p.playing);
  EXPECT_EQ(p.ramp.kind, en::Ramp::None);
  p.step();
  EXPECT_EQ(p.speed, 0.0);
  const double fade = p.fade;
  EXPECT_LT(fade, 1.0);  // the 96-frame fade-out follows
  run_player(p, 100);
  EXPECT_EQ(p.fade, 0.0);

  // A spinback is limited to 2.5 s and starts backwards at three times the rate.
  en::Player& s = m.players[1];
  s.load(pcm);
  s.playing = true;
  m.start_deck_fx(1, en::Spinback, 8.0);
  EXPECT_EQ(s.ramp.length, 120000u);
  EXPECT_EQ(s.ramp.start, -3.0);
  s.step();
  EXPECT_EQ(s.speed, -3.0);
}

TEST(DjPlayer, LoopsWrapWithACrossfade) {
  auto pcm = noise_pcm(20000);
  en::Player p(48000);
  p.load(pcm);
  p.playing = true;
  p.loop_on = true;
  p.loop_start = 1000;
  p.loop_end = 1500;
  p.position = 1400;
  run_player(p, 100);
  EXPECT_EQ(p.position, 1000.0);
  EXPECT_EQ(p.crossfade, 191);  // started at 192, one frame played
  EXPECT_EQ(p.tail_position, 1501.0);
  run_player(p, 300);
  EXPECT_EQ(p.position, 1300.0);
  EXPECT_EQ(p.crossfade, 0);
  // Backwards wraps to the end.
  p.reverse = true;
  p.position = 1010;
  run_player(p, 20);
  EXPECT_EQ(p.position, 1490.0);

  // A loop of one frame never wraps but still crossfades when crossed.
  en::Player q(48000);
  q.load(pcm);
  q.playing = true;
  q.loop_on = true;
  q.loop_start = 500;
  q.loop_end = 501;
  q.position = 495;
  run_player(q, 6);
  EXPECT_EQ(q.position, 501.0);
  EXPECT_EQ(q.crossfade, 191);
  run_player(q, 10);
  EXPECT_EQ(q.position, 511.0);
}

TEST(DjPlayer, StretcherKeepsPitchAtOtherTempos) {
  for (double rate : {0.8, 1.25}) {
    auto pcm = sine_pcm(440, 4);
    en::Player p(48000);
    p.load(pcm);
    p.playing = true;
    p.rate = rate;
    p.pitch = 1;
    p.stretch = true;
    const auto out = run_player(p, 96000);
    EXPECT_NEAR(cents(frequency(out, 48000, 4096), 440), 0, 3) << rate;
    // The timeline advances at the tempo factor.
    EXPECT_NEAR(p.position, 96000 * rate, 1100) << rate;
    // Without key lock the pitch follows the speed.
    en::Player q(48000);
    q.load(pcm);
    q.playing = true;
    q.rate = rate;
    const auto plain = run_player(q, 48000);
    EXPECT_NEAR(cents(frequency(plain, 48000, 500), 440 * rate), 0, 1) << rate;
  }
  // A key shift of +2 semitones at the track's own tempo.
  auto pcm = sine_pcm(440, 4);
  en::Player k(48000);
  k.load(pcm);
  k.playing = true;
  k.pitch = std::pow(2.0, 2 / 12.0);
  k.stretch = true;
  const auto shifted = run_player(k, 96000);
  EXPECT_NEAR(cents(frequency(shifted, 48000, 4096), 440), 200, 3);
  // Reverse play never uses the grains, even with key lock on.
  k.reverse = true;
  k.step();
  EXPECT_EQ(k.grain_position, -1.0);
}

TEST(DjMixer, TracksKeepPitchAt44100) {
  auto m = std::make_unique<en::Mixer>(48000);
  m->set_rate(44100);
  EXPECT_DOUBLE_EQ(m->players[2].step_ratio, 48000.0 / 44100);
  m->players[0].load(sine_pcm(1000, 2, 0.2));
  m->players[0].playing = true;
  std::vector<float> out(2 * 44100);
  m->render(out, 2);
  std::vector<float> left(44100);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i];
  EXPECT_NEAR(cents(frequency(left, 44100, 2000), 1000), 0, 1);
}

TEST(DjMixer, OutputLayoutsAndSplitHeadphones) {
  auto m = std::make_unique<en::Mixer>(48000);
  m->players[0].load(make_pcm(
      48000, [](std::size_t i) { return 0.3 * std::sin(i * 0.05); }, [](std::size_t i) { return 0.2 * std::cos(i * 0.03); }));
  m->players[0].playing = true;
  std::vector<float> six(6 * 1000, 9.f);
  m->render(six, 6);
  EXPECT_EQ(m->frame, 1000u);
  bool sound = false;
  for (std::size_t f = 0; f < 1000; ++f) {
    for (std::size_t c = 2; c < 6; ++c) ASSERT_EQ(six[f * 6 + c], 0.f);
    sound |= six[f * 6] != 0 && six[f * 6 + 1] != 0 && six[f * 6] != six[f * 6 + 1];
  }
  EXPECT_TRUE(sound);
  // One channel: every sample is a frame; 0 channels count as 1.
  std::vector<float> mono(500, 9.f);
  m->render(mono, 0);
  EXPECT_EQ(m->frame, 1500u);

  // Split: the first sample is the master in mono, the second the headphone mix; the
  // recording still receives the stereo master.
  auto [tx, rx] = channel::make<en::RecordBlock>();
  m->record = tx;
  m->split = true;
  m->channels[0].cue = 1.f;
  m->cue_weight = 0.f;
  m->master_weight = 1.f;
  m->phones_volume = 0.5f;
  std::vector<float> out(2 * 3000);
  m->render(out, 2);
  auto block = rx.try_recv();
  ASSERT_TRUE(block.has_value());
  ASSERT_EQ(block->samples.size(), 6000u);
  EXPECT_EQ(block->rate, 48000u);
  bool stereo = false;
  for (std::size_t f = 0; f < 3000; ++f) {
    const float L = block->samples[2 * f], R = block->samples[2 * f + 1];
    ASSERT_FLOAT_EQ(out[2 * f], (L + R) / 2);
    ASSERT_FLOAT_EQ(out[2 * f + 1], 0.5f * out[2 * f]);
    stereo |= L != R;
  }
  EXPECT_TRUE(stereo);
}

TEST(DjMixer, RecordingSenderIsDroppedWhenTheReceiverGoes) {
  auto m = std::make_unique<en::Mixer>(48000);
  {
    auto [tx, rx] = channel::make<en::RecordBlock>();
    m->record = tx;
    std::vector<float> out(2 * 1000);
    m->render(out, 2);
    EXPECT_EQ(m->record_buffer.size(), 2000u);  // below 4096: kept
    EXPECT_FALSE(rx.try_recv().has_value());
  }
  std::vector<float> out(2 * 2048);
  m->render(out, 2);
  EXPECT_FALSE(m->record.has_value());
  m->render(out, 2);
  EXPECT_TRUE(m->record_buffer.empty());
}

TEST(DjMixer, SamplerVoicesPlayToTheirEnd) {
  auto m = std::make_unique<en::Mixer>(48000);
  m->samples.push_back({0, "Kick", make_pcm(100, [](std::size_t) { return 0.5; }, [](std::size_t) { return 0.5; })});
  m->limiter.makeup = 1;
  // Long enough for the limiter's look-ahead, the 100 frames of the sample and some silence.
  const unsigned la = m->limiter.lookahead();
  std::vector<float> out(2 * (la + 200));
  m->render(out, 2);
  EXPECT_FALSE(m->samples[0].position.has_value());
  EXPECT_NEAR(out[2 * (la + 50)], 0.5f, 1e-3);
  EXPECT_EQ(out[2 * (la + 150)], 0.f);
}

TEST(DjMixer, EmptyDeckStillRingsItsEcho) {
  auto m = std::make_unique<en::Mixer>(48000);
  echo_burst(*m, 4, 0.1);
  std::vector<float> out(2 * 24200);
  m->render(out, 2);
  m->players[0].load(nullptr);  // track removed right after the burst
  std::vector<float> tail(2 * 24000);
  m->render(tail, 2);
  float loud = 0;
  for (std::size_t f = 4000; f < 6000; ++f) loud = std::max(loud, std::fabs(tail[2 * f]));
  EXPECT_GT(loud, 0.05f);
}

TEST(DjMixer, RestsWhileNothingSoundsAndWakesInTheNextBuffer) {
  auto m = std::make_unique<en::Mixer>(48000);
  for (int d = 0; d < 2; ++d) m->players[d].load(sine_pcm(440, 4));
  m->samples.push_back({std::nullopt, "Kick", make_pcm(4096, [](std::size_t) { return 0.5; }, [](std::size_t) { return 0.5; })});
  std::vector<float> out(2 * 2048);
  auto rest = [&] {
    for (int i = 0; i < 400 && !m->resting(); ++i) m->render(out, 2);
    return m->resting();
  };
  auto loudest = [&] {
    float x = 0;
    for (float v : out) x = std::max(x, std::fabs(v));
    return x;
  };
  // Two loaded, stopped decks: quiet for ten seconds, then the output only writes silence.
  ASSERT_TRUE(rest());
  const std::uint64_t frame = m->frame;
  std::fill(out.begin(), out.end(), 1.0f);
  m->render(out, 2);
  EXPECT_EQ(m->frame, frame);
  EXPECT_EQ(loudest(), 0.0f);
  // Recording keeps the timeline going.
  auto [rtx, rrx] = channel::make<en::RecordBlock>();
  m->record = rtx;
  EXPECT_FALSE(m->resting());
  m->record.reset();

  struct Case {
    const char* name;
    std::function<void()> start, stop;
  } cases[] = {
      {"play", [&] { m->players[0].playing = true; }, [&] { m->players[0].playing = false; }},
      {"scratch", [&] { m->players[1].scratching = true; m->players[1].scratch_target = 1; },
       [&] { m->players[1].scratching = false; }},
      {"sampler", [&] { m->samples[0].position = 0; }, [&] { m->samples[0].position.reset(); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rest()) << c.name;
    c.start();
    EXPECT_FALSE(m->resting()) << c.name;
    m->render(out, 2);
    EXPECT_GT(loudest(), 0.01f) << c.name;
    c.stop();
  }

  // An echo still on its way keeps the output awake: eight seconds after the burst it sounds.
  echo_burst(*m, 7, 1.0);  // 8 beats of 1 s
  std::vector<float> head(2 * 24200);
  m->render(head, 2);
  m->players[0].load(nullptr);
  std::vector<float> tail(2 * 400000);
  for (std::size_t at = 0; at < tail.size(); at += out.size()) {
    m->render(out, 2);
    std::copy(out.begin(), out.begin() + std::min(out.size(), tail.size() - at), tail.begin() + at);
  }
  float echo = 0;
  for (std::size_t f = 383000; f < 385500; ++f) echo = std::max(echo, std::fabs(tail[2 * f]));
  EXPECT_GT(echo, 0.01f);
}

TEST(DjFx, SendEffectsKeepTheirTailAfterOff) {
  for (auto type : {en::Echo, en::PingPong, en::ReverbFx}) {
    en::Slot s;
    s.fx = en::FxProc::build(type, 48000);
    en::FxUnit u;
    u.type = type;
    u.on = true;
    u.wet = 1;
    u.param = 0.5f;
    u.beats = 4;
    s.configure(u, true, 0.1, 48000);
    for (int i = 0; i < 24000; ++i) s.tick(i, 0, 0, 48000);  // times and levels settle
    const auto first = s.tick(24000, 1, 1, 48000);
    EXPECT_NEAR(first.left, 1.f, 1e-3) << int(type);  // the dry signal at full level
    u.on = false;
    s.configure(u, true, 0.1, 48000);
    float late = 0;
    for (int i = 1; i < 48000; ++i) {
      const auto y = s.tick(24000 + i, 0, 0, 48000);
      if (i > 4700) late = std::max({late, std::fabs(y.left), std::fabs(y.right)});
    }
    EXPECT_GT(late, 0.001f) << int(type);
  }
}

TEST(DjFx, PingPongAlternatesSides) {
  en::Slot s;
  s.fx = en::FxProc::build(en::PingPong, 48000);
  en::FxUnit u;
  u.type = en::PingPong;
  u.on = true;
  u.wet = 1;
  u.param = 1;
  s.configure(u, true, 0.05, 48000);  // 2400 frames
  for (int i = 0; i < 24000; ++i) s.tick(i, 0, 0, 48000);
  std::vector<en::Frame> y;
  for (int i = 0; i < 8000; ++i) y.push_back(s.tick(24000 + i, i == 0 ? 1.f : 0.f, i == 0 ? 1.f : 0.f, 48000));
  // The smoothed delay time stops a fraction of a sample short of its target: each repeat
  // lands on two neighbouring samples.
  auto sum = [&](int from, int to, bool right) {
    float v = 0;
    for (int i = from; i <= to; ++i) v += right ? y[i].right : y[i].left;
    return v;
  };
  EXPECT_NEAR(sum(2398, 2401, false), 1.2f, 1e-3);
  EXPECT_EQ(sum(2398, 2401, true), 0.f);
  EXPECT_NEAR(sum(4797, 4801, true), 1.2f, 1e-3);
  EXPECT_EQ(sum(4797, 4801, false), 0.f);
  EXPECT_NEAR(sum(7195, 7203, false), 1.2f * 0.88f, 1e-3);  // third repeat, fed back once
}

TEST(DjFx, InsertEffectsAtFullWetRemoveTheDrySignal) {
  // Gate at parameter 1 mutes the second half of every period; at 0.5 it halves it.
  for (float param : {1.f, 0.5f}) {
    en::Slot s;
    s.fx = en::FxProc::build(en::Gate, 48000);
    en::FxUnit u;
    u.type = en::Gate;
    u.on = true;
    u.wet = 1;
    u.param = param;
    s.configure(u, true, 0.5, 48000);  // 2 Hz
    std::vector<float> y;
    for (int i = 0; i < 48000 * 2; ++i) y.push_back(s.tick(i, 1, 1, 48000).left);
    EXPECT_NEAR(y[48000 + 6000], 1.f, 1e-3) << param;
    EXPECT_NEAR(y[48000 + 18000], 1.f - param, 1e-3) << param;
  }
  // Bitcrush at parameter 1 keeps four levels per unit.
  en::Slot c;
  c.fx = en::FxProc::build(en::Crush, 48000);
  en::FxUnit u;
  u.type = en::Crush;
  u.on = true;
  u.wet = 1;
  u.param = 1;
  c.configure(u, true, 0.5, 48000);
  for (int i = 0; i < 4800; ++i) c.tick(i, 0, 0, 48000);
  EXPECT_NEAR(c.tick(4800, 0.3f, -0.6f, 48000).left, 0.25f, 1e-3);
  EXPECT_NEAR(c.tick(4801, 0.3f, -0.6f, 48000).right, -0.5f, 1e-3);
  // Switched off, an insert returns to the dry signal in about 15 ms.
  u.on = false;
  c.configure(u, true, 0.5, 48000);
  en::Frame y{};
  for (int i = 0; i < 4800; ++i) y = c.tick(4802 + i, 0.3f, 0.3f, 48000);
  EXPECT_NEAR(y.left, 0.3f, 1e-4);
}

TEST(DjFx, ModulatedEffectsShapeTheSignal) {
  auto run = [](std::uint8_t type, double hz, float param) {
    en::Slot s;
    s.fx = en::FxProc::build(type, 48000);
    en::FxUnit u;
    u.type = type;
    u.on = true;
    u.wet = 1;
    u.param = param;
    s.configure(u, true, 0.5, 48000);
    double in = 0, out = 0;
    for (int i = 0; i < 96000; ++i) {
      const float x = static_cast<float>(0.5 * std::sin(2 * kPi * hz * i / 48000));
      const auto y = s.tick(i, x, x, 48000);
      if (i > 9600) {
        in += x * x;
        out += y.left * y.left;
        if (!std::isfinite(y.left)) return -1.0;
      }
    }
    return 10 * std::log10(out / in);
  };
  // The LFO low-pass sweeps between about 310 and 6300 Hz: 12 kHz is always cut.
  EXPECT_LT(run(en::LfoFilter, 12000, 0.5f), -12);
  EXPECT_GT(run(en::LfoFilter, 100, 0.f), -1);
  // Flanger and phaser add a delayed or phase-shifted copy: a low tone comes out louder.
  EXPECT_GT(run(en::Flanger, 50, 0.f), 3);
  EXPECT_GT(run(en::Phaser, 30, 0.7f), 4);
  EXPECT_NE(run(en::Phaser, 1000, 0.7f), run(en::Phaser, 30, 0.7f));
  // Brake and spinback have no processor.
  EXPECT_EQ(en::FxProc::build(en::Brake, 48000), nullptr);
  EXPECT_EQ(en::FxProc::build(en::Spinback, 48000), nullptr);
}

TEST(DjFx, NewProcessorsCutTheTailsAndFollowTheRate) {
  auto m = std::make_unique<en::Mixer>(48000);
  auto procs = en::build_unit(en::ReverbFx, 48000);
  m->install_fx(1, procs);
  for (const auto& p : procs) EXPECT_EQ(p, nullptr);  // nothing was installed before
  en::FxUnit u;
  u.type = en::ReverbFx;
  u.on = true;
  u.wet = 1;
  u.param = 0.5f;
  u.assign = {true, true, true, true};
  u.master = true;
  m->update_fx(1, u, {0.5, 0.5, 0.5, 0.5}, 0.5);
  EXPECT_NE(m->channels[0].slots[1].cached_param, -1);
  auto fresh = en::build_unit(en::ReverbFx, 48000);
  m->install_fx(1, fresh);
  for (const auto& p : fresh) EXPECT_NE(p, nullptr);  // the old ones come back to be freed
  EXPECT_EQ(m->channels[0].slots[1].cached_param, -1);
  EXPECT_EQ(m->channels[0].slots[1].cached_time, 0);

  // At another device rate the processors are rebuilt for it and configured again.
  m->update_fx(1, u, {0.5, 0.5, 0.5, 0.5}, 0.5);
  en::SharedMixer shared(48000);
  auto rv = en::build_unit(en::ReverbFx, 48000);
  shared.mixer.install_fx(1, rv);
  shared.mixer.update_fx(1, u, {0.5, 0.5, 0.5, 0.5}, 0.5);
  en::adapt_rate(shared, 44100);
  EXPECT_EQ(shared.mixer.rate, 44100);
  const auto& rev = std::get<en::ReverbProc>(shared.mixer.channels[2].slots[1].fx->v);
  EXPECT_EQ(rev.reverb.combs[0][0].delay, 1116u);
  EXPECT_EQ(rev.size_step, 5);
  EXPECT_EQ(shared.mixer.channels[0].filters[0].rate, 44100);
}

TEST(DjMixer, RenderDoesNotAllocate) {
  auto m = std::make_unique<en::Mixer>(48000);
  for (int d = 0; d < 4; ++d) {
    m->players[d].load(sine_pcm(220 * (d + 1), 5));
    m->players[d].playing = true;
    m->players[d].stretch = d < 2;
    m->players[d].rate = d < 2 ? 1.06 : 1.0;
  }
  for (int unit = 0; unit < 2; ++unit) {
    auto procs = en::build_unit(unit == 0 ? en::Echo : en::Phaser, 48000);
    m->install_fx(unit, procs);
    en::FxUnit u;
    u.type = unit == 0 ? en::Echo : en::Phaser;
    u.on = true;
    u.assign = {true, true, true, true};
    u.master = true;
    m->update_fx(unit, u, {0.5, 0.5, 0.5, 0.5}, 0.5);
  }
  std::vector<float> out(2 * 2048);
  m->render(out, 2);
  g_allocs = 0;
  g_counting = true;
  for (int i = 0; i < 20; ++i) m->render(out, 2);
  g_counting = false;
  EXPECT_EQ(g_allocs.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Output thread over a test layer

namespace {

struct FakeHost : en::OutputHost {
  struct Stream : en::OutputStream {
    FakeHost* host;
    explicit Stream(FakeHost* h) : host(h) {}
    ~Stream() override {
      std::lock_guard<std::mutex> g(host->mu);
      host->data = nullptr;
      host->error = nullptr;
      ++host->closed;
    }
    om::Result<om::Unit, std::string> start() override {
      std::lock_guard<std::mutex> g(host->mu);
      ++host->started;
      return om::Unit{};
    }
  };

  std::optional<en::OutputDevice> default_device() override {
    std::lock_guard<std::mutex> g(mu);
    ++lookups;
    return device;
  }
  std::optional<en::StreamConfig> default_config(const en::OutputDevice&) override {
    std::lock_guard<std::mutex> g(mu);
    return config;
  }
  om::Result<std::unique_ptr<en::OutputStream>, std::string> build(const en::OutputDevice& d,
                                                                   const en::StreamConfig& c, en::DataCallback dc,
                                                                   en::ErrorCallback ec) override {
    std::lock_guard<std::mutex> g(mu);
    tried.push_back(c);
    if (c.rate != accepts) return om::err(std::string("format non pris en charge"));
    opened.push_back(d.name);
    data = std::move(dc);
    error = std::move(ec);
    return std::unique_ptr<en::OutputStream>(std::make_unique<Stream>(this));
  }

  // Waits until `opens` streams have been started and the last one is still open.
  bool wait_open(std::size_t opens) {
    return testing_support::wait_until([&] {
      std::lock_guard<std::mutex> g(mu);
      return started >= opens && data;
    });
  }
  // Waits until the thread has looked the device up `more` times again: once per opening
  // attempt, once every eight checks of an open stream.
  bool wait_lookups(int more) {
    int until;
    {
      std::lock_guard<std::mutex> g(mu);
      until = lookups + more;
    }
    return testing_support::wait_until([&] {
      std::lock_guard<std::mutex> g(mu);
      return lookups >= until;
    });
  }

  std::mutex mu;
  int lookups = 0;
  std::optional<en::OutputDevice> device;
  std::optional<en::StreamConfig> config;
  std::uint32_t accepts = 48000;
  std::vector<en::StreamConfig> tried;
  std::vector<std::string> opened;
  en::DataCallback data;
  en::ErrorCallback error;
  int closed = 0;
  std::size_t started = 0;
};

}  // namespace

TEST(DjOutput, TriesTheConfigurationsInOrderAndFollowsTheDeviceRate) {
  auto host = std::make_shared<FakeHost>();
  host->device = en::OutputDevice{"Haut-parleurs", "pulse"};
  host->config = en::StreamConfig{6, 44100, 0};
  host->accepts = 44100;
  auto mixer = std::make_shared<en::SharedMixer>(48000);
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    auto procs = en::build_unit(en::Echo, 48000);
    mixer->mixer.install_fx(0, procs);
    mixer->mixer.players[0].load(sine_pcm(1000, 2, 0.3));
    mixer->mixer.players[0].playing = true;
  }
  std::thread t(en::output_thread, mixer, host, en::OutputTiming{20, 5});
  ASSERT_TRUE(host->wait_open(1));
  {
    std::lock_guard<std::mutex> g(host->mu);
    ASSERT_GE(host->tried.size(), 2u);
    EXPECT_EQ(host->tried[0].channels, 2);
    EXPECT_EQ(host->tried[0].rate, 48000u);
    EXPECT_EQ(host->tried[0].buffer_frames, 2048u);
    EXPECT_EQ(host->tried[1].channels, 6);
    EXPECT_EQ(host->tried[1].rate, 44100u);
    EXPECT_EQ(host->tried[1].buffer_frames, 2048u);
    // Six channels: the mix in the first two, silence in the others; buffers of any size.
    for (std::size_t frames : {512u, 1024u, 256u}) {
      std::vector<float> buf(6 * frames, 7.f);
      host->data(buf);
      for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 2; c < 6; ++c) ASSERT_EQ(buf[6 * f + c], 0.f);
    }
  }
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    EXPECT_EQ(mixer->mixer.rate, 44100);
    EXPECT_DOUBLE_EQ(mixer->mixer.players[3].step_ratio, 48000.0 / 44100);
    // The echo's line was rebuilt for the device rate: 8 s of 44.1 kHz plus the margin.
    const auto& echo = std::get<en::EchoFx>(mixer->mixer.channels[0].slots[0].fx->v);
    EXPECT_EQ(echo.left.buf.size(), 8u * 44100 + 6);
  }

  // The device goes away: the stream is closed and a new one opened on the new default.
  {
    std::lock_guard<std::mutex> g(host->mu);
    host->device = en::OutputDevice{"Casque USB", "pulse"};
    host->error(en::StreamError{en::StreamError::DeviceNotAvailable, "périphérique débranché"});
  }
  ASSERT_TRUE(host->wait_open(2));
  {
    std::lock_guard<std::mutex> g(host->mu);
    EXPECT_EQ(host->opened.back(), "Casque USB");
    // An underrun is only logged.
    host->error(en::StreamError{en::StreamError::Other, "sous-alimentation"});
  }
  ASSERT_TRUE(host->wait_lookups(2));
  {
    std::lock_guard<std::mutex> g(host->mu);
    EXPECT_EQ(host->opened.size(), 2u);
    // A change of the default device is seen at the 8th check.
    host->device = en::OutputDevice{"Casque USB", "alsa"};
  }
  ASSERT_TRUE(host->wait_open(3));

  // The DJ state lets go of the mixer: the thread closes its stream and ends.
  mixer.reset();
  t.join();
  std::lock_guard<std::mutex> g(host->mu);
  EXPECT_EQ(host->closed, 3);
  EXPECT_FALSE(host->data);
}

TEST(DjOutput, WithoutADeviceTheThreadWaitsAndEnds) {
  auto host = std::make_shared<FakeHost>();
  auto mixer = std::make_shared<en::SharedMixer>(48000);
  std::thread t(en::output_thread, mixer, host, en::OutputTiming{5, 5});
  ASSERT_TRUE(host->wait_lookups(3));
  {
    std::lock_guard<std::mutex> g(host->mu);
    EXPECT_TRUE(host->tried.empty());
    host->device = en::OutputDevice{"Sortie", "alsa"};
    host->config = en::StreamConfig{2, 96000, 0};
    host->accepts = 0;  // every configuration refused
  }
  ASSERT_TRUE(host->wait_lookups(2));  // a whole attempt with the device since
  mixer.reset();
  t.join();
  std::lock_guard<std::mutex> g(host->mu);
  EXPECT_GE(host->tried.size(), 3u);
  EXPECT_EQ(host->tried[2].buffer_frames, 0u);  // the host's default buffer, last resort
  EXPECT_TRUE(host->opened.empty());
}

TEST(DjOutput, TheStartedThreadEndsWithTheMode) {
  const int before = platform::tasks_running();
  auto mixer = std::make_shared<en::SharedMixer>(48000);
  en::start(mixer, std::make_shared<FakeHost>());  // no device: it waits between looks
  EXPECT_EQ(platform::tasks_running(), before + 1);
  mixer.reset();
  testing_support::wait_until([&] { return platform::tasks_running() <= before; }, std::chrono::milliseconds(10));
  EXPECT_EQ(platform::tasks_running(), before);
}

TEST(DjOutput, OpensOnTheSystemOutput) {
  if (!audio::device::pulse_named()) GTEST_SKIP() << "no PulseAudio server in this environment";
  auto mixer = std::make_shared<en::SharedMixer>(48000);
  std::thread t(en::output_thread, mixer, en::system_output(), en::OutputTiming{200, 50});
  EXPECT_TRUE(testing_support::wait_until([&] {
    std::lock_guard<std::mutex> g(mixer->mu);
    return mixer->mixer.frame > 4096;
  }, std::chrono::milliseconds(25)));
  mixer.reset();
  t.join();
}
