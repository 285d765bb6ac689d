#pragma once
// The floating cards over the page (the play queue above the player bar, the social panel at
// the right edge) and their frame, the top bar's two popups (the notifications under the bell,
// the user menu under the account avatar) and the small pieces other views share: a user's
// round avatar and the French relative time of a time stamp.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::panels {

// ---- The floating card frame -----------------------------------------------------------------

// A card floating over the page at the rectangle: shadow, fill, a click blocker so that
// nothing reaches the page beneath, the outline in `border`, and the content inset by `inset`
// on every side. The content returns its height; the frame returns it plus twice the inset.
float floating(Context& ctx, Id id, Rect rect, Color border, const theme::Palette& pal,
               float inset, const std::function<float(Ui&)>& content);

// ---- The queue panel ----------------------------------------------------------------------

// The play queue's card above the player bar's right end, while `right_panel` is the queue.
void queue(Context& ctx, app::App& app);
// The head row with the two tabs and the close button; true when closed this frame.
bool queue_head(Ui& ui, app::App& app);
void queue_body(Ui& ui, app::App& app);
void queue_recent(Ui& ui, app::App& app);
// A section header; returns the rectangle it took.
Rect queue_h4(Ui& ui, Color color, std::string_view text);
enum class QueueRow : std::uint8_t { Current, Upcoming, Recent };
// One row; true only for a recent row that was clicked.
bool queue_row(Ui& ui, app::App& app, const models::Track& track, std::size_t index, QueueRow kind);
// The card's height for the content measured last (absent: not yet) in a window content this
// tall: the content's, between 120 points and 60 % of the window.
float queue_height(std::optional<float> measured, float content_h);
// The places a dragged row moves when released this far below its centre, rows this tall.
std::int64_t drag_rows(float dy, float row_h);
// The name "Enregistrer" proposes for a local date: "File du 1 janvier 2027".
std::string save_queue_name(int year, int month, int day);
// The local calendar date of a wall-clock time in milliseconds (year, month 1..12, day).
struct LocalDate {
  int year = 1970, month = 1, day = 1;
};
LocalDate local_date(std::int64_t wall_ms);

// The centred note of an empty list: one 19.5-point line each.
void social_empty(Ui& ui, Color color, const std::vector<std::string>& lines);

// ---- The social panel -----------------------------------------------------------------------

// Friends online and what they play, the user search, friend requests, Discord suggestions and
// the jam's proposals, in a tall card at the right edge while `social_panel` is set.
void social(Context& ctx, app::App& app);
void social_body(Ui& ui, app::App& app, bool& close);

enum class Presence : std::uint8_t { None, Online, Offline };
struct Subtitle {
  std::string glyph;  // may be empty
  Color color;
  std::string text;
};
struct RowAction {
  enum class Kind : std::uint8_t { None, Button, PlayLast, AcceptRefuse, Leave };
  Kind kind = Kind::None;
  std::string glyph;
  std::string label;  // a button with an empty label shows the word "Ami", not clickable
};
struct RowClicks {
  bool row = false;     // the row, not its action
  bool action = false;
};
RowClicks social_row(Ui& ui, app::App& app, std::string_view id, std::string_view label,
                     float opacity, const std::optional<Subtitle>& subtitle, Presence presence,
                     const RowAction& action);
void friend_row(Ui& ui, app::App& app, const models::Friend& f, bool& close);
// The buttons from left to right; the index of the clicked one.
std::optional<std::size_t> proposal_row(Ui& ui, const theme::Palette& pal, std::string_view key,
                                        std::string_view title, std::string_view subtitle,
                                        const std::vector<std::string>& buttons);
void social_title(Ui& ui, Color color, Color count_color, std::string_view text,
                  std::optional<std::size_t> count);
// A pill button with its right edge at `right` and centred on `cy`.
std::pair<Rect, Response> social_button(Ui& ui, const theme::Palette& pal, Id id,
                                        std::string_view glyph, std::string_view label, float right,
                                        float cy, bool secondary);

// What a friend's row says and offers, decided from the friend and the user's session.
struct FriendLook {
  std::string label;
  std::optional<Subtitle> subtitle;
  RowAction action;
  float opacity = 1;
  bool in_session = false;  // the user listens along with this friend: tinted row, "Quitter"
};
FriendLook friend_look(const app::App& app, const models::Friend& f, std::int64_t now_ms);
// The subtitle of a jam proposal: "Passe ensuite · Artiste · 2 votes".
std::string proposal_subtitle(const together::Suggestion& s, bool first_passes);

// ---- Top bar popups and shared pieces ---------------------------------------------------------

// The pending friend requests, each with accept and refuse, under the bell button.
void notifications(Ui& ui, const Response& bell, app::App& app);

// The signed-in user's name and address, then the pages of the account and the sign-out, under
// the account button. Opens nothing while signed out.
void user_menu(Ui& ui, const Response& button, app::App& app);
// The menu's header: the name and the address (the account's e-mail when present, even empty,
// else the profile's "email" text), trimmed.
std::string user_menu_header(const models::User& user);
struct UserMenuEntry {
  std::string glyph;
  std::string label;
  std::optional<app::Page> page;  // absent: the sign-out
};
// "Administration" is offered to staff only.
std::vector<UserMenuEntry> user_menu_entries(const models::User& user);

// The user's picture from the service, round, in the rectangle; until it is loaded a disc in
// the friend's accent colour (else the primary) with the name's initial. Everything fades by
// the opacity.
void avatar(Ui& ui, app::App& app, std::string_view user_id, std::string_view name,
            float opacity, Rect rect);
// What the avatar paints while the picture is not there: the disc's colour, the initial and its
// colour. The accent is a friend's own: anyone else gets the primary.
struct AvatarLook {
  Color disc;
  std::string initial;
  Color ink;
};
AvatarLook avatar_look(const app::App& app, std::string_view user_id, std::string_view name,
                       float opacity);

// "à l'instant", "il y a 5 min", "il y a 3 h", "il y a 2 j", then the date dd/mm/yyyy (UTC)
// of a stamp in milliseconds since the epoch; empty for a stamp of 0 or less.
std::string relative_time(std::int64_t stamp_ms);
// The same at a given wall-clock time.
std::string relative_time(std::int64_t stamp_ms, std::int64_t now_ms);

}  // namespace ui::panels
