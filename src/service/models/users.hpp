#pragma once
// The account, the server-side settings, friends and profiles.
#include "service/models/playlists.hpp"
#include "service/models/tracks.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Account and server settings.

struct User {
  std::string id;
  std::string username;
  bool isAdmin = false;
  RawJson profile;  // carried whole
  std::optional<std::string> email;
  std::optional<bool> hasPassword;
  RawJson discord;
  RawJson google;
  std::optional<std::string> createdAt;
  static Decoded<User> from_json(Json v);
  bool operator==(const User&) const = default;
};

struct SessionData {
  std::optional<Track> track;
  double time = 0;
  std::vector<Track> queue;
  std::int64_t queueIndex = 0;
  bool shuffle = false;
  std::string repeat;
  std::optional<double> volume;
  static Decoded<SessionData> from_json(Json v);
  bool operator==(const SessionData&) const = default;
};

// Every field optional: absent and null both give none; a present value of another kind
// rejects the whole record.
struct ServerSettings {
  std::optional<SessionData> session;
  std::optional<JsonObject> customTheme;
  std::optional<Json> themeVars;
  std::optional<std::string> theme;
  std::optional<std::string> accent;
  std::optional<std::string> quality;
  std::optional<double> volume;
  std::optional<bool> discoverable;
  std::optional<bool> shareLikesWithFriends;
  std::optional<bool> pinnedOnly;
  std::optional<bool> autoplay;
  std::optional<bool> crossfade;
  std::optional<double> crossfadeDuration;
  std::optional<Json> eq;
  std::optional<bool> normalize;
  std::optional<std::string> uiStyle;
  std::optional<bool> glass;
  std::optional<std::string> glassSource;
  std::optional<std::string> glassColor;
  std::optional<double> glassIntensity;
  std::optional<bool> showChangelog;
  std::optional<std::string> changelogSeen;
  std::optional<Json> playlistFolders;
  std::optional<std::vector<std::string>> libraryOrder;
  static Decoded<ServerSettings> from_json(Json v);
  // The five equaliser gains (in the service's order) and the on flag; none without "eq".
  std::optional<std::pair<std::array<float, 5>, bool>> eq_gains() const;
  bool operator==(const ServerSettings&) const = default;
};

struct SubsonicAccess {
  bool enabled = false;
  std::string serverUrl;
  std::string username;
  std::string password;
  static Decoded<SubsonicAccess> from_json(Json v);
  bool operator==(const SubsonicAccess&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Friends and profiles.

struct FriendNowPlaying {
  std::optional<Track> track;
  std::int64_t positionMs = 0;
  bool playing = false;
  static Decoded<FriendNowPlaying> from_json(Json v);
  bool operator==(const FriendNowPlaying&) const = default;
};

struct FriendSession {
  std::string role;
  std::string hostName;
  std::int64_t listenerCount = 0;
  static Decoded<FriendSession> from_json(Json v);
  bool operator==(const FriendSession&) const = default;
};

struct Friend {
  std::string id;
  std::string username;
  RawJson profile;
  bool online = false;
  bool listening = false;
  std::optional<FriendNowPlaying> nowPlaying;
  std::optional<Track> lastTrack;
  std::optional<FriendSession> session;
  std::int64_t sharedGuildCount = 0;
  static Decoded<Friend> from_json(Json v);
  // profile.accentColor when it is a text (unchanged, possibly empty).
  std::optional<std::string> accent() const;
  bool operator==(const Friend&) const = default;
};

// A user in a list of users: a pending friend request or a user search result.
struct PendingRequest {
  std::string id;
  std::string username;
  RawJson profile;
  static Decoded<PendingRequest> from_json(Json v);
  bool operator==(const PendingRequest&) const = default;
};

struct UserProfile {
  std::string id;
  std::string username;
  RawJson profile;
  std::vector<Playlist> playlists;
  bool isFriend = false;
  std::optional<std::string> friendStatus;
  std::int64_t followers = 0;
  std::int64_t following = 0;
  bool isAdmin = false;
  std::optional<std::string> createdAt;
  std::int64_t friendsCount = 0;
  std::optional<RawJson> discord;
  std::vector<Track> importedTracks;
  static Decoded<UserProfile> from_json(Json v);
  std::optional<std::string> accent() const;
  // profile.bio when it is a non-empty text.
  std::optional<std::string> bio() const;
  bool operator==(const UserProfile&) const = default;
};

struct Trophy {
  std::string name;
  std::string description;
  std::string icon;
  std::int64_t unlockedAt = 0;
  std::int64_t progress = 0;
  std::int64_t goal = 0;
  // The trophies of a reply's "trophies" array: last obtained first, then by completion.
  static std::vector<Trophy> list(const Json& v);
  bool operator==(const Trophy&) const = default;
};

}  // namespace models
