/*
 * Plays the part of the audio decoder against a local test server: each network test registers a
 * reply under a path, opens an `HttpSource` on it and reads or seeks as a decoder would. The
 * download fills a buffer while the test reads from it, and both sides share that buffer, so its
 * fields are looked at only with `mu` held. Slow, chunked and cut replies bring about the states
 * that matter: length not yet known, reader waiting, download waiting, connection lost. The two
 * table tests at the start need no server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/source.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using audio::source::HttpSource;
using audio::source::IoError;
using audio::source::Whence;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

// The `i / 251` term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is (1792
// + 1) & 0xff = 1. Data taken from a wrong offset therefore shows up in a comparison.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

audio::source::Cancel flag() { return std::make_shared<std::atomic<bool>>(false); }

// The service origin is the test server's, so the token goes to it.
struct OnServer {
  explicit OnServer(const TestServer& srv) { env.set("ONMIRA_ORIGIN", srv.origin()); }
  testing_support::ScopedEnv env;
};

// Reads until end of stream or an error; the error text, if any, goes to `error`.
std::string read_rest(HttpSource& src, std::string* error = nullptr) {
  std::string out;
  std::uint8_t buf[40000];
  for (;;) {
    auto r = src.read(buf, sizeof buf);
    // Bytes read before the failure are still returned, so a caller can check the partial data
    // together with the error. A clean end leaves `error` untouched.
    if (!r.ok()) {
      if (error) *error = r.error().text;
      return out;
    }
    if (r.value() == 0) return out;
    out.append(reinterpret_cast<char*>(buf), r.value());
  }
}

}  // namespace

TEST(AudioSource, ContentLengthParsing) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"1234", 1234},
      {"+42", 42},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"12a4", std::nullopt},
      {"-5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1234567890123456789012345", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  // 18446744073709551615 is 2^64 - 1, the largest value that fits; one more must give no value
  // instead of wrapping to 0. A leading plus is accepted, but not without a digit after it.
  for (auto& c : cases) EXPECT_EQ(audio::source::parse_length(c.text), c.want) << c.text;
}

TEST(AudioSource, ErrorMessages) {
  struct Case {
    int status;
    const char* body;
    const char* want;
  } cases[] = {
      {401, R"({"message":"nope"})", "Session expirée, reconnecte-toi"},
      {404, R"({"message":"Piste retirée"})", "Titre indisponible : Piste retirée"},
      {404, R"({"reason":"unavailable","message":"x"})", "Titre indisponible pour le moment"},
      {404, R"({"error":""})", "Titre indisponible pour le moment"},
      {500, R"({"error":"Stream failed"})", "Titre indisponible pour le moment"},
      {404, R"({"reason":3,"message":"texte"})", "Titre indisponible pour le moment"},
      {404, R"({"other":"x"})", "Titre indisponible pour le moment"},
      {404, R"(["message"])", "Titre indisponible pour le moment"},
      {404, "<html><body>Not found</body></html>", "Titre indisponible pour le moment"},
  };
  // The server's own text is shown in one row only: a 404 whose JSON object has a `message` and no
  // `reason`. In both rows with a `reason` the message is held back, even where the reason is a
  // number, and a 401 does not depend on its body.
  for (auto& c : cases)
    EXPECT_EQ(audio::source::status_message(c.status, c.body), c.want) << c.body;
}

TEST(AudioSource, RefusedRequestsGiveTheirFrenchText) {
  TestServer srv;
  srv.on("GET", "/401", Reply::json(R"({"message":"whatever"})", 401));
  srv.on("GET", "/404", Reply::json(R"({"message":"Piste retirée"})", 404));
  srv.on("GET", "/html", Reply::text("<html>oops</html>", 404, "text/html"));
  for (auto [path, want] : {std::pair{"/401", "Session expirée, reconnecte-toi"},
                            std::pair{"/404", "Titre indisponible : Piste retirée"},
                            std::pair{"/html", "Titre indisponible pour le moment"}}) {
    // An error status makes `open` itself fail, so no source exists to read from and the text for
    // the listener is the error value.
    auto r = HttpSource::open(srv.url(path), "tok", flag());
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), want);
  }
  // The port is noted before the server stops; afterwards nothing listens there and the connection
  // is refused.
  int dead_port = srv.port();
  srv.stop();
  auto r = HttpSource::open("http://127.0.0.1:" + std::to_string(dead_port) + "/x",
                            std::nullopt, flag());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Serveur injoignable");
}

TEST(AudioSource, TokenOnlyOnTheServiceOrigin) {
  TestServer srv;
  srv.on("GET", "/a", Reply::text("abc", 200, "audio/ogg"));
  // Held by pointer so that the first origin setting can be ended in the middle of the test,
  // before the second one is made.
  auto on = std::make_unique<OnServer>(srv);
  auto r = HttpSource::open(srv.url("/a"), "sekret", flag());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->content_type, "audio/ogg");
  EXPECT_EQ(read_rest(r->source), "abc");
  EXPECT_EQ(srv.last("/a")->header("authorization"), "Bearer sekret");
  EXPECT_EQ(srv.last("/a")->header("user-agent"), "OnmiraDesktop/1.1.0 (Linux)");
  on.reset();

  testing_support::ScopedEnv env;
  env.set("ONMIRA_ORIGIN", "https://onmira.fr");
  // Same address and same token as before; only the configured origin differs from the server's
  // now, so the token must stay out of the request.
  auto r2 = HttpSource::open(srv.url("/a"), "sekret", flag());
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ(read_rest(r2->source), "abc");
  // `last` gives the newest request to the path, which is the one from the second `open`.
  EXPECT_FALSE(srv.last("/a")->header("authorization").has_value());
}

TEST(AudioSource, SeeksWithinTheDownload) {
  TestServer srv;
  std::string body = pattern(300000);
  // 300000 bytes in chunks of 16384 make 19 chunks, and the delay between them keeps the download
  // running while the first checks are made. A chunked reply carries no Content-Length.
  Reply slow = Reply::text(body, 200, "application/octet-stream");
  slow.chunked = true;
  slow.chunk = 16384;
  slow.chunk_delay_ms = 10;
  srv.on("GET", "/slow", slow);

  auto r = HttpSource::open(srv.url("/slow"), std::nullopt, flag());
  ASSERT_TRUE(r.ok());
  HttpSource& src = r->source;
  EXPECT_FALSE(src.byte_length().has_value());  // no length, still downloading

  // Past what has arrived: at once, and the read waits for the bytes.
  auto s = src.seek(Whence::Start, 250000);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value(), 250000u);
  EXPECT_EQ(read_rest(src), body.substr(250000));

  // Negative: refused, position kept.
  auto bad = src.seek(Whence::Current, -400000);
  // Reading to the end left the position at 300000, so 400000 back would be -100000.
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, IoError::Kind::InvalidInput);
  EXPECT_EQ(bad.error().text, "position négative");
  EXPECT_EQ(src.position(), 300000u);

  // Backwards is free, and from the end counts from the received length.
  ASSERT_TRUE(src.seek(Whence::Start, 10).ok());
  std::uint8_t b[5];
  ASSERT_EQ(src.read(b, 5).value(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 5), body.substr(10, 5));
  // The download is complete by now, so the end is known: 300000 - 100 = 299900.
  EXPECT_EQ(src.seek(Whence::End, -100).value(), 299900u);
  EXPECT_EQ(src.byte_length(), 300000u);
  // Seeking beyond the end is allowed; the read there reports end of stream with 0 bytes, not an
  // error.
  ASSERT_TRUE(src.seek(Whence::Start, 400000).ok());
  EXPECT_EQ(src.read(b, 5).value(), 0u);
}

TEST(AudioSource, SeekFromEndWaitsForTheLengthOfAStreamWithoutOne) {
  TestServer srv;
  std::string body = pattern(120000);
  Reply slow = Reply::text(body, 200, "audio/mpeg");
  slow.chunked = true;
  slow.chunk = 8192;
  slow.chunk_delay_ms = 10;
  srv.on("GET", "/s", slow);
  auto r = HttpSource::open(srv.url("/s"), std::nullopt, flag());
  ASSERT_TRUE(r.ok());
  // The end is unknown until the last chunk is in, so this call has to block. An answer of 120000
  // with `done` set shows that it waited for the whole body and did not count from what had
  // arrived.
  EXPECT_EQ(r->source.seek(Whence::End, 0).value(), 120000u);
  {
    std::lock_guard<std::mutex> g(r->source.buffer()->mu);
    EXPECT_TRUE(r->source.buffer()->done);
  }
}

TEST(AudioSource, CancelEndsABlockedRead) {
  TestServer srv;
  Reply slow = Reply::text(pattern(100000), 200, "audio/ogg");
  slow.chunked = true;
  // 100 chunks, 200 ms apart, would take about 20 seconds, so the cancel comes long before the
  // body ends.
  slow.chunk = 1000;
  slow.chunk_delay_ms = 200;
  srv.on("GET", "/slow", slow);
  auto cancel = flag();
  auto r = HttpSource::open(srv.url("/slow"), std::nullopt, cancel);
  ASSERT_TRUE(r.ok());
  // Cancelled once the reader has taken every byte that came: it waits for the next one.
  std::thread stopper([cancel, buf = r->source.buffer()] {
    auto caught_up = [&] {
      std::lock_guard<std::mutex> g(buf->mu);
      // Without the first condition, 0 == 0 would hold before anything was read, and the cancel
      // could come before the reader had received a byte.
      return buf->reader > 0 && buf->reader == buf->received();
    };
    testing_support::wait_until(caught_up);
    cancel->store(true);
  });
  std::string err;
  std::string got = read_rest(r->source, &err);
  stopper.join();
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), 100000u);
  EXPECT_EQ(err, "lecture annulée");
  // The download notices too and ends with "annulé".
  auto buf = r->source.buffer();
  std::unique_lock<std::mutex> g(buf->mu);
  // The download ends in its own time, after the reader has already returned. The wait releases
  // `mu` so that the other side can set `done`, and its limit turns a download that never notices
  // into a failure.
  ASSERT_TRUE(buf->cv.wait_for(g, testing_support::kWaitLimit, [&] { return buf->done; }));
  EXPECT_EQ(buf->error, "annulé");
}

TEST(AudioSource, DroppedConnectionAfterOneMegabyte) {
  TestServer srv;
  std::string body = pattern(3 << 20);
  Reply r = Reply::text(body, 200, "audio/flac");
  r.drop_after = 1 << 20;
  srv.on("GET", "/drop", r);
  // The cut is noticed differently in each form: against a Content-Length bytes are missing, in a
  // chunked body the closing chunk is. Both must give the full megabyte first and then the same
  // error.
  Reply c = r;
  c.chunked = true;
  srv.on("GET", "/drop-chunked", c);
  for (const char* path : {"/drop", "/drop-chunked"}) {
    auto o = HttpSource::open(srv.url(path), std::nullopt, flag());
    ASSERT_TRUE(o.ok()) << path;
    std::string err;
    std::string got = read_rest(o->source, &err);
    EXPECT_EQ(got.size(), std::size_t{1} << 20) << path;
    // Compared inside EXPECT_TRUE so that a mismatch does not print a megabyte of binary data.
    EXPECT_TRUE(got == body.substr(0, 1 << 20)) << path;
    EXPECT_EQ(err, "Téléchargement interrompu") << path;
  }
}

TEST(AudioSource, LiveStreamStaysWithinItsWindow) {
  TestServer srv;
  std::string body = pattern(48u << 20);
  Reply live = Reply::text(body, 200, "audio/mpeg");
  live.chunked = true;
  srv.on("GET", "/live", live);
  auto o = HttpSource::open(srv.url("/live"), std::nullopt, flag());
  ASSERT_TRUE(o.ok());
  auto buf = o->source.buffer();
  // A reader that does not read: the download waits instead of filling memory, a window
  // short of what it keeps behind the reader.
  auto waiting = [&] {
    std::lock_guard<std::mutex> g(buf->mu);
    return buf->waiting;
  };
  // Nothing has been read yet, so the download can only stop by reaching its limit; the sizes
  // below are checked in that resting state.
  testing_support::wait_until(waiting);
  {
    std::lock_guard<std::mutex> g(buf->mu);
    EXPECT_TRUE(buf->waiting);
    EXPECT_FALSE(buf->done);
    EXPECT_GT(buf->data.size(), audio::source::kStreamWindow - audio::source::kKeepBehind);
    EXPECT_LE(buf->data.size(), audio::source::kStreamWindow);
  }
  std::size_t most = 0;
  std::string got;
  std::uint8_t chunk[65536];
  for (;;) {
    auto r = o->source.read(chunk, sizeof chunk);
    ASSERT_TRUE(r.ok()) << r.error().text;
    if (r.value() == 0) break;
    got.append(reinterpret_cast<char*>(chunk), r.value());
    std::lock_guard<std::mutex> g(buf->mu);
    // Sampled after each read, while the download refills the buffer, to catch the largest size it
    // reaches. The lock ends with each turn of the loop, which lets the download go on.
    most = std::max(most, buf->data.size());
  }
  EXPECT_TRUE(got == body);
  EXPECT_LE(most, audio::source::kStreamWindow + 2 * 65536);
  std::lock_guard<std::mutex> g(buf->mu);
  // All 48 MiB went through a buffer that stayed near the window's size, so its front must have
  // moved on from the start of the stream.
  EXPECT_GT(buf->base, 0u);
}
