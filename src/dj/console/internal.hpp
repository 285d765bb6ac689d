#pragma once
// What the console's view files share: its fixed colours and font families.
#include <optional>
#include <string>
#include <vector>

#include "dj/console/view.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"
#include "ui/text.hpp"

namespace dj::view {

inline constexpr Color kPanel = Color::hex(0x121419);
inline constexpr Color kBorder = Color::hex(0x252932);
inline constexpr Color kBorderHover = Color::hex(0x3a3f4b);
inline constexpr Color kChannel = Color::hex(0x181b21);
inline constexpr Color kText = Color::hex(0xe7e9ee);
inline constexpr Color kText2 = Color::hex(0x8b919c);
inline constexpr Color kIcon = Color::hex(0xcfd3db);
inline constexpr Color kRed = Color::hex(0xff4d6d);
inline constexpr Color kYellow = Color::hex(0xffd23f);
inline constexpr Color kWhite = Color::hex(0xffffff);
inline constexpr Color kBlack = Color::hex(0x000000);

// The console's corner radii. Its look is its own, so the square look leaves them as they are.
inline constexpr float kPanelRadius = 8;    // a panel, the waveform well, a drop target's outline
inline constexpr float kButtonRadius = 6;   // a button, a channel strip, a field and its drop list
inline constexpr float kCompactRadius = 5;  // a compact button, a pad, the search box, the overview strip
inline constexpr float kBadgeRadius = 4;    // a badge, a row of a drop list, a check box, the learn outline
inline constexpr float kHandleRadius = 3;   // a fader handle, a scroll thumb, a small cover, a striped row
inline constexpr float kBarRadius = 2;      // a meter, a beat lamp, a slider track, a fader slot

using ui::kit::black;
using ui::kit::bold;
using ui::kit::icons;
using ui::kit::mono_bold;
using ui::kit::plain;

// A one-point border drawn inside the rectangle.
inline ui::Stroke line1(Color c) { return ui::Stroke{1, c}; }
// A panel: fill, radius and a one-point inside border.
inline void panel(const ui::Painter& p, Rect r, float radius, Color fill, Color border) {
  p.rect(r, ui::CornerRadius(radius), fill, line1(border), ui::StrokeKind::Inside);
}

// Draws `content` in a layer of its own in front of the console, over `r`: the browser's lists
// and the other scroll areas are windows drawn over the console's painter and would cover it.
// Its painting may spill `spill` points past `r` (a shadow); only a layer that takes the pointer
// takes clicks, within `r` alone, and its widgets are off while the console's are.
void in_front(ui::Ui& console, std::string_view name, Rect r, float spill, bool takes_pointer, ui::UiFn content);

// The primary button held down on the widget: a secondary press (the sampler's file dialog)
// neither holds a console button nor picks a learn target.
inline bool primary_held(ui::Ui& ui, const ui::Response& r) {
  return r.is_pointer_button_down_on && ui.ctx().input().pointer_down(ui::PointerButton::Primary);
}

// Identities in the toolkit's memory: ("djx", name) and the like.
inline ui::Id wid(std::string_view a, std::string_view b) { return ui::Id::of(a).with(b); }
inline ui::Id wid(std::string_view a, std::int64_t n) { return ui::Id::of(a).with(static_cast<std::uint64_t>(n)); }

// A console button of the usual letter spacing.
inline ButtonSpec spec(std::string ctl, std::string label = {}, std::optional<std::string> icon = std::nullopt,
                       std::optional<std::string> tip = std::nullopt, Color accent = {}) {
  ButtonSpec s;
  s.ctl = std::move(ctl);
  s.label = std::move(label);
  s.icon = std::move(icon);
  s.tip = std::move(tip);
  s.accent = accent;
  s.spacing = 0.04f;
  return s;
}

// The list a drop-down field opens under its response, one row per entry, the selected one
// marked in the accent; the index picked this frame (which closes the list).
std::optional<std::size_t> drop_list(ui::Ui& ui, const ui::Response& field, float width,
                                     const std::vector<std::string>& entries, std::optional<std::size_t> selected,
                                     const ui::FontId& font, float row_h, Color accent);

// Asks for a sound file and loads it into the sampler slot (decoded on a job).
void pick_sample(Dj& dj, int slot);

}  // namespace dj::view
