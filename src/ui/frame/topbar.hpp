#pragma once
// The strip at the top of the page area: history buttons, the search pill on the Search and
// album pages, and on the right the account avatar, settings, notifications, the social
// toggle and the coin balance.
#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui {

// The search field's width: the look's own, widened so that its hint shows whole.
float search_field_w(const Ui& ui, bool terminal);
// Search pill size for the text as it stands when the frame starts, around a field this wide.
Vec2 search_pill_size(float one_px, bool query_empty, float field_w);
// The first character of the user name in upper case (ß gives SS); empty for an empty name.
std::string avatar_initial(std::string_view user_name);
// Width of the notification badge for a text of this width.
inline float badge_width(float text_w) { return std::max(text_w + 8, 16.0f); }

// `bar` is the top bar's rectangle, `h` its height without the square-mode pixel.
void topbar(Ui& ui, app::App& app, Rect bar, float h, const TextureHandle& coin);

}  // namespace ui
