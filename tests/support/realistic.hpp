/*
 * Fills the service models with fixed data: each builder walks a constant table by index and makes
 * ids from a letter and that index, so they are unique within a list and the same on each run.
 * `playlists` and `friends` take their tracks from `track`, so one track id can turn up in several
 * places. Nothing is kept between calls.
 */
#pragma once
// Data as users have it, for the views drawn in tests: long French titles and names, CJK and
// emoji, beside short ones.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "service/models.hpp"

namespace testing_support::realistic {

// Read by the same index as `kArtists` in `track` and `albums`, and `track` wraps at a literal 10:
// the two tables must keep equal lengths, and that number must follow them.
inline const char* const kTitles[] = {
    "Les Feuilles mortes (version intégrale remasterisée en 2024 pour l'anniversaire)",
    "夜に駆ける", "Ça plane pour moi 🚀", "Je ne regrette rien", "강남스타일", "Sous le ciel de Paris",
    "La Javanaise", "Bohemian Rhapsody", "Désenchantée", "L'Aventurier"};
inline const char* const kArtists[] = {"Yves Montand et l'Orchestre symphonique de la Radio-Télévision française",
                                       "YOASOBI", "Plastic Bertrand", "Édith Piaf", "PSY", "Zaz",
                                       "Serge Gainsbourg", "Queen", "Mylène Farmer", "Indochine"};

// The i-th title of a list: the ten above in turn, each a minute longer than the last.
inline models::Track track(std::size_t i) {
  models::Track t;
  t.id = "t" + std::to_string(i);
  t.title = kTitles[i % 10];
  t.artist = kArtists[i % 10];
  // Track 0 lasts 60,000 ms and track 2 134,000 ms (2:14).
  t.durationMs = 60000 + static_cast<std::int64_t>(i) * 37000;
  return t;
}

inline std::vector<models::Track> tracks(std::size_t n) {
  std::vector<models::Track> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(track(i));
  return out;
}

inline const char* const kPlaylists[] = {
    "Musiques pour un dimanche après-midi pluvieux à la campagne", "通勤ソング", "🎉 Soirée",
    "Chansons françaises des années soixante-dix", "Ma liste"};

inline std::vector<models::Playlist> playlists() {
  std::vector<models::Playlist> out;
  for (std::size_t i = 0; i < std::size(kPlaylists); ++i) {
    models::Playlist p;
    p.id = "p" + std::to_string(i);
    p.name = kPlaylists[i];
    // Sizes 0, 7, 14, 21 and 28: the first playlist is empty, and from the third on titles repeat
    // under new ids.
    p.tracks = tracks(i * 7);
    p.trackCount = static_cast<std::int64_t>(p.tracks.size());
    out.push_back(std::move(p));
  }
  return out;
}

inline std::vector<models::ArtistResult> artists() {
  std::vector<models::ArtistResult> out;
  for (std::size_t i = 0; i < std::size(kArtists); ++i) out.push_back({"a" + std::to_string(i), kArtists[i], {}});
  return out;
}

inline std::vector<models::AlbumResult> albums() {
  std::vector<models::AlbumResult> out;
  // The years run from 1960 to 1969.
  for (std::size_t i = 0; i < std::size(kTitles); ++i)
    out.push_back({"b" + std::to_string(i), kTitles[i], kArtists[i], "19" + std::to_string(60 + i), {}});
  return out;
}

inline const char* const kPeople[] = {"Maximilien-Alexandre de Saint-Exupéry", "léa", "さくら", "Zoë 🌸", "ßeta"};

inline std::vector<models::Friend> friends() {
  std::vector<models::Friend> out;
  for (std::size_t i = 0; i < std::size(kPeople); ++i) {
    models::Friend f;
    f.id = "f" + std::to_string(i);
    f.username = kPeople[i];
    // With the next line, the first four people cover each pairing of online or not, with a last
    // track or without: 0 has both, 1 neither, 2 is only online, 3 has only the track.
    f.online = i % 2 == 0;
    if (i % 3 == 0) f.lastTrack = track(i);
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace testing_support::realistic
