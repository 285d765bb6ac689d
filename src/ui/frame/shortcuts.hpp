#pragma once
// The eight global shortcuts of the normal frame, read from one frame's input in one pass;
// every key press they recognise is taken out of the input, so no widget drawn later sees it.
#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui {

struct Shortcuts {
  bool play_pause = false, back = false, forward = false, next = false, previous = false,
       volume_up = false, volume_down = false, search = false;
  bool operator==(const Shortcuts&) const = default;
};

// The toolkit's rule for a combination: a press (repeats included) of the key whose Alt and
// Shift are held when named and ignored otherwise, and whose Ctrl is held exactly when named.
bool matches(const KeyEvent& e, Key key, Modifiers combo);
// Removes every event matching the combination; true when there was one.
bool consume(InputState& input, Key key, Modifiers combo);

// Space is skipped while a text field has the keyboard; the side buttons are only looked at.
Shortcuts read_shortcuts(InputState& input, bool wants_keyboard);
// The actions, in the flags' order.
void run_shortcuts(app::App& app, const Shortcuts& keys);

}  // namespace ui
