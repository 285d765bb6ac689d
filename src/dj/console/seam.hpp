#pragma once
// The console as the state reaches it: the seam the window shell installs in App's services.
#include <memory>

#include "app/seams.hpp"

namespace dj {

std::shared_ptr<const app::Console> console();

}  // namespace dj
