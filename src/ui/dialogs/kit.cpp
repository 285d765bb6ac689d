// The dialogs' own pieces over the kit's modal: the foot row of a question, a text link, text
// fields, the question dialog and the scroll area of a dialog's list.
#include "ui/dialogs.hpp"
#include "ui/dialogs/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/modal.hpp"
#include "ui/listen.hpp"
#include "ui/settings.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"

namespace ui::dialogs {

namespace {
// Builds a question dialog from smaller pieces and reduces what happened in a frame to one
// AskOutcome: ask lays out the message, the fields through input and the buttons through foot
// inside kit::modal. Two things outlive a frame in the context's data: the height scroll measured
// for its content, and a flag that a dialog's first field was already given the keyboard. The
// texts being edited belong to the caller.
constexpr float kFieldText = 16;  // the text typed in a field
constexpr float kFieldPadX = 12, kFieldPadY = 10;
constexpr float kAskWidth = 352;
constexpr float kFieldGap = 16;   // between the message and a field, and between two fields
}  // namespace

void scroll(Ui& ui, const theme::Palette& pal, std::string_view salt, float max_h,
            const std::function<void(Ui&)>& body) {
  Context cx = ui.ctx();
  // Starts at 0, so a list has no height on its first frame and gets its real one on the repaint
  // asked for below. The key includes the salt, so two lists in one parent need different salts.
  float& content_h = cx.data<float>(ui.id().with(salt).with("content-h"), 0.0f);
  // With max_h 360, content of 200 gives an area of 200 and content of 500 gives 360, the rest
  // being scrolled.
  const Rect r = css::row(ui, std::max(0.0f, std::min(max_h, content_h)));
  widgets::solid_scroll(ui, pal);
  ui.scroll_area(r, salt, [&](Ui& in) {
    in.set_spacing(0);
    body(in);
    const float h = in.cursor().y - in.max_rect().min.y;
    // The tolerance keeps rounding noise from requesting a repaint on every frame.
    if (std::abs(h - content_h) > 0.01f) {
      content_h = h;
      cx.request_repaint();
    }
  });
}

Response text_button(Ui& ui, const theme::Palette& pal, std::string_view text, float x,
                     float centre_y) {
  const FontId font = semibold(14);
  const float lh = css::line_h(ui, font);
  const float w = css::width(ui, text, font);
  const Rect r({x, centre_y - lh / 2}, {x + w, centre_y + lh / 2});
  // The text is part of the id, so two links with the same text in one parent would share it.
  Response resp = ui.interact(r, ui.id().with("text-btn").with(text), Sense::Click);
  const Color c = resp.hovered ? pal.primary_hover : pal.accent_text;
  css::put(ui, font, css::galley(ui, text, font, c, 0, INFINITY), c, x, r.min.y, lh);
  const float px = css::hairline(ui);
  ui.painter().rect_filled(Rect({x, r.max.y - 2.5f}, {x + w, r.max.y - 2.5f + px}), 0, c);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

AskOutcome foot(Ui& ui, const theme::Palette& pal, std::string_view confirm, bool danger) {
  // The reply is the index of the clicked button, 0 for confirm and 1 for cancel. Without a click
  // it equals neither, which leaves the dialog open.
  const auto clicked = kit::foot(ui, pal, {{confirm, danger ? kit::ButtonRole::Danger : kit::ButtonRole::Primary}, kit::kCancel});
  if (clicked == 1u) return AskOutcome::Cancel;
  return clicked == 0u ? AskOutcome::Confirm : AskOutcome::Open;
}

float input_h(const Ui& ui) {
  // A line of 19 with a hairline of 1 gives 19 + 20 + 2 = 41.
  return css::line_h(ui, FontId::proportional(kFieldText)) + 2 * kFieldPadY + 2 * css::hairline(ui);
}

Response input(Ui& ui, const theme::Palette& pal, Rect rect, std::string_view id,
               std::string_view hint, std::string& value, bool focus) {
  const float rad = kit::corner(kit::kCorner);
  ui.painter().rect_filled(rect, rad, pal.term ? pal.bg : pal.surface);
  // Covers the padding too, which the narrower editor below leaves out; a click there is turned
  // into a focus request.
  const Response area = ui.interact(rect, ui.id().with("input").with(id), Sense::Click);
  const float px = css::hairline(ui);
  css::Input edit;
  edit.font = FontId::proportional(kFieldText);
  edit.key = std::string(id);
  edit.placeholder = std::string(hint);
  edit.text_color = pal.text;
  edit.placeholder_color = Color::hex(0x757575);
  edit.request_focus = focus || area.clicked;
  const Rect inner({rect.min.x + kFieldPadX + px, rect.min.y}, {rect.max.x - kFieldPadX - px, rect.max.y});
  Response resp = edit.show(ui, inner, value);
  const Color line = resp.has_focus ? pal.accent_text : kit::field_line(pal);
  // Drawn after the editor because its colour depends on the focus the editor has just reported.
  ui.painter().rect_stroke(rect, rad, Stroke{px, line}, StrokeKind::Inside);
  if (area.hovered) ui.ctx().set_cursor_icon(CursorIcon::Text);
  return resp;
}

AskOutcome ask(Context& ctx, const theme::Palette& pal, std::string_view id, AskDialog& d) {
  // Keyed by the dialog's id alone, so two dialogs open at once need different ids.
  const Id focused_id = Id::of(id).with("dialog-focused");
  bool submitted = false;
  AskOutcome foot_out = AskOutcome::Open;
  const kit::ModalReply reply = kit::modal(ctx, pal, {.id = id, .width = kAskWidth, .title = d.title}, [&](Ui& ui) {
    if (!d.message.empty()) {
      css::block_text(ui, FontId::proportional(14), pal.text_secondary, d.message, 21.0f);
      ui.add_space(kFieldGap);
    }
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
      AskField& field = d.fields[i];
      if (!field.label.empty()) {
        css::block_text(ui, semibold(14), pal.text, field.label);
        ui.add_space(6);
      }
      const Rect row = css::row(ui, input_h(ui));
      bool focus = false;
      // Without the flag the first field would ask for the keyboard on every frame and take it
      // back from a second field.
      if (i == 0 && !ctx.data_get<bool>(focused_id).value_or(false)) {
        ctx.data_set<bool>(focused_id, true);
        focus = true;
      }
      // The index keeps the fields apart, as in edit-playlist-0 and edit-playlist-1.
      const std::string field_id = std::string(id) + "-" + std::to_string(i);
      if (input(ui, pal, row, field_id, field.hint, *field.value, focus).submitted) submitted = true;
      if (i + 1 < d.fields.size()) ui.add_space(kFieldGap);
    }
    foot_out = foot(ui, pal, d.confirm, d.danger);
  });
  // Cancelling wins over confirming in the same frame.
  const AskOutcome out = reply.close || foot_out == AskOutcome::Cancel ? AskOutcome::Cancel
                         : submitted ? AskOutcome::Confirm
                                     : foot_out;
  // Cleared on a confirm as well, so when question puts the state back because the name is blank,
  // the first field gets the keyboard again on the next frame.
  if (out != AskOutcome::Open) ctx.data_remove<bool>(focused_id);
  return out;
}

}  // namespace ui::dialogs
