#pragma once
// The service's JSON records. Replies are often partial or mistyped, so most fields are read
// leniently (a field of an unexpected kind still gives a usable value, a broken list item is
// dropped) and a few strictly (a value of the wrong kind rejects the whole record). Every
// record is decoded by one table-driven helper (models.cpp); the texts of its failures only
// ever reach the log.
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace models {

using Json = nlohmann::json;
using JsonObject = Json::object_t;

// A decoded record, or the text of why the value is not one (for the log only).
template <class T>
using Decoded = om::Result<T, std::string>;

// ---------------------------------------------------------------------------------------------
// Lenient readers: pure, never fail, never log.

// Text of a text, integer, float (shortest round-trip form, 3.0 stays "3.0") or boolean;
// none for null, arrays and objects. An empty text stays an empty text.
std::optional<std::string> value_str(const Json& v);
// value_str, or "" when it gives none.
std::string lenient_string(const Json& v);
// value_str, with the empty text as none (blanks are kept).
std::optional<std::string> lenient_opt_string(const Json& v);
// Integers as they are (saturating), floats truncated toward zero and clamped, texts read as a
// decimal floating-point literal after trimming Unicode white space; anything else 0.
std::int64_t lenient_i64(const Json& v);
// The list of a key: a non-array is empty; items the item type does not accept are dropped
// (texts keep only JSON texts, integers only JSON integers in the signed range, records only
// the items their reader accepts). Instances exist for every list the records hold and for the
// records the service sends as whole-reply lists.
template <class T>
std::vector<T> lenient_vec(Json v);
// The texts value_str gives for the items of an array, items giving none left out.
std::vector<std::string> value_str_list(const Json& v);

// Members of records read as they come (the console's and the tickets' JSON): the member, or
// null when the record is no object or lacks it; its text when it is a JSON text, else empty;
// whether it is the boolean true.
const Json& member(const Json& record, std::string_view key);
std::string text_member(const Json& record, std::string_view key);
bool flag_member(const Json& record, std::string_view key);

// A decimal floating-point literal read whole ("+"/"-", digits with an optional point and
// exponent, or inf/infinity/nan in any case); none for anything else, blanks included.
std::optional<double> float_literal(std::string_view s);

// ---------------------------------------------------------------------------------------------
// Tracks.

// Outside hosts told by role.
inline constexpr std::string_view kVideoThumbHost = "i.ytimg.com";
inline constexpr std::array<std::string_view, 2> kSizedImageHosts = {"googleusercontent.com",
                                                                       "ggpht.com"};

// A track's keys beyond its named fields, as the service gave them. Copies share one map: a
// track is copied freely (into queues, rows, shelves, every frame), and a copy must not walk
// outside JSON of any size or shape. A change unshares the map first.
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
  bool operator==(const Extra& o) const { return keys_ == o.keys_ || get() == o.get(); }

 private:
  std::shared_ptr<JsonObject> keys_;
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

// ---------------------------------------------------------------------------------------------
// Lyrics: never fail; lines sorted by time with computed ends.

struct LyricPart {
  std::string text;  // trailing white space removed
  double start = 0;
  double end = 0;
  bool operator==(const LyricPart&) const = default;
};

struct LyricWord {
  std::vector<LyricPart> parts;  // never empty
  bool space_after = false;
  // A word from one item of a line's "words", or none when no part can be read.
  static std::optional<LyricWord> read(const Json& w);
  bool operator==(const LyricWord&) const = default;
};

struct LyricLine {
  std::string text;
  double time = 0;
  double end = 0;  // may be +infinity
  std::vector<LyricWord> words;
  double last_word_end = 0;
  bool operator==(const LyricLine&) const = default;
};

struct Lyrics {
  std::vector<LyricLine> synced;
  std::vector<std::string> lyrics;
  bool aligning = false;
  bool anchoring = false;
  bool refining = false;
  std::int8_t feedback = 0;  // -1, 0 or +1

  // Always succeeds: anything unusable gives empty values.
  static Decoded<Lyrics> from_json(Json v);
  // The lines sounding at `position` seconds: at most four indices into `synced`, ascending.
  std::vector<std::size_t> active_lines(double position) const;
  bool operator==(const Lyrics&) const = default;
};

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

// ---------------------------------------------------------------------------------------------
// Account and server settings.

struct User {
  std::string id;
  std::string username;
  bool isAdmin = false;
  Json profile;  // carried whole
  std::optional<std::string> email;
  std::optional<bool> hasPassword;
  Json discord;
  Json google;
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
  Json profile;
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
  Json profile;
  static Decoded<PendingRequest> from_json(Json v);
  bool operator==(const PendingRequest&) const = default;
};

struct UserProfile {
  std::string id;
  std::string username;
  Json profile;
  std::vector<Playlist> playlists;
  bool isFriend = false;
  std::optional<std::string> friendStatus;
  std::int64_t followers = 0;
  std::int64_t following = 0;
  bool isAdmin = false;
  std::optional<std::string> createdAt;
  std::int64_t friendsCount = 0;
  std::optional<Json> discord;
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

// ---------------------------------------------------------------------------------------------
// Radio and podcasts.

struct RadioStation {
  std::string uuid;
  std::string name;
  std::string url;
  std::optional<std::string> favicon;
  std::string tags;  // comma-separated
  std::string country;
  std::string countryCode;
  std::string language;
  std::string codec;
  std::int64_t bitrate = 0;  // kbit/s, 0 or less when unknown
  std::int64_t votes = 0;
  std::int64_t clickCount = 0;
  std::optional<std::string> homepage;
  static Decoded<RadioStation> from_json(Json v);
  // The station as a playable track ("radio:" id, extra radio/stationuuid/radioMeta).
  Track as_track() const;
  // "MP3 · 128 kbps · pop, rock": codec, bit rate, at most two tags.
  std::string meta() const;
  bool operator==(const RadioStation&) const = default;
};

struct RadioCountry {
  std::string name;
  std::string code;
  std::int64_t stationCount = 0;
  static Decoded<RadioCountry> from_json(Json v);
  // The flag of a two-letter code, else the radio emoji.
  std::string flag() const;
  bool operator==(const RadioCountry&) const = default;
};

struct Podcast {
  std::string id;
  std::string title;
  std::string author;
  std::optional<std::string> artwork;
  std::string provider;
  std::vector<std::string> providers;
  bool playable = false;
  std::optional<std::string> feedUrl;
  std::optional<std::string> spotifyUrl;
  std::optional<std::string> youtubePlaylistId;
  static Decoded<Podcast> from_json(Json v);
  bool operator==(const Podcast&) const = default;
};

struct PodcastEpisode {
  std::string title;
  std::optional<std::string> audioUrl;
  std::string pubDate;
  std::int64_t durationMs = 0;
  std::optional<std::string> image;
  std::vector<Json> adSegments;
  std::optional<std::string> chaptersUrl;
  static Decoded<PodcastEpisode> from_json(Json v);
  // The episode as a playable track of its show; none without an audio address.
  std::optional<Track> as_track(const Podcast& show) const;
  bool operator==(const PodcastEpisode&) const = default;
};

struct PodcastToken {
  std::string token;
  static Decoded<PodcastToken> from_json(Json v);
  bool operator==(const PodcastToken&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Shop and wallet.

struct ShopItem {
  std::string id;
  std::string type;  // "nameStyle", "banner", "frame", "badge", "theme"
  std::string name;
  std::int64_t price = 0;
  std::string desc;
  bool seasonal = false;
  bool inSeason = false;
  bool limited = false;
  std::string event;
  std::string availableUntil;
  std::string passSeason;
  bool exclusive = false;
  bool owned = false;
  bool equipped = false;
  bool affordable = false;
  bool dynamic = false;
  std::optional<std::string> term;
  std::optional<JsonObject> vars;
  std::optional<Json> grad;
  static Decoded<ShopItem> from_json(Json v);
  bool operator==(const ShopItem&) const = default;
};

struct ShopEvent {
  std::string id;
  std::string name;
  std::string desc;
  std::string endsAt;
  static Decoded<ShopEvent> from_json(Json v);
  bool operator==(const ShopEvent&) const = default;
};

struct Shop {
  std::int64_t balance = 0;
  std::vector<ShopItem> items;
  std::vector<ShopEvent> events;
  static Decoded<Shop> from_json(Json v);
  bool operator==(const Shop&) const = default;
};

struct Inventory {
  std::vector<ShopItem> items;
  static Decoded<Inventory> from_json(Json v);
  bool operator==(const Inventory&) const = default;
};

struct Economy {
  std::int64_t balance = 0;
  std::int64_t total_earned = 0;
  std::int64_t level = 0;
  std::int64_t xp = 0;
  std::int64_t intoLevel = 0;
  std::int64_t levelSpan = 0;
  bool dailyAvailable = false;
  std::int64_t dailyBonus = 0;
  std::int64_t listenBankMs = 0;
  std::vector<std::string> owned;
  static Decoded<Economy> from_json(Json v);
  bool operator==(const Economy&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Battle pass and leaderboard.

struct BattlePassReward {
  std::string id;
  std::string type;
  std::string name;
  static Decoded<BattlePassReward> from_json(Json v);
  bool operator==(const BattlePassReward&) const = default;
};

struct BattlePassTier {
  std::int64_t level = 0;
  BattlePassReward reward;
  bool reached = false;
  bool claimed = false;
  bool claimable = false;
  static Decoded<BattlePassTier> from_json(Json v);
  bool operator==(const BattlePassTier&) const = default;
};

struct BattlePass {
  std::string id;
  std::string name;
  std::int64_t price = 0;
  std::optional<std::string> startedAt;
  bool owned = false;
  std::int64_t balance = 0;
  std::int64_t level = 0;
  std::int64_t intoLevel = 0;
  std::int64_t levelSpan = 0;
  std::int64_t xp = 0;
  std::vector<BattlePassTier> tiers;
  static Decoded<BattlePass> from_json(Json v);
  bool operator==(const BattlePass&) const = default;
};

struct LeaderboardRow {
  std::int64_t rank = 0;
  std::string id;
  std::string username;
  std::int64_t level = 0;
  std::int64_t xp = 0;
  bool isSelf = false;
  std::optional<std::string> avatar;
  std::optional<std::string> avatarImage;
  std::string accentColor;
  std::optional<std::string> frame;
  std::optional<std::string> badge;
  std::optional<std::string> nameStyle;
  static Decoded<LeaderboardRow> from_json(Json v);
  bool operator==(const LeaderboardRow&) const = default;
};

struct LeaderboardMe {
  std::int64_t rank = 0;
  std::int64_t xp = 0;
  std::int64_t level = 0;
  static Decoded<LeaderboardMe> from_json(Json v);
  bool operator==(const LeaderboardMe&) const = default;
};

struct LeaderboardSeason {
  std::string id;
  std::string name;
  static Decoded<LeaderboardSeason> from_json(Json v);
  bool operator==(const LeaderboardSeason&) const = default;
};

struct Leaderboard {
  std::optional<LeaderboardSeason> season;
  std::vector<LeaderboardRow> top;
  std::optional<LeaderboardMe> me;
  std::int64_t total = 0;
  static Decoded<Leaderboard> from_json(Json v);
  bool operator==(const Leaderboard&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Dislikes.

struct DislikeTrack {
  std::string id;
  std::string title;
  std::string artist;
  std::string thumbnail;
  static Decoded<DislikeTrack> from_json(Json v);
  bool operator==(const DislikeTrack&) const = default;
};

struct DislikeArtist {
  std::string name;
  static Decoded<DislikeArtist> from_json(Json v);
  bool operator==(const DislikeArtist&) const = default;
};

struct Dislikes {
  std::vector<DislikeTrack> tracks;
  std::vector<DislikeArtist> artists;
  static Decoded<Dislikes> from_json(Json v);
  bool operator==(const Dislikes&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Listening statistics.

struct StatsTrack {
  std::string id;
  std::string title;
  std::string artist;
  std::optional<std::string> thumbnail;
  std::int64_t count = 0;
  std::int64_t ms = 0;
  static Decoded<StatsTrack> from_json(Json v);
  bool operator==(const StatsTrack&) const = default;
};

struct StatsArtist {
  std::string artist;
  std::optional<std::string> thumbnail;
  std::int64_t count = 0;
  std::int64_t ms = 0;
  static Decoded<StatsArtist> from_json(Json v);
  bool operator==(const StatsArtist&) const = default;
};

struct Stats {
  std::string range;
  std::int64_t totalPlays = 0;
  std::int64_t totalMs = 0;
  std::int64_t totalMinutes = 0;
  std::int64_t uniqueTracks = 0;
  std::int64_t uniqueArtists = 0;
  std::optional<std::string> since;
  std::vector<StatsTrack> topTracks;
  std::vector<StatsArtist> topArtists;
  std::vector<std::int64_t> byHour;
  std::vector<std::int64_t> byWeekday;
  static Decoded<Stats> from_json(Json v);
  bool operator==(const Stats&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Monthly recap: strict throughout, one bad value fails the whole recap.

struct RecapTrack {
  std::string id;
  std::string title;
  std::string artist;
  std::optional<std::string> thumbnail;
  std::int64_t count = 0;
  static Decoded<RecapTrack> from_json(Json v);
  // A playable track with the same id, title, artist and thumbnail.
  Track track() const;
  bool operator==(const RecapTrack&) const = default;
};

struct RecapArtist {
  std::string artist;
  std::optional<std::string> thumbnail;
  std::int64_t minutes = 0;
  static Decoded<RecapArtist> from_json(Json v);
  bool operator==(const RecapArtist&) const = default;
};

struct RecapDiscoveries {
  std::int64_t count = 0;
  std::vector<RecapArtist> top;
  static Decoded<RecapDiscoveries> from_json(Json v);
  bool operator==(const RecapDiscoveries&) const = default;
};

struct RecapDay {
  std::int64_t day = 0;
  std::int64_t minutes = 0;
  static Decoded<RecapDay> from_json(Json v);
  bool operator==(const RecapDay&) const = default;
};

struct MonthRecap {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::string monthName;
  bool isLatest = false;
  bool eligible = false;
  std::int64_t totalMinutes = 0;
  std::int64_t totalPlays = 0;
  std::int64_t uniqueArtists = 0;
  std::optional<std::int64_t> changePct;
  std::vector<RecapTrack> topTracks;
  std::vector<RecapArtist> topArtists;
  RecapDiscoveries discoveries;
  std::optional<RecapDay> busiestDay;
  static Decoded<MonthRecap> from_json(Json v);
  bool operator==(const MonthRecap&) const = default;
};

}  // namespace models
