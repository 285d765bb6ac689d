#pragma once
// The one way account settings reach the service (PUT /api/settings with the changed keys).
#include <map>
#include <set>
#include <string>

#include "service/api.hpp"

namespace app {

// Per key, at most one request is on the wire; a value chosen meanwhile waits, and a later
// one replaces it, so the service sees a key's values in the order chosen and ends on the
// last one, and a slider dragged over many frames costs a request per round trip, not per
// frame.
struct SettingsWriter {
  std::map<std::string, api::Json> waiting;  // the latest value of each key not yet sent
  std::set<std::string> sending;             // keys whose request has not answered yet
};

}  // namespace app
