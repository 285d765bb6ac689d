#pragma once
// Local folders of playlists.
#include <string>
#include <vector>

#include "service/api.hpp"

namespace app {

// A local folder of playlists; the whole list is the account setting "playlistFolders".
struct PlaylistFolder {
  std::string id;  // "f" and 8 lower-case hexadecimal digits, never changed
  std::string name;
  std::vector<std::string> playlistIds;  // in display order
  bool collapsed = false;
  bool operator==(const PlaylistFolder&) const = default;
};
// The setting's array read back, in order.
std::vector<PlaylistFolder> parse_folders(const api::Json& array);

}  // namespace app
