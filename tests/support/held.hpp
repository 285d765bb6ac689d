#pragma once
// Replies a test holds back, as a service whose replies never finish: a route's handler waits
// until the test lets every held reply through (at the latest when the object goes, so that
// the server can stop), counting the requests it holds. Give the server room for as many
// connections at once as the test holds (TestServer(at_once)).
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/test_server.hpp"

namespace testing_support {

class HeldReplies {
 public:
  HeldReplies() = default;
  HeldReplies(const HeldReplies&) = delete;
  ~HeldReplies() { let_through(); }

  // A handler that holds each request, then answers `reply`.
  Handler handler(Reply reply = Reply::json("{}")) const {
    return [s = s_, reply](const Request&) { return s->hold(reply); };
  }
  // A handler that holds each request, then answers it with `answer`.
  Handler handler(Handler answer) const {
    return [s = s_, answer = std::move(answer)](const Request& r) { return s->hold(answer(r)); };
  }
  void let_through() {
    {
      std::lock_guard<std::mutex> g(s_->mu);
      s_->open = true;
    }
    s_->cv.notify_all();
  }
  // Requests held so far, let through or not.
  int held() const { return s_->held; }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> held{0};
    Reply hold(Reply reply) {
      ++held;
      std::unique_lock<std::mutex> g(mu);
      cv.wait(g, [&] { return open; });
      return reply;
    }
  };
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

}  // namespace testing_support
