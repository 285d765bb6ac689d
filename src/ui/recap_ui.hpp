#pragma once
// The yearly recap story's data side: lenient readers of the recap document, the French way of
// printing its numbers, durations and dates, its colours, and the pure decisions the story draws
// from (which slides it has, the listener's status, the moods). None of them fails: an
// unreadable value gives a fixed fallback.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api.hpp"
#include "recap.hpp"
#include "ui/color.hpp"

namespace ui::recap_ui {

using RecapView = app::RecapView;

inline constexpr std::array<const char*, 12> MONTH_NAMES = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

// The value's key when it is a JSON string, else the empty text (also for a non-object value).
std::string_view st(const api::Json& v, std::string_view key);
// The value's key when it is a JSON number of any kind, else 0.
double num(const api::Json& v, std::string_view key);
// A JSON number the French way: one decimal with a comma when it has a fraction, else the
// integer grouped by thousands with U+202F; 0 for anything that is not a number.
std::string fmt(const api::Json& v);
// Minutes as "{} min", "{} h" or "{} h {:02}", rounded to the nearest minute.
std::string duration_label(double minutes);
// "5 mars", "1er janvier" from a dashed date (the date part of a date-time); empty when the
// text has no year, month and day.
std::string french_date(std::string_view text);
// "5 mars, à 14 h 05" in local time from a number of seconds or milliseconds or a date-time
// text; empty when the value is no time.
std::string french_datetime(const api::Json& v);
// A colour text of hexadecimal digits after any leading "#" (no three-digit shorthand: the
// number's low 24 bits are red, green and blue); the default (0xRRGGBB) when it does not read.
Color hex(std::string_view text, std::uint32_t fallback);

// The sixteen slide kinds, in story order.
enum class Kind : std::uint8_t {
  Empty, Intro, FirstTrack, ListeningTime, Calendar, Dayparts, Eras, Discovery, Aura, Status,
  Quiz, TopTrack, TopTracks, TopArtist, Race, Summary,
};

// The story's slides for a recap document: Empty alone without listening, else every slide
// whose data the document holds.
std::vector<Kind> slides(const api::Json& recap);
// The listener's relationship status, worded for the own recap or another listener's.
std::optional<std::pair<std::string, std::string>> status(const api::Json& recap, bool own);

struct Mood {
  const char* name;
  std::uint32_t color;  // 0xRRGGBB
  const char* description;
};
std::optional<Mood> mood(std::string_view id);

}  // namespace ui::recap_ui
