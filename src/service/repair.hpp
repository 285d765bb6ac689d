#pragma once
// The library repair's records: what the service's library-health scan reports, the user's
// decisions on it, and the pure steps around them (the unavailable-track filter, the change
// list sent to the service, the footer's summary). The scan and the requests are App's
// (app/repair.cpp); the dialog is ui::repair.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace repair {

using Json = nlohmann::json;

// One entry of a library-health list.
struct Ref {
  std::string track_id, title, artist, playlist_id, playlist_name;
  std::string reason;                // unavailable entries: why it no longer plays
  std::optional<std::string> cover;  // missing covers: the proposed cover
  std::int64_t duration_ms = 0;
  bool liked = false;  // in the liked tracks rather than a playlist
  // Never fails: a value that is not an object gives an empty record.
  static Ref parse(const Json& v);
  // "{playlist}:{track}", the key of a postponement.
  std::string snooze_key() const { return playlist_id + ":" + track_id; }
  // "Titres likés" or the playlist's name.
  std::string place() const;
  bool operator==(const Ref&) const = default;
};

// A replacement the service proposes for an unavailable track.
struct Candidate {
  std::string id, title, artist, album, thumbnail;
  std::int64_t duration_ms = 0;
  bool song = false;  // a catalogue song rather than a video
  // Absent unless the value is an object with a text "id".
  static std::optional<Candidate> parse(const Json& v);
  bool operator==(const Candidate&) const = default;
};
std::vector<Candidate> candidates(const Json& reply);

enum class Choice : std::uint8_t { Replace, Remove, Later };

// One scan's findings with the user's choices; the flag lists pair with their lists by
// position.
struct Found {
  std::vector<Ref> unavailable, duplicates, missing_covers, empty_playlists;
  std::vector<bool> dedupe_checked, cover_checked, delete_checked;
  std::map<std::size_t, Choice> choices;
  std::map<std::size_t, Candidate> picked;

  // A review's starting choices: every duplicate removed, every proposed cover added, no
  // playlist deleted.
  static Found review(std::vector<Ref> unavailable, std::vector<Ref> duplicates,
                      std::vector<Ref> missing_covers, std::vector<Ref> empty_playlists);
  bool empty() const {
    return unavailable.empty() && duplicates.empty() && missing_covers.empty() && empty_playlists.empty();
  }
  struct Collected {
    Json changes = Json::array();
    std::vector<std::string> postponed;  // snooze keys
    bool empty() const { return changes.empty() && postponed.empty(); }
  };
  Collected collect() const;
  // The footer's line: "2 remplacés · 1 doublon retiré", or "Aucune modification sélectionnée".
  std::string summary() const;
};

struct Scanning {
  std::string text;
};
struct Failed {
  std::string message;
};
struct Clean {};
struct Review {
  Found found;
};
using Stage = std::variant<Scanning, Failed, Clean, Review>;

// The open repair: absent picker, or (index into unavailable, candidates once found).
struct Repair {
  std::optional<std::pair<std::size_t, std::optional<std::vector<Candidate>>>> picker;
  Stage stage = Scanning{"Analyse…"};
  bool applying = false;
  // Raised by each open: answers of an earlier repair's jobs are dropped.
  std::uint64_t job = 0;
  Found* found() { return std::get_if<Review>(&stage) ? &std::get<Review>(stage).found : nullptr; }
};

// French reason label of an availability status, empty for a status that is not a fault.
std::string reason_label(const std::string& status);
// True for an id of YouTube's shape: 11 bytes of A–Z a–z 0–9 - _.
bool video_id(const std::string& id);
// The references whose track the availability map reports broken, not postponed past now, each
// snooze key once, with their reasons, in the order given.
std::vector<Ref> unavailable(const std::vector<Ref>& refs,
                             const std::unordered_map<std::string, std::string>& status,
                             const std::map<std::string, std::int64_t>& snooze, std::int64_t now_ms);
// "3:07" or "1:00:00" (rounded to the second); empty for 0 or less.
std::string duration_text(std::int64_t ms);

inline constexpr std::int64_t kSnoozeMs = 604800000;  // seven days

}  // namespace repair
