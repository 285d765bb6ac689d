#pragma once
// What the test servers over Asio share: a socket listening on a free port of 127.0.0.1, the one
// thread that runs every operation, and a shutdown that ends them all before returning.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <functional>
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

}  // namespace testing_support
