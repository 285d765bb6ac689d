// The on/off switch.
#include "ui/kit/toggle.hpp"

#include <cmath>

#include "ui/kit/color.hpp"

namespace ui::kit {

// Paints a switch from the caller's flag and reports clicks without changing the flag; the
// animation kept under the id eases the knob across, so the id must stay the same between frames.
bool toggle(Ui& ui, Rect track, Rect hit, Id id, bool on, const ToggleLook& look) {
  Context cx = ui.ctx();
  const Response resp = ui.interact(hit, id, Sense::Click);
  if (resp.hovered) cx.set_cursor_icon(CursorIcon::PointingHand);
  const float t = cx.animate_bool(id, on, look.seconds);
  Color fill = on ? look.on : look.off;
  if (look.fade) {
    fill = kit::mix(look.on, look.off, t);
    fill.a = static_cast<std::uint8_t>(std::lround(look.off.a + (look.on.a - look.off.a) * t));
  }
  const float h = track.height();
  ui.painter().rect_filled(track, CornerRadius(h / 2), fill);
  // The knob's centre travels the width less the height: on a 38 by 22 track from 11 to 27, with a
  // radius of 8.
  ui.painter().circle_filled({track.min.x + h / 2 + t * (track.width() - h), track.center().y}, h / 2 - 3, look.knob);
  return resp.clicked;
}

bool switch_at(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, bool on) {
  const ToggleLook look{.off = pal.surface, .on = pal.primary, .knob = pal.text, .seconds = 0.15f};
  return toggle(ui, r, r, ui.id().with("switch").with(id), on, look);
}

}  // namespace ui::kit
