#pragma once
// The home page's mood collections.
#include <string>
#include <vector>

#include "api.hpp"
#include "models.hpp"

namespace app {

// A mood collection of the home page.
struct Mood {
  std::string id;
  std::string name;
  std::string description;
  std::string icon;  // an icon name
  std::vector<models::Track> tracks;
};
// The reply of the mood list: its moods that have tracks, in order; nothing from a reply that
// is not an object.
std::vector<Mood> parse_moods(const api::Json& reply);

}  // namespace app
