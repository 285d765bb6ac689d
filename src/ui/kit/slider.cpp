// The drag handler of sliders, faders and knobs.
#include "ui/kit/slider.hpp"

#include <algorithm>

namespace ui::kit {

float fraction(float at, float from, float to) {
  if (!(to > from)) return 0;
  return std::clamp((at - from) / (to - from), 0.0f, 1.0f);
}

Press press(Ui& ui, Rect r, Id id) {
  Press p;
  p.response = ui.interact(r, id, Sense::ClickAndDrag);
  Context cx = ui.ctx();
  // The toolkit starts a drag only once the pointer has left the press point: the press itself
  // is tracked here, so that a press on a track moves the value at once.
  bool& was = cx.data<bool>(id.with("held"), false);
  const bool down = p.response.is_pointer_button_down_on;
  p.started = down && !was;
  p.held = down && was;
  was = down;
  const Id origin = id.with("origin");
  if (p.started) cx.data_set<Vec2>(origin, cx.input().pointer.value_or(r.center()));
  p.origin = cx.data_get<Vec2>(origin).value_or(r.center());
  return p;
}

}  // namespace ui::kit
