#pragma once
// The byte source the decoders read a track from: one GET per track, downloaded by its own
// "audio-download" thread into a shared in-memory buffer while the decoder reads and seeks in
// it. Seeks never touch the network: they move the read position within what has arrived, and
// a read ahead of the download waits for it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace audio::source {

inline constexpr const char* kLogTarget = "onmira_tavrel::audio::source";

// Downloads go through the client's one HTTP agent (`api::http`); the bearer token is sent only
// to the service origin. A track with a known length must arrive within this limit; every
// download fails after 60 s without a byte.
inline constexpr long kOverallLimitS = 600;

// A stream without a length (live radio) keeps at most this much in memory: bytes behind the
// reader are dropped, and the download waits while the reader is this far behind.
inline constexpr std::size_t kStreamWindow = 32u << 20;
inline constexpr std::size_t kKeepBehind = 1u << 20;

using Cancel = std::shared_ptr<std::atomic<bool>>;

// Shared by the download thread and the reader; every field is guarded by `mu`.
struct Buffer {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::uint64_t> content_length;
  std::vector<std::uint8_t> data;  // bytes from offset `base` on
  std::uint64_t base = 0;          // bytes dropped from the front (streams without a length)
  std::uint64_t reader = 0;        // the reader's position, for trimming and waiting
  std::optional<std::string> error;
  std::optional<std::string> content_type;
  bool done = false;
  bool headers_known = false;
  bool waiting = false;  // the download waits for the reader to catch up
  std::uint64_t received() const { return base + data.size(); }
};

struct IoError {
  enum class Kind { Interrupted, InvalidInput, Other };
  Kind kind = Kind::Other;
  std::string text;
};

enum class Whence { Start, Current, End };

class HttpSource {
 public:
  struct Opened;
  // Starts the download and waits for the response head. The error is a ready-to-show text.
  static om::Result<Opened, std::string> open(const std::string& url,
                                              std::optional<std::string> token, Cancel cancel);

  om::Result<std::size_t, IoError> read(std::uint8_t* out, std::size_t k);
  om::Result<std::uint64_t, IoError> seek(Whence whence, std::int64_t offset);
  bool seekable() const { return true; }
  std::optional<std::uint64_t> byte_length();
  std::uint64_t position() const { return pos_; }
  const std::shared_ptr<Buffer>& buffer() const { return buf_; }

 private:
  HttpSource(std::shared_ptr<Buffer> buf, Cancel cancel)
      : buf_(std::move(buf)), cancel_(std::move(cancel)) {}
  bool cancelled() const { return cancel_ && cancel_->load(); }
  std::shared_ptr<Buffer> buf_;
  Cancel cancel_;
  std::uint64_t pos_ = 0;
};

struct HttpSource::Opened {
  HttpSource source;
  std::optional<std::string> content_type;
};

// The body of the download thread; reports through the buffer only.
void download(std::string url, std::optional<std::string> token, std::shared_ptr<Buffer> buf,
              Cancel cancel);

// "Content-Length": an unsigned decimal with an optional leading "+"; anything else is unset.
std::optional<std::uint64_t> parse_length(std::string_view text);
// The French message for an HTTP error status and its body.
std::string status_message(int status, std::string_view body);

}  // namespace audio::source
