// Track versions, the mini player and the DJ entry.
#include <algorithm>

#include "app/app.hpp"

namespace app {

void App::open_version_picker(const models::Track& track) {
  dialogs.versions = VersionPicker{track, Loadable<std::vector<models::Track>>::loading()};
  const std::string id = track.id;
  run<api::ApiResult<std::vector<models::Track>>>(
      [id, title = track.title, artist = track.artist](const Handles& h)
          -> api::ApiResult<std::vector<models::Track>> {
        auto r = h.api->versions(id, title, artist);
        if (!r.ok()) return om::err(std::move(r.error()));
        std::vector<models::Track> out;
        if (auto it = r.value().find("candidates"); it != r.value().end() && it->is_array())
          for (const auto& v : *it)
            if (auto t = models::Track::from_json(v); t.ok()) out.push_back(std::move(t).value());
        return out;
      },
      [id](App& app, api::ApiResult<std::vector<models::Track>> r) {
        // An answer for a picker that was closed or reopened for another track is dropped.
        if (!app.dialogs.versions || app.dialogs.versions->track.id != id) return;
        app.dialogs.versions->versions = Loadable<std::vector<models::Track>>::from(std::move(r));
      });
}

void App::choose_version(const std::string& track_id, const models::Track& candidate) {
  dialogs.versions.reset();
  const std::string cand = candidate.id;
  // The outcome of the choice, then of the chosen version's details.
  struct Outcome {
    std::optional<api::ApiError> refused;
    api::ApiResult<models::Track> track = om::err(api::ApiError{});
  };
  run<Outcome>(
      [track_id, cand](const Handles& h) {
        Outcome o;
        auto r = h.api->choose_version(track_id, cand);
        if (!r.ok()) {
          o.refused = std::move(r.error());
          return o;
        }
        o.track = h.api->track_info(cand);
        return o;
      },
      [](App& app, Outcome o) {
        if (o.refused) {
          if (!o.refused->message.empty()) app.toast(o.refused->message);
          return;
        }
        if (!o.track.ok()) {
          app.toast_error("Titre introuvable : " + o.track.error().message);
          return;
        }
        // Said once the service took the choice and the version is known.
        app.play_list({std::move(o.track).value()}, 0);
        app.toast("Version choisie, lecture relancée");
      });
}

void App::enter_mini_player() {
  if (chrome.mini_saved_maximized) return;
  const WindowInfo info = window ? window->info() : WindowInfo{};
  chrome.mini_saved_size = info.inner_size.value_or(std::pair<float, float>{1200.0f, 800.0f});
  chrome.mini_saved_maximized = info.maximized.value_or(false);
  chrome.fullscreen = false;
  if (!window) return;
  window->set_maximized(false);
  window->set_min_inner_size(260, 340);
  window->set_inner_size(320, 400);
  window->set_always_on_top(true);
}

void App::leave_mini_player() {
  const std::optional<bool> was = chrome.mini_saved_maximized;
  chrome.mini_saved_maximized.reset();
  if (!was || !window) return;
  window->set_always_on_top(false);
  window->set_min_inner_size(820, 540);
  window->set_inner_size(std::max(chrome.mini_saved_size.first, 820.0f), std::max(chrome.mini_saved_size.second, 540.0f));
  if (*was) window->set_maximized(true);
}

void App::save_window_geometry() {
  const WindowInfo now = window ? window->info() : WindowInfo{};
  if (chrome.mini_saved_maximized) {
    prefs.window_width = std::max(chrome.mini_saved_size.first, 820.0f);
    prefs.window_height = std::max(chrome.mini_saved_size.second, 540.0f);
    prefs.maximized = *chrome.mini_saved_maximized;
  } else if (now.maximized.value_or(false)) {
    prefs.maximized = true;  // the last unmaximised size stays
  } else if (now.inner_size && now.inner_size->first > 100 && now.inner_size->second > 100) {
    // The inner size: what the next start opens the window with, so it does not grow by
    // the frame's size at every start.
    prefs.window_width = now.inner_size->first;
    prefs.window_height = now.inner_size->second;
    prefs.maximized = false;
  } else {
    prefs.maximized = false;
  }
  prefs.save();
}

void App::open_dj() {
  if (!console) return;
  if (engine && !engine->paused()) toggle_play();
  if (!dj) dj = console->make(repaint);
  console->reopen(*dj);
}

}  // namespace app
