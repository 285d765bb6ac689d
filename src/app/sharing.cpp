// Share links: the service makes a link for the rest of the queue, a playlist or the liked
// titles; the client copies it to the clipboard and says so. A reply without a link leaves
// the clipboard as it was.
#include "app/app.hpp"

namespace app {

namespace {

constexpr std::size_t kMaxSharedTracks = 200;
constexpr const char* kNoLink = "Impossible de créer le lien";

// The toast and the clipboard of a 24-hour link.
void copied_for_a_day(App& app, std::string link) {
  app.toast("Lien copié · valable 24 h · " + link);
  app.chrome.clipboard = std::move(link);
}

}  // namespace

void App::share_queue() {
  if (!playback.queue_index) return toast("La file est vide");
  // From the current entry on; uploads and podcast episodes have no page others could open.
  std::vector<models::Track> tracks;
  for (std::size_t i = *playback.queue_index; i < playback.queue.size() && tracks.size() < kMaxSharedTracks; ++i)
    if (!playback.queue[i].is_local() && !playback.queue[i].is_podcast()) tracks.push_back(playback.queue[i]);
  if (tracks.empty()) return toast("La file est vide");
  run<api::ApiResult<std::string>>(
      [tracks = std::move(tracks)](const Handles& h) { return h.api->share_queue(tracks); },
      [](App& app, api::ApiResult<std::string> r) {
        if (!r.ok()) return app.toast_error(std::move(r.error().message));
        // A reply without a link is not a link copied: the clipboard keeps what it had.
        if (r.value().empty()) return app.toast(kNoLink);
        copied_for_a_day(app, std::move(r).value());
      });
}

void App::share_playlist(std::string id) {
  run<api::ApiResult<std::optional<std::string>>>(
      [id](const Handles& h) { return h.api->share_playlist(id); },
      [](App& app, api::ApiResult<std::optional<std::string>> r) {
        if (!r.ok()) return app.toast_error(std::move(r.error().message));
        if (!r.value()) return app.toast("Playlist partagée");
        copied_for_a_day(app, std::move(*r.value()));
      });
}

void App::unshare_playlist(std::string id) {
  spawn([id](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->unshare_playlist(id), toast_answer("Playlist privée"));
  });
}

void App::share_liked() {
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("POST", "/api/liked/share", api::Json::object()); },
      [](App& app, api::ApiResult<api::Json> r) {
        const api::Json* url = nullptr;
        if (r.ok() && r.value().is_object() && r.value().contains("url")) url = &r.value()["url"];
        if (!url || !url->is_string()) return app.toast(kNoLink);
        app.chrome.clipboard = models::absolute_url(url->get<std::string>());
        app.toast("Lien copié");
      });
}

}  // namespace app
