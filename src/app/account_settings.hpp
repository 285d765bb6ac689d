#pragma once
// The account's own settings that the settings page shows and changes: what the service keeps
// for the account (the changelog choices, the privacy switches, the library's order, the concert
// alerts' place) and what the page loads when it opens (the disliked items, the podcast link's
// token, the Subsonic access). The actions that change them are App's: each is also sent to
// the service.
#include <optional>
#include <string>
#include <vector>

#include "app/msg.hpp"
#include "base/revised.hpp"
#include "service/library.hpp"
#include "service/models.hpp"

namespace app {

struct AccountSettings {
  bool show_changelog = true;
  std::string seen_changelog;  // the head of the last changelog shown
  bool discoverable = false;
  bool share_likes = false;
  om::Revised<std::vector<std::string>> library_order;
  // The concert alerts: the form's city, country and radius, and the place the service keeps.
  library::Concerts concerts;
  // Loaded when the settings page opens.
  Loadable<models::Dislikes> dislikes;
  Loadable<std::string> podcast_token = Loadable<std::string>::not_asked();
  Loadable<models::SubsonicAccess> subsonic = Loadable<models::SubsonicAccess>::not_asked();
};

}  // namespace app
