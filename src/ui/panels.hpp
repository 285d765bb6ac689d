#pragma once
// The top bar's two popups (the notifications under the bell, the user menu under the account
// avatar) and the small pieces other views share: a user's round avatar and the French
// relative time of a time stamp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "ui/gui.hpp"

namespace ui::panels {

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
// The address of a user's picture.
std::string avatar_url(std::string_view user_id);

// "à l'instant", "il y a 5 min", "il y a 3 h", "il y a 2 j", then the date dd/mm/yyyy (UTC)
// of a stamp in milliseconds since the epoch; empty for a stamp of 0 or less.
std::string relative_time(std::int64_t stamp_ms);
// The same at a given wall-clock time.
std::string relative_time(std::int64_t stamp_ms, std::int64_t now_ms);

}  // namespace ui::panels
