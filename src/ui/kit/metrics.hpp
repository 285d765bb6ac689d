#pragma once
// The kit's measures. The square look (the terminal themes) takes the rounded corners of
// cards, tiles, rows and buttons away, so a view asks here for such a radius instead of testing
// the look itself. A shape whose rounding is what it is (a tab, a pill, a tag) keeps its radius
// under every look and is painted with it as it is.
#include "theme/palette.hpp"

namespace ui::kit {

// True while the applied palette has the square look.
inline bool square() { return theme::applied().term; }

// A corner radius: r, or none under the square look.
template <typename T>
T corner(T r) {
  return square() ? T{} : r;
}

// Corner radii, given to `corner`.
inline constexpr float kCornerCard = 12;    // cards and the panels and dialogs drawn as one
inline constexpr float kCorner = 8;         // tiles, rows, fields, menus and their hover fills
inline constexpr float kCornerRow = 6;       // a compact list row's hover fill, an upload row
inline constexpr float kCornerSmall = 4;    // a small cover beside its title, a check box
inline constexpr float kCornerButton = 24;  // the kit's rounded buttons
inline constexpr float kCornerRound = 255;  // past any half height: ends fully round

// The pill: a search field or a menu button whose ends are half circles.
inline constexpr float kPillH = 36;

// The square an icon-only button answers in.
inline constexpr float kIconButton = 32;

// The panels beside the page (queue, devices, now playing): their inner margin and the head row
// holding the title and the close button.
inline constexpr float kPanelMargin = 16;
inline constexpr float kPanelHead = 64;

}  // namespace ui::kit
