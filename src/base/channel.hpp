#pragma once
// A multi-producer, single-consumer channel between threads. Sending fails once the
// receiver is gone, which is how service threads learn that the UI has shut down; the
// receiver learns that every sender is gone through `closed`.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace channel {

template <class T>
struct State {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<T> items;
  bool receiver_alive = true;
  std::size_t senders = 0;
  std::size_t capacity = 0;  // 0: unbounded
};

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<State<T>> s) : s_(std::move(s)) { join(); }
  Sender(const Sender& o) : s_(o.s_) { join(); }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { leave(); }
  // False when the receiver no longer exists (or, for a bounded channel, when it is full).
  bool send(T v) const {
    if (!s_) return false;
    {
      std::lock_guard<std::mutex> g(s_->mu);
      if (!s_->receiver_alive) return false;
      if (s_->capacity && s_->items.size() >= s_->capacity) return false;
      s_->items.push_back(std::move(v));
    }
    s_->cv.notify_one();
    return true;
  }
  explicit operator bool() const { return static_cast<bool>(s_); }

 private:
  void join() {
    if (!s_) return;
    std::lock_guard<std::mutex> g(s_->mu);
    ++s_->senders;
  }
  void leave() {
    if (!s_) return;
    {
      std::lock_guard<std::mutex> g(s_->mu);
      --s_->senders;
    }
    s_->cv.notify_all();  // a receiver waiting for items learns the channel closed
  }
  std::shared_ptr<State<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<State<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    s_ = std::move(o.s_);
    return *this;
  }
  ~Receiver() { close(); }

  std::optional<T> try_recv() {
    if (!s_) return std::nullopt;
    std::lock_guard<std::mutex> g(s_->mu);
    if (s_->items.empty()) return std::nullopt;
    T v = std::move(s_->items.front());
    s_->items.pop_front();
    return v;
  }
  template <class Rep, class Period>
  std::optional<T> recv_timeout(std::chrono::duration<Rep, Period> d) {
    if (!s_) return std::nullopt;
    std::unique_lock<std::mutex> g(s_->mu);
    if (!s_->cv.wait_for(g, d, [&] { return !s_->items.empty() || s_->senders == 0; }) ||
        s_->items.empty())
      return std::nullopt;
    T v = std::move(s_->items.front());
    s_->items.pop_front();
    return v;
  }
  explicit operator bool() const { return static_cast<bool>(s_); }
  // True once every sender is gone and nothing is left to receive.
  bool closed() const {
    if (!s_) return true;
    std::lock_guard<std::mutex> g(s_->mu);
    return s_->senders == 0 && s_->items.empty();
  }
  // How many values wait to be received.
  std::size_t pending() const {
    if (!s_) return 0;
    std::lock_guard<std::mutex> g(s_->mu);
    return s_->items.size();
  }

 private:
  void close() {
    if (!s_) return;
    std::lock_guard<std::mutex> g(s_->mu);
    s_->receiver_alive = false;
    s_->items.clear();
  }
  std::shared_ptr<State<T>> s_;
};

// capacity 0 makes an unbounded channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> make(std::size_t capacity = 0) {
  auto s = std::make_shared<State<T>>();
  s->capacity = capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace channel
