// The library page: every list of the library as a card in one wrapping grid (the liked
// titles, each playlist, the liked albums, the pinned artists), under the title and the
// new-playlist button. It keeps no state but the cards' measured height: the grid follows the
// library as it loads.
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/applog.hpp"
#include "ui/css.hpp"
#include "ui/fonts.hpp"
#include "ui/pages.hpp"
#include "ui/widgets.hpp"

namespace ui::pages {

namespace {

std::optional<std::string> sized(const std::optional<std::string>& url) {
  if (!url || url->empty()) return std::nullopt;
  return models::sized_art(*url, 300);
}

// The first four pictures of the tracks (artwork, else the video's thumbnail), repeats kept.
std::vector<std::string> first_four(const std::vector<models::Track>& tracks) {
  std::vector<std::string> out;
  for (const auto& t : tracks) {
    if (out.size() == 4) break;
    if (auto a = t.art(300)) out.push_back(std::move(*a));
  }
  return out;
}

// All cards of the grid take the height of the tallest (a subtitle may take two lines), so
// that no card reaches into the row below it. Measuring every card's subtitle each frame would
// cost a long library more than drawing the cards in view: the height is kept while the lists,
// the liked card's text and the look it is measured in stay the same.
template <class PlaylistSub, class AlbumSub>
float card_height(const Ui& ui, const om::Revised<std::vector<models::Playlist>>& playlists,
                  const std::vector<models::AlbumResult>& albums, const std::string& liked_sub,
                  const PlaylistSub& playlist_sub, const AlbumSub& album_sub) {
  struct Kept {
    std::uint64_t stamp = 0;
    float height = 0;
  };
  Id stamp = Id::of("library-cards").with(playlists.revision()).with(liked_sub).with(albums.size());
  for (const auto& a : albums) stamp = stamp.with(a.artist.value_or("\x01"));
  const float look[3] = {ui.ctx().pixels_per_point(), css::line_h(ui, FontId::proportional(13)),
                         widgets::square_hairline(ui)};
  for (float v : look) stamp = stamp.with(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
  stamp = stamp.with(TERMINAL_FONT ? 1u : 0u);
  Kept& k = ui.ctx().data<Kept>(ui.id().with("library-card-height"));
  if (k.stamp != stamp.value || k.height == 0) {
    const float w = widgets::kCardWidth;
    float h = std::max(widgets::card_height(ui, w, "Artiste"), widgets::card_height(ui, w, liked_sub));
    for (const auto& p : playlists) h = std::max(h, widgets::card_height(ui, w, playlist_sub(p)));
    for (const auto& a : albums) h = std::max(h, widgets::card_height(ui, w, album_sub(a)));
    k = {stamp.value, h};
  }
  return k.height;
}

}  // namespace

void library(Ui& ui, app::App& app) {
  const auto& pal = app.appearance.palette;
  {
    css::Flow head(ui, 8, 8);
    const FontId tf = FontId::proportional(30);
    const auto g = css::galley(ui, "Ta bibliothèque", tf, pal.text, 0, INFINITY);
    const Rect tr = head.place({g->rect.width(), css::line_h(ui, tf)});
    css::put(ui, tf, g, pal.text, tr.min.x, tr.min.y, tr.height());
    css::Btn b;
    b.label = "Nouvelle playlist";
    b.size = 14;
    b.pad = {24, 10};
    const Vec2 sz = b.measure(ui);
    const Rect br = head.place(sz);
    // The button sits on the title's line, centred on it.
    const Rect at = br.translate({0, std::max(0.0f, (tr.height() - sz.y) / 2) * (br.min.y == tr.min.y)});
    if (b.paint(ui, pal, at).clicked) app.dialogs.new_playlist = app::NewPlaylist{};
    head.end();
  }
  ui.add_space(12);

  // Nothing changes the lists while the grid is drawn (actions wait for its end), so they are
  // read in place; a card's texts are made only when it is in view.
  const std::vector<models::Track>& liked = app.library.liked;
  const std::vector<models::Playlist>& playlists = app.library.playlists;
  const std::vector<models::AlbumResult>& albums = app.library.liked_albums;
  const std::vector<models::ArtistResult>& artists = app.library.pinned_artists;
  const float w = widgets::kCardWidth, gap = 8;
  auto playlist_sub = [](const models::Playlist& p) {
    const bool own = !p.ownerName || p.viewerRole == std::optional<std::string>("owner");
    return own ? applog::fill("Playlist • {} titres", {std::to_string(p.tracks.size())})
               : applog::fill("Playlist • {}", {*p.ownerName});
  };
  auto album_sub = [](const models::AlbumResult& a) {
    return a.artist && !a.artist->empty() ? applog::fill("Album · {}", {*a.artist}) : std::string("Album");
  };
  // Zero liked titles only once the service said so.
  std::string liked_sub = applog::fill("{} titres", {std::to_string(liked.size())});
  if (liked.empty()) {
    if (const std::string* failure = app.loads.failure(app::SignedInLoad::Liked)) liked_sub = *failure;
    else if (app.loads.waiting(app::SignedInLoad::Liked)) liked_sub = "Chargement…";
  }
  const float h = card_height(ui, app.library.playlists, albums, liked_sub, playlist_sub, album_sub);

  std::optional<app::Page> open;
  std::optional<std::pair<std::vector<models::Track>, int>> play;
  // The grid's cells all have one size, so only the rows in view are visited and the others
  // keep their place by arithmetic: a library of thousands costs a frame what a screenful does.
  const std::size_t np = playlists.size(), na = albums.size(), count = 1 + np + na + artists.size();
  const Vec2 top = ui.cursor();
  // The columns' places, added up as a flow of cells places them.
  std::vector<float> xs{top.x};
  for (float x = top.x + w; x + gap + w <= ui.max_rect().max.x; x += gap + w) xs.push_back(x + gap);
  const std::size_t cols = xs.size(), rows = (count + cols - 1) / cols;
  const float step = h + gap;
  const Rect view = ui.clip_rect();
  const auto first_row = static_cast<std::size_t>(std::clamp(std::floor((view.min.y - top.y) / step), 0.0f, static_cast<float>(rows)));
  const auto end_row = static_cast<std::size_t>(std::clamp(std::floor((view.max.y - top.y) / step) + 1, 0.0f, static_cast<float>(rows)));
  for (std::size_t i = first_row * cols; i < std::min(count, end_row * cols); ++i) {
    const Rect cell = Rect::from_min_size({xs[i % cols], top.y + static_cast<float>(i / cols) * step}, {w, h});
    if (!cell.intersects(view)) continue;
    Ui c = ui.child(Rect(cell.min, {cell.max.x, ui.max_rect().max.y}), "card");
    auto card = [&](bool round, const widgets::ShelfCard& k) {
      return widgets::card_at(c, app, k.cover, k.mosaic, k.title, k.subtitle, round, w, h);
    };
    if (i == 0) {
      std::optional<std::string> cover;
      if (!liked.empty()) cover = liked.front().art(300);
      const auto r = card(false, {cover, {}, "Titres likés", liked_sub});
      if (r.play) play = {{liked, 0}};
      else if (r.response.clicked) open = app::Page(app::Page::Kind::Liked);
    } else if (i <= np) {
      const models::Playlist& p = playlists[i - 1];
      const auto r = card(false, {sized(p.cover), first_four(p.tracks), p.name, playlist_sub(p)});
      if (r.play) play = {{p.tracks, 0}};
      else if (r.response.clicked) open = app::Page::playlist(p.id);
    } else if (i <= np + na) {
      const models::AlbumResult& a = albums[i - 1 - np];
      if (card(false, {sized(a.thumbnail), {}, a.name, album_sub(a)}).response.clicked) open = app::Page::album(a.albumId);
    } else {
      const models::ArtistResult& a = artists[i - 1 - np - na];
      if (card(true, {sized(a.thumbnail), {}, a.name, "Artiste"}).response.clicked) open = app::Page::artist(a.artistId);
    }
  }
  // The grid's room: its rows, as wide as its last row.
  const std::size_t last = count - (rows - 1) * cols;
  ui.allocate_space({xs[last - 1] + w - top.x, static_cast<float>(rows) * step - gap});
  // The playlists did not come: the grid is not the whole library, and says why.
  if (playlists.empty()) {
    if (const std::string* failure = app.loads.failure(app::SignedInLoad::Playlists)) {
      ui.add_space(12);
      if (widgets::failed_notice(ui, pal, "Playlists non chargées", *failure, true, true)) app.load_playlists();
    } else if (app.loads.waiting(app::SignedInLoad::Playlists)) {
      ui.add_space(12);
      widgets::loading_notice(ui, pal, "Chargement des playlists…", true);
    }
  }
  ui.add_space(24);
  if (play) {
    if (!play->first.empty()) app.play_list(std::move(play->first), 0);
  } else if (open) {
    app.navigate(*open);
  }
}

}  // namespace ui::pages
