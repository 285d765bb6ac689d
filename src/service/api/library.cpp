// The user's library on the service: likes, dislikes, pins, playlists and sharing.
#include "service/api.hpp"
#include "service/api/internal.hpp"

#include <algorithm>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace api {

// --- Likes and dislikes ---------------------------------------------------------------------

ApiResult<models::Dislikes> Api::dislikes() const {
  return get<models::Dislikes>("/api/radio/dislikes");
}
// The whole track goes in the body, while remove_dislike_track needs only its id.
ApiResult<om::Unit> Api::add_dislike_track(const models::Track& t) const {
  return unit(call("POST", "/api/radio/dislikes", Json{{"track", t.to_value()}}));
}
ApiResult<om::Unit> Api::add_dislike_artist(std::string_view name) const {
  return unit(call("POST", "/api/radio/dislikes", Json{{"artist", std::string(name)}}));
}
// Both removals post to one path: the key in the body, "id" or "artist", is the only thing that
// tells a track from an artist.
ApiResult<om::Unit> Api::remove_dislike_track(std::string_view id) const {
  return unit(call("POST", "/api/radio/dislikes/remove", Json{{"id", std::string(id)}}));
}
ApiResult<om::Unit> Api::remove_dislike_artist(std::string_view name) const {
  return unit(call("POST", "/api/radio/dislikes/remove", Json{{"artist", std::string(name)}}));
}
// Returns the list the service replies with, not just the added track. The flag is needed because
// a successful result alone does not tell an empty list from a reply of another shape.
ApiResult<std::vector<models::Track>> Api::like(const models::Track& t) const {
  bool array = false;
  auto list = call_list<models::Track>("POST", "/api/liked", t.to_value(), &array);
  // As for unlike: a reply that is not the list must not empty the liked tracks.
  if (list.ok() && !array) return om::err(ApiError{kUnexpected, 0});
  return list;
}
ApiResult<std::vector<models::Track>> Api::unlike(std::string_view id) const {
  bool array = false;
  // std::nullopt fills the body's place so that the flag can follow it. The id is encoded because
  // it becomes part of the path.
  auto list = call_list<models::Track>("DELETE", "/api/liked/" + encode(id), std::nullopt, &array);
  // Anything but the list would empty the liked tracks: it is an unexpected reply instead.
  if (list.ok() && !array) return om::err(ApiError{kUnexpected, 0});
  return list;
}

namespace {
// An absent value becomes a JSON null, so its key stays in the body; a present but empty string
// stays an empty string.
Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(); }
}  // namespace

// playlist_id comes from the caller, not from the album. The optional fields are sent even when
// absent: an album without a year gives "year": null.
ApiResult<om::Unit> Api::like_album(const models::AlbumResult& a, std::string_view playlist_id) const {
  return unit(call("POST", "/api/liked-albums",
                   Json{{"albumId", a.albumId},
                        {"name", a.name},
                        {"artist", text_or_null(a.artist)},
                        {"thumbnail", text_or_null(a.thumbnail)},
                        {"year", text_or_null(a.year)},
                        {"playlistId", std::string(playlist_id)}}));
}
ApiResult<om::Unit> Api::unlike_album(std::string_view id) const {
  return unit(call("DELETE", "/api/liked-albums/" + encode(id)));
}
ApiResult<om::Unit> Api::pin_artist(const models::ArtistResult& a) const {
  return unit(call("POST", "/api/pinned-artists",
                   Json{{"artistId", a.artistId}, {"name", a.name}, {"thumbnail", text_or_null(a.thumbnail)}}));
}
ApiResult<om::Unit> Api::unpin_artist(std::string_view id) const {
  return unit(call("DELETE", "/api/pinned-artists/" + encode(id)));
}
// Success does not promise an id: when the reply has no text "id" the result is an empty string,
// which the caller must test for. create_playlist posts to the same path but reads the whole
// playlist back.
ApiResult<std::string> Api::create_described_playlist(std::string_view name, std::string_view description) const {
  auto v = call("POST", "/api/playlists", Json{{"name", std::string(name)}, {"description", std::string(description)}});
  if (!v.ok()) return om::err(std::move(v.error()));
  const Json& o = v.value();
  // contains must come before o["id"]: on a const object, indexing a missing key is undefined. An
  // "id" that is a number also gives the empty string.
  return o.is_object() && o.contains("id") && o["id"].is_string() ? o["id"].get<std::string>() : std::string();
}

// --- Playlists and sharing ------------------------------------------------------------------

ApiResult<std::vector<models::Playlist>> Api::playlists() const {
  // Only the user's own list is required: its failure is returned as the result, while the two
  // lists below may fail.
  auto own = get_list<models::Playlist>("/api/playlists");
  if (!own.ok()) return own;
  std::vector<models::Playlist> all = std::move(own).value();
  // The own playlists are already in front, so when one appears again in these lists, the own copy
  // is the one kept below.
  for (const char* path : {"/api/playlists/collaborative", "/api/playlists/followed"}) {
    auto more = get_list<models::Playlist>(path);
    // A failed list is logged and skipped, so a successful result can be incomplete.
    if (!more.ok()) {
      applog::warn(kLogTarget, applog::fill("{} : {}", {path, more.error().message}));
      continue;
    }
    for (auto& p : more.value()) all.push_back(std::move(p));
  }
  // A playlist the user both owns or follows and collaborates on comes back twice.
  std::vector<models::Playlist> out;
  out.reserve(all.size());
  std::vector<std::string> ids;
  for (auto& p : all) {
    // Playlists without an id cannot be compared, so they are all kept, even several of them.
    if (!p.id.empty()) {
      // The first copy wins and the order stays: ids a, b, a, c come out as a, b, c.
      if (std::find(ids.begin(), ids.end(), p.id) != ids.end()) continue;
      // The id is copied before p is moved into the result, because p.id cannot be relied on after
      // the move.
      ids.push_back(p.id);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Three outcomes: an error when the call fails, an empty optional when the reply is no readable
// playlist, and otherwise the playlist.
ApiResult<std::optional<models::Playlist>> Api::create_playlist(std::string_view name) const {
  auto v = call("POST", "/api/playlists", Json{{"name", std::string(name)}, {"description", ""}});
  if (!v.ok()) return om::err(std::move(v.error()));
  auto p = models::Playlist::from_json(std::move(v).value());
  // The request itself succeeded here, so this is not reported as an error. A caller that retries
  // on the empty optional would post a second time.
  if (!p.ok()) return std::optional<models::Playlist>{};
  return std::optional<models::Playlist>(std::move(p).value());
}

// Sends the name alone; update_playlist uses the same path and method but sends the description
// too, even when it is empty.
ApiResult<om::Unit> Api::rename_playlist(std::string_view id, std::string_view name) const {
  return unit(call("PUT", "/api/playlists/" + encode(id), Json{{"name", std::string(name)}}));
}
ApiResult<om::Unit> Api::update_playlist(std::string_view id, std::string_view name,
                                         std::string_view description) const {
  return unit(call("PUT", "/api/playlists/" + encode(id),
                   Json{{"name", std::string(name)}, {"description", std::string(description)}}));
}
ApiResult<om::Unit> Api::delete_playlist(std::string_view id) const {
  return unit(call("DELETE", "/api/playlists/" + encode(id)));
}
// Only the "private" key is sent, so this body carries no name or description to overwrite.
ApiResult<om::Unit> Api::set_playlist_private(std::string_view id, bool on) const {
  return unit(call("PUT", "/api/playlists/" + encode(id), Json{{"private", on}}));
}
// The track is itself the body here, whereas add_tracks_to_playlist wraps its list under "tracks"
// and posts to the /bulk path.
ApiResult<om::Unit> Api::add_to_playlist(std::string_view id, const models::Track& t) const {
  return unit(call("POST", "/api/playlists/" + encode(id) + "/tracks", t.to_value()));
}
ApiResult<om::Unit> Api::add_tracks_to_playlist(std::string_view id,
                                                const std::vector<models::Track>& tracks) const {
  return unit(call("POST", "/api/playlists/" + encode(id) + "/tracks/bulk",
                   Json{{"tracks", models::tracks_to_json(tracks)}}));
}
// Each id is encoded on its own and the slashes are put between them afterwards, so the separators
// stay intact.
ApiResult<om::Unit> Api::remove_from_playlist(std::string_view id,
                                              std::string_view track_id) const {
  return unit(call("DELETE", "/api/playlists/" + encode(id) + "/tracks/" + encode(track_id)));
}

ApiResult<std::optional<std::string>> Api::share_playlist(std::string_view id) const {
  auto v = call("POST", "/api/playlists/" + encode(id) + "/share");
  if (!v.ok()) return om::err(std::move(v.error()));
  // take gives null for a missing member, so the one is_string test covers both a missing "url"
  // and one of another type.
  Json url = take(v.value(), "url");
  if (!url.is_string()) return std::optional<std::string>{};
  return std::optional<std::string>(url.get<std::string>());
}
ApiResult<om::Unit> Api::unshare_playlist(std::string_view id) const {
  return unit(call("DELETE", "/api/playlists/" + encode(id) + "/share"));
}
// Unlike share_playlist, a reply without a text "url" gives an empty string and not an empty
// optional, so callers must test the two results differently.
ApiResult<std::string> Api::share_queue(const std::vector<models::Track>& tracks) const {
  auto v = call("POST", "/api/queue-shares", Json{{"tracks", models::tracks_to_json(tracks)}});
  if (!v.ok()) return om::err(std::move(v.error()));
  Json url = take(v.value(), "url");
  return url.is_string() ? url.get<std::string>() : std::string();
}

ApiResult<std::vector<models::SmartPlaylist>> Api::smart_playlists() const {
  return get_list<models::SmartPlaylist>("/api/smart-playlists");
}

// Has the same three outcomes as create_playlist: error, empty optional or the created item.
ApiResult<std::optional<models::SmartPlaylist>> Api::create_smart_playlist(
    std::string_view name, const models::SmartRules& rules) const {
  auto v = call("POST", "/api/smart-playlists",
                Json{{"name", std::string(name)}, {"rules", rules.to_json()}});
  if (!v.ok()) return om::err(std::move(v.error()));
  auto p = models::SmartPlaylist::from_json(std::move(v).value());
  if (!p.ok()) return std::optional<models::SmartPlaylist>{};
  return std::optional<models::SmartPlaylist>(std::move(p).value());
}

// Unlike creation, there is no empty optional: whatever read_quiet makes of the reply is the
// result.
ApiResult<models::SmartPlaylist> Api::update_smart_playlist(std::string_view id,
                                                            std::string_view name,
                                                            const models::SmartRules& rules) const {
  auto v = call("PUT", "/api/smart-playlists/" + encode(id),
                Json{{"name", std::string(name)}, {"rules", rules.to_json()}});
  if (!v.ok()) return om::err(std::move(v.error()));
  return read_quiet<models::SmartPlaylist>(std::move(v).value());
}
ApiResult<om::Unit> Api::delete_smart_playlist(std::string_view id) const {
  return unit(call("DELETE", "/api/smart-playlists/" + encode(id)));
}
// The reply is read as a whole SmartPlaylist, not as a bare list of tracks.
ApiResult<models::SmartPlaylist> Api::smart_playlist_tracks(std::string_view id) const {
  return get<models::SmartPlaylist>("/api/smart-playlists/" + encode(id) + "/tracks");
}

}  // namespace api
