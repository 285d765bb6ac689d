/*
 * Thread-local state links a waiting thread to its runner, so the pointers and the depth need no
 * lock.
 */
#include "base/blocking.hpp"

namespace blocking {

namespace {
thread_local Watcher* t_watcher = nullptr;
thread_local int t_depth = 0;
thread_local const std::atomic<bool>* t_cancel = nullptr;
}  // namespace

void watch_this_thread(Watcher* w) noexcept { t_watcher = w; }

void set_cancel_flag(const std::atomic<bool>* flag) noexcept { t_cancel = flag; }
const std::atomic<bool>* cancel_flag() noexcept { return t_cancel; }

Scope::Scope() noexcept {
  // Depth counts even without a watcher; nested scopes (1, 2, 1, 0) report once.
  if (t_depth++ == 0 && t_watcher) t_watcher->waiting();
}

Scope::~Scope() {
  if (--t_depth == 0 && t_watcher) t_watcher->going_on();
}

}  // namespace blocking
