// Background loads of the catalogue pages: the recently played list, the statistics of the
// chosen range and the artists' photos. None of them shows a toast.
#include "app.hpp"
#include "textutil.hpp"

namespace app {

void App::load_recent() {
  run<api::ApiResult<std::vector<models::Track>>>(
      [](const Handles& h) { return h.api->get_list<models::Track>("/api/recent?limit=30"); },
      [](App& app, api::ApiResult<std::vector<models::Track>> r) {
        // A failure keeps the last good list.
        if (r.ok()) app.recent_tracks = std::move(r).value();
      });
}

void App::load_stats() {
  if (stats.data && stats.data->is_ready() && stats.data->value()->range == stats.range) return;
  stats.data = Loadable<models::Stats>::loading();
  run<api::ApiResult<models::Stats>>(
      [range = stats.range](const Handles& h) { return h.api->stats(range); },
      [range = stats.range](App& app, api::ApiResult<models::Stats> r) {
        // The user picked another range since: this answer is not for the page any more.
        if (range != app.stats.range) return;
        app.stats.data = Loadable<models::Stats>::from(std::move(r));
      });
}

void App::set_stats_range(std::string range) {
  if (range == stats.range) return;
  stats.range = std::move(range);
  stats.data.reset();
  load_stats();
}

std::optional<std::pair<std::string, std::string>> App::artist_photo(std::string_view name) {
  const std::string key = textutil::lower(textutil::trim_white_space(name));
  if (key.empty()) return std::nullopt;
  if (auto it = artist_photos.find(key); it != artist_photos.end()) return it->second;
  if (photo_fetching) return std::nullopt;
  photo_fetching = true;
  run<api::ApiResult<std::vector<models::ArtistResult>>>(
      [name = std::string(name)](const Handles& h) {
        return h.api->get_list<models::ArtistResult>("/api/search?q=" + api::encode(name) + "&type=artists");
      },
      [key](App& app, api::ApiResult<std::vector<models::ArtistResult>> r) {
        app.photo_fetching = false;
        std::optional<std::pair<std::string, std::string>> found;
        if (r.ok())
          for (const auto& a : r.value())
            if (a.thumbnail) {
              found = std::pair{a.artistId, *a.thumbnail};
              break;
            }
        app.artist_photos[key] = std::move(found);
      });
  return std::nullopt;
}

}  // namespace app
