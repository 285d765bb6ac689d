/*
 * Decodes the dislike, listening statistics and monthly recap records, each from_json handing
 * decode a static table of its fields. Dislikes and statistics are read leniently, so an odd value
 * does not fail the record, while recap records are read strictly and one value of the wrong kind
 * rejects the record holding it. In both groups a missing key keeps the default. The order of a
 * table matters when a record arrives as an array, so entries cannot be moved freely.
 */
#include "service/models/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Dislikes.

Decoded<DislikeTrack> DislikeTrack::from_json(Json v) {
  // The table is built at compile time and shared by all calls. Given an array of two items,
  // decode fills id and title and leaves artist and thumbnail at their defaults.
  static constexpr Field<DislikeTrack> f[] = {
      lenient<&DislikeTrack::id>("id"),
      lenient<&DislikeTrack::title>("title"),
      lenient<&DislikeTrack::artist>("artist"),
      lenient<&DislikeTrack::thumbnail>("thumbnail"),
  };
  return decode(v, "DislikeTrack", f);
}

// A bare text is neither an object nor an array, so it fails here and list_item would drop it; the
// name has to come under its key or as a one-item array.
Decoded<DislikeArtist> DislikeArtist::from_json(Json v) {
  static constexpr Field<DislikeArtist> f[] = {lenient<&DislikeArtist::name>("name")};
  return decode(v, "DislikeArtist", f);
}

Decoded<Dislikes> Dislikes::from_json(Json v) {
  static constexpr Field<Dislikes> f[] = {
      lenient<&Dislikes::tracks>("tracks"),
      lenient<&Dislikes::artists>("artists"),
  };
  return decode(v, "Dislikes", f);
}

// ---------------------------------------------------------------------------------------------
// Listening statistics.

Decoded<StatsTrack> StatsTrack::from_json(Json v) {
  static constexpr Field<StatsTrack> f[] = {
      lenient<&StatsTrack::id>("id"),
      lenient<&StatsTrack::title>("title"),
      lenient<&StatsTrack::artist>("artist"),
      lenient<&StatsTrack::thumbnail>("thumbnail"),
      lenient<&StatsTrack::count>("count"),
      lenient<&StatsTrack::ms>("ms"),
  };
  return decode(v, "StatsTrack", f);
}

Decoded<StatsArtist> StatsArtist::from_json(Json v) {
  static constexpr Field<StatsArtist> f[] = {
      lenient<&StatsArtist::artist>("artist"),
      lenient<&StatsArtist::thumbnail>("thumbnail"),
      lenient<&StatsArtist::count>("count"),
      lenient<&StatsArtist::ms>("ms"),
  };
  return decode(v, "StatsArtist", f);
}

Decoded<Stats> Stats::from_json(Json v) {
  // None of the eleven fields can refuse its value, so a failure comes from the shape of the
  // reply: neither object nor array, or an array of more than eleven items.
  static constexpr Field<Stats> f[] = {
      lenient<&Stats::range>("range"),
      lenient<&Stats::totalPlays>("totalPlays"),
      lenient<&Stats::totalMs>("totalMs"),
      lenient<&Stats::totalMinutes>("totalMinutes"),
      lenient<&Stats::uniqueTracks>("uniqueTracks"),
      lenient<&Stats::uniqueArtists>("uniqueArtists"),
      lenient<&Stats::since>("since"),
      lenient<&Stats::topTracks>("topTracks"),
      lenient<&Stats::topArtists>("topArtists"),
      lenient<&Stats::byHour>("byHour"),
      lenient<&Stats::byWeekday>("byWeekday"),
  };
  return decode(v, "Stats", f);
}

// ---------------------------------------------------------------------------------------------
// Monthly recap.

Decoded<RecapTrack> RecapTrack::from_json(Json v) {
  // Unlike in StatsTrack, a present key must hold the right kind: a title sent as the number 5
  // fails the record instead of becoming "5".
  static constexpr Field<RecapTrack> f[] = {
      strict<&RecapTrack::id>("id"),
      strict<&RecapTrack::title>("title"),
      strict<&RecapTrack::artist>("artist"),
      strict<&RecapTrack::thumbnail>("thumbnail"),
      strict<&RecapTrack::count>("count"),
  };
  return decode(v, "RecapTrack", f);
}

// Builds a fresh Track from the four members both types share; count is left behind and the other
// Track members keep their defaults.
Track RecapTrack::track() const {
  Track t;
  t.id = id;
  t.title = title;
  t.artist = artist;
  t.thumbnail = thumbnail;
  return t;
}

Decoded<RecapArtist> RecapArtist::from_json(Json v) {
  static constexpr Field<RecapArtist> f[] = {
      strict<&RecapArtist::artist>("artist"),
      strict<&RecapArtist::thumbnail>("thumbnail"),
      strict<&RecapArtist::minutes>("minutes"),
  };
  return decode(v, "RecapArtist", f);
}

// A refusal comes back with the key of the failing field in front, and an enclosing decode adds
// its own, so a bad count here reads as discoveries, then count, then the reason.
Decoded<RecapDiscoveries> RecapDiscoveries::from_json(Json v) {
  static constexpr Field<RecapDiscoveries> f[] = {
      strict<&RecapDiscoveries::count>("count"),
      strict<&RecapDiscoveries::top>("top"),
  };
  return decode(v, "RecapDiscoveries", f);
}

Decoded<RecapDay> RecapDay::from_json(Json v) {
  static constexpr Field<RecapDay> f[] = {
      strict<&RecapDay::day>("day"),
      strict<&RecapDay::minutes>("minutes"),
  };
  return decode(v, "RecapDay", f);
}

Decoded<MonthRecap> MonthRecap::from_json(Json v) {
  using M = MonthRecap;
  // With all thirteen fields strict, a refusal inside a nested value rejects the whole month.
  // Leaving a key out is not the same as sending null: the first keeps the default, while the
  // second is refused by a plain text, number, boolean or list member.
  static constexpr Field<M> f[] = {
      strict<&M::year>("year"),
      strict<&M::month>("month"),
      strict<&M::monthName>("monthName"),
      strict<&M::isLatest>("isLatest"),
      strict<&M::eligible>("eligible"),
      strict<&M::totalMinutes>("totalMinutes"),
      strict<&M::totalPlays>("totalPlays"),
      strict<&M::uniqueArtists>("uniqueArtists"),
      strict<&M::changePct>("changePct"),
      strict<&M::topTracks>("topTracks"),
      strict<&M::topArtists>("topArtists"),
      strict<&M::discoveries>("discoveries"),
      strict<&M::busiestDay>("busiestDay"),
  };
  return decode(v, "MonthRecap", f);
}

}  // namespace models
