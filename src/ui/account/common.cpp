// The pieces every account modal is built from.
#include "ui/account/internal.hpp"

#include <cmath>

#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/widgets.hpp"

namespace ui::account {

void caption(Ui& ui, Color color, std::string_view text) {
  css::block_text(ui, FontId::proportional(13), color, text);
  ui.add_space(4);
}

// Edits value in place and returns the editor's own response, from which the dialog reads
// submitted and lost_focus. The key tells apart the fields drawn in one Ui, so each needs its own.
Response field_input(Ui& ui, const theme::Palette& pal, std::string_view key, std::string_view hint,
                     std::string& value, bool password, bool focus) {
  const FontId font = FontId::proportional(14);
  const float px = css::hairline(ui);
  // 10 above and below the text plus a hairline on each edge: a line height of 18 with a hairline
  // of 1 gives 40.
  const Rect r = css::row(ui, css::line_h(ui, font) + 20 + 2 * px);
  const float rad = kit::corner(kit::kCorner);
  ui.painter().rect_filled(r, rad, pal.term ? pal.bg : pal.surface);
  const Response area = ui.interact(r, ui.id().with("field").with(key), Sense::Click);
  css::Input edit;
  edit.font = font;
  edit.key = std::string(key);
  edit.placeholder = std::string(hint);
  edit.text_color = pal.text;
  edit.placeholder_color = pal.text_muted;
  edit.password = password;
  // The box is wider than the editor's rectangle, so a click in its side margins also has to bring
  // the caret in.
  edit.request_focus = focus || area.clicked;
  const Rect inner({r.min.x + 12 + px, r.min.y}, {r.max.x - 12 - px, r.max.y});
  Response resp = edit.show(ui, inner, value);
  // Drawn after the editor, whose response decides the border colour.
  ui.painter().rect_stroke(r, rad, Stroke{px, resp.has_focus ? pal.accent_text : pal.border}, StrokeKind::Inside);
  if (area.hovered) ui.ctx().set_cursor_icon(CursorIcon::Text);
  return resp;
}

void error_line(Ui& ui, const std::optional<std::string>& error) {
  // Without an error not even the gap is added, so the rows below move down when one appears.
  if (!error) return;
  ui.add_space(10);
  css::block_text(ui, FontId::proportional(13), kError, *error);
}

css::Btn kit_button(std::string_view label, bool primary) {
  css::Btn b;
  b.label = std::string(label);
  b.pad = {primary ? 32.0f : 24.0f, 10};
  b.size = 14;
  b.secondary = !primary;
  return b;
}

Response pill_button(Ui& ui, const theme::Palette& pal, std::string_view label) {
  // One button both measures and paints, so the allocated rectangle fits its label and padding.
  const css::Btn b = kit_button(label, false);
  const Vec2 size = b.measure(ui);
  const Rect r = ui.allocate_space(size);
  return b.paint(ui, pal, r);
}

}  // namespace ui::account
