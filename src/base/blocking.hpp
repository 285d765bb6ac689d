#pragma once
#include <atomic>

// A thread that waits on something outside the process (a transfer's reply) says so while it
// waits, to whoever runs the thread: the job runner lets another worker go on meanwhile, so
// replies that never come do not hold up the work queued behind them.
namespace blocking {

// Told when its thread starts and stops waiting. Called on that thread; never throws.
class Watcher {
 public:
  virtual void waiting() noexcept = 0;
  virtual void going_on() noexcept = 0;

 protected:
  ~Watcher() = default;
};

// The calling thread's watcher from now on (none by default, or with nullptr).
void watch_this_thread(Watcher* w) noexcept;

// The flag that tells the calling thread's work it is no longer wanted (none by default, or
// with nullptr): a read the thread asks for ends once it is set. Set by whoever runs the thread.
void set_cancel_flag(const std::atomic<bool>* flag) noexcept;
const std::atomic<bool>* cancel_flag() noexcept;

// Marks the calling thread waiting for as long as it lives; a mark inside another counts as
// the outer one.
class Scope {
 public:
  Scope() noexcept;
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace blocking
