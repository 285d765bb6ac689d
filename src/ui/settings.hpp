#pragma once
// The settings area's views: the "Nouveautés" window that lists what changed in the client, and
// the range slider the settings rows and the crossfade popover share.
#include <optional>
#include <string_view>

#include "app.hpp"
#include "library.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::settings {

// The changelog modal, while App::changelog holds one. It closes on "Compris", a click on the
// backdrop or Escape (while it is the topmost modal and no popup is open), and then records
// the changelog as seen.
void changelog(Context& ctx, app::App& app);
// What the modal shows: the title, the entries grouped into new features and improvements,
// and "Compris", which sets `close` (never clears it).
void changelog_body(Ui& ui, const theme::Palette& pal, const library::Changelog& log, bool& close);

// A horizontal slider over the rectangle: an 8-point track inset 8 points at each end, filled
// up to the value (0..1), with a round thumb, both in `color`. A press or a drag sets the value
// from the pointer: the new value when it changed this frame.
std::optional<float> range(Ui& ui, const theme::Palette& pal, std::string_view id, Rect r, float value, Color color);

}  // namespace ui::settings
