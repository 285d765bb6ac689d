#pragma once
// The search state: the query typed in the top bar, the selected tab, the debounce deadlines,
// the last catalogue and single-kind replies with their loading flags, the hits of the user's
// own library and the suggestions under the field. Replies carry the generation they were
// started under; only the newest search's reply lands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/seams.hpp"
#include "base/revised.hpp"
#include "service/models.hpp"

namespace app {

// The search tabs, in the order the page shows them.
enum class SearchTab : std::uint8_t { Tracks, Videos, Artists, Albums, SoundCloud, Profiles };

// A catalogue reply: tracks, artists and albums of one query.
struct SearchResults {
  std::string query;
  std::vector<models::Track> tracks;
  std::vector<models::ArtistResult> artists;
  std::vector<models::AlbumResult> albums;
  // Each kind's failure: no hits then is no answer, not "no result".
  std::optional<std::string> tracks_failure, artists_failure, albums_failure;
  bool operator==(const SearchResults&) const = default;
};

// A single-kind reply: only the list of the tab that asked is filled.
struct TypedResults {
  std::vector<models::Track> videos;
  std::vector<models::Track> soundcloud;
  std::vector<models::PendingRequest> users;
  std::string query;
  SearchTab tab = SearchTab::Tracks;   // the tab that asked: its list alone was filled
  std::optional<std::string> failure;  // the request failed
  bool operator==(const TypedResults&) const = default;
};

// Videos, SoundCloud and profiles run a single-kind search; the other tabs the catalogue search.
inline bool typed_tab(SearchTab tab) {
  return tab == SearchTab::Videos || tab == SearchTab::SoundCloud || tab == SearchTab::Profiles;
}

struct Search {
  std::string query;  // as typed; searched trimmed
  SearchTab tab = SearchTab::Tracks;
  std::uint64_t gen = 0;  // raised by every search
  // The last edit of the query, for the search and the suggestion debounces.
  std::optional<Instant> due;
  std::optional<Instant> suggest_due;
  bool searching = false;        // the newest search is a catalogue one and has not answered
  bool typed_searching = false;  // the newest search is a single-kind one and has not answered
  // Both count their changes: the results page derives its lists once per answer.
  om::Revised<std::optional<SearchResults>> results;
  std::optional<TypedResults> typed;
  om::Revised<std::vector<models::Track>> library_hits;  // at most 5, best first
  std::vector<std::string> suggestions;

  // Whether a stored reply answers the query as typed (and a single-kind one the selected tab):
  // only such a reply may say that nothing was found.
  bool answers(const SearchResults& r) const;
  bool answers(const TypedResults& r) const;
};

// What a search tab draws in place of its list: the spinner while no reply of its own has come
// (or while the one that failed is asked again), the failure, the empty text of an answered
// empty list, or the hits. An older reply with hits keeps showing while a newer search runs.
enum class TabShows : std::uint8_t { Waiting, Failed, Empty, Hits };
TabShows tab_shows(bool hits, bool answered, bool failed, bool running);

// The library search over the lists in memory: recently played (weight 2), liked (1.5) and the
// playlists' tracks (1); every folded word must occur in "title artist album"; a title that
// begins with the first word earns 3, one that contains it 1.5; at most 5, one per title and
// artist, best first.
std::vector<models::Track> library_search(std::string_view query,
                                          const std::vector<models::Track>& recent,
                                          const std::vector<models::Track>& liked,
                                          const std::vector<models::Playlist>& playlists);

}  // namespace app
