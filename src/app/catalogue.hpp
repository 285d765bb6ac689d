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

// One track of a list as the order cache last saw it: what its search and its sorts read.
struct ListOrderEntry {
  // The id, title and artist as given (to see what changed), then the title and the artist
  // lower-cased (what the search reads), then their sort keys, accents folded too, when they
  // differ from those. ends[0..4] end the first five texts; title_key_end ends the sort title,
  // 0 when the sort keys are the lower-cased texts.
  std::string text;
  std::uint32_t ends[5] = {};
  std::uint32_t title_key_end = 0;
  std::int64_t added = 0, duration = 0;
};

// The last display order computed for any track list, with the fingerprint of what it was
// computed from; and what that list's search and sorts read, track by track, with the whole
// list in each sort mode asked for. A change of the list folds only the tracks that changed
// and merges them into each sorted order, so a like at 50,000 titles costs no fold of the
// others; a change of the search is a scan.
struct ListOrderCache {
  std::uint64_t fingerprint = 0;
  std::shared_ptr<const std::vector<std::uint32_t>> order;
  // The page whose list the entries are, and the list's revision they were brought up to date
  // with (0 for a list without one: it is compared track by track each time).
  std::string page;
  std::uint64_t revision = 0;
  // Counts the changes of the entries: a changed list gives another fingerprint.
  std::uint64_t generation = 0;
  std::vector<ListOrderEntry> entries;
  // The whole list in each sort mode asked for on this page, ascending (a search keeps the
  // matches in this order); the list's own order is not kept.
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> sorted;
};

struct RadioState {
  Loadable<std::vector<models::RadioCountry>> countries;  // loading until the first answer
  std::map<std::string, Loadable<std::vector<models::RadioStation>>> stations;  // by country code
  std::optional<models::RadioCountry> country;  // the chosen one: its stations show
  std::string filter;
};

}  // namespace app
