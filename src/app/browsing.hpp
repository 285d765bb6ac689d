#pragma once
// What the catalogue side of the window browses: the home feed, the search, the recently
// played titles, the statistics, podcasts and radio directory, the track lists' cached
// order, the artist pages' biographies and photos, and the track radios. Each load keys its
// answer by what it was started for; the actions are App's (home, search, catalogue, track
// radio).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/catalogue.hpp"
#include "app/home.hpp"
#include "app/msg.hpp"
#include "app/search.hpp"
#include "service/library.hpp"
#include "service/models.hpp"

namespace app {

struct Browsing {
  // Absent until the first feed arrives; a feed replaces it only when its load started after
  // the one shown.
  std::optional<Home> home;
  std::uint64_t home_started = 0, home_shown = 0;
  Search search;
  om::Revised<std::vector<models::Track>> recent_tracks;  // the last good answer, at most 30
  StatsState stats;
  PodcastState podcasts;
  RadioState radio;
  // The track lists' one order cached (their in-list search is the navigation's
  // `list_filter`, open while its key is not empty).
  ListOrderCache list_order_cache;
  // The artist pages' biographies by artist id, and the artist whose discography shows whole.
  std::map<std::string, library::ArtistAbout> artist_about;
  std::optional<std::string> discography_open;
  // By the name trimmed and lower-cased: the artist id and photo found, or nothing found.
  std::map<std::string, std::optional<std::pair<std::string, std::string>>> artist_photos;
  bool photo_fetching = false;  // one lookup at a time
  // Track radios by seed track id: the page title and the tracks. An entry is replaced by
  // every opening, never removed while signed in.
  std::map<std::string, std::pair<std::string, Loadable<std::vector<models::Track>>>> track_radios;
};

}  // namespace app
