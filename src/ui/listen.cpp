#include "ui/listen.hpp"

#include <cmath>
#include <numbers>

#include "app/app.hpp"
#include "theme/fonts.hpp"
#include "ui/css.hpp"
#include "ui/widgets.hpp"

namespace ui::listen {
namespace {
const FontId kFont = FontId::proportional(14);

Rect block(Ui& ui) {
  return css::row(ui, css::line_h(ui, kFont) + 80);
}

Color scaled(Color c, double f) {
  auto m = [f](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(v * f + 0.5), 0.0, 255.0));
  };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}
}  // namespace

void spin(Ui& ui, Color color, Vec2 centre, float size) {
  const double head = ui.ctx().input().time * 8 * 0.5;
  for (int i = 0; i < 8; ++i) {
    const double angle = i / 8.0 * 2 * std::numbers::pi;
    double f = std::fmod(i - head, 8.0);
    if (f < 0) f += 8;
    f /= 8;
    const Vec2 at = centre + Vec2(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))) * (0.4f * size);
    ui.painter().circle_filled(at, 0.09f * size, scaled(color, 0.25 + 0.75 * f));
  }
  ui.ctx().request_repaint_after(kSpinnerFrameSeconds);
}

void notice(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view message) {
  const Rect r = block(ui);
  const float wi = icon.empty() ? 0 : css::icon_w(ui, icon, 14) + 8;
  const float wt = css::width(ui, message, kFont);
  const float x0 = r.center().x - (wt + wi) / 2, y = r.center().y;
  if (!icon.empty()) css::icon_left(ui, icon, pal.text_secondary, x0, y, 14);
  css::text_mid(ui, kFont, pal.text_secondary, message, x0 + wi, y, INFINITY);
}

void loading(Ui& ui, const theme::Palette& pal, std::string_view message) {
  const Rect r = block(ui);
  const float wt = css::width(ui, message, kFont);
  const float x0 = r.center().x - (22 + wt) / 2, y = r.center().y;
  spin(ui, pal.text_secondary, {x0 + 7, y}, 14);
  css::text_mid(ui, kFont, pal.text_secondary, message, x0 + 22, y, INFINITY);
}

Color pill_outline(const theme::Palette& pal) {
  auto m = [](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::round(0.52 * a + 0.48 * b));
  };
  return {m(pal.surface.r, pal.text.r), m(pal.surface.g, pal.text.g), m(pal.surface.b, pal.text.b), 255};
}

Response search_pill(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float gap,
                     float icon_size, std::string_view placeholder, std::string& text, bool focused) {
  const float radius = std::clamp(std::round(r.height() / 2), 0.0f, 255.0f);
  ui.painter().rect_filled(r, radius, pal.surface);
  const float px = css::hairline(ui);
  if (focused) ui.painter().rect_stroke(r, radius, Stroke{px, pill_outline(pal)}, StrokeKind::Inside);
  const Response pill = ui.interact(r, ui.id().with("pill").with(id), Sense::Click);
  const float ix = r.min.x + 16 + (focused ? px : 0);
  const float w = css::icon_left(ui, theme::glyph(61442), pal.text_secondary, ix, r.center().y, icon_size);
  css::Input input;
  input.key = std::string(id);
  input.placeholder = std::string(placeholder);
  input.placeholder_color = Color::hex(0x757575);
  input.text_color = pal.text;
  input.font = FontId::proportional(14);
  input.request_focus = pill.clicked;
  const float x = ix + w + gap;
  return input.show(ui, Rect({x, r.min.y}, {std::max(x, r.max.x - 16), r.max.y}), text);
}

void artwork(Ui& ui, const app::App& app, const models::Podcast& show, Rect r, std::uint8_t radius) {
  if (show.artwork)
    if (auto t = widgets::cover_texture(ui, app, *show.artwork, r)) {
      ui.painter().image_rounded(t->id, r, radius);
      return;
    }
  ui.painter().rect_filled(r, radius, app.palette.surface);
  css::icon(ui, "\uF2CE", app.palette.text_secondary, r.center().x, r.center().y, 38);
}

}  // namespace ui::listen
