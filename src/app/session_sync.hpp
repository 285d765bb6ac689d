#pragma once
// The playback session saved in the account settings.
#include <cstddef>
#include <optional>
#include <vector>

#include "service/api.hpp"
#include "app/queue.hpp"
#include "service/models.hpp"

namespace app {

// The playback session as saved in the account settings: the current track, the position, a
// window of at most 200 queue entries (from 50 before the current one), shuffle, repeat and
// volume. Absent without a current entry inside the queue.
std::optional<api::Json> session_value(const std::vector<models::Track>& queue,
                                       std::optional<std::size_t> current, double position,
                                       bool shuffle, Repeat repeat, float volume);

}  // namespace app
