#pragma once
// Remote devices and listen-together: what the two live channels keep. `devices` is the device
// list, this client's own id and name and the device it drives; `together` is the session
// followed or hosted, its members, the jam's suggestions and the listener's own queue kept for
// when it ends. Both are reset at sign-out; the channels' handlers are in app/live.hpp.
#include "live/devices.hpp"
#include "live/together.hpp"

namespace app {

struct Remote {
  devices::Devices devices;
  together::Together together;
};

}  // namespace app
