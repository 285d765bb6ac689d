// Files of the service saved into the user's download folder, and the offered installers.
#include <filesystem>

#include "service/account.hpp"
#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"

namespace app {

// Both strings are moved into the job, so the toast that needs the name is shown before the job is
// built.
void App::download_file(std::string path, std::string file_name) {
  toast(applog::fill("Téléchargement de {}…", {file_name}));
  run<om::Result<std::string, std::string>>(
      [path = std::move(path), file_name = std::move(file_name)](const Handles& h) {
        return account::save_download(*h.api, path, file_name);
      },
      [](App& app, om::Result<std::string, std::string> r) {
        if (!r.ok()) {
          app.toast_error(applog::fill("Téléchargement raté : {}", {r.error()}));
          return;
        }
        // The answer carries the path the file was saved under. The toast and the folder to open
        // are derived from it rather than from the requested name: "/a/b.exe" shows "b.exe" and
        // opens "/a".
        const std::filesystem::path saved(r.value());
        app.toast(applog::fill("Téléchargé : {}", {saved.filename().string()}));
        platform::open_folder(saved.parent_path().string());
      });
}

void App::open_downloads() {
  using List = std::vector<account::AppDownload>;
  // Stored before the job starts: the answer takes an absent state as a closed list and would be
  // dropped without it.
  account.downloads = Loadable<List>::loading();
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("GET", "/api/download-app/list"); },
      [](App& app, api::ApiResult<api::Json> r) {
        // Closed meanwhile: nothing to show it in.
        if (!app.account.downloads) return;
        app.account.downloads = r.ok() ? Loadable<List>::ready(account::parse_downloads(r.value()))
                                       : Loadable<List>::failed(r.error().message);
      });
}

}  // namespace app
