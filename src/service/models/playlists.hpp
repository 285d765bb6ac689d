#pragma once
// Playlists, smart playlists and the library export.
#include "service/models/tracks.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Playlists, smart playlists, library export.

struct Playlist {
  std::string id;
  std::string name;
  std::string description;
  std::optional<std::string> cover;
  std::vector<Track> tracks;
  std::optional<std::string> viewerRole;
  std::optional<std::string> ownerName;
  bool private_ = false;  // key "private"
  bool collaborative = false;
  bool isShared = false;
  bool followed = false;
  std::int64_t trackCount = 0;
  static Decoded<Playlist> from_json(Json v);
  bool operator==(const Playlist&) const = default;
};

struct SmartRules {
  std::string source;  // "liked" or "history"
  std::optional<std::string> artist;
  std::optional<std::int64_t> minPlays;
  std::optional<std::int64_t> playedWithinDays;
  std::optional<std::int64_t> notPlayedForDays;
  std::string sort;
  std::int64_t limit = 0;
  static Decoded<SmartRules> from_json(Json v);
  // The request-body form: absent optional fields are left out, never null.
  Json to_json() const;
  // One French line, as "Historique · ≥ 3 lectures".
  std::string describe() const;
  bool operator==(const SmartRules&) const = default;
};

struct SmartPlaylist {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t trackCount = 0;  // also read from "count"
  std::string createdAt;
  SmartRules rules;
  std::vector<Track> tracks;
  static Decoded<SmartPlaylist> from_json(Json v);
  bool operator==(const SmartPlaylist&) const = default;
};

struct LibraryExport {
  std::string format;
  std::string status;  // "queued", "running", "done" or "failed"
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  std::uint64_t skipped = 0;
  std::uint64_t size = 0;
  std::optional<std::string> error;
  std::int64_t expiresAt = 0;  // ms since the epoch
  std::uint64_t position = 0;
  static Decoded<LibraryExport> from_json(Json v);
  bool operator==(const LibraryExport&) const = default;
};

}  // namespace models
