// The listen-together session: the channel's handlers and messages, following a friend,
// answering a friend's wish to listen along, leaving and ending a session.
#include <algorithm>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "live/together.hpp"
#include "live/together/internal.hpp"

namespace together {

namespace {

// Turns channel events into session state: opening replays a parked follow, closing ends the
// session, and each message goes to on_together, which switches on its type. The role changes only
// on the service's answers, session-created and session-joined, and goes back to None in
// end_session, which every way out passes through. Requests such as follow or create are therefore
// just sent, and their effect waits for the reply.
void on_open(app::App& a) {
  a.together.connected = true;
  if (a.together.pending_follow) {
    std::string id = std::move(a.together.pending_follow->first);
    a.together.pending_follow.reset();
    a.follow_friend(std::move(id));
  }
}

// A session never outlives its connection; the service is not told (it saw the drop).
void on_close(app::App& a) {
  // Cleared first, so a send attempted while the session ends returns false and queues nothing.
  a.together.connected = false;
  a.end_session(std::nullopt);
}

void on_message(app::App& a, api::Json v) { a.on_together(std::move(v)); }

// A missing key and a value that is not a boolean both read as false.
bool bool_at(const api::Json& v, const char* key) {
  auto it = v.find(key);
  return it != v.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// A listener follows the host's latest state; an older one still waiting is stale.
devices::ChannelCallbacks callbacks() { return {&on_open, &on_message, &on_close, {"session-state"}}; }

Member member_from(const api::Json& v) {
  Member m;
  if (!v.is_object()) return m;
  if (auto i = v.find("id"); i != v.end() && i->is_string()) m.id = i->get<std::string>();
  if (auto n = v.find("username"); n != v.end() && n->is_string()) m.name = n->get<std::string>();
  return m;
}

bool Together::send(const api::Json& v) {
  if (!connected || !out) return false;
  // The object check must come first, because value() throws on JSON that is not an object. Only a
  // host-state message is pushed with the flag set.
  const bool state = v.is_object() && v.value("type", std::string()) == "host-state";
  out->push(api::to_body(v), state);
  return true;
}

api::Json payload(const models::Track& t) {
  api::Json p{{"id", t.id},
              {"title", t.title},
              {"artist", t.artist},
              {"thumbnail", t.thumbnail ? api::Json(*t.thumbnail) : api::Json(nullptr)},
              {"durationMs", t.durationMs ? api::Json(*t.durationMs) : api::Json(nullptr)}};
  // These extras are copied only when present; audioUrl is one that source_allowed looks at. The
  // jam marker is not in the list, so it never travels with a track.
  for (const char* key : {"local", "isPodcast", "audioUrl", "radio", "stationuuid"})
    if (auto it = t.extra.find(key); it != t.extra.end()) p[key] = it->second;
  return p;
}

}  // namespace together

namespace app {

namespace {

// JSON has no form for NaN or infinity, so such a number is sent as null.
api::Json finite_or_null(double v) { return std::isfinite(v) ? api::Json(v) : api::Json(nullptr); }

}  // namespace

api::Json host_fields(App& a, api::Json msg) {
  // Without an engine the fields come from a default snapshot, so the message still carries all
  // five keys.
  const audio::Snapshot snap = a.engine ? a.engine->snapshot() : audio::Snapshot{};
  const models::Track* cur = a.current();
  msg["track"] = cur ? together::payload(*cur) : api::Json(nullptr);
  msg["isPlaying"] = snap.playing;
  msg["currentTime"] = finite_or_null(snap.position);
  msg["duration"] = finite_or_null(snap.duration);
  msg["rate"] = finite_or_null(static_cast<double>(a.prefs.music_speed));
  return msg;
}

void App::follow_friend(std::string user_id) {
  if (together.connected) {
    // The old session is left before the follow is sent, so the leave message is queued ahead of
    // it; quiet, because a new session is being asked for.
    if (together.role != Role::None) leave_session(true);
    together.send({{"type", "follow"}, {"userId", user_id}});
    return;
  }
  // While the channel is down only the latest wish is kept, with its time; on_open takes it up.
  together.pending_follow = std::make_pair(std::move(user_id), now());
}

void App::leave_session(bool quiet) {
  if (together.role == Role::None) return;
  // Read now because end_session resets the role, and the closing text depends on it.
  const Role was = together.role;
  together.send({{"type", "leave"}});
  if (quiet) return end_session(std::nullopt);
  end_session(std::string(was == Role::Host ? "Diffusion arrêtée" : "Session quittée"));
}

void App::end_session(std::optional<std::string> toast_text) {
  together::Together& t = together;
  const Role was = t.role;
  t.role = Role::None;
  t.host.reset();
  t.host_state.reset();
  t.listeners.clear();
  t.suggestions.clear();
  t.jam = t.implicit = false;
  // A moved-from optional still holds a value, so the reset after the move is what marks the saved
  // queue as gone. All of this happens before the role check: a call with no session running
  // clears leftovers but shows no toast and leaves playback alone.
  auto saved = std::move(t.saved);
  t.saved.reset();
  if (was == Role::None) return;
  if (was == Role::Host) {
    together::drop_jam_slots(playback.queue, playback.queue_index);
  } else {
    if (engine) {
      engine->set_paused(true);
      engine->set_speed(engine_settings(prefs).speed);
    }
    if (saved) {
      auto& [own, own_index] = *saved;
      // The track current at the end stays current, placed right after the listener's own entry.
      // With own queue [A, B, C], own index 1 and X playing, at is 2: the queue becomes [A, B, X,
      // C] with index 2. Without an own index X goes to the front. It is copied before
      // playback.queue is replaced below.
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
  together::Together& t = together;

  if (type == "error") {
    auto m = v.find("message");
    std::string text = m != v.end() && m->is_string() ? m->get<std::string>() : std::string();
    toast_error("Erreur : " + (text.empty() ? std::string("inconnue") : text));
  } else if (type == "host-request") {
    auto u = v.find("user");
    const std::optional<std::string> name =
        u != v.end() ? std::optional(together::member_from(*u).name) : std::nullopt;
    // Someone already in a session gives no answer at all, not even a decline.
    if (t.role != Role::None) return;
    const audio::Snapshot snap = engine ? engine->snapshot() : audio::Snapshot{};
    const bool has_current = current() != nullptr;
    const auto other_playing = [&] {
      return std::any_of(devices.devices.begin(), devices.devices.end(),
                         [](const devices::RemoteDevice& d) { return d.is_playing; });
    };
    // A playing device accepts if it has a current track. An idle one with a queue index does so
    // only when no other device plays. With no index it never accepts: it stays silent if another
    // device plays or holds a track, and declines otherwise.
    bool accept = false;
    if (snap.playing) {
      accept = has_current;
    } else if (playback.queue_index) {
      if (other_playing()) return;  // another of the user's devices answers
      accept = has_current;
    } else {
      if (other_playing() || std::any_of(devices.devices.begin(), devices.devices.end(),
                                         [](const devices::RemoteDevice& d) { return d.track.has_value(); }))
        return;
    }
    if (!accept) {
      t.send({{"type", "host-decline"}});
      return;
    }
    // Kept until session-created arrives, where it names the friend in the toast; an empty name
    // becomes none, so the fallback text is used.
    t.requester = name && !name->empty() ? name : std::nullopt;
    t.send(host_fields(*this, {{"type", "create"}, {"implicit", true}}));
  } else if (type == "session-created") {
    t.role = Role::Host;
    t.listeners.clear();
    t.suggestions.clear();
    // Tracks consumed in an earlier session may be picked again in this one.
    t.consumed.clear();
    t.jam = false;
    t.implicit = together::bool_at(v, "implicit");
    const std::string name = t.requester.value_or("Un ami");
    t.requester.reset();
    toast(t.implicit ? applog::fill("{} écoute avec vous", {name})
                     : std::string("Session créée, partagez avec vos amis"));
    broadcast_state();
  } else if (type == "session-ended") {
    switch (t.role) {
      case Role::None: end_session(std::nullopt); break;
      case Role::Host:
        // Only an implicit session, begun by a friend's request, tells the host that it ended; one
        // created on purpose ends without a toast.
        end_session(t.implicit ? std::optional<std::string>("Plus personne n'écoute avec vous") : std::nullopt);
        break;
      case Role::Listener: end_session(std::string("La session a été fermée par l'hôte")); break;
    }
  } else if (type == "session-joined") {
    together::Member host = together::member_from(v.value("host", api::Json()));
    submit_reward();
    t.role = Role::Listener;
    t.suggestions.clear();
    // Must be copied before follow_state applies the host's first state below, as end_session
    // gives this queue and index back.
    t.saved = std::make_pair(playback.queue, playback.queue_index);
    t.send({{"type", "request-suggestions"}});
    toast(applog::fill("Vous écoutez avec {}", {host.name}));
    t.host = std::move(host);
    devices.controlled_id.reset();
    auto state = v.find("state");
    if (state != v.end()) follow_state(&*state);
    refresh_social();
  } else if (type == "session-state") {
    if (t.role == Role::Listener) follow_state(&v);
  } else if (type == "listener-joined") {
    auto u = v.find("user");
    if (t.role != Role::Host || u == v.end()) return;
    together::Member m = together::member_from(*u);
    // Taken before the erase, so a sole listener who joins again does not count as the first. The
    // erase keeps one entry per id, moved to the end with its newest name.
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
    t.jam = together::bool_at(v, "jam");
    t.suggestions = together::read_suggestions(v.value("suggestions", api::Json()));
    // An id is forgotten once its track leaves the suggestions, so the same track proposed again
    // later can be picked again.
    std::erase_if(t.consumed, [&](const std::string& id) {
      return std::none_of(t.suggestions.begin(), t.suggestions.end(),
                          [&](const together::Suggestion& s) { return s.track.id == id; });
    });
    // Not tied to jam being on: with jam switched off there is no candidate, and an old slot has
    // to leave the queue.
    if (t.role == Role::Host && playback.queue_index) jam_sync();
  } else if (type == "suggestion-accepted") {
    auto tr = v.find("track");
    bool added = false;
    if (tr != v.end()) {
      if (auto track = models::Track::from_json(*tr); track.ok()) {
        // Growth of the queue is the test for success, so the size must be read before enqueue.
        const std::size_t before = playback.queue.size();
        enqueue(std::move(track).value());
        added = playback.queue.size() > before;
      }
    }
    // Only what reached the queue is announced: a track that did not decode, or one the
    // listener guard refused (its toast stays), is not reported as added.
    if (added) toast("Titre ajouté à la file");
  }
}

}  // namespace app
