#pragma once
// The readers of what the "devices" channel says about the user's other players. Apart from
// the dispatcher so that they build, and are fuzzed, without the central state.
#include <optional>
#include <string>
#include <vector>

#include "live/devices.hpp"

namespace devices {

// The text under `key` of an object, or "".
std::string text_of(const api::Json& v, const char* key);
// The devices of a list value, without unreadable ones and without this client (`own`).
std::vector<RemoteDevice> list_of(const api::Json& v, const std::optional<std::string>& own,
                                  om::Instant now);

}  // namespace devices
