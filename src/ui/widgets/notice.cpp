// The one notice of the views for data they do not show: on its way (the spinner), failed (the
// warning glyph in the error colour, the error's message and a way to try again) or answered
// with nothing in it. A centred block for a page, or one line for a panel or a list.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/widgets.hpp"

namespace ui::widgets {

namespace {
constexpr const char* kWarning = icon::triangle_exclamation;

css::Btn retry_button(std::string_view label) {
  css::Btn b;
  b.label = std::string(label);
  b.pad = {16, 8};
  b.size = 14;
  b.secondary = true;
  return b;
}

// One line: the spinner or the icon, then the message, centred in a block 80 points taller.
bool line_notice(Ui& ui, const theme::Palette& pal, const Notice& n) {
  const FontId font = FontId::proportional(14);
  const float lh = css::line_h(ui, font);
  const std::string_view icon = n.kind == NoticeKind::Failed ? std::string_view(kWarning) : n.icon;
  const Color ic = n.kind == NoticeKind::Failed ? pal.error : pal.text_secondary;
  const css::Btn b = retry_button(n.retry);
  const bool button = n.kind == NoticeKind::Failed && !n.retry.empty();
  const Vec2 bs = button ? b.measure(ui) : Vec2{0, 0};
  const Rect r = css::row(ui, lh + 80 + (button ? bs.y + 12 : 0));
  const float y = r.min.y + 40 + lh / 2;
  const float lead = n.kind == NoticeKind::Loading ? 22 : icon.empty() ? 0 : css::icon_w(ui, icon, 14) + 8;
  // A message wider than the block is cut at its end rather than run past it.
  const float room = std::max(1.0f, r.width() - lead);
  const float wt = std::min(css::width(ui, n.line, font), room);
  const float x0 = r.center().x - (lead + wt) / 2;
  if (n.kind == NoticeKind::Loading) spin(ui, pal.text_secondary, {x0 + 7, y}, 14);
  else if (!icon.empty()) css::icon_left(ui, icon, ic, x0, y, 14);
  css::text_mid(ui, font, pal.text_secondary, n.line, x0 + lead, y, room);
  if (!button) return false;
  return b.paint(ui, pal, Rect::from_min_size({r.center().x - bs.x / 2, y + lh / 2 + 12}, bs)).clicked;
}

// The page's block: 60 points of room, the icon (48 points) or the spinner, the title and the
// message wrapped and centred, then the retry button.
bool block_notice(Ui& ui, const theme::Palette& pal, const Notice& n) {
  const FontId tf = FontId::named(20, "bold"), lf = FontId::proportional(16);
  const float lt = css::line_h(ui, tf), ll = css::line_h(ui, lf);
  const std::string_view icon = n.kind == NoticeKind::Failed ? std::string_view(kWarning) : n.icon;
  const bool top = n.kind == NoticeKind::Loading || !icon.empty();
  const css::Btn b = retry_button(n.retry);
  const bool button = n.kind == NoticeKind::Failed && !n.retry.empty();
  const Vec2 bs = button ? b.measure(ui) : Vec2{0, 0};
  const auto lines = css::wrap_lines(ui, n.line, lf, std::max(1.0f, std::min(ui.available_width(), 520.0f)));
  const float h = (top ? 184.0f : 120.0f) + (n.title.empty() ? 0.0f : lt + 8) +
                  ll * static_cast<float>(std::max<std::size_t>(lines.size(), 1)) + (button ? bs.y + 20 : 0);
  const Rect r = css::row(ui, h);
  const float cx = r.center().x;
  float y = r.min.y + 60;
  if (n.kind == NoticeKind::Loading) {
    spin(ui, pal.text_secondary, {cx, y + 24}, 40);
    y += 64;
  } else if (!icon.empty()) {
    css::icon(ui, icon, n.kind == NoticeKind::Failed ? pal.error : pal.text_secondary, cx, y + 24, 48);
    y += 64;
  }
  if (!n.title.empty()) {
    css::text_center(ui, tf, pal.text, n.title, cx, y + lt / 2);
    y += lt + 8;
  }
  for (const std::string& l : lines) {
    css::text_center(ui, lf, pal.text_secondary, l, cx, y + ll / 2);
    y += ll;
  }
  if (!button) return false;
  return b.paint(ui, pal, Rect::from_min_size({cx - bs.x / 2, y + 20}, bs)).clicked;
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
    ui.painter().circle_filled(at, 0.09f * size, scaled(color, static_cast<float>(0.25 + 0.75 * f)));
  }
  ui.ctx().request_repaint_after(kSpinnerFrameSeconds);
}

bool notice(Ui& ui, const theme::Palette& pal, const Notice& n) {
  return n.compact ? line_notice(ui, pal, n) : block_notice(ui, pal, n);
}

}  // namespace ui::widgets
