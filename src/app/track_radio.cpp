// Track radio: the tracks similar to one track, shown by the track-list page.
#include "app/app.hpp"
#include "base/applog.hpp"

namespace app {

void App::open_radio(const models::Track& track) {
  using Tracks = std::vector<models::Track>;
  // Every opening reloads.
  browsing.track_radios[track.id] = {applog::fill("Radio : {}", {track.title}), Loadable<Tracks>::loading()};
  run<api::ApiResult<Tracks>>(
      [id = track.id](const Handles& h) { return h.api->track_radio(id); },
      [id = track.id](App& app, api::ApiResult<Tracks> r) {
        auto it = app.browsing.track_radios.find(id);
        if (it != app.browsing.track_radios.end()) it->second.second = Loadable<Tracks>::from(std::move(r));
      });
  navigate(Page::track_radio(track.id));
}

}  // namespace app
