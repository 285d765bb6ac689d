#pragma once
// Links of the client's scheme.
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// A link of the client's scheme after trimming and the prefixes: nothing to do ("activate",
// empty), not understood, a debug command, a track id or a playlist share code.
enum class LinkKind : std::uint8_t { None, Unknown, Debug, Track, Playlist };
struct Link {
  LinkKind kind = LinkKind::None;
  std::string rest;  // the command, the track id or the share code
  bool operator==(const Link&) const = default;
};
Link parse_link(std::string_view text);

}  // namespace app
