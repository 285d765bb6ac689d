// The search page: the genre grid while the field is empty; otherwise the six tabs and the
// stored reply of the selected one (the library hits above the catalogue tracks, videos,
// artists, albums, SoundCloud sounds or profiles). It shows only what the search state holds.
#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/home.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"
#include "ui/panels.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::pages {

// The order here is the order of the tiles. Each name serves as the tile's label, as part of its
// click id and as the text given to search_genre, so two entries must not share one. With fewer
// than 57 entries the rest would hold default values, and browse would still lay out a tile for
// each.
const Genre kGenres[57] = {
    {"Pop", 0xe07a10, 0xf5a623},           {"Rock", 0x6a2fd0, 0x8e44ad},
    {"Rap", 0xc0392b, 0xe74c3c},           {"Hip-Hop", 0x5b2c9a, 0x8e44ad},
    {"R&B", 0x138d75, 0x1abc9c},           {"Indie", 0xb3143f, 0xe0245e},
    {"Pop Rock", 0x4b19a8, 0x8331e6},      {"French Pop", 0x1f6f8b, 0x2a9bb5},
    {"Variété Française", 0x1e8449, 0x27ae60}, {"Chanson", 0x7d3c98, 0xa569bd},
    {"French House", 0xc2447d, 0xe478b2},  {"Folk", 0xca6f1e, 0xe67e22},
    {"Alternative Rock", 0xb9770e, 0xf39c12}, {"Electronic", 0x117a8b, 0x17a2b8},
    {"Psychedelic Pop", 0x1f4fd0, 0x2e86de}, {"Singer-Songwriter", 0xc0296f, 0xe8438f},
    {"EDM", 0x148f77, 0x1abc9c},           {"Dubstep", 0x1b6b8a, 0x2e93b5},
    {"Big Room", 0x154b8c, 0x2d6cc8},      {"Indie Pop", 0x1a7f8e, 0x22a6b8},
    {"Indie Rock", 0xb7860b, 0xe0a800},    {"Neoclassical", 0x6c2d8a, 0x9b59b6},
    {"Pop Urbaine", 0x1b7a86, 0x22a3b3},   {"Electro", 0x1e3fa8, 0x3a5fe0},
    {"Lo-Fi", 0x4e1ea8, 0x7a3de0},         {"Art Rock", 0xb0286a, 0xe0468f},
    {"Dark Trap", 0xa6396b, 0xd45a94},     {"Techno", 0x1f2f6e, 0x34509e},
    {"House", 0xc2185b, 0xec407a},         {"Trance", 0x0f7a7a, 0x1fa6a6},
    {"Drum & Bass", 0x2c5a2e, 0x3e8a42},   {"Ambient", 0x3a5a8a, 0x5d86bf},
    {"Synthwave", 0x8e1c7a, 0xc72cb0},     {"Phonk", 0x5a1c1c, 0x8f2f2f},
    {"Drill", 0x2a2a5a, 0x474790},         {"Trap", 0x7a1f4a, 0xb0306f},
    {"Jazz", 0x8a4b1f, 0xc0722f},          {"Blues", 0x1f3f7a, 0x2f5fb0},
    {"Soul", 0x7a2f1f, 0xb0472f},          {"Funk", 0xa06b00, 0xd99a00},
    {"Disco", 0xa0207a, 0xd83aa8},         {"Reggae", 0x1f7a3a, 0x2fb056},
    {"Metal", 0x2b2b2b, 0x555555},         {"Punk", 0x8a1f1f, 0xc02f2f},
    {"Hard Rock", 0x5a2b1f, 0x8a4530},     {"Country", 0xa0651f, 0xd48c2f},
    {"Latino", 0xc0471f, 0xe8652f},        {"Reggaeton", 0xb01f5a, 0xe03a80},
    {"Afrobeats", 0x1f8a5a, 0x2fbd7e},     {"K-Pop", 0xc01f8a, 0xe83ab0},
    {"J-Pop", 0x1f6fc0, 0x3a90e8},         {"Classique", 0x4a4a7a, 0x6d6da8},
    {"Bande originale", 0x3a5a5a, 0x567f7f}, {"Gospel", 0x7a5a1f, 0xb0862f},
    {"Musique du monde", 0x1f7a7a, 0x2fb0b0}, {"Enfants", 0xd0691f, 0xf08c3a},
    {"Noël", 0xa01f2f, 0xd83a4a},
};

// search_tabs measures the tabs in one pass and draws them in another, pairing both by index, so
// this order is the order on screen. The enum value, not the position, decides which tab is
// selected and forms its click id.
const SearchTabDef kSearchTabs[6] = {
    {app::SearchTab::Tracks, icon::music, "Titres"},       {app::SearchTab::Videos, icon::video, "Vidéos"},
    {app::SearchTab::Artists, icon::user, "Artistes"},     {app::SearchTab::Albums, icon::compact_disc, "Albums"},
    {app::SearchTab::SoundCloud, icon::soundcloud, "SoundCloud"}, {app::SearchTab::Profiles, icon::user_group, "Profils"},
};

namespace {

// genre_columns has this gap written into its own numbers (12, and 172 for a 160-point tile with
// its gap), so a change of kGap has to be made there too.
constexpr float kGap = 12, kTileH = 96;
// A result type's tab, a capsule outside the terminal look.
constexpr float kTabRadius = 20;

Color rgb(std::uint32_t v) { return Color::hex(v); }

// A tile filled from its upper colour at the top to its lower colour at the bottom.
void vertical_gradient(Ui& ui, Rect r, Color top, Color bottom) {
  Mesh m;
  m.vertices = {{r.min, {0, 0}, top},
                {{r.max.x, r.min.y}, {0, 0}, top},
                {r.max, {0, 0}, bottom},
                {{r.min.x, r.max.y}, {0, 0}, bottom}};
  // Two triangles share the diagonal from the upper left to the lower right corner. The colours
  // sit on the vertices, and blending between them makes the gradient.
  m.indices = {0, 1, 2, 0, 2, 3};
  ui.painter().mesh(m);
}

// Lays the genres out row by row and keeps a click in `picked` until the grid is complete, so that
// the search starts only once nothing is left to draw from the old state.
void browse(Ui& ui, app::App& app) {
  home::h2(ui, app, "Parcourir tous les genres", false, home::kHeadingGap, 0);
  const float w = ui.available_width();
  const int n = genre_columns(w);
  // The gaps between the tiles come off before the division, so a row fills the width exactly: at
  // 700 points there are 4 columns, and (700 - 36) / 4 gives tiles of 166.
  const float tw = (w - kGap * static_cast<float>(n - 1)) / static_cast<float>(n);
  const FontId font = kit::bold(18);
  const float lh = css::line_h(ui, font);
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < std::size(kGenres); i += static_cast<std::size_t>(n)) {
    const Rect row = css::row(ui, kTileH);
    // The last row may be short: 57 genres in 4 columns make 14 full rows and one single tile. The
    // second test stops at the table's end, and that tile keeps the common width.
    for (std::size_t k = 0; k < static_cast<std::size_t>(n) && i + k < std::size(kGenres); ++k) {
      const Genre& g = kGenres[i + k];
      const Rect tile = Rect::from_min_size({row.min.x + static_cast<float>(k) * (tw + kGap), row.min.y},
                                            {tw, kTileH});
      // The id comes from the name and not from the row and column, so a tile keeps its identity
      // when a resize changes the number of columns. Tiles out of view are registered too; only
      // their painting is skipped.
      const Response r = ui.interact(tile, ui.id().with("genre").with(g.name), Sense::Click);
      if (tile.intersects(ui.clip_rect())) {
        vertical_gradient(ui, tile, rgb(g.upper), rgb(g.lower));
        // A long name wraps inside the tile rather than running out of it.
        Ui clipped = ui.child(tile, "genre-text");
        // The text starts 16 points in and leaves 12 at the right, hence 28 off the width. The
        // lower bound keeps the wrapping width positive on a very narrow page.
        css::paragraph(clipped, font, Color{255, 255, 255, 255}, g.name, 3, tile.min.x + 16, tile.min.y + 14,
                       std::max(1.0f, tw - 28), lh, true);
      }
      if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
      if (r.clicked) picked = i + k;
    }
    ui.add_space(kGap);
  }
  if (picked) app.search_genre(kGenres[*picked].name);
}

// track_rows gives this to lists::rows as the one height shared by all rows, so it has to agree
// with the height a track row really takes under the current look.
float row_height(const Ui& ui) { return 56 + widgets::square_hairline(ui); }

// Numbered track rows from `first_number`; a play request plays `all` from `offset` + row.
void track_rows(Ui& ui, app::App& app, const std::vector<models::Track>& shown, std::size_t first_number,
                const std::vector<models::Track>& all, std::size_t offset) {
  std::optional<std::size_t> play;
  lists::rows(ui, shown.size(), row_height(ui), [&](Ui& row, std::size_t i) {
    widgets::TrackRowOpts opts;
    opts.number = first_number + i;
    if (widgets::track_row(row, app, shown[i], opts) == widgets::RowAction::Play) play = i;
  });
  // `shown` must be the part of `all` that begins at `offset`. With 3 library hits, the third
  // catalogue row has i = 2: it is numbered 4 + 2 = 6 and plays index 3 + 2 = 5 of the joined
  // list. Playing waits until the rows are drawn, since they read the same lists.
  if (play) app.play_list(all, offset + *play);
}

// The single-kind reply's list for the selected tab, when the stored reply is that tab's.
template <class T>
const std::vector<T>* typed_list(const app::Search& s, const std::vector<T> app::TypedResults::*list) {
  // The stored reply may belong to another tab, whose fields say nothing about this one; null then
  // means "no list" and not "an empty list". Only the tab is compared here: whether the reply fits
  // the current query is for the caller to check. The pointer leads into the stored reply and is
  // good only as long as that reply stays in place.
  return s.typed && s.typed->tab == s.tab ? &((*s.typed).*list) : nullptr;
}

// The spinner, the failure with its retry or the empty text in place of a tab's list; false when
// the hits are to be drawn.
bool instead_of_hits(Ui& ui, app::App& app, app::TabShows shows, const std::optional<std::string>& failure,
                     std::string_view empty) {
  // A caller that passes Failed must also pass a failure text, because that case dereferences it
  // without a test. The retry runs the whole search again through run_search, whichever tab asked.
  switch (shows) {
    case app::TabShows::Waiting: kit::list_spinner(ui); return true;
    case app::TabShows::Failed:
      if (widgets::failed_notice(ui, app.appearance.palette, "", *failure, true, true)) app.run_search();
      return true;
    case app::TabShows::Empty: widgets::empty_state(ui, app, empty); return true;
    case app::TabShows::Hits: return false;
  }
  // Reached only by a value outside the four cases; it then counts as hits to draw.
  return false;
}

// Serves both the video and the SoundCloud tab, which differ only in the list they read and the
// wording when it is empty. Every row can start the whole list, so the list is passed both as the
// rows shown and as what is played, with offset 0.
void typed_tracks(Ui& ui, app::App& app, bool soundcloud) {
  const auto& s = app.browsing.search;
  const auto* list = typed_list(s, soundcloud ? &app::TypedResults::soundcloud : &app::TypedResults::videos);
  // A reply can be present and yet belong to an earlier query. The failure and the query text
  // below are read only when this is true, which also guards the dereferences of `s.typed`.
  const bool answered = s.typed && s.answers(*s.typed);
  const app::TabShows shows =
      app::tab_shows(list && !list->empty(), answered, answered && s.typed->failure, s.typed_searching);
  const std::string empty = answered ? applog::fill(soundcloud ? "Aucun son SoundCloud pour « {} »"
                                                               : "Aucune vidéo pour « {} »",
                                                    {s.typed->query})
                                     : std::string();
  // Past this line `list` is dereferenced, which relies on tab_shows answering Hits only when its
  // first argument, a list that is present and not empty, was true.
  if (instead_of_hits(ui, app, shows, answered ? s.typed->failure : std::nullopt, empty)) return;
  track_rows(ui, app, *list, 1, *list, 0);
}

// Follows the same steps as typed_tracks, from the tab's list through the state to the rows, but a
// row opens a profile instead of playing.
void profiles(Ui& ui, app::App& app) {
  const auto& s = app.browsing.search;
  const auto* users = typed_list(s, &app::TypedResults::users);
  const bool answered = s.typed && s.answers(*s.typed);
  const app::TabShows shows =
      app::tab_shows(users && !users->empty(), answered, answered && s.typed->failure, s.typed_searching);
  const std::string empty = answered ? applog::fill("Aucun profil pour « {} »", {s.typed->query}) : std::string();
  if (instead_of_hits(ui, app, shows, answered ? s.typed->failure : std::nullopt, empty)) return;
  const auto& pal = app.appearance.palette;
  std::optional<std::string> open;
  // The height given to lists::rows and the one css::row takes inside have to stay equal, or the
  // rows would drift from the places reserved for them.
  lists::rows(ui, users->size(), 58, [&](Ui& row, std::size_t i) {
    const models::PendingRequest& u = (*users)[i];
    const Rect r = css::row(row, 58);
    const Response resp = row.interact(r, row.id().with("profile-hit").with(u.id), Sense::Click);
    if (resp.hovered) {
      row.painter().rect_filled(r, kit::corner(kit::kCornerRow), pal.surface.faded(0.6f));
      row.ctx().set_cursor_icon(CursorIcon::PointingHand);
    }
    const Rect disc = Rect::from_min_size({r.min.x + 8, r.center().y - 20}, {40, 40});
    widgets::paint_cover_radius(row, app, api::avatar_url(u.id), disc, widgets::Radius(kit::kCornerRound));
    // The name starts 60 points in, clear of the 40-point picture that begins at 8. The 68 taken
    // off the width is that 60 plus 8 at the right edge, and the bound keeps a narrow row from
    // giving a negative width.
    css::text_mid(row, kit::bold(14.5f), pal.text, u.username, r.min.x + 60, r.center().y,
                  std::max(0.0f, r.max.x - r.min.x - 68));
    // The id is copied, since `u` refers into the stored reply, and the navigation waits until the
    // loop no longer reads it.
    if (resp.clicked) open = u.id;
  });
  if (open) app.navigate(app::Page::profile(*open));
}

}  // namespace

// n tiles of at least 160 points with 12 between them need 172 * n - 12 points; adding 12 first
// makes this a plain division. A width of 332 gives 344 / 172 = 2 columns, 331 gives one. The
// result is at least 1, as browse divides by it and steps its loop by it.
int genre_columns(float width) { return std::max(1, static_cast<int>(std::floor((width + 12) / 172))); }

std::vector<models::Track> remote_tracks(const std::vector<models::Track>& local,
                                         const std::vector<models::Track>& remote) {
  // The views point into the strings of `local`, so no id is copied; that holds because the set
  // does not outlive the call. Only the ids of `local` are entered: the order of `remote` is kept,
  // and a track it lists twice stays twice.
  std::set<std::string_view> ids;
  for (const auto& t : local) ids.insert(t.id);
  std::vector<models::Track> out;
  for (const auto& t : remote)
    if (!ids.count(t.id)) out.push_back(t);
  return out;
}

void search(Ui& ui, app::App& app) {
  // A query of nothing but white space counts as empty and brings back the genres, without the
  // tabs.
  if (textutil::trim_white_space(app.browsing.search.query).empty()) {
    browse(ui, app);
    ui.add_space(24);
    return;
  }
  // Below this point each part adds its own space; the default spacing between items would come on
  // top of it.
  ui.set_spacing(0);
  search_tabs(ui, app);
  switch (app.browsing.search.tab) {
    case app::SearchTab::Videos: typed_tracks(ui, app, false); break;
    case app::SearchTab::SoundCloud: typed_tracks(ui, app, true); break;
    case app::SearchTab::Profiles: profiles(ui, app); break;
    case app::SearchTab::Artists: search_artists_albums(ui, app, false); break;
    case app::SearchTab::Albums: search_artists_albums(ui, app, true); break;
    // Takes the Tracks tab, and would take any tab without a case of its own.
    default: search_songs(ui, app); break;
  }
  ui.add_space(24);
}

// Works in two passes, because the row's height depends on how many lines the tabs wrap onto: the
// first places the tabs relative to the top, the second draws them once the row is reserved. A
// click is acted on only after both.
void search_tabs(Ui& ui, app::App& app) {
  const auto& pal = app.appearance.palette;
  const FontId font = kit::semibold(14);
  const float ppp = ui.ctx().pixels_per_point();
  // The thickness of a line in whole device pixels, expressed in points: at 1.5 pixels per point,
  // 1.5 rounds to 2 and gives 2 / 1.5 = 1.33 points. The bound keeps the line at one pixel or more
  // at small scales.
  const float u = std::max(1.0f, std::round(ppp)) / ppp;
  const bool square = theme::applied().term;
  // In the square look the border takes room of its own, so its thickness is added on both sides
  // of the width and height and to the icon's inset.
  const float p = square ? u : 0;
  const float h = css::line_h(ui, font) + 16 + 2 * p;
  // The tabs wrap onto a further line, 8 below, rather than pass the page's right edge.
  std::vector<Rect> tabs;
  {
    const float left = ui.cursor().x, right = ui.max_rect().max.x;
    float x = left, y = 0;
    for (const SearchTabDef& t : kSearchTabs) {
      const float w = css::icon_w(ui, t.icon, 14) + 6 + css::width(ui, t.label, font) + 32 + 2 * p;
      // The first test keeps a tab that is wider than the page on the line it starts; without it
      // such a tab would leave an empty line above itself.
      if (x > left && x + w > right) {
        x = left;
        y += h + 8;
      }
      // x is already a page position while y counts from 0, which is why the second pass shifts
      // the tabs by row.min.y alone.
      tabs.push_back(Rect::from_min_size({x, y}, {w, h}));
      x += w + 8;
    }
  }
  const float lines_h = tabs.back().max.y;
  // The tabs' lines, 12 points down to the rule, the rule itself and 20 points below it. The rule
  // is drawn further down at the same lines_h + 12, so the two have to change together.
  const Rect row = css::row(ui, lines_h + 12 + 20 + u);
  std::optional<app::SearchTab> clicked;
  for (std::size_t i = 0; i < std::size(kSearchTabs); ++i) {
    const SearchTabDef& t = kSearchTabs[i];
    const std::string_view icon = t.icon;
    const Rect tab = tabs[i].translate({0, row.min.y});
    const Response r = ui.interact(tab, ui.id().with("search-tab").with(static_cast<std::uint64_t>(t.tab)),
                                   Sense::Click);
    const bool selected = t.tab == app.browsing.search.tab;
    const bool hot = r.hovered;
    Color ink = hot ? pal.text : pal.text_secondary;
    std::optional<Color> fill;
    // The selected tab keeps its own fill and black text even under the pointer; the hover colours
    // reach only the others.
    if (selected) fill = pal.primary, ink = Color{0, 0, 0, 255};
    else if (hot) fill = pal.surface;
    if (pal.term || square) {
      if (fill) ui.painter().rect_filled(tab, 0, *fill);
      css::border(ui, tab, 0, selected ? pal.primary : hot ? pal.accent_text : pal.border);
    } else if (fill) {
      ui.painter().rect_filled(tab, kTabRadius, *fill);
    }
    const float ix = tab.min.x + 16 + p, cy = tab.center().y;
    const float iw = css::icon_left(ui, icon, ink, ix, cy, 14);
    css::text_mid(ui, font, ink, t.label, ix + iw + 6, cy, INFINITY);
    if (hot) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    if (r.clicked) clicked = t.tab;
  }
  css::hline(ui, pal.border, row.min.x, row.max.x, row.min.y + lines_h + 12);
  if (clicked) {
    app.set_search_tab(*clicked);
    // A tab clicked while another page is current also leads to the search page; on the search
    // page itself, no navigation is added.
    if (!app.navigation.page.is(app::Page::Kind::Search)) app.navigate(app::Page(app::Page::Kind::Search));
  }
}

void search_head(Ui& ui, Color icon_color, Color text_color, std::string_view icon, std::string_view title,
                 float space_above) {
  // The space is rounded to 1/32 of a point; the 0 and 18 passed in this file come through
  // unchanged.
  ui.add_space(std::round(space_above * 32) / 32);
  const FontId font = kit::bold(12);
  const float lh = css::line_h(ui, font);
  const Rect row = css::row(ui, lh + 6);
  const float cy = row.center().y;
  const float iw = css::icon_left(ui, icon, icon_color, row.min.x + 8, cy, 12);
  const float x = row.min.x + 8 + iw + 8;
  css::put(ui, font, css::galley(ui, textutil::upper(title), font, text_color, 0.48f, INFINITY), text_color, x,
           cy - lh / 2, lh);
}

// The catalogue's titles not already among the library's hits, and both lists as one (what a
// row's play plays), made once per answer or new hits rather than copied every frame.
struct SongLists {
  // The revisions of the reply and of the library hits from which the two lists below were made;
  // song_lists rebuilds both when either differs.
  std::uint64_t results = 0, hits = 0;
  std::vector<models::Track> remote, all;
};
// The lists live in the context's storage under one fixed id, so they last from frame to frame.
// The returned reference shows new contents after the next rebuild; a copy is needed to keep the
// old ones.
const SongLists& song_lists(const Ui& ui, const app::Search& s) {
  SongLists& k = ui.ctx().data<SongLists>(Id::of("search-song-lists"));
  if (k.results != s.results.revision() || k.hits != s.library_hits.revision()) {
    k.results = s.results.revision();
    k.hits = s.library_hits.revision();
    // Without a reply the catalogue part is empty and `all` holds just the library hits.
    k.remote = *s.results ? remote_tracks(s.library_hits, (*s.results)->tracks) : std::vector<models::Track>{};
    k.all = s.library_hits;
    // The library hits must come first: search_songs numbers and plays catalogue rows from
    // local.size() onward, and another order would start the wrong track.
    k.all.insert(k.all.end(), k.remote.begin(), k.remote.end());
  }
  return k;
}

// Library hits show at once, whatever the catalogue's state; waiting, failure or emptiness
// concerns only the section below them. Both sections play from the joined list, so playback runs
// on from the library hits into the catalogue's.
void search_songs(Ui& ui, app::App& app) {
  const auto& s = app.browsing.search;
  const auto& pal = app.appearance.palette;
  const std::vector<models::Track>& local = s.library_hits;
  const SongLists& lists = song_lists(ui, s);
  const std::vector<models::Track>& remote = lists.remote;
  const std::optional<app::SearchResults>& results = s.results;
  // The catalogue's tracks that did not come are no answer, not "no result"; an older reply
  // without tracks says nothing of the query typed since.
  const bool answered = results && s.answers(*results);
  // A failure counts only when there is no catalogue track to show: tracks that did arrive are
  // drawn rather than hidden behind the notice. The pointer leads into the stored reply, so
  // nothing is copied each frame.
  const std::string* failure =
      answered && results->tracks_failure && remote.empty() ? &*results->tracks_failure : nullptr;
  const app::TabShows shows = app::tab_shows(!remote.empty(), answered, failure != nullptr, s.searching);
  const bool loading = shows == app::TabShows::Waiting;
  // The page-wide empty text needs both sides to be empty. With library hits alone, the
  // catalogue's heading is simply left out further down.
  if (shows == app::TabShows::Empty && local.empty()) {
    widgets::empty_state(ui, app, "Aucun résultat");
    return;
  }
  const std::vector<models::Track>& all = lists.all;
  if (!local.empty()) {
    search_head(ui, pal.accent_text, pal.text_secondary, icon::book_open, "Dans votre bibliothèque", 0);
    track_rows(ui, app, local, 1, all, 0);
  }
  if (!remote.empty() || loading || failure) {
    search_head(ui, pal.accent_text, pal.text_secondary, icon::globe, "Sur YouTube Music", 18);
    if (loading) kit::list_spinner(ui);
    else if (shows == app::TabShows::Failed) {
      if (widgets::failed_notice(ui, pal, "", *failure, true, true)) app.run_search();
    } else track_rows(ui, app, remote, local.size() + 1, all, local.size());
  }
}

void search_artists_albums(Ui& ui, app::App& app, bool albums) {
  const auto& s = app.browsing.search;
  const std::optional<app::SearchResults>& results = s.results;
  // Without a reply n is 0, so the loops below that read `results` do not run.
  const std::size_t n = !results ? 0 : albums ? results->albums.size() : results->artists.size();
  const bool answered = results && s.answers(*results);
  const std::optional<std::string> failure =
      answered ? (albums ? results->albums_failure : results->artists_failure) : std::nullopt;
  const app::TabShows shows = app::tab_shows(n > 0, answered, failure.has_value(), s.searching);
  const std::string empty = answered ? applog::fill("Aucun résultat pour « {} »", {results->query}) : std::string();
  if (instead_of_hits(ui, app, shows, failure, empty)) return;
  ui.add_space(6);
  // A wrapping row of 180-point cards, 6 points apart both ways, all as tall as the tallest.
  const float card = widgets::kCardWidth;
  // Returns views into the stored reply, or literals, so the texts are valid only while that reply
  // stays in place. An album without an artist is subtitled "Album".
  auto texts = [&](std::size_t i) -> std::pair<std::string_view, std::string_view> {
    if (!albums) return {results->artists[i].name, "Artiste"};
    const auto& a = results->albums[i];
    return {a.name, a.artist ? std::string_view(*a.artist) : std::string_view("Album")};
  };
  // The tallest card, measured once per answer and look rather than each frame.
  struct Tallest {
    std::uint64_t stamp = 0;
    float h = 0;
  };
  // Everything the measured height depends on goes into this stamp: the reply, the kind of card
  // and the look. Anything new that alters a card's height has to be added, or an outdated height
  // would be kept.
  Id stamp = Id::of("search-cards").with(s.results.revision()).with(albums ? 1u : 0u).with(theme::applied().term ? 1u : 0u);
  for (float v : {card, ui.ctx().pixels_per_point(), css::line_h(ui, FontId::proportional(13))})
    stamp = stamp.with(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
  // Artists and albums share this one slot, so switching between the two tabs measures again.
  Tallest& tallest = ui.ctx().data<Tallest>(Id::of("search-cards-tallest"));
  if (tallest.stamp != stamp.value) {
    tallest = {stamp.value, 0};
    for (std::size_t i = 0; i < n; ++i) tallest.h = std::max(tallest.h, widgets::card_height(ui, card, texts(i).second));
  }
  const float h = tallest.h;
  css::Flow flow(ui, 6, 6);
  std::optional<app::Page> open;
  for (std::size_t i = 0; i < n; ++i) {
    // The place is taken before the visibility test, so cards out of view still push the later
    // ones along and count in the flow's size.
    const Rect cell = flow.place({card, h});
    if (!cell.intersects(ui.clip_rect())) continue;
    Ui c = ui.child(Rect(cell.min, {cell.max.x, ui.max_rect().max.y}), "card");
    const auto [title, sub] = texts(i);
    const std::optional<std::string>& thumb = albums ? results->albums[i].thumbnail : results->artists[i].thumbnail;
    std::optional<std::string> cover;
    if (thumb) cover = models::sized_art(*thumb, 300);
    const widgets::CardResult r = widgets::card_cover(c, app, cover, {}, title, sub, !albums, card);
    // These cards have no playback of their own here: a press on play opens the page just as a
    // click does.
    if (!r.response.clicked && !r.play) continue;
    const std::string& id = albums ? results->albums[i].albumId : results->artists[i].artistId;
    // A hit without an id has no page to open, so its click does nothing.
    if (!id.empty()) open = albums ? app::Page::album(id) : app::Page::artist(id);
  }
  flow.end();
  if (open) app.navigate(*open);
}

}  // namespace ui::pages
