#pragma once
// The recaps the client keeps while they are shown: the open yearly recap (the page the service
// renders, with the recap JSON cut out of it) and the monthly recap modal. Each reply carries
// what it was asked for, so a slow answer for an earlier year or month never replaces the one
// now on screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "service/api.hpp"
#include "app/msg.hpp"
#include "app/seams.hpp"
#include "service/models.hpp"

namespace app {

// The quiz slide's answer.
enum class QuizAnswer : std::uint8_t { None, Right, Wrong };

// The open yearly recap overlay.
struct RecapView {
  std::int64_t year = 0;  // the year asked for: a reply for another year is dropped
  std::string notice;     // status line under the last slide's actions
  Instant started{};      // time base of the current slide
  Loadable<api::Json> data;  // the recap page's JSON
  std::size_t slide = 0;
  QuizAnswer quiz = QuizAnswer::None;
};

// A month of the monthly recap: the year and the month counted from 1.
using MonthPeriod = std::pair<std::int32_t, std::int32_t>;

struct Recaps {
  // Present while the yearly recap overlay is shown.
  std::optional<RecapView> year;
  // Present while the monthly recap modal is shown, with the month it asked for last (none:
  // the latest month).
  std::optional<Loadable<models::MonthRecap>> month;
  std::optional<MonthPeriod> month_asked;
  // The recap playlist is being created: further presses start nothing until it answers.
  bool playlist_pending = false;
};

inline constexpr const char* kRecapUnreadable = "Récap illisible";

// The JSON the recap page carries in its element with id "recap-data": from the first ">" after
// the marker to the next "</script>", taken verbatim and parsed whole (white space around it
// allowed). Absent when a piece is missing or the text is not one JSON value.
std::optional<api::Json> recap_page_json(std::string_view page);

// The path of a year's recap page.
std::string recap_page_path(std::int64_t year);

// The month one step before (-1) or after (+1) a recap's month (counted from 0), as a period
// counted from 1; years wrap.
MonthPeriod month_step(std::int32_t year, std::int32_t month0, int step);

// The UTC calendar year of a time in milliseconds since the epoch; a time before 1970 counts
// as 1970.
std::int64_t calendar_year(std::int64_t epoch_ms);

}  // namespace app
