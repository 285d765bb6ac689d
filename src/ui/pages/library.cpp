// The library page: every list of the library as a card in one wrapping grid (the liked
// titles, each playlist, the liked albums, the pinned artists), under the title and the
// new-playlist button. It keeps no state: the grid follows the library as it loads.
#include <algorithm>

#include "base/applog.hpp"
#include "ui/css.hpp"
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
  const float w = widgets::kCardWidth;
  // All cards of the grid take the height of the tallest (a subtitle may take two lines), so
  // that no card reaches into the row below it.
  auto playlist_sub = [](const models::Playlist& p) {
    const bool own = !p.ownerName || p.viewerRole == std::optional<std::string>("owner");
    return own ? applog::fill("Playlist • {} titres", {std::to_string(p.tracks.size())})
               : applog::fill("Playlist • {}", {*p.ownerName});
  };
  auto album_sub = [](const models::AlbumResult& a) {
    return a.artist && !a.artist->empty() ? applog::fill("Album · {}", {*a.artist}) : std::string("Album");
  };
  float h = widgets::card_height(ui, w, "Artiste");
  for (const auto& p : playlists) h = std::max(h, widgets::card_height(ui, w, playlist_sub(p)));
  for (const auto& a : albums) h = std::max(h, widgets::card_height(ui, w, album_sub(a)));
  std::optional<app::Page> open;
  std::optional<std::pair<std::vector<models::Track>, int>> play;
  css::Flow flow(ui, 8, 8);
  auto card = [&](bool round, const auto& content) {
    const Rect cell = flow.place({w, h});
    if (!cell.intersects(ui.clip_rect())) return widgets::CardResult{};
    Ui c = ui.child(Rect(cell.min, {cell.max.x, ui.max_rect().max.y}), "card");
    const widgets::ShelfCard k = content();
    return widgets::card_cover(c, app, k.cover, k.mosaic, k.title, k.subtitle, round, w);
  };
  {
    const auto r = card(false, [&] {
      std::optional<std::string> cover;
      if (!liked.empty()) cover = liked.front().art(300);
      // Zero liked titles only once the service said so.
      std::string sub = applog::fill("{} titres", {std::to_string(liked.size())});
      if (liked.empty()) {
        if (const std::string* failure = app.loads.failure(app::SignedInLoad::Liked)) sub = *failure;
        else if (app.loads.waiting(app::SignedInLoad::Liked)) sub = "Chargement…";
      }
      return widgets::ShelfCard{cover, {}, "Titres likés", std::move(sub)};
    });
    if (r.play) play = {{liked, 0}};
    else if (r.response.clicked) open = app::Page(app::Page::Kind::Liked);
  }
  for (const auto& p : playlists) {
    const auto r = card(false, [&] {
      return widgets::ShelfCard{sized(p.cover), first_four(p.tracks), p.name, playlist_sub(p)};
    });
    if (r.play) play = {{p.tracks, 0}};
    else if (r.response.clicked) open = app::Page::playlist(p.id);
  }
  for (const auto& a : albums) {
    const auto r = card(false, [&] { return widgets::ShelfCard{sized(a.thumbnail), {}, a.name, album_sub(a)}; });
    if (r.response.clicked) open = app::Page::album(a.albumId);
  }
  for (const auto& a : artists)
    if (card(true, [&] { return widgets::ShelfCard{sized(a.thumbnail), {}, a.name, "Artiste"}; }).response.clicked)
      open = app::Page::artist(a.artistId);
  flow.end();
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
