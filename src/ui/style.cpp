/*
 * Turns a palette into a widget style and installs it. apply_palette records the palette as the
 * applied one, switches the terminal fonts only if the flag differs, then runs style_of over the
 * context's styles. style_of rebuilds the visuals from a dark or light preset, so visuals it
 * leaves unset come from that preset, while other unset fields keep the values of the style passed
 * in.
 */
#include "ui/style.hpp"

#include <algorithm>

#include "ui/fonts.hpp"

namespace ui {

namespace {

// Scales the four channels, alpha too. The added 0.5 makes the cast round to nearest: 255 gives
// 115.25, stored as 115.
om::Color selection_fill(om::Color c) {
  auto f = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(v * 0.45f + 0.5f, 0.0f, 255.0f));
  };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

// Works on a copy of the preset's state, so fields not set here, such as expansion, keep the
// preset's values.
WidgetVisuals state(WidgetVisuals w, om::Color bg, Stroke border, Stroke fg, float radius) {
  w.bg_fill = w.weak_bg_fill = bg;
  w.bg_stroke = border;
  w.fg_stroke = fg;
  w.corner_radius = CornerRadius(radius);
  return w;
}

}  // namespace

Style style_of(const theme::Palette& p, Style style) {
  // A sum of 480, an average of 160 per channel, still counts as dark: 30, 30, 30 gives 90, while
  // 240, 240, 240 gives 720 and takes the light preset.
  const int sum = p.bg.r + p.bg.g + p.bg.b;
  Visuals v = sum <= 480 ? Visuals::dark() : Visuals::light();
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
  v.window_corner_radius = CornerRadius(window_r);
  v.menu_corner_radius = CornerRadius(small_r);
  v.popup_shadow.color = om::Color{0, 0, 0, 140};
  auto& w = v.widgets;
  const Stroke none{0, w.inactive.bg_stroke.color};
  w.noninteractive = state(w.noninteractive, p.bg_elevated, {1, p.border}, {1, p.text_secondary}, small_r);
  w.inactive = state(w.inactive, p.surface, none, {1, p.text}, small_r);
  w.hovered = state(w.hovered, p.surface_hover, none, {1, p.text}, small_r);
  w.active = state(w.active, p.surface_hover, {1, p.primary}, {1, p.text}, small_r);
  w.open = state(w.open, p.surface_hover, {1, p.primary}, {1, p.text}, small_r);
  w.open.expansion = w.active.expansion;

  style.visuals = v;
  style.spacing.item_spacing = {8, 6};
  style.spacing.button_padding = {12, 6};
  style.spacing.interact_size.y = 30;
  style.spacing.menu_margin = Margin(6);
  style.spacing.scroll_bar_width = 8;
  style.text_styles[TextStyle::Small] = FontId::proportional(12);
  style.text_styles[TextStyle::Body] = FontId::proportional(14);
  style.text_styles[TextStyle::Button] = FontId::proportional(14);
  style.text_styles[TextStyle::Heading] = FontId::named(26, "bold");
  style.selectable_labels = false;
  return style;
}

void apply_palette(const Context& ctx, const theme::Palette& palette) {
  theme::set_applied(palette);
  if (palette.term != ui::TERMINAL_FONT) ui::set_terminal_font(ctx, palette.term);
  ctx.edit_styles([&](Style& s) { s = style_of(palette, s); });
}

}  // namespace ui
