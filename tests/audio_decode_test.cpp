#include <gtest/gtest.h>

#include <string_view>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "audio/av.hpp"
#include "audio/decode.hpp"
#include "support/media.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using audio::decode::decode_all;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

using testing_support::media;

constexpr const char* kServed[] = {
    "tone44.flac", "tone48.wav", "mono.wav",   "six.flac", "opus.ogg",   "opus.webm",
    "aac.m4a",     "vorbis.ogg", "tone.mp3",   "noise.flac", "empty.wav",  "video.mkv",
    "p63.wav",     "p64.wav",
};

// The loopback server with every fixture under /f/NAME, and the same bytes without a length
// under /chunked/NAME.
class AudioDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kServed) {
      Reply r = Reply::text(media(name), 200, testing_support::media_type(name));
      srv.on("GET", std::string("/f/") + name, r);
      r.chunked = true;
      r.chunk = 32768;
      srv.on("GET", std::string("/chunked/") + name, r);
    }
  }
  std::string url(const std::string& name) { return srv.url("/f/" + name); }
  audio::decode::Planar whole(const std::string& name) {
    auto r = decode_all(url(name), std::nullopt, flag(), nullptr);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? std::move(r).value() : audio::decode::Planar{};
  }
  static audio::source::Cancel flag() { return std::make_shared<std::atomic<bool>>(false); }
  TestServer srv;
};

// Rising zero crossings per second of the left channel, over its middle half (codec priming
// and padding stay out).
double pitch(const std::vector<float>& s) {
  int n = 0;
  std::size_t a = s.size() / 4, b = 3 * s.size() / 4;
  for (std::size_t i = a + 1; i < b; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) ++n;
  return n * 48000.0 / double(b - a);
}

float peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

}  // namespace

TEST_F(AudioDecode, EveryFormatDecodesToFortyEightKilohertzStereo) {
  // Gapless: the encoders' priming and padding are cut, so each 3 s tone lasts 3 s to the
  // frame (give or take the resampler's last frame).
  for (const char* name :
       {"tone44.flac", "tone48.wav", "opus.ogg", "opus.webm", "aac.m4a", "vorbis.ogg", "tone.mp3"}) {
    auto p = whole(name);
    ASSERT_EQ(p.left.size(), p.right.size()) << name;
    EXPECT_NEAR(double(p.left.size()), 144000, 1) << name;
    EXPECT_NEAR(pitch(p.left), 440, 4) << name;  // resampling keeps the pitch
    // ffmpeg's tone is 1/8 full scale, spread over two channels by −3 dB.
    EXPECT_NEAR(peak(p.left), 0.125 * std::sqrt(0.5), 0.01) << name;
    // The same bytes without a length, as a live stream sends them, decode alike, whenever the
    // download ends; only an MP3's end padding, which its demuxer finds from the file's size,
    // stays in (less than one frame).
    auto r = decode_all(srv.url(std::string("/chunked/") + name), std::nullopt, flag(), nullptr);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error();
    if (std::string_view(name) == "tone.mp3") {
      ASSERT_GE(r->left.size(), p.left.size());
      EXPECT_LT(r->left.size(), p.left.size() + 1254);
      r->left.resize(p.left.size());
    }
    EXPECT_EQ(r->left, p.left) << name;
  }
}

TEST_F(AudioDecode, ChannelsAndPassThrough) {
  // 48 kHz is passed through sample for sample.
  auto wav = whole("tone48.wav");
  const std::string& bytes = media("tone48.wav");
  auto data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  const auto* pcm = reinterpret_cast<const std::int16_t*>(bytes.data() + data + 8);
  ASSERT_EQ(wav.left.size(), 144000u);
  for (std::size_t i = 0; i < wav.left.size(); i += 997) {
    EXPECT_EQ(wav.left[i], pcm[2 * i] / 32768.0f) << i;
    EXPECT_EQ(wav.right[i], pcm[2 * i + 1] / 32768.0f) << i;
  }
  // Mono: both sides the same, at full level; 22,050 Hz comes out at 48 kHz.
  auto mono = whole("mono.wav");
  EXPECT_EQ(mono.left, mono.right);
  EXPECT_NEAR(double(mono.left.size()), 48000, 2);
  // 5.1: the first two channels only.
  auto six = whole("six.flac");
  EXPECT_NEAR(peak(six.left), 0.1, 0.002);
  EXPECT_NEAR(peak(six.right), 0.2, 0.002);
}

TEST_F(AudioDecode, ProgressWithAndWithoutALength) {
  std::vector<std::pair<float, float>> seen;
  auto record = [&](float f, float mb) { seen.push_back({f, mb}); };
  auto r = decode_all(url("tone48.wav"), std::nullopt, flag(), record);
  ASSERT_TRUE(r.ok());
  ASSERT_FALSE(seen.empty());
  for (auto [f, mb] : seen) {
    EXPECT_GT(f, 0);
    EXPECT_LE(f, 1);
    EXPECT_GT(mb, 0);
  }

  // One call per 64 packets of the track: none for 63.
  for (auto [name, calls] : {std::pair{"p63.wav", 0u}, std::pair{"p64.wav", 1u}}) {
    seen.clear();
    ASSERT_TRUE(decode_all(url(name), std::nullopt, flag(), record).ok());
    EXPECT_EQ(seen.size(), calls) << name;
  }

  Reply slow = Reply::text(media("tone48.wav"), 200, "audio/wav");
  slow.chunked = true;
  slow.chunk = 16384;
  slow.chunk_delay_ms = 25;
  srv.on("GET", "/slow.wav", slow);
  seen.clear();
  r = decode_all(srv.url("/slow.wav"), std::nullopt, flag(), record);
  ASSERT_TRUE(r.ok());
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().first, -1.0f);  // unknown while the download runs
  for (std::size_t i = 1; i < seen.size(); ++i)
    EXPECT_TRUE(seen[i].first == -1.0f || seen[i].first == 1.0f);
  EXPECT_GE(seen.back().second, seen.front().second);
}

TEST_F(AudioDecode, WholeTrackErrors) {
  srv.on("GET", "/junk", Reply::text(std::string(70000, 'x'), 200, "audio/mpeg"));
  srv.on("GET", "/gone", Reply::json(R"({"message":"Retiré par l'artiste"})", 404));
  srv.on("GET", "/html", Reply::text("<html><body>Not Found</body></html>", 404, "text/html"));
  srv.on("GET", "/401", Reply::json(R"({"message":"expired"})", 401));
  Reply drop = Reply::text(media("noise.flac"), 200, "audio/flac");
  drop.drop_after = 300000;
  srv.on("GET", "/drop", drop);
  struct Case {
    std::string url;
    const char* want;
  } cases[] = {
      {srv.url("/junk"), "Format audio non pris en charge"},
      {srv.url("/gone"), "Titre indisponible : Retiré par l'artiste"},
      {srv.url("/html"), "Titre indisponible pour le moment"},
      {srv.url("/401"), "Session expirée, reconnecte-toi"},
      {url("video.mkv"), "Aucune piste audio"},
      {srv.url("/drop"), "Téléchargement interrompu"},
      {url("empty.wav"), "Titre vide"},
  };
  for (auto& c : cases) {
    auto r = decode_all(c.url, std::nullopt, flag(), nullptr);
    ASSERT_FALSE(r.ok()) << c.url;
    EXPECT_EQ(r.error(), c.want) << c.url;
  }

  Reply slow = Reply::text(media("noise.flac"), 200, "audio/flac");
  slow.chunk = 16384;
  slow.chunk_delay_ms = 20;
  srv.on("GET", "/slow", slow);
  auto cancel = flag();
  // Cancelled once the request is in: the body takes seconds to come.
  std::thread stopper([this, cancel] {
    testing_support::wait_until([this] { return srv.count("GET", "/slow") > 0; });
    cancel->store(true);
  });
  auto r = decode_all(srv.url("/slow"), std::nullopt, cancel, nullptr);
  stopper.join();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error() == "annulé" || r.error() == "lecture annulée") << r.error();
}

// A decoder's failure reaches the user in a toast: in our words, whatever FFmpeg or libopus
// said (their texts are English).
TEST(AudioDecodeParts, DecoderFailuresInFrenchWords) {
  namespace d = audio::decode;
  const std::pair<int, const char*> cases[] = {
      {AVERROR_INVALIDDATA, "données audio invalides"},
      {AVERROR(ENOMEM), "mémoire épuisée"},
      {AVERROR(EIO), "erreur de lecture du disque"},
      {AVERROR_PATCHWELCOME, "codage audio non pris en charge"},
      {AVERROR_EXTERNAL, "erreur du décodeur"},
      {d::opus_error(OPUS_ALLOC_FAIL), "mémoire épuisée"},
      {d::opus_error(OPUS_INVALID_PACKET), "données audio invalides"},
      {d::opus_error(OPUS_INTERNAL_ERROR), "erreur interne du décodeur"},
  };
  for (const auto& [code, words] : cases) EXPECT_EQ(d::error_words(code), words) << code;
}

TEST(AudioDecodeParts, HintsSecsAndStereo) {
  using audio::decode::hint_for;
  EXPECT_EQ(hint_for("audio/webm; codecs=\"opus\""), "webm");
  EXPECT_EQ(hint_for("audio/ogg; codecs=opus"), "webm");  // "opus" wins, as the table says
  EXPECT_EQ(hint_for("audio/ogg"), "ogg");
  EXPECT_EQ(hint_for("audio/mpeg"), "mp3");
  EXPECT_EQ(hint_for("audio/aac"), "m4a");
  EXPECT_EQ(hint_for("audio/mp4"), "m4a");
  EXPECT_EQ(hint_for("audio/x-flac"), "flac");
  EXPECT_EQ(hint_for("application/octet-stream"), "");
  EXPECT_EQ(hint_for(""), "");

  using audio::decode::secs;
  EXPECT_DOUBLE_EQ(secs(1, 1000, 61300), 61.3);
  EXPECT_DOUBLE_EQ(secs(1, 48000, 48000 * 5 + 24000), 5.5);
  EXPECT_NEAR(secs(1, 1000000000, INT64_MAX), 9223372036.854775807, 1e-6);
  EXPECT_EQ(secs(1000000, 1, INT64_MAX), 0);  // does not fit

  std::vector<float> out;
  float mono[] = {0.5f, -0.25f};
  audio::decode::to_stereo(mono, 2, 1, out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, -0.25f, -0.25f}));
  out.clear();
  float six[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  audio::decode::to_stereo(six, 13, 6, out);  // the trailing partial frame is dropped
  EXPECT_EQ(out, (std::vector<float>{1, 2, 7, 8}));
  out.clear();
  audio::decode::to_stereo(six, 4, 0, out);
  EXPECT_TRUE(out.empty());
}

// ---------------------------------------------------------------------------------------------
// The decoder thread, run against a control block of the test's own.

namespace {

struct Thread {
  std::shared_ptr<audio::Ring> ring = std::make_shared<audio::Ring>();
  std::shared_ptr<audio::SharedState> state = std::make_shared<audio::SharedState>();
  audio::source::Cancel cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<std::uint64_t>> held = std::make_shared<std::atomic<std::uint64_t>>(0);
  channel::Sender<audio::DecoderCmd> tx;
  std::atomic<int> repaints{0};
  std::thread t;

  void start(const std::string& url, double start = 0, std::uint64_t gen = 1,
             std::uint64_t current = 1) {
    auto [s, r] = channel::make<audio::DecoderCmd>();
    tx = s;
    {
      std::lock_guard<std::mutex> g(state->mu);
      state->st.status = audio::Status::loading();
      state->st.generation = current;
    }
    audio::decode::Job job;
    job.commands = std::move(r);
    job.url = url;
    job.ring = ring;
    job.state = state;
    job.cancel = cancel;
    job.repaint = [this] { ++repaints; };
    job.start = start;
    job.generation = gen;
    job.held = held;
    t = std::thread([j = std::move(job)]() mutable { audio::decode::run(std::move(j)); });
  }
  ~Thread() {
    cancel->store(true);
    tx = {};
    if (t.joinable()) t.join();
  }
  audio::DecoderState st() {
    std::lock_guard<std::mutex> g(state->mu);
    return state->st;
  }
  template <class F>
  bool wait_for(F f) {
    return testing_support::wait_until(f);
  }
  // Takes what is queued, as the mixer would.
  std::vector<float> take() {
    std::vector<float> out;
    std::lock_guard<std::mutex> g(ring->mu);
    ring->samples.drain_into(out);
    return out;
  }
  // Drains until the decoder reports the end and the queue is empty.
  std::vector<float> take_all() {
    std::vector<float> all;
    wait_for([&] {
      bool eof = ring->eof.load();
      auto got = take();
      all.insert(all.end(), got.begin(), got.end());
      return eof && got.empty();
    });
    return all;
  }
};

// Where the first frames of `got` sit in `ref` (left channel), searching around `near`.
long locate(const std::vector<float>& ref, const std::vector<float>& got, long near, long span) {
  for (long o = std::max(0L, near - span); o <= near + span; ++o) {
    if (o + 16 > long(ref.size())) break;
    bool same = true;
    for (long i = 0; i < 16 && same; ++i) same = ref[o + i] == got[2 * i];
    if (same) return o;
  }
  return -1;
}

}  // namespace

TEST_F(AudioDecode, ThreadPlaysToTheEndStaysAliveAndSeeks) {
  Thread d;
  d.start(url("tone44.flac"));
  ASSERT_TRUE(d.wait_for([&] { return d.st().status.kind == audio::Status::Kind::Playing; }));
  EXPECT_NEAR(d.st().duration, 3.0, 0.001);
  auto all = d.take_all();
  EXPECT_EQ(all.size() / 2, whole("tone44.flac").left.size());
  EXPECT_TRUE(d.ring->eof.load());

  // Still alive at the end: a seek clears the end and brings samples again.
  d.tx.send({1.0});
  ASSERT_TRUE(d.wait_for([&] { return !d.ring->eof.load() || d.ring->queued() > 0; }));
  EXPECT_EQ(d.ring->played.load(), 48000u);
  auto again = d.take_all();
  EXPECT_NEAR(double(again.size()) / 2, 2 * 48000, 4800);
  EXPECT_GT(d.repaints.load(), 0);

  // The engine letting go of the channel ends the thread at the end of the stream.
  d.tx = {};
  d.t.join();
  EXPECT_EQ(d.st().status.kind, audio::Status::Kind::Playing);
}

TEST_F(AudioDecode, ThreadSeeksLandOnThePacketHoldingTheTarget) {
  auto ref = whole("noise.flac").left;
  Thread d;
  d.start(url("noise.flac"), 1.3);
  ASSERT_TRUE(d.wait_for([&] { return d.ring->queued() > 20000; }));
  EXPECT_EQ(d.ring->played.load(), std::uint64_t(1.3 * 48000));
  long target = long(1.3 * 48000);
  long at = locate(ref, d.take(), target, 9000);
  EXPECT_LE(at, target);
  EXPECT_GT(at, target - 4608);  // within the packet that holds the target

  // Several seeks before the thread looks: only the last counts.
  d.tx.send({4.0});
  d.tx.send({7.0});
  d.tx.send({6.25});
  ASSERT_TRUE(d.wait_for([&] { return d.ring->played.load() == 6 * 48000 + 12000; }));
  ASSERT_TRUE(d.wait_for([&] { return d.ring->queued() > 20000; }));
  target = 6 * 48000 + 12000;
  at = locate(ref, d.take(), target, 9000);
  EXPECT_LE(at, target);
  EXPECT_GT(at, target - 4608);

  // A start of exactly 0.5 s plays from the beginning.
  Thread e;
  e.start(url("noise.flac"), 0.5);
  ASSERT_TRUE(e.wait_for([&] { return e.ring->queued() > 20000; }));
  EXPECT_EQ(e.ring->played.load(), 0u);
  EXPECT_EQ(locate(ref, e.take(), 0, 0), 0);
}

TEST_F(AudioDecode, ThreadSeeksInOpusAndMp4) {
  for (const char* name : {"opus.webm", "opus.ogg", "aac.m4a"}) {
    auto ref = whole(name).left;
    Thread d;
    d.start(url(name), 2.0);
    ASSERT_TRUE(d.wait_for([&] { return d.ring->eof.load(); })) << name;
    auto got = d.take();
    EXPECT_EQ(d.ring->played.load(), 96000u) << name;
    // One second is left, plus what the packet holding the target has before it (20 ms of
    // Opus, 1,024 AAC frames).
    EXPECT_GE(got.size() / 2, 48000u - 1) << name;
    EXPECT_LE(got.size() / 2, 48000u + 1120) << name;
  }
}

TEST_F(AudioDecode, BackPressureKeepsTwoSecondsPlusTheCrossfade) {
  for (float crossfade : {0.0f, 5.0f}) {
    Thread d;
    d.ring->crossfade = crossfade;
    d.start(url("noise.flac"));
    std::size_t limit = 192000 + 2 * std::size_t(crossfade * 48000);
    // Twice held back: it waited once and, the queue still full, went on waiting.
    ASSERT_TRUE(d.wait_for([&] { return d.held->load() >= 2; })) << crossfade;
    EXPECT_GT(d.ring->queued(), limit) << crossfade;
    EXPECT_LE(d.ring->queued(), limit + 2 * 4608) << crossfade;
    EXPECT_FALSE(d.ring->eof.load());
  }
}

TEST_F(AudioDecode, ThreadErrorsBecomeTheStatus) {
  srv.on("GET", "/401", Reply::json("{}", 401));
  srv.on("GET", "/gone", Reply::json(R"({"reason":"Retiré par l'artiste"})", 404));
  srv.on("GET", "/junk", Reply::text(std::string(70000, 'x'), 200, "audio/mpeg"));
  Reply drop = Reply::text(media("noise.flac"), 200, "audio/flac");
  drop.drop_after = 600000;
  srv.on("GET", "/drop", drop);
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"/401", "Session expirée, reconnecte-toi"},
      {"/gone", "Titre indisponible : Retiré par l'artiste"},
      {"/junk", "Format audio non pris en charge"},
      {"/f/video.mkv", "Aucune piste audio"},
      {"/drop", "Téléchargement interrompu"},
  };
  for (auto& c : cases) {
    Thread d;
    d.start(srv.url(c.path));
    // The dropped stream fails only once the reader reaches the break: keep draining.
    ASSERT_TRUE(d.wait_for([&] {
      d.take();
      return d.st().status.kind == audio::Status::Kind::Error;
    })) << c.path;
    EXPECT_EQ(d.st().status.error, c.want);
  }
}

TEST_F(AudioDecode, AStaleGenerationNeverChangesTheStatus) {
  srv.on("GET", "/401", Reply::json("{}", 401));
  Thread d;
  d.start(srv.url("/401"), 0, /*gen=*/4, /*current=*/5);
  d.t.join();
  EXPECT_EQ(d.st().status, audio::Status::loading());
  EXPECT_EQ(d.repaints.load(), 1);  // the repaint is still asked for

  Thread ok;
  ok.start(url("tone44.flac"), 0, 4, 5);
  ASSERT_TRUE(ok.wait_for([&] { return ok.ring->queued() > 0; }));
  ASSERT_TRUE(ok.wait_for([&] { return ok.repaints.load() > 0; }));
  EXPECT_EQ(ok.st().status, audio::Status::loading());
  EXPECT_EQ(ok.st().duration, 0);
}

TEST_F(AudioDecode, CancelDuringASlowDownloadEndsQuietly) {
  Reply slow = Reply::text(media("noise.flac"), 200, "audio/flac");
  slow.chunk = 8192;
  slow.chunk_delay_ms = 50;
  srv.on("GET", "/slow", slow);
  Thread d;
  d.start(srv.url("/slow"));
  ASSERT_TRUE(d.wait_for([&] { return d.ring->queued() > 0; }));
  d.cancel->store(true);
  d.t.join();
  EXPECT_NE(d.st().status.kind, audio::Status::Kind::Error);
}
