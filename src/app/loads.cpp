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
  loads.failed[kind] = e.message;
  // A refusal (a 4xx) is shown where the data would be, but trying again would only be refused
  // again: only an outage (no answer, a 5xx, too many requests) waits for the service.
  const bool outage = e.status == 0 || e.status >= 500 || e.status == 429;
  if (!outage) {
    loads.retrying.erase(kind);
    return;
  }
  loads.retrying.insert(kind);
  if (!loads.told) {
    loads.told = true;
    applog::warn(kLogTarget, applog::fill("Chargement du compte impossible : {}", {e.message}));
    toast_error(kLoadsUnreachable);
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
  loads.retrying.erase(kind);
  loads.arrived.insert(kind);
  if (!loads.retrying.empty()) return;
  // The outage is over: the next one starts from the first delay and is told again.
  loads.retry_at.reset();
  loads.delay = std::chrono::milliseconds(0);
  loads.told = false;
}

void App::load_settings() {
  signed_in_load<models::ServerSettings>(SignedInLoad::Settings, [](const Handles& h) { return h.api->settings(); },
                                         [](App& app, models::ServerSettings s) {
                                           app.apply_server_settings(std::move(s));
                                           app.changelog_after_settings();
                                         });
}

void App::retry_failed_loads() {
  if (!loads.retry_at || now() < *loads.retry_at || !login.user) return;
  loads.retry_at.reset();
  // A copy: a load's start may change the set.
  const std::set<SignedInLoad> kinds = loads.retrying;
  for (SignedInLoad k : kinds) {
    switch (k) {
      case SignedInLoad::Playlists: load_playlists(); break;
      case SignedInLoad::Liked: load_liked(); break;
      case SignedInLoad::Smart: refresh_smart(); break;
      case SignedInLoad::Settings: load_settings(); break;
      case SignedInLoad::Economy: load_economy(); break;
      case SignedInLoad::Account: check_account(); break;
      case SignedInLoad::Home: refresh_home(); break;
      case SignedInLoad::Albums: load_liked_albums(); break;
      case SignedInLoad::Pinned: load_pinned_artists(); break;
      case SignedInLoad::Friends: refresh_social(); break;
      case SignedInLoad::Recent: load_recent(); break;
      case SignedInLoad::Themes: fetch_themes(); break;
      // Asked with the friends: once for both.
      case SignedInLoad::Requests:
        if (!kinds.count(SignedInLoad::Friends)) refresh_social();
        break;
    }
  }
}

}  // namespace app
