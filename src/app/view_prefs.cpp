// The views' own preferences: the track lists' orders, the sidebar's fold and width and the
// full-screen player's layout switches. Each is saved with the preferences as it changes.
#include "app/app.hpp"

namespace app {

std::pair<std::string, bool> App::list_sort(const std::string& key) const {
  // The lists without a key are shown as they come.
  if (key.empty()) return {"custom", false};
  if (const auto* sort = prefs.list_sorts.find(key)) return *sort;
  return {"custom", false};
}

void App::choose_list_sort(const std::string& key, std::string_view mode) {
  auto [cur, desc] = list_sort(key);
  std::pair<std::string, bool> next = cur == mode ? std::pair{cur, !desc} : std::pair{std::string(mode), false};
  // The default order is not stored.
  if (next.first == "custom" && !next.second) prefs.list_sorts.erase(key);
  else prefs.list_sorts[key] = std::move(next);
  prefs.save();
}

void App::set_sidebar_collapsed(bool on) {
  prefs.sidebar_collapsed = on;
  prefs.save();
}

void App::resize_sidebar(float width, bool done) {
  prefs.sidebar_width = width;
  if (done) prefs.save();
}

void App::set_fullscreen_option(FullscreenOption option, bool on) {
  switch (option) {
    case FullscreenOption::Compact: prefs.fs_compact = on; break;
    case FullscreenOption::Swap: prefs.fs_swap = on; break;
    case FullscreenOption::Screen: prefs.fs_screen = on; break;
    case FullscreenOption::Viz: prefs.fs_viz = on; break;
  }
  prefs.save();
}

}  // namespace app
