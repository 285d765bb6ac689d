/*
 * Downloads a URL into a shared buffer while a reader consumes it, like a file still being
 * written. `HttpSource::open` starts the download thread and waits for the reply head or the end
 * of the download; `Receiver` then appends pieces under the buffer's mutex while `read` copies
 * bytes out at its own position. A reply with a length is kept whole, so earlier positions stay
 * readable. One without a length is a sliding window: the reader's position holds the download
 * back and decides what is dropped. Cancellation is a polled flag, so waits are cut into 100 ms
 * slices.
 */
#include "audio/source.hpp"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "service/api.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "base/strictjson.hpp"

namespace audio::source {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlice = std::chrono::milliseconds(100);
// The announced length is only the server's word, so the room reserved up front is capped; a
// longer body still grows the buffer as it arrives.
constexpr std::uint64_t kReserveCap = 268435456;  // 256 MiB
constexpr std::size_t kErrorBodyCap = 65536;

void warn(std::string_view tpl, std::string_view arg) {
  applog::warn(kLogTarget, applog::fill(tpl, {arg}));
}

// Ends the download: every exit goes through here exactly once.
void finish(Buffer& b, std::optional<std::string> error) {
  {
    // `done` and `error` change under one lock, so a reader that sees the end also sees why it
    // came.
    std::lock_guard<std::mutex> g(b.mu);
    b.headers_known = true;
    b.done = true;
    b.error = std::move(error);
  }
  b.cv.notify_all();
}

// The download's side of the buffer: the reply head, then each piece of the body.
struct Receiver {
  // Borrowed, like `cancel`: `download` holds the shared pointers for the whole transfer.
  Buffer* buf = nullptr;
  std::atomic<bool>* cancel = nullptr;
  int status = 0;
  std::string error_body;
  bool cancelled_seen = false;
  bool too_long = false;
  Clock::time_point started = Clock::now();

  bool cancelled() const { return cancel && cancel->load(); }

  bool head(const api::http::Head& h) {
    status = h.status;
    // `headers_known` stays false for an error status, so `open` goes on waiting until `finish`
    // supplies the message.
    if (status >= 400) return status != 401;  // a 401 says everything; its body is not read
    std::lock_guard<std::mutex> g(buf->mu);
    // A length that cannot be parsed counts as none, and the reply is then handled as a live
    // stream.
    if (auto len = h.header("content-length")) buf->content_length = parse_length(*len);
    buf->content_type = h.header("content-type");
    buf->headers_known = true;
    if (buf->content_length) buf->data.reserve(std::min(*buf->content_length, kReserveCap));
    buf->cv.notify_all();
    return true;
  }

  // False stops the transfer.
  bool data(std::string_view piece) {
    if (cancelled()) {
      cancelled_seen = true;
      return false;
    }
    if (status >= 400) {
      if (error_body.size() < kErrorBodyCap)
        error_body.append(piece.substr(0, kErrorBodyCap - error_body.size()));
      return true;
    }
    {
      std::unique_lock<std::mutex> g(buf->mu);
      if (buf->content_length) {
        // Counted from just before the request and tested as each piece arrives; a live stream has
        // no such limit.
        if (Clock::now() - started > std::chrono::seconds(kOverallLimitS)) {
          too_long = true;
          return false;
        }
      } else {
        // A live stream: wait while the reader lags a whole window behind, then drop what it
        // has passed, so hours of radio stay within a bounded buffer.
        while (buf->received() - std::min(buf->reader, buf->received()) >
               kStreamWindow - kKeepBehind) {
          // A reader that has sought beyond the received data counts as no lag, because the `min`
          // above keeps the subtraction from wrapping.
          if (cancelled()) {
            cancelled_seen = true;
            buf->waiting = false;
            return false;
          }
          buf->waiting = true;
          // The wait releases the mutex, which lets `read` move `reader` forward.
          buf->cv.wait_for(g, kSlice);
        }
        buf->waiting = false;
      }
      buf->data.insert(buf->data.end(), piece.begin(), piece.end());
      if (!buf->content_length && buf->data.size() > kStreamWindow &&
          buf->reader > buf->base + kKeepBehind) {
        // Keeps `kKeepBehind` bytes behind the reader for short seeks back. With `base` at 1000
        // and the reader 500 bytes beyond `base + kKeepBehind`, 500 bytes go and `base` becomes
        // 1500, so a position minus `base` is still its index. The `min` covers a reader that has
        // sought past the buffered data.
        std::uint64_t drop = std::min<std::uint64_t>(buf->reader - buf->base - kKeepBehind,
                                                     buf->data.size());
        buf->data.erase(buf->data.begin(), buf->data.begin() + static_cast<std::ptrdiff_t>(drop));
        buf->base += drop;
      }
    }
    buf->cv.notify_all();
    return true;
  }
};

}  // namespace

std::optional<std::uint64_t> parse_length(std::string_view text) {
  // One leading plus is accepted; a lone plus, a minus sign or a space gives no length.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying: after 1844674407370955161 a final 5 still fits, being
    // exactly the maximum, while a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string status_message(int status, std::string_view body) {
  if (status == 401) return "Session expirée, reconnecte-toi";
  const std::string unavailable = "Titre indisponible pour le moment";
  auto v = strictjson::parse_lenient(body);
  if (v.is_discarded() || !v.is_object()) return unavailable;
  // The first key present decides, even when its value is unusable: a `reason` of "unavailable"
  // gives the general text although `message` may say more.
  for (const char* key : {"reason", "message", "error"}) {
    auto it = v.find(key);
    if (it == v.end()) continue;
    if (!it->is_string()) return unavailable;
    const auto& s = it->get_ref<const std::string&>();
    if (s.empty() || s == "Stream failed" || s == "unavailable") return unavailable;
    return "Titre indisponible : " + textutil::sanitize_utf8(s);
  }
  return unavailable;
}

void download(std::string url, std::optional<std::string> token, std::shared_ptr<Buffer> buf,
              Cancel cancel) {
  api::http::Request req;
  req.url = std::move(url);
  req.compressed = false;  // the bytes must match Content-Length
  req.cancel = cancel.get();
  // The token belongs to the service: radio and podcast audio live on other hosts.
  if (token && api::http::same_origin(req.url, platform::service_origin()))
    req.set_header("Authorization", "Bearer " + *token);
  Receiver r;
  r.buf = buf.get();
  r.cancel = cancel.get();
  api::http::Sink sink;
  sink.head = [&](const api::http::Head& h) { return r.head(h); };
  sink.data = [&](std::string_view piece) { return r.data(piece); };
  api::http::Outcome out = api::http::stream(req, sink);

  // The order matters: a cancelled transfer also ends as stopped, and so does a 401, whose head
  // callback returns false, so both are sorted out before the general interruption below.
  if (r.cancelled_seen || r.cancelled()) {
    finish(*buf, "annulé");
  } else if (!out.replied()) {
    warn("Flux injoignable : {}",
         out.detail.empty() ? std::string(api::http::failure_text(out.failure)) : out.detail);
    finish(*buf, "Serveur injoignable");
  } else if (r.status >= 400) {
    warn("Flux refusé ({})", std::to_string(r.status));
    finish(*buf, status_message(r.status, r.error_body));
  } else if (out.read_error || out.stopped) {
    warn("Téléchargement interrompu : {}",
         r.too_long ? std::string("durée maximale dépassée") : out.read_error.value_or("arrêté"));
    finish(*buf, "Téléchargement interrompu");
  } else {
    finish(*buf, std::nullopt);
  }
}

om::Result<HttpSource::Opened, std::string> HttpSource::open(const std::string& url,
                                                            std::optional<std::string> token,
                                                            Cancel cancel) {
  auto buf = std::make_shared<Buffer>();
  // The thread gets its own copies and a share of the buffer, because it can outlive this call
  // when the wait below is cancelled.
  if (auto failed = platform::spawn_thread("audio-download",
                                            [url, token, buf, cancel] { download(url, token, buf, cancel); }))
    return om::err(std::move(*failed));
  std::unique_lock<std::mutex> g(buf->mu);
  while (!buf->headers_known && !buf->done) {
    if (cancel && cancel->load()) return om::err(std::string("annulé"));
    buf->cv.wait_for(g, kSlice);
  }
  // An error that follows some received bytes is left to `read`, which hands out those bytes
  // first.
  if (buf->error && buf->received() == 0) return om::err(*buf->error);
  auto type = buf->content_type;
  g.unlock();
  return Opened{HttpSource(std::move(buf), std::move(cancel)), std::move(type)};
}

om::Result<std::size_t, IoError> HttpSource::read(std::uint8_t* out, std::size_t k) {
  const IoError cancelled_error{IoError::Kind::Interrupted, "lecture annulée"};
  std::unique_lock<std::mutex> g(buf_->mu);
  if (cancelled()) return om::err(cancelled_error);
  buf_->reader = pos_;
  for (;;) {
    // Dropped bytes are not fetched again, so waiting would not help.
    if (pos_ < buf_->base)
      return om::err(IoError{IoError::Kind::Other, "Flux déjà lu à cette position"});
    if (pos_ < buf_->received()) {
      std::size_t off = static_cast<std::size_t>(pos_ - buf_->base);
      // Returns what is there, up to `k` bytes, without waiting for the full amount.
      std::size_t n = std::min<std::uint64_t>(buf_->data.size() - off, k);
      std::copy_n(buf_->data.begin() + static_cast<std::ptrdiff_t>(off), n, out);
      pos_ += n;
      buf_->reader = pos_;
      bool live = !buf_->content_length;
      g.unlock();
      if (live) buf_->cv.notify_all();  // a download waiting for the reader may go on
      return n;
    }
    // Reached only when no buffered byte is left at this position; 0 then means the normal end.
    if (buf_->done) {
      if (buf_->error) return om::err(IoError{IoError::Kind::Other, *buf_->error});
      return std::size_t{0};
    }
    buf_->cv.wait_for(g, kSlice);
    if (cancelled()) return om::err(cancelled_error);
  }
}

// Only moves the position: a target beyond the data makes the next `read` wait, and one before the
// window makes it fail.
om::Result<std::uint64_t, IoError> HttpSource::seek(Whence whence, std::int64_t offset) {
  std::int64_t base = 0;
  if (whence == Whence::Current) {
    base = static_cast<std::int64_t>(pos_);
  } else if (whence == Whence::End) {
    const IoError cancelled_error{IoError::Kind::Interrupted, "lecture annulée"};
    std::unique_lock<std::mutex> g(buf_->mu);
    if (cancelled()) return om::err(cancelled_error);
    // The end is unknown without a length, so on a live stream this waits until the download
    // finishes or is cancelled.
    while (!buf_->content_length && !buf_->done) {
      buf_->cv.wait_for(g, kSlice);
      if (cancelled()) return om::err(cancelled_error);
    }
    base = static_cast<std::int64_t>(buf_->content_length.value_or(buf_->received()));
  }
  std::int64_t next = 0;
  if (__builtin_add_overflow(base, offset, &next) || next < 0)
    return om::err(IoError{IoError::Kind::InvalidInput, "position négative"});
  pos_ = static_cast<std::uint64_t>(next);
  {
    std::lock_guard<std::mutex> g(buf_->mu);
    // Sent without a wake-up: a download held back by the reader looks again within one slice.
    buf_->reader = pos_;
  }
  return pos_;
}

std::optional<std::uint64_t> HttpSource::byte_length() {
  std::lock_guard<std::mutex> g(buf_->mu);
  if (buf_->content_length) return buf_->content_length;
  // After a failed download this is the size of the part that arrived.
  if (buf_->done) return buf_->received();
  return std::nullopt;
}

}  // namespace audio::source
