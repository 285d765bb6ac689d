// The real output layer against the private PulseAudio server of the test command (its
// default sink is the 48 kHz float null sink "test48"): the device and its description, the
// stream types, and the output thread playing a tone that a capture of the sink's monitor
// hears. The same through ALSA's PulseAudio plug-in, a PCM that does not exist, and the
// choice of the host.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

#include "audio/output.hpp"
#include "support/media.hpp"
#include "support/test_env.hpp"

using audio::device::Config;
using audio::device::SampleType;
using namespace std::chrono_literals;

namespace {

bool eventually(const std::function<bool()>& done) { return testing_support::wait_until(done); }

constexpr double TONE = 997.0;  // only the output thread's test plays this one

void push_tone(audio::Ring& r, double seconds, float amp, double freq = TONE) {
  std::vector<float> v;
  auto frames = static_cast<std::size_t>(seconds * 48000);
  for (std::size_t i = 0; i < frames; ++i) {
    auto x = static_cast<float>(amp * std::sin(2 * std::numbers::pi * freq * double(i) / 48000));
    v.push_back(x);
    v.push_back(x);
  }
  r.push(v.data(), v.size());
}

// Amplitude of the tone's frequency in the left channel of interleaved float stereo.
double tone_level(const std::vector<float>& s) {
  double re = 0, im = 0;
  std::size_t n = s.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * TONE * double(i) / 48000;
    re += s[2 * i] * std::cos(a);
    im += s[2 * i] * std::sin(a);
  }
  return n ? 2 * std::hypot(re, im) / double(n) : 0;
}

class PulseOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!audio::device::pulse_named()) GTEST_SKIP() << "no PulseAudio server (run under scripts/with-services)";
  }
};

}  // namespace

TEST_F(PulseOutput, DefaultDeviceOfTheServer) {
  auto host = audio::device::pulse_host();
  ASSERT_TRUE(host);
  auto dev = host->default_device();
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->name(), "test48");
  auto d = dev->description();
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->rfind("test48 (", 0), 0u) << *d;
  auto c = dev->default_config();
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->rate, 48000u);
  EXPECT_EQ(c->channels, 2u);
  EXPECT_EQ(c->type, SampleType::F32);
}

TEST_F(PulseOutput, StreamsOfEachTypeAskForData) {
  auto host = audio::device::pulse_host();
  ASSERT_TRUE(host);
  auto dev = host->default_device();
  ASSERT_TRUE(dev);
  for (SampleType t : {SampleType::F32, SampleType::I32, SampleType::I16}) {
    SCOPED_TRACE(audio::device::type_name(t));
    std::atomic<std::size_t> samples{0};
    std::atomic<bool> odd{false};
    auto s = dev->build(Config{2, 44100, 2048, t, {}},
                        [&](void* data, std::size_t n) {
                          if (n % 2) odd = true;
                          std::memset(data, 0, n * (t == SampleType::I16 ? 2 : 4));
                          samples += n;
                        },
                        [](const audio::device::StreamError&) {});
    ASSERT_TRUE(s) << s.error();
    ASSERT_TRUE((*s)->play());
    EXPECT_TRUE(eventually([&] { return samples.load() > 2 * 44100 / 4; }));
    ASSERT_TRUE((*s)->pause());
    EXPECT_FALSE(odd);
  }
  // PulseAudio has no unsigned 16-bit samples: refused with a reason.
  auto u = dev->build(Config{2, 48000, 2048, SampleType::U16, {}}, [](void*, std::size_t) {},
                      [](const audio::device::StreamError&) {});
  ASSERT_FALSE(u);
  EXPECT_FALSE(u.error().empty());
}

TEST_F(PulseOutput, OutputThreadPlaysIntoTheSink) {
  auto ring = std::make_shared<audio::Ring>();
  auto parker = std::make_shared<audio::Parker>();
  std::atomic<bool> stop{false};
  push_tone(*ring, 8, 0.5f);
  ring->volume = 1.0f;
  ring->paused = false;
  std::thread t([&] { audio::supervise(ring, parker, {}, audio::system_host, audio::OutputTiming{}, &stop); });
  // The null sink may hold the first stream back for a while: no assertion on start-up time.
  bool flowing = eventually([&] { return ring->played.load() > 24000 && ring->peak.load() > 0.4f; });
  std::vector<float> heard = flowing ? testing_support::capture_sink() : std::vector<float>{};
  std::uint64_t played = ring->played.load();
  stop = true;
  parker->unpark();
  t.join();
  ASSERT_TRUE(flowing);
  EXPECT_FALSE(ring->no_output);
  EXPECT_LE(played, 8u * 48000);
  ASSERT_GT(heard.size(), 48000u);
  // Other tests may play into the sink at the same time, and a loaded machine may drop a
  // buffer: the tone must be there at about its level, not exactly.
  double level = tone_level(heard);
  EXPECT_GT(level, 0.3);
  EXPECT_LT(level, 0.6);
}

TEST_F(PulseOutput, AlsaThroughThePulsePlugin) {
  auto host = audio::device::alsa_host("pulse");
  ASSERT_TRUE(host);
  auto dev = host->default_device();
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->name(), "pulse");
  auto ring = std::make_shared<audio::Ring>();
  push_tone(*ring, 4, 0.5f, 440);
  ring->volume = 1.0f;
  ring->paused = false;
  auto s = audio::make_stream(*dev, Config{2, 48000, 2048, SampleType::I16, {}}, ring);
  ASSERT_TRUE(s) << s.error();
  ASSERT_TRUE((*s)->play());
  EXPECT_TRUE(eventually([&] { return ring->played.load() > 24000; }));
  ASSERT_TRUE((*s)->pause());
  std::uint64_t at = ring->played.load();
  // A second stream on the same PCM runs while the first is paused: once the server has asked
  // it for half a second, it would have asked the first for as much had the pause not held.
  std::atomic<std::size_t> asked{0};
  auto other = dev->build(Config{2, 48000, 2048, SampleType::I16, {}},
                          [&](void* data, std::size_t n) {
                            std::memset(data, 0, n * 2);
                            asked += n;
                          },
                          [](const audio::device::StreamError&) {});
  ASSERT_TRUE(other) << other.error();
  ASSERT_TRUE((*other)->play());
  ASSERT_TRUE(eventually([&] { return asked.load() > 2 * 24000; }));
  other->reset();
  EXPECT_LE(ring->played.load(), at + 2 * 2048u);  // paused: at most what was already asked
  ASSERT_TRUE((*s)->play());
  EXPECT_TRUE(eventually([&] { return ring->played.load() > at + 24000; }));
}

TEST(AlsaOutput, MissingPcmHasNoDevice) {
  auto host = audio::device::alsa_host("onmira_absent");
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->default_device());
}

TEST(AudioHost, PulseIsChosenOnlyWhenTheEnvironmentNamesAServer) {
  testing_support::TempDir run;
  testing_support::ScopedEnv env;
  env.unset("PULSE_SERVER");
  env.set("XDG_RUNTIME_DIR", run.path());
  EXPECT_FALSE(audio::device::pulse_named());
  // A plain file where the socket should be does not count.
  std::filesystem::create_directories(run / "pulse");
  testing_support::write_all(run / "pulse/native", "");
  EXPECT_FALSE(audio::device::pulse_named());
  std::filesystem::remove(run / "pulse/native");
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = run / "pulse/native";
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_TRUE(audio::device::pulse_named());
  // The socket is named but nobody answers on it: no PulseAudio host, ALSA serves instead.
  EXPECT_FALSE(audio::device::pulse_host());
  ::close(fd);
  env.set("PULSE_SERVER", "unix:" + run / "absent");
  EXPECT_TRUE(audio::device::pulse_named());
  EXPECT_FALSE(audio::device::pulse_host());
  EXPECT_TRUE(audio::system_host());
}
