// The signed-in loads that failed and their retries with a growing delay.
#include "app/app.hpp"
#include "base/applog.hpp"
#include "app/loads.hpp"

namespace app {

std::chrono::milliseconds next_retry_delay(std::chrono::milliseconds previous) {
  using std::chrono::milliseconds;
  if (previous.count() <= 0) return milliseconds(2000);
  return std::min(previous * 2, milliseconds(60000));
}

void App::load_failed(SignedInLoad kind, const api::ApiError& e) {
  if (e.status == 401) {
    session_expired();
    return;
  }
  loads.failed.insert(kind);
  if (!loads.told) {
    loads.told = true;
    applog::warn(kLogTarget, applog::fill("Chargement du compte impossible : {}", {e.message}));
    toast(kLoadsUnreachable);
  }
  if (!loads.retry_at) {
    loads.delay = next_retry_delay(loads.delay);
    loads.retry_at = now() + loads.delay;
    // Nothing else may draw meanwhile: the frame that runs the retry is asked for.
    repaint_after(loads.delay + std::chrono::milliseconds(20));
  }
}

void App::load_done(SignedInLoad kind) {
  loads.failed.erase(kind);
  if (loads.failed.empty()) loads = SignedInLoads{};
}

void App::load_settings() {
  run<api::ApiResult<models::ServerSettings>>([](const Handles& h) { return h.api->settings(); },
                                              [](App& app, api::ApiResult<models::ServerSettings> r) {
                                                if (!r.ok()) return app.load_failed(SignedInLoad::Settings, r.error());
                                                app.load_done(SignedInLoad::Settings);
                                                app.apply_server_settings(std::move(r).value());
                                                app.changelog_after_settings();
                                              });
}

void App::retry_failed_loads() {
  if (!loads.retry_at || now() < *loads.retry_at || !user) return;
  loads.retry_at.reset();
  for (SignedInLoad k : loads.failed) {
    switch (k) {
      case SignedInLoad::Playlists: load_playlists(); break;
      case SignedInLoad::Liked: load_liked(); break;
      case SignedInLoad::Smart: refresh_smart(); break;
      case SignedInLoad::Settings: load_settings(); break;
      case SignedInLoad::Economy: load_economy(); break;
    }
  }
}

}  // namespace app
