/*
 * Lays out the sidebar from top to bottom in one pass, in a wide form, a collapsed form and a
 * compact collapsed form for short windows. Each block hands the next its starting height: the
 * header sets start, the entries leave last_bottom, the library box opens below them, and its
 * header sets list_top for the scrolling list. Clicks act on the app at once, while drawing goes
 * on with the layout passed in. The resize handle comes last and is opened on the root, since it
 * reaches past the sidebar's edge.
 */
#include "ui/frame/sidebar.hpp"

#include <algorithm>
#include <cmath>

#include "ui/kit/logo.hpp"
#include "theme/palette.hpp"
#include "ui/frame/library_list.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/widgets.hpp"
#include "ui/css.hpp"

namespace ui {
namespace {
struct Nav {
  const char* label;
  const char* glyph;
  app::Page::Kind page;
};
// The label also forms the entry's interaction id, so two entries must not share one.
constexpr Nav kNav[] = {{"Accueil", icon::house, app::Page::Kind::Home},
                        {"Rechercher", icon::magnifying_glass, app::Page::Kind::Search},
                        {"Radio", icon::radio, app::Page::Kind::Radio},
                        {"Podcasts", icon::podcast, app::Page::Kind::Podcasts},
                        {"Boutique", icon::store, app::Page::Kind::Shop}};
// The height below which the collapsed strip is drawn compact: its full form leaves the library
// list less than two rows there.
constexpr float kCompactBelow = 600;
constexpr float kNavIcon = 22;
constexpr float kLabelSize = 15;
constexpr float kLogo = 26;
constexpr float kBoxPad = 16;  // inside the library box

struct LibButton {
  const char* id;
  const char* glyph;
  const char* tip;
};
constexpr LibButton kLib[] = {{"lib-smart", icon::wand_magic_sparkles, "Nouvelle playlist intelligente"},
                              {"lib-folder", icon::folder_plus, "Nouveau dossier"},
                              {"lib-new", icon::plus, "Créer une playlist"}};
constexpr std::pair<const char*, app::LibraryFilter> kChips[] = {
    {"Tout", app::LibraryFilter::All}, {"Playlists", app::LibraryFilter::Playlists},
    {"Titres likés", app::LibraryFilter::Liked}};

// Any id other than the first two opens the new playlist dialog, so a button added to kLib needs
// its own branch here.
void lib_action(app::App& app, std::string_view id) {
  if (id == "lib-smart") {
    app.new_smart_playlist();
  } else if (id == "lib-folder") {
    app.dialogs.new_folder = app::NewFolder{};
  } else {
    app.dialogs.new_playlist = app::NewPlaylist{};
  }
}

}  // namespace

std::string playlist_subtitle(const models::Playlist& p) {
  // An unknown owner shows as "?", which only followed and shared playlists display.
  const std::string owner = p.ownerName.value_or("?");
  // The record's tracks: the service's count is absent (0) when it sends the tracks alone.
  const std::string count =
      std::to_string(std::max<std::int64_t>(p.trackCount, static_cast<std::int64_t>(p.tracks.size())));
  // Followed is tested before shared, so a playlist with both flags reads "Suivie"; the
  // collaborative mark appears only when neither is set.
  if (p.followed) return "Suivie • de " + owner + " • " + count + " titres";
  if (p.isShared) return "Partagée par " + owner + " • " + count + " titres";
  return std::string("Playlist") + (p.collaborative ? " collaborative" : "") + " • " + count + " titres";
}

// Flows the chips from left to right with a gap of 8 and returns one position per size, in the
// same order. With r at 100 and chips of 60 and 50 by 24 starting at 0, the second would end at
// 118, so it moves to (0, 32).
std::vector<Vec2> chip_positions(const std::vector<Vec2>& sizes, float x0, float y0, float r) {
  std::vector<Vec2> out;
  float x = x0, y = y0, row_h = 0;
  bool row_start = true;
  for (Vec2 s : sizes) {
    // The first chip of a row is placed even if it is too wide, which avoids an empty row; the 0.1
    // absorbs float rounding in the measured widths.
    if (!row_start && x + s.x > r + 0.1f) {
      x = x0;
      y += row_h + 8;
      row_h = 0;
    }
    out.push_back({x, y});
    x += s.x + 8;
    row_h = std::max(row_h, s.y);
    row_start = false;
  }
  return out;
}

float resized_width(float pointer_x, float x0) {
  return std::clamp(std::round(pointer_x - x0), kSidebarMin, kSidebarMax);
}

void sidebar(Ui& root, app::App& app, const FrameLayout& lay) {
  const theme::Palette& pal = app.appearance.palette;
  const bool square = theme::applied().term;
  const bool collapsed = lay.collapsed;
  const float px = css::hairline(root);
  const Rect sr_rect = lay.sidebar;
  const float x0 = sr_rect.min.x, y0 = sr_rect.min.y, bottom = sr_rect.max.y;
  const float sq_px = square ? px : 0;
  // Right edge of the content: in the terminal look it stops one hairline short, and that strip is
  // painted as the vertical line below.
  const float sr = x0 + lay.sw - sq_px;
  const float pad = collapsed ? 6 : 8;
  // Collapsed in a short window, the strip drops the logo and the library glyph and draws its
  // entries closer, so that the creation buttons and some of the library stay in view.
  const bool compact = collapsed && bottom - y0 < kCompactBelow;
  // With five entries the compact form starts the library list at y0 + 372 instead of y0 + 468,
  // which gives it 96 more units of height.
  const float step = compact ? 40 : 46, entry_h = compact ? 38 : 42;
  const float l = x0 + pad, r = sr - pad, t = y0 + 8;

  Ui ui = root.child(sr_rect, "sidebar");
  const Painter& p = ui.painter();
  p.rect_filled(sr_rect, 0, pal.sidebar_bg);
  if (pal.term) p.rect_filled(Rect({sr, y0}, {x0 + lay.sw, bottom}), 0, pal.primary);

  // Header.
  float start;
  Response toggle;
  if (!collapsed) {
    const Rect logo = Rect::from_center_size({l + 29, t + 32}, {kLogo, kLogo});
    kit::paint_logo(ui.ctx(), p, logo, pal.primary);
    css::text_mid(ui, kit::bold(22), pal.accent_text, "Onmira", logo.max.x + 10,
                  logo.center().y, INFINITY);
    toggle = css::button_at(ui, "collapse", icon::angles_left, r - 26, t + 32, 14,
                            pal.text_secondary, pal.text, "Réduire la barre latérale");
    start = t + 56;
  } else if (!compact) {
    kit::paint_logo(ui.ctx(), p, Rect::from_center_size({(l + r) / 2, t + 25}, {kLogo, kLogo}), pal.primary);
    toggle = css::button_at(ui, "collapse", icon::angles_right, (l + r) / 2, t + 60, 14,
                            pal.text_secondary, pal.text, "Déplier la barre latérale");
    start = t + 80;
  } else {
    toggle = css::button_at(ui, "collapse", icon::angles_right, (l + r) / 2, t + 20, 14,
                            pal.text_secondary, pal.text, "Déplier la barre latérale");
    start = t + 40;
  }
  // Flips the stored preference; the rest of this frame still follows lay.collapsed.
  if (toggle.clicked) app.set_sidebar_collapsed(!app.prefs.sidebar_collapsed);

  // Navigation entries.
  const float inset = collapsed ? 0 : 8;
  float last_bottom = start;
  for (std::size_t i = 0; i < std::size(kNav); ++i) {
    const Nav& n = kNav[i];
    const float ry = start + 8 + step * static_cast<float>(i);
    const Rect row({l + inset, ry}, {r - inset, ry + entry_h});
    last_bottom = row.max.y;
    Response resp = ui.interact(row, Id::of("nav").with(n.label), Sense::Click);
    if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const bool active = app.navigation.page.is(n.page);
    const Color c = active || resp.hovered ? pal.text : pal.text_secondary;
    const std::string g = n.glyph;
    const float cy = row.center().y;
    if (collapsed) {
      css::icon(ui, g, c, row.center().x, cy, kNavIcon);
      ui.tooltip(resp, n.label);
    } else {
      float x = row.min.x + 12;
      if (pal.term && (active || resp.hovered)) {
        Rect m = css::text_mid(ui, FontId::named(kLabelSize, active ? "bold" : "semibold"), pal.accent_text,
                               ">", x, cy, INFINITY);
        x = m.max.x + 20;
      }
      // The glyph is centred in a slot at least 24 wide, so icons narrower than that share one
      // axis, and the labels start at x + 40 whatever the icon. In the terminal look the ">"
      // marker shifts both.
      css::icon(ui, g, c, x + std::max(css::icon_w(ui, g, kNavIcon), 24.0f) / 2, cy, kNavIcon);
      css::text_mid(ui, kit::semibold(kLabelSize), c, n.label, x + 40, cy, row.max.x - (x + 40));
    }
    if (resp.clicked) app.navigate(app::Page(n.page));
  }

  // Library box.
  const Rect box({l, last_bottom + 8}, {r, bottom - 8});
  p.rect_filled(box, kit::corner(kit::kCorner), pal.bg_elevated);
  const std::string book = icon::book_open;
  float list_top;
  if (!collapsed) {
    const float hy = box.min.y + 28;
    float gw = css::icon_left(ui, book, pal.text_secondary, box.min.x + kBoxPad, hy, kNavIcon);
    const float tx = box.min.x + kBoxPad + gw + 12;
    css::text_mid(ui, kit::semibold(kLabelSize), pal.text_secondary, "Bibliothèque", tx, hy,
                  (r - 120) - tx);
    const float xs[] = {r - 100, r - 64, r - 28};
    for (std::size_t i = 0; i < 3; ++i)
      if (css::button_at(ui, kLib[i].id, kLib[i].glyph, xs[i], hy, 16, pal.text_secondary,
                         pal.text, kLib[i].tip).clicked)
        lib_action(app, kLib[i].id);
    std::vector<Vec2> sizes;
    // Sizes are measured first because the wrapping has to be known before a chip is drawn; the
    // lowest chip then decides where the list starts.
    for (const auto& [label, _] : kChips) sizes.push_back(widgets::chip_size(ui, label));
    auto pos = chip_positions(sizes, box.min.x + kBoxPad, box.min.y + 52, r - kBoxPad);
    float chips_bottom = box.min.y + 52;
    for (std::size_t i = 0; i < std::size(kChips); ++i) {
      if (widgets::chip_at(ui, pal, Rect::from_min_size(pos[i], sizes[i]), kChips[i].first,
                           app.chrome.library_filter == kChips[i].second).clicked)
        app.chrome.library_filter = kChips[i].second;
      chips_bottom = std::max(chips_bottom, pos[i].y + sizes[i].y);
    }
    list_top = chips_bottom + 8;
  } else {
    const float cx = (l + r) / 2;
    const float first = compact ? box.min.y + 22 : box.min.y + 50;
    if (!compact) css::icon(ui, book, pal.text_secondary, cx, box.min.y + 21, kNavIcon);
    for (std::size_t i = 0; i < 3; ++i)
      if (css::button_at(ui, kLib[i].id, kLib[i].glyph, cx, first + 34 * static_cast<float>(i), 16,
                         pal.text_secondary, pal.text, kLib[i].tip).clicked)
        lib_action(app, kLib[i].id);
    // The third button's centre lies at first + 68, so the list starts 20 below it.
    list_top = first + 88;
  }
  // In a very low window the list is left out rather than opened with almost no height or a
  // negative one.
  if (box.max.y - list_top > 8) {
    Ui list = ui.child(Rect({box.min.x, list_top}, box.max), "library-list");
    widgets::solid_scroll(list, pal);
    if (collapsed) {
      // The collapsed strip gives the scroll bar no width, leaving the whole narrow column to the
      // entries. The style is set before the scroll area is opened, so that it applies to it.
      ScrollStyle rail = list.scroll_style();
      rail.width = 0;
      rail.inner_margin = 0;
      list.set_scroll_style(rail);
    }
    list.scroll_area(list.max_rect(), "sidebar-library",
                     [&](Ui& inner) { library_list::show(inner, app, collapsed); });
  }

  // Resizer. The handle straddles the edge: it is sensed in a region of its own, opened after
  // the page's scroll area, so that its outer half lies above the page and takes the pointer.
  if (!collapsed) {
    // Three units inside the edge and three outside; only the middle two are painted.
    const Rect handle({x0 + lay.sw - 3, y0}, {x0 + lay.sw + 3, bottom});
    root.scroll_area(handle, "sidebar-resizer-strip", [&](Ui& strip) {
      Response h = strip.interact(handle, Id::of("sidebar-resizer"), Sense::ClickAndDrag);
      if (h.hovered) strip.ctx().set_cursor_icon(CursorIcon::ResizeHorizontal);
      if (h.hovered || h.dragged) {
        Color a = pal.accent_text.faded(0.6f);
        strip.painter().rect_filled(Rect({x0 + lay.sw - 1, y0}, {x0 + lay.sw + 1, bottom}), 0, a);
      }
      // A double click brings back the width of a first start.
      if (h.double_clicked) {
        // Tested ahead of the drag, so a release that completes a double click does not also set a
        // dragged width.
        app.resize_sidebar(session::Prefs{}.sidebar_width, true);
      } else if (h.dragged || h.drag_stopped) {
        // Without a pointer position the current width is kept, while the end of the drag is still
        // passed on as the second argument.
        const auto ptr = strip.ctx().input().pointer;
        app.resize_sidebar(ptr ? resized_width(ptr->x, x0) : app.prefs.sidebar_width, h.drag_stopped);
      }
    }, false, false);
  }
}

}  // namespace ui
