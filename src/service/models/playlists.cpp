/*
 * Reads playlists, smart playlists and library exports from JSON, and writes smart rules back as
 * JSON or as a short French line. Each from_json is a table that pairs members with keys and marks
 * each as lenient or strict; decode walks it under the record's name. SmartRules is read both
 * alone and as the "rules" of a SmartPlaylist, so a change to its table affects both.
 */
#include "service/models/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Playlists, smart playlists, library export.

Decoded<Playlist> Playlist::from_json(Json v) {
  // The texts are the service's keys, not free labels. They match the member names except for
  // private_, since private is a reserved word in C++.
  static constexpr Field<Playlist> f[] = {
      lenient<&Playlist::id>("id"),
      lenient<&Playlist::name>("name"),
      lenient<&Playlist::description>("description"),
      lenient<&Playlist::cover>("cover"),
      lenient<&Playlist::tracks>("tracks"),
      lenient<&Playlist::viewerRole>("viewerRole"),
      lenient<&Playlist::ownerName>("ownerName"),
      strict<&Playlist::private_>("private"),
      strict<&Playlist::collaborative>("collaborative"),
      strict<&Playlist::isShared>("isShared"),
      strict<&Playlist::followed>("followed"),
      lenient<&Playlist::trackCount>("trackCount"),
  };
  return decode(v, "Playlist", f);
}

Decoded<SmartRules> SmartRules::from_json(Json v) {
  static constexpr Field<SmartRules> f[] = {
      strict<&SmartRules::source>("source"),
      strict<&SmartRules::artist>("artist"),
      strict<&SmartRules::minPlays>("minPlays"),
      strict<&SmartRules::playedWithinDays>("playedWithinDays"),
      strict<&SmartRules::notPlayedForDays>("notPlayedForDays"),
      strict<&SmartRules::sort>("sort"),
      strict<&SmartRules::limit>("limit"),
  };
  return decode(v, "SmartRules", f);
}

// Uses the same keys as the table in from_json; a new rule has to be added in both places to
// survive a round trip.
Json SmartRules::to_json() const {
  Json o = Json::object();
  o["source"] = source;
  if (artist) o["artist"] = *artist;
  // Tests presence, not value: a minPlays of 0 is still written, although describe leaves it out.
  if (minPlays) o["minPlays"] = *minPlays;
  if (playedWithinDays) o["playedWithinDays"] = *playedWithinDays;
  if (notPlayedForDays) o["notPlayedForDays"] = *notPlayedForDays;
  o["sort"] = sort;
  o["limit"] = limit;
  return o;
}

// Collects the parts that apply and joins them with kDot. History with minPlays 3 and
// playedWithinDays 30 gives "Historique", "≥ 3 lectures" and "écoutés depuis 30 j". Sort and limit
// are not mentioned.
std::string SmartRules::describe() const {
  std::vector<std::string> parts;
  // Any source other than "history", an empty one included, is described as liked tracks.
  parts.emplace_back(source == "history" ? "Historique" : "Titres likés");
  if (minPlays && *minPlays > 0) parts.push_back("≥ " + std::to_string(*minPlays) + " lectures");
  if (playedWithinDays && *playedWithinDays > 0)
    parts.push_back("écoutés depuis " + std::to_string(*playedWithinDays) + " j");
  if (notPlayedForDays && *notPlayedForDays > 0)
    parts.push_back("pas écoutés depuis " + std::to_string(*notPlayedForDays) + " j");
  // Trimming serves only the test for a blank name; the artist is shown with its own spacing.
  if (artist && !textutil::trim_white_space(*artist).empty()) parts.push_back("artiste : " + *artist);
  return join(parts, kDot);
}

Decoded<SmartPlaylist> SmartPlaylist::from_json(Json v) {
  // The track count and the track list are separate fields, so the count need not equal the size
  // of the list.
  static constexpr Field<SmartPlaylist> f[] = {
      lenient<&SmartPlaylist::id>("id"),
      lenient<&SmartPlaylist::name>("name"),
      lenient<&SmartPlaylist::description>("description"),
      lenient<&SmartPlaylist::trackCount>("trackCount", "count"),
      lenient<&SmartPlaylist::createdAt>("createdAt"),
      strict<&SmartPlaylist::rules>("rules"),
      lenient<&SmartPlaylist::tracks>("tracks"),
  };
  return decode(v, "SmartPlaylist", f);
}

Decoded<LibraryExport> LibraryExport::from_json(Json v) {
  // Strict for every field, the optional error included, unlike the mostly lenient tables above.
  static constexpr Field<LibraryExport> f[] = {
      strict<&LibraryExport::format>("format"),
      strict<&LibraryExport::status>("status"),
      strict<&LibraryExport::total>("total"),
      strict<&LibraryExport::done>("done"),
      strict<&LibraryExport::skipped>("skipped"),
      strict<&LibraryExport::size>("size"),
      strict<&LibraryExport::error>("error"),
      strict<&LibraryExport::expiresAt>("expiresAt"),
      strict<&LibraryExport::position>("position"),
  };
  return decode(v, "LibraryExport", f);
}

}  // namespace models
