// The generic account dialog: its title and message, one input per field (a read-only one
// with a copy button), the error line and the foot row with a red button for what removes or
// disconnects something.
#include "ui/account/internal.hpp"

#include "ui/kit/metrics.hpp"
#include "ui/widgets.hpp"

namespace ui::account_ui {

namespace {

// A field shown, not edited: its value in the input's box, then the copy button.
void read_only_field(Ui& ui, app::App& app, const account::Field& f) {
  const theme::Palette& pal = app.palette;
  const FontId font = FontId::monospace(13);
  const float px = css::hairline(ui);
  const Rect r = css::row(ui, css::line_h(ui, FontId::proportional(14)) + 20 + 2 * px);
  const float rad = kit::corner(8.0f);
  ui.painter().rect_filled(r, rad, pal.term ? pal.bg : pal.surface);
  ui.painter().rect_stroke(r, rad, Stroke{px, pal.border}, StrokeKind::Inside);
  css::text_mid(ui, font, pal.text, f.value, r.min.x + 12 + px, r.center().y, r.width() - 24 - 2 * px);
  ui.add_space(6);
  if (pill_button(ui, pal, "Copier").clicked) {
    ui.ctx().copy_text(f.value);
    app.toast("Copié dans le presse-papiers");
  }
}

// The red confirming button of a danger dialog.
Response danger_button(Ui& ui, const theme::Palette& pal, Rect r, std::string_view label) {
  const Response resp = ui.interact(r, ui.id().with("account-danger"), Sense::Click);
  ui.painter().rect_filled(r, pal.term ? 0.0f : 24.0f, kDangerFill);
  css::text_center(ui, bold(14), Color{255, 255, 255, 255}, label, r.center().x, r.center().y);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

}  // namespace

void dialog(Ui& ui, app::App& app, account::Dialog& d, Requests& req) {
  const theme::Palette& pal = app.palette;
  Context ctx = ui.ctx();
  ui.set_spacing(0);
  heading(ui, pal.text, d.title);
  if (!d.message.empty()) {
    ui.add_space(8);
    css::block_text(ui, FontId::proportional(14), pal.text_secondary, d.message);
  }
  const InputState& in = ctx.input();
  const bool pressed = in.pointer_pressed(PointerButton::Primary) || in.pointer_pressed(PointerButton::Secondary) ||
                       in.pointer_pressed(PointerButton::Middle);
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    account::Field& f = d.fields[i];
    ui.add_space(12);
    if (!f.label.empty()) caption(ui, pal.text_secondary, f.label);
    if (f.read_only) {
      read_only_field(ui, app, f);
      continue;
    }
    // The caret starts in the first field, unless the user put it somewhere already.
    const bool focus = i == 0 && !pressed && !ctx.wants_keyboard_input();
    const Response r = field_input(ui, pal, "account-field-" + std::to_string(i), f.hint, f.value, f.password, focus);
    if (r.submitted || (r.lost_focus && in.key_pressed(Key::Enter))) req.confirm = true;
  }
  error_line(ui, d.error);
  ui.add_space(20);

  const std::string label = d.busy ? "Un instant…" : d.confirm_label;
  css::Btn ok = kit_button(label, true);
  Vec2 ok_size = ok.measure(ui);
  if (d.danger) {
    ok_size = {css::width(ui, label, bold(14)) + 48, css::line_h(ui, bold(14)) + 20};
  }
  const bool cancellable = !d.cancel_label.empty();
  const css::Btn no = kit_button(d.cancel_label, false);
  const Vec2 no_size = cancellable ? no.measure(ui) : Vec2{0, 0};
  const Rect row = css::row(ui, std::max(ok_size.y, no_size.y));
  const float cy = row.center().y;
  const Rect rok({row.max.x - ok_size.x, cy - ok_size.y / 2}, {row.max.x, cy + ok_size.y / 2});
  const bool confirmed = d.danger ? danger_button(ui, pal, rok, label).clicked : ok.paint(ui, pal, rok).clicked;
  if (confirmed) req.confirm = true;
  if (cancellable) {
    const Rect rno({rok.min.x - 12 - no_size.x, cy - no_size.y / 2}, {rok.min.x - 12, cy + no_size.y / 2});
    if (no.paint(ui, pal, rno).clicked) req.close = true;
  }
}

}  // namespace ui::account_ui
