// The remote devices as this client keeps them: the channel's sending end, the device driven,
// the snapshot shown for it and the TV pairing code.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/applog.hpp"
#include "live/devices.hpp"
#include "live/devices/remote.hpp"
#include "service/session.hpp"
#include "base/textutil.hpp"

namespace devices {

void Devices::send(const api::Json& v) {
  if (!out) return;
  // Only a state report is marked replaceable, so a full outbox gives up an old report before it
  // gives up a command.
  const bool report = v.is_object() && v.value("type", std::string()) == "state-update";
  out->push(api::to_body(v), report);
}

// Null when nothing is driven, and also when the driven id is no longer in the list. The pointer
// goes into `devices`, so it must not be kept across a change of that vector.
const RemoteDevice* Devices::controlled() const {
  if (!controlled_id) return nullptr;
  for (const auto& d : devices)
    if (d.id == *controlled_id) return &d;
  return nullptr;
}

RemoteDevice* Devices::controlled() {
  return const_cast<RemoteDevice*>(static_cast<const Devices&>(*this).controlled());
}

audio::Snapshot device_snapshot(const RemoteDevice& d, om::Instant now) {
  audio::Snapshot s;
  // The status stays "playing" for a paused device too; the pause shows only in `s.playing`.
  s.status = audio::Status::playing();
  s.position = d.position_now(now);
  s.duration = d.duration;
  s.playing = d.is_playing;
  return s;
}

std::pair<std::string, bool> normalise_tv_code(std::string_view code) {
  std::string up(textutil::trim_white_space(code));
  // Only ASCII letters change: " ab12cd34 " gives "AB12CD34" and true.
  for (char& ch : up)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  const bool ok = up.size() == 8 && std::all_of(up.begin(), up.end(), [](unsigned char ch) {
                    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z');
                  });
  return {std::move(up), ok};
}

}  // namespace devices

