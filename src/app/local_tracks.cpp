// The user's own uploaded tracks: the upload form, its upload or edit job, the list of uploads
// and their deletion.
#include "service/account.hpp"
#include "app/app.hpp"
#include "base/applog.hpp"

namespace app {

void App::open_local_form(std::optional<models::Track> track) {
  account::LocalForm form;
  if (track) {
    form.title = track->title;
    form.artists = track->artist;
    form.upload_id = track->id;
  }
  account.local_form = std::move(form);
}

void App::submit_local_form() {
  if (!account.local_form || account.local_form->busy) return;
  account::LocalForm& form = *account.local_form;
  auto checked = account::check_local_form(form);
  if (!checked.ok()) {
    form.error = checked.error();
    return;
  }
  form.busy = true;
  form.error.reset();
  // Files are read and encoded on the job thread; nothing is sent when one cannot be read.
  run<om::Result<bool, std::string>>(
      [upload = std::move(checked).value()](const Handles& h) -> om::Result<bool, std::string> {
        auto body = account::upload_body(upload);
        if (!body.ok()) return om::err(body.error());
        const bool edited = upload.upload_id.has_value();
        auto r = edited ? h.api->call("PUT", "/api/local-tracks/" + account::urlencode(*upload.upload_id), body.value())
                        : h.api->call("POST", "/api/local-tracks", body.value());
        if (!r.ok()) return om::err(r.error().message);
        return edited;
      },
      [](App& app, om::Result<bool, std::string> r) {
        if (r.ok()) {
          app.account.local_form.reset();
          app.toast(r.value() ? "Son modifié" : "Son ajouté à la bibliothèque commune");
          app.refresh_local_tracks();
          return;
        }
        if (!app.account.local_form) return;
        app.account.local_form->busy = false;
        app.account.local_form->error = "Erreur : " + r.error();
      });
}

void App::refresh_local_tracks() {
  using List = std::vector<models::Track>;
  if (!account.local_tracks.is_ready()) account.local_tracks = Loadable<List>::loading();
  // Read and decoded on the job, one element at a time; the UI thread only takes the list.
  run<api::ApiResult<List>>(
      [](const Handles& h) { return h.api->get_list<models::Track>("/api/local-tracks"); },
      [](App& app, api::ApiResult<List> r) {
        if (!r.ok()) {
          app.account.local_tracks = Loadable<List>::failed(r.error().message);
          return;
        }
        app.account.local_tracks = Loadable<List>::ready(std::move(r).value());
      });
}

void App::delete_local_track(const std::string& id) {
  run<api::ApiResult<api::Json>>(
      [path = "/api/local-tracks/" + account::urlencode(id)](const Handles& h) { return h.api->call("DELETE", path); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          app.toast_error("Erreur : " + r.error().message);
          return;
        }
        app.toast("Son supprimé");
        app.refresh_local_tracks();
      });
}

}  // namespace app
