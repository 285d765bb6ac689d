#pragma once
// The kit's on/off switch: a pill as tall as its rectangle with a round knob 3 points inside
// it that slides from the left end (off) to the right end (on).
#include <string_view>

#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::kit {

struct ToggleLook {
  Color off, on;        // the pill's fill at either end
  Color knob;
  float seconds = 0.15f;  // the knob's travel
  bool fade = false;    // the fill follows the knob; otherwise it changes at once
};

// The switch painted over `track`; `hit` takes the click (the track, or the track and its
// label). True when clicked this frame: the caller flips its flag.
bool toggle(Ui& ui, Rect track, Rect hit, Id id, bool on, const ToggleLook& look);

// The popovers' 38 × 22 switch over `r` (primary when on, surface when off, a knob in the text
// colour), under the id ("switch", id).
bool switch_at(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, bool on);

}  // namespace ui::kit
