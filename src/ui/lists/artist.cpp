// The artist page once its catalogue page is ready: the header with the photo and the pin,
// the popular titles, albums and singles, the biography's genres, text and discography (a
// slower second load, asked again while the service prepares it) and similar artists.
#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/lists.hpp"
#include "ui/widgets.hpp"

namespace ui::lists {

namespace {

// The artist's photo at the head of the page: a disc.
constexpr float kPhoto = 180;
// The name's own size and its line height's ratio to it; a name too wide for its line shrinks
// down to the floor before it wraps, so that a narrow window does not cut a word of it in two.
constexpr float kNameSize = 48, kNameFloor = 32, kNameLead = 1.05f;

// The cover address resized for `px`. A missing and an empty address both become nullopt, so the
// painter has one "no picture" case to deal with.
std::optional<std::string> thumb(const std::optional<std::string>& url, std::uint32_t px) {
  if (!url || url->empty()) return std::nullopt;
  return models::sized_art(*url, px);
}

// Compares ids only, by a linear scan on each frame; a pinned artist whose name or photo has
// changed since still counts as pinned.
bool is_pinned(const app::App& app, const std::string& id) {
  return std::any_of(app.library.pinned_artists.begin(), app.library.pinned_artists.end(),
                     [&](const models::ArtistResult& a) { return a.artistId == id; });
}

// Every space-separated word with its first letter in upper case.
std::string title_words(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  // The bound includes the size so that a text ending in a space still runs one last, empty word
  // and leaves by the break. Spaces are kept as they are: "hip hop" gives "Hip Hop", and two
  // spaces in a row stay two.
  while (i <= text.size()) {
    const std::size_t sp = text.find(' ', i);
    const std::string_view word = text.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
    out += capitalize(word);
    if (sp == std::string_view::npos) break;
    out += ' ';
    i = sp + 1;
  }
  return out;
}

// Measures everything first, since the row's height must be known before it is taken, then draws
// the texts from the top of a block centred on the row. The measuring and the painting calls must
// keep the same font, width and line limit, or the texts no longer fit the room reserved for them.
void head(Ui& ui, app::App& app, const std::string& id, const models::ArtistPage& page) {
  const auto& pal = app.appearance.palette;
  // 268 is the photo (180), the gap after it (24), the gap before the pin (24) and the pin button
  // (40). The floor of 1 keeps the width positive in a very narrow window.
  const float wrap = std::max(1.0f, ui.available_width() - 268);
  const FontId lf = kit::bold(12), nf = css::shrink_to_fit(ui, page.name, kit::black(kNameSize), kNameFloor, wrap),
               ff = FontId::proportional(14);
  const float l16 = css::line_h(ui, FontId::proportional(16)), name_lh = nf.size * kNameLead;
  const float name_h = css::paragraph(ui, nf, pal.text, page.name, 4, 0, 0, wrap, name_lh, false);
  std::vector<std::string> facts;
  // The facts come with the slower second load, so until it arrives the header has no line for
  // them and the block is centred without it.
  if (auto it = app.browsing.artist_about.find(id); it != app.browsing.artist_about.end()) facts = it->second.facts;
  // The text block's height: the label's slot, the name, 8 points, then one line of facts if there
  // are some. The steps of `y` below must add up to this same sum.
  const float t = name_h + (4 + l16) + 8 + (facts.empty() ? 0 : css::line_h(ui, ff));
  const Rect row = css::row(ui, std::max(180.0f, t));
  // Centred on the row rather than set at its top, so a four-line name that makes the row taller
  // than 180 leaves the photo in the middle.
  const Rect photo = Rect::from_min_size({row.min.x, row.center().y - kPhoto / 2}, {kPhoto, kPhoto});
  ui.painter().shadow(photo.translate({0, 8}), CornerRadius(kPhoto / 2), Shadow{{0, 0}, 48, 0, Color{0, 0, 0, 0x66}});
  widgets::paint_cover_radius(ui, app, thumb(page.thumbnail, 400), photo, widgets::Radius(kit::kCornerRound));
  const float x = photo.max.x + 24;
  float y = row.center().y - t / 2;
  const float ll = css::line_h(ui, lf);
  // The label's own line is lower than its slot of l16 + 4, so it is centred in the slot and
  // nudged down by 0.7.
  css::put(ui, lf, css::galley(ui, "ARTISTE", lf, pal.text, 1.2f, INFINITY), pal.text, x,
           y + (l16 + 4 - ll) / 2 + 0.7f, ll);
  y += l16 + 4;
  css::paragraph(ui, nf, pal.text, page.name, 4, x, y, wrap, name_lh, true);
  y += name_h + 8;
  if (!facts.empty()) {
    std::string line;
    for (const auto& f : facts) line += (line.empty() ? "" : " • ") + f;
    css::put(ui, ff, css::galley(ui, line, ff, pal.text_secondary, 0, wrap), pal.text_secondary, x, y,
             css::line_h(ui, ff));
  }
  const bool pinned = is_pinned(app, id);
  // The centre lies 20 points from the right edge, half of the 40-point button, so the button ends
  // flush with the row.
  if (round_button(ui, pal, "pin", icon::thumbtack, {row.max.x - 20, row.center().y}, pinned,
                   pinned ? "Désépingler" : "Épingler")
          .clicked) {
    models::ArtistResult a;
    a.artistId = id;
    a.name = page.name;
    a.thumbnail = page.thumbnail;
    app.toggle_pin_artist(a);
  }
}

// Without titles only this block is replaced by a line of text; the caller still draws the albums
// and the rest of the page.
void songs(Ui& ui, app::App& app, const models::ArtistPage& page) {
  const auto& pal = app.appearance.palette;
  if (page.songs.empty()) return empty(ui, app, "", "", "Aucun titre trouvé pour cet artiste");
  const Rect row = css::row(ui, 56);
  const models::Track* cur = app.current();
  // The big button stands for this list only when the current track is one of its titles.
  // Something else playing leaves it on "play", and a click then starts the list from the top.
  const bool in_list = cur && std::any_of(page.songs.begin(), page.songs.end(),
                                          [&](const models::Track& t) { return t.id == cur->id; });
  const bool playing = in_list && app.engine && app.engine->snapshot().playing;
  if (play_large(ui, pal, playing, row.min).clicked) {
    if (in_list) {
      // The local player toggles only when no remote device took the command; doing both would
      // toggle twice.
      if (!app.remote_command("toggle", nullptr)) app.toggle_play_local();
    } else {
      app.play_list(page.songs, 0);
    }
  }
  if (css::button_at(ui, "shuffle-list", icon::shuffle, row.min.x + 96, row.center().y, 16, pal.text_secondary,
                     pal.text, "Lecture aléatoire")
          .clicked)
    app.play_shuffled(page.songs);
  section(ui, pal.text, pal.text_secondary, "Titres populaires", std::nullopt);
  // The clicked row is only noted here and played after the loop, so that every row is drawn
  // before the playback changes.
  std::optional<std::size_t> play;
  for (std::size_t i = 0; i < page.songs.size(); ++i) {
    widgets::TrackRowOpts opts;
    opts.number = i + 1;
    if (widgets::track_row(ui, app, page.songs[i], opts) == widgets::RowAction::Play) play = i;
  }
  if (play) app.play_list(page.songs, *play);
}

void genre_chips(Ui& ui, const app::App& app, const std::vector<std::string>& genres) {
  const auto& pal = app.appearance.palette;
  const FontId f = FontId::proportional(12);
  const float px = css::hairline(ui), lh = css::line_h(ui, f);
  css::Flow flow(ui, 8, 8);
  for (const auto& g : genres) {
    const std::string text = title_words(g);
    // 12 points of padding on each side and the two borders. The height below follows the same
    // pattern, with 4 points above and below the line.
    const float w = css::width(ui, text, f) + 24 + 2 * px;
    const Rect r = flow.place({w, lh + 8 + 2 * px});
    css::fill(ui, r, kit::corner(kit::kCorner), pal.surface);
    css::border(ui, r, kit::corner(kit::kCorner), pal.border);
    css::text_center(ui, f, pal.text, text, r.center().x, r.center().y);
  }
  flow.end();
}

// Draws what the second load has brought so far: nothing without an entry, a waiting line while it
// is pending, then each part that has content. `a` refers into the app's map, so nothing here may
// drop that entry before the last use of it.
void about(Ui& ui, app::App& app, const std::string& id) {
  const auto& pal = app.appearance.palette;
  auto it = app.browsing.artist_about.find(id);
  if (it == app.browsing.artist_about.end()) return;
  const library::ArtistAbout& a = it->second;
  if (a.pending) {
    section(ui, pal.text, pal.text_secondary, "À propos", std::nullopt);
    css::block_text(ui, FontId::proportional(14), pal.text_secondary.faded(0.8f), "Récupération de la fiche…");
    return;
  }
  if (!a.genres.empty()) {
    ui.add_space(24);
    genre_chips(ui, app, a.genres);
  }
  if (!a.bio.empty()) {
    section(ui, pal.text, pal.text_secondary, "À propos", std::nullopt);
    const FontId bf = FontId::proportional(16);
    // Lines are held to about 70 digits' width so that they stay readable in a wide window: with a
    // 9-point zero, 630 points at most.
    const float w = std::min(ui.available_width(), 70 * css::width(ui, "0", bf));
    const float x = ui.cursor().x, y = ui.cursor().y;
    // Painted at the cursor before its space is taken, because the height is known only once the
    // text is laid out. The allocation after it moves the cursor past the text.
    const float h = css::paragraph(ui, bf, pal.text_secondary, a.bio, 400, x, y, w, 25.6f, true);
    ui.allocate_space({w, h});
    if (!a.wikipedia.empty()) {
      const FontId lf = FontId::proportional(13);
      const float lh16 = css::line_h(ui, bf);
      const float lw = css::width(ui, "Lire sur Wikipédia", lf);
      const Rect line = css::row(ui, lh16);
      // Only the words react to the pointer, not the whole row.
      const Rect link = Rect::from_min_size(line.min, {lw, lh16});
      const Response r = ui.interact(link, ui.id().with("wiki"), Sense::Click);
      css::text_mid(ui, lf, pal.accent_text, "Lire sur Wikipédia", link.min.x, link.center().y, INFINITY);
      if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
      // Links from service data open only as web pages.
      if (r.clicked) platform::open_url(a.wikipedia);
    }
  }
  if (!a.releases.empty()) {
    const std::size_t n = a.releases.size();
    section(ui, pal.text, pal.text_secondary, "Discographie", static_cast<std::int64_t>(n));
    const bool open = app.browsing.discography_open == id;
    // Folded, the list stops at 10: 25 releases show 10 rows and "Tout afficher (25)", while 10
    // releases or fewer show in full without a button.
    const std::size_t shown = open ? n : std::min<std::size_t>(n, 10);
    const FontId yf = FontId::proportional(13), kf = FontId::proportional(12), tf = FontId::proportional(16);
    const float h = css::line_h(ui, tf) + 16;
    // Four digits measured in the title's larger type, which leaves the smaller year some room and
    // starts every title at the same x.
    const float year_w = 4 * css::width(ui, "0", tf);
    for (std::size_t i = 0; i < shown; ++i) {
      const library::Release& rel = a.releases[i];
      const Rect r = css::row(ui, h);
      if (i % 2 == 0) css::fill(ui, r, kit::corner(kit::kCorner), pal.surface);
      const float cy = r.center().y;
      css::text_mid(ui, yf, pal.text_secondary, rel.year.empty() ? "-" : rel.year, r.min.x + 12, cy, year_w);
      // The kind goes before the title because its left edge is where the title must stop. With an
      // empty kind the title runs to the row's edge less 12 points.
      const Rect kr = css::text_right(ui, kf, pal.text_secondary, rel.kind, r.max.x - 12, cy);
      const float tx = r.min.x + 12 + year_w + 12;
      css::text_mid(ui, tf, pal.text, rel.title, tx, cy, std::max(0.0f, (rel.kind.empty() ? r.max.x : kr.min.x) - 12 - tx));
    }
    if (n > 10) {
      ui.add_space(12);
      css::Btn b;
      b.label = open ? "Réduire" : applog::fill("Tout afficher ({})", {std::to_string(n)});
      const Vec2 sz = b.measure(ui);
      const Rect br = css::row(ui, sz.y);
      if (b.paint(ui, pal, Rect::from_min_size(br.min, sz)).clicked) app.toggle_discography(id);
    }
  }
}

// Needs at least one artist, which the caller checks: `nrows - 1` is unsigned and would wrap
// around for an empty list.
void similar(Ui& ui, app::App& app, const std::vector<models::ArtistResult>& artists) {
  const auto& pal = app.appearance.palette;
  const float W = ui.available_width();
  // A column is at least 180 points and each gap 16; adding 16 to the width makes up for the last
  // column having no gap. At 800 points, 816 / 196 gives 4 columns of (800 - 48) / 4 = 188 points.
  const int cols = std::max(1, static_cast<int>(std::floor((W + 16) / 196)));
  const float cw = (W - static_cast<float>(cols - 1) * 16) / static_cast<float>(cols);
  // 164 is 16 points above the picture, the picture's 120, 12 before the texts and 16 under them.
  const float ch = 164 + texts_h(ui);
  std::optional<std::string> open;
  // Division rounded up: 5 artists in 4 columns make (5 + 3) / 4 = 2 rows.
  const std::size_t nrows = (artists.size() + cols - 1) / cols;
  const Rect grid = css::row(ui, static_cast<float>(nrows) * ch + static_cast<float>(nrows - 1) * 16);
  for (std::size_t i = 0; i < artists.size(); ++i) {
    const std::size_t r = i / cols, c = i % cols;
    const Rect card = Rect::from_min_size(
        {grid.min.x + static_cast<float>(c) * (cw + 16), grid.min.y + static_cast<float>(r) * (ch + 16)}, {cw, ch});
    // The grid's whole height is already taken, so a card out of view can be skipped without
    // moving the others.
    if (!card.intersects(ui.clip_rect())) continue;
    const Response resp = card_base(ui, pal, card, "artist" + std::to_string(i));
    const Rect pic = Rect::from_min_size({card.center().x - 60, card.min.y + 16}, {120, 120});
    widgets::paint_cover_radius(ui, app, thumb(artists[i].thumbnail, 300), pic, widgets::Radius(kit::kCornerRound));
    card_texts(ui, pal.text, pal.text_secondary, artists[i].name, "Artiste", card.min.x, card.max.x, pic.max.y + 12);
    // A card without an id ignores its click. The navigation waits for the end of the loop, as the
    // id comes from the page being drawn.
    if (resp.clicked && !artists[i].artistId.empty()) open = artists[i].artistId;
  }
  if (open) app.navigate(app::Page::artist(*open));
}

}  // namespace

// `prefix` keeps the cards' ids apart when a page draws two grids: "albums0" and "singles0" would
// otherwise both be card 0.
void album_grid(Ui& ui, app::App& app, std::string_view prefix, const std::vector<models::AlbumResult>& albums) {
  if (albums.empty()) return;
  const auto& pal = app.appearance.palette;
  const float W = ui.available_width();
  const int cols = std::max(1, static_cast<int>(std::floor((W + 16) / 196)));
  const float cw = (W - static_cast<float>(cols - 1) * 16) / static_cast<float>(cols);
  // The picture is a square of cw - 32 set 16 points in, so it ends at cw - 16; 12 points before
  // the texts and 16 under them make cw + 12 plus the texts.
  const float ch = cw + 12 + texts_h(ui);
  const std::size_t nrows = (albums.size() + cols - 1) / cols;
  const Rect grid = css::row(ui, static_cast<float>(nrows - 1) * 16 + static_cast<float>(nrows) * ch);
  std::optional<std::string> open;
  // Only the rows that meet the clip are visited.
  const Rect clip = ui.clip_rect();
  const float pitch = ch + 16;
  const auto row_at = [&](float y) {
    // Clamped before the cast, since a negative float has no defined unsigned value. With a pitch
    // of 260, a clip starting 600 points below the grid's top gives row 2, so 4 columns start at
    // album 8.
    return static_cast<std::size_t>(std::clamp(std::floor((y - grid.min.y) / pitch), 0.0f, static_cast<float>(nrows)));
  };
  const std::size_t from = row_at(clip.min.y) * static_cast<std::size_t>(cols);
  const std::size_t to = std::min(albums.size(), (row_at(clip.max.y) + 1) * static_cast<std::size_t>(cols));
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t r = i / cols, c = i % cols;
    const Rect card = Rect::from_min_size(
        {grid.min.x + static_cast<float>(c) * (cw + 16), grid.min.y + static_cast<float>(r) * (ch + 16)}, {cw, ch});
    // Still needed after the row range: a grid wholly below the view clamps to row 0, and the clip
    // may fall in the gap between two rows.
    if (!card.intersects(ui.clip_rect())) continue;
    const Response resp = card_base(ui, pal, card, std::string(prefix) + std::to_string(i));
    const Rect pic = Rect({card.min.x + 16, card.min.y + 16}, {card.max.x - 16, card.min.y + cw - 16});
    widgets::paint_cover_radius(ui, app, thumb(albums[i].thumbnail, 300), pic, widgets::Radius(kit::corner(kit::kCorner)));
    card_texts(ui, pal.text, pal.text_secondary, albums[i].name, albums[i].year.value_or(""), card.min.x, card.max.x,
               pic.max.y + 12);
    if (resp.clicked && !albums[i].albumId.empty()) open = albums[i].albumId;
  }
  if (open) app.navigate(app::Page::album(*open));
}

// Draws the blocks from top to bottom, leaving out the empty ones. The second load is asked for on
// every frame before `head` and `about` read its result, and either of them copes with its
// absence.
void artist_body(Ui& ui, app::App& app, const std::string& id, const models::ArtistPage& page) {
  // The blocks bring their own gaps, so the Ui must add none between them.
  ui.set_spacing(0);
  const auto& pal = app.appearance.palette;
  app.want_artist_about(id, page.name);
  head(ui, app, id, page);
  ui.add_space(24);
  songs(ui, app, page);
  if (!page.albums.empty()) {
    section(ui, pal.text, pal.text_secondary, "Albums", std::nullopt);
    album_grid(ui, app, "albums", page.albums);
  }
  if (!page.singles.empty()) {
    section(ui, pal.text, pal.text_secondary, "Singles et EP", std::nullopt);
    album_grid(ui, app, "singles", page.singles);
  }
  about(ui, app, id);
  if (!page.similarArtists.empty()) {
    section(ui, pal.text, pal.text_secondary, "Vous aimerez aussi", std::nullopt);
    similar(ui, app, page.similarArtists);
  }
  ui.add_space(24);
}

}  // namespace ui::lists
