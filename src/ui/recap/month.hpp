#pragma once
// The monthly recap modal: one month of listening (minutes, plays, artists, the change against
// the month before, the top tracks and artists, the discoveries and the busiest day), with steps
// to the month before and after, playback of the month's top tracks and its close.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::recap::month {

// What the user asked for this frame; the dispatcher applies it after drawing.
struct Request {
  std::optional<app::MonthPeriod> period;
  std::optional<std::size_t> play;
  bool close = false;
  bool retry = false;  // the month that failed is asked again
};

// The texts of the body.
std::string plays_line(std::int64_t plays, std::int64_t artists);
std::string change_line(std::int64_t pct);
std::string discoveries_line(const models::RecapDiscoveries& d);
std::string busiest_line(const models::RecapDay& day, const std::string& month_name);
std::string not_eligible_line(const models::MonthRecap& r);

// The modal's content for one frame, from the recap's state.
Request body(Ui& ui, const app::App& app, const app::Loadable<models::MonthRecap>& state);
// The modal over every page while the monthly recap is open, and the requests it made.
void show(Context& ctx, app::App& app);

}  // namespace ui::recap::month
