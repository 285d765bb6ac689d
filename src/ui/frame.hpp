#pragma once
// The window's frame: which screen a frame shows (sign-in, mini player, DJ console or the
// normal frame), the normal frame's five regions computed from the window's size each frame,
// their backgrounds, and the order in which the floating surfaces are drawn over them.
#include <cstdint>
#include <optional>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui {

// The smallest window the client opens: every view is laid out to fit it.
inline constexpr Vec2 kLeastWindow{820, 540};
inline constexpr float kCollapseBreakpoint = 1100;
inline constexpr float kCollapsedSidebar = 72;
inline constexpr float kSidebarMin = 220, kSidebarMax = 440;
inline constexpr float kPlayerBar = 90;
inline constexpr float kRightColumn = 340;
inline constexpr float kPageGap = 8;
inline constexpr float kPageSpacing = 6;

struct FrameLayout {
  bool collapsed = false;
  float sw = 0;  // sidebar width
  float e = 0;   // right edge of the page area's column
  float h = 0;   // top bar height
  float nominal_h = 0;  // the same without the square-mode pixel
  Rect sidebar, page, topbar, player;
  std::optional<Rect> right;  // the now-playing or devices column
};

struct FrameInputs {
  float sidebar_width = 300;
  bool sidebar_collapsed = false;
  app::RightPanel right_panel = app::RightPanel::Closed;
  app::Page::Kind page = app::Page::Kind::Home;
  bool query_empty = true;
  bool square = false;
  float one_px = 1;
};
FrameLayout frame_layout(Rect r, const FrameInputs& in);
FrameInputs frame_inputs(const app::App& app, float one_px);

// The whole frame; `coin` is the coin texture the top bar shows.
void frame(Context& ctx, app::App& app, const TextureHandle& coin);
// The normal frame's body inside the central panel.
void body(Ui& root, app::App& app, const TextureHandle& coin);

}  // namespace ui
