#pragma once
// Display records read from text-like service replies (artist facts, changelog, saved concert
// preferences) and small text helpers for comparing and encoding. Pure functions.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace library {

struct Release {
  std::string year;  // four digits, or empty
  std::string title;
  std::string kind;  // the service's release type, or empty
  bool operator==(const Release&) const = default;
};

// What the artist page shows of an artist's "about" reply.
struct ArtistAbout {
  std::vector<std::string> facts;  // at most three lines
  std::vector<std::string> genres;
  std::string bio;
  std::string wikipedia;  // an https link, or empty
  std::vector<Release> releases;
  std::optional<std::chrono::steady_clock::time_point> retry_at;  // ask again then
  bool pending = false;  // the service is still gathering
  bool loaded = false;   // set in every record this parser returns
  std::uint32_t attempt = 0;  // the request that gave this record
  bool requested = false;     // a request was started for the artist
};

// Reads the reply of "/api/artists/about"; `attempt` counts the requests made so far.
ArtistAbout parse_about(const nlohmann::json& reply, std::uint32_t attempt,
                        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

struct ChangelogEntry {
  std::string kind, area, title;
  std::string date;  // "5 mars", or empty
  bool operator==(const ChangelogEntry&) const = default;
};

struct Changelog {
  std::string title;
  std::string head;
  std::vector<ChangelogEntry> entries;
  bool truncated = false;
  // `read_truncated`: whether the reply's "truncated" flag is honoured.
  static Changelog parse(const nlohmann::json& reply, std::string_view title, bool read_truncated);
};

// The concert search state that the saved concert preferences fill.
struct Concerts {
  std::string city;
  // Until the service says otherwise the form offers France and 100 km.
  std::string country = "FR";
  std::string radius_text = "100";
  std::optional<std::string> saved_city;
  std::int64_t radius_km = 100;
  // Applies a settings reply (absent when there was none).
  static void place(Concerts& state, const std::optional<nlohmann::json>& reply);
};

// Lower case with the common Latin accents folded, for comparisons that ignore both.
std::string fold_accents(std::string_view text);

// Today's date in UTC as YYYY-MM-DD.
std::string today();
// The UTC date of a Unix time (seconds); times before 1970 give 1970-01-01.
std::string date_of(std::int64_t unix_seconds);

// An instant in French relative to now: "à l'instant", "il y a 5 min", "il y a 3 h",
// "il y a 2 j", then the date as dd/mm/yyyy; empty for no instant (below 1 ms).
std::string relative_time(std::int64_t stamp_ms, std::int64_t now_ms);

// Standard Base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace library
