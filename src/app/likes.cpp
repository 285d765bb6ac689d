// Likes and dislikes: the liked list changes at once, the service is told in a job.
#include <algorithm>

#include "app/app.hpp"
#include "base/applog.hpp"

namespace app {

void App::toggle_like(const models::Track& track) {
  using Answer = api::ApiResult<std::vector<models::Track>>;
  // The heart changes at once. A refused or unsent change is undone and says why, so the heart
  // never shows what the service does not hold; a reply that is not the list came after the
  // change was made, and keeps it. Only 401 ends the session.
  auto settle = [](models::Track track, std::size_t at, bool liking) {
    return [track = std::move(track), at, liking](App& app, Answer r) {
      if (r.ok()) return app.apply_liked(std::move(r));
      if (r.error().status == 401) return app.session_expired();
      app.toast_error(r.error().message);
      if (r.error().message == api::kUnexpected) return;
      if (liking) {
        if (app.library.liked_ids.erase(track.id) > 0)
          std::erase_if(app.library.liked.edit(), [&](const models::Track& t) { return t.id == track.id; });
      } else if (app.library.liked_ids.insert(track.id).second) {
        auto& liked = app.library.liked.edit();
        liked.insert(liked.begin() + static_cast<std::ptrdiff_t>(std::min(at, liked.size())), track);
      }
    };
  };
  if (library.liked_ids.erase(track.id) > 0) {
    auto first = std::find_if(library.liked.begin(), library.liked.end(), [&](const models::Track& t) { return t.id == track.id; });
    const auto at = static_cast<std::size_t>(first - library.liked.begin());
    models::Track shown = first != library.liked.end() ? *first : track;
    std::erase_if(library.liked.edit(), [&](const models::Track& t) { return t.id == track.id; });
    run<Answer>([id = track.id](const Handles& h) { return h.api->unlike(id); },
                settle(std::move(shown), at, false));
    return;
  }
  library.liked_ids.insert(track.id);
  library.liked.edit().insert(library.liked.begin(), track);
  run<Answer>([track](const Handles& h) { return h.api->like(track); }, settle(track, 0, true));
}

void App::dislike(std::optional<models::Track> track, std::optional<std::string> artist) {
  if (track) {
    spawn([track = std::move(*track)](const Handles& h) -> Msg::Apply {
      return toast_or(h.api->add_dislike_track(track),
                      toast_answer(applog::fill("« {} » ne sera plus suggéré", {track.title})));
    });
  }
  if (artist) {
    spawn([name = std::move(*artist)](const Handles& h) -> Msg::Apply {
      return toast_or(h.api->add_dislike_artist(name), toast_answer(applog::fill("{} ne sera plus suggéré", {name})));
    });
  }
}

namespace {
// A job whose failure is the toast of the error's message and whose success says nothing.
void quiet_unless_failed(App& app, std::function<api::ApiResult<om::Unit>(const api::Api&)> call) {
  app.spawn([call = std::move(call)](const Handles& h) -> Msg::Apply {
    return toast_or(call(*h.api), Msg::Apply{});
  });
}
}  // namespace

void App::set_dislikes(api::ApiResult<models::Dislikes> answer) {
  account_settings.dislikes = Loadable<models::Dislikes>::from(std::move(answer));
}

// The removal's own outcome is ignored: the list fetched after it says what stands.
void App::remove_dislike_track(const std::string& id) {
  run<api::ApiResult<models::Dislikes>>(
      [id](const Handles& h) {
        (void)h.api->remove_dislike_track(id);
        return h.api->dislikes();
      },
      &App::set_dislikes);
}

void App::remove_dislike_artist(const std::string& name) {
  run<api::ApiResult<models::Dislikes>>(
      [name](const Handles& h) {
        (void)h.api->remove_dislike_artist(name);
        return h.api->dislikes();
      },
      &App::set_dislikes);
}

namespace {
// An outage (no answer, a 5xx) is told by the signed-in loads' own notice; a refusal or an
// unreadable reply is told here.
bool tell(const api::ApiError& e) {
  return e.message == api::kUnexpected || (e.status >= 400 && e.status < 500 && e.status != 401);
}
}  // namespace

void App::refresh_library() {
  load_liked();
  load_playlists();
  load_liked_albums();
  load_pinned_artists();
}

// A failed load keeps the lists shown and says so: an empty list would look like data lost. An
// outage is tried again with the other signed-in loads.
void App::load_liked_albums() {
  loads.asked.insert(SignedInLoad::Albums);
  refresh<api::ApiResult<std::vector<models::AlbumResult>>>(
      load_key(SignedInLoad::Albums), [](const Handles& h) { return h.api->get_list<models::AlbumResult>("/api/liked-albums"); },
      [](App& app, api::ApiResult<std::vector<models::AlbumResult>> v) {
        if (!v) {
          if (tell(v.error())) app.toast_error("Albums likés non rechargés : " + v.error().message);
          else if (v.error().status != 401) app.load_failed(SignedInLoad::Albums, v.error());
          return;
        }
        app.load_done(SignedInLoad::Albums);
        app.library.liked_albums = std::move(v.value());
      });
}

void App::load_pinned_artists() {
  loads.asked.insert(SignedInLoad::Pinned);
  refresh<api::ApiResult<std::vector<models::ArtistResult>>>(
      load_key(SignedInLoad::Pinned), [](const Handles& h) { return h.api->get_list<models::ArtistResult>("/api/pinned-artists"); },
      [](App& app, api::ApiResult<std::vector<models::ArtistResult>> v) {
        if (!v) {
          if (tell(v.error())) app.toast_error("Artistes épinglés non rechargés : " + v.error().message);
          else if (v.error().status != 401) app.load_failed(SignedInLoad::Pinned, v.error());
          return;
        }
        app.load_done(SignedInLoad::Pinned);
        app.library.pinned_artists = std::move(v.value());
      });
}

void App::toggle_like_album(const models::AlbumResult& album, std::vector<models::Track> tracks) {
  if (std::erase_if(library.liked_albums, [&](const models::AlbumResult& a) { return a.albumId == album.albumId; }) > 0) {
    toast("Album retiré des favoris (la playlist reste)");
    quiet_unless_failed(*this, [id = album.albumId](const api::Api& a) { return a.unlike_album(id); });
    return;
  }
  std::string artist = album.artist.value_or("");
  std::string year = album.year.value_or("");
  std::string name = artist.empty() ? album.name : applog::fill("{} - {}", {album.name, artist});
  std::string description = applog::fill("Album • {}{}", {artist, year.empty() ? "" : " • " + year});
  std::size_t count = tracks.size();
  run<api::ApiResult<om::Unit>>(
      [album, name, description, tracks = std::move(tracks)](const Handles& h) -> api::ApiResult<om::Unit> {
        auto id = h.api->create_described_playlist(name, description);
        if (!id.ok()) return om::err(std::move(id.error()));
        if (auto filled = h.api->add_tracks_to_playlist(id.value(), tracks); !filled.ok()) return filled;
        return h.api->like_album(album, id.value());
      },
      [album, name, count](App& app, api::ApiResult<om::Unit> r) {
        if (!r.ok()) {
          app.toast_error(applog::fill("Erreur création playlist : {}", {r.error().message}));
          return;
        }
        app.library.liked_albums.insert(app.library.liked_albums.begin(), album);
        app.toast(applog::fill("Playlist « {} » créée ({} titre{})", {name, std::to_string(count), count > 1 ? "s" : ""}));
        app.refresh_library();
      });
}

void App::toggle_pin_artist(const models::ArtistResult& artist) {
  if (std::erase_if(library.pinned_artists.edit(), [&](const models::ArtistResult& a) { return a.artistId == artist.artistId; }) > 0) {
    toast("Artiste désépinglé");
    quiet_unless_failed(*this, [id = artist.artistId](const api::Api& a) { return a.unpin_artist(id); });
    return;
  }
  auto& pins = library.pinned_artists.edit();
  pins.insert(pins.begin(), artist);
  toast("Artiste épinglé");
  quiet_unless_failed(*this, [artist](const api::Api& a) { return a.pin_artist(artist); });
}

}  // namespace app
