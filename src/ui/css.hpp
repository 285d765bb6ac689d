#pragma once
// The text layout kit every view paints its text with: one-line layout with an ellipsis cut,
// baseline snapping to physical pixels, alignment helpers, the kit's own line wrapping,
// paragraphs and icon glyphs. Line heights and ascents come from one metrics table.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::css {

// snap(v): v × pixels per point rounded (halves away from zero), back in points.
float snap(const Ui& ui, float v);

float ascent(const Ui& ui, const FontId& font);
float line_h(const Ui& ui, const FontId& font);
float width(const Ui& ui, std::string_view text, const FontId& font);
GalleyPtr galley(const Ui& ui, std::string_view text, const FontId& font, Color color,
                 float letter_spacing, float max_w);
// Where `put` places a block's top-left so that its first baseline lands on a pixel, the
// ascent below the top of a line centred in the box from y of height h.
Vec2 block_top(const Ui& ui, const FontId& font, const Galley& block, float x, float y, float h);
Rect put(Ui& ui, const FontId& font, GalleyPtr block, Color color, float x, float y, float h);
void put_on(const Painter& painter, const Ui& ui, const FontId& font, std::string_view text,
            Color color, float x, float y);
Rect text_right(Ui& ui, const FontId& font, Color color, std::string_view text, float right,
                float cy);
Rect text_center(Ui& ui, const FontId& font, Color color, std::string_view text, float cx,
                 float cy);
Rect text_mid(Ui& ui, const FontId& font, Color color, std::string_view text, float x, float cy,
              float max_w);
std::vector<std::string> wrap_lines(const Ui& ui, std::string_view text, const FontId& font,
                                    float w);
// Wraps the text to w and draws at most max_lines lines of it from (x, y), the last cut with "…"
// when more would follow; each line centred in w when `centred`. Returns the height taken.
float paragraph(Ui& ui, const FontId& font, Color color, std::string_view text, int max_lines,
                float x, float y, float w, float lh, bool paint, bool centred = false);
// A title too wide for its line shrinks before it wraps: the font at the largest whole size
// from its own down to `floor` at which the text takes one line of width w, else at `floor`,
// where `paragraph` wraps it between words (only a word wider than the line alone breaks).
FontId shrink_to_fit(const Ui& ui, std::string_view text, const FontId& font, float floor, float w);
// A paragraph taking its own rows, as wide as the space left.
float block_text(Ui& ui, const FontId& font, Color color, std::string_view text,
                 std::optional<float> lh = std::nullopt, bool centred = false);

// Icons: U+F8FF alone is drawn from "icons-regular", anything else from "icons".
FontFamily icon_family(std::string_view glyph);
void icon(Ui& ui, std::string_view glyph, Color color, float cx, float cy, float size);
void icon_font(Ui& ui, std::string_view glyph, const FontId& font, Color color, float cx,
               float cy);
float icon_left(Ui& ui, std::string_view glyph, Color color, float x, float cy, float size);
float icon_w(const Ui& ui, std::string_view glyph, float size);

// ---- Buttons, fields, rows and menus ------------------------------------------------------

// One hairline: max(floor(p), 1) / p points, a whole number of physical pixels.
float hairline(const Ui& ui);

// The client's button, described anew every frame.
struct Btn {
  std::optional<std::array<Color, 3>> colors;  // fill, text, border in every state
  std::string icon;                            // an icon glyph drawn before the label
  std::string label;
  Vec2 pad{16, 8};      // inner margin
  float size = 14;      // label and icon size
  bool secondary = false;
  bool left = false;    // content from the left margin instead of centred
  std::optional<float> gap;  // between icon and label; unset, the kit's own

  struct Label {
    FontId font;
    std::string text;
    float spacing = 0;
  };
  // The label's font, text (upper case under the terminal look) and letter spacing.
  Label text() const;
  Vec2 measure(const Ui& ui) const;
  // The same button in a narrow row: its type a whole size smaller at a time, to `floor` at
  // the least, until it is no wider than w, so that its label stays whole.
  Btn fitted(const Ui& ui, float w, float floor = 12) const;
  // Paints the button in the rectangle; clicks are read from the response.
  Response paint(Ui& ui, const theme::Palette& pal, Rect r) const;
  Response at(Ui& ui, const theme::Palette& pal, float x, float y) const;
};
// The button's widget id: it keeps its identity while its region scrolls.
Id button_id(const Ui& ui, const Btn& b, Rect r);
// The button's fill, text and border colours in this state (transparent: none).
std::array<Color, 3> button_colors(const Btn& b, const theme::Palette& pal, bool hovered);

// An icon-only button, 32 × 32 centred on the point; the glyph grows by 5 % under the pointer.
Response button_at(Ui& ui, std::string_view key, std::string_view glyph, float cx, float cy,
                   float size, Color color, Color hover, std::string_view tooltip);

// The single-line text field; any box around it is the caller's.
struct Input {
  FontId font = FontId::proportional(14);
  std::string key;
  std::string placeholder;
  Color text_color{255, 255, 255, 255};
  Color placeholder_color{117, 117, 117, 255};
  bool password = false;
  bool request_focus = false;  // take the keyboard focus this frame
  Response show(Ui& ui, Rect r, std::string& text) const;
};

// The available width by h, taken from the layout (hover sense).
Rect row(Ui& ui, float h);
void fill(Ui& ui, Rect r, std::uint8_t radius, Color c);
// A hairline outline inside the rectangle.
void border(Ui& ui, Rect r, std::uint8_t radius, Color c);
// A horizontal hairline separator whose top is y.
void hline(Ui& ui, Color c, float x0, float x1, float y);
// The bands of the scanline overlay (top, bottom), 2 points every 4 counted from the bottom.
std::vector<std::pair<float, float>> scanline_bands(const Ui& ui, Rect r);
void scanlines(Ui& ui, Rect r);

// One row of a popup menu; true when clicked this frame. Rows of one menu share the widest
// width seen (stored under the salt "menu-w").
bool menu_row(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view label,
              float pad_x, float pad_y, float min_w, Color color);
// The frame of the kit's popups.
PopupFrame menu_frame(const theme::Palette& pal);
// The response's context menu with the kit's frame; the body's rows touch.
bool context_menu(Ui& ui, const Response& r, const theme::Palette& pal,
                  UiFn body);

// ---- Flowing rows and framed blocks -------------------------------------------------------

// Items laid left to right from the layout's cursor, `gap_x` apart, onto a further line
// (`gap_y` below) when the next one would pass the layout's right edge; `end` moves the
// layout's cursor below the lines and returns their height.
class Flow {
 public:
  Flow(Ui& ui, float gap_x, float gap_y);
  Rect place(Vec2 size);
  float end();

 private:
  Ui& ui_;
  float gap_x_, gap_y_, left_, right_, top_;
  Vec2 at_;
  float line_h_ = 0;
  bool first_ = true;
};

// A framed block over the available width whose content draws inside it, below the layout's
// cursor. The frame is painted first at the height its content took in the previous frame
// (a change asks for another frame); returns the block's height, which the layout advances by.
struct Block {
  Color fill;
  Stroke stroke;
  float radius = 0;
  Margin margin;
  float width = 0;  // 0: the available width
};
float block(Ui& ui, std::string_view salt, const Block& b, UiFn content);

}  // namespace ui::css
