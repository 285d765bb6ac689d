#pragma once
// A scriptable HTTP server on 127.0.0.1 for tests: each route answers with a scripted reply
// (status, headers, body, delay, a connection dropped mid-body) and every request received is
// recorded. Real sockets: the client under test talks to it as it would to the service.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testing_support {

struct Request {
  std::string method;
  std::string path;    // without the query
  std::string query;   // raw text after '?', empty when none
  std::string target;  // path and query as sent
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case
  int remote_port = -1;
  std::chrono::steady_clock::time_point at;  // when it came
  std::optional<std::string> header(const std::string& name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  int delay_ms = 0;                       // before the reply starts
  std::optional<std::size_t> drop_after;  // close the connection after this many body bytes
  std::size_t chunk = 0;                  // >0: send the body in chunks of this size
  int chunk_delay_ms = 0;                 // pause between chunks
  bool chunked = false;                   // chunked transfer coding: no Content-Length
  // With chunked: the body made piece by piece after `body`, piece i from pieces(i), until a
  // piece is empty (never, for an endless reply); nothing of it is held whole.
  std::function<std::string(std::size_t)> pieces;
  // Set: the body instead of `body`, one text shared by every reply that carries it, sent with
  // its length straight from there (the server copies nothing of it per reply).
  std::shared_ptr<const std::string> shared;

  static Reply json(std::string body, int status = 200) {
    Reply r;
    r.body = std::move(body);
    r.status = status;
    return r;
  }
  static Reply text(std::string body, int status = 200, std::string type = "text/plain") {
    Reply r;
    r.body = std::move(body);
    r.status = status;
    r.content_type = std::move(type);
    return r;
  }
};

using Handler = std::function<Reply(const Request&)>;

// One gzip stream of `head` followed by `fill` up to `total` bytes, made without holding the
// text (a gzip bomb is a few kilobytes of it).
std::string gzip_filled(const std::string& head, char fill, std::size_t total);

// A self-signed certificate for 127.0.0.1 and its key (PEM files), made with openssl. Clients
// trust it by taking `cert` as their CA bundle.
struct Tls {
  std::string cert, key;
  static Tls make(const std::string& dir);
};

class TestServer {
 public:
  TestServer();
  // The same server over HTTPS with that certificate.
  explicit TestServer(const Tls& tls);
  // A server that answers up to `at_once` connections at the same time (64 by default), for
  // tests that hold more replies than that.
  explicit TestServer(std::size_t at_once);
  TestServer(const TestServer&) = delete;
  ~TestServer();

  int port() const { return port_; }
  std::string origin() const;  // http(s)://127.0.0.1:PORT
  std::string url(const std::string& path) const { return origin() + path; }

  // Exact path (without query); a later registration of the same route replaces it.
  void on(const std::string& method, const std::string& path, Reply reply);
  void on(const std::string& method, const std::string& path, Handler handler);
  // Every path that begins with the prefix, when no exact route matches.
  void on_prefix(const std::string& method, const std::string& prefix, Handler handler);

  std::vector<Request> requests() const;
  std::optional<Request> last(const std::string& path) const;
  std::size_t count(const std::string& method, const std::string& path) const;
  // Distinct TCP connections that carried at least one request.
  std::size_t connections() const;
  void clear();
  void stop();

 private:
  void start(std::size_t at_once);
  void queue_connections();
  Reply dispatch(const Request& req);
  bool tls_ = false;
  std::unique_ptr<httplib::Server> srv_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Handler> exact_;
  std::vector<std::pair<std::pair<std::string, std::string>, Handler>> prefix_;
  std::vector<Request> log_;
  std::set<int> ports_;
};

}  // namespace testing_support
