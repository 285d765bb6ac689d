// The home page's data read from the service's replies.
#include "app.hpp"

namespace app {

std::vector<Mood> parse_moods(const api::Json& reply) {
  std::vector<Mood> out;
  if (!reply.is_object()) return out;
  auto it = reply.find("moods");
  if (it == reply.end() || !it->is_array()) return out;
  auto text = [](const api::Json& o, const char* key) {
    auto f = o.find(key);
    return f != o.end() && f->is_string() ? f->get<std::string>() : std::string();
  };
  for (const auto& e : *it) {
    if (!e.is_object()) continue;  // no texts and no tracks: dropped like any empty mood
    Mood m{text(e, "id"), text(e, "name"), text(e, "description"), text(e, "icon"), {}};
    if (auto t = e.find("tracks"); t != e.end() && t->is_array()) m.tracks = api::list_from<models::Track>(*t);
    if (!m.tracks.empty()) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace app
