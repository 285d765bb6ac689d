// Account settings on their way to the service.
#include <utility>
#include <vector>

#include "app/app.hpp"

namespace app {

void App::save_setting(api::Json settings) {
  if (!settings.is_object()) return;
  for (auto& [key, value] : settings.items()) settings_out.waiting[key] = std::move(value);
  send_settings();
}

void App::send_settings() {
  api::Json body = api::Json::object();
  std::vector<std::string> keys;
  for (auto it = settings_out.waiting.begin(); it != settings_out.waiting.end();) {
    if (settings_out.sending.count(it->first)) {
      ++it;
      continue;
    }
    body[it->first] = std::move(it->second);
    keys.push_back(it->first);
    settings_out.sending.insert(it->first);
    it = settings_out.waiting.erase(it);
  }
  if (keys.empty()) return;
  run<std::optional<std::string>>(
      [body = std::move(body)](const Handles& h) -> std::optional<std::string> {
        auto r = h.api->call("PUT", "/api/settings", body);
        if (r.ok()) return std::nullopt;
        return r.error().message;
      },
      [keys = std::move(keys)](App& app, std::optional<std::string> failure) {
        for (const auto& k : keys) app.settings_out.sending.erase(k);
        // The local value stays: only the account keeps its previous one. Said in a toast, or
        // the user would believe the account holds the new value.
        if (failure && !failure->empty()) app.toast_error(*failure);
        app.send_settings();
      });
}

}  // namespace app
