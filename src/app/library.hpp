#pragma once
// The signed-in account's library as last fetched: liked titles and albums, playlists and
// their folders, pinned artists, smart playlists, the catalogue pages kept for the run and
// the durations fetched for track rows. What the sidebar's list is built from counts its
// changes: write those through edit().
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/folders.hpp"
#include "app/msg.hpp"
#include "base/revised.hpp"
#include "service/models.hpp"

namespace app {

struct Library {
  om::Revised<std::vector<models::Track>> liked;
  om::Revised<std::vector<models::Playlist>> playlists;
  std::set<std::string> liked_ids;
  // Pages fetched once and kept for the run (a Failed or Loading entry is fetched again).
  std::map<std::string, Loadable<models::ArtistPage>> artist_pages;
  std::map<std::string, Loadable<models::AlbumPage>> album_pages;
  // Never fetched again once present.
  std::map<std::string, Loadable<models::SharedCollection>> shared_collections;
  om::Revised<std::vector<models::ArtistResult>> pinned_artists;
  std::vector<models::AlbumResult> liked_albums;  // an addition goes to the front
  om::Revised<std::vector<PlaylistFolder>> folders;  // display order

  // Smart playlists: the account's list, the evaluated ones as opened (kept for the run,
  // replaced by a save, removed by a delete).
  om::Revised<std::vector<models::SmartPlaylist>> smart_playlists;
  std::map<std::string, Loadable<models::SmartPlaylist>> smart_loaded;

  // Durations of video-backed tracks, fetched for their rows; 0 when none was had.
  std::map<std::string, std::int64_t> track_durations;
  bool duration_fetching = false;  // one fetch at a time
};

}  // namespace app
