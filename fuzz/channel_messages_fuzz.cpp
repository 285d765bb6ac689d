// sources: src/live/devices/remote.cpp src/service/models/decode.cpp src/service/models/tracks.cpp src/service/models/lyrics.cpp src/service/models/playlists.cpp src/service/models/users.cpp src/service/models/radio.cpp src/service/models/shop.cpp src/service/models/listening.cpp src/base/strictjson.cpp src/base/applog.cpp src/base/platform.cpp src/base/stored.cpp src/base/files.cpp src/base/textutil.cpp
// A message of the live channels is outside bytes: read as the channel thread reads a text,
// then through what the dispatchers read of it (the device lists and states of the "devices"
// channel, the tracks both channels carry), any bytes give a value or a refusal, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/strictjson.hpp"
#include "live/devices/remote.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const api::Json v = strictjson::parse_lenient(s);
  if (!v.is_object()) return 0;
  const om::Instant now{};
  const std::string own = devices::text_of(v, "deviceId");
  for (const char* key : {"devices", "device", "args", "state", "track"}) {
    const api::Json part = v.value(key, api::Json());  // the dispatchers copy what they read
    (void)devices::list_of(part, own, now);
    if (auto d = devices::RemoteDevice::from_value(part, now)) {
      d->apply_state(v, now);
      (void)d->position_now(now);
    }
    (void)models::Track::from_json(part);
    (void)models::lenient_vec<models::Track>(part);
  }
  return 0;
}
