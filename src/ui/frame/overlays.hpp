#pragma once
// The three small surfaces floating over the page: the toast at the bottom centre, the search
// suggestions under the top bar's search pill, and the card offering a downloaded update.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui {

// The toast, when one is present.
void toast(Context& ctx, app::App& app);

// How many leading bytes of the suggestion are drawn regular (the rest bold): the query's
// length when the lower-cased suggestion begins with the lower-cased, trimmed query and that
// cut falls between characters; absent when the whole suggestion is regular.
std::optional<std::size_t> suggestion_split(std::string_view query, std::string_view suggestion);
// The popup under the pill (the whole pill's rectangle) while its conditions hold.
void suggestions(app::App& app, const Context& ctx, Rect pill, bool field_focused);

// At most four lines; a fifth and later are dropped and "…" ends the fourth.
std::vector<std::string> card_lines(std::vector<std::string> lines);
// The update card, while a verified installer waits and it was not put off.
void update_card(Context& ctx, app::App& app);

}  // namespace ui
