/*
 * Turns a palette into the toolkit's look. apply records the palette as the applied one, switches
 * the terminal font if needed, then passes the toolkit's styles through style_of. style_of starts
 * from the dark or light preset and replaces the colours, corners, spacing and text sizes the
 * palette or the app decides; other visuals stay as the preset has them.
 */
#include "theme/apply.hpp"
#include "ui/gui.hpp"

#include <algorithm>

#include "theme/fonts.hpp"

namespace theme {

namespace {

// Each channel, alpha included, at 45 % and rounded: 255 gives 114.75 + 0.5, stored as 115.
om::Color selection_fill(om::Color c) {
  auto f = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(v * 0.45f + 0.5f, 0.0f, 255.0f));
  };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

ui::WidgetVisuals state(ui::WidgetVisuals w, om::Color bg, ui::Stroke border, ui::Stroke fg,
                        float radius) {
  w.bg_fill = w.weak_bg_fill = bg;
  w.bg_stroke = border;
  w.fg_stroke = fg;
  w.corner_radius = ui::CornerRadius(radius);
  return w;
}

}  // namespace

ui::Style style_of(const Palette& p, ui::Style style) {
  const int sum = p.bg.r + p.bg.g + p.bg.b;
  // The background's brightness picks the preset, not the theme's name: #121212 sums to 54 and is
  // dark, #F5F5F5 sums to 735 and is light. Palette::with_custom splits at the same limit.
  ui::Visuals v = sum <= 480 ? ui::Visuals::dark() : ui::Visuals::light();
  const float window_r = p.term ? 0 : 10, small_r = p.term ? 0 : 6;
  v.override_text_color = p.text;
  v.hyperlink_color = p.primary;
  v.selection.bg_fill = selection_fill(p.primary);
  v.selection.stroke = {1, p.primary};
  v.faint_bg_color = p.bg_elevated;
  v.extreme_bg_color = p.surface;
  v.window_fill = p.bg_elevated;
  v.panel_fill = p.bg;
  v.window_stroke = {1, p.border};
  v.window_corner_radius = ui::CornerRadius(window_r);
  v.menu_corner_radius = ui::CornerRadius(small_r);
  v.popup_shadow.color = om::Color{0, 0, 0, 140};
  auto& w = v.widgets;
  // Zero width, so no outline is drawn. Its colour is read from the preset before w.inactive is
  // rewritten below.
  const ui::Stroke none{0, w.inactive.bg_stroke.color};
  w.noninteractive = state(w.noninteractive, p.bg_elevated, {1, p.border}, {1, p.text_secondary}, small_r);
  w.inactive = state(w.inactive, p.surface, none, {1, p.text}, small_r);
  w.hovered = state(w.hovered, p.surface_hover, none, {1, p.text}, small_r);
  w.active = state(w.active, p.surface_hover, {1, p.primary}, {1, p.text}, small_r);
  w.open = state(w.open, p.surface_hover, {1, p.primary}, {1, p.text}, small_r);
  w.open.expansion = w.active.expansion;

  // Replaces the visuals whole, while spacing and text styles not named below keep what the caller
  // passed in.
  style.visuals = v;
  style.spacing.item_spacing = {8, 6};
  style.spacing.button_padding = {12, 6};
  style.spacing.interact_size.y = 30;
  style.spacing.menu_margin = ui::Margin(6);
  style.spacing.scroll_bar_width = 8;
  style.text_styles[ui::TextStyle::Small] = ui::FontId::proportional(12);
  style.text_styles[ui::TextStyle::Body] = ui::FontId::proportional(14);
  style.text_styles[ui::TextStyle::Button] = ui::FontId::proportional(14);
  style.text_styles[ui::TextStyle::Heading] = ui::FontId::named(26, "bold");
  style.selectable_labels = false;
  return style;
}

namespace {
Palette& applied_palette() {
  static Palette p;
  return p;
}
}  // namespace

const Palette& applied() { return applied_palette(); }

void set_applied(const Palette& palette) { applied_palette() = palette; }

void apply(const ui::Context& ctx, const Palette& palette) {
  set_applied(palette);
  // The font is touched only when the terminal flag differs from the one in force.
  if (palette.term != TERMINAL_FONT) set_terminal_font(ctx, palette.term);
  ctx.edit_styles([&](ui::Style& s) { s = style_of(palette, s); });
}

}  // namespace theme
