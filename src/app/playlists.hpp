#pragma once
// Playlists made from the queue.
#include <cstddef>
#include <optional>
#include <vector>

#include "service/models.hpp"

namespace app {

// The tracks a saved queue keeps: from the current entry (the whole queue without one), without
// local uploads and podcast episodes, and without an entry repeating the one just before it.
std::vector<models::Track> queue_for_playlist(const std::vector<models::Track>& queue,
                                              std::optional<std::size_t> index);

}  // namespace app
