#pragma once
// Beside each text a context records (Context::record_texts): its whole layout rectangle, of
// which DrawnText::shown is the part inside its clip, and its colour as painted, the painter's
// opacity included. Tests tell from it a text cut by its clip and one below readable contrast.
// Also the window commands a frame sent, and, for the layout checks, the controls and pictures
// of the frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/gui.hpp"

namespace ui {

struct TextLayout {
  Rect whole;
  Color color;
  // The window it was drawn in (a popup, a modal and the page each have their own): things of
  // two layers lie over each other by design.
  std::uint32_t layer = 0;
  // The viewport of the scroll area it was drawn in, and the axes that scroll there: a text cut
  // at such an edge is only scrolled out of view.
  std::optional<Rect> scroll_view;
  bool scroll_x = false, scroll_y = false;
  // A wrapped line that ends inside a word, and whether that word alone is wider than the line
  // (the one case where cutting it is right).
  bool split_word = false, word_wider_than_line = false;
};
// One for each of Context::drawn_texts(), in the same order.
const std::vector<TextLayout>& drawn_layouts(const Context& ctx);

// What a headless context saw take part in the last finished frame: each widget that takes
// input (a click or a drag; hover-only areas are not controls) and each picture (a cover, an
// avatar, an image), by their visible rectangles, with the layer they were drawn in.
struct DrawnControl {
  Id id;
  Rect rect;
  std::uint32_t layer = 0;
  // The texts it drew, by their index in Context::drawn_texts(): those painted in its layer
  // after it took input, until a widget outside it took input or was laid out, and those
  // painted inside it since the widget before it (texts are recorded only once
  // Context::record_texts is on).
  std::vector<std::size_t> texts;
};
std::vector<DrawnControl> drawn_controls(const Context& ctx);
struct DrawnPicture {
  Rect rect;
  std::uint32_t layer = 0;
  std::size_t texts_before = 0;  // texts recorded before it: those it paints over
};
const std::vector<DrawnPicture>& drawn_pictures(const Context& ctx);

// A picture painted by shapes of the kit's own (a cover's placeholder, a gradient), recorded as
// one; images painted from a texture are recorded by the painter itself.
void note_picture(const Ui& ui, Rect r);
// The next text the painter records is a wrapped line that ends inside a word.
void note_split_word(const Context& ctx, bool word_wider_than_line);

// The window commands sent and not yet applied: a headless context applies none, so a test
// reads there every command its views sent.
const std::vector<ViewportCommand>& pending_commands(const Context& ctx);

}  // namespace ui
