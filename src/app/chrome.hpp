#pragma once
// The window's chrome and the views' transient state: the toast, the full-screen player and
// the panels around the page, the one-shot focus requests, the clipboard text, the mini
// player's memory of the full window, the transparent mode's moving backdrop, and what the
// window shell reports back (visibility, the first frame, a quit).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/seams.hpp"
#include "desktop/glass/scene.hpp"

namespace app {

struct Toast {
  std::string text;
  Instant until;
  bool error = false;  // a failure: drawn in the error colour
};

// What the window's right side shows: the queue's floating card, or the now-playing or the
// devices column.
enum class RightPanel : std::uint8_t { Closed, Queue, NowPlaying, Devices };

// The queue panel's tab: the queue, or the recently played titles.
enum class QueueTab : std::uint8_t { Queue, Recent };

// The sidebar's library chips: everything, the playlists, or the liked titles.
enum class LibraryFilter : std::uint8_t { All, Playlists, Liked };

// The transparent mode's backdrop as drawn: the scene shown (by its key) and the one fading
// out, when the shown one arrived and the last frame (seconds), and the drift's phase.
struct GlassBackdrop {
  std::optional<std::pair<std::string, glass::Scene>> now;
  std::optional<glass::Scene> prev;
  double since = 0, last = 0;
  float phase = 0;
};

struct Chrome {
  std::optional<Toast> toast;
  bool fullscreen = false;
  bool window_visible = true;
  bool quit_requested = false;
  bool first_frame_done = false;
  RightPanel right_panel = RightPanel::Closed;
  QueueTab queue_tab = QueueTab::Queue;
  bool social_panel = false;
  // The full-screen player: the system full screen last asked of the window, and the
  // visualiser's smoothed spectrum and bar levels, kept across openings.
  bool os_fullscreen = false;
  std::vector<float> viz_spectrum;
  std::vector<float> viz_bars;
  bool focus_search = false;  // the top bar's search field takes the focus when next drawn
  bool social_focus = false;  // the social panel focuses its friend search when next drawn
  // The track lists' in-list search takes the focus when next drawn.
  bool list_search_focus = false;
  LibraryFilter library_filter = LibraryFilter::All;
  // Set by the side panel while its lyrics move: playback then repaints every 33 ms.
  bool side_lyrics_animating = false;
  GlassBackdrop glass_backdrop;
  // A text for the system clipboard, handed to the toolkit by the next frame.
  std::optional<std::string> clipboard;
  // The mini player: the full window's size and maximised state on entry; the latter is
  // present exactly while the mini player is on.
  std::pair<float, float> mini_saved_size{1200.0f, 800.0f};
  std::optional<bool> mini_saved_maximized;
};

}  // namespace app
