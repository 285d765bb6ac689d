/*
 * Sends an empty presence if a channel exists, then forgets the last one.
 */
#include "app/desktop.hpp"

namespace app {

void Desktop::clear_presence() {
  if (presence_tx) presence_tx->send(std::nullopt);
  last_presence.reset();
}

}  // namespace app
