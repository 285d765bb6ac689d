#pragma once
// Bringing a library in from elsewhere: the outside platforms the service imports from
// (Spotify, Deezer, YouTube Music), Exportify's CSV files and ZIP archives, the progress
// events the service streams back, and the state the settings page shows for them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/api.hpp"
#include "base/result.hpp"

namespace imports {

using Json = nlohmann::json;

enum class ImportPlatform : std::uint8_t { Spotify = 0, Deezer = 1, YouTubeMusic = 2 };
// "Spotify", "Deezer", "YouTube Music".
const char* platform_name(ImportPlatform p);
// "/api/spotify", "/api/deezer", "/api/youtube-import".
const char* platform_prefix(ImportPlatform p);
// The web page, under the service origin, where the user links the account.
const char* platform_login_path(ImportPlatform p);

struct PlatformPlaylist {
  std::string id, name;
  std::optional<std::string> image;
  std::int64_t total_tracks = 0;
  bool selected = true;
  bool operator==(const PlatformPlaylist&) const = default;
};

// Waiting for the user to link the account (no list yet), or the listed playlists.
struct PlatformImport {
  ImportPlatform platform = ImportPlatform::Spotify;
  std::optional<std::vector<PlatformPlaylist>> playlists;
};

struct ImportProgress {
  std::string title, detail;
  float progress = 0;  // 0..1; 1 once finished
};

// The settings page's import state; both absent at start.
struct ImportState {
  std::optional<PlatformImport> platform_import;
  std::optional<ImportProgress> import_progress;
  std::string source;  // the platform the running import reads from, by its shown name
};

// The platform's playlists: GET "{prefix}/playlists". A French error text on failure.
om::Result<std::vector<PlatformPlaylist>, std::string> fetch_platform_playlists(const api::Api& api,
                                                                                ImportPlatform p);
std::vector<PlatformPlaylist> read_platform_playlists(const Json& reply);

// Cuts a server-sent event stream into events: each "data: {json}" line is one event; other
// lines, and data that is not JSON, are skipped. Bytes arrive in any pieces.
class EventLines {
 public:
  // Gives each event found; false from `event` stops the reading. False once stopped or at a
  // line that is not UTF-8.
  bool feed(std::string_view bytes, const std::function<bool(Json)>& event);

 private:
  std::string pending_;
  bool stopped_ = false;
};

// How a streamed import ended.
struct StreamEnd {
  std::optional<std::string> error;  // no reply, or an error status: the text to show
  bool done = false;                 // a "done" event was seen
};
// Sends the request and gives each event of its reply to `event` (on the calling thread).
// `error_of` words an error status from its code and body. The request's own limits apply.
StreamEnd stream_events(const api::http::Request& req,
                        const std::function<std::string(int, const Json&)>& error_of, bool stop_at_done,
                        const std::function<void(Json)>& event);

// Exportify files.
inline constexpr std::size_t kZipMaxEntries = 1000;
inline constexpr std::size_t kZipMaxEntryBytes = 64u << 20;
inline constexpr std::size_t kZipMaxTotalBytes = 256u << 20;
// The (entry name, text) pairs of the archive's .csv entries, or a French error. Bounded:
// at most 1,000 entries, 64 MiB inflated per entry and 256 MiB in all.
om::Result<std::vector<std::pair<std::string, std::string>>, std::string> zip_csvs(std::string_view data);
// The track objects of one CSV export ("title", "artist", "album", "durationMs"), or an error.
om::Result<std::vector<Json>, std::string> exportify_tracks(std::string_view text);
bool is_liked_export(std::string_view name);
std::string playlist_name(std::string_view name);
// The body for POST "/api/spotify/import-json" from the (name, text) pairs, with the toast
// that announces it; an error text when nothing can be sent.
struct ExportifyBody {
  Json body;
  std::string announce;
};
om::Result<ExportifyBody, std::string> exportify_body(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace imports
