#pragma once
// The shared widgets the views draw with besides the kit of ui::css: empty states, spinners,
// section titles, icon buttons, pills, filter chips, sliders, the solid scroll bars, the French
// number format, covers and cards, the track row with its menu, and shelves of cards. Free functions on the UI thread; they read the palette and
// keep nothing but the toolkit's per-widget memory.
#include <cstdint>
#include <functional>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "app/loads.hpp"
#include "app/msg.hpp"
#include "base/revised.hpp"
#include "service/models.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/gui.hpp"

namespace app {
struct App;
struct Mood;
}

namespace ui {

// The digits of n grouped by three with U+202F, "-" in front when negative.
std::string group_thousands(std::int64_t n);

namespace widgets {

std::string fr_num(std::int64_t n);

// One hairline while the terminal look is on, else 0.
float square_hairline(const Ui& ui);

// What a view shows in place of data it does not show: the data on its way, a failure, or an
// answer with nothing in it. A view draws one of these, never an empty list's text, for data
// that has not arrived.
enum class NoticeKind { Loading, Failed, Empty };
struct Notice {
  NoticeKind kind = NoticeKind::Empty;
  std::string_view icon = {};   // an empty notice's glyph (may be empty); a failure has the warning
  std::string_view title = {};  // may be empty
  std::string_view line = {};   // the message: for a failure, the error's own words
  std::string_view retry = {};  // a failure's button label; empty: no button
  bool compact = false;    // one line (a panel, a list of a page) instead of a page's block
  bool label = false;      // an empty list's plain label: 40 points down, the line at 15 points
};
// Draws the notice full width; true on the frame its retry button is clicked. A compact
// notice puts its title before its message on the one line.
bool notice(Ui& ui, const theme::Palette& pal, const Notice& n);
// A failure's warning glyph alone, in the error colour, where no words fit (a collapsed strip).
void failure_mark(Ui& ui, const theme::Palette& pal, Vec2 centre, float size);
// The least height a one-line (compact) notice takes at this width: a box that keeps it in view.
float line_notice_height(const Ui& ui, const Notice& n, float width);
// Shorthands: an empty list's label, a page's spinner block with a message, and a failure with
// its retry button.
void empty_state(Ui& ui, const app::App& app, std::string_view text);
inline void loading_notice(Ui& ui, const theme::Palette& pal, std::string_view line, bool compact = false) {
  notice(ui, pal, {.kind = NoticeKind::Loading, .line = line, .compact = compact});
}
inline bool failed_notice(Ui& ui, const theme::Palette& pal, std::string_view title, std::string_view message,
                          bool retry = true, bool compact = false) {
  return notice(ui, pal, {.kind = NoticeKind::Failed, .title = title, .line = message,
                          .retry = retry ? "Réessayer" : "", .compact = compact});
}
// What stands in for a signed-in load's data while none has come: the failure in its own words
// with the retry button, else the spinner with `loading` while it is asked and not answered.
// False otherwise (the caller draws its data or its empty text); `retry` is set on the frame the
// button is clicked.
bool unanswered(Ui& ui, const theme::Palette& pal, const app::SignedInLoads& loads, app::SignedInLoad kind,
                std::string_view loading, bool& retry, bool compact = true);
// The same for a load of a card of its own: drawn until it is ready.
template <class T>
bool unsettled(Ui& ui, const theme::Palette& pal, const app::Loadable<T>& load, std::string_view loading, bool& retry,
               bool compact = true) {
  if (const std::string* failure = load.failure()) {
    retry = failed_notice(ui, pal, "", *failure, true, compact);
    return true;
  }
  if (load.is_ready()) return false;
  loading_notice(ui, pal, loading, compact);
  return true;
}
// The pulse factor of the skeletons drawn where data is on its way, at UI time t: 0.55 + 0.25 sin 3t;
// and their colour now, the surface scaled by it.
float skeleton_pulse(double t);
Color skeleton_tone(Ui& ui, const theme::Palette& pal);
// Placeholders of `shelves` home shelves, each a heading and a row of cards as wide as the
// area, in the place of the shelves until their feed comes.
void shelf_skeleton(Ui& ui, const theme::Palette& pal, int shelves);
Response section_title(Ui& ui, const app::App& app, std::string_view text);

// Each channel (alpha included) × 2.2, rounded, at most 255: the hover colour of icon buttons.
Color brighten(Color c);
Response icon_button(Ui& ui, std::string_view glyph, Color color, std::string_view tooltip, float size);

// Labels drawn as kit buttons; they sense the pointer only and are never clicked.
Response pill(Ui& ui, const app::App& app, std::string_view label, bool big);
Response pill_icon(Ui& ui, const app::App& app, std::string_view icon, std::string_view label, bool active);

Vec2 chip_size(const Ui& ui, std::string_view text);
Response chip_at(Ui& ui, const theme::Palette& pal, Rect rect, std::string_view text, bool selected);

struct SliderResult {
  std::optional<float> value;  // the new value, when the pointer set one this frame
  bool released = false;       // the drag ended or the widget was clicked this frame
  Response response;
};
SliderResult slim_slider(Ui& ui, const app::App& app, float value, float width);
SliderResult slider_at(Ui& ui, const app::App& app, Rect rect, std::string_view id, float value, bool seek);

// Scroll bars of ui and its children: solid, beside the content, in the palette's colours.
void solid_scroll(Ui& ui, const theme::Palette& pal);

// ---- Covers and cards ---------------------------------------------------------------------

// Four corner radii: top-left, top-right, bottom-left, bottom-right.
struct Radius {
  std::uint8_t nw = 0, ne = 0, sw = 0, se = 0;
  constexpr Radius() = default;
  constexpr Radius(std::uint8_t all) : nw(all), ne(all), sw(all), se(all) {}
  constexpr Radius(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) : nw(a), ne(b), sw(c), se(d) {}
  CornerRadius corners() const { return CornerRadius(nw, ne, sw, se); }
  bool operator==(const Radius&) const = default;
};

// The texture coordinates that show a texture of this pixel size as a square: the centred
// square of an image wider than 1.05 × its height, else all of it.
Rect square_crop(Vec2 texture_size);
// The centred square of any texture that is not square: cropped across when wide, up and down
// when tall.
Rect centre_square(Vec2 texture_size);

// A generated mood cover: "mood:" + name [+ ":" + icon key].
struct MoodCover {
  std::string name, icon;
};
std::optional<MoodCover> parse_mood(std::string_view cover);
// The mood's gradient colours and glyph.
std::pair<Color, Color> mood_colors(std::string_view name);
std::string mood_glyph(std::string_view icon_key);

// The texture the image cache holds for the key (absent while it loads). `side` is the side in
// points of the square it is drawn over, so that the cache keeps it at that size (0: whole);
// a rectangle gives its longer side.
TextureHandle cover_texture(const Ui& ui, const app::App& app, const std::string& key, float side = 0);
TextureHandle cover_texture(const Ui& ui, const app::App& app, std::string_view key, float side = 0);
TextureHandle cover_texture(const Ui& ui, const app::App& app, std::string_view key, Rect r);

// The triangle fan of a rounded rectangle with a 45° gradient, first colour at the top-left.
Mesh gradient_mesh(Rect r, Radius radius, Color from, Color to);
void paint_gradient_rounded(Ui& ui, Rect r, Radius radius, Color from, Color to);
void paint_cover_radius(Ui& ui, const app::App& app, const std::optional<std::string>& cover,
                        Rect r, Radius radius);
// The same for an address that may be absent (null), without copying it.
void paint_cover_radius(Ui& ui, const app::App& app, const std::string* cover, Rect r, Radius radius);
void paint_cover_tile(Ui& ui, const app::App& app, std::string_view url, Rect r, Radius radius);
void paint_playlist_cover_corners(Ui& ui, const app::App& app, const std::optional<std::string>& cover,
                                  const std::vector<std::string>& mosaic, Rect r, Radius radius);
// A click-sensing square cover at the layout's cursor.
Response cover(Ui& ui, const app::App& app, const std::optional<std::string>& cover, bool round, float size);

// The height a card needs for its own content.
float card_height(const Ui& ui, float width, std::string_view subtitle);
// The height the cards of one layout take: the tallest of the previous frame (the record under
// the layout's id with "card-row-h"); asks for another frame when the row grew.
float card_row_height(Ui& ui, float own);

struct CardResult {
  Response response;
  bool play = false;  // the card's play button was clicked this frame
};
CardResult card_cover(Ui& ui, const app::App& app, const std::optional<std::string>& cover,
                      const std::vector<std::string>& mosaic, std::string_view title,
                      std::string_view subtitle, bool round, float width);
// The same card at a height its caller already knows (a shelf knows its tallest card).
CardResult card_at(Ui& ui, const app::App& app, const std::optional<std::string>& cover,
                   const std::vector<std::string>& mosaic, std::string_view title,
                   std::string_view subtitle, bool round, float width, float height);

// ---- Track row and track menu ---------------------------------------------------------------

struct TrackRowOpts {
  std::optional<std::uint64_t> number;  // the position shown in the first column
  bool show_cover = true;
  bool can_remove = false;  // the menu offers "Retirer de la playlist"
};

enum class RowAction { Play, Remove, None };

enum class TrackEntry {
  PlayNext, Enqueue, GoArtist, GoAlbum, Radio, Suggest, Versions, DislikeTrack, DislikeArtist,
  AddToPlaylist, Like, Share, Download, Remove,
};
struct MenuEntry {
  TrackEntry kind;
  std::string glyph;
  std::string label;
};
// The entries of the track menu for this track, in order.
std::vector<MenuEntry> track_menu_entries(const models::Track& t, bool liked, bool together,
                                          bool can_remove);
// The file name a download is saved under: "artist - title.mp3", safe for the file system.
std::string download_name(const models::Track& t);
// The id a row's widgets hang under: the layout's id with the track id and its top.
Id track_row_id(const Ui& ui, const models::Track& t, float top);

// The track row's columns from its left, which a list's column header lines up with: the
// number or play glyph (centred), then the cover, or the title without one.
inline constexpr float kRowLeadX = 36, kRowTitleX = 56;

RowAction track_row(Ui& ui, app::App& app, const models::Track& track, const TrackRowOpts& opts);
// Draws the entries into the popup it is called in and performs the chosen one.
RowAction track_menu(Ui& ui, app::App& app, const models::Track& track, const TrackRowOpts& opts);

// ---- Shelves ------------------------------------------------------------------------------

inline constexpr float kCardWidth = 180;
inline constexpr float kShelfGap = 24;

// One horizontally scrolling row of cards `card_h` tall: `item` draws the card of each item in
// view in turn (the others are passed over). Advances the parent's layout past the row.
void shelf_row(Ui& ui, const theme::Palette& pal, std::string_view id, std::size_t count, float card_h,
               const std::function<void(Ui&, std::size_t)>& item);

// What a shelf's card shows.
struct ShelfCard {
  std::optional<std::string> cover;
  std::vector<std::string> mosaic;
  std::string title, subtitle;
};
// A shelf of cards built by `make` once per `stamp` (a revision or a fingerprint of the list)
// and kept under the shelf's id; all take the height of the tallest. `react` gets each card in
// view with its index, its top-left corner and its response.
void card_shelf(Ui& ui, const app::App& app, std::string_view id, std::uint64_t stamp, std::size_t count,
                const std::function<ShelfCard(std::size_t)>& make,
                const std::function<void(Ui&, std::size_t, Vec2, const CardResult&)>& react);

// The texts of the cards.
std::string mix_subtitle(const models::DailyMix& mix);
std::string home_playlist_subtitle(const models::Playlist& p);
std::string profile_playlist_subtitle(const models::Playlist& p);
std::optional<std::string> mix_cover(const models::DailyMix& mix);
// The cover address of a track on a card (300 pixels), or none.
std::optional<std::string> card_track_cover(const models::Track& t);

// Shelves of the home page: daily mixes and playlists play or open from their cards; a chosen
// mood's position goes into `chosen`. The pair shelves point into the caller's lists: drawn
// every frame, they copy nothing of them.
void mix_shelf(Ui& ui, app::App& app, std::string_view id, const std::vector<models::DailyMix>& mixes);
void home_playlists(Ui& ui, app::App& app, std::string_view id,
                    const om::Revised<std::vector<models::Playlist>>& lists);
std::string mood_subtitle(const app::Mood& mood);
void mood_shelf(Ui& ui, app::App& app, std::string_view id,
                const std::vector<std::pair<std::size_t, const app::Mood*>>& moods,
                std::optional<std::size_t>& chosen);

// The profile page's playlists; a clicked card's playlist id goes into `chosen`.
void profile_playlists(Ui& ui, app::App& app, const std::vector<models::Playlist>& lists,
                       std::optional<std::string>& chosen);
// The track shelf, the one the home page draws each of its track lists with, over (list
// position, track) pairs: the clicked (or played) card's position goes into `chosen`; a
// `ranked` shelf (the chart) shows each card's position + 1 on its cover; a secondary click
// opens the context menu, `menu` filling it, by default the track menu without a removal.
void track_shelf(Ui& ui, app::App& app, std::string_view id,
                 const std::vector<std::pair<std::size_t, const models::Track*>>& tracks, bool ranked,
                 std::optional<std::size_t>& chosen,
                 const std::function<void(Ui&, const models::Track&)>& menu = {});

}  // namespace widgets

// Up to four distinct cover addresses of a playlist's tracks at this size, for a mosaic.
std::vector<std::string> playlist_thumbs(const std::vector<models::Track>& tracks, std::uint32_t size);

}  // namespace ui
