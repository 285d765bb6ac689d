// The listen-together session as the state runs it: the channel's handlers and messages,
// following a friend, answering a friend's wish to listen along, leaving and ending a session;
// keeping a session in step (the listener applies every host state and corrects its position
// when it drifts too far, the host broadcasts its playback on every change and as a heartbeat,
// every client reports what it plays over HTTP whenever that changes); and the jam's
// suggestions and votes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/app.hpp"
#include "app/live.hpp"
#include "base/applog.hpp"
#include "base/saturate.hpp"
#include "service/session.hpp"
#include "live/together.hpp"

namespace app {

namespace {

void on_open(App& a) {
  a.remote.together.connected = true;
  if (a.remote.together.pending_follow) {
    std::string id = std::move(a.remote.together.pending_follow->first);
    a.remote.together.pending_follow.reset();
    a.follow_friend(std::move(id));
  }
}

// A session never outlives its connection; the service is not told (it saw the drop).
void on_close(App& a) {
  a.remote.together.connected = false;
  a.end_session(std::nullopt);
}

void on_message(App& a, api::Json v) { a.on_together(std::move(v)); }

// A track from another member plays here only from where `together::source_allowed` lets it:
// the host's track on a listener, a listener's suggestion on the host.
constexpr const char* kRefusedSource = "Titre de l'hôte refusé : adresse audio non autorisée";
constexpr const char* kRefusedSuggestion = "Suggestion refusée : adresse audio non autorisée";

bool bool_at(const api::Json& v, const char* key) {
  auto it = v.find(key);
  return it != v.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// A listener follows the host's latest state; an older one still waiting is stale.
ChannelCallbacks together_callbacks() { return {&on_open, &on_message, &on_close, {"session-state"}}; }

namespace {

api::Json finite_or_null(double v) { return std::isfinite(v) ? api::Json(v) : api::Json(nullptr); }

// The message with the host's five playback keys: the current entry's payload (or null), the
// playing flag, position, duration and the user's speed.
api::Json host_fields(App& a, api::Json msg) {
  const audio::Snapshot snap = a.engine ? a.engine->snapshot() : audio::Snapshot{};
  const models::Track* cur = a.current();
  msg["track"] = cur ? together::payload(*cur) : api::Json(nullptr);
  msg["isPlaying"] = snap.playing;
  msg["currentTime"] = finite_or_null(snap.position);
  msg["duration"] = finite_or_null(snap.duration);
  msg["rate"] = finite_or_null(static_cast<double>(a.prefs.music_speed));
  return msg;
}

}  // namespace

void App::follow_friend(std::string user_id) {
  if (remote.together.connected) {
    if (remote.together.role != Role::None) leave_session(true);
    remote.together.send({{"type", "follow"}, {"userId", user_id}});
    return;
  }
  remote.together.pending_follow = std::make_pair(std::move(user_id), now());
}

void App::leave_session(bool quiet) {
  if (remote.together.role == Role::None) return;
  const Role was = remote.together.role;
  remote.together.send({{"type", "leave"}});
  if (quiet) return end_session(std::nullopt);
  end_session(std::string(was == Role::Host ? "Diffusion arrêtée" : "Session quittée"));
}

void App::end_session(std::optional<std::string> toast_text) {
  together::Together& t = remote.together;
  const Role was = t.role;
  t.role = Role::None;
  t.host.reset();
  t.host_state.reset();
  t.listeners.clear();
  t.suggestions.clear();
  t.jam = t.implicit = false;
  auto saved = std::move(t.saved);
  t.saved.reset();
  if (was == Role::None) return;
  if (was == Role::Host) {
    together::drop_jam_slots(playback.queue.edit(), playback.queue_index);
  } else {
    if (engine) {
      engine->set_paused(true);
      engine->set_speed(engine_settings(prefs).speed);
    }
    if (saved) {
      auto& [own, own_index] = *saved;
      const std::size_t at = own_index ? std::min(*own_index + 1, own.size()) : 0;
      if (const models::Track* cur = current()) {
        own.insert(own.begin() + static_cast<std::ptrdiff_t>(at), *cur);
        playback.queue_index = at;
      } else {
        playback.queue_index = own_index;
      }
      playback.queue = std::move(own);
      playback.unshuffled.reset();
      ++playback.queue_gen;
    }
  }
  if (toast_text) toast(std::move(*toast_text));
  refresh_social();
}

void App::on_together(api::Json v) {
  if (!v.is_object()) return;
  auto ty = v.find("type");
  if (ty == v.end() || !ty->is_string()) return;
  const std::string type = ty->get<std::string>();
  together::Together& t = remote.together;

  if (type == "error") {
    auto m = v.find("message");
    std::string text = m != v.end() && m->is_string() ? m->get<std::string>() : std::string();
    toast_error("Erreur : " + (text.empty() ? std::string("inconnue") : text));
  } else if (type == "host-request") {
    auto u = v.find("user");
    const std::optional<std::string> name =
        u != v.end() ? std::optional(together::member_from(*u).name) : std::nullopt;
    if (t.role != Role::None) return;
    const audio::Snapshot snap = engine ? engine->snapshot() : audio::Snapshot{};
    const bool has_current = current() != nullptr;
    const auto other_playing = [&] {
      return std::any_of(remote.devices.devices.begin(), remote.devices.devices.end(),
                         [](const devices::RemoteDevice& d) { return d.is_playing; });
    };
    bool accept = false;
    if (snap.playing) {
      accept = has_current;
    } else if (playback.queue_index) {
      if (other_playing()) return;  // another of the user's devices answers
      accept = has_current;
    } else {
      if (other_playing() || std::any_of(remote.devices.devices.begin(), remote.devices.devices.end(),
                                         [](const devices::RemoteDevice& d) { return d.track.has_value(); }))
        return;
    }
    if (!accept) {
      t.send({{"type", "host-decline"}});
      return;
    }
    t.requester = name && !name->empty() ? name : std::nullopt;
    t.send(host_fields(*this, {{"type", "create"}, {"implicit", true}}));
  } else if (type == "session-created") {
    t.role = Role::Host;
    t.listeners.clear();
    t.suggestions.clear();
    t.consumed.clear();
    t.jam = false;
    t.implicit = bool_at(v, "implicit");
    const std::string name = t.requester.value_or("Un ami");
    t.requester.reset();
    toast(t.implicit ? applog::fill("{} écoute avec vous", {name})
                     : std::string("Session créée, partagez avec vos amis"));
    broadcast_state();
  } else if (type == "session-ended") {
    switch (t.role) {
      case Role::None: end_session(std::nullopt); break;
      case Role::Host:
        end_session(t.implicit ? std::optional<std::string>("Plus personne n'écoute avec vous") : std::nullopt);
        break;
      case Role::Listener: end_session(std::string("La session a été fermée par l'hôte")); break;
    }
  } else if (type == "session-joined") {
    together::Member host = together::member_from(v.value("host", api::Json()));
    submit_reward();
    t.role = Role::Listener;
    t.suggestions.clear();
    t.saved.reset();  // taken when the host's track first replaces the queue
    t.send({{"type", "request-suggestions"}});
    toast(applog::fill("Vous écoutez avec {}", {host.name}));
    t.host = std::move(host);
    remote.devices.controlled_id.reset();
    auto state = v.find("state");
    if (state != v.end()) follow_state(&*state);
    refresh_social();
  } else if (type == "session-state") {
    if (t.role == Role::Listener) follow_state(&v);
  } else if (type == "listener-joined") {
    auto u = v.find("user");
    if (t.role != Role::Host || u == v.end()) return;
    together::Member m = together::member_from(*u);
    const bool first = t.listeners.empty();
    std::erase_if(t.listeners, [&](const together::Member& x) { return x.id == m.id; });
    t.listeners.push_back(m);
    // The requester of an implicit session was greeted when it began.
    if (!(t.implicit && first)) toast(applog::fill("{} a rejoint", {m.name}));
  } else if (type == "listener-left") {
    auto u = v.find("userId");
    const std::string id = u != v.end() && u->is_string() ? u->get<std::string>() : std::string();
    std::erase_if(t.listeners, [&](const together::Member& x) { return x.id == id; });
  } else if (type == "suggestions") {
    const bool jam_was = t.jam;
    t.jam = bool_at(v, "jam");
    auto previous = std::exchange(t.suggestions, together::read_suggestions(v.value("suggestions", api::Json())));
    // The jam passes a refused suggestion over; the host hears of it once, when the jam first
    // meets it, not at every vote that resends the list.
    if (t.role == Role::Host && t.jam) {
      const bool met = std::any_of(t.suggestions.begin(), t.suggestions.end(), [&](const together::Suggestion& s) {
        return !together::source_allowed(s.track) &&
               !(jam_was && std::any_of(previous.begin(), previous.end(),
                                        [&](const together::Suggestion& p) { return p.track.id == s.track.id; }));
      });
      if (met) toast(kRefusedSuggestion);
    }
    std::erase_if(t.consumed, [&](const std::string& id) {
      return std::none_of(t.suggestions.begin(), t.suggestions.end(),
                          [&](const together::Suggestion& s) { return s.track.id == id; });
    });
    if (t.role == Role::Host && playback.queue_index) jam_sync();
  } else if (type == "suggestion-accepted") {
    auto tr = v.find("track");
    bool added = false;
    if (tr != v.end()) {
      if (auto track = models::Track::from_json(*tr); track.ok()) {
        if (!together::source_allowed(track.value())) return toast(kRefusedSuggestion);
        const std::size_t before = playback.queue.size();
        enqueue(std::move(track).value());
        added = playback.queue.size() > before;
      }
    }
    // Only what reached the queue is announced: a track that did not decode, one from a place
    // not allowed, or one the listener guard refused (its toast stays), is not reported as added.
    if (added) toast("Titre ajouté à la file");
  }
}

// ---------------------------------------------------------------------------------------------
// Keeping in step

namespace {

using namespace std::chrono_literals;

}  // namespace

void App::follow_state(const api::Json* state) {
  if (!state) return;
  together::Together& t = remote.together;
  together::HostState hs = together::HostState::read(*state, clock->wall_ms(), now());
  t.applying = true;
  if (engine) engine->set_speed(static_cast<float>(std::clamp(hs.rate, 0.2, 2.0)));
  if (hs.track) {
    const models::Track* cur = current();
    if (!cur || cur->id != hs.track->id) {
      if (!together::source_allowed(*hs.track)) {
        hs.refused = true;
        const bool told = t.host_state && t.host_state->refused && t.host_state->track->id == hs.track->id;
        if (!told) toast(kRefusedSource);
      } else {
        // The listener's own queue, given back at the end. Until a host track plays here the
        // queue is still that one, and a session that ends before leaves it as it is.
        if (!t.saved) t.saved = std::make_pair(playback.queue, playback.queue_index);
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
  together::Together& t = remote.together;
  // A refused host track plays only there: the host's position is nothing to line up with.
  if (!t.host_state || t.host_state->refused || !engine) return;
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
  together::Together& t = remote.together;
  if (t.role != Role::Host) return;
  if (playback.queue_index && *playback.queue_index < playback.queue.size() && together::is_jam_slot(playback.queue[*playback.queue_index])) {
    models::Track& slot = playback.queue.edit()[*playback.queue_index];
    slot.extra.erase(together::kJamSlot);
    t.send({{"type", "consume-suggestion"}, {"trackId", slot.id}});
    t.consumed.insert(slot.id);
  }
  t.send(host_fields(*this, {{"type", "host-state"}}));
  t.last_broadcast = now();
}

void App::tick_together(const audio::Snapshot& snap) {
  together::Together& t = remote.together;
  const Instant n = now();
  if (t.pending_follow && n > t.pending_follow->second && n - t.pending_follow->second > 5s) {
    t.pending_follow.reset();
    toast_error("Erreur : Connexion WebSocket impossible");
  }
  if (t.role == Role::Listener) resync();

  const models::Track* cur = current();
  if (!cur || snap.status.kind != audio::Status::Kind::Playing || (snap.playing && snap.buffering) || !login.user ||
      !(t.reported || snap.playing))
    return;
  const double rate = t.host_state ? t.host_state->rate
                      : std::isnan(prefs.music_speed) ? 1.0 : static_cast<double>(prefs.music_speed);
  const bool changed = now_playing_due(t.reported, cur->id, snap.playing, snap.position, rate, n);
  if (changed) {
    api::Json track = cur->now_playing();
    // The engine reads both from the stream, whose container may hold any number.
    if (!cur->durationMs && snap.duration > 0) track["durationMs"] = om::saturate_i64(snap.duration * 1000.0);
    api::Json body{{"track", std::move(track)},
                   {"positionMs", om::saturate_i64(snap.position * 1000.0)},
                   {"playing", snap.playing}};
    if (t.reported && t.reported->track_id == cur->id) body["update"] = true;
    t.reported = together::NowPlayingReport{cur->id, n, snap.position, snap.playing};
    if (!session::screenshot_mode()) {
      spawn([body = std::move(body)](const Handles& h) -> Msg::Apply {
        (void)h.api->call("POST", "/api/now-playing", body);
        return Msg::Apply{};
      });
    }
  }
  if (t.role != Role::Host) return;
  if (changed || (snap.playing && (!t.last_broadcast || (n > *t.last_broadcast && n - *t.last_broadcast > 4s))))
    broadcast_state();
}

// ---------------------------------------------------------------------------------------------
// The jam

void App::jam_sync() {
  if (!playback.queue_index) return;
  // The current index never moves with the slots removed before it: `jam_sync` keeps it on the
  // same entry, so its own count of removals tells the new index.
  const std::size_t cur = *playback.queue_index;
  std::size_t before = 0;
  for (std::size_t i = 0; i < cur && i < playback.queue.size(); ++i)
    if (together::is_jam_slot(playback.queue[i])) ++before;
  if (!together::jam_sync(playback.queue.edit(), cur, remote.together)) return;
  playback.queue_index = cur - before;
  mark_changed();
}

void App::toggle_jam() { remote.together.send({{"type", "set-jam"}, {"enabled", !remote.together.jam}}); }

void App::suggest_track(const models::Track& track) {
  if (remote.together.role != Role::Listener) return toast(together::kUnavailable);
  const bool queued = remote.together.send({{"type", "suggest-track"}, {"track", together::payload(track)}});
  toast(queued ? "Titre proposé à la session" : together::kUnavailable);
}

bool App::vote_suggestion(const std::string& track_id) {
  return remote.together.send({{"type", "vote-suggestion"}, {"trackId", track_id}});
}

bool App::accept_suggestion(const std::string& track_id) {
  return remote.together.send({{"type", "accept-suggestion"}, {"trackId", track_id}});
}

}  // namespace app
