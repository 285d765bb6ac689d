// The WebSocket client over Boost.Beast and Asio with OpenSSL. Every operation is
// asynchronous on a private io_context that the owning thread runs for a bounded time, so a
// read can wait 150 ms without losing a frame that arrives later, and a write can go out while
// that read is still pending.
#include "live/devices/ws.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <cctype>

namespace devices::ws {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

using namespace std::chrono_literals;

// Each step of an attempt (lookup, TCP, TLS, WebSocket handshake) gets this limit anew, so a whole
// attempt can last several times 20 s.
constexpr auto kConnectLimit = 20s;
constexpr auto kWriteLimit = 10s;
constexpr auto kCloseLimit = 2s;

// The unsigned char parameter matters: std::tolower is undefined for negative char values.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_ip_literal(const std::string& host) {
  beast::error_code ec;
  net::ip::make_address(host, ec);
  return !ec;
}

// A redirect's Location against the URL it answered: absolute (ws, wss, http, https) or a path
// on the same host.
std::optional<std::string> resolve_location(const Target& from, std::string_view loc) {
  if (loc.empty()) return std::nullopt;
  if (loc.front() == '/' && (loc.size() < 2 || loc[1] != '/')) {
    std::string base = std::string(from.tls ? "wss://" : "ws://") + from.host;
    if (!from.port.empty()) base += ":" + from.port;
    return base + std::string(loc);
  }
  if (parse_url(loc)) return std::string(loc);
  return std::nullopt;
}

// What one handshake gave: a connection, a redirect to follow, or a failure.
struct Attempt {
  // At most one of the three is filled by `open` and `attempt`: `open` reports success by leaving
  // both `error` and `location` empty, and `attempt` then puts the connection here.
  std::unique_ptr<Connection> conn;
  std::optional<std::string> location;
  std::string error;
};

// One connection, with or without TLS beneath the WebSocket stream. The choice is made at compile
// time because the plain stream has no TLS layer to call, so the TLS steps stand under `if
// constexpr`. A single thread must make all calls, since handlers run only inside them.
template <bool kTls>
class Conn final : public Connection {
  using Next = std::conditional_t<kTls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

 public:
  Conn() : ctx_(ssl::context::tls_client) {
    if constexpr (kTls) {
      // This has to come before the stream is created, because an OpenSSL session copies the
      // verify mode from its context when it is made.
      prepare_tls();
      ws_ = std::make_unique<websocket::stream<Next>>(ioc_, ctx_);
    } else {
      ws_ = std::make_unique<websocket::stream<Next>>(ioc_);
    }
  }

  ~Conn() override = default;

  // Runs the steps in order, each one started asynchronously and then driven by run_until. The
  // handlers write to locals of this function by reference, so after a timeout the object must be
  // dropped without running ioc_ again; `attempt` does that.
  Attempt open(const Target& t, const Headers& headers) {
    Attempt out;
    beast::error_code ec;
    // Name resolution and the TCP connection.
    tcp::resolver resolver(ioc_);
    tcp::resolver::results_type found;
    bool done = false;
    if (is_ip_literal(t.host)) {
      // Nothing to look up, and no lookup thread: Asio runs every asynchronous lookup on a
      // thread of its own, started and ended with each attempt.
      found = resolver.resolve(t.host, t.port, tcp::resolver::numeric_host | tcp::resolver::numeric_service, ec);
    } else {
      resolver.async_resolve(t.host, t.port, [&](beast::error_code e, tcp::resolver::results_type r) {
        ec = e;
        found = std::move(r);
        done = true;
      });
      if (!run_until(done, kConnectLimit)) return fail(out, "délai dépassé");
    }
    if (ec) return fail(out, ec.message());

    beast::tcp_stream& sock = beast::get_lowest_layer(*ws_);
    // The stream's own 20 s timer normally ends a stuck connect with an error in `ec`. The extra
    // second given to run_until below lets that happen first, which leaves its limit as a
    // fallback.
    sock.expires_after(kConnectLimit);
    done = false;
    sock.async_connect(found, [&](beast::error_code e, const tcp::endpoint&) {
      ec = e;
      done = true;
    });
    if (!run_until(done, kConnectLimit + 1s)) return fail(out, "délai dépassé");
    if (ec) return fail(out, ec.message());

    if constexpr (kTls) {
      if (!ctx_ready_) return fail(out, "TLS indisponible");
      SSL* s = ws_->next_layer().native_handle();
      X509_VERIFY_PARAM* param = SSL_get0_param(s);
      // Verifying the peer checks only the certificate chain; this ties the certificate to the
      // host asked for, and must be set before the handshake. A name is also sent as SNI, which
      // does not allow IP addresses, so an address is only matched against the certificate.
      bool named = is_ip_literal(t.host)
                       ? X509_VERIFY_PARAM_set1_ip_asc(param, t.host.c_str()) == 1
                       : (SSL_set_tlsext_host_name(s, t.host.c_str()) == 1 &&
                          X509_VERIFY_PARAM_set1_host(param, t.host.c_str(), t.host.size()) == 1);
      if (!named) return fail(out, "nom d'hôte refusé par TLS");
      sock.expires_after(kConnectLimit);
      done = false;
      ws_->next_layer().async_handshake(ssl::stream_base::client, [&](beast::error_code e) {
        ec = e;
        done = true;
      });
      if (!run_until(done, kConnectLimit + 1s)) return fail(out, "délai dépassé");
      if (ec) return fail(out, ec.message());
    }

    // The WebSocket handshake; the stream's own timeouts take over from here.
    sock.expires_never();
    websocket::stream_base::timeout limits =
        websocket::stream_base::timeout::suggested(beast::role_type::client);
    limits.handshake_timeout = kConnectLimit;
    ws_->set_option(limits);
    // The headers are captured by copy because the stream keeps the decorator. A header whose
    // value fails header_value_ok is left out and the handshake goes on without it.
    ws_->set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
      for (const auto& [name, value] : headers)
        if (header_value_ok(value)) req.set(name, value);
    }));
    // The Host header names the port only when it differs from the scheme's default: "h" for wss
    // on 443, "h:8443" for wss on 8443.
    const bool default_port = t.port == (kTls ? "443" : "80");
    const std::string host_header = default_port ? t.host : t.host + ":" + t.port;
    websocket::response_type res;
    done = false;
    ws_->async_handshake(res, host_header, t.target, [&](beast::error_code e) {
      ec = e;
      done = true;
    });
    if (!run_until(done, kConnectLimit + 1s)) return fail(out, "délai dépassé");
    // The server answered with something other than an upgrade; `res` holds that answer, so a 3xx
    // status can be turned into a redirect for `connect` to follow.
    if (ec == websocket::error::upgrade_declined) {
      const unsigned status = res.result_int();
      if (status >= 300 && status <= 399) {
        auto loc = res.find(http::field::location);
        if (loc == res.end()) return fail(out, "redirection sans destination");
        auto next = resolve_location(t, std::string_view(loc->value().data(), loc->value().size()));
        if (!next) return fail(out, "redirection illisible");
        out.location = std::move(next);
        return out;
      }
      return fail(out, "refus du serveur (" + std::to_string(status) + ")");
    }
    if (ec) return fail(out, ec.message());
    return out;
  }

  bool send_text(const std::string& text) override {
    if (broken_ || !ws_->is_open()) return false;
    ws_->text(true);
    beast::error_code ec;
    bool done = false;
    // The buffer refers to `text` without copying it. While this write is being driven, a pending
    // read may complete too; its result waits in the members for the next `read`.
    ws_->async_write(net::buffer(text), [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    if (!run_until(done, kWriteLimit) || ec) {
      // After a timeout the write's handler still refers to the locals above. Setting broken_
      // keeps `read`, `send_text` and `close` from running ioc_ again, so that handler is never
      // called.
      broken_ = true;
      return false;
    }
    return true;
  }

  Event read(std::chrono::milliseconds wait) override {
    if (broken_) return {Event::Kind::Failed, "connexion rompue"};
    // A read left pending by an earlier call is taken up again, not started twice, which is how a
    // wait that runs out loses no data.
    arm_read();
    if (!read_done_) {
      // An io_context that ran out of work stays stopped, and run_for would return at once without
      // this restart.
      if (ioc_.stopped()) ioc_.restart();
      ioc_.run_for(wait);
    }
    if (!read_done_) return {};
    // Only a finished read clears the flags, which lets the next call arm a new one.
    reading_ = read_done_ = false;
    Event ev;
    if (read_ec_ == websocket::error::closed) {
      ev.kind = Event::Kind::Closed;
    } else if (read_ec_) {
      broken_ = true;
      ev = {Event::Kind::Failed, read_ec_.message()};
    } else if (ws_->got_text()) {
      ev = {Event::Kind::Text, beast::buffers_to_string(buf_.data())};
    } else {
      ev.kind = Event::Kind::Ignored;
    }
    // async_read appends to the buffer, so without this the next message would start with the text
    // of this one.
    buf_.consume(buf_.size());
    return ev;
  }

  void close() override {
    // The closing handshake is tried only on a healthy stream and for 2 s at most. The socket is
    // shut down and closed in every case, with errors ignored because nothing more can be done
    // with it.
    if (ws_->is_open() && !broken_) {
      bool done = false;
      ws_->async_close(websocket::close_code::normal, [&](beast::error_code) { done = true; });
      run_until(done, kCloseLimit);
    }
    beast::error_code ec;
    beast::get_lowest_layer(*ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(*ws_).socket().close(ec);
    broken_ = true;
  }

  // The system's certificate store (SSL_CERT_FILE and SSL_CERT_DIR are honoured).
  void prepare_tls() {
    beast::error_code ec;
    ctx_.set_default_verify_paths(ec);
    ctx_.set_verify_mode(ssl::verify_peer, ec);
    ctx_ready_ = !ec;
  }

 private:
  static Attempt fail(Attempt& a, std::string why) {
    a.error = std::move(why);
    return std::move(a);
  }

  void arm_read() {
    if (reading_) return;
    reading_ = true;
    read_done_ = false;
    // The handler outlives the call that armed it, so it writes to members and not to locals.
    ws_->async_read(buf_, [this](beast::error_code e, std::size_t) {
      read_ec_ = e;
      read_done_ = true;
    });
  }

  // Runs handlers until `flag` is set; false when the limit passed first.
  bool run_until(bool& flag, std::chrono::steady_clock::duration limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The flag is tested before the clock, so a step that is already done counts as done even past
    // its limit. One handler runs per turn, and the time left is worked out again each time.
    while (!flag) {
      if (ioc_.stopped()) ioc_.restart();
      const auto now = std::chrono::steady_clock::now();
      if (now >= end) return false;
      ioc_.run_one_for(end - now);
    }
    return true;
  }

  // ioc_ and ctx_ are declared before ws_, which is built on them, so they are destroyed after it.
  net::io_context ioc_;
  ssl::context ctx_;
  bool ctx_ready_ = false;
  std::unique_ptr<websocket::stream<Next>> ws_;
  beast::flat_buffer buf_;
  bool reading_ = false;
  bool read_done_ = false;
  bool broken_ = false;
  beast::error_code read_ec_;
};

template <bool kTls>
Attempt attempt(const Target& t, const Headers& headers) {
  auto c = std::make_unique<Conn<kTls>>();
  Attempt a = c->open(t, headers);
  // On an error or a redirect the connection is destroyed on return, together with any handler
  // still pending.
  if (a.error.empty() && !a.location) a.conn = std::move(c);
  return a;
}

}  // namespace

std::optional<Target> parse_url(std::string_view url) {
  Target t;
  const std::string head = lower(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  std::size_t skip = 0;
  if (head.rfind("wss://", 0) == 0) t.tls = true, skip = 6;
  else if (head.rfind("ws://", 0) == 0) skip = 5;
  else if (head.rfind("https://", 0) == 0) t.tls = true, skip = 8;
  else if (head.rfind("http://", 0) == 0) skip = 7;
  else return std::nullopt;
  std::string_view rest = url.substr(skip);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  for (unsigned char c : tail)
    if (c <= 0x20 || c >= 0x7f) return std::nullopt;
  const std::size_t hash = tail.find('#');
  if (hash != std::string_view::npos) tail = tail.substr(0, hash);
  std::string_view host = authority, port;
  // An IPv6 address comes in brackets because of its own colons: "[::1]:8080" gives host "::1" and
  // port "8080". After the bracket only a colon or the end is accepted.
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  for (unsigned char c : host)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_')) return std::nullopt;
  // "host:" with nothing after the colon also gets the default port.
  if (port.empty()) port = t.tls ? "443" : "80";
  // At most five digits reach std::stoi below, so it can neither throw nor overflow.
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  if (std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535) return std::nullopt;
  t.host = lower(host);
  t.port = std::string(port);
  t.target = tail.empty() ? "/" : (tail.front() == '?' ? "/" + std::string(tail) : std::string(tail));
  return t;
}

// Accepts tab and printable ASCII, and an empty value. Line breaks, which would end the header
// early, and bytes from 0x7f up are refused.
bool header_value_ok(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) {
    return c == '\t' || (c >= 0x20 && c < 0x7f);
  });
}

om::Result<std::unique_ptr<Connection>, std::string> connect(const std::string& url,
                                                           const Headers& headers,
                                                           int max_redirects) {
  std::string at = url;
  bool was_tls = false;
  // With max_redirects 3 the loop makes up to four attempts; a redirect given by the fourth is the
  // error.
  for (int redirects = 0;; ++redirects) {
    auto t = parse_url(at);
    if (!t) return om::err(std::string("adresse invalide"));
    // A redirect never takes the token from an encrypted channel onto a clear one.
    if (redirects > 0 && was_tls && !t->tls) return om::err(std::string("redirection vers une connexion non chiffrée"));
    // Updated at every hop, so a chain that starts clear and moves to TLS cannot go back to clear
    // either.
    was_tls = t->tls;
    Attempt a = t->tls ? attempt<true>(*t, headers) : attempt<false>(*t, headers);
    if (a.conn) return std::move(a.conn);
    if (!a.location) return om::err(std::move(a.error));
    if (redirects >= max_redirects) return om::err(std::string("trop de redirections"));
    at = std::move(*a.location);
  }
}

}  // namespace devices::ws
