// The generic account dialog: its title and message, one input per field (a read-only one
// with a copy button), the error line and the foot row with a red button for what removes or
// disconnects something.
#include "ui/account/internal.hpp"

#include "ui/kit/metrics.hpp"
#include "ui/kit/modal.hpp"
#include "ui/widgets.hpp"

namespace ui::account {

namespace {

// A field shown, not edited: its value in the input's box, then the copy button.
void read_only_field(Ui& ui, app::App& app, const ::account::Field& f) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId font = FontId::monospace(13);
  const float px = css::hairline(ui);
  const Rect r = css::row(ui, css::line_h(ui, FontId::proportional(14)) + 20 + 2 * px);
  const float rad = kit::corner(kit::kCorner);
  ui.painter().rect_filled(r, rad, pal.term ? pal.bg : pal.surface);
  ui.painter().rect_stroke(r, rad, Stroke{px, pal.border}, StrokeKind::Inside);
  css::text_mid(ui, font, pal.text, f.value, r.min.x + 12 + px, r.center().y, r.width() - 24 - 2 * px);
  ui.add_space(6);
  if (pill_button(ui, pal, "Copier").clicked) {
    ui.ctx().copy_text(f.value);
    app.toast("Copié dans le presse-papiers");
  }
}

}  // namespace

void dialog(Ui& ui, app::App& app, ::account::Dialog& d, Requests& req) {
  const theme::Palette& pal = app.appearance.palette;
  Context ctx = ui.ctx();
  ui.set_spacing(0);
  if (!d.message.empty()) {
    ui.add_space(8);
    css::block_text(ui, FontId::proportional(14), pal.text_secondary, d.message);
  }
  const InputState& in = ctx.input();
  const bool pressed = in.pointer_pressed(PointerButton::Primary) || in.pointer_pressed(PointerButton::Secondary) ||
                       in.pointer_pressed(PointerButton::Middle);
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    ::account::Field& f = d.fields[i];
    ui.add_space(kFieldGap);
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
  const std::string label = d.busy ? "Un instant…" : d.confirm_label;
  std::vector<kit::FootButton> row{{label, d.danger ? kit::ButtonRole::Danger : kit::ButtonRole::Primary}};
  if (!d.cancel_label.empty()) row.push_back({d.cancel_label, kit::ButtonRole::Secondary});
  const auto clicked = kit::foot(ui, pal, row);
  if (clicked == 0u) req.confirm = true;
  if (clicked == 1u) req.close = true;
}

}  // namespace ui::account
