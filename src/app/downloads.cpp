// Files of the service saved into the user's download folder.
#include <filesystem>

#include "account.hpp"
#include "app.hpp"
#include "applog.hpp"
#include "platform.hpp"

namespace app {

void App::download_file(std::string path, std::string file_name) {
  toast(applog::fill("Téléchargement de {}…", {file_name}));
  run<om::Result<std::string, std::string>>(
      [path = std::move(path), file_name = std::move(file_name)](const Handles& h) {
        return account::save_download(*h.api, path, file_name);
      },
      [](App& app, om::Result<std::string, std::string> r) {
        if (!r.ok()) {
          app.toast(applog::fill("Téléchargement raté : {}", {r.error()}));
          return;
        }
        const std::filesystem::path saved(r.value());
        app.toast(applog::fill("Téléchargé : {}", {saved.filename().string()}));
        platform::open_folder(saved.parent_path().string());
      });
}

}  // namespace app
