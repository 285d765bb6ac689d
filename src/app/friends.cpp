// Friends and friend requests: their loads and the answers to a request. The lists hold the
// service's last answer; a failed load keeps them and says nothing.
#include <algorithm>

#include "app.hpp"

namespace app {

void App::refresh_social() {
  spawn([](const Handles& h) -> Msg::Body { return Msg::Friends{h.api->friends_activity()}; });
  spawn([](const Handles& h) -> Msg::Body {
    return Msg::FriendRequests{h.api->get_list<models::PendingRequest>("/api/friends/requests")};
  });
  // DISCORD: the Discord suggestions of a linked account once the social panel shows them.
}

void App::accept_friend(std::string id) {
  std::erase_if(friend_requests, [&](const models::PendingRequest& r) { return r.id == id; });
  spawn([id](const Handles& h) -> Msg::Body {
    auto r = h.api->accept_friend(id);
    return Msg::Toast{r.ok() ? std::string("Demande acceptée") : std::move(r.error().message)};
  });
  refresh_social();
}

void App::reject_friend(std::string id) {
  std::erase_if(friend_requests, [&](const models::PendingRequest& r) { return r.id == id; });
  // A refusal that did not reach the service shows nothing: the next load brings it back.
  spawn([id](const Handles& h) -> Msg::Body {
    (void)h.api->remove_friend(id);
    return Msg::Nothing{};
  });
  refresh_social();
}

void App::add_friend(std::string id) {
  spawn([id](const Handles& h) -> Msg::Body {
    auto r = h.api->send_friend_request(id);
    return Msg::Toast{r.ok() ? std::string("Demande envoyée") : std::move(r.error().message)};
  });
}

// Ends a friendship or withdraws a sent request; the caller reloads what it shows.
void App::remove_friend(std::string id) {
  std::erase_if(friends, [&](const models::Friend& f) { return f.id == id; });
  spawn([id](const Handles& h) -> Msg::Body {
    auto r = h.api->remove_friend(id);
    return Msg::Toast{r.ok() ? std::string("Ami retiré") : std::move(r.error().message)};
  });
}

}  // namespace app
