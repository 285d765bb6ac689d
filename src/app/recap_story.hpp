#pragma once
// The actions of the yearly recap story's last slide, on the open recap view of App::recaps:
// the recap playlist, the recap link for the clipboard and the story from its first slide.
#include <cstdint>
#include <functional>
#include <string>

namespace app {

struct App;

inline constexpr const char* kRecapPlaylistPending = "Création de la playlist…";

// Creates the recap playlist of the year; while one is being created, further presses start
// nothing, whatever the notice shows meanwhile. The library is reloaded when it answers.
void add_recap_playlist(App& app, std::int64_t year);
// Fetches the year's recap link and hands it to `copy` (the window's clipboard) when the
// overlay is still open.
void copy_recap_link(App& app, std::int64_t year, std::function<void(const std::string&)> copy);
// Back to the first slide, quiz unanswered, clock restarted.
void replay_recap(App& app);

}  // namespace app
