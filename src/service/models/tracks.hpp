#pragma once
// Tracks, artists, albums and the collections of tracks the catalogue answers with.
#include "service/models/readers.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Tracks.

// Outside hosts told by role.
inline constexpr std::string_view kVideoThumbHost = "i.ytimg.com";
inline constexpr std::array<std::string_view, 2> kSizedImageHosts = {"googleusercontent.com",
                                                                       "ggpht.com"};

// A track's keys beyond its named fields, as the service gave them, shared by copies as every
// record's raw JSON is.
class Extra {
 public:
  using const_iterator = JsonObject::const_iterator;
  Extra() = default;
  Extra(JsonObject keys);
  const JsonObject& get() const;
  operator const JsonObject&() const { return get(); }
  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  template <class K>
  const_iterator find(const K& key) const {
    return get().find(key);
  }
  template <class K>
  bool contains(const K& key) const {
    return get().find(key) != get().end();
  }
  template <class K>
  const Json& at(const K& key) const {
    return get().at(key);
  }
  std::size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  // The map to change, no longer shared with any copy.
  JsonObject& edit();
  Json& operator[](const std::string& key) { return edit()[key]; }
  template <class... A>
  auto emplace(A&&... a) {
    return edit().emplace(std::forward<A>(a)...);
  }
  std::size_t erase(const std::string& key) { return empty() ? 0 : edit().erase(key); }
  bool operator==(const Extra& o) const { return keys_ == o.keys_; }

 private:
  Shared<JsonObject> keys_;
};
void to_json(Json& j, const Extra& e);

// The one playable item. Catalogue, video-backed, local, podcast and radio tracks are told
// apart by id prefixes ("local_", "pod:", "radio:") and keys of `extra`.
struct Track {
  std::string id;  // never empty once decoded
  std::string title;
  std::string artist;
  std::optional<std::string> album;
  std::optional<std::string> thumbnail;  // a cover address as the service gave it
  std::optional<std::string> artistId;
  std::optional<std::string> albumId;
  std::optional<std::int64_t> durationMs;  // > 0 when present
  Extra extra;  // every other key the track came with

  // Fails with "titre attendu" (not an object) or "titre sans identifiant".
  static Decoded<Track> from_json(Json v);
  // The track's JSON object: the fields, then every `extra` entry (which wins on a clash).
  Json to_value() const;

  bool is_podcast() const;
  bool is_local() const;
  bool is_radio() const;
  bool is_youtube_id() const;
  std::optional<std::string> station_uuid() const;
  // The cover address for a size in pixels, or the video still for a video-backed track.
  std::optional<std::string> art(std::uint32_t size) const;
  // The same written into `out` (whose room is reused, so a drawn row allocates nothing);
  // false, `out` untouched, when there is none.
  bool art_into(std::uint32_t size, std::string& out) const;
  // id, title, artist, thumbnail and the duration as durationMs and a clock text.
  Json now_playing() const;

  bool operator==(const Track&) const = default;
};

// A JSON array of the tracks' objects, in order.
Json tracks_to_json(const std::vector<Track>& tracks);
// The tracks' JSON values, all of them or at most `count` from index `start` on.
std::vector<Json> track_values(const std::vector<Track>& tracks);
std::vector<Json> track_values(const std::vector<Track>& tracks, std::size_t start,
                               std::size_t count);

// An address made absolute against the service origin ("//host" gets "https:").
std::string absolute_url(std::string_view url);
void absolute_url_into(std::string_view url, std::string& out);
// absolute_url, and on the outside image host the size suffix after the last "=" replaced so
// the image comes at `size` pixels.
std::string sized_art(std::string_view url, std::uint32_t size);
void sized_art_into(std::string_view url, std::uint32_t size, std::string& out);
// A duration as m:ss, or h:mm:ss from one hour on, rounded to the nearest second; zero or less
// reads "0:00".
std::string duration_text(std::int64_t ms);

// ---------------------------------------------------------------------------------------------
// Artists, albums and collections.

struct ArtistResult {
  std::string artistId;  // also read from "id"
  std::string name;
  std::optional<std::string> thumbnail;
  static Decoded<ArtistResult> from_json(Json v);
  bool operator==(const ArtistResult&) const = default;
};

struct AlbumResult {
  std::string albumId;  // also read from "id"
  std::string name;
  std::optional<std::string> artist;
  std::optional<std::string> year;
  std::optional<std::string> thumbnail;
  static Decoded<AlbumResult> from_json(Json v);
  bool operator==(const AlbumResult&) const = default;
};

struct ArtistPage {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> thumbnail;
  std::vector<Track> songs;
  std::vector<AlbumResult> albums;
  std::vector<AlbumResult> singles;
  std::vector<ArtistResult> similarArtists;
  static Decoded<ArtistPage> from_json(Json v);
  bool operator==(const ArtistPage&) const = default;
};

struct AlbumPage {
  std::string name;
  std::optional<std::string> artist;
  std::optional<std::string> year;
  std::optional<std::string> thumbnail;
  std::vector<Track> tracks;
  static Decoded<AlbumPage> from_json(Json v);
  bool operator==(const AlbumPage&) const = default;
};

struct Chart {
  std::vector<Track> tracks;
  static Decoded<Chart> from_json(Json v);
  bool operator==(const Chart&) const = default;
};

struct DailyMix {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> cover;
  std::vector<Track> tracks;
  static Decoded<DailyMix> from_json(Json v);
  bool operator==(const DailyMix&) const = default;
};

// A playlist opened from a share code or from another user's profile.
struct SharedCollection {
  std::string name;
  std::string description;
  std::optional<std::string> cover;
  std::string ownerName;
  std::vector<Track> tracks;
  static Decoded<SharedCollection> from_json(Json v);
  bool operator==(const SharedCollection&) const = default;
};

}  // namespace models
