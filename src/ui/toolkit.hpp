#pragma once
// The toolkit as the state and the picture cache reach it: the seam they hold, filled in by a
// toolkit context.
#include <memory>

#include "app/seams.hpp"
#include "ui/gui.hpp"

namespace ui {

// The context's texture store and style, for App's services; none for an invalid context (no
// window).
std::shared_ptr<const app::Toolkit> toolkit_of(const Context& ctx);

}  // namespace ui
