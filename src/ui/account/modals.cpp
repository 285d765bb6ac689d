// The account modals' dispatcher: each open one in its frame, in a fixed stacking order, then
// what its body asked for (close, confirm, a download, a file to choose).
#include "ui/account/internal.hpp"

#include "ui/dialogs/internal.hpp"
#include "ui/kit/modal.hpp"

namespace ui::account {

namespace {

// Draws one slot's modal; true when it stays open. `dismissable`: Escape and the backdrop close
// it (when it is the top-most modal and no menu is open).
template <class T, class Body>
bool show(Context& ctx, app::App& app, std::optional<T>& slot, std::string_view id, float width, bool dismissable,
          bool keep_regardless, Requests& req, Body body, std::string_view title = {}, bool close_button = false) {
  std::optional<T> value = dialogs::take(slot);
  if (!value) return false;
  req = Requests{};
  const kit::ModalSpec spec{.id = id, .width = width, .title = title, .title_gap = 0,
                            .escape_closes = dismissable, .backdrop_closes = dismissable,
                            .close_button = close_button};
  const kit::ModalReply m = kit::modal(ctx, app.appearance.palette, spec, [&](Ui& ui) { body(ui, *value); });
  const bool closes = !keep_regardless && (req.close || m.close);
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
  const bool editing = st.local_form && st.local_form->upload_id.has_value();
  if (show(ctx, app, st.local_form, "local-import", 440, true, uploading, req,
           [&](Ui& ui, ::account::LocalForm& f) { local_form(ui, app, f, req); },
           editing ? "Modifier le son" : "Importer un audio")) {
    if (req.pick) app.choose_local_file(*req.pick);
    if (req.confirm && st.local_form && !st.local_form->busy) app.submit_local_form();
  }

  // The account dialog: a secret shown once cannot be dismissed by Escape or a click beside it.
  const bool cancellable = st.dialog && !st.dialog->cancel_label.empty();
  const std::string title = st.dialog ? st.dialog->title : std::string();
  if (show(ctx, app, st.dialog, "account-dialog", 400, cancellable, false, req,
           [&](Ui& ui, ::account::Dialog& d) { dialog(ui, app, d, req); }, title)) {
    if (req.confirm && st.dialog && !st.dialog->busy) app.confirm_dialog();
  }

  const Vec2 area = ctx.screen_rect().size();
  const std::string legal_title = st.legal ? st.legal->first : std::string();
  show(ctx, app, st.legal, "legal-page", legal_width(area.x), true, false, req,
       [&](Ui& ui, std::pair<std::string, app::Loadable<std::string>>& page) {
         legal(ui, app, area, page.first, page.second);
       }, legal_title, true);

  std::optional<std::pair<std::string, std::string>> chosen;
  show(ctx, app, st.downloads, "downloads", 440, true, false, req,
       [&](Ui& ui, app::Loadable<std::vector<::account::AppDownload>>& list) {
         downloads(ui, app, list, req);
         chosen = req.chosen;
       }, "Télécharger l'application", true);
  // Choosing a download leaves the list open.
  if (chosen) app.download_file(chosen->first, chosen->second);
}

}  // namespace ui::account
