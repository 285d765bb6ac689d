// The per-frame heartbeat: everything that reached the UI thread since the last frame, and
// every timer of the client that is not tied to a widget. It never blocks.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app.hpp"
#include "sleep.hpp"
#include "textutil.hpp"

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

  // Playback session: 1.5 s after the last change, else every 30 s of uninterrupted playback.
  if (session_dirty_since) {
    if (t - *session_dirty_since > std::chrono::milliseconds(1500)) save_session_async();
  } else if (snap.playing && t - last_session_save > std::chrono::seconds(30)) {
    save_session_async();
  }

  // Automatic update checks: only a per-user installation updates itself, never in screenshots.
  if (prefs.auto_update && t >= update_due && updater::installed() && !std::getenv("OM_DEBUG_SHOT"))
    check_updates();

  bool minimized = window && window->minimized();
  if (auto d = repaint_delay(snap, window_visible, minimized, lyrics_animating, fullscreen))
    repaint_after(*d);
}

}  // namespace app

namespace app {

std::int64_t presence_bucket(double position) {
  if (std::isnan(position)) return 0;
  double b = std::trunc(position / 5.0);
  if (b >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (b <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(b);
}

bool presence_due(const std::optional<PresenceKey>& last, const PresenceKey& next, bool buffering) {
  if (!last) return next.track.has_value() && !buffering;
  if (last->track == next.track && last->playing == next.playing) {
    if (!next.playing || buffering) return false;
    // Saturated buckets: compare without overflowing.
    std::int64_t a = last->bucket, b = next.bucket;
    std::uint64_t gap = a > b ? std::uint64_t(a) - std::uint64_t(b) : std::uint64_t(b) - std::uint64_t(a);
    return gap >= 2;
  }
  return !buffering;
}

bool now_playing_due(const std::optional<NowPlayingMark>& last, std::string_view track_id,
                     bool playing, double position, double rate, Instant now) {
  if (!last || last->track_id != track_id || last->playing != playing) return true;
  double since = now > last->at ? std::chrono::duration<double>(now - last->at).count() : 0.0;
  double expected = last->position + (last->playing ? since * rate : 0.0);
  return !(std::fabs(expected - position) <= 2.0);
}

RemoteDebugScript parse_remote_debug(std::string_view value) {
  RemoteDebugScript out;
  auto colon = value.find(':');
  out.device = std::string(value.substr(0, colon));
  if (colon == std::string_view::npos) return out;
  for (auto item : textutil::split(value.substr(colon + 1), ',')) {
    auto at = item.find('@');
    if (at == std::string_view::npos) continue;
    std::string_view num = item.substr(at + 1);
    if (!num.empty() && num[0] == '+') num.remove_prefix(1);
    if (num.empty()) continue;
    std::uint64_t v = 0;
    bool ok = true;
    for (char c : num) {
      const auto d = std::uint64_t(c - '0');
      if (c < '0' || c > '9' || v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        ok = false;
        break;
      }
      v = v * 10 + d;
    }
    if (ok) out.items.push_back({std::string(item.substr(0, at)), v});
  }
  return out;
}

}  // namespace app
