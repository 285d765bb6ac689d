#pragma once
// The modal dialogs' states. Each dialog is open exactly while its state is present; views open
// one by storing its state, the dialog layer takes it out every frame and puts it back while it
// stays open.
#include <optional>
#include <string>
#include <vector>

#include "app/msg.hpp"
#include "live/devices.hpp"
#include "service/models.hpp"

namespace app {

// The name being typed for a new playlist.
struct NewPlaylist {
  std::string name;
  bool operator==(const NewPlaylist&) const = default;
};

// The playlist being renamed and its new name.
struct RenamePlaylist {
  std::string id;
  std::string name;
  bool operator==(const RenamePlaylist&) const = default;
};

// The playlist-edit dialog's fields.
struct EditPlaylist {
  std::string id;
  std::string name;
  std::string description;
  bool operator==(const EditPlaylist&) const = default;
};

// A track that the playlist already holds, asked to be added again.
struct DuplicateTrack {
  models::Playlist playlist;
  models::Track track;
};

struct DeletePlaylist {
  models::Playlist playlist;
};

// The name of a new folder, and a playlist to move into it.
struct NewFolder {
  std::string name;
  std::optional<std::string> playlist_id;
  bool operator==(const NewFolder&) const = default;
};

struct RenameFolder {
  std::string id;
  std::string name;
  bool operator==(const RenameFolder&) const = default;
};

// The name of the playlist the queue is saved as.
struct SaveQueue {
  std::string name;
  bool operator==(const SaveQueue&) const = default;
};

// The playlist picker: the track to add.
struct PlaylistPicker {
  models::Track track;
};

// The versions dialog's state.
struct VersionPicker {
  models::Track track;
  Loadable<std::vector<models::Track>> versions;
};

// The smart-playlist editor's working copy; `id` names the smart playlist being edited and is
// absent for a new one.
struct SmartEditor {
  models::SmartRules rules;
  std::string name;
  std::optional<std::string> id;
};

struct Dialogs {
  std::optional<NewPlaylist> new_playlist;
  std::optional<RenamePlaylist> rename_playlist;
  std::optional<EditPlaylist> edit_playlist;
  std::optional<DuplicateTrack> duplicate;
  std::optional<DeletePlaylist> delete_playlist;
  std::optional<NewFolder> new_folder;
  std::optional<RenameFolder> rename_folder;
  std::optional<SaveQueue> save_queue;
  std::optional<PlaylistPicker> playlist_picker;
  std::optional<VersionPicker> versions;
  std::optional<SmartEditor> smart_editor;
  // The code typed for a TV and the refusal shown under it.
  std::optional<devices::TvPairing> tv_pairing;
};

}  // namespace app
