// The door over Asio: one io thread, the relay of the loopback servers for open passes.
#include "support/gate.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include "support/loopback.hpp"

namespace testing_support {

using tcp = boost::asio::ip::tcp;

struct Gate::Impl : Loopback, std::enable_shared_from_this<Gate::Impl> {
  using Pipe = Relay<tcp::socket>;
  int backend = 0;
  std::atomic<bool> is_open{false};
  std::mutex mu;
  std::vector<std::weak_ptr<Pipe>> pipes;

  void accept() {
    acceptor.async_accept([self = shared_from_this()](boost::system::error_code ec, tcp::socket s) {
      if (ec) return;
      if (!self->is_open) {
        boost::system::error_code ignored;
        s.close(ignored);
      } else {
        auto p = std::make_shared<Pipe>(self->ioc, std::move(s));
        {
          std::lock_guard<std::mutex> g(self->mu);
          self->pipes.push_back(p);
        }
        p->start(self->backend);
      }
      self->accept();
    });
  }
};

Gate::Gate(int backend_port, bool open) : impl_(std::make_shared<Impl>()) {
  impl_->backend = backend_port;
  impl_->is_open = open;
  impl_->listen();
  impl_->accept();
  impl_->run();
}

Gate::~Gate() {
  impl_->stop([impl = impl_.get()] {
    std::lock_guard<std::mutex> g(impl->mu);
    for (auto& w : impl->pipes)
      if (auto p = w.lock()) p->stop();
  });
}

void Gate::open() { impl_->is_open = true; }

// Connections already passed on are cut too, as a service going away would cut them.
void Gate::shut() {
  impl_->is_open = false;
  boost::asio::post(impl_->ioc, [impl = impl_] {
    std::lock_guard<std::mutex> g(impl->mu);
    for (auto& w : impl->pipes)
      if (auto p = w.lock()) p->stop();
    impl->pipes.clear();
  });
}

std::string Gate::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

}  // namespace testing_support
