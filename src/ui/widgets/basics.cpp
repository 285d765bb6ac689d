// The small shared widgets: empty states, spinners, section titles, icon and pill buttons,
// chips, sliders and the solid scroll bars.
#include "ui/widgets.hpp"
#include "ui/kit/slider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "ui/fonts.hpp"
#include "theme/palette.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"

namespace ui {

// A slider's track.
constexpr float kSliderRadius = 2;

std::string group_thousands(std::int64_t n) {
  // The magnitude is taken in unsigned arithmetic, because negating the lowest int64 as a signed
  // value would overflow; this way it gives 9223372036854775808.
  std::uint64_t mag = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits = std::to_string(mag);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in when the digits still to write, this one included, are a multiple of
    // three; i > 0 keeps it off the front. 1234567 has 7 digits, so separators land before i = 1
    // and i = 4: 1, 234, 567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u202F";
    out += digits[i];
  }
  return out;
}

namespace widgets {

namespace {
constexpr Color kWhite{255, 255, 255, 255};
constexpr std::uint8_t kChipRadius = 20;  // a capsule at the chip's usual height

// The pointer half of both sliders: it senses the rectangle and turns the pointer's x into a
// fraction of its width, while the callers do the drawing. A drag that stops can set `released`
// without a `value`, so a caller that commits on release has to keep the last value it was given.
SliderResult slide(Ui& ui, Rect r, Id id) {
  SliderResult res;
  res.response = kit::press(ui, r, id).response;
  const Response& resp = res.response;
  auto ptr = ui.ctx().input().pointer;
  if ((resp.dragged || resp.clicked) && ptr)
    res.value = kit::fraction(ptr->x, r.min.x, r.max.x);
  res.released = resp.drag_stopped || resp.clicked;
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return res;
}
}  // namespace

std::string fr_num(std::int64_t n) { return group_thousands(n); }

// Reads the applied theme instead of a palette argument, so that code which only measures, such as
// chip_size and card_height, allows for the same border as the code that paints.
float square_hairline(const Ui& ui) { return theme::applied().term ? css::hairline(ui) : 0.0f; }

Response section_title(Ui& ui, const app::App& app, std::string_view text) {
  const auto& pal = app.appearance.palette;
  ui.add_space(16);
  Response resp;
  if (pal.term) {
    FontId f(14, ui::bold());
    // The text is upper-cased before it is measured, since the allocated width comes from this
    // galley. The response therefore covers the words only, not the full-width rule below them.
    auto g = css::galley(ui, textutil::upper(text), f, pal.text, 2, INFINITY);
    float lh = css::line_h(ui, f);
    auto [r, rr] = ui.allocate_exact_size({g->rect.width(), lh}, Sense::Hover);
    css::put(ui, f, g, pal.text, r.min.x, r.min.y, lh);
    resp = rr;
    ui.add_space(8);
    // Half a point down puts the middle of the one-point stroke inside its own row. The 17 points
    // added after it are that row plus a gap of 16, as the painter does not advance the layout.
    float y = ui.cursor().y + 0.5f;
    ui.painter().line_segment({ui.max_rect().min.x, y}, {ui.max_rect().max.x, y}, Stroke{1, pal.border});
    ui.add_space(17);
  } else {
    FontId f(24, ui::bold());
    auto g = css::galley(ui, text, f, pal.text, 0, INFINITY);
    float lh = css::line_h(ui, f);
    auto [r, rr] = ui.allocate_exact_size({g->rect.width(), lh}, Sense::Hover);
    css::put(ui, f, g, pal.text, r.min.x, r.min.y, lh);
    resp = rr;
    ui.add_space(16);
  }
  return resp;
}

Color brighten(Color c) { return kit::fade(c, 2.2f); }

Response icon_button(Ui& ui, std::string_view glyph, Color color, std::string_view tooltip, float size) {
  // The button takes 32 by 32 points whatever the glyph's size, so the 5% growth on hover moves
  // nothing around it.
  auto [r, resp] = ui.allocate_exact_size({32, 32}, Sense::Click);
  bool h = resp.hovered;
  css::icon(ui, glyph, h ? brighten(color) : color, r.center().x, r.center().y, h ? size * 1.05f : size);
  if (h) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  ui.tooltip(resp, tooltip);
  return resp;
}

namespace {
Response pill_button(Ui& ui, const app::App& app, const css::Btn& b) {
  auto [r, resp] = ui.allocate_exact_size(b.measure(ui), Sense::Hover);
  Response painted = b.paint(ui, app.appearance.palette, r);
  // The same rectangle is sensed twice, by the allocation and by the painted button; joining the
  // two hovers reports the pointer whichever of them sees it.
  resp.hovered = resp.hovered || painted.hovered;
  return resp;  // the allocation's response: hover only, never a click
}
}  // namespace

Response pill(Ui& ui, const app::App& app, std::string_view label, bool big) {
  css::Btn b;
  b.label = std::string(label);
  b.pad = {big ? 32.0f : 24.0f, 10};
  b.size = 14;
  // A big pill is the kit's primary button and a small one its secondary; pill_icon maps `active`
  // the same way.
  b.secondary = !big;
  return pill_button(ui, app, b);
}

Response pill_icon(Ui& ui, const app::App& app, std::string_view icon, std::string_view label, bool active) {
  css::Btn b;
  b.icon = std::string(icon);
  b.label = std::string(label);
  b.pad = {14, 6};
  b.size = 12;
  b.secondary = !active;
  return pill_button(ui, app, b);
}

Vec2 chip_size(const Ui& ui, std::string_view text) {
  FontId f = kit::medium(13);
  float e = square_hairline(ui);
  // Padding is 14 points at the sides and 6 above and below, plus the hairline on each edge. A
  // text of 40 by 16 gives a chip of 68 by 28 when the hairline is 0.
  return {css::width(ui, text, f) + 2 * (14 + e), css::line_h(ui, f) + 2 * (6 + e)};
}

Response chip_at(Ui& ui, const theme::Palette& pal, Rect rect, std::string_view text, bool selected) {
  // The id is made from the text, so chips under one layout need different texts to keep their
  // interactions apart.
  Response resp = ui.interact(rect, ui.id().with("chip").with(text), Sense::Click);
  Color fill = selected ? pal.text : resp.hovered ? pal.surface_hover : pal.surface;
  if (pal.term) {
    css::fill(ui, rect, 0, fill);
    css::border(ui, rect, 0, selected || resp.hovered ? pal.accent_text : pal.border);
  } else {
    css::fill(ui, rect, kChipRadius, fill);
  }
  FontId f = kit::medium(13);
  // A selected chip is filled with the text colour, so its label takes the background colour to
  // stay readable.
  css::text_center(ui, f, selected ? pal.bg : pal.text, text, rect.center().x, rect.center().y);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

SliderResult slim_slider(Ui& ui, const app::App& app, float value, float width) {
  const auto& pal = app.appearance.palette;
  auto [r, unused] = ui.allocate_exact_size({width, 18}, Sense::Hover);
  (void)unused;
  // The allocation above only reserves the place; the press is sensed here over all 18 points of
  // height, far more than the thin bar. The id is fixed, so each slim slider needs a layout id of
  // its own.
  SliderResult res = slide(ui, r, ui.id().with("slim-slider"));
  bool active = res.response.hovered || res.response.dragged;
  // A value set by the pointer this frame wins over the caller's, so the bar follows the drag
  // before the caller has stored anything. The caller's value is clamped to 0..1 to keep the fill
  // inside the bar.
  float v = res.value.value_or(std::clamp(value, 0.0f, 1.0f));
  float mid = r.center().y;
  float x = r.min.x + v * r.width();
  if (pal.term) {
    Rect bar({r.min.x, mid - 3}, {r.max.x, mid + 3});
    ui.painter().rect_filled(bar, 0, pal.bg);
    ui.painter().rect_filled(Rect(bar.min, {x, bar.max.y}), 0, active ? pal.primary : pal.text);
    ui.painter().rect_stroke(bar, 0, Stroke{1, pal.border});
    if (active) ui.painter().rect_filled(Rect::from_center_size({x, mid}, {4, 14}), 0, pal.text);
  } else {
    float h = active ? 3.0f : 2.0f;
    Rect bar({r.min.x, mid - h}, {r.max.x, mid + h});
    ui.painter().rect_filled(bar, kSliderRadius, pal.surface);
    ui.painter().rect_filled(Rect(bar.min, {x, bar.max.y}), kSliderRadius, active ? pal.primary : pal.text);
    if (active) ui.painter().circle_filled({x, mid}, 6, pal.text);
  }
  return res;
}

SliderResult slider_at(Ui& ui, const app::App& app, Rect r, std::string_view id, float value, bool seek) {
  const auto& pal = app.appearance.palette;
  SliderResult res = slide(ui, r, ui.id().with("slider").with(id));
  bool active = res.response.hovered || res.response.dragged;
  float v = res.value.value_or(std::clamp(value, 0.0f, 1.0f));
  float mid = r.center().y;
  // This is half the bar's height: 4 points at rest and 6 when active. A seek bar in the terminal
  // look stays at 6.
  float h = active || (seek && pal.term) ? 3.0f : 2.0f;
  float radius = kit::corner(kSliderRadius);
  float e = square_hairline(ui);
  Rect bar({r.min.x, mid - h}, {r.max.x, mid + h});
  ui.painter().rect_filled(bar, radius, seek && pal.term ? pal.bg : pal.surface);
  if (pal.term) css::border(ui, bar, 0, pal.border);
  // The fill runs inside the border, so the hairline is taken off both ends. With a width of 202,
  // a hairline of 1 and v = 0.5, x is 1 + 100 = 101 points from the left edge.
  float x = r.min.x + e + v * (r.width() - 2 * e);
  ui.painter().rect_filled(Rect({r.min.x + e, bar.min.y + e}, {x, bar.max.y - e}), radius,
                           active ? pal.primary : pal.text);
  if (active) {
    if (pal.term && seek) ui.painter().rect_filled(Rect::from_center_size({x, mid}, {4, 14}), 0, pal.text);
    else ui.painter().circle_filled({x, mid}, 6, pal.text);
  }
  return res;
}

void solid_scroll(Ui& ui, const theme::Palette& pal) {
  ScrollStyle s;
  s.floating = false;
  s.width = pal.term ? 4.0f : 8.0f;
  s.inner_margin = pal.term ? 0.0f : 2.0f;
  s.handle = pal.term ? pal.primary : pal.text_muted;
  // In the terminal look the handle keeps one colour, hovered or not; otherwise hovering moves it
  // from the muted to the secondary text colour.
  s.handle_hovered = pal.term ? pal.primary : pal.text_secondary;
  s.corner_radius = kit::corner(kit::kCornerSmall);
  s.background = Color{0, 0, 0, 0};
  ui.set_scroll_style(s);
}

}  // namespace widgets

}  // namespace ui
