/*
 * Builds and draws the sidebar's library: the liked titles, then pinned artists, smart playlists,
 * folders and playlists in the saved order. show takes the rows and entries from a cache that
 * built_for renews when a source list's revision or the filter changes, then draws the folders and
 * those other rows that meet the view. Rows and folder headers share library_frame, which gives
 * them their place, click area and background. Menus are first built as plain data and drawn by
 * draw_menu, and a clicked line goes to the matching act function, which changes the app or opens
 * a dialog.
 */
#include "ui/frame/library_list.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

#include "base/applog.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/frame/sidebar.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui {
namespace {

// Size asked of artwork: twice the 48 points of an expanded row's thumbnail.
constexpr std::uint32_t kArtPx = 96;
constexpr const char* kNotLoaded = "Chargement impossible";
constexpr const char* kLoading = "Chargement…";
constexpr const char* kPlaylistsNotLoaded = "Playlists non chargées";
constexpr const char* kPlaylistsRetry = "Nouvel essai dès que le service répond";
constexpr const char* kRetryNow = "Cliquer pour réessayer";

// Square corners give every offset one more physical pixel.
float square_px(const Ui& ui) { return theme::applied().term ? css::hairline(ui) : 0; }

// Null when the playlist is no longer in the library. The pointer leads into the library's own
// list, so it must not be kept past a change to that list.
const models::Playlist* find_playlist(const app::App& app, const std::string& id) {
  for (const auto& p : app.library.playlists)
    if (p.id == id) return &p;
  return nullptr;
}

// The thumbnail square of a row.
Rect thumb_rect(const Ui& ui, Rect row, bool collapsed) {
  if (collapsed) return Rect::from_center_size(row.center(), {44, 44});
  const float e = square_px(ui);
  // 8 + 48 + 8 makes the 64 points of an expanded row. With square corners the row grows by two
  // hairlines and the offset by one, so the thumbnail stays centred in height.
  return Rect::from_min_size(row.min + Vec2(8 + e, 8 + e), {48, 48});
}

LibraryMenuRow menu_row(LibraryMenuAction action, const char* glyph, std::string label,
                       bool destructive = false, std::string folder_id = {}) {
  LibraryMenuRow r;
  r.action = action;
  r.glyph = glyph;
  r.label = std::move(label);
  r.destructive = destructive;
  r.folder_id = std::move(folder_id);
  return r;
}

// Draws the lines of a context menu and stops at the first one clicked: the action runs, the popup
// closes, and the lines below are not drawn in that frame.
void draw_menu(Ui& ui, const theme::Palette& pal, const std::vector<LibraryMenuRow>& rows,
               const std::function<void(const LibraryMenuRow&)>& act) {
  for (const auto& row : rows) {
    if (css::menu_row(ui, pal, row.glyph, row.label, 12, 10, 212,
                      row.destructive ? pal.error : pal.text_secondary)) {
      act(row);
      ui.ctx().close_popup();
      return;
    }
  }
}

// Draws a folder's header and, when it is open, its playlists below. The open state is read once
// at the top, so a click on the header changes what is drawn from a later frame, not halfway
// through this one.
void folder_item(Ui& ui, app::App& app, const app::PlaylistFolder& folder,
                 const std::vector<LibraryRow>& all, bool collapsed) {
  const theme::Palette& pal = app.appearance.palette;
  const std::vector<LibraryRow> rows = folder_rows(folder, all);
  const bool open = !folder.collapsed;
  auto [resp, r] = library_frame(ui, app, "f:" + folder.id, false, collapsed);
  const std::string glyph = open ? icon::folder_open : icon::folder;
  const Rect sq = collapsed ? Rect::from_center_size(r.center(), {44, 44})
                            : Rect::from_min_size(r.min + Vec2(8, 8), {48, 48});
  ui.painter().rect_filled(sq, kit::corner(kit::kCorner), kit::mix(pal.primary, pal.surface, 0.14f));
  css::icon(ui, glyph, pal.accent_text, sq.center().x, sq.center().y, 20);
  if (!collapsed) {
    library_texts(ui, r, folder.name, folder_subtitle(rows.size()), sq.max.x, 24, pal, false);
    css::icon(ui, open ? icon::chevron_down : icon::chevron_right, pal.text_secondary, r.max.x - 14,
              r.center().y, 12);
  }
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  if (resp.clicked) app.toggle_folder_collapsed(folder.id);
  css::context_menu(ui, resp, pal, [&](Ui& m) {
    draw_menu(m, pal, folder_menu_rows(), [&](const LibraryMenuRow& row) { folder_menu_act(app, folder, row); });
  });
  if (!open) return;

  // The folder's playlists, indented beside a guide line.
  const float px = css::hairline(ui);
  // The expanded tile's centre lies 8 + 8 + 24 = 40 points in: the row's inset, the tile's offset
  // and half its width. With a hairline of 1, 39 + 1 hangs the guide line right under it. The
  // collapsed strip has no room to indent.
  const float indent = collapsed ? 0 : 39 + px;
  const Vec2 top(ui.cursor().x + indent, ui.cursor().y);
  // The height of the contents is not known yet, so the child gets all the room down to the
  // parent's bottom; what it really used is read from its cursor afterwards.
  Ui inner = ui.child(Rect(top, {ui.max_rect().max.x, ui.max_rect().max.y}), "folder-" + folder.id);
  inner.set_spacing(0);
  // Also true of a folder whose ids all name playlists that have no row, since folder_rows drops
  // those.
  if (rows.empty()) {
    const FontId f = FontId::proportional(12);
    const Rect line = css::row(inner, 12 + css::line_h(inner, f));
    css::text_mid(inner, f, pal.text_secondary, "Glissez une playlist ici", line.min.x + 16,
                  line.center().y, line.max.x - line.min.x - 16);
  }
  for (const auto& row : rows) playlist_item(inner, app, row, folder.id, collapsed);
  const float bottom = inner.cursor().y;
  // The line starts 2 points below the header, so contents no taller than that would turn its
  // rectangle upside down.
  if (bottom > top.y + 2)
    ui.painter().rect_filled(Rect({top.x, top.y + 2}, {top.x + px, bottom}), 0,
                             pal.text_secondary.faded(0.22f));
  // Drawing in the child does not move the parent's cursor; without this the next entry would be
  // drawn over the folder's playlists.
  ui.add_space(bottom - top.y);
}

}  // namespace

// Prepares what a playlist's row shows, in the library's order. Subtitles and thumbnails are
// worked out here, once per rebuild of the cache, rather than on each frame.
std::vector<LibraryRow> library_rows(const std::vector<models::Playlist>& playlists) {
  std::vector<LibraryRow> rows;
  rows.reserve(playlists.size());
  for (const auto& p : playlists) {
    LibraryRow r{p.id, p.name, playlist_subtitle(p), playlist_thumbs(p.tracks, kArtPx), std::nullopt};
    if (p.cover) r.cover = models::sized_art(*p.cover, kArtPx);
    rows.push_back(std::move(r));
  }
  return rows;
}

// The folder's playlists in the folder's own order, as copies. An id without a row is passed over,
// so the count in the folder's subtitle covers the playlists that can be shown, not the ids
// stored.
std::vector<LibraryRow> folder_rows(const app::PlaylistFolder& folder, const std::vector<LibraryRow>& rows) {
  std::vector<LibraryRow> out;
  for (const auto& id : folder.playlistIds) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const LibraryRow& r) { return r.id == id; });
    if (it != rows.end()) out.push_back(*it);
  }
  return out;
}

// Returns the indices of keys in the order to show them. A saved key ranks by its place in order;
// an unknown one ranks order.size() + i, after all the saved ones and in its original sequence.
// Keys a, b, c with the order c, a get the ranks 1, 3, 0, which gives the indices 2, 0, 1. Saved
// keys that no longer exist have no effect.
std::vector<std::size_t> saved_order(const std::vector<std::string>& keys,
                                     const std::vector<std::string>& order) {
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // position key, index
  ranked.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto it = std::find(order.begin(), order.end(), keys[i]);
    ranked.emplace_back(it != order.end() ? static_cast<std::size_t>(it - order.begin()) : order.size() + i, i);
  }
  // Equal keys get equal ranks when they are in the saved order; the stable sort then keeps them
  // in the sequence they came in.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> out;
  out.reserve(ranked.size());
  for (const auto& [_, i] : ranked) out.push_back(i);
  return out;
}

// French takes the plural from two on: "0 playlist", "1 playlist", "2 playlists".
std::string folder_subtitle(std::size_t playlists) {
  return applog::fill("Dossier • {} playlist{}", {std::to_string(playlists), playlists >= 2 ? "s" : ""});
}

// Takes a full-width row from the layout, makes it clickable and paints its background. Returns
// the response with the inset rectangle, which callers use to place the thumbnail and texts.
std::pair<Response, Rect> library_frame(Ui& ui, const app::App& app, std::string_view key, bool active,
                                        bool collapsed) {
  const theme::Palette& pal = app.appearance.palette;
  // show computes the same height to work out which rows are in view. Change both together, or the
  // rows skipped and the rows drawn no longer line up.
  const float h = (collapsed ? 56 : 64) + 2 * square_px(ui);
  const float inset = collapsed ? 0 : 8;
  const Rect full = ui.allocate_space({ui.available_width(), h});
  const Rect r({full.min.x + inset, full.min.y}, {full.max.x - inset, full.max.y});
  // The key alone tells rows apart for interaction, so it must be unique within the list; hence
  // the prefixes "a:", "s:", "f:" and "p:".
  Response resp = ui.interact(r, ui.id().with("library-row").with(key), Sense::Click);
  const std::uint8_t rad = kit::corner(kit::kCorner);
  // The order of the tests matters: in the terminal theme hovering shows even on the active row,
  // while in the others the active row keeps its own shade under the pointer.
  if (pal.term && resp.hovered) {
    css::fill(ui, r, rad, pal.surface);
    css::border(ui, r, rad, pal.accent_text);
  } else if (active) {
    css::fill(ui, r, rad, pal.surface_hover.faded(0.7f));
  } else if (resp.hovered) {
    css::fill(ui, r, rad, pal.surface_hover);
  }
  return {resp, r};
}

// Places title and subtitle as one block centred on the row. x is the right edge of the thumbnail,
// and reserved is room kept free on the right, such as the 24 points for a folder's chevron.
void library_texts(Ui& ui, Rect row, std::string_view title, std::string_view subtitle, float x,
                   float reserved, const theme::Palette& pal, bool active, int subtitle_lines) {
  const FontId tf = kit::medium(15), sf = FontId::proportional(13);
  const float left = x + 12;
  const float max_w = row.max.x - 8 - reserved - square_px(ui) - left;
  const float th = css::line_h(ui, tf), sh = css::line_h(ui, sf);
  // Only a subtitle that may wrap is measured: every other row takes one line, as it always has.
  const float sub_h = subtitle_lines <= 1
                          ? sh
                          : css::paragraph(ui, sf, pal.text_secondary, subtitle, subtitle_lines, 0, 0, max_w, sh, false);
  // With line heights of 20 and 16 and a one-line subtitle, the block is 20 + 2 + 16 = 38 tall and
  // starts 19 above the row's centre.
  const float top = row.center().y - (th + 2 + sub_h) / 2;
  const Color tc = active ? pal.accent_text : pal.text;
  css::put(ui, tf, css::galley(ui, title, tf, tc, 0, max_w), tc, left, top, th);
  if (subtitle_lines <= 1)
    css::put(ui, sf, css::galley(ui, subtitle, sf, pal.text_secondary, 0, max_w), pal.text_secondary, left,
             top + th + 2, sh);
  else
    css::paragraph(ui, sf, pal.text_secondary, subtitle, subtitle_lines, left, top + th + 2, max_w, sh, true);
}

// Draws one complete row that opens page when clicked, and marks it active when that page is the
// current one. The response is returned so that the caller can attach more to the row, as
// playlist_item does with its menu.
Response library_item_full(Ui& ui, app::App& app, std::string_view key,
                           const std::optional<std::string>& cover,
                           const std::vector<std::string>& thumbs, std::string_view title,
                           std::string_view subtitle, const app::Page& page, bool collapsed, bool failed) {
  const theme::Palette& pal = app.appearance.palette;
  const bool active = app.navigation.page == page;
  auto [resp, r] = library_frame(ui, app, key, active, collapsed);
  const Rect sq = thumb_rect(ui, r, collapsed);
  const widgets::Radius rad(kit::corner(kit::kCorner));
  const Color white = Color::rgb(255, 255, 255);
  // "liked:" and "smart:" are markers passed in place of artwork: they select a gradient with an
  // icon and never reach the cover painter.
  if (cover && *cover == "liked:") {
    widgets::paint_gradient_rounded(ui, sq, rad, pal.liked_gradient.first, pal.liked_gradient.second);
    css::icon(ui, icon::heart, white, sq.center().x, sq.center().y, 20);
  } else if (cover && *cover == "smart:") {
    widgets::paint_gradient_rounded(ui, sq, rad, pal.primary, Color::hex(0x7B3FE4));
    css::icon(ui, icon::wand_magic_sparkles, white, sq.center().x, sq.center().y, 16);
  } else {
    widgets::paint_playlist_cover_corners(ui, app, cover, thumbs, sq, rad);  // kept at the size drawn
  }
  if (failed && collapsed) {
    // The strip has no room for the subtitle that says the load failed: the tile carries the
    // warning, on a disc of the strip's ground so that it reads over any cover.
    const Vec2 at = sq.max - Vec2(4, 4);
    ui.painter().circle_filled(at, 10, pal.bg_elevated);
    widgets::failure_mark(ui, pal, at - Vec2(0, 1), 12);
  }
  if (collapsed) {
    ui.tooltip(resp, failed ? applog::fill("{}\n{}", {std::string(title), std::string(subtitle)}) : std::string(title));
  } else {
    // A failure's subtitle holds the error's words: two lines, and the whole of it on hover.
    library_texts(ui, r, title, subtitle, sq.max.x, 0, pal, active, failed ? 2 : 1);
    if (failed) ui.tooltip(resp, subtitle);
  }
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  if (resp.clicked) app.navigate(page);
  return resp;
}

// Draws a playlist's row with its context menu, either at the top level or inside a folder; folder
// holds that folder's id.
void playlist_item(Ui& ui, app::App& app, const LibraryRow& row,
                   const std::optional<std::string>& folder, bool collapsed) {
  // The folder is part of the key, so a playlist held by two folders gives two rows that react
  // separately: "f:A/p:X" and "f:B/p:X", against "p:X" at the top level.
  const std::string key = (folder ? "f:" + *folder + "/" : std::string()) + "p:" + row.id;
  Response resp = library_item_full(ui, app, key, row.cover, row.thumbs, row.name, row.subtitle,
                                    app::Page::playlist(row.id), collapsed);
  css::context_menu(ui, resp, app.appearance.palette, [&](Ui& m) {
    // The folders as they are when the menu is drawn.
    draw_menu(m, app.appearance.palette, playlist_menu_rows(app.library.folders, row.id, folder.has_value()),
              [&](const LibraryMenuRow& r) { playlist_menu_act(app, row.id, r); });
  });
}

// The lines of a playlist's menu. in_folder tells where the row was drawn, not whether some folder
// holds the playlist, and it decides whether removal is offered.
std::vector<LibraryMenuRow> playlist_menu_rows(const std::vector<app::PlaylistFolder>& folders,
                                               const std::string& playlist_id, bool in_folder) {
  using A = LibraryMenuAction;
  std::vector<LibraryMenuRow> rows{menu_row(A::Play, icon::play, "Lire")};
  if (in_folder) rows.push_back(menu_row(A::RemoveFromFolder, icon::xmark, "Retirer du dossier"));
  for (const auto& f : folders) {
    // A folder that already holds the playlist is no target. Each of the others gets a line of its
    // own that carries its id, which playlist_menu_act reads back.
    if (std::find(f.playlistIds.begin(), f.playlistIds.end(), playlist_id) != f.playlistIds.end()) continue;
    rows.push_back(menu_row(A::MoveToFolder, icon::folder, applog::fill("Ranger dans « {} »", {f.name}), false, f.id));
  }
  rows.push_back(menu_row(A::NewFolder, icon::folder_plus, "Nouveau dossier…"));
  rows.push_back(menu_row(A::Edit, icon::pen, "Modifier"));
  rows.push_back(menu_row(A::DeletePlaylist, icon::trash, "Supprimer la playlist", true));
  return rows;
}

std::vector<LibraryMenuRow> folder_menu_rows() {
  using A = LibraryMenuAction;
  return {menu_row(A::RenameFolder, icon::pen, "Renommer le dossier"),
          menu_row(A::DeleteFolder, icon::trash, "Supprimer le dossier", true)};
}

// Carries out a clicked menu line. The playlist is looked up again by its id, and playing, editing
// and deleting do nothing if it is gone; the folder moves need only the id.
void playlist_menu_act(app::App& app, const std::string& playlist_id, const LibraryMenuRow& row) {
  using A = LibraryMenuAction;
  const models::Playlist* p = find_playlist(app, playlist_id);
  switch (row.action) {
    case A::Play:
      if (p) app.play_list(p->tracks, 0);
      break;
    case A::RemoveFromFolder:
      app.move_to_folder(playlist_id, std::nullopt);
      break;
    case A::MoveToFolder:
      app.move_to_folder(playlist_id, row.folder_id);
      break;
    case A::NewFolder:
      // The dialog's state takes the playlist's id along, so the link to the row the menu was
      // opened on is not lost.
      app.dialogs.new_folder = app::NewFolder{{}, playlist_id};
      break;
    case A::Edit:
      if (p) app.dialogs.edit_playlist = app::EditPlaylist{p->id, p->name, p->description};
      break;
    case A::DeletePlaylist:
      if (p) app.dialogs.delete_playlist = app::DeletePlaylist{*p};
      break;
    // These two belong to folder_menu_act and are not in a playlist's menu; they are listed so
    // that the switch names every action.
    case A::RenameFolder:
    case A::DeleteFolder:
      break;
  }
}

// Renaming opens a dialog filled with the present name, whereas deleting is asked of the app at
// once, with no dialog opened here.
void folder_menu_act(app::App& app, const app::PlaylistFolder& folder, const LibraryMenuRow& row) {
  if (row.action == LibraryMenuAction::RenameFolder)
    app.dialogs.rename_folder = app::RenameFolder{folder.id, folder.name};
  else if (row.action == LibraryMenuAction::DeleteFolder)
    app.delete_folder(folder.id);
}

namespace library_list {
namespace {
Entry entry(Entry::Kind kind, std::string key) {
  Entry e;
  e.kind = kind;
  e.key = std::move(key);
  return e;
}
}  // namespace

// Lists what stands below the liked row. The liked filter gives nothing, "All" gives every kind,
// and any other filter leaves out artists and smart playlists. The entries are built kind by kind
// and then put in the saved order, so the kinds can end up mixed.
std::vector<Entry> entries(const app::App& app, const std::vector<LibraryRow>& rows) {
  std::vector<Entry> built;
  if (app.chrome.library_filter == app::LibraryFilter::Liked) return built;
  using K = Entry::Kind;
  if (app.chrome.library_filter == app::LibraryFilter::All) {
    for (const auto& a : app.library.pinned_artists) {
      // The prefixed key is what the saved order is compared with. With another prefix, entries
      // already ordered would count as unknown and fall to the end.
      Entry e = entry(K::Artist, "a:" + a.artistId);
      e.id = a.artistId;
      e.name = a.name;
      if (a.thumbnail) e.art = models::sized_art(*a.thumbnail, kArtPx);
      built.push_back(std::move(e));
    }
    for (const auto& s : app.library.smart_playlists) {
      Entry e = entry(K::Smart, "s:" + s.id);
      e.id = s.id;
      e.name = s.name;
      e.count = s.trackCount;
      built.push_back(std::move(e));
    }
  }
  // Pointers to the ids inside the folders, which spares copying them; they hold because nothing
  // here changes the folders.
  std::vector<const std::string*> held;
  for (const auto& f : app.library.folders) {
    Entry e = entry(K::Folder, "f:" + f.id);
    e.folder = f;
    built.push_back(std::move(e));
    for (const auto& id : f.playlistIds) held.push_back(&id);
  }
  for (const auto& r : rows) {
    // A playlist held by a folder is shown there and not a second time at the top level.
    if (std::any_of(held.begin(), held.end(), [&](const std::string* id) { return *id == r.id; })) continue;
    Entry e = entry(K::Playlist, "p:" + r.id);
    e.row = r;
    built.push_back(std::move(e));
  }
  std::vector<std::string> keys;
  keys.reserve(built.size());
  for (const auto& e : built) keys.push_back(e.key);
  std::vector<Entry> out;
  out.reserve(built.size());
  // Moving out is sound because saved_order returns each index exactly once.
  for (std::size_t i : saved_order(keys, app.account_settings.library_order)) out.push_back(std::move(built[i]));
  return out;
}

namespace {

// The rows and entries of the last frame, kept while the lists they are built from keep their
// revisions: a frame of a long library then costs what a frame of a short one does.
struct Built {
  // One revision for each list that the rows and entries are built from. A new source must be
  // added here and in built_for, or its changes would not show until another list changed.
  std::array<std::uint64_t, 5> revisions{};
  std::optional<app::LibraryFilter> filter;  // none before the first frame
  std::vector<LibraryRow> rows;
  std::vector<Entry> entries;
  // Consecutive entries of one height (everything but folders), as [begin, end) ranges, and the
  // folders alone: the rows out of view are passed over by arithmetic, not one by one.
  struct Run {
    std::size_t begin, end;
    bool folder;
  };
  // Two playlists, a folder and a playlist give the runs [0, 2), [2, 3) and [3, 4), the middle one
  // a folder. A folder has a run to itself because its height depends on its contents.
  std::vector<Run> runs;
};

// Returns the one cache of the process, renewed first if it is out of date. A later call may
// replace the rows and entries, so show calls it once and uses that reference for the whole frame,
// even if a click changes the library meanwhile.
const Built& built_for(const app::App& app) {
  static Built b;
  const std::array<std::uint64_t, 5> revisions{app.library.playlists.revision(), app.library.folders.revision(),
                                               app.library.smart_playlists.revision(), app.library.pinned_artists.revision(),
                                               app.account_settings.library_order.revision()};
  // The filter starts out empty and so differs from any real one: the first call builds even when
  // all the revisions are still zero.
  if (b.revisions != revisions || b.filter != app.chrome.library_filter) {
    b.revisions = revisions;
    b.filter = app.chrome.library_filter;
    b.rows = library_rows(app.library.playlists);
    // The rows must be renewed first, since the playlist entries take their contents from them.
    b.entries = entries(app, b.rows);
    b.runs.clear();
    for (std::size_t i = 0; i < b.entries.size(); ++i) {
      const bool folder = b.entries[i].kind == Entry::Kind::Folder;
      // A plain entry extends the last run unless that run is a folder; a folder, or the first
      // entry after one, opens a new run.
      if (!folder && !b.runs.empty() && !b.runs.back().folder)  // runs are contiguous
        ++b.runs.back().end;
      else
        b.runs.push_back({i, i + 1, folder});
    }
  }
  return b;
}

}  // namespace

// Draws the list from top to bottom: the playlists' state in the collapsed strip, the liked row,
// the entries, and in the expanded sidebar the playlists' state at the end. Positions follow from
// the cursor, so these steps cannot be reordered without moving what they draw.
void show(Ui& ui, app::App& app, bool collapsed) {
  ui.set_spacing(0);
  ui.add_space(4);
  const Built& built = built_for(app);
  const std::vector<LibraryRow>& rows = built.rows;
  // A load that failed or has not answered is not an empty list: its rows say so until it has.
  const std::string* playlists_failure =
      app.library.playlists.empty() ? app.loads.failure(app::SignedInLoad::Playlists) : nullptr;
  const std::string playlists_failed =
      playlists_failure ? applog::fill("{} : {}", {kPlaylistsNotLoaded, *playlists_failure}) : std::string();
  // Like the failure above, waiting counts only while there are no playlists: once some are there,
  // they are shown without a notice.
  const bool playlists_waiting = app.library.playlists.empty() && app.loads.waiting(app::SignedInLoad::Playlists);
  // The strip tells the playlists' state first: a short window's strip shows little more than
  // one row.
  if (collapsed && app.chrome.library_filter != app::LibraryFilter::Liked) {
    if (playlists_failure) {
      // No room for the words: the warning takes a row, the words its tooltip, and a click asks
      // at once rather than at the next try.
      auto [resp, r] = library_frame(ui, app, "playlists-failed", false, true);
      widgets::failure_mark(ui, app.appearance.palette, r.center(), 20);
      ui.tooltip(resp, applog::fill("{}\n{}", {playlists_failed, kRetryNow}));
      if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
      if (resp.clicked) app.load_playlists();
    } else if (playlists_waiting) {
      kit::spinner_row(ui, 20, app.appearance.palette.text_secondary);
      ui.add_space(8);
    }
  }
  if (app.chrome.library_filter != app::LibraryFilter::Playlists) {
    std::string sub = applog::fill("Playlist • {} titres", {std::to_string(app.library.liked.size())});
    // A failure is reported only while no liked title is there; otherwise the row keeps its count.
    const std::string* liked_failure = app.library.liked.empty() ? app.loads.failure(app::SignedInLoad::Liked) : nullptr;
    if (liked_failure)
      sub = applog::fill("{} : {}", {kNotLoaded, *liked_failure});
    else if (app.library.liked.empty() && app.loads.waiting(app::SignedInLoad::Liked))
      sub = kLoading;
    library_item_full(ui, app, "liked", std::string("liked:"), {}, "Titres likés", sub,
                      app::Page(app::Page::Kind::Liked), collapsed, liked_failure != nullptr);
    // Under this filter the liked row is the whole list, so the entries and the notices about
    // playlists are left out.
    if (app.chrome.library_filter == app::LibraryFilter::Liked) {
      ui.add_space(4);
      return;
    }
  }
  // Only the rows in view are drawn; the others keep their place, so a list of thousands costs a
  // frame what a list of ten does and its covers out of view are never asked for.
  const float row_h = (collapsed ? 56 : 64) + 2 * square_px(ui);
  const Rect view = ui.clip_rect();
  // Rows out of view are passed over by position, and a run of them takes its room in one go.
  float skipped = 0;
  // Turns the height passed over so far into real room. It has to run before anything is drawn,
  // because a row is placed at the cursor, which knows nothing of skipped until then.
  auto take_skipped = [&] {
    if (skipped > 0) ui.allocate_space({ui.available_width(), skipped});
    skipped = 0;
  };
  auto draw = [&](const Entry& e) {
    switch (e.kind) {
      case Entry::Kind::Artist:
        library_item_full(ui, app, e.key, e.art, {}, e.name, "Artiste", app::Page::artist(e.id), collapsed);
        break;
      case Entry::Kind::Smart:
        library_item_full(ui, app, e.key, std::string("smart:"), {}, e.name,
                          applog::fill("Intelligente • {} titres", {std::to_string(e.count)}),
                          app::Page::smart(e.id), collapsed);
        break;
      case Entry::Kind::Folder:
        folder_item(ui, app, e.folder, rows, collapsed);
        break;
      case Entry::Kind::Playlist:
        playlist_item(ui, app, e.row, std::nullopt, collapsed);
        break;
    }
  };
  for (const Built::Run& run : built.runs) {
    if (run.folder) {
      // A folder's height is not known beforehand, so it is drawn whether or not it is in view,
      // and the room above it must be taken first.
      take_skipped();
      draw(built.entries[run.begin]);
      continue;
    }
    // Row k of the run spans [y0 + k·h, y0 + (k+1)·h]; it is drawn when that meets the view.
    const float y0 = ui.cursor().y + skipped;
    const std::size_t n = run.end - run.begin;
    // Number of whole rows above the view. With rows of 64 and the view starting 150 below y0,
    // floor(150 / 64) = 2: rows 0 and 1 end at 128 and are skipped, and row 2 is the first one
    // drawn.
    const float above = std::floor((view.min.y - y0) / row_h);
    const std::size_t first = above > 0 ? std::min(n, static_cast<std::size_t>(above)) : 0;
    // One past the last row that meets the view. If its bottom is 400 below y0, floor(400 / 64) +
    // 1 = 7, so the last row drawn is row 6, which spans 384 to 448.
    const float below = std::floor((view.max.y - y0) / row_h) + 1;
    // A negative float must not be converted to an unsigned type, hence the tests before both
    // casts. The clamp keeps last between first and n: a run wholly above the view gives n and n,
    // one wholly below it gives 0 and 0, and neither draws a row.
    const std::size_t last = below > 0 ? std::clamp(static_cast<std::size_t>(below), first, n) : first;
    skipped += static_cast<float>(first) * row_h;
    take_skipped();
    for (std::size_t k = first; k < last; ++k) draw(built.entries[run.begin + k]);
    // The rows below the view are only added up here; their room is taken at the next folder or
    // after the loop, so the list keeps its full height for scrolling.
    skipped += static_cast<float>(n - last) * row_h;
  }
  take_skipped();
  if (!collapsed && playlists_failure) {
    const theme::Palette& pal = app.appearance.palette;
    const FontId f = FontId::proportional(13);
    // The error's own words after the colon, as the liked row gives them: they may carry their
    // own parentheses ("Serveur injoignable (…)"), so they are not put inside another pair.
    const std::string& text = playlists_failed;
    const float w = ui.available_width() - 32, lh = css::line_h(ui, f);
    // Both paragraphs are measured first, with false as the last argument, because the room must
    // be allocated before the text is painted into it. Heights of 32 and 16 give 32 + 16 + 16 =
    // 64, which leaves 8 points above and below.
    const float h = css::paragraph(ui, f, pal.text_secondary, text, 4, 0, 0, w, lh, false);
    const float hr = css::paragraph(ui, f, pal.text_secondary, kPlaylistsRetry, 2, 0, 0, w, lh, false);
    const Rect r = ui.allocate_space({ui.available_width(), h + hr + 16});
    css::paragraph(ui, f, pal.text_secondary, text, 4, r.min.x + 16, r.min.y + 8, w, lh, true);
    css::paragraph(ui, f, pal.text_secondary, kPlaylistsRetry, 2, r.min.x + 16, r.min.y + 8 + h, w, lh, true);
  } else if (!collapsed && playlists_waiting) {
    ui.add_space(12);
    kit::spinner_row(ui, 20, app.appearance.palette.text_secondary);
    ui.add_space(12);
  }
  ui.add_space(4);
}

}  // namespace library_list
}  // namespace ui
