// Friends and friend requests: their loads, the answers to a request, the user search and
// the Discord suggestions. The lists hold the service's last answer; a failed load keeps them
// and says nothing.
#include <algorithm>

#include "app/app.hpp"
#include "base/textutil.hpp"

namespace app {

void App::refresh_social() {
  // A failure keeps the last list, says so where friends are listed, and is tried again with
  // the other signed-in loads.
  signed_in_load<std::vector<models::Friend>>(
      SignedInLoad::Friends, [](const Handles& h) { return h.api->friends_activity(); },
      [](App& app, std::vector<models::Friend> v) { app.social.friends = std::move(v); });
  signed_in_load<std::vector<models::PendingRequest>>(
      SignedInLoad::Requests,
      [](const Handles& h) { return h.api->get_list<models::PendingRequest>("/api/friends/requests"); },
      [](App& app, std::vector<models::PendingRequest> v) { app.social.requests = std::move(v); });
  // Only a linked Discord account has suggestions; without one the list is left as it is.
  const bool linked = login.user && login.user->discord->is_object() && login.user->discord->contains("id") &&
                      !(*login.user->discord)["id"].is_null();
  if (!linked) return;
  run<std::vector<models::Friend>>(
      [](const Handles& h) { return h.api->discord_suggestions(); },
      [](App& app, std::vector<models::Friend> list) { app.social.discord_suggestions = std::move(list); });
}

void App::search_users() {
  // Every search, a blank one too, makes the answers of the earlier ones stale.
  const std::uint64_t gen = ++social.search_gen;
  const std::string q(textutil::trim_white_space(social.query));
  using Hits = Loadable<std::vector<models::PendingRequest>>;
  if (q.empty()) {
    social.results = Hits::not_asked();
    return;
  }
  // Hits of the last query stay while the next one is asked; no hits is no answer for it.
  const auto* shown = social.results.value();
  if (!shown || shown->empty()) social.results = Hits::loading();
  run<api::ApiResult<std::vector<models::PendingRequest>>>(
      [q](const Handles& h) { return h.api->search_users(q); },
      [gen](App& app, api::ApiResult<std::vector<models::PendingRequest>> r) {
        if (gen != app.social.search_gen) return;
        app.social.results = Hits::from(std::move(r));
      });
}

void App::accept_friend(std::string id) {
  std::erase_if(social.requests, [&](const models::PendingRequest& r) { return r.id == id; });
  spawn([id](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->accept_friend(id), toast_answer("Demande acceptée"));
  });
  refresh_social();
}

void App::reject_friend(std::string id) {
  std::erase_if(social.requests, [&](const models::PendingRequest& r) { return r.id == id; });
  // The request stays off the list until the next load; a refusal the service did not take
  // says so, since the request will come back.
  spawn([id](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->remove_friend(id), Msg::Apply{});
  });
  refresh_social();
}

void App::add_friend(std::string id) {
  spawn([id](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->send_friend_request(id), toast_answer("Demande envoyée"));
  });
}

void App::add_suggested_friend(std::string id) {
  std::erase_if(social.discord_suggestions, [&](const models::Friend& x) { return x.id == id; });
  add_friend(std::move(id));
}

// Ends a friendship or withdraws a sent request; the caller reloads what it shows.
void App::remove_friend(std::string id) {
  std::erase_if(social.friends, [&](const models::Friend& f) { return f.id == id; });
  spawn([id](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->remove_friend(id), toast_answer("Ami retiré"));
  });
}

}  // namespace app
