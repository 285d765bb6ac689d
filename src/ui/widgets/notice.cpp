// The one notice of the views for data they do not show: on its way (the spinner), failed (the
// warning glyph in the error colour, the error's message and a way to try again) or answered
// with nothing in it. A centred block for a page, one line for a panel or a list, or the plain
// label of an empty list.
#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "ui/css.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/spinner.hpp"
#include "ui/kit/type.hpp"
#include "ui/widgets.hpp"

namespace ui::widgets {

namespace {
constexpr const char* kWarning = icon::triangle_exclamation;
constexpr float kLinePadMin = 4, kLinePad = 40;  // a line notice's room above and below

// One line: the spinner or the icon, then the message, centred in a block 80 points taller, or
// less where the area left is shorter (a small window's panel); a label has 40 points above it
// and nothing below. A message wider than the block goes on under its first line (a narrow
// panel's error would lose its end), each further line centred.
// What a line notice lays out at a width: its font, lines and button, and the height of them.
struct LineLayout {
  FontId font;
  float lh = 0, lead = 0, room = 0, content = 0;
  std::string_view icon;
  bool button = false;
  Vec2 button_size;
  std::vector<std::string> lines;
};

LineLayout line_layout(const Ui& ui, const Notice& n, float width) {
  LineLayout l;
  l.font = FontId::proportional(n.label ? 15 : 14);
  l.lh = css::line_h(ui, l.font);
  l.icon = n.kind == NoticeKind::Failed ? std::string_view(kWarning) : n.icon;
  l.button = n.kind == NoticeKind::Failed && !n.retry.empty();
  l.button_size = l.button ? kit::action_button(std::string(n.retry)).measure(ui) : Vec2{0, 0};
  l.lead = n.kind == NoticeKind::Loading ? 22 : l.icon.empty() ? 0 : css::icon_w(ui, l.icon, 14) + 8;
  l.room = std::max(1.0f, width - l.lead);
  // One line has no room for a heading: the title goes before the message, so that a failure
  // still says what failed.
  const std::string text = n.title.empty() ? std::string(n.line) : std::string(n.title) + " : " + std::string(n.line);
  l.lines = css::wrap_lines(ui, text, l.font, l.room);
  if (l.lines.empty()) l.lines.emplace_back();
  l.content = l.lh * static_cast<float>(l.lines.size()) + (l.button ? l.button_size.y + 12 : 0);
  return l;
}

bool line_notice(Ui& ui, const theme::Palette& pal, const Notice& n) {
  const LineLayout l = line_layout(ui, n, ui.available_width());
  const FontId& font = l.font;
  const float lh = l.lh, lead = l.lead, room = l.room, content = l.content;
  const std::string_view icon = l.icon;
  const std::vector<std::string>& lines = l.lines;
  const Color ic = n.kind == NoticeKind::Failed ? pal.error : pal.text_secondary;
  const css::Btn b = kit::action_button(std::string(n.retry));
  const bool button = l.button;
  const Vec2 bs = l.button_size;
  const float left = ui.max_rect().max.y - ui.cursor().y;
  const float pad = n.label || !std::isfinite(left) ? kLinePad : std::clamp((left - content) / 2, kLinePadMin, kLinePad);
  const Rect r = css::row(ui, content + (n.label ? pad : 2 * pad));
  float y = r.min.y + pad + lh / 2;
  const float wt = std::min(css::width(ui, lines[0], font), room);
  const float x0 = r.center().x - (lead + wt) / 2;
  if (n.kind == NoticeKind::Loading) kit::spinner(ui, pal.text_secondary, {x0 + 7, y}, 14);
  else if (!icon.empty()) css::icon_left(ui, icon, ic, x0, y, 14);
  css::text_mid(ui, font, pal.text_secondary, lines[0], x0 + lead, y, room);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    y += lh;
    css::text_center(ui, font, pal.text_secondary, lines[i], r.center().x, y);
  }
  if (!button) return false;
  return b.paint(ui, pal, Rect::from_min_size({r.center().x - bs.x / 2, y + lh / 2 + 12}, bs)).clicked;
}

// The page's block: 60 points of room, the icon (48 points) or the spinner, the title and the
// message wrapped and centred, then the retry button.
bool block_notice(Ui& ui, const theme::Palette& pal, const Notice& n) {
  const FontId tf = kit::bold(20), lf = FontId::proportional(16);
  const float lt = css::line_h(ui, tf), ll = css::line_h(ui, lf);
  const std::string_view icon = n.kind == NoticeKind::Failed ? std::string_view(kWarning) : n.icon;
  const bool top = n.kind == NoticeKind::Loading || !icon.empty();
  const css::Btn b = kit::action_button(std::string(n.retry));
  const bool button = n.kind == NoticeKind::Failed && !n.retry.empty();
  const Vec2 bs = button ? b.measure(ui) : Vec2{0, 0};
  const auto lines = css::wrap_lines(ui, n.line, lf, std::max(1.0f, std::min(ui.available_width(), 520.0f)));
  const float h = (top ? 184.0f : 120.0f) + (n.title.empty() ? 0.0f : lt + 8) +
                  ll * static_cast<float>(std::max<std::size_t>(lines.size(), 1)) + (button ? bs.y + 20 : 0);
  const Rect r = css::row(ui, h);
  const float cx = r.center().x;
  float y = r.min.y + 60;
  if (n.kind == NoticeKind::Loading) {
    kit::spinner(ui, pal.text_secondary, {cx, y + 24}, 40);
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

void failure_mark(Ui& ui, const theme::Palette& pal, Vec2 centre, float size) {
  css::icon(ui, kWarning, pal.error, centre.x, centre.y, size);
}

bool notice(Ui& ui, const theme::Palette& pal, const Notice& n) {
  return n.compact || n.label ? line_notice(ui, pal, n) : block_notice(ui, pal, n);
}

float line_notice_height(const Ui& ui, const Notice& n, float width) { return line_layout(ui, n, width).content + 2 * kLinePadMin; }

void empty_state(Ui& ui, const app::App& app, std::string_view text) {
  notice(ui, app.appearance.palette, {.kind = NoticeKind::Empty, .line = text, .label = true});
}

bool unanswered(Ui& ui, const theme::Palette& pal, const app::SignedInLoads& loads, app::SignedInLoad kind,
                std::string_view loading, bool& retry, bool compact) {
  if (const std::string* failure = loads.failure(kind)) {
    retry = failed_notice(ui, pal, "", *failure, true, compact);
    return true;
  }
  if (!loads.waiting(kind)) return false;
  loading_notice(ui, pal, loading, compact);
  return true;
}

}  // namespace ui::widgets
