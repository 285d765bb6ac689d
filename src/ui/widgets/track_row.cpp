// The track row and its menu, and the name a downloaded track is saved under.
#include "ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "service/account.hpp"
#include "app/app.hpp"
#include "base/applog.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/side.hpp"
#include "base/textutil.hpp"
#include "theme/palette.hpp"

namespace ui {

namespace widgets {

// ---------------------------------------------------------------------------------------------
// Track row and track menu

std::vector<MenuEntry> track_menu_entries(const models::Track& t, bool liked, bool together,
                                          bool can_remove) {
  // The order of these calls is the order on screen. An entry is added only when the track or the
  // session has what it needs, so perform is not offered an album or artist page that has no id.
  std::vector<MenuEntry> e;
  auto add = [&](TrackEntry k, const char* glyph, const char* label) { e.push_back({k, glyph, label}); };
  add(TrackEntry::PlayNext, icon::forward, "Lire ensuite");
  add(TrackEntry::Enqueue, icon::bars_staggered, "Ajouter à la fin de la file");
  if (t.artistId) add(TrackEntry::GoArtist, icon::user, "Aller à l'artiste");
  if (t.albumId) add(TrackEntry::GoAlbum, icon::compact_disc, "Aller à l'album");
  add(TrackEntry::Radio, icon::tower_broadcast, "Démarrer une radio");
  if (together) add(TrackEntry::Suggest, icon::user_group, "Proposer à la session d'écoute");
  // Other versions and sharing both depend on the id being a YouTube one; the remaining entries
  // work from any track.
  if (t.is_youtube_id()) add(TrackEntry::Versions, icon::code_branch, "Choisir une autre version");
  add(TrackEntry::DislikeTrack, icon::ban, "Ne plus me suggérer ce titre");
  add(TrackEntry::DislikeArtist, icon::user_slash, "Ne plus me suggérer cet artiste");
  add(TrackEntry::AddToPlaylist, icon::plus, "Ajouter à une playlist");
  // The label says what the click will do, so it reads the opposite of the present state.
  add(TrackEntry::Like, icon::heart, liked ? "Retirer des titres likés" : "Ajouter aux titres likés");
  if (t.is_youtube_id()) add(TrackEntry::Share, icon::share_nodes, "Partager");
  add(TrackEntry::Download, icon::download, "Télécharger");
  if (can_remove) add(TrackEntry::Remove, icon::minus, "Retirer de la playlist");
  return e;
}

std::string download_name(const models::Track& t) {
  // Artist and title come from the service: nothing in them may reach outside the folder.
  return ::account::clean_file_name(t.artist + " - " + t.title + ".mp3");
}

Id track_row_id(const Ui& ui, const models::Track& t, float top) {
  // The same track can be listed twice, so the row's top is part of its id. It is taken from the
  // area's top and cut to whole points: a row at 412.7 in an area starting at 100 gives 312. A
  // distance that is not finite becomes 0, as its cast to an integer would be undefined, and the
  // signed step lets rows above the area's top keep distinct values.
  return ui.id().with("track-row").with(t.id).with(static_cast<std::uint64_t>(
      static_cast<std::uint32_t>(static_cast<std::int32_t>(std::isfinite(top - ui.max_rect().min.y)
                                                                ? top - ui.max_rect().min.y : 0))));
}

namespace {
// The thumbnail's 40 points leave 8 above and below in this height; the theme's hairline is added
// to it, not taken from it.
constexpr float kRowH = 56;
constexpr float kLeadSize = 15;  // the number or the play glyph
constexpr float kThumb = 40;
constexpr float kTitleSize = 15;

bool is_liked(const app::App& app, const models::Track& t) {
  return app.library.liked_ids.count(t.id) > 0;
}
// Only a listener suggests: a host's own queue is the session's, and suggest_track refuses it.
bool together_up(const app::App& app) { return app.remote.together.role == app::Role::Listener; }

// Carries out an entry that the app can handle by itself. The switch names each kind and has no
// default, which lets a compiler warn when a new one is added without a case.
void perform(Ui& ui, app::App& app, TrackEntry e, const models::Track& t) {
  switch (e) {
    case TrackEntry::PlayNext:
      app.play_next(t);
      break;
    case TrackEntry::Enqueue:
      app.enqueue(t);
      break;
    case TrackEntry::Versions:
      app.open_version_picker(t);
      break;
    case TrackEntry::GoArtist:
      // The id is tested again before use, since reading an empty optional is undefined and this
      // function does not rely on how the menu was filled.
      if (t.artistId) app.navigate(app::Page::artist(*t.artistId));
      break;
    case TrackEntry::GoAlbum:
      if (t.albumId) app.navigate(app::Page::album(*t.albumId));
      break;
    case TrackEntry::Share:
      ui.ctx().copy_text(side::share_link(t.id));
      app.toast("Lien copié");
      break;
    case TrackEntry::Radio:
      app.open_radio(t);
      break;
    case TrackEntry::Suggest:
      app.suggest_track(t);
      break;
    case TrackEntry::DislikeTrack:
      // One of the two arguments is set: the track here, the artist's name in the next case.
      app.dislike(t, std::nullopt);
      break;
    case TrackEntry::DislikeArtist:
      app.dislike(std::nullopt, t.artist);
      break;
    case TrackEntry::AddToPlaylist:
      app.dialogs.playlist_picker = app::PlaylistPicker{t};
      break;
    case TrackEntry::Like:
      app.toggle_like(t);
      break;
    case TrackEntry::Download:
      // The id becomes part of a path, so it is encoded; the name of the saved file is made
      // separately by download_name.
      app.download_file("/api/download/" + ::account::urlencode(t.id), download_name(t));
      break;
    // Nothing to do here: the list belongs to the caller, and track_menu hands this choice back as
    // its result.
    case TrackEntry::Remove:
      break;
  }
}
}  // namespace

// Returns Remove when that entry was chosen and None otherwise, even after another entry was
// carried out; the caller has to act on Remove itself.
RowAction track_menu(Ui& ui, app::App& app, const models::Track& track, const TrackRowOpts& opts) {
  const auto& pal = app.appearance.palette;
  RowAction result = RowAction::None;
  // The entries are built anew in each frame the menu is open, so the like label follows the
  // library.
  for (const auto& e : track_menu_entries(track, is_liked(app, track), together_up(app), opts.can_remove)) {
    if (!css::menu_row(ui, pal, e.glyph, e.label, 12, 10, 212, pal.text_secondary)) continue;
    if (e.kind == TrackEntry::Remove) result = RowAction::Remove;
    else perform(ui, app, e.kind, track);
    // Reached only after a chosen entry, as unclicked rows continue above; any choice closes the
    // menu.
    ui.ctx().close_popup();
  }
  return result;
}

// Draws one row and returns what the caller must do: play the track, remove it or nothing. Opening
// the artist's page and the other menu entries are handled inside.
RowAction track_row(Ui& ui, app::App& app, const models::Track& track, const TrackRowOpts& opts) {
  const auto& pal = app.appearance.palette;
  float e = square_hairline(ui);
  // Space is taken before the visibility test below, so rows out of view still count in the list's
  // height and the scroll range stays steady.
  auto [r, row_resp] = ui.allocate_exact_size({ui.available_width(), kRowH + e}, Sense::Hover);
  // A row out of view stops here, before any text is measured, any cover painted or any click area
  // made.
  if (!r.intersects(ui.clip_rect())) return RowAction::None;
  Id id = track_row_id(ui, track, r.min.y);
  // The whole row is made clickable first; the artist's name and the more button then get areas of
  // their own on top of it, and the click test at the end sorts them out.
  Response row = ui.interact(r, id, Sense::Click);
  // The centre is taken from the row's height without the hairline, so the contents do not move
  // when a theme adds one.
  float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, cy = y0 + kRowH / 2;
  // The more button's menu hangs below the row: the row stays lit, and the button with its
  // menu stays, while the pointer goes down to it.
  bool menu_open = ui.ctx().is_popup_open(id.with("ctx-menu")) ||
                   ui.ctx().is_popup_open(id.with("more").with("menu-popup"));
  bool lit = row.contains_pointer || menu_open;
  // Compared by id, so each listing of the playing track is marked, not only the one it was
  // started from.
  bool current = app.current() && app.current()->id == track.id;
  bool term = pal.term;
  if (lit) ui.painter().rect_filled(r, kit::corner(kit::kCorner), term ? pal.surface : pal.surface_hover);
  if (term) {
    // The line lies inside the extra height taken for it, at the very bottom, and is painted after
    // the background so that a lit row does not cover it.
    ui.painter().rect_filled(Rect({x0, r.max.y - e}, {x1, r.max.y}), 0, lit ? pal.accent_text : pal.border);
    if (current) ui.painter().rect_filled(Rect({x0, y0}, {x0 + 2, r.max.y}), 0, pal.primary);
  }
  // The three share one place: a lit row shows play even on the current track, the current track
  // shows the speaker instead of its number, and the number comes last.
  if (lit) css::icon(ui, icon::play, pal.text, x0 + kRowLeadX, cy, kLeadSize);
  else if (current) css::icon(ui, icon::volume_high, pal.accent_text, x0 + kRowLeadX, cy, kLeadSize);
  else if (opts.number)
    css::text_center(ui, FontId::proportional(kLeadSize), pal.text_secondary, std::to_string(*opts.number), x0 + kRowLeadX, cy);

  float tx = x0 + kRowTitleX;
  if (opts.show_cover) {
    static thread_local std::string art;  // one buffer for every row: a drawn row allocates nothing
    // When the track gives no picture a null pointer is passed, not the shared buffer, which may
    // still hold an earlier row's address.
    paint_cover_radius(ui, app, track.art_into(120, art) ? &art : nullptr,
                       Rect({x0 + kRowTitleX, y0 + (kRowH - kThumb) / 2}, {x0 + (kRowTitleX + kThumb), y0 + (kRowH + kThumb) / 2}), Radius(kit::corner(kit::kCornerSmall)));
    // Without a cover the text starts where the cover would have been; with one it starts 12
    // points after it.
    tx = x0 + (kRowTitleX + kThumb + 12);
  }
  FontId tf = kit::medium(kTitleSize), af = FontId::proportional(13);
  // The texts stop 96 points before the right edge. The duration ends at 56 and so has 40 points
  // to itself, and the more button is centred at 32.
  float w = x1 - 96 - tx;
  float lt = css::line_h(ui, tf), la = css::line_h(ui, af);
  // The two lines are centred as one block: with heights of 20 and 16 the title starts 18 points
  // above the centre and the artist 2 below it.
  float yt = cy - (lt + la) / 2, ya = yt + lt;
  Color title_c = current ? pal.accent_text : pal.text;
  css::put(ui, tf, css::galley(ui, track.title, tf, title_c, 0, w), title_c, tx, yt, lt);

  float aw = css::width(ui, track.artist, af);
  // The click area ends with the drawn name, or at the column's limit for a long one, so the empty
  // space beside it still plays the track.
  Rect artist_r({tx, ya}, {tx + std::min(aw, w), ya + la});
  Response artist = ui.interact(artist_r, id.with("artist"), Sense::Click);
  // The name looks like a link only when there is an artist page to open.
  bool link = artist.hovered && track.artistId;
  Color ac = link ? pal.text : pal.text_secondary;
  css::put(ui, af, css::galley(ui, track.artist, af, ac, 0, w), ac, tx, ya, la);
  if (link) css::hline(ui, pal.text, tx, artist_r.max.x, artist_r.max.y - 2);
  if (artist.clicked && track.artistId) app.navigate(app::Page::artist(*track.artistId));

  css::text_right(ui, FontId::proportional(14), pal.text_secondary, app.duration_label(track), x1 - 56, cy);

  RowAction result = RowAction::None;
  // Stays false on an unlit row, which has no more button.
  bool over_more = false;
  if (lit) {
    Rect more_r = Rect::from_center_size({x1 - 32, cy}, {kit::kIconButton, kit::kIconButton});
    // The test for an open menu near the top builds its id from this same "more": the two must
    // change together, or the row would go dark and drop the button with its menu.
    Response more = ui.interact(more_r, id.with("more"), Sense::Click);
    over_more = more.contains_pointer;
    if (more.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    css::icon(ui, icon::ellipsis, more.hovered ? pal.text : pal.text_secondary, x1 - 32, cy, 16);
    ui.menu_popup(more, css::menu_frame(pal), [&](Ui& m) {
      m.set_spacing(0);
      RowAction a = track_menu(m, app, track, opts);
      // None is not copied, so a menu that is merely open does not erase a result.
      if (a != RowAction::None) result = a;
    });
  }
  bool over_artist = artist.contains_pointer;
  // A click on the more button or on the artist's name is also a click inside the row, and is kept
  // from starting the track.
  if ((row.clicked && !over_more && !over_artist) || row.double_clicked) result = RowAction::Play;
  // Comes after the play test, so a removal chosen in this menu replaces a play found in the same
  // frame.
  css::context_menu(ui, row, pal, [&](Ui& m) {
    RowAction a = track_menu(m, app, track, opts);
    if (a != RowAction::None) result = a;
  });
  if (row.hovered || row.contains_pointer) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  (void)row_resp;
  return result;
}

}  // namespace widgets

}  // namespace ui
