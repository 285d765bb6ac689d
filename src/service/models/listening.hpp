/*
 * Declares plain value records for three separate replies: dislikes, listening statistics and the
 * monthly recap. Each record has a static from_json that gives either the record or the text of
 * its refusal, and a defaulted equality that compares member by member. The outer records
 * (Dislikes, Stats, MonthRecap) hold the smaller ones by value, so copying one copies its lists
 * too. Nothing here ties a total to the list beside it; each number stands as its own field.
 */
#pragma once
// What the user listens to: dislikes, listening statistics and the monthly recap.
#include "service/models/tracks.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Dislikes.

struct DislikeTrack {
  std::string id;
  std::string title;
  std::string artist;
  // A plain text, unlike the optional thumbnails further down, so a missing image and an empty one
  // look the same here.
  std::string thumbnail;
  static Decoded<DislikeTrack> from_json(Json v);
  bool operator==(const DislikeTrack&) const = default;
};

// The name is the only identity an artist has here, and equality compares it exactly: "Air" and
// "air" are two different artists.
struct DislikeArtist {
  std::string name;
  static Decoded<DislikeArtist> from_json(Json v);
  bool operator==(const DislikeArtist&) const = default;
};

struct Dislikes {
  std::vector<DislikeTrack> tracks;
  std::vector<DislikeArtist> artists;
  static Decoded<Dislikes> from_json(Json v);
  bool operator==(const Dislikes&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Listening statistics.

struct StatsTrack {
  std::string id;
  std::string title;
  std::string artist;
  std::optional<std::string> thumbnail;
  std::int64_t count = 0;
  std::int64_t ms = 0;
  static Decoded<StatsTrack> from_json(Json v);
  bool operator==(const StatsTrack&) const = default;
};

struct StatsArtist {
  std::string artist;
  std::optional<std::string> thumbnail;
  std::int64_t count = 0;
  std::int64_t ms = 0;
  static Decoded<StatsArtist> from_json(Json v);
  bool operator==(const StatsArtist&) const = default;
};

struct Stats {
  std::string range;
  std::int64_t totalPlays = 0;
  std::int64_t totalMs = 0;
  // Stored beside totalMs, not computed from it, so code that fills a Stats by hand must set both.
  std::int64_t totalMinutes = 0;
  std::int64_t uniqueTracks = 0;
  std::int64_t uniqueArtists = 0;
  std::optional<std::string> since;
  std::vector<StatsTrack> topTracks;
  std::vector<StatsArtist> topArtists;
  // A vector of whatever length it was given, empty by default. Check size() before using an hour
  // as an index; the same holds for byWeekday.
  std::vector<std::int64_t> byHour;
  std::vector<std::int64_t> byWeekday;
  static Decoded<Stats> from_json(Json v);
  bool operator==(const Stats&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Monthly recap: strict throughout, one bad value fails the whole recap.

struct RecapTrack {
  std::string id;
  std::string title;
  std::string artist;
  std::optional<std::string> thumbnail;
  std::int64_t count = 0;
  static Decoded<RecapTrack> from_json(Json v);
  // A playable track with the same id, title, artist and thumbnail.
  Track track() const;
  bool operator==(const RecapTrack&) const = default;
};

struct RecapArtist {
  std::string artist;
  std::optional<std::string> thumbnail;
  std::int64_t minutes = 0;
  static Decoded<RecapArtist> from_json(Json v);
  bool operator==(const RecapArtist&) const = default;
};

struct RecapDiscoveries {
  std::int64_t count = 0;
  // May be shorter or longer than count says, since no code here keeps the two in step.
  std::vector<RecapArtist> top;
  static Decoded<RecapDiscoveries> from_json(Json v);
  bool operator==(const RecapDiscoveries&) const = default;
};

struct RecapDay {
  std::int64_t day = 0;
  std::int64_t minutes = 0;
  static Decoded<RecapDay> from_json(Json v);
  bool operator==(const RecapDay&) const = default;
};

struct MonthRecap {
  // Year and month start at 0, so a default-constructed recap names no calendar month.
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::string monthName;
  bool isLatest = false;
  bool eligible = false;
  std::int64_t totalMinutes = 0;
  std::int64_t totalPlays = 0;
  std::int64_t uniqueArtists = 0;
  // None and 0 are different values, also for equality: 0 is a known change of nothing, none is no
  // figure at all.
  std::optional<std::int64_t> changePct;
  std::vector<RecapTrack> topTracks;
  std::vector<RecapArtist> topArtists;
  RecapDiscoveries discoveries;
  // Must be tested before it is read, whereas discoveries is held directly and is at worst a count
  // of 0 with an empty list.
  std::optional<RecapDay> busiestDay;
  static Decoded<MonthRecap> from_json(Json v);
  bool operator==(const MonthRecap&) const = default;
};

}  // namespace models
