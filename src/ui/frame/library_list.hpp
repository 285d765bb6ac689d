#pragma once
// The library list at the foot of the left sidebar: the liked titles, pinned artists, smart
// playlists, folders with their playlists and the remaining playlists, in the account's saved
// order; the row widgets that draw them; and the context menus of the playlist and folder rows.
// Rebuilt every frame from app::App; nothing is kept but the toolkit's hover and popup memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui {

// One playlist as the list shows it.
struct LibraryRow {
  std::string id;
  std::string name;
  std::string subtitle;
  std::vector<std::string> thumbs;  // up to four, at 96 pixels
  std::optional<std::string> cover;
  bool operator==(const LibraryRow&) const = default;
};
// One row per playlist, in the library's order.
std::vector<LibraryRow> library_rows(const std::vector<models::Playlist>& playlists);
// A folder's rows: for each of its ids in order the first row with that id; unknown ids skipped.
std::vector<LibraryRow> folder_rows(const app::PlaylistFolder& folder, const std::vector<LibraryRow>& rows);

// The indices of the entries, keyed as given, in the saved order: entries the order names come
// first in its order (the first occurrence decides), the others follow as built.
std::vector<std::size_t> saved_order(const std::vector<std::string>& keys,
                                     const std::vector<std::string>& order);

// "Dossier • {} playlist{}".
std::string folder_subtitle(std::size_t playlists);

// The frame of one row: its interaction (under the key) and its rectangle.
std::pair<Response, Rect> library_frame(Ui& ui, const app::App& app, std::string_view key, bool active,
                                        bool collapsed);
// The title and subtitle of a row, from x (the thumbnail's right edge), `reserved` kept free at
// the right; the subtitle wrapped over up to `subtitle_lines` lines, the last cut with "…".
void library_texts(Ui& ui, Rect row, std::string_view title, std::string_view subtitle, float x,
                   float reserved, const theme::Palette& pal, bool active, int subtitle_lines = 1);
// A clickable row leading to the page. The cover is a URL, "liked:", "smart:" or none. A row
// whose list failed to load (`failed`: the subtitle says why) carries the warning on its tile
// when collapsed, and shows the whole subtitle in its tooltip.
Response library_item_full(Ui& ui, app::App& app, std::string_view key,
                           const std::optional<std::string>& cover,
                           const std::vector<std::string>& thumbs, std::string_view title,
                           std::string_view subtitle, const app::Page& page, bool collapsed,
                           bool failed = false);
// A playlist's row with its context menu; `folder` is the folder it is shown in.
void playlist_item(Ui& ui, app::App& app, const LibraryRow& row,
                   const std::optional<std::string>& folder, bool collapsed);

// ---- the context menus of the playlist and folder rows

enum class LibraryMenuAction {
  Play, RemoveFromFolder, MoveToFolder, NewFolder, Edit, DeletePlaylist,  // a playlist's
  RenameFolder, DeleteFolder,                                             // a folder's
};
struct LibraryMenuRow {
  LibraryMenuAction action = LibraryMenuAction::Play;
  std::string glyph;
  std::string label;
  bool destructive = false;  // drawn in the error colour
  std::string folder_id;     // MoveToFolder: the target
};
// The playlist menu's rows: shown inside a folder or at the top level, with the folders as they
// are now.
std::vector<LibraryMenuRow> playlist_menu_rows(const std::vector<app::PlaylistFolder>& folders,
                                               const std::string& playlist_id, bool in_folder);
std::vector<LibraryMenuRow> folder_menu_rows();
// Performs a clicked row of the playlist menu, or of the folder menu.
void playlist_menu_act(app::App& app, const std::string& playlist_id, const LibraryMenuRow& row);
void folder_menu_act(app::App& app, const app::PlaylistFolder& folder, const LibraryMenuRow& row);

namespace library_list {

// One sortable entry of the list.
struct Entry {
  enum class Kind : std::uint8_t { Artist, Smart, Folder, Playlist };
  Kind kind = Kind::Playlist;
  std::string key;  // "a:", "s:", "f:" or "p:" and the id
  // Artist and smart playlist: id, name, art URL (artists), track count (smart playlists).
  std::string id, name;
  std::optional<std::string> art;
  std::int64_t count = 0;
  app::PlaylistFolder folder;
  LibraryRow row;
};
// The entries under the filter (everything, or the playlists; the liked titles alone show
// none), sorted by the saved library order.
std::vector<Entry> entries(const app::App& app, const std::vector<LibraryRow>& rows);

// The whole list, drawn into the sidebar's scroll area.
void show(Ui& ui, app::App& app, bool collapsed);

}  // namespace library_list
}  // namespace ui
