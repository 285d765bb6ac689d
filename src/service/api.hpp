#pragma once
// The client's one door to the network: the process-wide HTTP agent (`api::http`) that every
// HTTP user of the client sends through, and the authenticated client of the service
// (`api::Api`) with its error record, its list and query helpers and its endpoint methods.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/models.hpp"
#include "base/result.hpp"

namespace api {

using Json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// The HTTP agent. One per process: a libcurl share handle keeps the DNS cache and the TLS
// sessions for every thread, and each thread sends over a handle of its own, so that its
// consecutive requests to one host reuse a connection no other thread touches. TLS
// certificates are verified; proxy variables of the environment are ignored; at most 5
// redirects are followed and credentials never follow one off the origin.
namespace http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Why a request got no reply head. Each kind has the short English text users see inside
// "Serveur injoignable ({})".
enum class Failure : std::uint8_t {
  None,
  BadUrl,
  UnknownScheme,
  DnsFailed,
  ConnectionFailed,
  TooManyRedirects,
  BadStatus,
  BadHeader,
  NetworkError,
  Cancelled,
};
const char* failure_text(Failure f);

inline constexpr const char* kUserAgent = "OnmiraDesktop/1.1.0 (Linux)";
inline constexpr long kConnectTimeoutS = 15;
inline constexpr long kReadTimeoutS = 60;
inline constexpr int kMaxRedirects = 5;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;  // absent: no body and no Content-Length
  // Overall limit of the whole exchange; when set it replaces the 60 s stall limit.
  std::chrono::seconds deadline{0};
  // Accept gzip and inflate it. Off where the body's length must match Content-Length.
  bool compressed = true;
  // Set from any thread to abandon the request; it then ends as Failure::Cancelled (before the
  // head) or with a read error (during the body).
  const std::atomic<bool>* cancel = nullptr;
  // A connection of its own, closed afterwards, and no redirect followed: for requests that
  // must reach exactly the address they name.
  bool isolated = false;

  // Header names compare without regard to case; setting one replaces it.
  void set_header(std::string_view name, std::string value);
  void remove_header(std::string_view name);
  std::optional<std::string> header(std::string_view name) const;
  // Compact JSON body (keys in ascending byte order) with Content-Type application/json
  // unless the caller chose another.
  void json(const Json& body);
  // A plain text body (an empty one still carries Content-Length: 0).
  void text(std::string body);
};

// The final reply's head: status and headers (names in lower case, in order).
struct Head {
  int status = 0;
  Headers headers;
  std::optional<std::string> header(std::string_view name) const;
};

// Memory shared by the replies held at one time, in bytes: a reply's share is taken as its body
// arrives and held until what was parsed from it is gone. Who waits for room goes in turn:
// first what a reply already held needs to go on (its body growing, its parse), then new
// replies, each in the order its share was first taken. Waits never close in a ring: when
// every byte in use is held by those waiting, or nothing came back for two seconds while one
// waits, the first in turn goes on past the total.
class Budget {
 public:
  explicit Budget(std::size_t total);
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;
  std::size_t used() const;
  std::size_t total() const { return total_; }

  // How a share waits for room.
  enum class Turn : std::uint8_t {
    Now,   // not at all: a few kilobytes are taken at once, past the total if need be
    New,   // a reply not yet let in: behind every reply held
    More,  // a reply held: before every new one
  };

 private:
  friend class Share;
  struct Waiter;
  // Takes n bytes for a share that holds `own` already, its owner holding `besides` more of the
  // budget elsewhere; `order` is the share's place in turn, given at its first take. False at
  // once when own + n exceeds the total, and when `cancel` is raised while it waits.
  bool take(std::size_t n, std::size_t own, std::size_t besides, Turn turn, std::uint64_t& order,
            const std::atomic<bool>* cancel);
  void give(std::size_t n);
  void wake_first();

  const std::size_t total_;
  std::size_t used_ = 0;
  std::size_t waiters_hold_ = 0;  // what the waiters hold, theirs and their owners'
  std::uint64_t next_order_ = 1;
  std::chrono::steady_clock::time_point last_give_{};
  std::map<std::pair<int, std::uint64_t>, Waiter*> waiting_;  // in turn
  mutable std::mutex mu_;
};
// The budget of the bodies fetch collects and of the JSON trees parsed from them (and what jobs
// build from those until their answers are applied): with the rest of the client beside it, a
// burst of replies keeps the process under half a gibibyte.
inline constexpr std::size_t kReplyBudget = 256u << 20;
Budget& reply_budget();
// A share this small never waits (Budget::Turn::Now): a short reply, the first bytes of any.
inline constexpr std::size_t kSmallShare = 64u << 10;

// A part of a budget (the reply budget by default), given back when it goes, or in parts
// before. Move-only.
class Share {
 public:
  Share();
  explicit Share(Budget& b);
  Share(Share&& o) noexcept;
  Share& operator=(Share&& o) noexcept;
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;
  ~Share();
  // Takes n bytes more, waiting for them as `turn` says; false, the share unchanged, when they
  // can never fit or the wait was cancelled.
  bool take(std::size_t n, Budget::Turn turn, const std::atomic<bool>* cancel = nullptr);
  // Gives back part of the share, at most what it holds.
  void give(std::size_t n);
  // Takes over what `other` holds.
  void add(Share&& other);
  std::size_t bytes() const { return n_; }

 private:
  Budget* b_;
  std::size_t n_ = 0;
  std::uint64_t order_ = 0;
};

// What one job's replies hold of the reply budget until the job's answer is applied or
// dropped. While a Keep is open on a thread, each reply read there leaves the share of its tree
// with it, standing for what the job builds from the tree, instead of giving it back; the job
// moves what was kept into its answer. Replies read where none is open give their share back
// once read.
class Keep {
 public:
  Keep();
  ~Keep();
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;
  // What the replies left so far, for the answer to carry.
  Share take();
  // Leaves the share with this thread's open Keep; gives it back when none is open.
  static void leave(Share&& s);
  // Whether one is open on this thread, and what it holds.
  static bool open();
  static std::size_t holding();

 private:
  Share kept_;
  Keep* outer_;
};

// What became of one request.
struct Outcome {
  Failure failure = Failure::None;  // not None: there is no reply
  std::string detail;               // curl's own text of a failure or a break (for the log)
  Head head;
  std::string body;                       // the bytes collected (fetch only)
  Share share;  // what `body` holds of the reply budget (fetch only): free it with the body
  std::optional<std::string> read_error;  // the body broke off after the head arrived: why, in French
  bool ended_early = false;  // that break: the body closed before its announced length
  bool stopped = false;                   // the receiver (or the cap) ended the body early
  // A redirect took the request off its origin and left its Authorization header behind.
  bool credentials_dropped = false;
  bool replied() const { return failure == Failure::None; }
  int status() const { return head.status; }
};

// Receives a streamed reply: `head` once the final head has arrived, then `data` for each
// piece of the (inflated) body. Either returns false to stop the transfer, which is not an
// error: the outcome then says `stopped`.
struct Sink {
  std::function<bool(const Head&)> head;
  std::function<bool(std::string_view)> data;
};

// The read error of a body cut because the reply budget was spent.
inline constexpr const char* kOverBudget = "mémoire des réponses épuisée";

// Sends the request and streams the reply to the sink. Blocking; safe from any thread.
Outcome stream(const Request& req, const Sink& sink);
// Sends the request and collects at most `cap` bytes of a success body (reading stops there)
// and at most `error_cap` bytes of an error body.
Outcome fetch(const Request& req, std::size_t cap, std::size_t error_cap = 1u << 20);

// True when the text may go into a request header: no CR, LF or NUL. Inline, so that what
// reads a stored token (the session files) can check it without the HTTP transport.
inline bool header_safe(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// True when the absolute URL lies on the origin (same scheme, host and port), as the transport
// reads it. A URL without its scheme is no URL: the transport refuses it as Failure::BadUrl.
bool same_origin(std::string_view url, std::string_view origin);

}  // namespace http

// ---------------------------------------------------------------------------------------------
// Errors and helpers of the service client.

// A failed call: the ready-to-show French message and the HTTP status (0 when there was none,
// and for a 401 of a host the token was not sent to: 401 is the service refusing the token).
struct ApiError {
  std::string message;
  std::uint16_t status = 0;
  bool operator==(const ApiError&) const = default;
  const std::string& to_string() const { return message; }
};

template <class T>
using ApiResult = om::Result<T, ApiError>;

inline constexpr std::size_t kJsonCap = 32u << 20;  // 33,554,432 bytes
inline constexpr std::size_t kTextCap = 8u << 20;   // 8,388,608 bytes
inline constexpr const char* kLogTarget = "onmira_tavrel::api";
inline constexpr const char* kUnexpected = "Réponse inattendue du serveur";
inline constexpr const char* kTooBig = "Réponse trop volumineuse";
inline constexpr const char* kSessionExpired = "Session expirée, reconnecte-toi";

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ (for a path segment or a query value).
std::string encode(std::string_view text);

// The title, artist and duration (whole seconds) query that every lyrics request of a track
// carries.
std::string lyrics_query(const models::Track& track);

// Where a user's avatar picture is: the built-in service origin and the id encoded, so that an
// id cannot reach another path or add a query. The views load it and the profile editor's
// changes forget it, so this one address is also its key in the image caches.
std::string avatar_url(std::string_view user_id);

// Compact JSON text with keys in ascending byte order; invalid UTF-8 is replaced, never thrown.
std::string to_body(const Json& v);

// A whole reply read as a list: a non-array is the empty list, unreadable items are dropped
// without a trace (the list rule of the records).
template <class T>
std::vector<T> list_from(Json v) {
  return models::lenient_vec<T>(std::move(v));
}

// A sign-in reply: its text token and the user (the default user when "user" is missing or
// unreadable). Fails only without a text token.
ApiResult<std::pair<std::string, models::User>> token_and_user(const Json& reply);

// Logs that the reply of `path` is not the record it should be (the reason goes to the log only).
void log_unreadable(std::string_view path, std::string_view why);

// The shared client of the service. Built once, shared by reference counting among jobs;
// every method may run on several threads at once.
class Api {
 public:
  static std::shared_ptr<Api> create();

  std::optional<std::string> token() const;
  void set_token(std::optional<std::string> token);

  // A request for the path (appended to the service origin when it begins with "/", else taken
  // as a whole URL), accepting JSON, with the bearer token when one is held and the URL lies on
  // the origin.
  http::Request request(std::string_view method, std::string_view path) const;
  // request, the send that fits the method and body, and finish in one step.
  ApiResult<Json> call(std::string_view method, std::string_view path,
                       std::optional<Json> body = std::nullopt) const;
  // Sends a prepared request and reads its body through the JSON cap.
  static http::Outcome send(const http::Request& req);
  // Turns the outcome of a sent request into its JSON value or a French error.
  static ApiResult<Json> finish(http::Outcome outcome);
  // finish for a reply that is a list: each element of the array is parsed on its own and
  // handed to `each` with its index and the number of elements, then freed, so that a long
  // list never stands whole as one tree. True when the reply is an array; false, nothing
  // handed, for any other JSON (a blank body too). The errors are finish's.
  using EachElement = std::function<void(std::size_t i, std::size_t n, Json& element)>;
  static ApiResult<bool> finish_each(http::Outcome outcome, const EachElement& each);
  // call with finish_each.
  ApiResult<bool> call_each(std::string_view method, std::string_view path, const EachElement& each,
                            std::optional<Json> body = std::nullopt) const;
  // A list reply read by finish_each under the list rule: a non-array is the empty list,
  // items T does not accept are dropped. `array`, when given, tells whether it was an array.
  template <class T>
  ApiResult<std::vector<T>> call_list(std::string_view method, std::string_view path,
                                      std::optional<Json> body = std::nullopt,
                                      bool* array = nullptr) const {
    std::vector<T> list;
    auto r = call_each(
        method, path,
        [&list](std::size_t i, std::size_t n, Json& item) {
          if (i == 0) list.reserve(n);
          if (auto x = models::lenient_item<T>(std::move(item))) list.push_back(std::move(*x));
        },
        std::move(body));
    if (!r.ok()) return om::err(std::move(r.error()));
    if (array) *array = r.value();
    return list;
  }
  // The body of a GET reply as text (at most 8 MiB), for replies that are not JSON.
  ApiResult<std::string> get_text(std::string_view path) const;

  // GET of one record: a reply that is JSON but not a T is logged and becomes kUnexpected.
  template <class T>
  ApiResult<T> get(std::string_view path) const {
    auto v = call("GET", path);
    if (!v.ok()) return om::err(std::move(v.error()));
    return read_record<T>(path, std::move(v).value());
  }
  // GET of a list of records: the list-reply rule, never a decoding error.
  template <class T>
  ApiResult<std::vector<T>> get_list(std::string_view path) const {
    return call_list<T>("GET", path);
  }
  // Reads a record the way `get` does (a logged warning naming the path, then kUnexpected).
  template <class T>
  static ApiResult<T> read_record(std::string_view path, Json v) {
    auto r = T::from_json(std::move(v));
    if (r.ok()) return std::move(r).value();
    log_unreadable(path, r.error());
    return om::err(ApiError{kUnexpected, 0});
  }
  // Reads a record without a log line, for the calls whose failure is not logged.
  template <class T>
  static ApiResult<T> read_quiet(Json v) {
    auto r = T::from_json(std::move(v));
    if (r.ok()) return std::move(r).value();
    return om::err(ApiError{kUnexpected, 0});
  }

  // --- Sign-in and account ------------------------------------------------------------------
  using SignIn = std::pair<std::string, models::User>;
  ApiResult<models::User> me() const;
  ApiResult<om::Unit> register_device_code(std::string_view code) const;
  // Absent while the browser sign-in is still waiting.
  ApiResult<std::optional<SignIn>> poll_device_code(std::string_view code) const;
  ApiResult<SignIn> login_password(std::string_view identifier, std::string_view password) const;
  ApiResult<std::string> exchange_token() const;
  ApiResult<om::Unit> save_session(Json session) const;
  ApiResult<models::SubsonicAccess> subsonic_access() const;
  ApiResult<models::SubsonicAccess> subsonic_enable() const;
  ApiResult<models::ServerSettings> settings() const;

  // --- Catalogue and search -----------------------------------------------------------------
  ApiResult<std::vector<models::Track>> search_tracks(std::string_view query) const;
  ApiResult<std::vector<models::AlbumResult>> search_albums(std::string_view query) const;
  ApiResult<std::vector<models::ArtistResult>> search_artists(std::string_view query) const;
  ApiResult<std::vector<models::PendingRequest>> search_users(std::string_view query) const;
  ApiResult<Json> search_typed(std::string_view query, std::string_view type) const;
  ApiResult<std::vector<std::string>> suggestions(std::string_view query) const;
  ApiResult<std::vector<models::Track>> track_radio(std::string_view track_id) const;
  ApiResult<std::vector<models::DailyMix>> daily_mixes() const;
  ApiResult<models::Track> track_info(std::string_view track_id) const;
  ApiResult<om::Unit> choose_version(std::string_view track_id,
                                     std::string_view candidate_id) const;
  // Speed test: counts the body bytes of a GET, at most 32 MiB. Errors carry status 0.
  ApiResult<std::uint64_t> download_size(std::string_view path) const;
  // The absolute address the player streams the track from. Makes no request.
  static std::string stream_url(const models::Track& track, bool low_quality);

  ApiResult<models::AlbumPage> album(std::string_view album_id) const;
  ApiResult<models::ArtistPage> artist(std::string_view artist_id) const;
  ApiResult<std::vector<models::Track>> top50() const;
  // The recommended tracks and the names of the artists they are based on.
  ApiResult<std::pair<std::vector<models::Track>, std::vector<std::string>>> for_you() const;
  ApiResult<std::vector<models::Track>> autoplay(const std::vector<std::string>& seeds,
                                                 const std::vector<std::string>& exclude) const;
  // The forgotten tracks and the tracks from a year ago.
  ApiResult<std::pair<std::vector<models::Track>, std::vector<models::Track>>> memories() const;
  ApiResult<models::Lyrics> lyrics(const models::Track& track) const;
  ApiResult<Json> versions(std::string_view track_id, std::string_view title,
                           std::string_view artist) const;
  ApiResult<std::vector<models::PodcastEpisode>> podcast_episodes(std::string_view source,
                                                                  std::string_view id) const;

  // --- Radio and podcasts -------------------------------------------------------------------
  ApiResult<std::vector<models::RadioCountry>> radio_countries() const;
  ApiResult<std::vector<models::RadioStation>> radio_stations(std::string_view code) const;
  ApiResult<std::vector<models::Podcast>> podcasts_search(std::string_view query) const;
  ApiResult<models::PodcastToken> podcast_token() const;

  // --- Likes and dislikes -------------------------------------------------------------------
  ApiResult<models::Dislikes> dislikes() const;
  ApiResult<om::Unit> add_dislike_track(const models::Track& track) const;
  ApiResult<om::Unit> add_dislike_artist(std::string_view name) const;
  ApiResult<om::Unit> remove_dislike_track(std::string_view track_id) const;
  ApiResult<om::Unit> remove_dislike_artist(std::string_view name) const;
  // Both answer the new list of liked tracks.
  ApiResult<std::vector<models::Track>> like(const models::Track& track) const;
  ApiResult<std::vector<models::Track>> unlike(std::string_view track_id) const;
  // Albums kept in the library, each with the playlist made of its tracks.
  ApiResult<om::Unit> like_album(const models::AlbumResult& album, std::string_view playlist_id) const;
  ApiResult<om::Unit> unlike_album(std::string_view album_id) const;
  ApiResult<om::Unit> pin_artist(const models::ArtistResult& artist) const;
  ApiResult<om::Unit> unpin_artist(std::string_view artist_id) const;
  // A new playlist with a description: the id of the reply ("" when it carries no text id).
  ApiResult<std::string> create_described_playlist(std::string_view name, std::string_view description) const;

  // --- Playlists and sharing ----------------------------------------------------------------
  // Own, collaborative and followed playlists, each playlist once.
  ApiResult<std::vector<models::Playlist>> playlists() const;
  // Absent when the service accepted the playlist but its reply is not one: the caller
  // refreshes the list instead.
  ApiResult<std::optional<models::Playlist>> create_playlist(std::string_view name) const;
  ApiResult<om::Unit> rename_playlist(std::string_view id, std::string_view name) const;
  ApiResult<om::Unit> update_playlist(std::string_view id, std::string_view name,
                                      std::string_view description) const;
  ApiResult<om::Unit> delete_playlist(std::string_view id) const;
  // Hides the playlist from friends, or shows it again.
  ApiResult<om::Unit> set_playlist_private(std::string_view id, bool on) const;
  ApiResult<om::Unit> add_to_playlist(std::string_view id, const models::Track& track) const;
  ApiResult<om::Unit> add_tracks_to_playlist(std::string_view id,
                                             const std::vector<models::Track>& tracks) const;
  ApiResult<om::Unit> remove_from_playlist(std::string_view id, std::string_view track_id) const;
  ApiResult<std::optional<std::string>> share_playlist(std::string_view id) const;
  ApiResult<om::Unit> unshare_playlist(std::string_view id) const;
  ApiResult<std::string> share_queue(const std::vector<models::Track>& tracks) const;
  ApiResult<std::vector<models::SmartPlaylist>> smart_playlists() const;
  // Absent as for create_playlist.
  ApiResult<std::optional<models::SmartPlaylist>> create_smart_playlist(
      std::string_view name, const models::SmartRules& rules) const;
  ApiResult<models::SmartPlaylist> update_smart_playlist(std::string_view id,
                                                         std::string_view name,
                                                         const models::SmartRules& rules) const;
  ApiResult<om::Unit> delete_smart_playlist(std::string_view id) const;
  ApiResult<models::SmartPlaylist> smart_playlist_tracks(std::string_view id) const;

  // --- Library export -----------------------------------------------------------------------
  // Absent when there is no job to show.
  ApiResult<std::optional<models::LibraryExport>> library_export() const;
  // Absent as for create_playlist.
  ApiResult<std::optional<models::LibraryExport>> start_library_export(
      std::string_view format) const;
  // Streams the finished archive to `dest` through a ".part" sibling renamed when complete.
  // `progress` gets the fraction written, at most every 250 ms, when the length is known.
  // Errors are French texts.
  om::Result<om::Unit, std::string> download_library_export(
      const std::string& dest, const std::function<void(float)>& progress) const;

  // --- Social -------------------------------------------------------------------------------
  ApiResult<models::UserProfile> user_profile(std::string_view id) const;
  ApiResult<Json> accept_friend(std::string_view id) const;
  ApiResult<Json> remove_friend(std::string_view id) const;
  ApiResult<Json> send_friend_request(std::string_view user) const;
  ApiResult<std::vector<models::Friend>> friends_activity() const;
  // Never an error: any failure is the empty list.
  std::vector<models::Friend> discord_suggestions() const;
  ApiResult<models::SharedCollection> shared_collection(std::string_view code) const;

  // --- Economy and statistics ---------------------------------------------------------------
  ApiResult<models::Economy> economy() const;
  ApiResult<models::Shop> shop() const;
  ApiResult<models::Inventory> inventory() const;
  ApiResult<Json> buy_item(std::string_view item_id) const;
  ApiResult<Json> claim_battle_pass(std::int64_t level) const;
  ApiResult<Json> equip_item(std::string_view kind, std::optional<std::string> item_id) const;
  ApiResult<models::BattlePass> battle_pass() const;
  ApiResult<models::Leaderboard> leaderboard() const;
  // Never an error: no ticket when the play could not be opened.
  std::optional<std::string> start_play(std::string_view track_id) const;
  // Never an error: 0 coins when the play could not be reported.
  std::int64_t report_play(const models::Track& track, std::uint64_t listened_ms,
                           std::string_view ticket) const;
  ApiResult<models::Stats> stats(std::string_view range) const;
  // The current month's recap, or the given year and month's.
  ApiResult<models::MonthRecap> month_recap(
      std::optional<std::pair<std::int32_t, std::int32_t>> month = std::nullopt) const;

  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

 private:
  Api() = default;
  mutable std::shared_mutex mu_;
  std::optional<std::string> bearer_;
};

}  // namespace api
