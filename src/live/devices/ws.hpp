#pragma once
// A WebSocket client connection behind an interface of our own. The library that speaks the
// protocol lives in ws.cpp alone, so no other file pays for compiling it. Everything here runs
// on the one thread that owns the connection.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace devices::ws {

// Where a ws:// or wss:// URL leads. `target` is the path with its query.
struct Target {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
  bool operator==(const Target&) const = default;
};
// None when the text is not a ws or wss URL with a host (http and https name the same schemes).
std::optional<Target> parse_url(std::string_view url);
// A header value that may travel: visible ASCII, spaces and tabs.
bool header_value_ok(std::string_view value);

using Headers = std::vector<std::pair<std::string, std::string>>;

// What one read gave.
struct Event {
  enum class Kind { Text, Ignored, Timeout, Closed, Failed };
  Kind kind = Kind::Timeout;
  std::string text;  // Text: the payload; Failed: why
};

class Connection {
 public:
  virtual ~Connection() = default;
  // One text frame; false once the connection is broken.
  virtual bool send_text(const std::string& text) = 0;
  // Waits at most `wait` for a message. A read that times out stays pending, so nothing that
  // arrives later is lost.
  virtual Event read(std::chrono::milliseconds wait) = 0;
  // A Close frame while the connection is open, then the socket goes.
  virtual void close() = 0;
};

// Opens a connection with the handshake headers, following at most `max_redirects` HTTP
// redirects (never from wss down to ws). TLS verifies the certificate and the host name and
// sends the name for SNI. The error text never holds the URL (it carries the token).
om::Result<std::unique_ptr<Connection>, std::string> connect(const std::string& url,
                                                           const Headers& headers,
                                                           int max_redirects);

}  // namespace devices::ws
