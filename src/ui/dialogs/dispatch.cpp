// Every frame's modal surfaces, in their order.
#include "ui/dialogs.hpp"
#include "ui/dialogs/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/account.hpp"
#include "ui/css.hpp"
#include "ui/listen.hpp"
#include "ui/recap/month.hpp"
#include "ui/recap.hpp"
#include "ui/repair.hpp"
#include "ui/settings.hpp"
#include "ui/shop.hpp"
#include "ui/side.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"

namespace ui::dialogs {

// Runs the modal surfaces once a frame in a fixed order, dispatch calling show between the recap
// windows and the changelog. The two pickers here bind a slot of app.dialogs to a body whose bool
// says whether the state goes back into that slot. Playlist questions come before the pickers, so
// a new-playlist question opened from the playlist picker's foot first appears on the next frame.
void show(Context& ctx, app::App& app) {
  playlist_dialogs(ctx, app);

  picker(ctx, app, app.dialogs.playlist_picker,
         {.id = "playlist-picker", .width = 340, .title = "Ajouter à une playlist", .title_gap = 20},
         [&](Ui& ui, const theme::Palette& pal, const app::PlaylistPicker& p) {
           return playlist_picker(ctx, app, ui, pal, p.track);
         });
  picker(ctx, app, app.dialogs.versions,
         {.id = "versions", .width = 432, .title = "Choisir une autre version", .title_gap = 8},
         [&](Ui& ui, const theme::Palette& pal, const app::VersionPicker& v) {
           return version_picker(app, ui, pal, v);
         });
  smart_editor(ctx, app);
}

void dispatch(Context& ctx, app::App& app) {
  account::modals(ctx, app);
  // The playlist repair window follows them.
  repair::show(ctx, app);
  recap::show(ctx, app);
  recap::month::show(ctx, app);
  show(ctx, app);
  settings::changelog(ctx, app);
  side::tv_pair(ctx, app);
  // Last, the shop's theme try-on bar and decoration preview.
  if (app.shop.theme_preview) shop::theme_bar(ctx, app);
  // Tested separately from the theme preview, so with both set the bar and then this modal are
  // drawn in one frame.
  if (app.shop.deco_preview) shop::deco_modal(ctx, app);
}

}  // namespace ui::dialogs
