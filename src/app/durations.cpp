// Durations of the track rows, fetched for video-backed tracks that came without one.
#include <cstdio>

#include "app.hpp"

namespace app {

std::string format_duration(std::int64_t ms) {
  std::int64_t x = (ms > 0 ? ms : 0) + 500;
  long long h = x / 3600000, m = x / 60000 % 60, s = x / 1000 % 60;
  char buf[32];
  if (x >= 3600000) std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
  else std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(x / 60000), s);
  return buf;
}

std::string App::duration_label(const models::Track& track) {
  if (track.durationMs && (*track.durationMs > 0 || !track.is_youtube_id())) return format_duration(*track.durationMs);
  if (!track.is_youtube_id()) return "";
  if (auto it = track_durations.find(track.id); it != track_durations.end())
    return it->second > 0 ? format_duration(it->second) : "";
  if (!duration_fetching) {
    duration_fetching = true;
    run<std::int64_t>(
        [id = track.id](const Handles& h) -> std::int64_t {
          auto t = h.api->track_info(id);
          return t.ok() && t.value().durationMs ? *t.value().durationMs : 0;
        },
        [id = track.id](App& app, std::int64_t ms) {
          app.duration_fetching = false;
          app.track_durations[id] = ms;
        },
        true);  // not the account's data: kept whoever signs in meanwhile
  }
  return "";
}

}  // namespace app
