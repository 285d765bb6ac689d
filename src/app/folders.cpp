// Playlist folders: a local grouping of the sidebar, stored whole as the account setting
// "playlistFolders". Every change sends the whole list again; nothing is kept on disk.
#include <algorithm>

#include "app/app.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

// Clears the playlist from every folder, repeats included; callers run it before adding, which
// keeps a playlist in one folder at most.
void take_out(std::vector<PlaylistFolder>& folders, const std::string& playlist_id) {
  for (auto& f : folders) std::erase(f.playlistIds, playlist_id);
}

}  // namespace

// Reads the stored setting leniently: anything but an array gives no folders, and entries without
// a string id are skipped. [{"id":"f1"}, 7] gives one folder "f1", named "Dossier", empty and
// expanded.
std::vector<PlaylistFolder> parse_folders(const api::Json& array) {
  std::vector<PlaylistFolder> out;
  if (!array.is_array()) return out;
  for (const auto& e : array) {
    if (!e.is_object()) continue;
    auto id = e.find("id");
    if (id == e.end() || !id->is_string()) continue;
    PlaylistFolder f;
    f.id = id->get<std::string>();
    auto name = e.find("name");
    f.name = name != e.end() && name->is_string() ? name->get<std::string>() : "Dossier";
    if (auto ids = e.find("playlistIds"); ids != e.end() && ids->is_array())
      for (const auto& p : *ids)
        if (p.is_string()) f.playlistIds.push_back(p.get<std::string>());
    auto collapsed = e.find("collapsed");
    // Anything but a JSON true counts as expanded.
    f.collapsed = collapsed != e.end() && collapsed->is_boolean() && collapsed->get<bool>();
    out.push_back(std::move(f));
  }
  return out;
}

void App::toggle_folder_collapsed(const std::string& id) {
  for (auto& f : library.folders.edit())
    if (f.id == id) f.collapsed = !f.collapsed;
  save_folders();
}

// The keys must stay those parse_folders() reads, or saved folders would lose their fields when
// loaded again.
void App::save_folders() {
  api::Json list = api::Json::array();
  for (const auto& f : library.folders)
    list.push_back({{"collapsed", f.collapsed}, {"id", f.id}, {"name", f.name}, {"playlistIds", f.playlistIds}});
  save_setting(api::Json{{"playlistFolders", std::move(list)}});
}

void App::create_folder(std::string name, std::optional<std::string> playlist_id) {
  const std::string trimmed(textutil::trim_white_space(name));
  // A blank name ends here silently, before a code is drawn or anything is changed.
  if (trimmed.empty()) return;
  auto code = random_code();
  if (!code.ok()) {
    toast_error(code.error());
    return;
  }
  // The id is "f" and the first eight characters of the random code; the folder starts expanded.
  PlaylistFolder f{"f" + code.value().substr(0, 8), trimmed, {}, false};
  if (playlist_id) {
    // Taken out while the new folder is not yet in the list, then added to it, so the playlist
    // leaves its former folder.
    take_out(library.folders.edit(), *playlist_id);
    f.playlistIds.push_back(*playlist_id);
  }
  library.folders.push_back(std::move(f));
  save_folders();
  toast("Dossier créé");
}

void App::rename_folder(const std::string& id, std::string name) {
  const std::string trimmed(textutil::trim_white_space(name));
  for (auto& f : library.folders.edit())
    if (f.id == id) f.name = trimmed;
  save_folders();
}

// Without a folder id the playlist just returns to the ungrouped ones. Because removal comes
// first, moving it into the folder it is already in puts it last instead of doubling it.
void App::move_to_folder(const std::string& playlist_id, std::optional<std::string> folder_id) {
  take_out(library.folders.edit(), playlist_id);
  if (folder_id)
    for (auto& f : library.folders.edit())
      if (f.id == *folder_id) {
        f.playlistIds.push_back(playlist_id);
        // Unfolds the target so that the moved playlist is in view.
        f.collapsed = false;
      }
  save_folders();
}

void App::delete_folder(const std::string& id) {
  // Only the grouping goes: the playlists listed in the folder are not deleted, they just no
  // longer belong to it.
  std::erase_if(library.folders.edit(), [&](const PlaylistFolder& f) { return f.id == id; });
  save_folders();
  toast("Dossier supprimé");
}

}  // namespace app
