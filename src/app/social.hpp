#pragma once
// Friends and friend requests: the last lists the service gave, changed at once by the answers
// given here until the next load replaces them; the user search of the friend views; and the
// people suggested from a linked Discord account. The actions are App's (app/friends.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "app/msg.hpp"
#include "service/models.hpp"

namespace app {

struct Social {
  std::vector<models::Friend> friends;
  std::vector<models::PendingRequest> requests;  // received, waiting for an answer
  // The user search: its text and the hits of the newest search (an older answer arriving
  // late is dropped).
  std::string query;
  Loadable<std::vector<models::PendingRequest>> results = Loadable<std::vector<models::PendingRequest>>::not_asked();
  std::uint64_t search_gen = 0;
  std::vector<models::Friend> discord_suggestions;
};

}  // namespace app
