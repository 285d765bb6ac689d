// The output thread's supervision over a fake output layer: the candidate formats, a device
// that only takes 16-bit samples, unplug and replug, harmless and fatal stream errors, the
// stop after a long pause and the restart on resume, a device that stops asking for data,
// a change of the default device, and streams that do not start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/applog.hpp"
#include "audio/output.hpp"
#include "support/test_env.hpp"

using audio::device::Config;
using audio::device::ErrorKind;
using audio::device::SampleType;
using namespace std::chrono_literals;

namespace {

// Every test of this process logs into one file, opened once for them all.
class LogFile : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<testing_support::TempDir>();
    env_.set("XDG_DATA_HOME", dir_->path());
    applog::init(true);
    path_ = applog::log_path();
  }
  void TearDown() override { dir_.reset(); }
  static std::string path_;

 private:
  std::unique_ptr<testing_support::TempDir> dir_;
  testing_support::ScopedEnv env_;
};
std::string LogFile::path_;
const auto* g_log = ::testing::AddGlobalTestEnvironment(new LogFile);

std::size_t log_size() {
  std::error_code ec;
  auto n = std::filesystem::file_size(LogFile::path_, ec);
  return ec ? 0 : static_cast<std::size_t>(n);
}

// What one stream saw.
struct Opened {
  std::string device;
  Config config;
  std::chrono::steady_clock::time_point built, closed;
  std::atomic<std::uint64_t> callbacks{0};
  std::atomic<float> loudest{0};
  std::atomic<bool> playing{false};
  std::atomic<int> pauses{0};
  std::atomic<int> plays{0};
};

// The fake system: one default device that the test plugs, unplugs, renames and stalls.
struct World {
  std::mutex mu;
  bool plugged = true;
  std::string name = "carte-a";
  std::optional<Config> default_config = Config{2, 44100, std::nullopt, SampleType::I16, {}};
  std::function<bool(const Config&)> accepts = [](const Config&) { return true; };
  std::atomic<bool> stalled{false};
  std::atomic<int> fail_plays{0};  // the next N play() calls fail
  // Takes the place of `accepts` at the next look-up of the default device, so that one
  // opening attempt never sees two rules.
  std::function<bool(const Config&)> next_accepts;
  std::vector<std::shared_ptr<Opened>> opened;
  // Look-ups of the default device: one per opening attempt and one every eight checks of a
  // running stream, so the supervisor's progress.
  std::atomic<int> lookups{0};
  // Error callback of the newest stream.
  audio::device::ErrorFn error;

  std::shared_ptr<Opened> last() {
    std::lock_guard<std::mutex> g(mu);
    return opened.empty() ? nullptr : opened.back();
  }
  std::size_t count() {
    std::lock_guard<std::mutex> g(mu);
    return opened.size();
  }
  void fire(ErrorKind kind, const std::string& text) {
    audio::device::ErrorFn e;
    {
      std::lock_guard<std::mutex> g(mu);
      e = error;
    }
    e({kind, text});
  }
};

class FakeStream : public audio::device::Stream {
 public:
  FakeStream(World& w, std::shared_ptr<Opened> rec, audio::device::DataFn data)
      : w_(w), rec_(std::move(rec)), data_(std::move(data)) {
    thread_ = std::thread([this] { loop(); });
  }
  ~FakeStream() override {
    quit_ = true;
    thread_.join();
    rec_->closed = std::chrono::steady_clock::now();
  }
  audio::device::Status play() override {
    ++rec_->plays;
    if (w_.fail_plays.load() > 0) {
      --w_.fail_plays;
      return om::err(std::string("lecture impossible"));
    }
    rec_->playing = true;
    return om::Unit{};
  }
  audio::device::Status pause() override {
    ++rec_->pauses;
    rec_->playing = false;
    return om::Unit{};
  }

 private:
  void loop() {
    std::size_t n = 256 * rec_->config.channels;
    std::vector<float> f(n);
    std::vector<std::int16_t> s(n);
    while (!quit_) {
      std::this_thread::sleep_for(1ms);
      if (!rec_->playing || w_.stalled) continue;
      float loud = 0;
      if (rec_->config.type == SampleType::I16) {
        data_(s.data(), n);
        for (auto v : s) loud = std::max(loud, std::abs(v / 32768.0f));
      } else {
        data_(f.data(), n);
        for (auto v : f) loud = std::max(loud, std::abs(v));
      }
      rec_->loudest = std::max(rec_->loudest.load(), loud);
      ++rec_->callbacks;
    }
  }
  World& w_;
  std::shared_ptr<Opened> rec_;
  audio::device::DataFn data_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

class FakeDevice : public audio::device::Device {
 public:
  FakeDevice(World& w, std::string name) : w_(w), name_(std::move(name)) {}
  std::optional<std::string> name() override { return name_; }
  om::Result<std::string, std::string> description() override {
    return name_ + " (Carte de test, haut-parleurs, usb)";
  }
  om::Result<Config, std::string> default_config() override {
    std::lock_guard<std::mutex> g(w_.mu);
    if (!w_.default_config) return om::err(std::string("requête refusée"));
    return *w_.default_config;
  }
  om::Result<std::unique_ptr<audio::device::Stream>, std::string> build(
      const Config& c, audio::device::DataFn data, audio::device::ErrorFn error) override {
    auto rec = std::make_shared<Opened>();
    rec->device = name_;
    rec->config = c;
    rec->built = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> g(w_.mu);
      if (!w_.accepts(c)) return om::err(std::string("format non pris en charge"));
      w_.opened.push_back(rec);
      w_.error = std::move(error);
    }
    return std::unique_ptr<audio::device::Stream>(std::make_unique<FakeStream>(w_, rec, std::move(data)));
  }

 private:
  World& w_;
  std::string name_;
};

class FakeHost : public audio::device::Host {
 public:
  explicit FakeHost(World& w) : w_(w) {}
  std::unique_ptr<audio::device::Device> default_device() override {
    ++w_.lookups;
    std::lock_guard<std::mutex> g(w_.mu);
    if (!w_.plugged) return nullptr;
    if (w_.next_accepts) w_.accepts = std::exchange(w_.next_accepts, nullptr);
    return std::make_unique<FakeDevice>(w_, w_.name);
  }

 private:
  World& w_;
};

bool eventually(const std::function<bool()>& done) { return testing_support::wait_until(done, 2ms); }

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Runs the supervisor over the fake world, with short intervals.
class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = log_size();
    ring = std::make_shared<audio::Ring>();
  }
  void TearDown() override {
    stop_ = true;
    parker->unpark();
    if (thread_.joinable()) thread_.join();
  }
  void start() {
    thread_ = std::thread([this] {
      audio::supervise(ring, parker, [this] { ++repaints; }, [this] { return std::make_unique<FakeHost>(world); },
                       timing, &stop_);
    });
  }
  std::string log() {
    std::string all = testing_support::read_all(LogFile::path_);
    return start_ < all.size() ? all.substr(start_) : "";
  }
  bool logged(const std::string& what) {
    return eventually([&] { return log().find(what) != std::string::npos; });
  }
  // Waits until the supervisor has looked the device up twice more: at least eight checks of a
  // running stream, more than a stall takes, or one more opening attempt.
  void checks_pass() {
    const int from = world.lookups.load();
    ASSERT_TRUE(eventually([&] { return world.lookups.load() >= from + 2; }));
  }
  void play_tone(float level) {
    std::vector<float> v(2 * 48000, level);
    ring->push(v.data(), v.size());
    ring->volume = 1.0f;
    ring->paused = false;
    parker->unpark();
  }

  World world;
  std::shared_ptr<audio::Ring> ring;
  std::shared_ptr<audio::Parker> parker = std::make_shared<audio::Parker>();
  audio::OutputTiming timing{20ms, 60ms, 60ms, 30ms};
  std::atomic<int> repaints{0};

 private:
  std::size_t start_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(OutputCandidates, OrderWithAndWithoutTheDeviceDefault) {
  Config def{6, 96000, std::nullopt, SampleType::Other, "s24-3le"};
  struct Row {
    std::uint32_t rate;
    std::uint16_t channels;
    SampleType type;
    std::optional<std::uint32_t> buffer;
  };
  std::vector<Row> with = {{48000, 2, SampleType::F32, 2048}, {96000, 6, SampleType::Other, 2048},
                           {44100, 2, SampleType::F32, 2048}, {48000, 2, SampleType::I16, 2048},
                           {44100, 2, SampleType::I16, 2048}, {48000, 2, SampleType::F32, std::nullopt}};
  auto list = audio::candidates(&def);
  ASSERT_EQ(list.size(), with.size());
  for (std::size_t i = 0; i < with.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].rate, with[i].rate);
    EXPECT_EQ(list[i].channels, with[i].channels);
    EXPECT_EQ(list[i].type, with[i].type);
    EXPECT_EQ(list[i].buffer, with[i].buffer);
  }
  auto five = audio::candidates(nullptr);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[1].rate, 44100u);
  EXPECT_EQ(five[1].type, SampleType::F32);
}

TEST_F(Output, FirstCandidateOpensAndSoundIsConfirmed) {
  start();
  ASSERT_TRUE(logged("Sortie audio : 48000 Hz, 2 canaux, f32"));
  std::string l = log();
  EXPECT_NE(l.find("[INFO] Sortie par défaut du système : carte-a (Carte de test, haut-parleurs, usb)"),
            std::string::npos);
  EXPECT_NE(l.find("[INFO] Périphérique audio : 44100 Hz, 2 canaux, i16"), std::string::npos);
  EXPECT_EQ(l.find("refusé"), std::string::npos);
  EXPECT_EQ(world.count(), 1u);
  EXPECT_EQ(world.last()->config.buffer, 2048u);
  EXPECT_FALSE(ring->no_output);
  EXPECT_GE(repaints, 1);

  play_tone(0.5f);
  // Logged once, at the level reached so far while the volume glides in (three decimals).
  const std::string said = "[INFO] Son envoyé au système (niveau ";
  ASSERT_TRUE(logged(said));
  std::string l2 = log();
  std::string level = l2.substr(l2.find(said) + said.size(), 6);
  EXPECT_EQ(level.substr(0, 2), "0.");
  EXPECT_EQ(level[5], ')');
  EXPECT_GT(std::stod(level.substr(0, 5)), 0.001);
  EXPECT_LE(std::stod(level.substr(0, 5)), 0.5);
  ASSERT_TRUE(eventually([&] { return world.last()->loudest.load() > 0.499f; }));
  EXPECT_EQ(occurrences(log(), said), 1u);
  EXPECT_EQ(world.count(), 1u);
}

TEST_F(Output, SixteenBitOnlyDevice) {
  world.default_config = Config{2, 48000, std::nullopt, SampleType::F32, {}};
  world.accepts = [](const Config& c) { return c.type == SampleType::I16; };
  start();
  ASSERT_TRUE(logged("Sortie audio : 48000 Hz, 2 canaux, i16"));
  std::string l = log();
  EXPECT_EQ(occurrences(l, "[ATTENTION] Format de sortie refusé"), 3u);
  EXPECT_NE(l.find("Format de sortie refusé (48000 Hz, 2 canaux, f32) : format non pris en charge"),
            std::string::npos);
  EXPECT_NE(l.find("Format de sortie refusé (44100 Hz, 2 canaux, f32) : format non pris en charge"),
            std::string::npos);
  EXPECT_EQ(world.last()->config.type, SampleType::I16);
  // The 16-bit stream is filled with converted samples.
  play_tone(0.25f);
  // The volume glides in; it settles at the tone's level.
  ASSERT_TRUE(eventually([&] { return world.last()->loudest.load() > 0.249f; }));
  // Half a second more of sound: the loudest sample stays at the tone's level.
  const auto heard = world.last()->callbacks.load();
  ASSERT_TRUE(eventually([&] { return world.last()->callbacks.load() >= heard + 100; }));
  EXPECT_NEAR(world.last()->loudest.load(), 0.25f, 1e-3);
}

TEST_F(Output, UnreadableOrOddDefaultConfiguration) {
  // No default configuration: five candidates, the second one is 44.1 kHz.
  world.default_config.reset();
  world.accepts = [](const Config& c) { return c.rate == 44100; };
  start();
  ASSERT_TRUE(logged("Sortie audio : 44100 Hz, 2 canaux, f32"));
  std::string l = log();
  EXPECT_NE(l.find("[ATTENTION] Format du périphérique audio illisible (requête refusée) : essai en 48 kHz stéréo"),
            std::string::npos);
  EXPECT_EQ(occurrences(l, "Format de sortie refusé"), 1u);
}

TEST_F(Output, OtherSampleTypeOfTheDefaultBuildsFloatStream) {
  world.default_config = Config{0, 96000, std::nullopt, SampleType::Other, "s24-3le"};
  world.accepts = [](const Config& c) { return c.rate == 96000; };
  start();
  ASSERT_TRUE(logged("Sortie audio : 96000 Hz, 0 canaux, s24-3le"));
  EXPECT_NE(log().find("Périphérique audio : 96000 Hz, 0 canaux, s24-3le"), std::string::npos);
  EXPECT_EQ(world.last()->config.type, SampleType::F32);
  EXPECT_EQ(world.last()->config.channels, 1u);
}

TEST_F(Output, UnplugShowsNoOutputAndReplugRecovers) {
  start();
  ASSERT_TRUE(eventually([&] { return world.count() == 1 && world.last()->playing; }));
  {
    std::lock_guard<std::mutex> g(world.mu);
    world.plugged = false;
  }
  world.fire(ErrorKind::Other, "périphérique débranché");
  ASSERT_TRUE(eventually([&] { return ring->no_output.load(); }));
  ASSERT_TRUE(logged("Aucun périphérique de sortie audio par défaut"));
  // Several quiet retries, each one repainting.
  const int painted = repaints;
  ASSERT_TRUE(eventually([&] { return repaints >= painted + 3; }));
  std::string l = log();
  EXPECT_NE(l.find("[ATTENTION] Erreur de sortie audio : périphérique débranché"), std::string::npos);
  EXPECT_NE(l.find("[INFO] Sortie audio perdue : réouverture"), std::string::npos);
  EXPECT_EQ(occurrences(l, "Aucun périphérique de sortie audio par défaut"), 1u);
  EXPECT_EQ(l.find("Sortie audio retrouvée"), std::string::npos);

  {
    std::lock_guard<std::mutex> g(world.mu);
    world.plugged = true;
  }
  ASSERT_TRUE(logged("[INFO] Sortie audio retrouvée"));
  EXPECT_FALSE(ring->no_output);
  EXPECT_EQ(world.count(), 2u);
}

TEST_F(Output, NothingAcceptedIsReportedOnceUntilRecovery) {
  world.accepts = [](const Config&) { return false; };
  start();
  ASSERT_TRUE(eventually([&] { return ring->no_output.load(); }));
  // Three attempts more, each one repainting.
  const int painted = repaints;
  ASSERT_TRUE(eventually([&] { return repaints >= painted + 3; }));
  std::string l = log();
  EXPECT_EQ(occurrences(l, "[ERREUR] Aucune sortie audio n'a pu être ouverte"), 1u);
  // Candidates 1 and 6 differ only by their buffer.
  EXPECT_EQ(occurrences(l, "Format de sortie refusé (48000 Hz, 2 canaux, f32)"), 2u);
  EXPECT_EQ(occurrences(l, "Format de sortie refusé"), 6u);
  EXPECT_EQ(occurrences(l, "Sortie par défaut du système"), 1u);
  {
    std::lock_guard<std::mutex> g(world.mu);
    world.next_accepts = [](const Config&) { return true; };
  }
  ASSERT_TRUE(logged("Sortie audio retrouvée"));
  EXPECT_FALSE(ring->no_output);
  // The recovered stream is opened from the first candidate.
  EXPECT_EQ(world.last()->config.rate, 48000u);
  EXPECT_EQ(world.last()->config.buffer, 2048u);
}

TEST_F(Output, HarmlessErrorsAreLoggedThreeTimesAndKeepTheStream) {
  start();
  ASSERT_TRUE(eventually([&] { return world.count() == 1; }));
  world.fire(ErrorKind::Xrun, "sous-alimentation 1");
  world.fire(ErrorKind::RealtimeRefused, "temps réel refusé");
  world.fire(ErrorKind::Rerouted, "flux déplacé");
  world.fire(ErrorKind::Xrun, "sous-alimentation 2");
  checks_pass();
  std::string l = log();
  EXPECT_EQ(occurrences(l, "Erreur de sortie audio : "), 3u);
  EXPECT_EQ(l.find("sous-alimentation 2"), std::string::npos);
  EXPECT_EQ(world.count(), 1u);
  EXPECT_FALSE(ring->reopen);
  // A fourth error that breaks the stream is not logged but still reopens.
  world.fire(ErrorKind::Other, "cassé");
  ASSERT_TRUE(eventually([&] { return world.count() == 2; }));
  EXPECT_EQ(log().find("cassé"), std::string::npos);
  EXPECT_EQ(world.last()->config.rate, 48000u);  // same rotation
}

TEST_F(Output, LongPauseStopsTheStreamAndResumeRestartsAtOnce) {
  timing.stopped = 60s;  // only the wake-up can restart it in time
  start();
  ASSERT_TRUE(eventually([&] { return world.count() == 1 && world.last()->playing; }));
  auto s = world.last();
  ring->paused = true;
  ASSERT_TRUE(eventually([&] { return s->pauses.load() == 1; }));
  ASSERT_TRUE(logged("[DEBUG] Sortie audio arrêtée (pause)"));
  // Woken while the pause goes on, the supervisor checks again and again (each eight checks
  // look the device up): the stopped stream is not paused twice.
  const int from = world.lookups.load();
  ASSERT_TRUE(eventually([&] {
    parker->unpark();
    return world.lookups.load() >= from + 2;
  }));
  EXPECT_EQ(s->pauses.load(), 1);
  EXPECT_FALSE(s->playing);
  EXPECT_EQ(occurrences(log(), "Sortie audio arrêtée (pause)"), 1u);

  ring->paused = false;
  parker->unpark();
  ASSERT_TRUE(eventually([&] { return s->playing.load(); }));
  ASSERT_TRUE(logged("[DEBUG] Sortie audio relancée"));
  // A stopped stream is not a stall: it keeps running afterwards.
  checks_pass();
  EXPECT_EQ(world.count(), 1u);
}

TEST_F(Output, StreamThatDoesNotStartOrRestartIsReopened) {
  world.fail_plays = 1;
  start();
  ASSERT_TRUE(eventually([&] { return world.count() == 2; }));
  std::string l = log();
  EXPECT_NE(l.find("[ATTENTION] Sortie audio non démarrée : lecture impossible"), std::string::npos);
  EXPECT_NE(l.find("Sortie audio perdue : réouverture"), std::string::npos);

  ASSERT_TRUE(eventually([&] { return world.last()->playing.load(); }));
  ring->paused = true;
  ASSERT_TRUE(eventually([&] { return world.last()->pauses.load() == 1; }));
  world.fail_plays = 1;
  ring->paused = false;
  parker->unpark();
  ASSERT_TRUE(logged("[ATTENTION] Sortie audio non relancée : lecture impossible"));
  ASSERT_TRUE(eventually([&] { return world.count() == 3; }));
  EXPECT_EQ(world.last()->config.rate, 48000u);  // same rotation
  EXPECT_EQ(world.last()->config.type, SampleType::F32);
}

TEST_F(Output, StallTriesTheNextFormatWithGrowingBackOff) {
  start();
  play_tone(0.5f);
  ASSERT_TRUE(logged("Son envoyé au système"));
  world.stalled = true;
  ASSERT_TRUE(eventually([&] { return world.count() == 4; }));
  world.stalled = false;
  ASSERT_TRUE(logged("Sortie audio : 44100 Hz, 2 canaux, f32"));
  EXPECT_GE(occurrences(log(), "[ATTENTION] La carte son ne demande plus de son : essai d'un autre format"), 3u);
  std::vector<std::shared_ptr<Opened>> s;
  {
    std::lock_guard<std::mutex> g(world.mu);
    s = world.opened;
  }
  // Each stall moves one candidate on: 48 kHz f32, the default (44.1 kHz i16), 44.1 kHz f32.
  EXPECT_EQ(s[0]->config.rate, 48000u);
  EXPECT_EQ(s[1]->config.type, SampleType::I16);
  EXPECT_EQ(s[2]->config.type, SampleType::F32);
  EXPECT_EQ(s[2]->config.rate, 44100u);
  EXPECT_EQ(s[3]->config.type, SampleType::I16);
  EXPECT_EQ(s[3]->config.rate, 48000u);
  // The back-off grows by one step per failure since sound was last confirmed.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_GE(s[i]->built - s[i - 1]->closed, i * timing.backoff);
  // The reopened stream plays again; it does not count as a stall.
  ASSERT_TRUE(logged("Sortie audio : 48000 Hz, 2 canaux, i16"));
  checks_pass();
  EXPECT_EQ(world.count(), 4u);
}

TEST_F(Output, DefaultDeviceChangeMovesToTheNewDevice) {
  world.accepts = [](const Config& c) { return c.rate == 44100; };  // rotation starts at the default
  start();
  ASSERT_TRUE(eventually([&] { return world.count() == 1; }));
  {
    std::lock_guard<std::mutex> g(world.mu);
    world.name = "carte-b";
    world.next_accepts = [](const Config&) { return true; };
  }
  ASSERT_TRUE(eventually([&] { return world.count() == 2; }));
  EXPECT_NE(log().find("[INFO] Périphérique audio par défaut changé"), std::string::npos);
  EXPECT_EQ(world.last()->device, "carte-b");
  EXPECT_EQ(world.last()->config.rate, 48000u);
  EXPECT_NE(log().find("Sortie par défaut du système : carte-b"), std::string::npos);
}

TEST_F(Output, DefaultDeviceGoneWhilePlayingReopens) {
  start();
  ASSERT_TRUE(eventually([&] { return world.count() == 1; }));
  {
    std::lock_guard<std::mutex> g(world.mu);
    world.plugged = false;
  }
  ASSERT_TRUE(logged("Périphérique audio par défaut changé"));
  ASSERT_TRUE(eventually([&] { return ring->no_output.load(); }));
}
