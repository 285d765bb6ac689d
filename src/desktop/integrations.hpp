#pragma once
// How the desktop sees the client: the system media controls (MPRIS on the session bus) and
// the Discord presence. Both run threads of their own and meet the UI thread only through
// channels.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "audio/mod.hpp"
#include "base/channel.hpp"
#include "service/models.hpp"

namespace integrations {

inline constexpr const char* kLogTarget = "onmira_tavrel::integrations";

// A command from the desktop to the client, drained by the tick.
struct Remote {
  enum class Kind : std::uint8_t { Toggle, Play, Pause, Next, Previous, SeekTo, SeekBy, Show, Quit };
  Kind kind = Kind::Toggle;
  double seconds = 0;  // SeekTo: the position; SeekBy: the signed offset
  bool operator==(const Remote&) const = default;
};

namespace dbus {
class Connection;
}

// The MPRIS player "org.mpris.MediaPlayer2.onmira_tavrel" on the session bus.
class MediaControls {
 public:
  // Attaches to the session bus (the address in DBUS_SESSION_BUS_ADDRESS) and serves the
  // player on a thread of its own. Absent when there is no bus or the name is taken.
  static std::unique_ptr<MediaControls> create(channel::Sender<Remote> tx, audio::Repaint repaint);
  ~MediaControls();
  MediaControls(const MediaControls&) = delete;
  MediaControls& operator=(const MediaControls&) = delete;

  // Publishes the current track (or none), the playing flag and the position; cheap when
  // nothing changed. UI thread.
  void update(const models::Track* track, bool playing, double position);

  struct Impl;

 private:
  explicit MediaControls(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string key_;                  // id of the last published track; empty: none
  std::optional<bool> published_;    // last published playing flag; unset after a track change
};

// One message of the presence channel; none clears the presence.
struct PresenceInfo {
  models::Track track;
  double position = 0;
  double duration = 0;  // 0 or less: unknown
  bool playing = false;
};

using PresenceTx = channel::Sender<std::optional<PresenceInfo>>;

// The activity shown in the Discord profile, in Discord's own field names.
struct Activity {
  std::string details;
  std::string state;
  std::string large_image;
  std::string large_text;
  std::string small_image;
  std::string small_text;
  std::optional<std::int64_t> start_ms;
  std::optional<std::int64_t> end_ms;
  std::optional<std::pair<std::string, std::string>> button;  // label, url
  bool operator==(const Activity&) const = default;
};
// The activity for a presence value received `since` seconds ago, at wall time `now_ms`.
Activity build_activity(const PresenceInfo& info, double since, std::int64_t now_ms);
// The activity as the SET_ACTIVITY arguments' "activity" object.
models::Json activity_json(const Activity& a);

// A client of the Discord desktop application's local IPC socket: frames of a 32-bit
// little-endian opcode and length, then JSON.
class DiscordIpc {
 public:
  explicit DiscordIpc(std::string app_id) : app_id_(std::move(app_id)) {}
  ~DiscordIpc() { close(); }
  DiscordIpc(const DiscordIpc&) = delete;
  DiscordIpc& operator=(const DiscordIpc&) = delete;
  // Finds the socket (discord-ipc-0 … 9 in the runtime or temporary directories), checks it
  // belongs to this user, and completes the handshake.
  bool connect();
  bool set_activity(const Activity& a);
  bool clear_activity();
  void close();
  bool connected() const { return fd_ >= 0; }

 private:
  bool command(const models::Json& args);
  bool write_frame(std::uint32_t op, const std::string& body);
  std::optional<std::pair<std::uint32_t, std::string>> read_frame();
  std::string app_id_;
  int fd_ = -1;
  std::uint64_t nonce_ = 0;
};

// The Discord application of the client; ONMIRA_DISCORD_APP replaces it.
std::string discord_app_id();

struct Discord {
  // How the thread paces itself: at most one push per gap, a new connection attempt after each
  // retry period, the unchanged presence sent again every refresh period.
  struct Timing {
    std::chrono::milliseconds push_gap{1500}, retry{15000}, refresh{60000};
  };
  // Starts the thread "discord"; absent when it cannot be started.
  static std::optional<PresenceTx> start();
  static std::optional<PresenceTx> start(Timing timing);
};

}  // namespace integrations
