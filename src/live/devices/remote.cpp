// The user's other players as the "devices" channel describes them.
#include "live/devices/remote.hpp"

#include <algorithm>
#include <chrono>

namespace devices {

std::string text_of(const api::Json& v, const char* key) {
  if (!v.is_object()) return {};
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<RemoteDevice> list_of(const api::Json& v, const std::optional<std::string>& own,
                                  om::Instant now) {
  std::vector<RemoteDevice> out;
  if (!v.is_array()) return out;
  for (const auto& item : v) {
    auto d = RemoteDevice::from_value(item, now);
    // Without an own id nothing is filtered out.
    if (d && (!own || d->id != *own)) out.push_back(std::move(*d));
  }
  return out;
}

std::optional<RemoteDevice> RemoteDevice::from_value(const api::Json& v, om::Instant now) {
  if (!v.is_object()) return std::nullopt;
  auto id = v.find("deviceId");
  // An id of another type, such as a number, is refused and not converted.
  if (id == v.end() || !id->is_string()) return std::nullopt;
  RemoteDevice d;
  d.id = id->get<std::string>();
  // A missing or mistyped name or kind leaves the defaults "Appareil" and "browser".
  if (auto n = v.find("name"); n != v.end() && n->is_string()) d.name = n->get<std::string>();
  if (auto k = v.find("kind"); k != v.end() && k->is_string()) d.kind = k->get<std::string>();
  d.updated_at = now;
  d.apply_state(v, now);
  return d;
}

void RemoteDevice::apply_state(const api::Json& v, om::Instant now) {
  updated_at = now;
  if (!v.is_object()) return;
  // An absent "track" key keeps the current track, while a present one that does not decode, or
  // has an empty id, clears it. A message may therefore carry only some of the keys.
  if (auto t = v.find("track"); t != v.end()) {
    auto decoded = models::Track::from_json(*t);
    if (decoded.ok() && !decoded->id.empty())
      track = std::move(decoded).value();
    else
      track.reset();
  }
  // From here on a missing or mistyped key leaves its field as it was.
  if (auto p = v.find("isPlaying"); p != v.end() && p->is_boolean()) is_playing = p->get<bool>();
  if (auto x = v.find("volume"); x != v.end() && x->is_number()) volume = static_cast<float>(x->get<double>());
  if (auto x = v.find("currentTime"); x != v.end() && x->is_number()) current_time = x->get<double>();
  if (auto x = v.find("duration"); x != v.end() && x->is_number()) duration = x->get<double>();
}

// With current_time 100 and duration 180, a player still playing 90 s after the update gives 190,
// capped to 180. With duration 0 there is no cap, so 190 stands.
double RemoteDevice::position_now(om::Instant now) const {
  double p = current_time;
  // The comparison keeps an earlier `now` from moving the position backwards.
  if (is_playing && now > updated_at) p += std::chrono::duration<double>(now - updated_at).count();
  return duration > 0 ? std::min(p, duration) : p;
}

}  // namespace devices
