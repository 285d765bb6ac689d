#pragma once
// Beside each text a context records (Context::record_texts): its whole layout rectangle, of
// which DrawnText::shown is the part inside its clip, and its colour as painted, the painter's
// opacity included. Tests tell from it a text cut by its clip and one below readable contrast.
// Also the window commands a frame sent.
#include <vector>

#include "ui/gui.hpp"

namespace ui {

struct TextLayout {
  Rect whole;
  Color color;
};
// One for each of Context::drawn_texts(), in the same order.
const std::vector<TextLayout>& drawn_layouts(const Context& ctx);

// The window commands sent and not yet applied: a headless context applies none, so a test
// reads there every command its views sent.
const std::vector<ViewportCommand>& pending_commands(const Context& ctx);

}  // namespace ui
