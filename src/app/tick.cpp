// The per-frame heartbeat: everything that reached the UI thread since the last frame, and
// every timer of the client that is not tied to a widget. It never blocks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/saturate.hpp"
#include "service/session.hpp"
#include "app/sleep.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

using namespace std::chrono_literals;

bool stream_or_episode(const models::Track& t) { return t.is_radio() || t.is_podcast(); }

}  // namespace

void App::tick() {
  // The remote-device hooks, once this client is registered on the devices channel.
  if (remote.devices.own_id) {
    remote_debug();
    const Instant t0 = now();
    if (!remote.devices.last_report ||
        (t0 >= *remote.devices.last_report && t0 - *remote.devices.last_report >= std::chrono::seconds(5)))
      report_state();
  }
  // Karaoke joins the tick with the subsystem that owns it.

  // Automatic update checks: only a per-user installation updates itself, never in screenshots.
  if (prefs.auto_update && now() >= updates.due && updater::installed() && !std::getenv("OM_DEBUG_SHOT"))
    check_updates();

  // Equaliser save, once the change settled.
  if (sound.eq_save_at && now() >= *sound.eq_save_at) save_eq();

  // Signed-in loads that failed, once their delay has passed.
  retry_failed_loads();

  // Every pending answer, in arrival order; what arrives while draining is handled too, as
  // long as the frame's time for messages lasts. The rest waits for the next frame.
  tick_times.messages_until = std::chrono::steady_clock::now() + kMessageBudget;
  while (auto m = rx.try_recv()) {
    handle(std::move(*m));
    if (message_time_spent()) {
      repaint_after(std::chrono::milliseconds(0));
      break;
    }
  }
  tick_times.messages_until = std::chrono::steady_clock::time_point::max();

  // Links and "activate" from later starts: bring the window up; a link waits for its handler.
  while (auto link = links_rx.try_recv()) {
    raise_window();
    handle_uri(*link);
  }
  // A link that waited for the sign-in.
  if (login.user && login.pending_link) {
    std::string link = std::move(*login.pending_link);
    login.pending_link.reset();
    handle_uri(link);
  }

  // Desktop media controls: everything pending first, then in order.
  std::vector<integrations::Remote> remotes;
  while (auto r = desktop.remote_rx.try_recv()) remotes.push_back(*r);
  for (const auto& r : remotes) {
    using K = integrations::Remote::Kind;
    switch (r.kind) {
      case K::Play:
        if (!engine || !engine->paused()) break;
        [[fallthrough]];
      case K::Toggle:
        toggle_play();
        break;
      case K::Pause:
        if (remote.together.follows_host())
          toast(kListenerToast);
        else if (engine)
          engine->set_paused(true);
        mark_changed();
        break;
      case K::Next: next(false); break;
      case K::Previous: previous(); break;
      case K::SeekTo: seek(r.seconds); break;
      case K::SeekBy:
        seek(std::max(0.0, (engine ? engine->snapshot().position : 0.0) + r.seconds));
        break;
      case K::Show: raise_window(); break;
      case K::Quit:
        applog::info(kLogTarget, "Quitter demandé depuis la zone de notification");
        request_quit();
        break;
    }
  }

  // The search and its suggestions, once typing paused.
  search_step();

  const Instant t = now();
  const Duration elapsed = t > tick_times.last_tick ? t - tick_times.last_tick : Duration::zero();
  tick_times.last_tick = t;

  sleep::tick(*this, elapsed);

  // One snapshot for the rest of the frame.
  const audio::Snapshot snap = engine ? engine->snapshot() : audio::Snapshot{};
  lyrics_step(snap);
  const bool failed = snap.status.kind == audio::Status::Kind::Error;

  // A failed track counts as playing until the user acts, but nothing of it is heard.
  if (playback.play_report && snap.playing && !snap.buffering && !failed)
    playback.play_report->listened += std::min<Duration>(elapsed, 2s);

  // Listen-together: the pending follow, the listener's resync, the now-playing report and the
  // host's broadcast.
  tick_together(snap);

  // Crossfade: the next track starts early, unless something would make it wrong.
  bool crossfaded = false;
  if (engine && remote.together.role != Role::Listener && prefs.crossfade && engine->chain_ready()) {
    const models::Track* cur = current();
    const std::size_t c = playback.queue_index.value_or(0);
    const bool last = c + 1 >= playback.queue.size();
    const models::Track* nxt = !last ? &playback.queue[c + 1] : (playback.repeat == Repeat::All && !playback.queue.empty() ? &playback.queue[0] : nullptr);
    const bool refuse = (cur && stream_or_episode(*cur)) || (last && playback.repeat != Repeat::All) ||
                        playback.repeat == Repeat::One || lyrics.tools.instrumental || sleep.end_of_track ||
                        (sleep.tracks_left && *sleep.tracks_left < 2) || !nxt ||
                        stream_or_episode(*nxt);
    if (!refuse) {
      applog::info(kLogTarget, "Fondu enchaîné vers le titre suivant");
      engine->request_crossfade();
      next(true);
      crossfaded = true;
    }
  }
  if (!crossfaded && engine && engine->take_ended()) {
    playback.play_failures = 0;
    next(true);
  }

  // A failing track is skipped, at most three times in a row and never the last one.
  if (failed && !snap.status.error.empty() && remote.together.role != Role::Listener) {
    const bool last = !playback.queue_index || *playback.queue_index + 1 >= playback.queue.size();
    if (playback.play_failures < 3 && !last) {
      ++playback.play_failures;
      toast_error(snap.status.error);
      if (engine) engine->stop();
      next(false);
    }
  } else if (!failed && snap.position > 5.0) {
    playback.play_failures = 0;
  }

  // Playback session save.
  if (playback.state_changed_at) {
    if (t > *playback.state_changed_at && t - *playback.state_changed_at > 1500ms) save_session_async();
  } else if (snap.playing && t > tick_times.last_session_save && t - tick_times.last_session_save > 30s) {
    save_session_async();
  }

  // Desktop integrations.
  const models::Track* cur = current();
  if (desktop.media_controls) desktop.media_controls->update(cur, snap.playing, snap.position);
  if (desktop.presence_tx) {
    PresenceKey key{cur ? std::optional<std::string>(cur->id) : std::nullopt, snap.playing,
                    presence_bucket(snap.position)};
    // A failed track is not shown as playing: it waits there as a stalled stream does.
    if (presence_due(desktop.last_presence, key, snap.buffering || failed)) {
      desktop.last_presence = key;
      if (cur)
        desktop.presence_tx->send(integrations::PresenceInfo{*cur, snap.position, snap.duration, snap.playing});
      else
        desktop.presence_tx->send(std::nullopt);
    }
  }
  if (chrome.toast && t > chrome.toast->until) chrome.toast.reset();

  bool minimized = window && window->minimized();
  // The side panel's lyrics lie hidden under the full-screen player, which paces its own.
  if (auto d = repaint_delay(snap, chrome.window_visible, minimized, chrome.side_lyrics_animating && !chrome.fullscreen))
    repaint_after(*d);
}

}  // namespace app

namespace app {

std::int64_t presence_bucket(double position) {
  return om::saturate_i64(position / 5.0);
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

bool now_playing_due(const std::optional<together::NowPlayingReport>& last, std::string_view track_id,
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
    if (auto v = textutil::parse_u64(item.substr(0, at)))
      out.items.push_back({std::string(item.substr(at + 1)), *v});
  }
  return out;
}

}  // namespace app
