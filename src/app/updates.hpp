#pragma once
// Updates of a per-user installation: where the check stands, when the next one is due and
// whether the user put the banner away.
#include "app/seams.hpp"
#include "desktop/updater.hpp"

namespace app {

struct Updates {
  updater::State state = updater::state::Idle{};
  Instant due;
  bool dismissed = false;
};

}  // namespace app
