#pragma once
// The tick's pure rules: the repaint delay, when the presence and the now-playing report are
// sent again, and the remote-debug script.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/seams.hpp"
#include "audio/mod.hpp"
#include "live/together.hpp"

namespace app {

// The frame rate of lyrics being lit while they are sung.
inline constexpr std::chrono::milliseconds kLyricsFrame{33};

// When the tick last ran and last saved the playback session (the state's clock), and until
// when the message step of the running tick may go on (real time; the far future outside it).
struct TickTimes {
  Instant last_tick;
  Instant last_session_save;
  std::chrono::steady_clock::time_point messages_until = std::chrono::steady_clock::time_point::max();
};

// The delay until the next frame while a track plays or buffers (absent otherwise). What
// moves faster than the seek bar (the full-screen visualiser and lyrics) asks for its own
// frames while it moves.
std::optional<std::chrono::milliseconds> repaint_delay(const audio::Snapshot& snap, bool visible,
                                                       bool minimized, bool lyrics_animating);
// The delay until a seek bar this many pixels wide moves by a pixel or the time shown changes
// its second, within 16 ms and 1 s.
std::chrono::milliseconds seek_bar_delay(const audio::Snapshot& snap, double bar_pixels);

// What was last put on the presence channel: the track, the playing flag and the position in
// 5-second buckets.
struct PresenceKey {
  std::optional<std::string> track;
  bool playing = false;
  std::int64_t bucket = 0;
  bool operator==(const PresenceKey&) const = default;
};
// The position in 5-second buckets, saturating (not-a-number gives 0).
std::int64_t presence_bucket(double position);
// Whether the presence is sent again: the first time once a track shows and nothing buffers;
// for the same track and flag only while playing, when the position moved by two buckets;
// on any other change unless buffering.
bool presence_due(const std::optional<PresenceKey>& last, const PresenceKey& next, bool buffering);

// Whether a report is due: a new track or playing flag, or a position that left the clock's
// course (last position plus the time since, at the rate, while playing) by more than 2 s.
bool now_playing_due(const std::optional<together::NowPlayingReport>& last, std::string_view track_id,
                     bool playing, double position, double rate, Instant now);

// The remote-debug script: a device name, a colon, then "second@command" items separated by ",".
struct RemoteDebugItem {
  std::string command;
  std::uint64_t second = 0;
  bool operator==(const RemoteDebugItem&) const = default;
};
struct RemoteDebugScript {
  std::string device;
  std::vector<RemoteDebugItem> items;  // the valid ones, in order
};
RemoteDebugScript parse_remote_debug(std::string_view value);

}  // namespace app
