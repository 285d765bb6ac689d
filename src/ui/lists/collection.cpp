// The track-list page: one body for the liked titles, playlists, smart playlists, albums, mixes,
// the top 50, recent plays, discoveries, shared playlists and track radios. Loading and failure
// states first, then the header, the controls row (play, shuffle, the page's own buttons, sort
// and in-list search), the column header and the rows in display order.
#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"
#include "ui/widgets.hpp"

namespace ui::lists {

namespace {

// The head of a list page: its cover, the room between the cover and the texts, the title.
constexpr float kHeadCover = 230, kHeadGap = 24;
// The line height is 1.1 times the title's size.
constexpr float kHeadTitle = 48, kHeadTitleLh = 52.8f;
// The controls row: the room between two of its controls; the search field's width, and the
// least it takes beside the page's buttons before it goes under them.
constexpr float kGap = 8;
constexpr float kSearchField = 240, kSearchFieldLeast = 160;

using K = app::Page::Kind;


float pixel(const Ui& ui) {
  const float ppp = ui.ctx().pixels_per_point();
  return std::max(1.0f, std::floor(ppp)) / ppp;
}

// The extra height that the `term` theme gives to a block or row for its rule; other themes add
// nothing. Every height that includes it must do so both where it is reserved and where it is
// drawn.
float square_px(const Ui& ui) { return theme::applied().term ? pixel(ui) : 0.0f; }

// What the header shows, built afresh on each frame from the page's kind. `cover` wins over
// `mosaic`, and with neither of them a music glyph is drawn.
struct Head {
  std::string kind = "PLAYLIST";
  std::string title;
  std::optional<std::string> description;
  std::string meta;
  std::optional<std::string> cover;  // an image URL, "liked:" or "smart:"
  std::vector<std::string> mosaic;
};

// The pointer leads into the library's vector: it holds until that vector changes and must not be
// kept past the frame. Null when the id is unknown.
const models::Playlist* find_playlist(const app::App& app, const std::string& id) {
  for (const auto& p : app.library.playlists)
    if (p.id == id) return &p;
  return nullptr;
}

// A playlist without a role counts as the viewer's own.
bool owner_view(const models::Playlist& p) { return !p.viewerRole || *p.viewerRole == "owner"; }

// Wider than owner_view: editors and collaborators may remove tracks too, though the owner's menu
// stays closed to them.
bool rows_editable(const models::Playlist& p) {
  return !p.viewerRole || *p.viewerRole == "owner" || *p.viewerRole == "editor" ||
         *p.viewerRole == "collaborator";
}

// An empty address becomes nullopt like a missing one, so that the tests on `cover` fall through
// to the mosaic or to a track's picture.
std::optional<std::string> art(const std::optional<std::string>& url) {
  if (!url || url->empty()) return std::nullopt;
  return models::sized_art(*url, 400);
}

std::optional<std::string> first_art(const std::vector<models::Track>& tracks) {
  if (tracks.empty()) return std::nullopt;
  return tracks.front().art(400);
}

// Starts from the defaults and lets each kind replace what differs. An id that is not found keeps
// an empty title instead of failing, so the caller should have settled the loading states first.
Head build_head(const app::App& app, const app::Page& page, const std::vector<models::Track>& tracks) {
  Head h;
  const std::string meta = count_meta(tracks, " d'écoute");
  h.meta = meta;
  const std::string& id = page.id();
  switch (page.kind()) {
    case K::Liked:
      h.title = "Titres likés";
      h.cover = "liked:";
      break;
    case K::Playlist:
      if (const auto* p = find_playlist(app, id)) {
        h.title = p->name;
        h.description = p->description;
        h.cover = art(p->cover);
        h.mosaic = ui::playlist_thumbs(p->tracks, 300);
        // An owner sees who can see the list, as in "12 titres • 40 min d'écoute • Privée"; anyone
        // else sees whose it is, placed before the count.
        if (owner_view(*p)) h.meta = meta + (p->private_ ? " • Privée" : " • Visible par vos amis");
        else h.meta = applog::fill("Par {} • {}", {p->ownerName.value_or("?"), meta});
      }
      break;
    case K::Smart: {
      h.kind = "PLAYLIST INTELLIGENTE";
      h.cover = "smart:";
      h.meta = count_meta(tracks, "");
      const models::SmartPlaylist* sp = nullptr;
      // The loaded result comes first; when it has no value yet, the entry of the library's own
      // list gives the name and the rules.
      if (auto it = app.library.smart_loaded.find(id); it != app.library.smart_loaded.end()) sp = it->second.value();
      if (!sp)
        for (const auto& s : app.library.smart_playlists)
          if (s.id == id) sp = &s;
      if (sp) {
        h.title = sp->name;
        // Without a description of its own, the list is described by its rules.
        h.description = sp->description ? *sp->description : sp->rules.describe();
      }
      break;
    }
    case K::Mix:
      h.kind = "MIX DU JOUR";
      if (app.browsing.home)
        for (const auto& m : app.browsing.home->mixes)
          if (m.id == id) {
            h.title = m.name;
            h.description = m.description;
            h.cover = art(m.cover);
            // A mix has no mosaic here, so its first track's picture is the last resort before the
            // glyph.
            if (!h.cover) h.cover = first_art(m.tracks);
          }
      break;
    case K::Top50:
      h.kind = "CLASSEMENT";
      h.title = "Top 50 France";
      h.mosaic = ui::playlist_thumbs(tracks, 300);
      break;
    case K::Recent:
      h.kind = "HISTORIQUE";
      h.title = "Récemment écoutés";
      h.mosaic = ui::playlist_thumbs(tracks, 300);
      break;
    case K::Discover:
      h.kind = "POUR VOUS";
      h.title = "À découvrir cette semaine";
      h.mosaic = ui::playlist_thumbs(tracks, 300);
      break;
    case K::Shared:
      h.kind = "PLAYLIST PARTAGÉE";
      // The entry may exist without a value while it loads or after it failed, so both are tested
      // before it is read.
      if (auto it = app.library.shared_collections.find(id); it != app.library.shared_collections.end() && it->second.value()) {
        const auto& s = *it->second.value();
        h.title = s.name;
        h.description = s.description;
        h.cover = art(s.cover);
        h.mosaic = ui::playlist_thumbs(s.tracks, 300);
        h.meta = applog::fill("Par {} • {}", {s.ownerName, meta});
      }
      break;
    case K::TrackRadio:
      h.kind = "RADIO";
      if (auto it = app.browsing.track_radios.find(id); it != app.browsing.track_radios.end()) h.title = it->second.first;
      h.cover = first_art(tracks);
      break;
    default: break;
  }
  return h;
}

// The two markers must be tested before the general branch, which would take "liked:" or "smart:"
// for an image address.
void paint_head_cover(Ui& ui, const app::App& app, const Head& h, Rect r) {
  const auto& pal = app.appearance.palette;
  const widgets::Radius rad(kit::corner(kit::kCorner));
  if (h.cover && *h.cover == "liked:") {
    widgets::paint_gradient_rounded(ui, r, rad, pal.liked_gradient.first, pal.liked_gradient.second);
    css::icon(ui, icon::heart, Color{255, 255, 255, 255}, r.center().x, r.center().y, 60);
  } else if (h.cover && *h.cover == "smart:") {
    widgets::paint_gradient_rounded(ui, r, rad, pal.primary, Color{0x7B, 0x3F, 0xE4, 255});
    css::icon(ui, icon::wand_magic_sparkles, pal.text_secondary, r.center().x, r.center().y, 60);
  } else if (h.cover || !h.mosaic.empty()) {
    widgets::paint_playlist_cover_corners(ui, app, h.cover, h.mosaic, r, rad);
  } else {
    css::fill(ui, r, kit::corner(kit::kCorner), pal.surface);
    css::icon(ui, icon::music, pal.text_secondary, r.center().x, r.center().y, 60);
  }
}

// Works in two passes: the title and the description are measured without painting to find the
// row's height, then painted with the same fonts, widths and line limits. The texts are laid
// upward from the cover's foot, so a short title sits low beside the cover and a long one makes
// the row taller.
void header(Ui& ui, const app::App& app, const app::Page& page, const Head& h) {
  const auto& pal = app.appearance.palette;
  const float p = page.is(K::Liked) ? 24 : 0;
  // The liked page pads both sides by 24 inside its band. At 900 points a playlist's texts get 900
  // - 230 - 24 = 646 points, the liked page's 598.
  const float tw = std::max(1.0f, ui.available_width() - 2 * p - kHeadCover - kHeadGap);
  const FontId kf = kit::bold(12), tf = kit::black(kHeadTitle), mf = FontId::proportional(14);
  const float lk = css::line_h(ui, kf), lm = css::line_h(ui, mf);
  const float title_h = css::paragraph(ui, tf, pal.text, h.title, 4, 0, 0, tw, kHeadTitleLh, false);
  float d = 0, desc_h = 0;
  if (h.description) {
    if (!h.description->empty()) {
      desc_h = css::paragraph(ui, mf, pal.text_secondary, *h.description, 4, 0, 0, tw, lm, false);
      d = desc_h + 8;
    } else {
      // A description that is present but empty still adds its 8-point gap, without a line of
      // text. The drawing below moves by the same `d`, so both passes agree.
      d = 8;
    }
  }
  const float text_h = lk + 8 + title_h + d + 8 + lm;
  const float body = std::max(text_h, kHeadCover);
  // Top padding on the liked page only, the taller of cover and texts, then 24 points under them.
  // With short texts the liked row is 24 + 230 + 24 = 278 points, plus the rule's pixel in the
  // `term` theme.
  const Rect row = css::row(ui, body + p + 24 + square_px(ui));
  if (page.is(K::Liked)) {
    // The liked page's band fades in from the top to a deep violet at its foot.
    const Color c{10, 1, 37, 38};
    // The gradient mesh has square corners, so it stops 12 points early and a rounded rectangle in
    // its end colour makes the foot. In the `term` theme the corners are square and the mesh goes
    // all the way down.
    const float foot = theme::applied().term ? row.max.y : row.max.y - 12;
    Mesh m;
    m.vertices = {{row.min, {0, 0}, Color{0, 0, 0, 0}},
                  {{row.max.x, row.min.y}, {0, 0}, Color{0, 0, 0, 0}},
                  {{row.max.x, foot}, {0, 0}, c},
                  {{row.min.x, foot}, {0, 0}, c}};
    // Two triangles make the rectangle; the vertex colours are blended between the clear top and
    // the tinted foot.
    m.indices = {0, 1, 2, 0, 2, 3};
    ui.painter().mesh(m);
    if (!theme::applied().term)
      ui.painter().rect_filled(Rect({row.min.x, foot}, row.max), CornerRadius(0, 0, 12, 12), c);
  }
  if (pal.term) css::hline(ui, pal.border, row.min.x, row.max.x, row.max.y - pixel(ui));
  const float bottom = row.min.y + p + body;
  const Rect cover = Rect::from_min_size({row.min.x + p, bottom - kHeadCover}, {kHeadCover, kHeadCover});
  ui.painter().shadow(cover.translate({0, 4}), CornerRadius(kit::corner(kit::kCorner)),
                      Shadow{{0, 0}, 120, 0, Color{0, 0, 0, 128}});
  paint_head_cover(ui, app, h, cover);
  const float x = cover.max.x + kHeadGap;
  // The block's height counts back from the cover's bottom edge, so the meta line ends exactly
  // there.
  float y = bottom - text_h;
  css::put(ui, kf, css::galley(ui, h.kind, kf, pal.text, 1.2f, INFINITY), pal.text, x, y, lk);
  y += lk + 8;
  css::paragraph(ui, tf, pal.text, h.title, 4, x, y, tw, kHeadTitleLh, true);
  y += title_h + 8;
  if (h.description) {
    if (!h.description->empty()) css::paragraph(ui, mf, pal.text_secondary, *h.description, 4, x, y, tw, lm, true);
    y += d;
  }
  css::put(ui, mf, css::galley(ui, h.meta, mf, pal.text_secondary, 0, tw), pal.text_secondary, x, y, lm);
  ui.add_space(20);
}

// Whether the play button should speak for this list. It compares ids, so the same track started
// from another list counts as well.
bool holds_current(const app::App& app, const std::vector<models::Track>& tracks) {
  const models::Track* cur = app.current();
  if (!cur) return false;
  return std::any_of(tracks.begin(), tracks.end(), [&](const models::Track& t) { return t.id == cur->id; });
}

// Play or pause the list: the current track in it toggles (on the controlled device first),
// otherwise the list plays in display order from the top.
void play_or_toggle(app::App& app, const app::Page& page, const std::vector<models::Track>& tracks,
                    const std::string& key) {
  if (tracks.empty()) return;
  if (holds_current(app, tracks)) {
    if (!app.remote_command("toggle", nullptr)) app.toggle_play_local();
    return;
  }
  // The shared pointer keeps this order alive through the call, even if the app computes a new one
  // meanwhile.
  auto order = order_of(app, page, key);
  app.play_list(ordered(*order, tracks), 0);
}

Response icon_slot(Ui& ui, const theme::Palette& pal, std::string_view id, std::string_view glyph, float cx,
                   float cy, std::string_view tip) {
  return css::button_at(ui, id, glyph, cx, cy, 16, pal.text_secondary, pal.text, tip);
}

// The search field in its lane (beside the search button, or a row of its own): 240 points
// wide, less where the lane is narrower, ending 4 points before the lane's end, and 32 further
// left (for the clear button) while it holds a query.
void list_search(Ui& ui, app::App& app, const std::string& key, Rect lane) {
  // The field edits a copy of the query and writes it back at the end, because closing the filter
  // or clearing the text in between changes what must be stored.
  const auto& pal = app.appearance.palette;
  std::string& q = app.navigation.list_filter.second;
  const float cy = lane.center().y;
  // In a lane 300 points wide an empty field spans 56 to 296. With a query it spans 24 to 264, and
  // the clear button is centred at 280.
  const float end = lane.max.x - 4 - (q.empty() ? 0 : 32);
  const float w = std::min(kSearchField, end - lane.min.x);
  const Rect pill = Rect::from_min_size({end - w, cy - kit::kPillH / 2}, {w, kit::kPillH});
  ui.painter().rect_filled(pill, kit::corner(kit::kPillH / 2), pal.surface);
  css::Input in;
  in.key = "list-search-field";
  in.placeholder = "Rechercher";
  in.text_color = pal.text;
  in.placeholder_color = pal.text_secondary;
  in.request_focus = app.chrome.list_search_focus;
  // The request is used up at once, or the field would take the focus back on every frame. The
  // clear button below may raise it again for the next one.
  app.chrome.list_search_focus = false;
  std::string text = q;
  const Response r = in.show(ui, Rect({pill.min.x + 16, pill.min.y}, {pill.max.x - 16, pill.max.y}), text);
  if (!text.empty()) {
    const Response clear = css::button_at(ui, "list-search-clear", icon::xmark, end + 16, cy, 14, pal.text_secondary,
                                          pal.text, "Effacer");
    if (clear.clicked) {
      text.clear();
      app.chrome.list_search_focus = true;
    }
  }
  // Leaving the field closes it only on Escape or when it is empty; a query stays in force
  // otherwise. Clicking the clear button also empties the text and can take the focus, so its
  // pending request keeps the field open.
  if (r.lost_focus && (ui.ctx().input().key_pressed(Key::Escape) || text.empty()) && !app.chrome.list_search_focus) {
    app.navigation.close_list_filter();
    return;
  }
  // Stored only while the filter still belongs to this list, so that a query never lands on
  // another list's filter.
  if (app.navigation.list_filter.first == key) q = std::move(text);
}

// The list's play, shuffle, page and sort controls. True when a control deleted the list: the
// tracks the caller holds are gone with it, so the frame draws no more of it.
//
// A narrow row keeps every control whole and apart: the save button's type steps down to fit
// before the sort and search; where the page's own buttons still reach them, the sort and
// search take a row of their own under this one, and so does the open search field where the
// room left of the search button is narrower than its least. A save button too wide beside the
// shuffle even at its least type takes a row of its own under them.
bool controls(Ui& ui, app::App& app, const app::Page& page, const std::vector<models::Track>& tracks,
              const std::string& key) {
  const auto& pal = app.appearance.palette;
  const Rect row = css::row(ui, 56);
  const float L = row.min.x, c = row.center().y;
  // The same test as in play_or_toggle: the glyph and what the click does must agree.
  const bool in_list = holds_current(app, tracks);
  const bool playing = in_list && app.engine && app.engine->snapshot().playing;
  if (play_large(ui, pal, playing, {L, row.min.y}).clicked) play_or_toggle(app, page, tracks, key);
  if (icon_slot(ui, pal, "shuffle-list", icon::shuffle, L + 96, c, "Lecture aléatoire").clicked && !tracks.empty())
    app.play_shuffled(tracks);
  // The left edge of the page's own buttons. Each icon is centred 16 points in from it, and a
  // second one starts 56 points further.
  const float slot = L + 136;

  const auto options = sort_options(page);
  // The width the sort button, a gap and the round search button need at the right; zero for a
  // list without sort options, which has neither of them.
  const float tools_w = options.empty() ? 0 : sort_button_width(ui, app, key, options) + kGap + kit::kPillH;
  css::Btn save;
  save.icon = icon::plus;
  save.label = "Enregistrer dans ma bibliothèque";
  save.size = 14;
  // A save button too wide beside the shuffle even at its least type takes a row of its own.
  const bool save_below = page.is(K::Shared) && slot + save.fitted(ui, row.max.x - slot).measure(ui).x > row.max.x;
  // Where the page's own buttons end on this row, the save button fitted to end by `limit`.
  auto own_end = [&](float limit) -> float {
    switch (page.kind()) {
      case K::Liked:
      case K::Playlist: return slot + kit::kIconButton;
      case K::Smart: return slot + 56 + kit::kIconButton;
      case K::Shared:
        if (save_below) break;
        // Changes the outer `save` besides measuring it, so the last call of own_end decides the
        // type size that is painted.
        save = save.fitted(ui, limit - slot);
        return slot + save.measure(ui).x;
      default: break;
    }
    // A page without buttons of its own on this row ends at the shuffle button's right edge.
    return L + 96 + kit::kIconButton / 2;
  };
  const float beside = row.max.x - tools_w - kGap;
  float own = own_end(beside);
  // The first fit aimed at ending before the tools. If even that reaches them, the tools move
  // down.
  const bool tools_below = tools_w > 0 && own > beside;
  if (tools_below) {
    // With the tools gone from this row the save button has more room, so it starts again from its
    // full size instead of keeping the smaller type of the first try.
    save.size = 14;
    own = own_end(row.max.x);
  }
  if (save_below) save = save.fitted(ui, row.width());

  bool deleted = false;
  switch (page.kind()) {
    case K::Liked:
      if (icon_slot(ui, pal, "share-liked", icon::share_nodes, slot + 16, c, "Partager un lien vers mes titres likés").clicked)
        app.share_liked();
      break;
    case K::Playlist:
      if (const auto* p = find_playlist(app, page.id())) {
        const Response more = icon_slot(ui, pal, "playlist-menu", icon::ellipsis, slot + 16, c, "Plus d'options");
        // Copies rather than references into `p`: the menu gets the app itself, and an action that
        // changes the playlists would leave the pointer dangling.
        const std::string id = p->id, name = p->name, desc = p->description;
        const bool priv = p->private_, owner = owner_view(*p);
        ui.menu_popup(more, css::menu_frame(pal),
                      [&](Ui& m) { playlist_menu(m, app, id, name, desc, priv, owner); });
      }
      break;
    case K::Smart: {
      if (icon_slot(ui, pal, "edit-smart", icon::sliders, slot + 16, c, "Modifier la règle").clicked)
        for (const auto& s : app.library.smart_playlists)
          if (s.id == page.id()) app.dialogs.smart_editor = app::SmartEditor{s.rules, s.name, s.id};
      // Only noted here. Deleting at once would pull the tracks from under the controls still to
      // be drawn.
      deleted = icon_slot(ui, pal, "del-smart", icon::trash, slot + 56 + 16, c, "Supprimer").clicked;
      break;
    }
    case K::Shared: {
      const Vec2 sz = save.measure(ui);
      Vec2 at{slot, c - sz.y / 2};
      // The new row is taken here, before the tools take theirs, so the save button stands above
      // them when both move down.
      if (save_below) {
        ui.add_space(kGap);
        at = css::row(ui, sz.y).min;
      }
      if (save.paint(ui, pal, Rect::from_min_size(at, sz)).clicked) app.save_shared(page.id());
      break;
    }
    default: break;
  }
  if (!options.empty()) {
    Rect tools = row;
    if (tools_below) {
      ui.add_space(kGap);
      tools = css::row(ui, kit::kPillH);
    }
    // The sort button goes first because its left edge places the search button, and that one in
    // turn bounds the search field.
    const Rect sort = sort_button(ui, app, key, options, tools);
    const Vec2 sc{sort.min.x - kGap - kit::kPillH / 2, tools.center().y};
    const Response sr = ui.interact(Rect::from_center_size(sc, {36, 36}), ui.id().with("list-search"), Sense::Click);
    // An empty key names no list and so never counts as open, even while the stored filter key is
    // empty too.
    const bool open = !key.empty() && app.navigation.list_filter.first == key;
    if (sr.hovered) {
      ui.painter().circle_filled(sc, 18, pal.surface);
      ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    }
    css::icon(ui, icon::magnifying_glass, open ? pal.accent_text : sr.hovered ? pal.text : pal.text_secondary, sc.x, sc.y, 16);
    ui.tooltip(sr, "Rechercher");
    // The click only switches the state; the field itself is drawn from the next frame on, and the
    // raised flag then gives it the focus.
    if (sr.clicked) {
      if (open) {
        app.navigation.close_list_filter();
      } else {
        app.navigation.open_list_filter(key);
        app.chrome.list_search_focus = true;
      }
    } else if (open) {
      const float right = sc.x - kit::kPillH / 2;
      const float query_room = app.navigation.list_filter.second.empty() ? 0 : 32;
      Rect lane({tools_below ? tools.min.x : own + kGap, tools.min.y}, {right, tools.max.y});
      // Tests the width the field would really get, less its end margin and the clear button. A
      // lane of 292 points with a query leaves 256 and stays; one of 172 leaves 136, under the 160
      // required, and the field takes its own row.
      if (lane.width() - 4 - query_room < kSearchFieldLeast) {
        ui.add_space(kGap);
        lane = css::row(ui, kit::kPillH);
      }
      list_search(ui, app, key, lane);
    }
  }
  ui.add_space(24);
  // Comes last, since it can free the list behind `tracks`. The caller must stop using its
  // reference when this returns true.
  if (deleted) app.delete_smart_playlist(page.id());
  return deleted;
}

// The labels take their x positions from the track row's own constants, so that each stands over
// its column; changing one side alone would break the alignment.
void column_header(Ui& ui, const app::App& app) {
  const auto& pal = app.appearance.palette;
  const FontId f = kit::medium(pal.term ? 11 : 12);
  const float ls = pal.term ? 1.0f : 1.2f;
  const float h = css::line_h(ui, f) + 16 + square_px(ui);
  const Rect row = css::row(ui, h);
  const float y = row.min.y + 8, lh = css::line_h(ui, f);
  auto hash = css::galley(ui, "#", f, pal.text_secondary, ls, INFINITY);
  // Centred on the column by half its measured width, as the row numbers below vary in width while
  // the sign does not.
  css::put(ui, f, hash, pal.text_secondary, row.min.x + widgets::kRowLeadX - hash->rect.width() / 2, y, lh);
  css::put(ui, f, css::galley(ui, "TITRE", f, pal.text_secondary, ls, INFINITY), pal.text_secondary,
           row.min.x + widgets::kRowTitleX, y, lh);
  const float iw = css::icon_w(ui, icon::clock, 12);
  css::icon(ui, icon::clock, pal.text_secondary, row.max.x - 52 - iw / 2, y + lh / 2, 12);
  css::hline(ui, pal.term ? pal.primary : pal.border, row.min.x, row.max.x, row.max.y - pixel(ui));
  ui.add_space(8);
}

// Reached only when the list itself has no tracks. A search without a match is not sent here: it
// simply leaves no rows.
void empty_list(Ui& ui, const app::App& app, const app::Page& page) {
  if (page.is(K::Liked))
    return empty(ui, app, icon::heart, "Pas encore de titres likés", "Likez des titres pour les retrouver ici");
  if (page.is(K::Smart))
    return empty(ui, app, icon::filter, "Aucun titre ne correspond", "Assouplissez la règle pour élargir la sélection.");
  empty(ui, app, icon::music, "Cette playlist est vide", "Cherchez des titres pour les ajouter");
}

// Draws the rows in view through the display order and acts on a click only after the last of
// them, because playing or removing may change the very list the rows read.
void track_rows(Ui& ui, app::App& app, const app::Page& page, const std::vector<models::Track>& tracks,
                const std::string& key) {
  const auto order = order_of(app, page, key);
  std::optional<std::string> playlist;
  bool editable = false;
  // The id is copied for the removal after the loop. It stays unset on the other kinds of page,
  // whose rows then offer no removal.
  if (page.is(K::Playlist))
    if (const auto* p = find_playlist(app, page.id())) playlist = p->id, editable = rows_editable(*p);
  std::optional<std::size_t> play;
  std::optional<models::Track> remove;
  // Must be the height a row really takes: `rows` works out from it which rows are in view.
  const float h = 56 + square_px(ui);
  rows(ui, order->size(), h, [&](Ui& row, std::size_t i) {
    const std::uint32_t at = (*order)[i];
    // The order can be longer than a list that has just shrunk. The stale row still takes its
    // space, as `rows` needs the cursor to advance.
    if (at >= tracks.size()) return row.add_space(h);
    widgets::TrackRowOpts opts;
    // The number is the position on screen, not the one in the stored list, so it follows the sort
    // and the search.
    opts.number = i + 1;
    opts.can_remove = playlist && editable;
    const models::Track track = tracks[at];
    switch (widgets::track_row(row, app, track, opts)) {
      case widgets::RowAction::Play: play = i; break;
      case widgets::RowAction::Remove: remove = track; break;
      case widgets::RowAction::None: break;
    }
  });
  // `play` counts in display order, so it needs the reordered list. With the order {2, 0, 1}, a
  // click on the second row starts track 0, and track 1 follows it.
  if (play) app.play_list(ordered(*order, tracks), *play);
  if (remove && playlist) app.remove_from_playlist(*playlist, *remove);
}

// The album's own page, with no sort or search: the rows and the playback both follow the album's
// order. `album` is held out of the app's map by the caller, so it stays valid whatever a click
// does to that map.
void album_page(Ui& ui, app::App& app, const std::string& id, const models::AlbumPage& album) {
  const auto& pal = app.appearance.palette;
  const Rect row = css::row(ui, 200);
  const Rect cover = Rect::from_min_size(row.min, {200, 200});
  std::optional<std::string> url = art(album.thumbnail);
  if (!url) url = first_art(album.tracks);
  widgets::paint_cover_radius(ui, app, url, cover, widgets::Radius(kit::corner(kit::kCorner)));
  const FontId kf = kit::bold(12), tf = kit::black(32), mf = FontId::proportional(14);
  const float lk = css::line_h(ui, kf), lt = css::line_h(ui, tf), lm = css::line_h(ui, mf);
  const float x = cover.max.x + 24;
  // Leaves the cover, its gap and 64 points for the like button with 24 before it: a row of 800
  // gives the texts 512.
  const float w = std::max(1.0f, row.width() - 200 - 24 - 64);
  const float th = css::paragraph(ui, tf, pal.text, album.name, 3, x, 0, w, lt, false);
  std::string meta = album.artist.value_or("");
  if (album.year && !album.year->empty()) meta += applog::fill(" • {}", {*album.year});
  meta += applog::fill(" • {} titres", {std::to_string(album.tracks.size())});
  // The texts end 12 points below the cover. They are stacked upward from there, so a title of
  // several lines grows towards the top.
  const float bottom = row.max.y + 12;
  float y = bottom - (lk + 4 + th + 4 + lm);
  css::put(ui, kf, css::galley(ui, "ALBUM", kf, pal.text_secondary, 1.2f, INFINITY), pal.text_secondary, x, y, lk);
  y += lk + 4;
  css::paragraph(ui, tf, pal.text, album.name, 3, x, y, w, lt, true);
  y += th + 4;
  css::put(ui, mf, css::galley(ui, meta, mf, pal.text_secondary, 0, w), pal.text_secondary, x, y, lm);
  // The like button hands the tracks over with the album, so an album without tracks offers none.
  if (!album.tracks.empty()) {
    models::AlbumResult rec;
    rec.albumId = id;
    rec.name = album.name;
    rec.artist = album.artist;
    rec.year = album.year;
    rec.thumbnail = album.thumbnail;
    const bool liked = std::any_of(app.library.liked_albums.begin(), app.library.liked_albums.end(),
                                   [&](const models::AlbumResult& a) { return a.albumId == id; });
    // Centred 8 points above the row's end, the 40-point button reaches 12 below it, level with
    // the last line of text.
    const Response r = round_button(ui, pal, "like-album", icon::heart, {row.max.x - 20, row.max.y - 8}, liked,
                                    liked ? "Retirer de la bibliothèque" : "Ajouter à la bibliothèque");
    if (r.clicked) app.toggle_like_album(rec, album.tracks);
  }
  // Counted from the cover's foot: the texts use up 12 of these points, which leaves 24 before the
  // first track.
  ui.add_space(36);
  if (album.tracks.empty()) return empty(ui, app, "", "", "Aucun titre disponible pour cet album.");
  std::optional<std::size_t> play;
  for (std::size_t i = 0; i < album.tracks.size(); ++i) {
    widgets::TrackRowOpts opts;
    opts.number = i + 1;
    if (widgets::track_row(ui, app, album.tracks[i], opts) == widgets::RowAction::Play) play = i;
  }
  if (play) app.play_list(album.tracks, *play);
}

// The failure of the feed part a feed page lists, or of the whole feed while none was shown.
const std::string* home_failure(const app::App& app, const app::Page& page) {
  // Without a feed there are no parts to ask, so the failure of the whole load stands for each of
  // them; null means that it has not failed.
  if (!app.browsing.home) return app.loads.failure(app::SignedInLoad::Home);
  using P = app::HomePart;
  switch (page.kind()) {
    case K::Mix: return app.browsing.home->failure(P::Mixes);
    case K::Top50: return app.browsing.home->failure(P::Top50);
    case K::Recent: return app.browsing.home->failure(P::Recent);
    case K::Discover: return app.browsing.home->failure(P::Discover);
    default: return nullptr;
  }
}

template <class M, class F>
void drawn_out_of(M& map, const std::string& id, F draw) {
  // Taking the node out lets the drawing change the map, even this entry, while the page it draws
  // stays in place. Until the node goes back, a lookup of this id finds nothing.
  auto node = map.extract(id);
  if (node.empty()) return;
  // Needs an entry that has its value: the callers have returned already for one that is loading
  // or failed.
  draw(*node.mapped().value());
  // A new entry stored for this id while drawing wins over the one drawn.
  map.insert(std::move(node));
}

}  // namespace

// Settles the states first: each case either draws its whole page or its notice and returns, or
// breaks to the common body below. Album and artist pages have bodies of their own and never reach
// it.
void collection(Ui& ui, app::App& app, const app::Page& page) {
  ui.set_spacing(0);
  const auto& pal = app.appearance.palette;
  const std::string& id = page.id();
  switch (page.kind()) {
    case K::Album: {
      // Drawn before the state is looked at, so the tabs stay in place while the album loads or
      // after it failed.
      pages::search_tabs(ui, app);
      auto it = app.library.album_pages.find(id);
      // No entry yet is treated as loading, so the first frame shows the skeleton rather than a
      // failure.
      if (it == app.library.album_pages.end() || it->second.is_loading()) return skeleton(ui, pal, false, 10);
      // A failed load says the error's own words, with a new try: "not found" and "no answer"
      // are not the same failure.
      if (it->second.is_failed()) {
        if (widgets::failed_notice(ui, pal, "Erreur de chargement de l'album", *it->second.failure()))
          app.load_page(page);
        return;
      }
      return drawn_out_of(app.library.album_pages, id, [&](const models::AlbumPage& a) { album_page(ui, app, id, a); });
    }
    case K::Artist: {
      auto it = app.library.artist_pages.find(id);
      if (it == app.library.artist_pages.end() || it->second.is_loading()) return skeleton(ui, pal, true, 5);
      if (it->second.is_failed()) {
        if (widgets::failed_notice(ui, pal, "Artiste indisponible", *it->second.failure())) app.load_page(page);
        return;
      }
      return drawn_out_of(app.library.artist_pages, id,
                          [&](const models::ArtistPage& a) { artist_body(ui, app, id, a); });
    }
    case K::Playlist:
      // The order of the tests matters: a failed load is offered again first, a finished one
      // without this id means the playlist does not exist, and only what remains is still on its
      // way.
      if (!find_playlist(app, id)) {
        if (const std::string* failure = app.loads.failure(app::SignedInLoad::Playlists)) {
          if (widgets::failed_notice(ui, pal, "Playlists non chargées", *failure)) app.load_playlists();
          return;
        }
        // Answered without it (deleted, or a stale link): not on its way.
        if (app.loads.has_arrived(app::SignedInLoad::Playlists))
          return empty(ui, app, icon::user_slash, "Playlist introuvable", "Cette playlist n'existe pas ou a été supprimée.");
        return skeleton(ui, pal, false, 8);
      }
      break;
    case K::Smart:
    case K::Shared:
    case K::TrackRadio: {
      // The three kinds keep their results in different maps, but all answer the same two
      // questions. With no entry both stay unset, which leads to the skeleton.
      const std::string* failure = nullptr;
      bool ready = false;
      if (page.is(K::Smart)) {
        if (auto it = app.library.smart_loaded.find(id); it != app.library.smart_loaded.end())
          ready = it->second.is_ready(), failure = it->second.failure();
      } else if (page.is(K::Shared)) {
        if (auto it = app.library.shared_collections.find(id); it != app.library.shared_collections.end())
          ready = it->second.is_ready(), failure = it->second.failure();
      } else if (auto it = app.browsing.track_radios.find(id); it != app.browsing.track_radios.end()) {
        ready = it->second.second.is_ready(), failure = it->second.second.failure();
      }
      if (failure) return empty(ui, app, icon::user_slash, "Playlist introuvable", *failure);
      if (!ready) return skeleton(ui, pal, false, 8);
      break;
    }
    case K::Mix:
    case K::Top50:
    case K::Recent:
    case K::Discover: {
      // The feed's list: on its way, failed, or answered (maybe empty).
      const std::string* failure = home_failure(app, page);
      if (!app.browsing.home && !failure) return skeleton(ui, pal, false, 8);
      // A failure replaces the page only when there is nothing to list; tracks that are already
      // there go on being shown.
      if (failure && tracks_of(app, page).empty()) {
        if (widgets::failed_notice(ui, pal, "Liste indisponible", *failure)) app.refresh_home();
        return;
      }
      break;
    }
    case K::Liked:
      // Titles already present are shown whatever the state of the load. With none, a failure
      // offers a new try, a wait shows the skeleton, and an answered load goes on to the empty
      // list.
      if (!app.library.liked.empty()) break;
      if (const std::string* failure = app.loads.failure(app::SignedInLoad::Liked)) {
        if (widgets::failed_notice(ui, pal, "Titres likés non chargés", *failure)) app.load_liked();
        return;
      }
      if (app.loads.waiting(app::SignedInLoad::Liked)) return skeleton(ui, pal, false, 8);
      break;
    default: return;
  }
  // A reference into the app's data, read again on each frame; it must not be used once `controls`
  // has reported a deletion.
  const std::vector<models::Track>& tracks = tracks_of(app, page);
  const std::string key = list_key(page);
  header(ui, app, page, build_head(app, page, tracks));
  if (controls(ui, app, page, tracks, key)) return;
  if (!sort_options(page).empty()) column_header(ui, app);
  // Looks at the whole list rather than the filtered one, and comes after the controls, so a
  // search that matches nothing keeps its field and can be changed.
  if (tracks.empty()) return empty_list(ui, app, page);
  track_rows(ui, app, page, tracks, key);
}

}  // namespace ui::lists
