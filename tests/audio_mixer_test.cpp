// The real-time mixer on buffers: queue draining, resampling for speed and device rate,
// volume curve and smoothing, pause glide, fade-in, crossfade tail, device formats, the
// visualiser tap, the flags, and no allocation inside the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "audio/mixer.hpp"

// Counts heap operations made by this thread while counting is on. The replacements pair
// malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
thread_local bool g_counting = false;
std::atomic<long> g_allocs{0}, g_frees{0};
}  // namespace

void* operator new(std::size_t n) {
  if (g_counting) ++g_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p && g_counting) ++g_frees;
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

using audio::Mixer;
using audio::Ring;

namespace {

constexpr double PI = std::numbers::pi;

std::shared_ptr<Ring> playing_ring(float volume = 1.0f) {
  auto r = std::make_shared<Ring>();
  r->paused = false;
  r->volume = volume;
  return r;
}

void push_const(Ring& r, std::size_t frames, float l, float rr) {
  std::vector<float> v;
  for (std::size_t i = 0; i < frames; ++i) {
    v.push_back(l);
    v.push_back(rr);
  }
  r.push(v.data(), v.size());
}

void push_sine(Ring& r, std::size_t frames, double freq, float amp) {
  std::vector<float> v;
  for (std::size_t i = 0; i < frames; ++i) {
    auto x = static_cast<float>(amp * std::sin(2 * PI * freq * double(i) / 48000));
    v.push_back(x);
    v.push_back(x);
  }
  r.push(v.data(), v.size());
}

// Runs callbacks of `frames` stereo frames and returns all output.
std::vector<float> play(Mixer& m, std::size_t callbacks, std::size_t frames = 512) {
  std::vector<float> all, buf(frames * m.channels());
  for (std::size_t i = 0; i < callbacks; ++i) {
    m.fill(buf.data(), buf.size());
    all.insert(all.end(), buf.begin(), buf.end());
  }
  return all;
}

// The mixer's smoothed gain after n frames toward 1 from 0.
float settled_gain(int n) {
  float g = 0;
  for (int i = 0; i < n; ++i) g += (1 - g) * 0.004f;
  return g;
}

}  // namespace

TEST(AudioMixer, SpeedOneAt48kPassesSamplesThrough) {
  auto r = playing_ring();
  std::vector<float> v;
  for (int i = 0; i < 20000; ++i) {
    v.push_back(float(i) * 1e-5f);
    v.push_back(-float(i) * 1e-5f);
  }
  r->push(v.data(), v.size());
  Mixer m(r, 2, 48000);
  auto out = play(m, 20, 1000);
  // Frame for frame, each scaled by the smoothed volume, which rises from 0.
  float g = settled_gain(1);
  for (int i = 1; i < 20000; ++i) {
    g += (1 - g) * 0.004f;
    ASSERT_NEAR(out[2 * i], v[2 * i] * g, 1e-6) << i;
    ASSERT_NEAR(out[2 * i + 1], v[2 * i + 1] * g, 1e-6) << i;
  }
  EXPECT_EQ(r->played.load(), 20000u);
  EXPECT_EQ(r->callbacks.load(), 20u);
  EXPECT_FALSE(r->underrun.load());
}

TEST(AudioMixer, ResamplingFollowsDeviceRateAndClampedSpeed) {
  struct Case {
    double rate;
    float speed;
    double step;
  };
  for (Case k : {Case{44100, 1.0f, 48000.0 / 44100}, Case{48000, 5.0f, 2.0}, Case{48000, 0.1f, 0.2},
                 Case{48000, 1.3f, 1.3}, Case{96000, 1.0f, 0.5}}) {
    auto r = playing_ring();
    r->speed = k.speed;
    push_sine(*r, 100000, 1000, 0.5f);
    Mixer m(r, 2, k.rate);
    auto out = play(m, 40, 1000);
    double expected = 40000 * k.step;
    EXPECT_NEAR(double(r->played.load()), expected, 33) << k.rate << " " << k.speed;
    // The tone keeps its level: RMS of the last half.
    double sum = 0;
    for (std::size_t i = out.size() / 2; i < out.size(); i += 2) sum += double(out[i]) * out[i];
    EXPECT_NEAR(std::sqrt(sum / (out.size() / 4)), 0.5 / std::sqrt(2.0), 0.01) << k.rate << " " << k.speed;
  }
}

TEST(AudioMixer, VolumeIsCubic) {
  auto r = playing_ring(0.5f);
  push_const(*r, 30000, 1.0f, 1.0f);
  Mixer m(r, 2, 48000);
  auto out = play(m, 50);
  EXPECT_NEAR(out[out.size() - 2], 0.125f, 1e-4);
}

TEST(AudioMixer, PauseGlidesThenStopsTakingSamples) {
  auto r = playing_ring();
  push_const(*r, 60000, 0.5f, 0.5f);
  Mixer m(r, 2, 48000);
  play(m, 20);  // gain settles near 1
  std::uint64_t before = r->played.load();
  r->paused = true;
  auto out = play(m, 8);
  std::size_t faded = 0;
  while (faded < out.size() / 2 && out[2 * faded] != 0.0f) ++faded;
  // 0.996 a frame: about 1,900 frames to fall below 0.0005.
  EXPECT_NEAR(double(faded), 1897, 3);
  EXPECT_EQ(r->played.load(), before + faded);
  for (std::size_t i = faded * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
  play(m, 4);
  EXPECT_EQ(r->played.load(), before + faded);
  // Queue empty + end of stream: the track ended, but never while paused.
  r->eof = true;
  r->samples.clear();
  play(m, 1);
  EXPECT_FALSE(r->ended.load());
  r->paused = false;
  play(m, 1);
  EXPECT_TRUE(r->ended.load());
  EXPECT_TRUE(r->underrun.load());
}

TEST(AudioMixer, EndAndUnderrunFlags) {
  auto r = playing_ring();
  Mixer m(r, 2, 48000);
  play(m, 1);
  EXPECT_TRUE(r->underrun.load());
  EXPECT_FALSE(r->ended.load());  // no end before the decoder says so
  EXPECT_EQ(r->played.load(), 0u);
  push_const(*r, 600, 0.1f, 0.1f);
  play(m, 1);
  EXPECT_FALSE(r->underrun.load());
  EXPECT_EQ(r->played.load(), 512u);
  r->eof = true;
  play(m, 1);  // the last 88 frames
  EXPECT_TRUE(r->underrun.load());
  EXPECT_TRUE(r->ended.load());
  EXPECT_EQ(r->played.load(), 600u);
}

TEST(AudioMixer, FadeInAfterOrdinaryLoad) {
  auto r = playing_ring();
  Mixer m(r, 2, 48000);
  push_const(*r, 40000, 1.0f, 1.0f);
  play(m, 60);  // settle the volume
  r->fade_len = 960;
  r->fade_left = 960;
  auto out = play(m, 4);
  float g = out[2 * 960];  // the first frame after the fade plays at the settled gain
  EXPECT_EQ(out[0], 0.0f);  // the first faded frame is silent
  EXPECT_NEAR(out[2 * 480], 0.5f * g, 1e-3);
  EXPECT_NEAR(out[2 * 959], (1.0f - 1.0f / 960) * g, 1e-3);
  EXPECT_EQ(r->fade_left.load(), 0u);
}

TEST(AudioMixer, ChannelLayoutsAndFormats) {
  auto r = playing_ring();
  push_const(*r, 80000, 0.6f, 0.2f);
  Mixer mono(r, 1, 48000);
  auto out = play(mono, 60);
  float g = settled_gain(60 * 512);
  EXPECT_NEAR(out.back(), 0.4f * g, 1e-5);
  Mixer six(r, 6, 48000);
  out = play(six, 60);
  std::vector<float> last(out.end() - 6, out.end());
  EXPECT_NEAR(last[0], 0.6f * g, 1e-5);
  EXPECT_NEAR(last[1], 0.2f * g, 1e-5);
  for (int c = 2; c < 6; ++c) EXPECT_EQ(last[c], 0.0f);

  EXPECT_EQ(audio::to_u16(0.0f), 32768);
  EXPECT_EQ(audio::to_u16(0.5f), 32768 + 16384);
  EXPECT_EQ(audio::to_u16(-1.0f), 0);
  EXPECT_EQ(audio::to_i16(1.5f), 32767);
  EXPECT_EQ(audio::to_i16(-1.5f), -32768);
  EXPECT_EQ(audio::to_i16(-0.00002f), 0);  // truncated toward zero
  EXPECT_EQ(audio::to_i16(NAN), 0);
  EXPECT_EQ(audio::to_i32(0.5f), 1073741824);
  EXPECT_EQ(audio::to_i32(1.0f), 2147483647);
  EXPECT_EQ(audio::to_i32(-3.0f), -2147483647 - 1);
  EXPECT_EQ(audio::to_i32(NAN), 0);

  // Silence in each type once paused and faded out.
  auto quiet = std::make_shared<Ring>();
  Mixer u(quiet, 2, 48000);
  std::vector<std::uint16_t> b16(1024, 7);
  u.fill(b16.data(), b16.size());
  for (auto s : b16) ASSERT_EQ(s, 32768);
  std::vector<std::int32_t> b32(1024, 7);
  u.fill(b32.data(), b32.size());
  for (auto s : b32) ASSERT_EQ(s, 0);
}

TEST(AudioMixer, CrossfadeTailFallsOnCosineAndIsHandedBack) {
  auto r = playing_ring();
  Mixer m(r, 2, 48000);
  push_const(*r, 200000, 0.0f, 0.0f);
  play(m, 100);  // settle the volume on the new track (silence)
  float g = settled_gain(100 * 512);
  const std::size_t tail_frames = 3 * 48000;
  r->tail.samples.assign(tail_frames * 2, 1.0f);
  auto out = play(m, 300);
  for (double at : {0.25, 0.5, 0.75}) {
    auto f = static_cast<std::size_t>(at * tail_frames);
    EXPECT_NEAR(out[2 * f], std::cos(at * PI / 2) * g, 2e-3) << at;
  }
  EXPECT_NEAR(out[2 * (tail_frames + 100)], 0.0f, 1e-6);
  // Played out: parked for the output thread, not freed by the callback.
  EXPECT_TRUE(r->tail.samples.empty());
  EXPECT_EQ(r->tail.spent.size(), tail_frames * 2);
  r->free_spent();
  EXPECT_EQ(r->tail.spent.capacity(), 0u);
}

TEST(AudioMixer, CrossfadeRisesOnSineAtSpeed) {
  auto r = playing_ring();
  r->speed = 2.0f;
  Mixer m(r, 2, 48000);
  push_const(*r, 400000, 1.0f, 1.0f);
  play(m, 100);
  float g = settled_gain(100 * 512);
  r->tail.samples.assign(48000 * 2, 0.0f);  // 1 s of tail lasts 0.5 s at speed 2
  auto out = play(m, 60);
  EXPECT_NEAR(out[2 * 12000], std::sin(0.5 * PI / 2) * g, 3e-3);
  EXPECT_NEAR(out[2 * 24100], g, 1e-3);
  EXPECT_TRUE(r->tail.samples.empty());
}

TEST(AudioMixer, TailWaitsForTheNewTrack) {
  auto r = playing_ring();
  Mixer m(r, 2, 48000);
  r->tail.samples.assign(2000 * 2, 0.5f);
  auto out = play(m, 4);  // nothing queued: the tail plays at full level, no fade yet
  EXPECT_NEAR(out[2 * 1000], 0.5f * settled_gain(1001), 1e-5);
  EXPECT_EQ(r->tail.fade_step, 0.0);
  EXPECT_TRUE(r->tail.samples.empty());  // played out at full level, then handed back
  EXPECT_EQ(r->tail.spent.size(), 4000u);

  // Once the new track delivers, the fade runs at its step even through underruns.
  r->tail.clear();
  r->tail.samples.assign(2000 * 2, 0.5f);
  push_const(*r, 10, 0.0f, 0.0f);
  play(m, 1, 100);
  double step = r->tail.fade_step;
  EXPECT_NEAR(step, 1.0 / 2000, 1e-12);
  play(m, 1, 100);
  EXPECT_NEAR(r->tail.fade, 200 * step, 1e-9);
}

TEST(AudioMixer, VisualiserTapKeepsNewest4096) {
  auto r = playing_ring();
  push_const(*r, 40000, 0.4f, 0.2f);
  Mixer m(r, 2, 44100);
  play(m, 3);
  EXPECT_TRUE(r->tap.samples.empty());  // only while the visualiser is shown
  r->viz = true;
  play(m, 10);
  EXPECT_EQ(r->tap.samples.size(), 4096u);
  EXPECT_EQ(r->tap.rate, 44100u);
  EXPECT_NEAR(r->tap.samples.back(), 0.3f, 0.01f);
  {
    std::lock_guard<std::mutex> reader(r->tap.mu);  // a reader holds it: the block is dropped
    r->tap.samples.clear();
    play(m, 1);
  }
  EXPECT_TRUE(r->tap.samples.empty());
  EXPECT_GT(r->peak.load(), 0.39f);
  EXPECT_LT(r->peak.load(), 0.41f);
}

TEST(AudioMixer, FillDoesNotAllocateOrFree) {
  auto r = playing_ring();
  r->eq_enabled = true;
  r->eq_gains[0] = 6;
  r->eq_gains[4] = -3;
  r->bass = 2;
  r->normalize = true;
  r->speed = 1.3f;
  r->viz = true;
  push_sine(*r, 150000, 440, 0.5f);
  r->tail.samples.assign(30000 * 2, 0.25f);
  Mixer m(r, 2, 44100);
  std::vector<float> buf(2048 * 2);
  m.fill(buf.data(), buf.size());  // warm-up: the tap list reaches its room
  m.fill(buf.data(), buf.size());
  g_counting = true;
  for (int i = 0; i < 40; ++i) {
    m.fill(buf.data(), buf.size());  // the tail plays out in here
    r->eq_gains[2] = float(i % 5);    // settings change mid-stream
  }
  g_counting = false;
  EXPECT_EQ(g_allocs.load(), 0);
  EXPECT_EQ(g_frees.load(), 0);
  EXPECT_TRUE(r->tail.samples.empty());
  EXPECT_FALSE(r->tail.spent.empty());
}
