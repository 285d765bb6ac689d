// Friends, profiles and what friends listen to.
#include "service/api.hpp"
#include "service/api/internal.hpp"

#include <algorithm>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace api {

// --- Social ---------------------------------------------------------------------------------

ApiResult<models::UserProfile> Api::user_profile(std::string_view id) const {
  return get<models::UserProfile>("/api/users/" + encode(id));
}
// The three friend calls hand back the reply as raw JSON, without reading it into a model or
// reducing it to a Unit.
ApiResult<Json> Api::accept_friend(std::string_view id) const {
  return call("POST", "/api/friends/accept/" + encode(id));
}
ApiResult<Json> Api::remove_friend(std::string_view id) const {
  return call("DELETE", "/api/friends/" + encode(id));
}
// Shares its path with remove_friend; only the method, POST or DELETE, sets them apart.
ApiResult<Json> Api::send_friend_request(std::string_view user) const {
  return call("POST", "/api/friends/" + encode(user));
}
ApiResult<std::vector<models::Friend>> Api::friends_activity() const {
  return get_list<models::Friend>("/api/friends/activity");
}

// Failures are not reported: a failed call, a reply without a "suggestions" array and a true lack
// of suggestions all give an empty vector.
std::vector<models::Friend> Api::discord_suggestions() const {
  auto v = call("GET", "/api/friends/discord-suggestions");
  if (!v.ok()) return {};
  // A missing member comes back as null, which the array test then rejects.
  Json list = take(v.value(), "suggestions");
  if (!list.is_array()) return {};
  std::vector<models::Friend> out;
  out.reserve(list.size());
  for (auto& item : list) {
    // Each item can be moved out because list is local and not read again.
    auto f = models::Friend::from_json(std::move(item));
    if (!f.ok()) return {};  // one bad suggestion voids them all
    out.push_back(std::move(f).value());
  }
  return out;
}

ApiResult<models::SharedCollection> Api::shared_collection(std::string_view code) const {
  return get<models::SharedCollection>("/api/share/playlist/" + encode(code));
}

}  // namespace api
