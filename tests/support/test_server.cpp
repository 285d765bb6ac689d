/*
 * Runs an httplib server on a loopback port, answers from routes the test registers and logs what
 * arrived. Every constructor ends up in start(), which gives one handler to the verbs it serves,
 * binds a port and listens on a background thread. That handler logs the request, gets a Reply
 * from dispatch() and picks how the body goes out: piece by piece, chunked, shared, plain, or
 * paced under a known length. Routes, log and seen ports are shared between the test's thread and
 * the pool's threads under mu_, so routes may be added while the server runs.
 */
#include "support/test_server.hpp"
#include "support/test_env.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace testing_support {

// Names are stored in lower case by the handler in start(), so lowering `name` here makes the
// lookup ignore case. A header that came several times yields just one of its values.
std::optional<std::string> Request::header(const std::string& name) const {
  std::string k = name;
  std::transform(k.begin(), k.end(), k.begin(), ::tolower);
  auto it = headers.find(k);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

Tls Tls::make(const std::string& dir) {
  Tls t{dir + "/test-cert.pem", dir + "/test-key.pem"};
  RunResult r = run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                             "2", "-subj", "/CN=127.0.0.1", "-addext",
                             "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", t.key,
                             "-out", t.cert});
  if (r.status != 0) throw std::runtime_error("test server: openssl failed: " + r.err);
  return t;
}

std::string gzip_filled(const std::string& head, char fill, std::size_t total) {
  z_stream z{};
  // Window bits 31 are 15, the largest window, plus 16, which asks zlib for a gzip wrapper.
  deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string out, in = head;
  char buf[1 << 16];
  for (std::size_t done = 0; done < total || !in.empty();) {
    // `head` goes in first, then blocks of at most 1 MiB. With a 10-byte head and a total of 3
    // MiB, the blocks are 10, 1048576, 1048576 and 1048566 bytes. The subtraction cannot wrap: an
    // empty `in` gets here only while done < total.
    if (in.empty()) in.assign(std::min<std::size_t>(1u << 20, total - done), fill);
    done += in.size();
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    // The block that reaches `total` is also the one that finishes the stream, so the gzip trailer
    // is written in the same pass.
    const int flush = done >= total ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    in.clear();
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

// Each kept-alive connection holds one of the server's threads: the default leaves room for
// every worker of a client and more, so that no request waits on the test server itself.
TestServer::TestServer() : TestServer(std::size_t{64}) {}

TestServer::TestServer(std::size_t at_once) : srv_(std::make_unique<httplib::Server>()) { start(at_once); }

// SSLServer derives from Server, so start() sets it up the same way; tls_ only changes the scheme
// origin() returns.
TestServer::TestServer(const Tls& tls)
    : srv_(std::make_unique<httplib::SSLServer>(tls.cert.c_str(), tls.key.c_str())) {
  tls_ = true;
  start(64);
}

void TestServer::start(std::size_t at_once) {
  // The server makes its threads once it listens, after it says it runs: start() returns only
  // once they all exist, so that a test counting the process's threads counts none of them.
  auto pool_made = std::make_shared<std::atomic<bool>>(false);
  // httplib calls this from the listening thread. The flag is set after the ThreadPool constructor
  // has returned, and is shared because this lambda outlives start().
  srv_->new_task_queue = [at_once, pool_made] {
    auto* q = new httplib::ThreadPool(at_once);
    pool_made->store(true);
    return q;
  };
  auto handler = [this](const httplib::Request& hreq, httplib::Response& res) {
    Request req;
    req.at = std::chrono::steady_clock::now();
    req.method = hreq.method;
    req.path = hreq.path;
    req.target = hreq.target;
    auto q = hreq.target.find('?');
    if (q != std::string::npos) req.query = hreq.target.substr(q + 1);
    req.body = hreq.body;
    req.remote_port = hreq.remote_port;
    for (auto& [k, v] : hreq.headers) {
      std::string lk = k;
      std::transform(lk.begin(), lk.end(), lk.begin(), ::tolower);
      req.headers.emplace(lk, v);
    }
    {
      // The request is logged before dispatch(), so a route's handler already finds it in
      // requests(). The lock ends with this block because dispatch() takes mu_ itself and the
      // mutex is not recursive.
      std::lock_guard<std::mutex> g(mu_);
      log_.push_back(req);
      ports_.insert(req.remote_port);
    }
    Reply r = dispatch(req);
    // The delay holds this connection's pool thread, so delayed replies count towards `at_once`.
    if (r.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delay_ms));
    res.status = r.status;
    for (auto& [k, v] : r.headers) res.set_header(k, v);
    if (r.chunked && r.pieces) {
      struct State {
        std::string head;
        std::size_t next = 0;
      };
      // httplib calls the provider after this handler has returned, so the state lives on the
      // heap, owned by the lambda.
      auto st = std::make_shared<State>(State{std::move(r.body)});
      res.set_chunked_content_provider(
          r.content_type.c_str(),
          [st, pieces = std::move(r.pieces)](std::size_t, httplib::DataSink& sink) {
            // The first call sends `body` if there is one; the next calls send pieces(0),
            // pieces(1) and so on. An empty body goes straight to pieces(0), since an empty piece
            // means the end.
            std::string piece = std::exchange(st->head, std::string());
            if (piece.empty()) piece = pieces(st->next++);
            if (piece.empty()) {
              sink.done();
              return true;
            }
            return sink.write(piece.data(), piece.size());
          });
      return;
    }
    if (r.chunked) {
      auto body = std::make_shared<std::string>(std::move(r.body));
      std::size_t limit = r.drop_after ? std::min(*r.drop_after, body->size()) : body->size();
      std::size_t chunk = r.chunk ? r.chunk : 65536;
      int pause = r.chunk_delay_ms;
      bool drop = r.drop_after.has_value();
      res.set_chunked_content_provider(
          r.content_type.c_str(),
          [body, limit, chunk, pause, drop](std::size_t off, httplib::DataSink& sink) {
            if (off >= limit) {
              if (drop) return false;  // no last chunk: the client sees a broken body
              sink.done();
              return true;
            }
            // With a limit of 10 and a chunk of 4 the writes are 4, 4 and 2 bytes; the next call
            // comes with off at 10 and ends the reply.
            std::size_t n = std::min(chunk, limit - off);
            if (!sink.write(body->data() + off, n)) return false;
            if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            return true;
          });
      return;
    }
    // This branch comes before the paced one, so drop_after and chunk have no effect on a shared
    // body. The lambda's copy of the pointer keeps the text alive while it is sent.
    if (r.shared) {
      res.set_content_provider(r.shared->size(), r.content_type.c_str(),
                               [body = r.shared](std::size_t off, std::size_t len, httplib::DataSink& sink) {
                                 return sink.write(body->data() + off, std::min(len, body->size() - off));
                               });
      return;
    }
    if (!r.drop_after && r.chunk == 0) {
      res.set_content(r.body, r.content_type.c_str());
      return;
    }
    auto body = std::make_shared<std::string>(std::move(r.body));
    std::size_t limit = r.drop_after ? std::min(*r.drop_after, body->size()) : body->size();
    std::size_t chunk = r.chunk ? r.chunk : body->size();
    int pause = r.chunk_delay_ms;
    bool drop = r.drop_after.has_value();
    // The full size is announced even when the reply is to be cut, so the client can tell that
    // bytes are missing. With a body of 100, drop_after 30 and chunk 20, it writes 0 to 20, then
    // 20 to 30, then returns false and the connection breaks.
    res.set_content_provider(
        body->size(), r.content_type.c_str(),
        [body, limit, chunk, pause, drop](std::size_t off, std::size_t len, httplib::DataSink& sink) {
          std::size_t end = off + len;
          std::size_t pos = off;
          while (pos < end) {
            if (pos >= limit && drop) return false;
            std::size_t stop = std::min({end, pos + chunk, drop ? std::max(limit, pos) : end});
            if (stop <= pos) return false;
            if (!sink.write(body->data() + pos, stop - pos)) return false;
            pos = stop;
            if (pause > 0 && pos < end)
              std::this_thread::sleep_for(std::chrono::milliseconds(pause));
          }
          return true;
        });
  };
  srv_->Get(".*", handler);
  srv_->Post(".*", handler);
  srv_->Put(".*", handler);
  srv_->Delete(".*", handler);
  srv_->Patch(".*", handler);
  srv_->Options(".*", handler);
  // Clients that pool connections keep one open for a whole test, and stopping the server
  // waits for idle connections to time out.
  srv_->set_keep_alive_max_count(1000);
  srv_->set_keep_alive_timeout(1);
  port_ = srv_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: no port");
  // It has to follow the bind, since it finds the socket by port_, and it precedes the accepting
  // thread.
  queue_connections();
  thread_ = std::thread([this] { srv_->listen_after_bind(); });
  while (!srv_->is_running() || !pool_made->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The library listens with room for 5 connections not yet taken: a thousand asked at once
// would mostly be refused, their senders trying again a second later, where a service queues
// them. Listening again on the socket gives it the room a service has.
void TestServer::queue_connections() {
  for (int fd = 0; fd < 65536; ++fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    int listening = 0;
    socklen_t ln = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      // Closed descriptors leave gaps among the low numbers, so the scan goes on past them; above
      // 4096 the first closed one ends it.
      if (errno == EBADF && fd > 4096) break;
      continue;
    }
    if (a.sin_family != AF_INET || ntohs(a.sin_port) != port_) continue;
    // SO_ACCEPTCONN tells the listening socket from a connected one with the same local port.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &ln) == 0 && listening) {
      ::listen(fd, 1024);
      return;
    }
  }
}

TestServer::~TestServer() { stop(); }

// Can be called again, as the destructor does after a test's own call: a joined thread is no
// longer joinable. The join matters because the handlers use this object's members.
void TestServer::stop() {
  if (srv_) srv_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::origin() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

// The reply is copied for each request, but `shared` copies only its pointer.
void TestServer::on(const std::string& method, const std::string& path, Reply reply) {
  on(method, path, Handler([reply](const Request&) { return reply; }));
}
void TestServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> g(mu_);
  exact_[{method, path}] = std::move(handler);
}
void TestServer::on_prefix(const std::string& method, const std::string& prefix, Handler handler) {
  std::lock_guard<std::mutex> g(mu_);
  prefix_.push_back({{method, prefix}, std::move(handler)});
}

// The handler is copied under the lock and run outside it, so a slow one does not block other
// requests and one may call back into this server.
Reply TestServer::dispatch(const Request& req) {
  Handler h;
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = exact_.find({req.method, req.path});
    if (it != exact_.end()) {
      h = it->second;
    } else {
      std::size_t best = 0;
      // The longest matching prefix wins: for /api/users/3, /api/users beats /api. Because of >=,
      // the later of two equal prefixes wins.
      for (auto& [key, fn] : prefix_)
        if (key.first == req.method && req.path.starts_with(key.second) &&
            key.second.size() >= best) {
          best = key.second.size();
          h = fn;
        }
    }
  }
  if (!h) return Reply::json(R"({"error":"Route inconnue du serveur de test"})", 404);
  return h(req);
}

std::vector<Request> TestServer::requests() const {
  std::lock_guard<std::mutex> g(mu_);
  return log_;
}
// Searches from the newest request back; `path` is compared without the query.
std::optional<Request> TestServer::last(const std::string& path) const {
  std::lock_guard<std::mutex> g(mu_);
  for (auto it = log_.rbegin(); it != log_.rend(); ++it)
    if (it->path == path) return *it;
  return std::nullopt;
}
std::size_t TestServer::count(const std::string& method, const std::string& path) const {
  std::lock_guard<std::mutex> g(mu_);
  return std::count_if(log_.begin(), log_.end(),
                       [&](const Request& r) { return r.method == method && r.path == path; });
}
// A connection is known by its client port. After clear(), one that is still open counts again
// with its next request.
std::size_t TestServer::connections() const {
  std::lock_guard<std::mutex> g(mu_);
  return ports_.size();
}
// Forgets the traffic only; the routes stay registered.
void TestServer::clear() {
  std::lock_guard<std::mutex> g(mu_);
  log_.clear();
  ports_.clear();
}

}  // namespace testing_support
