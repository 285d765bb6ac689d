#pragma once
// The settings area's views: the "Nouveautés" window that lists what changed in the client.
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

}  // namespace ui::settings
