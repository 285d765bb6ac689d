#include "ui/listen.hpp"

#include <cmath>
#include <numbers>

#include "ui/css.hpp"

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
  ui.ctx().request_repaint_after(0.06);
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

}  // namespace ui::listen
