// Smart playlists: rule sets the service evaluates into track lists. The list and the evaluated
// playlists are copies of the service's; a delete changes them at once and is not undone when
// the service refuses it.
#include <algorithm>

#include "app/app.hpp"
#include "base/textutil.hpp"

namespace app {

void App::new_smart_playlist() {
  SmartEditor e;
  e.rules.source = "liked";
  e.rules.sort = "recent";
  e.rules.limit = 50;
  dialogs.smart_editor = std::move(e);
}

void App::save_smart_playlist(SmartEditor editor) {
  std::string name(textutil::trim_white_space(editor.name));
  if (name.empty()) {
    toast("Nom requis");
    return;
  }
  using Saved = api::ApiResult<std::optional<models::SmartPlaylist>>;
  run<Saved>(
      [name, rules = std::move(editor.rules), id = std::move(editor.id)](const Handles& h) -> Saved {
        if (!id) return h.api->create_smart_playlist(name, rules);
        auto r = h.api->update_smart_playlist(*id, name, rules);
        if (!r.ok()) return om::err(std::move(r.error()));
        return std::optional<models::SmartPlaylist>(std::move(r).value());
      },
      [](App& app, Saved r) {
        if (!r.ok()) {
          app.toast_error(std::move(r.error().message));
          return;
        }
        // A reply that is no smart playlist is no success; the save may still have landed, so the
        // list is read again once the service has answered.
        if (!r.value()) {
          app.toast_error(api::kUnexpected);
          app.refresh_smart();
          return;
        }
        models::SmartPlaylist saved = std::move(*r.value());
        std::string id = saved.id;
        app.library.smart_loaded[id] = Loadable<models::SmartPlaylist>::ready(std::move(saved));
      });
  // Does not wait for the save: the list may still show the old definition until next time.
  refresh_smart();
}

void App::delete_smart_playlist(const std::string& id) {
  std::erase_if(library.smart_playlists.edit(), [&](const models::SmartPlaylist& s) { return s.id == id; });
  library.smart_loaded.erase(id);
  navigation.leave(Page::smart(id), Page(Page::Kind::Library));
  spawn([id](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->delete_smart_playlist(id), toast_answer("Playlist intelligente supprimée"));
  });
}

void App::refresh_smart() {
  loads.asked.insert(SignedInLoad::Smart);
  using List = api::ApiResult<std::vector<models::SmartPlaylist>>;
  // A failure keeps the previous list and never ends the session; it is tried again.
  run<List>([](const Handles& h) { return h.api->smart_playlists(); },
            [](App& app, List r) {
              if (!r.ok()) {
                if (r.error().status == 401) return;
                return app.load_failed(SignedInLoad::Smart, r.error());
              }
              app.load_done(SignedInLoad::Smart);
              app.library.smart_playlists = std::move(r).value();
            });
}

}  // namespace app
