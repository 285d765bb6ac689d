// The open ticket's screen (its summary, the agents' tools, the messages kept scrolled to the
// newest, the reply box) and the new-ticket form.
#include <algorithm>
#include <cmath>

#include "service/account.hpp"
#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/sleep.hpp"
#include "ui/support.hpp"
#include "ui/support/internal.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::support {

Assign assign_button(const api::Json& ticket, std::string_view viewer_id) {
  // The assignee as text: a string as it is, any other value present (null too) as its JSON.
  const api::Json& a = field(ticket, "assignedTo");
  // Stays empty when the key is missing, while a null gives "null"; both mean that nobody is
  // assigned. A numeric 42 becomes "42" and can still match the viewer's id.
  std::string who;
  if (a.is_string()) who = a.get<std::string>();
  else if (ticket.is_object() && ticket.contains("assignedTo")) who = a.dump();
  // The test for an empty viewer matters: with no viewer id and no assignee both strings are
  // empty, and the button would offer to unassign nobody. A null agentId is what removes the
  // assignee.
  if (!viewer_id.empty() && who == viewer_id) return {"Se désassigner", api::Json{{"agentId", nullptr}}};
  return {who.empty() || who == "null" ? "Prendre en charge" : "M'assigner",
          api::Json{{"agentId", std::string(viewer_id)}}};
}

namespace {

// A message's bubble.
constexpr float kBubbleRadius = 10;

using Choices = std::vector<std::pair<std::string, std::string>>;
// Each pair holds the wire value, then the label shown for it. The values are what the actions and
// the form store and send, so only the labels may be reworded freely.
const Choices kStatuses{{"open", "Ouvert"}, {"pending", "En attente"}, {"resolved", "Résolu"}, {"closed", "Fermé"}};
const Choices kPriorities{{"low", "Basse"}, {"normal", "Normale"}, {"high", "Haute"}, {"urgent", "Urgente"}};
const Choices kCategories{{"bug", "Bug"}, {"account", "Compte"}, {"billing", "Facturation"},
                          {"feature", "Suggestion"}, {"other", "Autre"}};

// The wire value whose label the box shows: an unknown value shows the table's default.
std::string shown_value(const Choices& choices, std::string_view value, std::string_view fallback) {
  // Only the display falls back. The caller keeps the ticket's real value and compares the choice
  // with that.
  for (const auto& [v, _] : choices)
    if (v == value) return v;
  return std::string(fallback);
}

std::optional<std::string> choice_box(Ui& ui, const app::App& app, Rect r, std::string_view id, const Choices& choices,
                                      std::string_view current) {
  return sleep::select(ui, app.appearance.palette, r, id, 13, current, choices, kit::corner(kit::kCorner), app.appearance.palette.surface);
}

// As wide as the widest label, so the box keeps its width whichever value is chosen: a widest
// label of 70 gives 116. The font size must match the 13 that choice_box passes on.
float choice_width(const Ui& ui, const Choices& choices) {
  float w = 0;
  for (const auto& [_, label] : choices) w = std::max(w, css::width(ui, label, FontId::proportional(13)));
  return w + 46;
}

// Keeps at most `max` characters of the text.
void limit_chars(std::string& text, std::size_t max) {
  // Counts code points, not bytes, so "é" counts once though UTF-8 stores it in two bytes.
  // Rebuilding from code points means the cut never falls inside a character.
  const std::u32string chars = textutil::to_u32(text);
  if (chars.size() <= max) return;
  std::string cut;
  for (std::size_t i = 0; i < max; ++i) textutil::append_utf8(cut, chars[i]);
  text = std::move(cut);
}

// Edits the value in place and reports the editor's response. The box's 18 extra points are the 9
// above and 9 below the inner field: two rows of 17 give a height of 52.
Response text_box(Ui& ui, const app::App& app, std::string_view salt, std::string& value, std::string_view hint,
                  float rows, bool multiline, std::size_t max_chars) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId f = FontId::proportional(14);
  const float h = css::line_h(ui, f) * rows + 18;
  const Rect r = ui.allocate_space({ui.available_width(), h});
  ui.painter().rect(r, CornerRadius(kit::corner(kit::kCorner)), pal.surface, Stroke{1, pal.border});
  TextEditOptions o;
  o.hint = std::string(hint);
  o.multiline = multiline;
  o.text_color = pal.text;
  o.hint_color = pal.text_secondary;
  o.font_size = 14;
  // A UTF-8 character takes at most four bytes, so 4000 of them may need 16000. This wide bound
  // lets them in, and limit_chars makes the exact cut afterwards.
  o.max_len = max_chars * 4;
  const Rect field({r.min.x + 10, r.min.y + 9}, {r.max.x - 10, r.max.y - 9});
  Response resp = ui.text_edit(field, salt, value, o);
  limit_chars(value, max_chars);
  return resp;
}

// Here y is the top of the text, while text_mid wants the centre, hence the half line added.
void caption(Ui& ui, const app::App& app, std::string_view text, float x, float y) {
  css::text_mid(ui, FontId::proportional(13), app.appearance.palette.text_secondary, text, x,
                y + css::line_h(ui, FontId::proportional(13)) / 2, INFINITY);
}

// One message: a notice of the service centred, else a bubble, agents' at the right.
void message(Ui& ui, const app::App& app, const api::Json& m) {
  const theme::Palette& pal = app.appearance.palette;
  const std::string role = text(m, "role");
  const std::string content = text(m, "content");
  const float w = ui.available_width();
  // A notice has no bubble, name or time. Each wrapped line reserves its own row and is centred by
  // its own width.
  if (role == "system") {
    const FontId f = FontId::proportional(12);
    const Painter italic = ui.painter().slanted();
    for (const auto& l : css::wrap_lines(ui, content, f, w)) {
      const Rect r = ui.allocate_space({w, css::line_h(ui, f)});
      css::put_on(italic, ui, f, l, pal.text_secondary, r.center().x - css::width(ui, l, f) / 2, r.min.y);
    }
    return;
  }
  // Roles other than "system" and "agent", a missing one included, are drawn as the customer's, at
  // the left.
  const bool agent = role == "agent";
  const FontId name_f = kit::bold(12), time_f = FontId::proportional(12), body_f = FontId::proportional(14);
  const std::string name = text(m, "username");
  const auto ms = ::account::to_ms(field(m, "createdAt"));
  const std::string time = ms ? ::account::fr_datetime(*ms) : std::string();
  // The bubble takes at most 85 % of the width, its side margins of 14 included: 700 gives 595 -
  // 28 = 567 for the text. The floor of 40 keeps wrapping workable in a very narrow column.
  const float max_inner = std::max(40.0f, w * 0.85f - 28);
  const auto lines = css::wrap_lines(ui, content, body_f, max_inner);
  // The bubble must hold its header as well as its text. For agents, 60 points are set aside for
  // the badge and its gap. The widest text line may raise the width, and max_inner then caps it.
  float inner = css::width(ui, name, name_f) + 8 + css::width(ui, time, time_f) + (agent ? 60 : 0);
  for (const auto& l : lines) inner = std::max(inner, css::width(ui, l, body_f));
  inner = std::min(inner, max_inner);
  const float head_h = css::line_h(ui, name_f), body_lh = css::line_h(ui, body_f);
  // An empty message still gets one line of height. With a header of 15 and two lines of 17, the
  // row is 12 + 15 + 6 + 34 + 12 = 79 high.
  const float h = 12 + head_h + 6 + body_lh * static_cast<float>(std::max<std::size_t>(lines.size(), 1)) + 12;
  const Rect row = ui.allocate_space({w, h});
  const float bw = inner + 28;
  const Rect b = agent ? Rect({row.max.x - bw, row.min.y}, {row.max.x, row.max.y}) : Rect(row.min, {row.min.x + bw, row.max.y});
  // The agents' tint is the badge's blue at 12 %, with the colour multiplied by its alpha: 10, 132
  // and 255 become 1, 16 and 31.
  ui.painter().rect_filled(b, CornerRadius(kBubbleRadius), agent ? Color{1, 16, 31, 31} : pal.surface_hover);
  const float hy = b.min.y + 12 + head_h / 2;
  if (agent) {
    // The agents' header is laid out from the right edge inwards: time, badge, then name, with
    // gaps of 8. x moves left by each item's width before the item is drawn.
    float x = b.max.x - 14;
    x -= css::width(ui, time, time_f);
    css::text_mid(ui, time_f, pal.text_secondary, time, x, hy, INFINITY);
    x -= 8;
    // Repeats the width agent_badge works out for itself, because the badge is placed by its left
    // edge and its width is needed beforehand.
    const float bw2 = css::width(ui, "AGENT", kit::bold(10)) + 12;
    agent_badge(ui, {x - bw2, hy});
    x -= bw2 + 8;
    x -= css::width(ui, name, name_f);
    // A long name would start outside the bubble, so its start is held at the left margin.
    css::text_mid(ui, name_f, pal.text, name, std::max(x, b.min.x + 14), hy, INFINITY);
  } else {
    float x = b.min.x + 14;
    css::text_mid(ui, name_f, pal.text, name, x, hy, inner);
    x += css::width(ui, name, name_f) + 8;
    css::text_mid(ui, time_f, pal.text_secondary, time, x, hy, INFINITY);
  }
  float y = b.min.y + 12 + head_h + 6;
  for (const auto& l : lines) {
    css::text_mid(ui, body_f, pal.text, l, b.min.x + 14, y + body_lh / 2, inner);
    y += body_lh;
  }
}

}  // namespace

void detail(Ui& ui, app::App& app, bool is_agent) {
  const theme::Palette& pal = app.appearance.palette;
  // Must return at once: the ticket the rest of the function reads is gone after the reset. The
  // list is fetched again so that it shows what changed while the ticket was open.
  if (back(ui, app)) {
    app.support.support_ticket.reset();
    app.support_refresh_list();
    return;
  }
  if (!app.support.support_ticket) return;
  const app::SupportTicket& open = *app.support.support_ticket;
  if (open.thread.is_loading()) {
    kit::list_spinner(ui);
    return;
  }
  if (const std::string* failure = open.thread.failure()) {
    // A copy: the retry replaces the open ticket's load.
    const std::string id = open.id;
    if (widgets::failed_notice(ui, pal, "Conversation non chargée", *failure)) app.support_open(id);
    return;
  }
  // Copied: an action below may replace the open ticket.
  const api::Json t = *open.thread.value();
  const std::string id = open.id;
  ui.add_space(16);
  css::block_text(ui, kit::bold(20), pal.text, text(t, "subject"));
  ui.add_space(8);

  {  // Summary line.
    const FontId f = FontId::proportional(13);
    // One height for every item of the line, so the pill, the priority and the plain text can be
    // centred on the same axis, also when the flow wraps.
    const float lh = std::max(css::line_h(ui, f), status_pill_size(ui, "open").y);
    css::Flow flow(ui, 8, 4);
    const std::string status = text(t, "status");
    Rect r = flow.place({status_pill_size(ui, status).x, lh});
    status_pill(ui, status, {r.min.x, r.center().y});
    const Label pl = priority_of(text(t, "priority"));
    // Must stay equal to the width priority_label paints: dot, gap of 4, word. If it were smaller,
    // the next item would overlap the priority.
    r = flow.place({css::icon_w(ui, icon::circle, 8) + 4 + css::width(ui, pl.text, kit::semibold(12)), lh});
    priority_label(ui, text(t, "priority"), {r.min.x, r.center().y});
    std::vector<std::string> items{category(text(t, "category"))};
    const auto ms = ::account::to_ms(field(t, "createdAt"));
    items.push_back("Par " + text(t, "username") + " · " + (ms ? ::account::fr_date(*ms) : std::string()));
    const std::string assignee = text(t, "assignedToName");
    if (!assignee.empty()) items.push_back("Assigné : " + assignee);
    for (const auto& s : items) {
      r = flow.place({css::width(ui, s, f), lh});
      css::text_mid(ui, f, pal.text_secondary, s, r.min.x, r.center().y, INFINITY);
    }
    flow.end();
    ui.add_space(10);
  }

  // Taken from the copy, so an action sent below does not change it in this frame. The tools and
  // the closed notice at the end agree on one status.
  const std::string status = text(t, "status");
  if (is_agent) {
    const std::string me = app.login.user ? app.login.user->id : std::string();
    css::Flow flow(ui, 8, 8);
    const float box_h = css::line_h(ui, FontId::proportional(13)) + 16;
    const Rect sr = flow.place({choice_width(ui, kStatuses), box_h});
    // The choice is compared with the ticket's own status, not the one shown. For an unknown
    // status the box shows "open", and a returned "open" still differs, so it is sent; a choice
    // equal to the real status sends nothing.
    if (auto v = choice_box(ui, app, sr, "support-status", kStatuses, shown_value(kStatuses, status, "open")))
      if (*v != status) app.support_action(id, "status", api::Json{{"status", *v}});
    const std::string prio = text(t, "priority");
    const Rect pr = flow.place({choice_width(ui, kPriorities), box_h});
    if (auto v = choice_box(ui, app, pr, "support-prio", kPriorities, shown_value(kPriorities, prio, "normal")))
      if (*v != prio) app.support_action(id, "priority", api::Json{{"priority", *v}});
    // The label and the request body come from the same decision, so the click does what the
    // button says.
    const Assign as = assign_button(t, me);
    const css::Btn ab = pill_btn("", as.label, false);
    if (ab.paint(ui, pal, flow.place(ab.measure(ui))).clicked) app.support_action(id, "assign", as.body);
    const css::Btn del = pill_btn(icon::trash, "Supprimer", false);
    if (del.paint(ui, pal, flow.place(del.measure(ui))).clicked) app.support_delete(id);
    flow.end();
    ui.add_space(10);
  } else if (status != "closed") {
    // Other viewers get only this button, and only while the ticket is not closed. The action
    // needs no fields, so its body is an empty object.
    if (pill_here(ui, app, "", "Fermer le ticket", false).clicked) app.support_action(id, "close", api::Json::object());
  }

  // The thread: as tall as its messages, at most 48 % of the window, kept at the newest.
  {
    const float max_h = ui.ctx().screen_rect().height() * 0.48f;
    Context cx = ui.ctx();
    // The ticket's id is part of the key, so each ticket remembers its own height and scroll
    // state.
    const Id mem = ui.id().with("support-thread").with(id);
    // The height measured in the last frame that changed it. The frame must be sized before its
    // messages are laid out, so this frame uses the remembered height and corrects it below.
    float& content_h = cx.data<float>(mem, 0.0f);
    // The height for which the view was last moved to the end. It starts at -1, which no measured
    // height equals, so a newly opened ticket is always scrolled.
    float& pinned_h = cx.data<float>(mem.with("pinned"), -1.0f);
    css::Block frame;
    frame.fill = pal.surface;
    frame.stroke = Stroke{1, pal.border};
    frame.radius = kit::corner(kit::kCornerCard);
    frame.margin = Margin(14);
    css::block(ui, "support-thread-frame", frame, [&](Ui& box) {
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires. At first the remembered height is 0, which gives an area 1 point high.
      const float h = std::clamp(content_h, 1.0f, std::max(1.0f, max_h));
      const Rect area = box.allocate_space({box.available_width(), h});
      std::optional<float> to_bottom;
      // Scrolls only when the content's height changed, so the reader's own position is kept
      // otherwise. With 1000 points of messages: the first frame measures 1000, the second, in a
      // 432 point area, jumps to 568 and notes 1000, and the third leaves the view alone.
      if (pinned_h != content_h) {
        to_bottom = std::max(0.0f, content_h - h);
        pinned_h = content_h;
      }
      box.scroll_area(
          area, "support-thread-" + id,
          [&](Ui& s) {
            s.set_spacing(0);
            const float top = s.cursor().y;
            const api::Json& messages = field(t, "messages");
            if (messages.is_array())
              for (const auto& m : messages) {
                message(s, app, m);
                s.add_space(10);
              }
            const float got = s.cursor().y - top;
            // The tolerance of half a point keeps rounding differences from asking for a new frame
            // without end. A real change is stored and drawn again at once.
            if (std::abs(got - content_h) > 0.5f) {
              content_h = got;
              cx.request_repaint();
            }
          },
          true, false, to_bottom);
    });
  }
  ui.add_space(12);

  if (status == "closed") {
    css::block_text(ui, FontId::proportional(14), pal.text_secondary, "Ce ticket est fermé.");
    return;
  }
  const Response reply = text_box(ui, app, "support-reply", app.support.support_reply, "Écrivez un message...", 2, true, 4000);
  const InputState& in = ui.ctx().input();
  bool send = false;
  // Enter sends and Shift+Enter keeps its line break. The editor has already handled the key by
  // now, so the line breaks at the end of the text are removed first: "Bonjour\n" is sent as
  // "Bonjour".
  if (reply.has_focus && in.key_pressed(Key::Enter) && !in.modifiers.shift) {
    std::string& r = app.support.support_reply;
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
    send = true;
  }
  ui.add_space(10);
  if (pill_here(ui, app, icon::paper_plane, app.support.support_sending ? "Envoi…" : "Envoyer", true).clicked) send = true;
  // Enter and the button set the same flag, so using both in one frame makes a single call.
  if (send) app.support_send(id);
}

void new_form(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  if (back(ui, app)) {
    // Leaving drops the form and what was typed in it; the next new ticket starts empty.
    app.support.support_new.reset();
    return;
  }
  if (!app.support.support_new) return;
  // The form is edited in a local and moved back near the end. Do not return between the two
  // moves: the stored form would stay in its moved-from state and the typed text would be lost.
  app::SupportNew form = std::move(*app.support.support_new);
  ui.add_space(16);
  css::block_text(ui, kit::bold(20), pal.text, "Nouveau ticket");
  ui.add_space(12);
  const float cap_h = css::line_h(ui, FontId::proportional(13)) + 4;
  auto labelled = [&](std::string_view label) {
    const Rect r = ui.allocate_space({ui.available_width(), cap_h});
    caption(ui, app, label, r.min.x, r.min.y);
  };
  labelled("Sujet");
  text_box(ui, app, "support-subject", form.subject, "Résumez votre problème...", 1, false, 200);
  ui.add_space(12);

  {  // Category and priority, side by side.
    const float box_h = css::line_h(ui, FontId::proportional(13)) + 16;
    // At least 180 wide each, so the pair looks even when the labels are short. With both at 180
    // the second box starts at 204 and ends at 384.
    const float cw = std::max(choice_width(ui, kCategories), 180.0f), pw = std::max(choice_width(ui, kPriorities), 180.0f);
    // Captions and boxes share one reserved row, and each is placed in it by hand: the captions in
    // the top cap_h points, the boxes below.
    const Rect row = ui.allocate_space({ui.available_width(), cap_h + box_h});
    caption(ui, app, "Catégorie", row.min.x, row.min.y);
    caption(ui, app, "Priorité", row.min.x + cw + 24, row.min.y);
    const Rect cr({row.min.x, row.min.y + cap_h}, {row.min.x + cw, row.max.y});
    const Rect pr({cr.max.x + 24, cr.min.y}, {cr.max.x + 24 + pw, row.max.y});
    if (auto v = choice_box(ui, app, cr, "support-cat", kCategories, shown_value(kCategories, form.category, "other")))
      form.category = *v;
    if (auto v = choice_box(ui, app, pr, "support-new-prio", kPriorities, shown_value(kPriorities, form.priority, "normal")))
      form.priority = *v;
  }
  ui.add_space(12);
  labelled("Message");
  text_box(ui, app, "support-message", form.message, "Décrivez votre problème en détail...", 5, true, 4000);
  ui.add_space(10);
  // Must come before support_create, which takes no argument and so depends on the form being back
  // in the app's state with this frame's edits.
  app.support.support_new = std::move(form);
  if (pill_here(ui, app, icon::paper_plane, "Envoyer", true).clicked) app.support_create();
}

}  // namespace ui::support
