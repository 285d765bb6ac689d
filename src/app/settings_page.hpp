#pragma once
// What the settings page keeps between frames: whether the concert alerts were asked for since
// start or sign-out, the custom-theme editor's open flag and working colours, and
// whether the service offers concert alerts.
#include <array>
#include <optional>

#include "base/color.hpp"

namespace app {

struct SettingsPage {
  bool concerts_loaded = false;
  bool custom_open = false;
  // The editor's four colours (primary, bg, surface, text); kept until exit once edited.
  std::optional<std::array<om::Color, 4>> custom_work;
  // The service has concert alerts (only its JSON true counts); false until it says so.
  bool concerts_configured = false;
};

}  // namespace app
