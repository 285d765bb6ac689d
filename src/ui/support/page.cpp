// The support page: a centred column holding the new-ticket form, the open ticket's thread or
// the ticket list, and the small pieces those screens share (status pill, priority label,
// category label, agent badge, back button). The open ticket is fetched again every 4 s.
#include <algorithm>
#include <cmath>

#include "service/account.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/support.hpp"
#include "ui/support/internal.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"
#include "ui/pages.hpp"

namespace ui::support {

// ---- Shared pieces --------------------------------------------------------------------------

Label status_label(std::string_view s) {
  // Matches are exact and case-sensitive. "open" has no branch of its own: it shares the last row
  // with empty and unknown values. The same labels stand in kStatuses in thread.cpp, so change
  // both together.
  if (s == "pending") return {"En attente", Color::hex(0xE0A030)};
  if (s == "resolved") return {"Résolu", Color::hex(0x30D158)};
  if (s == "closed") return {"Fermé", Color::hex(0x8E8E93)};
  return {"Ouvert", Color::hex(0x0A84FF)};
}

// "normal" is the value that reaches the last row by design of the chain, along with empty and
// unknown ones. The labels repeat those of kPriorities in thread.cpp.
Label priority_of(std::string_view p) {
  if (p == "low") return {"Basse", Color::hex(0x8A8F98)};
  if (p == "high") return {"Haute", Color::hex(0xE0A030)};
  if (p == "urgent") return {"Urgente", Color::hex(0xED4245)};
  return {"Normale", Color::hex(0x3BA55D)};
}

// Returns string literals, so the pointer stays valid for the whole run and callers may keep it.
const char* category(std::string_view c) {
  if (c == "bug") return "Bug";
  if (c == "account") return "Compte";
  if (c == "billing") return "Facturation";
  if (c == "feature") return "Suggestion";
  return "Autre";
}

namespace {
// The detail screen reserves room for the priority label with its own kit::semibold(12), so a
// change of this font must be made there too or the label will not fit its slot.
const FontId kPillFont = kit::semibold(12);
// message() in thread.cpp measures the badge with its own kit::bold(10) to place it from the
// right, so the two must stay equal.
const FontId kAgentFont = kit::bold(10);

// A ticket's card; its hover outline keeps the radius in the square look too.
constexpr float kTicketRadius = 10;
// The unread count's pill, 18 high: half of it, so its ends are round.
constexpr float kUnreadRadius = 9;
// A ticket's card: its inner margins, the gap between its two lines, the gap below it.
constexpr float kTicketPadX = 16, kTicketPadY = 14, kTicketLineGap = 6, kTicketGap = 8;
}  // namespace

// Lets callers reserve room before painting. The width leaves 10 points at each side of the label;
// the height depends on the font alone, which is why callers may measure "open" to get the height
// for any status.
Vec2 status_pill_size(const Ui& ui, std::string_view status) {
  const Label l = status_label(status);
  return {css::width(ui, l.text, kPillFont) + 20, css::line_h(ui, kPillFont) + 4};
}

float status_pill(Ui& ui, std::string_view status, Vec2 at) {
  const Label l = status_label(status);
  const Vec2 s = status_pill_size(ui, status);
  const Rect r({at.x, at.y - s.y / 2}, {at.x + s.x, at.y + s.y / 2});
  // The fill is a 16 % wash of the label's own colour, so a new status needs only one colour in
  // status_label.
  ui.painter().rect_filled(r, CornerRadius(kit::kCornerRound), l.color.faded(0.16f));
  css::text_center(ui, kPillFont, l.color, l.text, r.center().x, at.y);
  return s.x;
}

// The width returned runs from the given left edge to the end of the word. If the dot advances by
// 8 and the word is 40 wide, that is 8 + 4 + 40 = 52. The detail screen reserves the same sum by
// hand.
float priority_label(Ui& ui, std::string_view priority, Vec2 at) {
  const Label l = priority_of(priority);
  const float x = at.x + css::icon_left(ui, icon::circle, l.color, at.x, at.y, 8) + 4;
  css::text_mid(ui, kPillFont, l.color, l.text, x, at.y, INFINITY);
  return x + css::width(ui, l.text, kPillFont) - at.x;
}

float agent_badge(Ui& ui, Vec2 at) {
  const Color blue = Color::hex(0x0A84FF);
  const Vec2 s{css::width(ui, "AGENT", kAgentFont) + 12, css::line_h(ui, kAgentFont) + 2};
  const Rect r({at.x, at.y - s.y / 2}, {at.x + s.x, at.y + s.y / 2});
  // The badge's blue (10, 132, 255) at 15 % with the colour already multiplied by its alpha: 1.5,
  // 19.8 and 38.25 round to 2, 20 and 38, and the alpha is 38 as well.
  ui.painter().rect_filled(r, CornerRadius(kit::kCornerRound), Color{2, 20, 38, 38});
  css::text_center(ui, kAgentFont, blue, "AGENT", r.center().x, at.y);
  return s.x;
}

css::Btn pill_btn(std::string_view icon, std::string_view label, bool primary) {
  css::Btn b;
  b.icon = std::string(icon);
  b.label = std::string(label);
  b.pad = icon.empty() ? Vec2{24, 10} : Vec2{14, 6};
  b.size = icon.empty() ? 14 : 12;
  b.secondary = !primary;
  return b;
}

Response pill_at(Ui& ui, const app::App& app, std::string_view icon, std::string_view label, bool primary, Rect r) {
  css::Btn b = pill_btn(icon, label, primary);
  return b.paint(ui, app.appearance.palette, r);
}

// Measures first, because the layout must reserve the button's size before it is painted. The
// paint uses the measured size from the row's top-left corner, so the button keeps its size even
// if the reserved row is larger.
Response pill_here(Ui& ui, const app::App& app, std::string_view icon, std::string_view label, bool primary) {
  const css::Btn b = pill_btn(icon, label, primary);
  const Vec2 s = b.measure(ui);
  const Rect row = ui.allocate_space({s.x, s.y});
  return b.paint(ui, app.appearance.palette, Rect(row.min, row.min + s));
}

// Only reports the click. The caller must drop its own state to leave the screen: detail resets
// the open ticket, new_form resets the form.
bool back(Ui& ui, app::App& app) {
  return pill_here(ui, app, icon::arrow_left, "Retour", false).clicked;
}

// ---- Pure rules -------------------------------------------------------------------------------

std::string ticket_date(const api::Json& t) {
  // The fallback looks at null only. An "updatedAt" that is present but cannot be read as a date
  // gives an empty string, not the creation date.
  api::Json v = field(t, "updatedAt");
  if (v.is_null()) v = field(t, "createdAt");
  const auto ms = ::account::to_ms(v);
  return ms ? ::account::fr_date(*ms) : std::string();
}

std::optional<std::int64_t> unread(const api::Json& t) {
  const api::Json u = field(t, "unread");
  // Numbers with a fraction, strings and null stop here. Unsigned values count as integers too, so
  // they are told apart next. 3 gives a badge; 0 and -2 give none.
  if (!u.is_number_integer()) return std::nullopt;
  if (u.is_number_unsigned()) return u.get<std::uint64_t>() > 0 ? std::optional<std::int64_t>(u.get<std::int64_t>()) : std::nullopt;
  const std::int64_t n = u.get<std::int64_t>();
  return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
}

bool closed(const api::Json& t) { return text(t, "status") == "closed"; }

bool reload_due(std::optional<std::chrono::steady_clock::time_point> loaded_at, std::chrono::steady_clock::time_point now) {
  if (!loaded_at) return true;
  if (now <= *loaded_at) return false;
  return now - *loaded_at > std::chrono::seconds(4);
}

// A negative width counts as 0. For 1000 available the column is 800 wide with a gap of 100; for
// 900.3 the gap of 50.15 becomes 1605 / 32 = 50.15625.
Column column(float available) {
  const float a = std::max(0.0f, available);
  const float w = std::min(a, 800.0f);
  return {std::round((a - w) / 2 * 32) / 32, w};
}

// ---- List ---------------------------------------------------------------------------------

namespace {

void ticket_row(Ui& ui, app::App& app, const api::Json& t, bool is_agent) {
  const theme::Palette& pal = app.appearance.palette;
  const std::string id = id_of(t);
  const FontId subject_f = kit::semibold(15), meta_f = FontId::proportional(12);
  // The first line is as tall as the taller of subject and pill, so both can be centred on cy1.
  // With l1 = 20 and l2 = 15 the card is 14 + 20 + 6 + 15 + 14 = 69 high.
  const float l1 = std::max(css::line_h(ui, subject_f), status_pill_size(ui, "open").y);
  const float l2 = css::line_h(ui, meta_f);
  const float h = kTicketPadY + l1 + kTicketLineGap + l2 + kTicketPadY;
  const Rect r = ui.allocate_space({ui.available_width(), h});
  // The ticket's id is part of the widget id, so hover and click stay with the ticket when the
  // list changes order.
  const Response resp = ui.interact(r, ui.id().with("ticket").with(id), Sense::Click);
  ui.painter().rect_filled(r, CornerRadius(kit::corner(kTicketRadius)), pal.surface);
  if (resp.hovered) {
    ui.painter().rect_stroke(r, CornerRadius(kTicketRadius), Stroke{1, pal.border});
    ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  }
  const float x0 = r.min.x + kTicketPadX, x1 = r.max.x - kTicketPadX;
  const float cy1 = r.min.y + kTicketPadY + l1 / 2;
  const std::string status = text(t, "status");
  const float pill_w = status_pill_size(ui, status).x;
  const std::string subject = text(t, "subject");
  // The 40 points kept before the pill hold the unread badge: its gap of 8 and smallest width of
  // 18 take 26 of them. With x0 = 16, x1 = 784 and a pill of 70, the subject gets at most 658.
  const float subject_w = std::min(css::width(ui, subject, subject_f), x1 - pill_w - 40 - x0);
  css::text_mid(ui, subject_f, pal.text, subject, x0, cy1, std::max(0.0f, subject_w));
  if (auto n = unread(t)) {
    const FontId bf = kit::bold(11);
    const std::string digits = std::to_string(*n);
    // Never narrower than the badge is high, so a single digit sits in a circle: a digit 6 wide
    // gives 16, raised to 18.
    const float bw = std::max(18.0f, css::width(ui, digits, bf) + 10);
    const Rect b({x0 + subject_w + 8, cy1 - 9}, {x0 + subject_w + 8 + bw, cy1 + 9});
    ui.painter().rect_filled(b, CornerRadius(kUnreadRadius), Color::hex(0xD83C3F));
    css::text_center(ui, bf, Color{255, 255, 255, 255}, digits, b.center().x, cy1);
  }
  status_pill(ui, status, {x1 - pill_w, cy1});

  const float cy2 = cy1 + l1 / 2 + kTicketLineGap + l2 / 2;
  float x = x0 + priority_label(ui, text(t, "priority"), {x0, cy2}) + 16;
  // Lays the second line from left to right. Each item gets only the room left up to x1, but x
  // advances by its full width, so once an item overruns the card the following ones are skipped.
  auto meta = [&](std::string_view s) {
    if (x >= x1) return;
    css::text_mid(ui, meta_f, pal.text_secondary, s, x, cy2, x1 - x);
    x += css::width(ui, s, meta_f) + 16;
  };
  meta(category(text(t, "category")));
  if (is_agent) meta(text(t, "username"));
  meta(ticket_date(t));
  const std::string assignee = text(t, "assignedToName");
  if (!assignee.empty()) meta("Assigné : " + assignee);
  if (resp.clicked) app.support_open(id);
}

}  // namespace

// The header row is drawn before the load state is looked at, so a new ticket can be started while
// the list is loading or has failed.
void list(Ui& ui, app::App& app, bool is_agent) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId title = kit::bold(24);
  const css::Btn add = pill_btn(icon::plus, "Nouveau ticket", true);
  const Vec2 add_s = add.measure(ui);
  const Rect head = ui.allocate_space({ui.available_width(), std::max(css::line_h(ui, title), add_s.y)});
  const float cy = head.center().y;
  float x = head.min.x + css::icon_left(ui, icon::headset, pal.text, head.min.x, cy, 22) + 10;
  css::text_mid(ui, title, pal.text, "Support", x, cy, INFINITY);
  x += css::width(ui, "Support", title) + 10;
  if (is_agent) agent_badge(ui, {x, cy});
  // This only sets the state. The page has already chosen its screen for this frame, so the form
  // shows on the next one.
  if (add.paint(ui, pal, Rect({head.max.x - add_s.x, cy - add_s.y / 2}, {head.max.x, cy + add_s.y / 2})).clicked)
    app.support.support_new = app::SupportNew{};
  ui.add_space(24);

  const auto& state = app.support.support_list;
  if (state.is_not_asked() || state.is_loading()) {
    kit::list_spinner(ui);
    return;
  }
  if (const std::string* failure = state.failure()) {
    if (widgets::failed_notice(ui, pal, "", *failure, true, true)) app.support_refresh_list();
    return;
  }
  // Reading the value relies on the returns above, which have dealt with the not asked, loading
  // and failed states. Keep this order.
  const auto& tickets = *state.value();
  if (tickets.empty()) {
    ui.add_space(48);
    const FontId f = FontId::proportional(15);
    const Rect r = ui.allocate_space({ui.available_width(), css::line_h(ui, f)});
    css::text_center(ui, f, pal.text_secondary, "Aucun ticket pour le moment.", r.center().x, r.center().y);
    return;
  }
  for (const auto& t : tickets) {
    ticket_row(ui, app, t, is_agent);
    ui.add_space(kTicketGap);
  }
}

// ---- Page -------------------------------------------------------------------------------------

void page(Ui& ui, app::App& app) {
  // The first visit starts the list's load; later frames find it asked for and leave it alone.
  if (app.support.support_list.is_not_asked()) app.support_refresh_list();
  if (app.support.support_ticket) {
    if (reload_due(app.support.support_loaded_at, app.now())) app.support_open(app.support.support_ticket->id);
    // Without this request an idle window would draw no new frame, and the reload test above would
    // wait for the user's next input.
    ui.ctx().request_repaint_after(4.0);
  }
  // False when nobody is signed in. It selects which tools are drawn.
  const bool is_agent = app.login.user && app.login.user->isAdmin;
  // The page frame every page has (24 points in from the sidebar, the top bar and the right
  // edge, 24 below the end); the column is centred inside it.
  pages::page_area(ui, "support", [&](Ui& s) {
    const float avail = s.available_width();
    const Column c = column(avail);
    const Vec2 top = s.cursor();
    // The child has no lower limit, so its screen may grow as tall as it needs. Its automatic
    // spacing is set to 0, leaving the explicit add_space calls to make the gaps.
    Ui col = s.child(Rect({top.x + c.gap, top.y}, {top.x + c.gap + c.width, INFINITY}), "support-col");
    col.set_spacing(0);
    // The order is a priority: a started form hides an open ticket, and an open ticket hides the
    // list. Leaving the form therefore returns to the ticket if one is still open.
    if (app.support.support_new) new_form(col, app);
    else if (app.support.support_ticket) detail(col, app, is_agent);
    else list(col, app, is_agent);
    // Tells the parent how much height the column used, since the child was placed by hand. With
    // the top at 80 and the column's cursor at 500, 420 points are reserved.
    s.allocate_space({avail, col.cursor().y - top.y});
  });
}

}  // namespace ui::support
