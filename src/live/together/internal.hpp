#pragma once
// Helpers the listen-together files share.
#include "app/app.hpp"

namespace together {
// What a listener may play of the host's tracks.
bool source_allowed(const models::Track& t);
}  // namespace together

namespace app {
// The message with the host's five playback keys: the current entry's payload (or null), the
// playing flag, position, duration and the user's speed.
api::Json host_fields(App& a, api::Json msg);
}  // namespace app
