// The dialog kit: the modal frame, its title, the foot row of buttons, a text link, text
// fields, the question dialog and the scroll area of a dialog's list.
#include "ui/dialogs.hpp"
#include "ui/dialogs/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"
#include "theme/apply.hpp"
#include "ui/css.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/listen.hpp"
#include "ui/settings.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"

namespace ui::dialogs {

void scroll(Ui& ui, const theme::Palette& pal, std::string_view salt, float max_h,
            const std::function<void(Ui&)>& body) {
  Context cx = ui.ctx();
  float& content_h = cx.data<float>(ui.id().with(salt).with("content-h"), 0.0f);
  const Rect r = css::row(ui, std::max(0.0f, std::min(max_h, content_h)));
  widgets::solid_scroll(ui, pal);
  ui.scroll_area(r, salt, [&](Ui& in) {
    in.set_spacing(0);
    body(in);
    const float h = in.cursor().y - in.max_rect().min.y;
    if (std::abs(h - content_h) > 0.01f) {
      content_h = h;
      cx.request_repaint();
    }
  });
}

ModalFrame modal(std::string_view id, const theme::Palette& pal) {
  ModalFrame f;
  f.id = Id::of(id);
  f.fill = pal.glass ? Color{19, 19, 24, 240} : pal.bg_elevated;
  f.stroke = pal.term ? Stroke{1, pal.primary} : Stroke{};
  f.corner_radius = kit::corner(12);
  f.inner_margin = Margin(24);
  f.shadow = Shadow{{0, 0}, 40, 0, Color{0, 0, 0, 204}};
  f.backdrop = Color{0, 0, 0, 179};
  return f;
}

ModalFrame plain_modal(std::string_view id, const theme::Palette& pal, float width) {
  ModalFrame f = modal(id, pal);
  f.fill = pal.bg_elevated;
  f.shadow = Shadow{};
  f.backdrop = Color{0, 0, 0, 100};
  f.width = width;
  return f;
}

void title(Ui& ui, Color color, std::string_view text, float gap) {
  const FontId font = bold(20);
  const float lh = css::line_h(ui, font);
  const float w = ui.available_width();
  const float h = css::paragraph(ui, font, color, text, 3, 0, 0, w, lh, false);
  const Rect r = css::row(ui, h + gap);
  css::paragraph(ui, font, color, text, 3, r.min.x, r.min.y, w, lh, true);
}

Response text_button(Ui& ui, const theme::Palette& pal, std::string_view text, float x,
                     float centre_y) {
  const FontId font = semibold(14);
  const float lh = css::line_h(ui, font);
  const float w = css::width(ui, text, font);
  const Rect r({x, centre_y - lh / 2}, {x + w, centre_y + lh / 2});
  Response resp = ui.interact(r, ui.id().with("text-btn").with(text), Sense::Click);
  const Color c = resp.hovered ? pal.primary_hover : pal.accent_text;
  css::put(ui, font, css::galley(ui, text, font, c, 0, INFINITY), c, x, r.min.y, lh);
  const float px = css::hairline(ui);
  ui.painter().rect_filled(Rect({x, r.max.y - 2.5f}, {x + w, r.max.y - 2.5f + px}), 0, c);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

AskOutcome buttons(Ui& ui, const theme::Palette& pal, std::string_view confirm, bool danger) {
  ui.add_space(20);
  css::Btn b;
  b.label = std::string(confirm);
  b.pad = {32, 10};
  b.size = 14;
  const Vec2 size = b.measure(ui);
  const Rect row = css::row(ui, size.y);
  const Rect btn({row.max.x - size.x, row.min.y}, row.max);
  bool confirmed = false;
  if (!danger) {
    confirmed = b.paint(ui, pal, btn).clicked;
  } else {
    Response r = ui.interact(btn, ui.id().with("danger"), Sense::Click);
    ui.painter().rect_filled(btn, kit::corner(24), r.hovered ? kDangerHover : kDanger);
    const FontId font = bold(pal.term ? 12 : 14);
    const std::string label = pal.term ? textutil::upper(confirm) : std::string(confirm);
    GalleyPtr g = css::galley(ui, label, font, kWhite, pal.term ? 1 : 0, INFINITY);
    const float lh = css::line_h(ui, font);
    css::put(ui, font, g, kWhite, btn.center().x - g->rect.width() / 2, btn.center().y - lh / 2, lh);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    confirmed = r.clicked;
  }
  const float cw = css::width(ui, "Annuler", semibold(14));
  const bool cancelled = text_button(ui, pal, "Annuler", btn.min.x - 12 - cw, row.center().y).clicked;
  if (cancelled || ui.ctx().input().key_pressed(Key::Escape)) return AskOutcome::Cancel;
  return confirmed ? AskOutcome::Confirm : AskOutcome::Open;
}

float input_h(const Ui& ui) {
  return css::line_h(ui, FontId::proportional(16)) + 20 + 2 * css::hairline(ui);
}

Response input(Ui& ui, const theme::Palette& pal, Rect rect, std::string_view id,
               std::string_view hint, std::string& value, bool focus) {
  const float rad = kit::corner(8);
  ui.painter().rect_filled(rect, rad, pal.term ? pal.bg : pal.surface);
  const Response area = ui.interact(rect, ui.id().with("input").with(id), Sense::Click);
  const float px = css::hairline(ui);
  css::Input edit;
  edit.font = FontId::proportional(16);
  edit.key = std::string(id);
  edit.placeholder = std::string(hint);
  edit.text_color = pal.text;
  edit.placeholder_color = Color::hex(0x757575);
  edit.request_focus = focus || area.clicked;
  const Rect inner({rect.min.x + 12 + px, rect.min.y}, {rect.max.x - 12 - px, rect.max.y});
  Response resp = edit.show(ui, inner, value);
  const Color line = resp.has_focus ? pal.accent_text : mix(pal.surface, pal.text, 0.52f);
  ui.painter().rect_stroke(rect, rad, Stroke{px, line}, StrokeKind::Inside);
  if (area.hovered) ui.ctx().set_cursor_icon(CursorIcon::Text);
  return resp;
}

AskOutcome ask(Context& ctx, const theme::Palette& pal, std::string_view id, AskDialog& d) {
  ModalFrame f = modal(id, pal);
  f.width = 352;
  const Id focused_id = Id::of(id).with("dialog-focused");
  bool submitted = false;
  AskOutcome foot = AskOutcome::Open;
  ctx.modal(f, [&](Ui& ui) {
    ui.set_spacing(0);
    title(ui, pal.text, d.title, 12);
    if (!d.message.empty()) {
      css::block_text(ui, FontId::proportional(14), pal.text_secondary, d.message, 21.0f);
      ui.add_space(16);
    }
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
      AskField& field = d.fields[i];
      if (!field.label.empty()) {
        css::block_text(ui, semibold(14), pal.text, field.label);
        ui.add_space(6);
      }
      const Rect row = css::row(ui, input_h(ui));
      bool focus = false;
      if (i == 0 && !ctx.data_get<bool>(focused_id).value_or(false)) {
        ctx.data_set<bool>(focused_id, true);
        focus = true;
      }
      const std::string field_id = std::string(id) + "-" + std::to_string(i);
      if (input(ui, pal, row, field_id, field.hint, *field.value, focus).submitted) submitted = true;
      if (i + 1 < d.fields.size()) ui.add_space(16);
    }
    foot = buttons(ui, pal, d.confirm, d.danger);
  });
  const AskOutcome out = submitted ? AskOutcome::Confirm : foot;
  if (out != AskOutcome::Open) ctx.data_remove<bool>(focused_id);
  return out;
}

}  // namespace ui::dialogs
