#pragma once
// The support page: the ticket list, the thread of one open ticket with its reply box and the
// agents' tools, and the new-ticket form, with the small pieces they share. An agent is a
// signed-in administrator; the service decides what each account may really do.
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::support {

void page(Ui& ui, app::App& app);
void list(Ui& ui, app::App& app, bool is_agent);
void detail(Ui& ui, app::App& app, bool is_agent);
void new_form(Ui& ui, app::App& app);

// The pill of a status, the dot and word of a priority, the AGENT badge, at the point given
// (left edge, vertical centre); each returns its width.
float status_pill(Ui& ui, std::string_view status, Vec2 at);
float priority_label(Ui& ui, std::string_view priority, Vec2 at);
float agent_badge(Ui& ui, Vec2 at);
Vec2 status_pill_size(const Ui& ui, std::string_view status);
// The French label of a category.
const char* category(std::string_view category);
// The back button at the layout's cursor; true in the frame it is clicked.
bool back(Ui& ui, app::App& app);

// The wire values' labels and colours (unknown values take the default row).
struct Label {
  const char* text;
  Color color;
};
Label status_label(std::string_view status);
Label priority_of(std::string_view priority);

// A ticket's date: "updatedAt" unless missing or null, else "createdAt", as "dd/mm/yyyy".
std::string ticket_date(const api::Json& ticket);
// The unread count shown in a badge, when it is an integer above 0.
std::optional<std::int64_t> unread(const api::Json& ticket);
// Whether a ticket is closed (exactly "closed").
bool closed(const api::Json& ticket);
// The label of the assignment button for this viewer, and the body its click sends.
struct Assign {
  std::string label;
  api::Json body;
};
Assign assign_button(const api::Json& ticket, std::string_view viewer_id);
// The page reloads the open ticket when more than 4 s passed since it was opened.
bool reload_due(std::optional<std::chrono::steady_clock::time_point> loaded_at, std::chrono::steady_clock::time_point now);
// The page's column for the width available: at most 800 wide, centred (its left gap is rounded
// to a 32nd of a point).
struct Column {
  float gap, width;
};
Column column(float available);

}  // namespace ui::support
