// The test WebSocket server over Boost.Beast, every operation asynchronous on one io_context
// thread, so sends from test threads are posted to it and never race a read.
#include "support/ws_server.hpp"

#include "support/loopback.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace testing_support {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Test threads and the server thread share this state. mu guards the maps, lists and counter
// below; a connection's socket, queue and flags are left to the server thread, which is why the
// public methods post their work to ioc instead of calling a Conn directly.
struct WsServer::Impl : Loopback, std::enable_shared_from_this<WsServer::Impl> {
  struct Conn;

  mutable std::mutex mu;
  std::map<std::string, std::pair<int, std::string>> redirects;  // path → (status, location)
  std::function<void(const WsText&)> handler;
  std::vector<WsHandshake> handshakes;
  std::vector<WsText> received;
  std::map<int, std::shared_ptr<Conn>> open;
  std::map<std::string, int> closed;
  // Accepted sockets, including those that never enter open because their request is still being
  // read or was answered with a redirect. The destructor needs them to close their sockets; weak
  // pointers let finished connections be freed before that.
  std::vector<std::weak_ptr<Conn>> all;
  int next_id = 0;

  // Lives as long as a pending operation or the open map holds a shared_ptr to it: the handlers
  // that carry on its work capture self. owner is a plain reference, so the Impl has to outlive
  // its connections.
  struct Conn : std::enable_shared_from_this<Conn> {
    Conn(Impl& o, tcp::socket s, int i) : owner(o), ws(std::move(s)), id(i) {}
    Impl& owner;
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    // The front element is the text being written. async_write does not copy its buffer, so the
    // element stays in place until the write completes; push_back on a deque does not move it.
    std::deque<std::string> outq;
    bool writing = false;
    bool gone = false;
    // Counted open from the handshake on, so that a test that saw the handshake can close the
    // connection or send on it: what it asks before the accept is done waits for it.
    bool accepted = false;
    bool close_wanted = false;
    int id;
    std::string channel;

    void start() {
      auto self = shared_from_this();
      // The request is read as plain HTTP first, not by the WebSocket accept, so that its path and
      // headers can be recorded and a redirect chosen before any upgrade takes place.
      http::async_read(ws.next_layer(), buf, req, [self](beast::error_code ec, std::size_t) {
        if (!ec) self->on_request();
      });
    }

    void on_request() {
      WsHandshake h;
      h.conn = id;
      h.target = std::string(req.target());
      auto q = h.target.find('?');
      h.path = h.target.substr(0, q);
      if (q != std::string::npos) h.query = h.target.substr(q + 1);
      for (const auto& f : req) {
        std::string name(f.name_string());
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        h.headers[name] = std::string(f.value());
      }
      // The last path segment: "/live/room" gives "room". Without a slash rfind returns npos, and
      // npos + 1 wraps to 0, so the whole path is taken. It is set before the connection enters
      // open, so other threads that find it there can read it.
      channel = h.path.substr(h.path.rfind('/') + 1);
      std::optional<std::pair<int, std::string>> redirect;
      {
        std::lock_guard<std::mutex> g(owner.mu);
        // A configured answer wins even over a valid upgrade request. A plain HTTP request on
        // another path gets 404 with an empty location, which leaves the Location header out.
        if (auto it = owner.redirects.find(h.path); it != owner.redirects.end()) redirect = it->second;
        else if (!websocket::is_upgrade(req)) redirect = std::make_pair(404, std::string());
        h.upgraded = !redirect;
        // Recorded and opened under one lock, so a test that sees an upgraded handshake also finds
        // its connection in open unless it has ended since.
        owner.handshakes.push_back(h);
        if (!redirect) owner.open[id] = shared_from_this();
      }
      auto self = shared_from_this();
      if (redirect) {
        // Shared with the completion handler, since async_write only refers to the response and it
        // must exist until the write is done.
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(redirect->first), req.version());
        if (!redirect->second.empty()) res->set(http::field::location, redirect->second);
        res->keep_alive(false);
        res->prepare_payload();
        http::async_write(ws.next_layer(), *res, [self, res](beast::error_code, std::size_t) {
          beast::error_code ec;
          self->ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ec);
        });
        return;
      }
      // The same buffer collects WebSocket messages later, so it has to be empty before read()
      // starts.
      buf.consume(buf.size());
      ws.async_accept(req, [self](beast::error_code ec) {
        // A failed accept takes the connection out of open but does not count it in closed, which
        // holds only connections that ended after being accepted.
        if (ec) {
          std::lock_guard<std::mutex> g(self->owner.mu);
          self->owner.open.erase(self->id);
          return;
        }
        // From here send() may start writes itself; write_next() sends what was queued while
        // accepted was still false.
        self->accepted = true;
        self->read();
        if (self->close_wanted) self->close();
        else self->write_next();
      });
    }

    void read() {
      auto self = shared_from_this();
      ws.async_read(buf, [self](beast::error_code ec, std::size_t) {
        if (ec) return self->end();
        WsText t{self->id, self->channel, beast::buffers_to_string(self->buf.data())};
        self->buf.consume(self->buf.size());
        // The handler is copied and called outside the lock because it may call send_to, which
        // locks mu again; std::mutex is not recursive, so calling it under the lock would
        // deadlock. The text is recorded first, so the handler already finds it in received().
        std::function<void(const WsText&)> h;
        {
          std::lock_guard<std::mutex> g(self->owner.mu);
          self->owner.received.push_back(t);
          h = self->owner.handler;
        }
        if (h) h(t);
        self->read();
      });
    }

    void end() {
      // A pending read and a pending write can both fail on one connection; the flag makes it
      // count once in closed.
      if (gone) return;
      gone = true;
      std::lock_guard<std::mutex> g(owner.mu);
      owner.open.erase(id);
      ++owner.closed[channel];
    }

    void send(std::string text) {
      outq.push_back(std::move(text));
      if (!writing && accepted) write_next();
    }

    // Sends the queue one text at a time, as a Beast stream allows a single write in progress.
    // writing stays true from the first text until the queue is empty, so send() meanwhile only
    // appends.
    void write_next() {
      if (outq.empty() || gone) {
        writing = false;
        return;
      }
      writing = true;
      auto self = shared_from_this();
      ws.text(true);
      ws.async_write(net::buffer(outq.front()), [self](beast::error_code ec, std::size_t) {
        self->outq.pop_front();
        if (ec) return self->end();
        self->write_next();
      });
    }

    void close() {
      if (!accepted) {
        close_wanted = true;
        return;
      }
      auto self = shared_from_this();
      // Nothing to do here: the pending read completes with an error once the connection closes,
      // and its handler calls end(), which does the counting.
      ws.async_close(websocket::close_code::normal, [self](beast::error_code) {});
    }
  };

  void accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket s) {
      // An error, such as the one a closed acceptor gives, ends the accept loop, since the next
      // accept is only started below.
      if (ec) return;
      int id;
      {
        std::lock_guard<std::mutex> g(self->mu);
        id = ++self->next_id;
      }
      auto c = std::make_shared<Conn>(*self, std::move(s), id);
      {
        std::lock_guard<std::mutex> g(self->mu);
        self->all.push_back(c);
      }
      c->start();
      self->accept();
    });
  }

  // Hands out shared pointers, so callers can work through them without holding mu. A connection
  // may end in the meantime; write_next() then sends nothing because gone is set.
  std::vector<std::shared_ptr<Conn>> of(const std::string& channel) const {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::shared_ptr<Conn>> out;
    for (const auto& [id, c] : open)
      if (c->channel == channel) out.push_back(c);
    return out;
  }
};

WsServer::WsServer() : impl_(std::make_shared<Impl>()) {
  // accept() uses shared_from_this, so it cannot be called from Impl's own constructor; by now the
  // shared_ptr exists. It needs a listening acceptor, and it is queued before run() so that the
  // server starts with work to do.
  impl_->listen();
  impl_->accept();
  impl_->run();
}

WsServer::~WsServer() {
  impl_->stop([impl = impl_.get()] {
    beast::error_code ec;
    std::vector<std::shared_ptr<Impl::Conn>> conns;
    {
      std::lock_guard<std::mutex> g(impl->mu);
      impl->open.clear();
      for (auto& w : impl->all)
        if (auto c = w.lock()) conns.push_back(c);
    }
    for (auto& c : conns) {
      // Set before the socket is closed, so that the aborted operations neither start another
      // write nor count the connection as closed.
      c->gone = true;
      beast::get_lowest_layer(c->ws).socket().close(ec);
    }
  });
}

int WsServer::port() const { return impl_->port; }
std::string WsServer::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void WsServer::redirect(const std::string& path, const std::string& location, int status) {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->redirects[path] = {status, location};
}

void WsServer::refuse(const std::string& path, int status) { redirect(path, "", status); }

void WsServer::on_text(std::function<void(const WsText&)> handler) {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->handler = std::move(handler);
}

std::vector<WsHandshake> WsServer::handshakes() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->handshakes;
}

std::vector<WsText> WsServer::received() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->received;
}

std::vector<std::string> WsServer::received(const std::string& channel) const {
  std::vector<std::string> out;
  // received() locks mu itself, so this overload must not hold it.
  for (const auto& t : received())
    if (t.channel == channel) out.push_back(t.text);
  return out;
}

std::vector<int> WsServer::open_connections(const std::string& channel) const {
  std::vector<int> out;
  for (const auto& c : impl_->of(channel)) out.push_back(c->id);
  return out;
}

int WsServer::closed_count(const std::string& channel) const {
  std::lock_guard<std::mutex> g(impl_->mu);
  auto it = impl_->closed.find(channel);
  return it == impl_->closed.end() ? 0 : it->second;
}

bool WsServer::send(const std::string& channel, const std::string& text) {
  auto conns = impl_->of(channel);
  for (auto& c : conns) net::post(impl_->ioc, [c, text] { c->send(text); });
  // True means that the channel had an open connection at the time of the call, not that the text
  // has arrived: the writes happen later on the server thread.
  return !conns.empty();
}

void WsServer::send_to(int conn, const std::string& text) {
  std::shared_ptr<Impl::Conn> c;
  {
    std::lock_guard<std::mutex> g(impl_->mu);
    auto it = impl_->open.find(conn);
    if (it == impl_->open.end()) return;
    c = it->second;
  }
  net::post(impl_->ioc, [c, text] { c->send(text); });
}

void WsServer::close(const std::string& channel) {
  for (auto& c : impl_->of(channel)) net::post(impl_->ioc, [c] { c->close(); });
}

bool WsServer::wait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds passes even with a limit
  // of 0. It runs on the calling thread with no lock held and may call the server's other methods.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testing_support
