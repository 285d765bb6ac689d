#pragma once
// The text layout kit every view paints its text with: one-line layout with an ellipsis cut,
// baseline snapping to physical pixels, alignment helpers, the kit's own line wrapping,
// paragraphs and icon glyphs. Line heights and ascents come from one metrics table.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
float paragraph(Ui& ui, const FontId& font, Color color, std::string_view text, int max_lines,
                float x, float y, float w, float lh, bool paint);
float block_text(Ui& ui, const FontId& font, Color color, std::string_view text,
                 std::optional<float> lh = std::nullopt);

// Icons: U+F8FF alone is drawn from "icons-regular", anything else from "icons".
FontFamily icon_family(std::string_view glyph);
void icon(Ui& ui, std::string_view glyph, Color color, float cx, float cy, float size);
void icon_font(Ui& ui, std::string_view glyph, const FontId& font, Color color, float cx,
               float cy);
float icon_left(Ui& ui, std::string_view glyph, Color color, float x, float cy, float size);
float icon_w(const Ui& ui, std::string_view glyph, float size);

}  // namespace ui::css
