#pragma once
// What the test servers over Asio share: a socket listening on a free port of 127.0.0.1, the one
// thread that runs every operation, and a shutdown that ends them all before returning.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <functional>
#include <memory>
#include <thread>

namespace testing_support {

struct Loopback {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor{ioc};
  std::thread thread;
  int port = 0;

  void listen() {
    const boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
  }
  void run() {
    thread = std::thread([this] { ioc.run(); });
  }
  // On the io thread, closes the acceptor and then whatever `close_connections` closes; with
  // nothing left pending the thread's run returns by itself, once the handlers (which hold the
  // state) are done.
  void stop(std::function<void()> close_connections) {
    boost::asio::post(ioc, [this, close = std::move(close_connections)] {
      boost::system::error_code ec;
      acceptor.close(ec);
      close();
    });
    if (thread.joinable()) thread.join();
  }
};

// One accepted connection passed on to a plain server's port, both ways, until either side
// ends; `Front` is the accepted stream (a socket, or a TLS stream over one, set up first).
template <class Front>
struct Relay : std::enable_shared_from_this<Relay<Front>> {
  template <class... A>
  Relay(boost::asio::io_context& ioc, A&&... front_args) : front(std::forward<A>(front_args)...), back(ioc) {}
  Front front;
  boost::asio::ip::tcp::socket back;
  std::array<char, 16384> up{}, down{};

  void start(int port) {
    auto self = this->shared_from_this();
    const boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"),
                                            static_cast<unsigned short>(port));
    back.async_connect(ep, [self](boost::system::error_code ec) {
      if (ec) return self->stop();
      pump(self, self->front, self->back, self->up);
      pump(self, self->back, self->front, self->down);
    });
  }
  void stop() {
    boost::system::error_code ec;
    front.lowest_layer().close(ec);
    back.close(ec);
  }

 private:
  template <class From, class To>
  static void pump(std::shared_ptr<Relay> self, From& from, To& to, std::array<char, 16384>& buf) {
    from.async_read_some(boost::asio::buffer(buf), [self, &from, &to, &buf](boost::system::error_code ec, std::size_t n) {
      if (ec) return self->stop();
      boost::asio::async_write(to, boost::asio::buffer(buf, n), [self, &from, &to, &buf](boost::system::error_code ec2, std::size_t) {
        if (ec2) return self->stop();
        pump(self, from, to, buf);
      });
    });
  }
};

}  // namespace testing_support
