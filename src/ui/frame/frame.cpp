/*
 * Draws one frame of the whole window and decides which screen it shows: login without a user,
 * then the mini player, then an open DJ console, else the normal shell. In the shell, shortcuts
 * run first, body cuts the window into the rectangles that frame_layout computes and fills them,
 * and the panels, dialogs and toast are drawn after it. frame_layout is plain arithmetic on its
 * two arguments, so the geometry can be worked out without a context.
 */
#include "ui/frame.hpp"

#include <algorithm>
#include <cmath>

#include "dj/console/view.hpp"
#include "ui/frame/backdrop.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/dialogs.hpp"
#include "ui/fullscreen.hpp"
#include "ui/frame/login.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/widgets.hpp"
#include "ui/frame/overlays.hpp"
#include "ui/pages.hpp"
#include "ui/panels.hpp"
#include "ui/player.hpp"
#include "ui/frame/shortcuts.hpp"
#include "ui/side.hpp"
#include "ui/frame/sidebar.hpp"
#include "ui/frame/topbar.hpp"

namespace ui {

// Gathers what the geometry depends on besides the window rectangle. State that is to influence
// the layout has to pass through here, since frame_layout does not see the app.
FrameInputs frame_inputs(const app::App& app, float px) {
  FrameInputs in;
  in.sidebar_width = app.prefs.sidebar_width;
  in.sidebar_collapsed = app.prefs.sidebar_collapsed;
  in.right_panel = app.chrome.right_panel;
  in.page = app.navigation.page.kind();
  in.query_empty = app.browsing.search.query.empty();
  in.square = theme::applied().term;
  in.one_px = px;
  return in;
}

FrameLayout frame_layout(Rect r, const FrameInputs& in) {
  FrameLayout l;
  const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
  // A narrow window collapses the sidebar without touching the stored preference, so widening it
  // brings the old width back.
  l.collapsed = r.width() < kCollapseBreakpoint || in.sidebar_collapsed;
  // std::clamp passes NaN through, and it would then spread into the sidebar, page and top bar
  // rectangles.
  float pref = std::isnan(in.sidebar_width) ? kSidebarMin : in.sidebar_width;
  l.sw = l.collapsed ? kCollapsedSidebar : std::clamp(pref, kSidebarMin, kSidebarMax);
  const bool column = in.right_panel == app::RightPanel::NowPlaying || in.right_panel == app::RightPanel::Devices;
  l.e = column ? x1 - kRightColumn : x1;
  using K = app::Page::Kind;
  if (in.page == K::Search || in.page == K::Album) {
    float t = in.query_empty ? 18 : 32;
    // With a hairline of 1, an empty query gives 2 + 16 + 18 = 36, raised to 40, plus 24 = 64, the
    // same as the other pages; a typed query gives 2 + 16 + 32 + 24 = 74.
    l.nominal_h = std::max(2 * in.one_px + 16 + t, 40.0f) + 24;
  } else {
    l.nominal_h = 64;
  }
  // The extra hairline takes room in the page, while body hands topbar the nominal height for its
  // contents.
  l.h = l.nominal_h + (in.square ? in.one_px : 0);
  l.sidebar = Rect({x0, y0}, {x0 + l.sw, y1 - kPlayerBar});
  l.page = Rect({x0 + l.sw, y0 + kPageGap}, {l.e - kPageGap, y1 - kPlayerBar});
  l.topbar = Rect(l.page.min, {l.page.max.x, l.page.min.y + l.h});
  if (column) l.right = Rect({x1 - kRightColumn, y0}, {x1, y1 - kPlayerBar});
  l.player = Rect({x0, y1 - kPlayerBar}, {x1, y1});
  return l;
}

void body(Ui& root, app::App& app, const TextureHandle& coin) {
  const theme::Palette& pal = app.appearance.palette;
  const float px = css::hairline(root);
  const Rect r = root.max_rect();
  const FrameLayout l = frame_layout(r, frame_inputs(app, px));
  const Painter& p = root.painter();

  if (!pal.glass) {
    float rad = kit::corner(kit::kCorner);
    p.rect_filled(l.page, CornerRadius(rad, rad, 0, 0), pal.bg_elevated);
  } else {
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    backdrop::paint(root, app, r,
                    {l.sidebar, Rect({x0 + l.sw, y0 + kPageGap}, {l.e - kPageGap, y0 + kPageGap + l.h}),
                     Rect({l.e, y0}, {x1, y1 - kPlayerBar}), l.player});
  }

  {
    Ui page = root.child(l.page, "page-region");
    // No spacing while the bar is allocated, or a gap would open under it; the page's own spacing
    // is set before its contents are drawn.
    page.set_spacing(0);
    auto [bar, _] = page.allocate_exact_size({l.page.width(), l.h}, Sense::Hover);
    topbar(page, app, bar, l.nominal_h, coin);
    page.set_spacing(kPageSpacing);
    widgets::solid_scroll(page, pal);
    pages::show(page, app);
  }

  if (pal.term) css::scanlines(root, l.page);

  if (l.right) {
    if (!pal.glass) p.rect_filled(*l.right, 0, pal.bg);
    const float x = l.right->min.x;
    p.rect_filled(Rect({x, l.right->min.y}, {x + px, l.right->max.y}), 0,
                  pal.term ? pal.primary : pal.border);
    // The column's contents start one hairline in, so they do not cover the separator just
    // painted.
    Ui side = root.child(Rect({x + px, l.right->min.y}, l.right->max), "right-column");
    side::show(side, app);
  }

  sidebar(root, app, l);

  Ui player = root.child(l.player, "player-bar");
  player::bar(player, app, l.player);
}

void frame(Context& ctx, app::App& app, const TextureHandle& coin) {
  // The exchange empties the request as it is taken, so one request is copied once and not again
  // on each frame.
  if (app.chrome.clipboard) ctx.copy_text(*std::exchange(app.chrome.clipboard, std::nullopt));
  // Set again below by the side panel's lyrics while they are lit; a frame without them
  // (panel closed, mini player, DJ mode) leaves the flag down.
  app.chrome.side_lyrics_animating = false;
  Ui root = ctx.screen_ui();
  const Painter& p = root.painter();
  if (!app.login.user) {
    login::show(root, app);
    return;
  }
  if (app.chrome.mini_saved_maximized) {
    mini::show(root, app);
    dialogs::dispatch(ctx, app);
    toast(ctx, app);
    fullscreen::show(ctx, app);  // leaves the system full screen the view had asked for
    return;
  }
  // This branch returns before the shortcuts are read, so the shell's own keys do not act while
  // the console is open.
  if (app.dj && app.dj->open) {
    std::vector<std::pair<std::string, std::string>> lists;
    lists.reserve(app.library.playlists.size());
    for (const models::Playlist& pl : app.library.playlists) lists.emplace_back(pl.id, pl.name);
    dj::view::set_playlists(std::move(lists));
    dj::view::show(root, app);
    return;
  }

  // The recap story takes Space and the arrows for its own navigation.
  Shortcuts keys = read_shortcuts(ctx.input_mut(), ctx.wants_keyboard_input() || app.recaps.year.has_value());
  // Run before anything of the shell is painted, so that this frame already shows what the keys
  // changed.
  run_shortcuts(app, keys);

  p.rect_filled(root.max_rect(), 0, app.appearance.palette.bg);
  body(root, app, coin);

  panels::social(ctx, app);
  panels::queue(ctx, app);
  dialogs::dispatch(ctx, app);
  toast(ctx, app);
  if (!app.chrome.fullscreen) update_card(ctx, app);
  fullscreen::show(ctx, app);
}

}  // namespace ui
