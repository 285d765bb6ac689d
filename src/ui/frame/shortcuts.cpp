/*
 * Turns one frame's key and mouse input into a set of flags and then into calls on the app.
 * read_shortcuts runs first and takes the key presses it matches out of the input through consume,
 * while run_shortcuts works from the flags alone.
 */
#include "ui/frame/shortcuts.hpp"

#include <algorithm>

namespace ui {
namespace {
constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAlt{.alt = true};
}  // namespace

bool matches(const KeyEvent& e, Key key, Modifiers combo) {
  if (!e.pressed || e.key != key) return false;
  const Modifiers& m = e.modifiers;
  if (combo.alt && !m.alt) return false;
  if (combo.shift && !m.shift) return false;
  if (combo.ctrl) return m.ctrl;
  // Without Ctrl in the combination, Ctrl and the command key must be up: Ctrl+Alt+Right is
  // refused by Alt+Right and falls to Ctrl+Right, the next track.
  return !m.ctrl && !m.command();
}

bool consume(InputState& input, Key key, Modifiers combo) {
  auto& ev = input.key_events;
  auto it = std::remove_if(ev.begin(), ev.end(), [&](const KeyEvent& e) { return matches(e, key, combo); });
  // Several matching presses in one frame, such as key repeats, count as one.
  bool any = it != ev.end();
  ev.erase(it, ev.end());
  return any;
}

Shortcuts read_shortcuts(InputState& in, bool wants_keyboard) {
  Shortcuts s;
  if (!wants_keyboard) s.play_pause = consume(in, Key::Space, kNone);
  s.back = consume(in, Key::ArrowLeft, kAlt) || in.pointer_pressed(PointerButton::Extra1);
  s.forward = consume(in, Key::ArrowRight, kAlt) || in.pointer_pressed(PointerButton::Extra2);
  s.next = consume(in, Key::ArrowRight, kCtrl);
  s.previous = consume(in, Key::ArrowLeft, kCtrl);
  s.volume_up = consume(in, Key::ArrowUp, kCtrl);
  s.volume_down = consume(in, Key::ArrowDown, kCtrl);
  s.search = consume(in, Key::F, kCtrl) || consume(in, Key::K, kCtrl);
  return s;
}

void run_shortcuts(app::App& app, const Shortcuts& k) {
  // The local action runs only when remote_command returns false.
  if (k.play_pause && !app.remote_command("toggle", nullptr)) app.toggle_play_local();
  if (k.back) app.back();
  if (k.forward) app.go_forward();
  if (k.next) app.next(false);
  if (k.previous && !app.remote_command("prev", nullptr)) app.previous_local();
  if (k.volume_up) app.set_volume(app.sound.volume + 0.05f);
  if (k.volume_down) app.set_volume(app.sound.volume - 0.05f);
  if (k.search) {
    app.focus_search = true;
    app.navigate(app::Page(app::Page::Kind::Search));
  }
}

}  // namespace ui
