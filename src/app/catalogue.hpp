#pragma once
// What the catalogue pages load in the background besides the home feed and the search: the
// listening statistics of the chosen range and the podcasts (popular, searched, the open show
// with its episodes). Each load keys its answer by what it was started for; a stale answer is
// dropped.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/msg.hpp"
#include "service/models.hpp"

namespace app {

struct StatsState {
  std::string range = "year";  // "4weeks", "6months", "year" or "all"; never saved
  Loadable<models::Stats> data = Loadable<models::Stats>::not_asked();
};

struct PodcastState {
  Loadable<std::vector<models::Podcast>> popular;  // loading until the first answer
  // The search of the page, with its own generation: only the newest search lands.
  std::string query;
  std::uint64_t search_gen = 0;
  // Not asked (a blank query): the popular list shows.
  Loadable<std::vector<models::Podcast>> results = Loadable<std::vector<models::Podcast>>::not_asked();
  // The open show and its episodes.
  std::optional<models::Podcast> current;
  Loadable<std::vector<models::PodcastEpisode>> episodes;
};

// The last display order computed for any track list, with the fingerprint of what it was
// computed from, and the folded texts of that list: kept while the list stays the same, so
// that a change of the in-list search is a scan and not a fold and sort of every title.
struct ListOrderCache {
  std::uint64_t fingerprint = 0;
  std::shared_ptr<const std::vector<std::uint32_t>> order;
  // The stamp of the list the texts and orders below were made from.
  std::uint64_t list = 0;
  // Each track's lower-cased title, then its artist, end to end; track i's title ends at
  // folded_ends[2i] and its artist at folded_ends[2i + 1].
  std::string folded;
  std::vector<std::size_t> folded_ends;
  // The whole list in each sort mode asked for since (ascending; a search keeps the matches
  // in this order).
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> sorted;
};

struct RadioState {
  Loadable<std::vector<models::RadioCountry>> countries;  // loading until the first answer
  std::map<std::string, Loadable<std::vector<models::RadioStation>>> stations;  // by country code
  std::optional<models::RadioCountry> country;  // the chosen one: its stations show
  std::string filter;
};

}  // namespace app
