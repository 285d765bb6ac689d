#pragma once
// The kit's one drag handler for sliders, faders and knobs: a press held on a widget across
// frames, with where it began, and the fraction of a track under the pointer. The looks stay
// with their widgets; how the pointer moves them is here.
#include "ui/gui.hpp"

namespace ui::kit {

// Where `at` lies along [from, to], clamped to [0, 1]; 0 for an empty span.
float fraction(float at, float from, float to);

struct Press {
  Response response;
  bool started = false;  // the button went down on the widget this frame
  bool held = false;     // it has been down on the widget since an earlier frame
  Vec2 origin;           // where the press began (the widget's centre before any)
};
// The press on `r` under the id (click and drag sensed); it lasts until the release, wherever
// the pointer goes meanwhile.
Press press(Ui& ui, Rect r, Id id);

}  // namespace ui::kit
