#pragma once
// The small shared widgets the views draw with besides the kit of ui::css: empty states,
// spinners, section titles, icon buttons, pills, filter chips, sliders, the solid scroll bars
// and the French number format. Free functions on the UI thread; they read the palette and
// keep nothing but the toolkit's per-widget memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/gui.hpp"

namespace app {
struct App;
}

namespace ui {

// The digits of n grouped by three with U+202F, "-" in front when negative.
std::string group_thousands(std::int64_t n);

namespace widgets {

std::string fr_num(std::int64_t n);

// One hairline while the terminal look is on, else 0.
float square_hairline(const Ui& ui);

void empty_state(Ui& ui, const app::App& app, std::string_view text);
void spinner(Ui& ui);
Response section_title(Ui& ui, const app::App& app, std::string_view text);

// Each channel (alpha included) × 2.2, rounded, at most 255: the hover colour of icon buttons.
Color brighten(Color c);
Response icon_button(Ui& ui, std::string_view glyph, Color color, std::string_view tooltip, float size);

// Labels drawn as kit buttons; they sense the pointer only and are never clicked.
Response pill(Ui& ui, const app::App& app, std::string_view label, bool big);
Response pill_icon(Ui& ui, const app::App& app, std::string_view icon, std::string_view label, bool active);

Vec2 chip_size(const Ui& ui, std::string_view text);
Response chip_at(Ui& ui, const theme::Palette& pal, Rect rect, std::string_view text, bool selected);

struct SliderResult {
  std::optional<float> value;  // the new value, when the pointer set one this frame
  bool released = false;       // the drag ended or the widget was clicked this frame
  Response response;
};
// The value under the pointer: (x − left) / width clamped to [0, 1].
float slider_fraction(float pointer_x, float left, float width);
SliderResult slim_slider(Ui& ui, const app::App& app, float value, float width);
SliderResult slider_at(Ui& ui, const app::App& app, Rect rect, std::string_view id, float value, bool seek);

// Scroll bars of ui and its children: solid, beside the content, in the palette's colours.
void solid_scroll(Ui& ui, const theme::Palette& pal);

}  // namespace widgets
}  // namespace ui
