#include "plugins.hpp"

namespace plugins {

namespace {
bool safe_mode = false;
}

void EnableSafeMode() { safe_mode = true; }
bool SafeMode() { return safe_mode; }

}  // namespace plugins
