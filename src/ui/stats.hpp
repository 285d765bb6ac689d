#pragma once
// The statistics page ("Mes statistiques"): the period tabs, the buttons that open the monthly
// and the yearly recap, the four summary cards, the top artists and tracks and the chart of
// plays by hour of the day.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::stats {

// The period keys with their tab labels, in tab order.
struct Period {
  const char* key;
  const char* label;
};
inline constexpr Period PERIODS[] = {
    {"4weeks", "4 semaines"}, {"6months", "6 mois"}, {"year", "Cette année"}, {"all", "Tout"}};

// Minutes as "{} min", "{} h" or "{} h {} min" (minutes not padded).
std::string duration(std::int64_t minutes);
// Milliseconds rounded to whole minutes (saturating).
std::int64_t ms_minutes(std::int64_t ms);
// A top entry's caption: its plays when there are some, else its listening time.
std::string artist_caption(std::int64_t count, std::int64_t ms);
std::string track_caption(std::int64_t count, std::int64_t ms);
// The height of an hour's bar for a value against the busiest hour.
float bar_height(std::int64_t value, std::int64_t busiest);


// A section heading: a row as tall as a bold 18 line plus 14, the text at its left.
void h3(Ui& ui, Color color, std::string_view text);
void show(Ui& ui, app::App& app);

}  // namespace ui::stats
