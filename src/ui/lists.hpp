#pragma once
// The track-list pages' module. This header holds what the list pages and their neighbours
// draw with:
// - the small widgets: the empty-state block, the pulsing loading skeleton, the round and the
//   large play buttons, the count-and-duration line, the section title and the grid cards;
// - the sort keys: the date a track was added and its duration, and the stable sort of a
//   display order (indices into the list, the tracks never move) by one of them;
// - `rows`, which lays out only the rows of a long list that lie in view.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "service/models.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::lists {

// ---- widgets

// A centred block: the icon (48 pt), the title and the line; an empty icon or title is left out.
void empty(Ui& ui, const app::App& app, std::string_view icon, std::string_view title, std::string_view line);
// The loading placeholder of a list page: the header (a circle with `avatar`, else a square)
// with three bars, then `rows` track rows, pulsing; asks for a frame every 50 ms.
void skeleton(Ui& ui, const theme::Palette& pal, bool avatar, int rows);
// A 40-point circular icon button centred on the point.
Response round_button(Ui& ui, const theme::Palette& pal, std::string_view id, std::string_view icon,
                      Vec2 centre, bool active, std::string_view hover_text);
// The 56-point play or pause button from its top-left corner.
Response play_large(Ui& ui, const theme::Palette& pal, bool playing, Vec2 top_left);
// "{} titres", then " • {} min" or " • {} h {} min" and the suffix once the known durations
// reach a second.
std::string count_meta(const std::vector<models::Track>& tracks, std::string_view suffix);
// A section title of the artist page, with an optional count after it.
void section(Ui& ui, Color title_color, Color count_color, std::string_view title,
             std::optional<std::int64_t> count);
// The background of a grid card; senses clicks.
Response card_base(Ui& ui, const theme::Palette& pal, Rect card, std::string_view id);
// Two centred lines under a card's picture, each cut with an ellipsis.
void card_texts(Ui& ui, Color title_color, Color line_color, std::string_view title, std::string_view line,
                float left, float right, float top);
float texts_h(const Ui& ui);
// The first character in upper case (full mapping), the rest unchanged.
std::string capitalize(std::string_view text);

// ---- sort keys

// `addedAt` of the track's other keys as a number, saturating to 64 bits; 0 when missing, not
// a number (a date text) or not-a-number.
std::int64_t added_key(const models::Track& t);
// The duration in milliseconds, 0 without one.
std::int64_t duration_key(const models::Track& t);

// ---- long lists

// Rows of one height: only those that meet the visible clip are drawn (`row(ui, i)` at the
// cursor, which it must advance by `height`); the others take their space without being laid
// out.
void rows(Ui& ui, std::size_t count, float height, FnRef<void(Ui&, std::size_t)> row);

// ---- the track-list pages

// One entry of a list's sort popup: the mode kept in the preferences and its label.
struct SortOption {
  std::string_view mode, label;
};
// The key naming a page's list for its sort choice and its in-list search: "liked", the
// playlist id, "shared:" and the share code; empty for the lists that are neither sorted nor
// searched.
std::string list_key(const app::Page& page);
std::span<const SortOption> sort_options(const app::Page& page);
// The tracks the page lists; empty while they are not loaded or not found.
const std::vector<models::Track>& tracks_of(const app::App& app, const app::Page& page);
// The display order (indices into tracks_of) after the list search and the stored sort. Computed
// once per change: a frame without one costs a look at the list's revision (a comparison of
// each track's id, title, artist, duration and date with what was seen, for a list without
// one); a change of the list folds and merges only the tracks that changed; a change of the
// search is a scan of the folded texts.
std::shared_ptr<const std::vector<std::uint32_t>> order_of(app::App& app, const app::Page& page,
                                                           const std::string& key);
// The tracks in that order; an index past the list (it shrank since) is skipped.
std::vector<models::Track> ordered(const std::vector<std::uint32_t>& order, const std::vector<models::Track>& tracks);

// The body of a track-list page (liked, playlist, smart, album, artist, mix, top 50, recent,
// discoveries, shared, track radio), with its loading and failure states.
void collection(Ui& ui, app::App& app, const app::Page& page);
// The sort button at the right of the controls row, its popup below it; returns where it is.
Rect sort_button(Ui& ui, app::App& app, const std::string& key, std::span<const SortOption> options, Rect row);
// Its width with the current choice's label.
float sort_button_width(const Ui& ui, const app::App& app, const std::string& key, std::span<const SortOption> options);
enum class PlaylistAction : std::uint8_t { Edit, Share, Unshare, Folder, MakePrivate, MakeVisible, Repair, Delete };
struct PlaylistEntry {
  PlaylistAction action;
  const char* icon;
  const char* label;
};
// The rows of a playlist's menu: all of them for its owner, the folder row for anyone else.
std::vector<PlaylistEntry> playlist_menu_entries(bool owner, bool is_private);
// The entries of a playlist's "Plus d'options" popup, drawn into it.
void playlist_menu(Ui& ui, app::App& app, const std::string& id, const std::string& name,
                   const std::string& description, bool is_private, bool owner);
// The artist page's body once its catalogue page is ready, and the album grid it draws with.
void artist_body(Ui& ui, app::App& app, const std::string& id, const models::ArtistPage& page);
void album_grid(Ui& ui, app::App& app, std::string_view prefix, const std::vector<models::AlbumResult>& albums);

}  // namespace ui::lists
