// The per-frame heartbeat: everything that reached the UI thread since the last frame, and
// every timer of the client that is not tied to a widget. It never blocks.
#include "app.hpp"
#include "sleep.hpp"

namespace app {

void App::tick() {
  // Every pending answer, in arrival order; what arrives while draining is handled too.
  while (auto m = rx.try_recv()) handle(std::move(*m));

  // Links and "activate" from later starts: bring the window up; a link waits for its handler.
  while (auto link = links_rx.try_recv()) {
    raise_window();
    if (*link != "activate") pending_link = std::move(*link);
  }

  const Instant t = now();
  const Duration elapsed = t > last_tick ? t - last_tick : Duration::zero();
  last_tick = t;

  sleeptimer::tick(*this, elapsed);

  const audio::Snapshot snap = engine ? engine->snapshot() : audio::Snapshot{};

  if (toast_ && t > toast_->until) toast_.reset();

  bool minimized = window && window->minimized();
  if (auto d = repaint_delay(snap, window_visible, minimized, lyrics_animating, fullscreen))
    repaint_after(*d);
}

}  // namespace app
