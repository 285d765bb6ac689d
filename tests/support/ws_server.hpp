#pragma once
// A scriptable WebSocket server on 127.0.0.1 for the live-channel tests: it records every
// handshake and every text it receives, answers chosen paths with an HTTP redirect or a
// refusal, sends texts to the open connections of a channel, closes them, and can run a
// handler on every received text (which may answer any connection), so a test plays the
// service between two clients. Real sockets; one thread runs all of it.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_env.hpp"

namespace testing_support {

struct WsHandshake {
  int conn = 0;         // the connection's number, from 1
  std::string target;   // path and query as sent
  std::string path;     // without the query
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
  bool upgraded = false;  // false: answered with a redirect or a refusal
};

struct WsText {
  int conn = 0;
  std::string channel;  // the last path segment of the connection's URL
  std::string text;
};

class WsServer {
 public:
  WsServer();
  WsServer(const WsServer&) = delete;
  ~WsServer();

  int port() const;
  // http://127.0.0.1:PORT, the service origin a client under test is given.
  std::string origin() const;

  // A handshake for this path is answered with `status` and this Location (none when empty).
  void redirect(const std::string& path, const std::string& location, int status = 302);
  // A handshake for this path is refused with this status.
  void refuse(const std::string& path, int status);
  // Runs on the server thread for every text received; it may call send_to.
  void on_text(std::function<void(const WsText&)> handler);

  std::vector<WsHandshake> handshakes() const;
  std::vector<WsText> received() const;
  std::vector<std::string> received(const std::string& channel) const;
  // Connections of the channel that are open now.
  std::vector<int> open_connections(const std::string& channel) const;
  int closed_count(const std::string& channel) const;

  // Sends to every open connection of the channel; false when none is open.
  bool send(const std::string& channel, const std::string& text);
  void send_to(int conn, const std::string& text);
  // Closes every open connection of the channel with a Close frame.
  void close(const std::string& channel);

  // Polls until the condition holds; false after the limit.
  static bool wait(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = kWaitLimit);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace testing_support
