// Durations of the track rows, fetched for video-backed tracks that came without one.
#include "app/app.hpp"

namespace app {

std::string App::duration_label(const models::Track& track) {
  if (track.durationMs && (*track.durationMs > 0 || !track.is_youtube_id())) return models::duration_text(*track.durationMs);
  if (!track.is_youtube_id()) return "";
  if (auto it = library.track_durations.find(track.id); it != library.track_durations.end())
    return it->second > 0 ? models::duration_text(it->second) : "";
  if (!library.duration_fetching) {
    library.duration_fetching = true;
    run<std::int64_t>(
        [id = track.id](const Handles& h) -> std::int64_t {
          auto t = h.api->track_info(id);
          return t.ok() && t.value().durationMs ? *t.value().durationMs : 0;
        },
        [id = track.id](App& app, std::int64_t ms) {
          app.library.duration_fetching = false;
          app.library.track_durations[id] = ms;
        },
        true);  // not the account's data: kept whoever signs in meanwhile
  }
  return "";
}

}  // namespace app
