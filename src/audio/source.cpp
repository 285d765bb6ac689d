#include "audio/source.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "applog.hpp"
#include "platform.hpp"
#include "textutil.hpp"

namespace audio::source {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlice = std::chrono::milliseconds(100);
constexpr std::size_t kChunk = 65536;
constexpr std::uint64_t kReserveCap = 268435456;  // 256 MiB
constexpr std::size_t kErrorBodyCap = 65536;

void warn(std::string_view tpl, std::string_view arg) {
  applog::warn(kLogTarget, applog::fill(tpl, {arg}));
}

// Ends the download: every exit goes through here exactly once.
void finish(Buffer& b, std::optional<std::string> error) {
  {
    std::lock_guard<std::mutex> g(b.mu);
    b.headers_known = true;
    b.done = true;
    b.error = std::move(error);
  }
  b.cv.notify_all();
}

struct Transfer {
  enum class Abort { None, Cancelled, Idle, Overall };
  const Agent* agent = nullptr;
  Buffer* buf = nullptr;
  std::atomic<bool>* cancel = nullptr;
  CURL* curl = nullptr;
  // Head of the response being received (reset at every status line of a redirect chain).
  std::optional<std::string> length_header, type_header, location;
  bool final_head = false;
  int status = 0;
  std::string error_body;
  Abort abort = Abort::None;
  Clock::time_point started = Clock::now();
  Clock::time_point last_byte = Clock::now();

  bool cancelled() const { return cancel && cancel->load(); }

  void publish_head() {
    std::lock_guard<std::mutex> g(buf->mu);
    if (length_header) buf->content_length = parse_length(*length_header);
    buf->content_type = type_header;
    buf->headers_known = true;
    if (buf->content_length) buf->data.reserve(std::min(*buf->content_length, kReserveCap));
    buf->cv.notify_all();
  }

  void header_line(std::string_view line) {
    last_byte = Clock::now();
    if (line.starts_with("HTTP/")) {
      length_header.reset();
      type_header.reset();
      location.reset();
      return;
    }
    std::string_view t = textutil::trim(line);
    if (t.empty()) {
      long code = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 300 && code < 400 && location) return;  // curl follows it
      if (code == 100) return;
      status = static_cast<int>(code);
      final_head = true;
      if (status < 400) publish_head();
      return;
    }
    auto colon = t.find(':');
    if (colon == std::string_view::npos) return;
    std::string name = textutil::lower_ascii(t.substr(0, colon));
    std::string value(textutil::trim(t.substr(colon + 1)));
    if (name == "content-length") length_header = value;
    else if (name == "content-type") type_header = value;
    else if (name == "location") location = value;
  }

  // False stops the transfer.
  bool body(const char* data, std::size_t n) {
    if (cancelled()) {
      abort = Abort::Cancelled;
      return false;
    }
    last_byte = Clock::now();
    if (status >= 400) {
      if (error_body.size() < kErrorBodyCap)
        error_body.append(data, std::min(n, kErrorBodyCap - error_body.size()));
      return true;
    }
    {
      std::unique_lock<std::mutex> g(buf->mu);
      if (!buf->content_length) {
        // A live stream: wait while the reader lags a whole window behind, then drop what it
        // has passed, so hours of radio stay within a bounded buffer.
        while (buf->received() - std::min(buf->reader, buf->received()) >
               kStreamWindow - kKeepBehind) {
          if (cancelled()) {
            abort = Abort::Cancelled;
            return false;
          }
          buf->cv.wait_for(g, kSlice);
        }
        last_byte = Clock::now();
      }
      buf->data.insert(buf->data.end(), data, data + n);
      if (!buf->content_length && buf->data.size() > kStreamWindow &&
          buf->reader > buf->base + kKeepBehind) {
        std::uint64_t drop = std::min<std::uint64_t>(buf->reader - buf->base - kKeepBehind,
                                                     buf->data.size());
        buf->data.erase(buf->data.begin(), buf->data.begin() + static_cast<std::ptrdiff_t>(drop));
        buf->base += drop;
      }
    }
    buf->cv.notify_all();
    return true;
  }

  bool progress() {
    if (cancelled()) {
      abort = Abort::Cancelled;
      return false;
    }
    auto now = Clock::now();
    if (now - last_byte > std::chrono::seconds(agent->idle_timeout_s)) {
      abort = Abort::Idle;
      return false;
    }
    bool finite = false;
    {
      std::lock_guard<std::mutex> g(buf->mu);
      finite = buf->content_length.has_value();
    }
    if (finite && now - started > std::chrono::seconds(agent->overall_timeout_s)) {
      abort = Abort::Overall;
      return false;
    }
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<Transfer*>(user)->header_line(std::string_view(data, size * n));
  return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  return static_cast<Transfer*>(user)->body(data, size * n) ? size * n : 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->progress() ? 0 : 1;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Origin {
  std::string scheme, host;
  int port = -1;
};

std::optional<Origin> split_origin(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Origin o;
  o.scheme = textutil::lower_ascii(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view host = rest, port;
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return std::nullopt;
      port = rest.substr(close + 2);
    }
  } else if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  o.host = textutil::lower_ascii(host);
  if (port.empty()) {
    o.port = o.scheme == "https" ? 443 : o.scheme == "http" ? 80 : -1;
  } else {
    auto p = parse_length(port);
    if (!p || port.starts_with('+') || *p > 65535) return std::nullopt;
    o.port = static_cast<int>(*p);
  }
  return o;
}

}  // namespace

Agent Agent::standard() {
  Agent a;
  a.origin = platform::service_origin();
  return a;
}

std::optional<std::uint64_t> parse_length(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string status_message(int status, std::string_view body) {
  if (status == 401) return "Session expirée, reconnecte-toi";
  const std::string unavailable = "Titre indisponible pour le moment";
  auto v = nlohmann::json::parse(body, nullptr, false);
  if (v.is_discarded() || !v.is_object()) return unavailable;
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

bool on_origin(std::string_view url, std::string_view origin) {
  auto a = split_origin(url);
  auto b = split_origin(origin);
  return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

void download(Agent agent, std::string url, std::optional<std::string> token,
              std::shared_ptr<Buffer> buf, Cancel cancel) {
  global_init();
  CURL* curl = curl_easy_init();
  if (!curl) {
    warn("Flux injoignable : {}", "curl_easy_init");
    finish(*buf, "Serveur injoignable");
    return;
  }
  Transfer t;
  t.agent = &agent;
  t.buf = buf.get();
  t.cancel = cancel.get();
  t.curl = curl;
  curl_slist* headers = nullptr;
  // The token belongs to the service: radio and podcast audio live on other hosts.
  if (token && on_origin(url, agent.origin))
    headers = curl_slist_append(headers, ("Authorization: Bearer " + *token).c_str());
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, agent.connect_timeout_s);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kChunk));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  CURLcode rc = curl_easy_perform(curl);
  std::string why = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
  if (t.abort == Transfer::Abort::Idle) why = "aucune donnée depuis " + std::to_string(agent.idle_timeout_s) + " s";
  if (t.abort == Transfer::Abort::Overall) why = "durée maximale dépassée";
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  if (t.abort == Transfer::Abort::Cancelled || t.cancelled()) {
    finish(*buf, "annulé");
  } else if (!t.final_head) {
    warn("Flux injoignable : {}", why);
    finish(*buf, "Serveur injoignable");
  } else if (t.status >= 400) {
    warn("Flux refusé ({})", std::to_string(t.status));
    finish(*buf, status_message(t.status, t.status == 401 ? "" : t.error_body));
  } else if (rc != CURLE_OK) {
    warn("Téléchargement interrompu : {}", why);
    finish(*buf, "Téléchargement interrompu");
  } else {
    finish(*buf, std::nullopt);
  }
}

om::Result<HttpSource::Opened, std::string> HttpSource::open(const Agent& agent,
                                                            const std::string& url,
                                                            std::optional<std::string> token,
                                                            Cancel cancel) {
  auto buf = std::make_shared<Buffer>();
  try {
    std::thread([agent, url, token, buf, cancel] {
      platform::set_thread_name("audio-download");
      download(agent, url, token, buf, cancel);
    }).detach();
  } catch (const std::system_error& e) {
    return om::err(std::string(e.what()));
  }
  std::unique_lock<std::mutex> g(buf->mu);
  while (!buf->headers_known && !buf->done) {
    if (cancel && cancel->load()) return om::err(std::string("annulé"));
    buf->cv.wait_for(g, kSlice);
  }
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
    if (pos_ < buf_->base)
      return om::err(IoError{IoError::Kind::Other, "Flux déjà lu à cette position"});
    if (pos_ < buf_->received()) {
      std::size_t off = static_cast<std::size_t>(pos_ - buf_->base);
      std::size_t n = std::min<std::uint64_t>(buf_->data.size() - off, k);
      std::copy_n(buf_->data.begin() + static_cast<std::ptrdiff_t>(off), n, out);
      pos_ += n;
      buf_->reader = pos_;
      bool live = !buf_->content_length;
      g.unlock();
      if (live) buf_->cv.notify_all();  // a download waiting for the reader may go on
      return n;
    }
    if (buf_->done) {
      if (buf_->error) return om::err(IoError{IoError::Kind::Other, *buf_->error});
      return std::size_t{0};
    }
    buf_->cv.wait_for(g, kSlice);
    if (cancelled()) return om::err(cancelled_error);
  }
}

om::Result<std::uint64_t, IoError> HttpSource::seek(Whence whence, std::int64_t offset) {
  std::int64_t base = 0;
  if (whence == Whence::Current) {
    base = static_cast<std::int64_t>(pos_);
  } else if (whence == Whence::End) {
    const IoError cancelled_error{IoError::Kind::Interrupted, "lecture annulée"};
    std::unique_lock<std::mutex> g(buf_->mu);
    if (cancelled()) return om::err(cancelled_error);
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
    buf_->reader = pos_;
  }
  return pos_;
}

std::optional<std::uint64_t> HttpSource::byte_length() {
  std::lock_guard<std::mutex> g(buf_->mu);
  if (buf_->content_length) return buf_->content_length;
  if (buf_->done) return buf_->received();
  return std::nullopt;
}

}  // namespace audio::source
