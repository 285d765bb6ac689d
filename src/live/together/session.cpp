// The listen-together session as the channel speaks it: members, the queued texts and the
// object that carries a track.
#include "live/together.hpp"

namespace together {

Member member_from(const api::Json& v) {
  Member m;
  if (!v.is_object()) return m;
  if (auto i = v.find("id"); i != v.end() && i->is_string()) m.id = i->get<std::string>();
  if (auto n = v.find("username"); n != v.end() && n->is_string()) m.name = n->get<std::string>();
  return m;
}

bool Together::send(const api::Json& v) {
  if (!connected || !out) return false;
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
  for (const char* key : {"local", "isPodcast", "audioUrl", "radio", "stationuuid"})
    if (auto it = t.extra.find(key); it != t.extra.end()) p[key] = it->second;
  return p;
}

}  // namespace together

