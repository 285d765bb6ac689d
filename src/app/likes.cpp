// Likes and dislikes: the liked list changes at once, the service is told in a job.
#include <algorithm>

#include "app.hpp"
#include "applog.hpp"

namespace app {

void App::toggle_like(const models::Track& track) {
  using Answer = api::ApiResult<std::vector<models::Track>>;
  auto apply = [](App& app, Answer r) { app.apply_liked(std::move(r)); };
  if (liked_ids.erase(track.id) > 0) {
    std::erase_if(liked, [&](const models::Track& t) { return t.id == track.id; });
    run<Answer>([id = track.id](const Handles& h) { return h.api->unlike(id); }, apply);
    return;
  }
  liked_ids.insert(track.id);
  liked.insert(liked.begin(), track);
  run<Answer>([track](const Handles& h) { return h.api->like(track); }, apply);
}

void App::dislike(std::optional<models::Track> track, std::optional<std::string> artist) {
  if (track) {
    spawn([track = std::move(*track)](const Handles& h) -> Msg::Body {
      auto r = h.api->add_dislike_track(track);
      if (!r.ok()) return Msg::Toast{std::move(r.error().message)};
      return Msg::Toast{applog::fill("« {} » ne sera plus suggéré", {track.title})};
    });
  }
  if (artist) {
    spawn([name = std::move(*artist)](const Handles& h) -> Msg::Body {
      auto r = h.api->add_dislike_artist(name);
      if (!r.ok()) return Msg::Toast{std::move(r.error().message)};
      return Msg::Toast{applog::fill("{} ne sera plus suggéré", {name})};
    });
  }
}

}  // namespace app
