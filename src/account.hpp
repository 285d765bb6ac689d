#pragma once
// Saving a file of the service into the user's download folder: the name the reply gives (or
// the one proposed), cleaned so that it stays inside the folder, never over an existing file,
// written to a partial file first and moved to its final name only when complete.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api.hpp"
#include "result.hpp"

namespace account {

// The file name a Content-Disposition value gives ("filename*=" before "filename="), else the
// proposed name. Not yet cleaned.
std::string disposition_name(const std::optional<std::string>& disposition, std::string_view proposed);
// The name made safe for one file of a folder: no separators, quotes, wildcards or control
// characters, no surrounding white space, no leading dot (never hidden), no trailing dots, at
// most 150 characters and 200 bytes, cut before a short extension; "fichier" when nothing is
// left.
std::string clean_file_name(std::string_view name);
// The first path in the folder whose name is free: the name, then "stem (2).ext", "stem (3).ext"…
std::string free_path(const std::string& dir, const std::string& name);
// The path written while the body arrives: the extension replaced by "part".
std::string partial_path(const std::string& path);
// The user's download folder, else the temporary directory.
std::string download_dir();

// Downloads the address (a service path or a full address; the token only goes to the
// service) into the download folder. The final path, or a French failure text. Blocking.
om::Result<std::string, std::string> save_download(const api::Api& api, std::string_view address,
                                                   std::string_view proposed);

}  // namespace account

namespace account {

// Percent-encoding of a path segment or a query value (the one encoder of the client).
inline std::string urlencode(std::string_view text) { return api::encode(text); }

// A civil date (proleptic Gregorian) and its day count from 1970-01-01, both ways; the month
// and the day are taken arithmetically (month 13 is January of the next year).
struct CivilDate {
  std::int64_t year = 1970;
  std::int64_t month = 1;
  std::int64_t day = 1;
  bool operator==(const CivilDate&) const = default;
};
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);
CivilDate civil_from_days(std::int64_t days);
// The UTC offset of the system's local time zone at an instant, cut to whole minutes, in seconds.
std::int64_t local_offset_s(std::int64_t ms);

// "dd/mm/yyyy hh:mm" of a time in milliseconds since 1970, in the local time zone (its offset
// at that instant, cut to whole minutes).
std::string fr_datetime(std::int64_t ms);
// The date part of fr_datetime: "dd/mm/yyyy".
std::string fr_date(std::int64_t ms);
// A service date: a JSON number (seconds below 1e11, else milliseconds) or a text with year,
// month, day[, hour, minute, second] at fixed positions, read as UTC. Absent when unreadable.
std::optional<std::int64_t> to_ms(const api::Json& value);

}  // namespace account
