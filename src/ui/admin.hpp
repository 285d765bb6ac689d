#pragma once
// The staff console: the page with its header, tab bar and confirmation prompt, the users,
// system, playback, crash and action-log tabs, and the small pieces they share. It shows only
// to staff accounts; the service enforces every right, the client only hides what others may
// not use.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "ui/gui.hpp"
#include "ui/kit/icons.hpp"

namespace ui::admin {

void page(Ui& ui, app::App& app);

// The tabs, given the console object and the array of their records (a JSON array).
void users_tab(Ui& ui, app::App& app, const api::Json& users, const api::Json& console);
void system_tab(Ui& ui, app::App& app, const api::Json& console);
void playback_tab(Ui& ui, app::App& app, const api::Json& failures);
void crashes_tab(Ui& ui, app::App& app, const api::Json& reports);
void logs_tab(Ui& ui, app::App& app, const api::Json& entries);

// The console's action button: a faint tint of its colour (the text colour when none) behind
// the icon and label. Its size, and the button painted in a rectangle of that size.
Vec2 abtn_size(const Ui& ui, std::string_view icon, std::string_view label);
Response abtn(Ui& ui, const app::App& app, std::string_view icon, std::string_view label,
              std::optional<Color> color, Rect r);
// A small status pill that takes no input.
Vec2 badge_size(const Ui& ui, std::string_view text);
void badge(Ui& ui, std::string_view text, Color color, Rect r);
// A framed block over the full width holding the content, and 12 points below it.
void card(Ui& ui, const app::App& app, std::string_view salt, const std::function<void(Ui&)>& content);
// One line of fixed-width cells cut with an ellipsis, the full text as a tooltip of a cut cell.
struct Cell {
  std::string text;
  float width = 0;
  Color color;
};
void table_row(Ui& ui, const std::vector<Cell>& cells);

// The tab texts, counts and rules that the views follow, pure for tests.
struct Tab {
  const char* glyph;
  const char* label;
};
inline constexpr Tab kTabs[] = {{icon::users, "Utilisateurs"}, {icon::mobile_screen_button, "Système"}, {icon::triangle_exclamation, "Lecture"},
                                {icon::bug, "Plantages"},    {icon::clipboard_list, "Journal"}};
// The array under the key of the console object, an empty array when it is none.
const api::Json& list_of(const api::Json& console, std::string_view key);
// The console's key of a tab's list (none for "Système").
const char* tab_key(std::size_t tab);
// "label" or "label  count" (two spaces) for the tab bar; no count for a list that did not come
// (a key of `failed`).
std::string tab_text(std::size_t tab, const api::Json& console, const std::map<std::string, std::string>& failed = {});

// Users tab: the records matching the search (trimmed, lower case, in "username email").
bool user_matches(const api::Json& user, std::string_view query);
// The statistics cards shown: (label, count) in order.
std::vector<std::pair<std::string, std::size_t>> user_stats(const api::Json& users, bool exclusive);
// An address of the service's placeholder domains counts as none.
std::string shown_email(const api::Json& user);
// Whether identity sign-in is the only sign-in (the console's "omid"."exclusive").
bool omid_exclusive(const api::Json& console);

// System tab: the version text of a release ("aucune", "v2.4.0 · 12,4 Mo"…).
std::string release_text(const api::Json& release);
// Playback tab: the cause shown for a reason code.
std::string failure_cause(const api::Json& reason);
// Action log: the user and status cells.
std::string log_user(const api::Json& entry);
std::int64_t log_status(const api::Json& entry);

}  // namespace ui::admin
