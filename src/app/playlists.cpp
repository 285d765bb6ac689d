// Playlist actions: the local copy changes at once where the user sees the change, the service
// call runs in a job, and every failure ends as one toast without undoing the local change;
// the next reload of the playlists corrects it.
#include <algorithm>
#include <thread>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

template <class List>  // a vector of playlists, const or not
auto find_playlist(List& list, const std::string& id) -> decltype(&*list.begin()) {
  auto it = std::find_if(list.begin(), list.end(), [&](const models::Playlist& p) { return p.id == id; });
  return it == list.end() ? nullptr : &*it;
}

std::string count_text(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n > 1 ? "s" : "");
}

// A job's answer once the service took a change of a playlist: the playlists load again.
Msg::Apply reload_playlists() {
  return Msg::Apply{Once([](App& app) { app.load_playlists(); })};
}

}  // namespace

void App::create_playlist(std::string name) {
  spawn([name = std::move(name)](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->create_playlist(name), reload_playlists());
  });
}

void App::delete_playlist(const std::string& id) {
  std::erase_if(library.playlists.edit(), [&](const models::Playlist& p) { return p.id == id; });
  navigation.leave(Page::playlist(id), Page(Page::Kind::Library));
  spawn([id](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->delete_playlist(id), toast_answer("Playlist supprimée"));
  });
}

void App::do_rename_playlist(const std::string& id, std::string name) {
  if (auto* p = find_playlist(library.playlists.edit(), id)) p->name = name;
  spawn([id, name = std::move(name)](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->rename_playlist(id, name), reload_playlists());
  });
}

void App::do_edit_playlist(const std::string& id, std::string name, std::string description) {
  if (auto* p = find_playlist(library.playlists.edit(), id)) {
    p->name = name;
    p->description = description;
  }
  spawn([id, name = std::move(name), description = std::move(description)](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->update_playlist(id, name, description), reload_playlists());
  });
}

void App::set_playlist_private(const std::string& id, bool on) {
  run<api::ApiResult<om::Unit>>(
      [id, on](const Handles& h) { return h.api->set_playlist_private(id, on); },
      [id, on](App& app, api::ApiResult<om::Unit> r) {
        if (!r.ok()) {
          app.toast_error(applog::fill("Erreur : {}", {r.error().message}));
          return;
        }
        if (auto* p = find_playlist(app.library.playlists.edit(), id)) p->private_ = on;
        app.toast(on ? "Playlist privée : vos amis ne la voient plus" : "Playlist visible par vos amis");
      });
}

void App::add_to_playlist(const models::Playlist& playlist, const models::Track& track) {
  const models::Playlist* known = find_playlist(library.playlists, playlist.id);
  const models::Playlist& target = known ? *known : playlist;
  const bool present = std::any_of(target.tracks.begin(), target.tracks.end(),
                                   [&](const models::Track& t) { return t.id == track.id; });
  if (present) {
    dialogs.duplicate = DuplicateTrack{target, track};
    return;
  }
  add_to_playlist_now(target.id, target.name, track);
}

void App::add_to_playlist_now(const std::string& id, const std::string& name, const models::Track& track) {
  // The reload follows the add, so that it shows the added track however slow the service is.
  spawn([id, name, track](const Handles& h) -> Msg::Apply {
    h.tx.send(Msg{h.generation, toast_or(h.api->add_to_playlist(id, track),
                                         toast_answer(applog::fill("Ajouté à « {} »", {name})))});
    return reload_playlists();
  });
}

void App::remove_from_playlist(const std::string& id, const models::Track& track) {
  if (auto* p = find_playlist(library.playlists.edit(), id))
    std::erase_if(p->tracks, [&](const models::Track& t) { return t.id == track.id; });
  spawn([id, track_id = track.id](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->remove_from_playlist(id, track_id), reload_playlists());
  });
}

std::vector<models::Track> queue_for_playlist(const std::vector<models::Track>& queue,
                                              std::optional<std::size_t> index) {
  const std::size_t from = index ? std::min(*index, queue.size()) : 0;
  std::vector<models::Track> out;
  for (std::size_t i = from; i < queue.size(); ++i) {
    const models::Track& t = queue[i];
    if (t.is_local() || t.is_podcast()) continue;
    if (!out.empty() && out.back().id == t.id) continue;
    out.push_back(t);
  }
  return out;
}

void App::save_queue_as_playlist(std::string name) {
  std::string trimmed(textutil::trim_white_space(name));
  if (trimmed.empty()) return;
  std::vector<models::Track> tracks = queue_for_playlist(playback.queue, playback.queue_index);
  if (tracks.empty()) {
    toast("La file est vide");
    return;
  }
  spawn([name = std::move(trimmed), tracks = std::move(tracks)](const Handles& h) -> Msg::Apply {
    auto created = h.api->create_playlist(name);
    // Without the new playlist's id there is nowhere to put the tracks. Only the service's
    // refusal (4xx) says nothing was made: after any other failure, or a reply that is not the
    // playlist, it may exist, and the lists are read again so that a retry is not a duplicate.
    if (!created.ok() || !created.value() || created.value()->id.empty()) {
      api::ApiError e = created.ok() ? api::ApiError{api::kUnexpected, 0} : std::move(created.error());
      if (e.status >= 400 && e.status < 500) return toast_answer(std::move(e.message), true);
      h.tx.send(Msg{h.generation, toast_answer(std::move(e.message), true)});
      return reload_playlists();
    }
    h.tx.send(Msg{h.generation,
                  toast_or(h.api->add_tracks_to_playlist((*created.value()).id, tracks),
                           toast_answer(applog::fill("Playlist « {} » créée · {}", {name, count_text(tracks.size(), "titre")})))});
    // Reloaded once the tracks are in, not after a guessed delay.
    return reload_playlists();
  });
}

}  // namespace app
