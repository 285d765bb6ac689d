#include "base/blocking.hpp"

namespace blocking {

namespace {
thread_local Watcher* t_watcher = nullptr;
thread_local int t_depth = 0;
}  // namespace

void watch_this_thread(Watcher* w) noexcept { t_watcher = w; }

Scope::Scope() noexcept {
  if (t_depth++ == 0 && t_watcher) t_watcher->waiting();
}

Scope::~Scope() {
  if (--t_depth == 0 && t_watcher) t_watcher->going_on();
}

}  // namespace blocking
