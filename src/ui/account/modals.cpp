// The account modals' dispatcher: each open one in its frame, in a fixed stacking order, then
// what its body asked for (close, confirm, a download, a file to choose).
#include "ui/account/internal.hpp"

#include "ui/dialogs/internal.hpp"

namespace ui::account_ui {

namespace {

// Draws one slot's modal; true when it stays open. `dismissable`: Escape and the backdrop close
// it (when it is the top-most modal and no menu is open).
template <class T, class Body>
bool show(Context& ctx, app::App& app, std::optional<T>& slot, std::string_view id, float width, bool dismissable,
          bool keep_regardless, Requests& req, Body body) {
  std::optional<T> value = dialogs::take(slot);
  if (!value) return false;
  req = Requests{};
  const ModalResponse m = ctx.modal(dialogs::plain_modal(id, app.palette, width), [&](Ui& ui) { body(ui, *value); });
  const bool top = m.topmost && !ctx.any_popup_open();
  const bool dismissed = dismissable && top && (m.backdrop_clicked || ctx.input().key_pressed(Key::Escape));
  const bool closes = !keep_regardless && (req.close || dismissed);
  if (closes) return false;
  slot = std::move(value);
  return true;
}

}  // namespace

void modals(Context& ctx, app::App& app) {
  app::AccountState& st = app.account;
  Requests req;

  // The upload form: nothing closes it while it uploads.
  const bool uploading = st.local_form && st.local_form->busy;
  if (show(ctx, app, st.local_form, "local-import", 440, true, uploading, req,
           [&](Ui& ui, account::LocalForm& f) { local_form(ui, app, f, req); })) {
    if (req.pick) app.choose_local_file(*req.pick);
    if (req.confirm && st.local_form && !st.local_form->busy) app.submit_local_form();
  }

  // The account dialog: a secret shown once cannot be dismissed by Escape or a click beside it.
  const bool cancellable = st.dialog && !st.dialog->cancel_label.empty();
  if (show(ctx, app, st.dialog, "account-dialog", 400, cancellable, false, req,
           [&](Ui& ui, account::Dialog& d) { dialog(ui, app, d, req); })) {
    if (req.confirm && st.dialog && !st.dialog->busy) app.confirm_dialog();
  }

  const Vec2 area = ctx.screen_rect().size();
  show(ctx, app, st.legal, "legal-page", legal_width(area.x), true, false, req,
       [&](Ui& ui, std::pair<std::string, app::Loadable<std::string>>& page) {
         legal(ui, app, area, page.first, page.second, req);
       });

  std::optional<std::pair<std::string, std::string>> chosen;
  show(ctx, app, st.downloads, "downloads", 440, true, false, req,
       [&](Ui& ui, app::Loadable<std::vector<account::AppDownload>>& list) {
         downloads(ui, app, list, req);
         chosen = req.chosen;
       });
  // Choosing a download leaves the list open.
  if (chosen) app.download_file(chosen->first, chosen->second);
}

}  // namespace ui::account_ui
