#pragma once
// Pieces the player views share: what they show, colour arithmetic and the bar's popovers.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "app/app.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/metrics.hpp"

namespace ui::player {

// The track the bar shows: the driven device's (possibly none), else the local current entry.
inline std::optional<models::Track> shown_track(const app::App& app) {
  if (const devices::RemoteDevice* d = app.remote.devices.controlled()) return d->track;
  if (const models::Track* t = app.current()) return *t;
  return std::nullopt;
}

// A busy tool's pulse at the toolkit's time t: every channel from 35 % to 100 % once a second.
inline Color pulsed(double t, Color c) {
  return kit::fade(c, static_cast<float>(0.675 + 0.325 * std::cos(2 * M_PI * (t - std::floor(t)))));
}

// The frame of the bar's popovers: one look, each with its own fill, radius, margins and shadow.
inline PopupFrame popup_frame(const theme::Palette& pal, Color fill, float radius, Margin margin, Shadow shadow) {
  PopupFrame f;
  f.fill = pal.glass ? Color{19, 19, 24, 240} : fill;
  f.stroke = Stroke{1, pal.border};
  f.corner_radius = kit::corner(radius);
  f.inner_margin = margin;
  f.shadow = shadow;
  return f;
}

// A menu popup of the bar: toggled by the button, closed by a click outside, drawn above the
// button `gap` points away (the bar sits at the window's bottom), centred on it and kept
// inside the window.
void popover(Ui& ui, const Response& button, const PopupFrame& frame, float gap,
             const std::function<void(Ui&)>& body);

}  // namespace ui::player
