#pragma once
// The client's hooks into the desktop: the system's media controls with the remote presses
// they send, and the Discord presence with what was last put on its channel.
#include <memory>
#include <optional>

#include "app/tick.hpp"
#include "base/channel.hpp"
#include "desktop/integrations.hpp"

namespace app {

struct Desktop {
  std::unique_ptr<integrations::MediaControls> media_controls;
  channel::Receiver<integrations::Remote> remote_rx;
  std::optional<integrations::PresenceTx> presence_tx;
  std::optional<PresenceKey> last_presence;

  // Discord stops showing the track; the next frame sends the presence afresh.
  void clear_presence();
};

}  // namespace app
