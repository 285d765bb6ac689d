// Update actions: check, download and installer start as background jobs; the state changes
// on the UI thread only.
#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"

namespace app {

namespace {
// 21,600 s is six hours, counted from the start of a check; a failure replaces that due time with
// one 1,800 s (30 minutes) away.
constexpr auto kCheckEvery = std::chrono::seconds(21'600);
constexpr auto kRetryAfter = std::chrono::seconds(1'800);
}  // namespace

// Goes ahead from Idle, UpToDate or Failed. A check or download under way, or an installer already
// waiting, makes the call a no-op, so jobs do not overlap and a Ready release is not lost.
void App::check_updates() {
  using namespace updater::state;
  if (std::holds_alternative<Checking>(updates.state) || std::holds_alternative<Downloading>(updates.state) ||
      std::holds_alternative<Ready>(updates.state))
    return;
  // Set before the job starts, so a second call meanwhile stops at the test above.
  updates.state = Checking{};
  updates.due = now() + kCheckEvery;
  using Answer = om::Result<std::optional<updater::Release>, std::string>;
  run<Answer>(
      [origin = platform::service_origin()](const Handles&) { return updater::check(origin, OM_VERSION); },
      [](App& app, Answer r) {
        if (!r) return app.update_failed(r.error());
        if (!r.value()) {
          applog::debug(updater::kLogTarget, "Mise à jour : déjà à jour");
          app.updates.state = UpToDate{};
          return;
        }
        applog::info(updater::kLogTarget,
                     applog::fill("Mise à jour : version {} disponible", {r.value()->version}));
        // The download follows at once, without asking: the state goes from Checking straight to
        // Downloading.
        app.download_update(*r.value());
      },
      true);
}

void App::download_update(updater::Release release) {
  updates.state = updater::state::Downloading{release};
  using Answer = om::Result<std::string, std::string>;
  run<Answer>(
      [origin = platform::service_origin(), release](const Handles&) {
        return updater::download(origin, release, updater::updates_dir());
      },
      [release](App& app, Answer r) {
        if (!r) return app.update_failed(r.error());
        applog::info(updater::kLogTarget,
                     applog::fill("Mise à jour : version {} prête à installer", {release.version}));
        // A banner put away earlier comes back for the newly downloaded release.
        app.updates.dismissed = false;
        app.updates.state = updater::state::Ready{release, r.value()};
      },
      true);
}

void App::update_failed(std::string message) {
  applog::warn(updater::kLogTarget, applog::fill("Mise à jour impossible : {}", {message}));
  // Overrides the due time `check_updates` set, whichever step failed.
  updates.due = now() + kRetryAfter;
  updates.state = updater::state::Failed{std::move(message)};
}

void App::dismiss_update() { updates.dismissed = true; }

void App::note_version(std::string_view version) {
  if (prefs.last_version == version) return;
  // Stores the new version and yields the previous one; an empty previous version is recorded
  // without a toast.
  const std::string old = std::exchange(prefs.last_version, std::string(version));
  prefs.save();
  if (!old.empty()) toast(applog::fill("Onmira Tavrel est passé à la version {}", {version}));
  if (updater::installed()) updater::discard_downloads();
}

bool App::launch_installer(bool relaunch) {
  const auto* ready = std::get_if<updater::state::Ready>(&updates.state);
  if (!ready) return false;
  // A copy, because `update_failed` replaces the state that `ready` points into, while `r` is
  // still read afterwards.
  const updater::state::Ready r = *ready;
  // Checked again right before launch, since the file has been on disk since the download; one
  // that fails is discarded.
  if (auto ok = updater::verify(r.path, r.release); !ok) {
    updater::discard(r.path);
    update_failed(ok.error());
    return false;
  }
  if (auto started = updater::start_installer(r.path, relaunch); !started) {
    update_failed("installateur non lancé : " + started.error());
    return false;
  }
  applog::info(updater::kLogTarget,
               applog::fill("Mise à jour : installation de la version {}", {r.release.version}));
  // Leaving Ready makes a second call return false and lets checks run again.
  updates.state = updater::state::Idle{};
  return true;
}

}  // namespace app
