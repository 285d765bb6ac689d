#pragma once
// Transparent mode: whether it is on, what its moving colour field shows, and the field's
// scenes as the backdrop painted them.
#include <optional>
#include <string>
#include <utility>

#include "desktop/glass/scene.hpp"
#include "base/color.hpp"

namespace app {

struct Glass {
  bool on = false;
  std::string source = "cover";  // "cover", "cover-color" or "color"
  std::optional<om::Color> color;
  float motion = 100;  // percent; 0 freezes the field
  // A slider or colour-field edit waits to be sent until the pointer is up.
  bool pending = false;
  // The scene shown (by its key) and the one fading out.
  std::optional<std::pair<std::string, glass::Scene>> now;
  std::optional<glass::Scene> prev;
  double since = 0, last = 0;  // seconds: when `now` arrived, the last frame
  float phase = 0;
};

}  // namespace app
