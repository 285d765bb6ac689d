// Background loads of the catalogue pages: the recently played list, the statistics of the
// chosen range, the artists' photos and biographies, the radio directory, the podcasts, and
// the save of a shared playlist. Only that save shows a toast.
#include "app/app.hpp"
#include "base/textutil.hpp"

namespace app {

void App::load_recent() {
  // A failure keeps the last good list; an outage is tried again with the other loads.
  signed_in_load<std::vector<models::Track>>(
      SignedInLoad::Recent, [](const Handles& h) { return h.api->get_list<models::Track>("/api/recent?limit=30"); },
      [](App& app, std::vector<models::Track> v) { app.browsing.recent_tracks = std::move(v); });
}

void App::load_stats() {
  if (browsing.stats.data.is_ready() && browsing.stats.data.value()->range == browsing.stats.range) return;
  browsing.stats.data = Loadable<models::Stats>::loading();
  run<api::ApiResult<models::Stats>>(
      [range = browsing.stats.range](const Handles& h) { return h.api->stats(range); },
      [range = browsing.stats.range](App& app, api::ApiResult<models::Stats> r) {
        // The user picked another range since: this answer is not for the page any more.
        if (range != app.browsing.stats.range) return;
        app.browsing.stats.data = Loadable<models::Stats>::from(std::move(r));
      });
}

void App::set_stats_range(std::string range) {
  if (range == browsing.stats.range) return;
  browsing.stats.range = std::move(range);
  load_stats();
}

std::optional<std::pair<std::string, std::string>> App::artist_photo(std::string_view name) {
  const std::string key = textutil::lower(textutil::trim_white_space(name));
  if (key.empty()) return std::nullopt;
  if (auto it = browsing.artist_photos.find(key); it != browsing.artist_photos.end()) return it->second;
  if (browsing.photo_fetching) return std::nullopt;
  browsing.photo_fetching = true;
  run<api::ApiResult<std::vector<models::ArtistResult>>>(
      [name = std::string(name)](const Handles& h) {
        return h.api->get_list<models::ArtistResult>("/api/search?q=" + api::encode(name) + "&type=artists");
      },
      [key](App& app, api::ApiResult<std::vector<models::ArtistResult>> r) {
        app.browsing.photo_fetching = false;
        std::optional<std::pair<std::string, std::string>> found;
        if (r.ok())
          for (const auto& a : r.value())
            if (a.thumbnail) {
              found = std::pair{a.artistId, *a.thumbnail};
              break;
            }
        app.browsing.artist_photos[key] = std::move(found);
      });
  return std::nullopt;
}

void App::save_shared(const std::string& code) {
  run<api::ApiResult<api::Json>>(
      [code](const Handles& h) {
        return h.api->call("POST", "/api/share/playlist/" + api::encode(code) + "/save");
      },
      [](App& app, api::ApiResult<api::Json> r) {
        // Said only once the service agreed: a refusal shows its own message instead.
        if (!r.ok()) return app.toast_error(r.error().message);
        app.toast("Playlist enregistrée");
        app.load_playlists();
      });
}

void App::want_artist_about(const std::string& id, const std::string& name) {
  library::ArtistAbout& a = browsing.artist_about[id];
  bool due = false;
  if (a.retry_at) {
    const Instant t = now();
    due = t >= *a.retry_at;
    // The retry fires without user input: a frame is asked for when it falls due.
    repaint_after(due ? std::chrono::milliseconds(0)
                      : std::chrono::ceil<std::chrono::milliseconds>(*a.retry_at - t));
  }
  if (a.requested && !due) return;
  a.requested = true;
  a.retry_at.reset();
  const std::uint32_t attempt = a.attempt + 1;
  run<api::ApiResult<api::Json>>(
      [name](const Handles& h) { return h.api->call("GET", "/api/artists/about?name=" + api::encode(name)); },
      [id, attempt](App& app, api::ApiResult<api::Json> r) {
        library::ArtistAbout rec;
        if (r.ok()) {
          // The retry is timed on the app's clock, which the tick and the page read.
          rec = library::parse_about(r.value(), attempt, app.now());
        } else {
          rec.requested = true;
          rec.loaded = true;
        }
        app.browsing.artist_about[id] = std::move(rec);
      });
}

void App::load_radio_countries() {
  // Once a run; a failed directory is asked again when the user tries again.
  if (browsing.radio.countries.is_ready()) return;
  browsing.radio.countries = Loadable<std::vector<models::RadioCountry>>::loading();
  run<api::ApiResult<std::vector<models::RadioCountry>>>(
      [](const Handles& h) { return h.api->radio_countries(); },
      [](App& app, api::ApiResult<std::vector<models::RadioCountry>> r) {
        app.browsing.radio.countries = Loadable<std::vector<models::RadioCountry>>::from(std::move(r));
      });
}

void App::select_radio_country(models::RadioCountry country) {
  const std::string code = country.code;
  browsing.radio.country = std::move(country);
  browsing.radio.filter.clear();
  if (auto it = browsing.radio.stations.find(code); it != browsing.radio.stations.end() && it->second.is_ready()) return;
  browsing.radio.stations[code] = Loadable<std::vector<models::RadioStation>>::loading();
  run<api::ApiResult<std::vector<models::RadioStation>>>(
      [code](const Handles& h) { return h.api->radio_stations(code); },
      [code](App& app, api::ApiResult<std::vector<models::RadioStation>> r) {
        // Kept whichever country is chosen by now: choosing this one again shows it at once.
        app.browsing.radio.stations[code] = Loadable<std::vector<models::RadioStation>>::from(std::move(r));
      });
}

void App::load_podcasts() {
  // Loaded once a run; a failed load is asked again when the user tries again.
  if (browsing.podcasts.popular.is_ready()) return;
  browsing.podcasts.popular = Loadable<std::vector<models::Podcast>>::loading();
  run<api::ApiResult<std::vector<models::Podcast>>>(
      [](const Handles& h) { return h.api->get_list<models::Podcast>("/api/podcasts/popular"); },
      [](App& app, api::ApiResult<std::vector<models::Podcast>> r) {
        app.browsing.podcasts.popular = Loadable<std::vector<models::Podcast>>::from(std::move(r));
      });
}

void App::open_podcast(const models::Podcast& show) {
  browsing.podcasts.current = show;
  browsing.podcasts.episodes = Loadable<std::vector<models::PodcastEpisode>>::loading();
  const bool youtube = show.provider == "youtube";
  const std::string source = youtube ? "youtube" : "itunes";
  const std::string key = (youtube ? show.youtubePlaylistId : show.feedUrl).value_or("");
  run<api::ApiResult<std::vector<models::PodcastEpisode>>>(
      [source, key](const Handles& h) { return h.api->podcast_episodes(source, key); },
      [id = show.id](App& app, api::ApiResult<std::vector<models::PodcastEpisode>> r) {
        // An answer for a show closed or replaced since is dropped.
        if (!app.browsing.podcasts.current || app.browsing.podcasts.current->id != id) return;
        app.browsing.podcasts.episodes = Loadable<std::vector<models::PodcastEpisode>>::from(std::move(r));
      });
  if (!navigation.page.is(Page::Kind::Podcasts)) navigate(Page(Page::Kind::Podcasts));
}

void App::close_podcast() {
  browsing.podcasts.current.reset();
  browsing.podcasts.episodes = Loadable<std::vector<models::PodcastEpisode>>::loading();
}

void App::leave_radio_country() {
  browsing.radio.filter.clear();
  browsing.radio.country.reset();
}

void App::toggle_discography(const std::string& artist_id) {
  if (browsing.discography_open == artist_id) browsing.discography_open.reset();
  else browsing.discography_open = artist_id;
}

void App::play_episode(const models::PodcastEpisode& episode) {
  if (!browsing.podcasts.current) return;
  const std::optional<models::Track> clicked = episode.as_track(*browsing.podcasts.current);
  if (!clicked) return;
  std::vector<models::Track> list;
  if (const auto* eps = browsing.podcasts.episodes.value())
    for (const auto& e : *eps)
      if (auto t = e.as_track(*browsing.podcasts.current)) list.push_back(std::move(*t));
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == clicked->id) return play_list(std::move(list), i);
  play_list({*clicked}, 0);
}

}  // namespace app
