#pragma once
// The state's side of the two live channels: the handlers each channel's arrivals run with the
// whole state on the UI thread, in arrival order.
#include <string>
#include <vector>

#include "service/api.hpp"

namespace app {

struct App;

// The three handlers of a channel, and the message types of which only the newest waiting one
// matters (it carries the whole state, so an older one still waiting is dropped when a newer
// arrives).
struct ChannelCallbacks {
  void (*on_open)(App&) = nullptr;
  void (*on_message)(App&, api::Json) = nullptr;
  void (*on_close)(App&) = nullptr;
  std::vector<std::string> superseding;
};

ChannelCallbacks devices_callbacks();
ChannelCallbacks together_callbacks();

}  // namespace app
