// The notifications popup under the top bar's bell: the pending friend requests, each with
// its accept and refuse buttons. The list is the friends subsystem's; answering takes the
// request off at once and the popup closes with the click.
#include "ui/panels.hpp"

#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"
#include "ui/panels/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::panels {
namespace {

// The header, the request rows and the empty text all allocate this width, so the popup stays as
// wide whichever of them it shows.
constexpr float kNotifW = 320;

void request_row(Ui& ui, app::App& app, const models::PendingRequest& req) {
  const theme::Palette& pal = app.appearance.palette;
  // The row itself only senses hover; the clicks belong to the two circles, which register their
  // own areas further down.
  const Rect r = ui.allocate_exact_size({kNotifW, 60}, Sense::Hover).first;
  const float cy = r.center().y;
  avatar(ui, app, req.id, req.username, 1, Rect({r.min.x + 12, cy - 20}, {r.min.x + 52, cy + 20}));

  const FontId name_f = kit::bold(13), line_f = FontId::proportional(11);
  const float l1 = css::line_h(ui, name_f), l2 = css::line_h(ui, line_f);
  // The two lines are centred on the row as one block, and start 10 points after the avatar's
  // right edge (52 + 10 = 62).
  const float x = r.min.x + 62, top = cy - (l1 + l2) / 2;
  // Cut at 170 points, both lines end at 62 + 170 = 232 at most, 10 short of the accept circle,
  // which starts at 242.
  css::put(ui, name_f, css::galley(ui, req.username, name_f, pal.text, 0, 170), pal.text, x, top, l1);
  css::put(ui, line_f, css::galley(ui, "souhaite être votre ami", line_f, pal.text_secondary, 0, 170),
           pal.text_secondary, x, top + l1, l2);

  const Painter& p = ui.painter();
  const Rect no_r({r.max.x - 40, cy - 14}, {r.max.x - 12, cy + 14});
  // The id carries the request's own id, not its position, so a button keeps its identity when an
  // answer moves the rows up.
  const Response no = ui.interact(no_r, ui.id().with("no").with(req.id), Sense::Click);
  p.circle_filled(no_r.center(), 14, no.hovered ? Color{210, 69, 55, 255} : Color{34, 11, 9, 38});
  css::icon(ui, icon::xmark, no.hovered ? Color{255, 255, 255, 255} : Color::hex(0xe74c3c),
            no_r.center().x, cy, 11);

  // The circles are 28 wide, so a shift of 38 leaves 10 points between them.
  const Rect ok_r = no_r.translate({-38, 0});
  const Response ok = ui.interact(ok_r, ui.id().with("ok").with(req.id), Sense::Click);
  p.circle_filled(ok_r.center(), 14, pal.primary);
  css::icon(ui, icon::check, Color{0, 0, 0, 255}, ok_r.center().x, cy, 11);

  if (no.hovered || ok.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  // These calls may change the subsystem's list, but req refers to the popup's copy, so it stays
  // valid for both lines and for the rest of the loop.
  if (ok.clicked) app.accept_friend(req.id);
  if (no.clicked) app.reject_friend(req.id);
}

}  // namespace

// The menu frame without its border and inner margin, so rows and header line run to the popup's
// edges. The rows bring their own insets.
PopupFrame top_frame(const theme::Palette& pal) {
  PopupFrame f = css::menu_frame(pal);
  f.stroke = Stroke{};
  f.inner_margin = Margin(0);
  f.shadow.color = Color{0, 0, 0, 77};
  return f;
}

void notifications(Ui& ui, const Response& bell, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  // Answering changes the list: the frame draws from what it held when it began.
  const std::vector<models::PendingRequest> requests = app.social.requests;
  ui.menu_popup(
      bell, top_frame(pal),
      [&](Ui& m) {
        m.set_spacing(0);
        const float px = css::hairline(m);
        const FontId head_f = kit::bold(13);
        const float lh = css::line_h(m, head_f);
        // Text height plus 12 above and 12 below, plus one hairline at the bottom where the rule
        // is drawn.
        const Rect head = m.allocate_exact_size({kNotifW, lh + 24 + px}, Sense::Hover).first;
        css::put(m, head_f, css::galley(m, "Notifications", head_f, pal.text, 0, kNotifW), pal.text,
                 head.min.x + 16, head.min.y + 12, lh);
        css::hline(m, pal.border, head.min.x, head.max.x, head.max.y - px);

        // Not answered yet, or failed before any answer: the notice says so, never "none".
        if (requests.empty() && !app.loads.has_arrived(app::SignedInLoad::Requests)) {
          // A failure is looked at before the waiting state. The cast drops the notice's result,
          // since all returns of this lambda must have the same type, void.
          if (const std::string* failure = app.loads.failure(app::SignedInLoad::Requests))
            return (void)widgets::notice(m, pal, {.kind = widgets::NoticeKind::Failed, .line = *failure, .compact = true});
          if (app.loads.waiting(app::SignedInLoad::Requests))
            return widgets::loading_notice(m, pal, "Chargement…", true);
        }
        if (requests.empty()) {
          const FontId f = FontId::proportional(13);
          const Rect r = m.allocate_exact_size({kNotifW, css::line_h(m, f) + 40}, Sense::Hover).first;
          css::text_center(m, f, pal.text_secondary, "Aucune notification", r.center().x, r.center().y);
          return;
        }
        for (const auto& req : requests) request_row(m, app, req);
      },
      kUnderButton);
}

}  // namespace ui::panels
