#pragma once
// The sleep timer and alarm popover of the player bar, and the small widgets it shares with
// other views: the drop-down select.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::sleep {

// A drop-down field over `r` showing the label of the current value (empty when no option has
// it); a click opens the list of labels under it. The value picked in this frame, if any.
std::optional<std::string> select(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float size,
                                  std::string_view current,
                                  const std::vector<std::pair<std::string, std::string>>& options, float radius,
                                  Color fill);

// The popover's content, 252 points wide: the timer's modes and options, then the alarm.
void body(Ui& ui, app::App& app, const theme::Palette& pal);
// A two-line heading 252 points wide; its rectangle, for what goes at its right.
Rect head(Ui& ui, Color title_color, Color subtitle_color, std::string_view title, std::string_view subtitle);
// A push button over `r`; an icon, when given, goes before the label (on two lines when the
// whole does not fit).
bool button(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, std::string_view icon,
            std::string_view label, float radius, bool active);
// A checkbox line; true when clicked (the caller flips its option).
bool opt_line(Ui& ui, const theme::Palette& pal, std::string_view text, bool ticked);
// A time entry editing `text` in place; leaving it writes the time back as HH:MM, or 07:30
// when it does not read as a time.
void time_field(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, std::string& text);

// The alarm's weekday chips in their order (Monday first) with their letters.
inline constexpr std::pair<std::uint8_t, const char*> kDays[] = {
    {1, "L"}, {2, "M"}, {3, "M"}, {4, "J"}, {5, "V"}, {6, "S"}, {0, "D"}};
// A chip clicked: a chosen day leaves the list (every occurrence), another one joins its end.
void click_day(std::vector<std::uint8_t>& days, std::uint8_t day);
// A time field's text once left: HH:MM when it reads as a time, else 07:30.
std::string tidy_time(std::string_view text);

}  // namespace ui::sleep
