// Keeping a session in step: the listener applies every host state and corrects its position
// when it drifts too far; the host broadcasts its playback on every change and as a heartbeat;
// every client reports what it plays over HTTP whenever that changes.
#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "service/session.hpp"
#include "live/together.hpp"
#include "live/devices/ws.hpp"
#include "live/together/internal.hpp"
#include "base/platform.hpp"

namespace together {

namespace {

double number_or(const api::Json& v, const char* key, double fallback) {
  if (!v.is_object()) return fallback;
  auto it = v.find(key);
  return it != v.end() && it->is_number() ? it->get<double>() : fallback;
}

double seconds_since(app::Instant from, app::Instant now) {
  return now > from ? std::chrono::duration<double>(now - from).count() : 0.0;
}

// Loopback, private, link-local and unspecified addresses, and the local host names.
bool private_host(const std::string& host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  unsigned char a[16];
  if (inet_pton(AF_INET, host.c_str(), a) == 1) {
    return a[0] == 127 || a[0] == 10 || a[0] == 0 || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) ||
           (a[0] == 100 && (a[1] & 0xc0) == 64);
  }
  if (inet_pton(AF_INET6, host.c_str(), a) == 1) {
    static const unsigned char loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char zero[16] = {};
    return std::equal(a, a + 16, loop) || std::equal(a, a + 16, zero) || (a[0] & 0xfe) == 0xfc ||
           (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) ||
           (std::all_of(a, a + 10, [](unsigned char c) { return c == 0; }) && a[10] == 0xff &&
            a[11] == 0xff && private_host(std::to_string(a[12]) + "." + std::to_string(a[13]) + "." +
                                          std::to_string(a[14]) + "." + std::to_string(a[15])));
  }
  return false;
}

}  // namespace

HostState HostState::read(const api::Json& v, std::int64_t wall_ms, app::Instant now) {
  HostState s;
  double rate = number_or(v, "rate", 0.0);
  if (v.is_object())
    if (auto p = v.find("isPlaying"); p != v.end() && p->is_boolean()) s.is_playing = p->get<bool>();
  const double wall = static_cast<double>(std::max<std::int64_t>(wall_ms, 0));
  const double updated = number_or(v, "updatedAt", 0.0);
  if (v.is_object())
    if (auto t = v.find("track"); t != v.end())
      if (auto d = models::Track::from_json(*t); d.ok()) s.track = std::move(d).value();
  s.current_time = number_or(v, "currentTime", 0.0);
  s.rate = rate >= 0.2 && rate <= 2.0 ? rate : 1.0;
  if (s.is_playing) {
    const double lag = (wall - updated) / 1000.0;
    if (lag >= 0 && lag < 1.5) s.current_time += lag * s.rate;
  }
  s.updated_at = now;
  return s;
}

double HostState::position_at(app::Instant now) const {
  return current_time + (is_playing ? seconds_since(updated_at, now) * rate : 0.0);
}

// What a listener may play of the host's: service tracks, and audio addresses only over https
// on a public host (the service fetches them for us; a private one would reach inside its
// network or ours), unless the service origin itself is such a host.
bool source_allowed(const models::Track& t) {
  std::optional<std::string> source;
  if (auto a = t.extra.find("audioUrl"); a != t.extra.end()) source = models::value_str(a->second);
  if (!source && t.id.starts_with("pod:")) source = t.id.substr(4);
  if (!source || source->empty()) return true;
  std::string lower = *source;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!lower.starts_with("https://")) return false;
  auto target = devices::ws::parse_url(*source);
  if (!target) return false;
  if (!private_host(target->host)) return true;
  auto origin = devices::ws::parse_url(platform::service_origin());
  return origin && private_host(origin->host);
}

}  // namespace together

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr const char* kRefusedSource = "Titre de l'hôte refusé : adresse audio non autorisée";

}  // namespace

void App::follow_state(const api::Json* state) {
  if (!state) return;
  together::Together& t = together;
  together::HostState hs = together::HostState::read(*state, clock->wall_ms(), now());
  t.applying = true;
  if (engine) engine->set_speed(static_cast<float>(std::clamp(hs.rate, 0.2, 2.0)));
  if (hs.track) {
    const models::Track* cur = current();
    if (!cur || cur->id != hs.track->id) {
      if (!together::source_allowed(*hs.track)) {
        toast(kRefusedSource);
      } else {
        playback.queue = {*hs.track};
        ++playback.queue_gen;
        playback.unshuffled.reset();
        t.just_switched = true;
        const double start = hs.position_at(now());
        play_index(0, hs.is_playing, start);
        fetch_lyrics(*hs.track);
      }
    }
  }
  if (engine) {
    if (hs.is_playing && engine->paused()) engine->set_paused(false);
    else if (!hs.is_playing && !engine->paused()) engine->set_paused(true);
  }
  t.host_state = std::move(hs);
  t.applying = false;
  resync();
}

void App::resync() {
  together::Together& t = together;
  if (!t.host_state || !engine) return;
  const audio::Snapshot snap = engine->snapshot();
  if (snap.status.kind != audio::Status::Kind::Playing || snap.buffering) return;
  const Instant n = now();
  double tolerance = 0.25;
  if (!t.just_switched) {
    tolerance = 1.5;
    if (t.last_resync && (n < *t.last_resync || n - *t.last_resync < 2s)) return;
  }
  const double target = t.host_state->position_at(n);
  t.just_switched = false;
  const double limit = snap.duration > 0 ? snap.duration : std::numeric_limits<double>::infinity();
  if (limit > target && std::fabs(snap.position - target) > tolerance) {
    t.last_resync = n;
    engine->seek(target);
  }
}

void App::broadcast_state() {
  together::Together& t = together;
  if (t.role != Role::Host) return;
  if (playback.queue_index && *playback.queue_index < playback.queue.size() && together::is_jam_slot(playback.queue[*playback.queue_index])) {
    models::Track& slot = playback.queue[*playback.queue_index];
    slot.extra.erase(together::kJamSlot);
    t.send({{"type", "consume-suggestion"}, {"trackId", slot.id}});
    t.consumed.insert(slot.id);
  }
  t.send(host_fields(*this, {{"type", "host-state"}}));
  t.last_broadcast = now();
}

void App::tick_together(const audio::Snapshot& snap) {
  together::Together& t = together;
  const Instant n = now();
  if (t.pending_follow && n > t.pending_follow->second && n - t.pending_follow->second > 5s) {
    t.pending_follow.reset();
    toast_error("Erreur : Connexion WebSocket impossible");
  }
  if (t.role == Role::Listener) resync();

  const models::Track* cur = current();
  if (!cur || snap.status.kind != audio::Status::Kind::Playing || (snap.playing && snap.buffering) || !user ||
      !(t.reported || snap.playing))
    return;
  const double rate = t.host_state ? t.host_state->rate
                      : std::isnan(prefs.music_speed) ? 1.0 : static_cast<double>(prefs.music_speed);
  const bool changed = now_playing_due(t.reported, cur->id, snap.playing, snap.position, rate, n);
  if (changed) {
    api::Json track = cur->now_playing();
    if (!cur->durationMs && snap.duration > 0)
      track["durationMs"] = static_cast<std::int64_t>(snap.duration * 1000.0);
    const double ms = snap.position * 1000.0;
    api::Json body{{"track", std::move(track)},
                   {"positionMs", std::isnan(ms) ? std::int64_t(0)
                                  : ms >= 9.2233720368547758e18 ? std::numeric_limits<std::int64_t>::max()
                                  : ms <= -9.2233720368547758e18 ? std::numeric_limits<std::int64_t>::min()
                                                                 : static_cast<std::int64_t>(ms)},
                   {"playing", snap.playing}};
    if (t.reported && t.reported->track_id == cur->id) body["update"] = true;
    t.reported = together::NowPlayingReport{cur->id, n, snap.position, snap.playing};
    if (!session::screenshot_mode()) {
      spawn([body = std::move(body)](const Handles& h) -> Msg::Body {
        (void)h.api->call("POST", "/api/now-playing", body);
        return Msg::Nothing{};
      });
    }
  }
  if (t.role != Role::Host) return;
  if (changed || (snap.playing && (!t.last_broadcast || (n > *t.last_broadcast && n - *t.last_broadcast > 4s))))
    broadcast_state();
}

}  // namespace app
