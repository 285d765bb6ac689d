// Profiles: the fetch of the profile page, its silent refresh after an edit, the trophies and
// playlists of an own or friend profile, and the editor's save and avatar removal.
#include <chrono>
#include <cstdio>

#include "app/app.hpp"
#include "base/platform.hpp"
#include "theme/custom.hpp"
#include "theme/site.hpp"

namespace app {

api::Json profile_save_body(const ProfileForm& form) {
  return api::Json{{"accentColor", theme::hex(form.accent)}, {"avatar", form.avatar}, {"bio", form.bio}};
}

ProfileForm form_of(const api::Json& profile) {
  auto text = [&](const char* key) {
    auto it = profile.is_object() ? profile.find(key) : profile.end();
    return it != profile.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::optional<om::Color> accent = theme::parse_hex(text("accentColor"));
  return {text("avatar"), text("bio"), accent ? *accent : kDefaultAccent};
}

void App::load_profile(const std::string& id) {
  auto it = profiles.pages.find(id);
  if (it != profiles.pages.end() && it->second.is_ready()) return;
  profiles.pages[id] = Loadable<models::UserProfile>::loading();
  run<api::ApiResult<models::UserProfile>>(
      [id](const Handles& h) { return h.api->user_profile(id); },
      [id](App& app, api::ApiResult<models::UserProfile> r) {
        app.profiles.pages[id] = Loadable<models::UserProfile>::from(std::move(r));
      });
}

void App::reload_profile(const std::string& id) {
  // The service may still be writing the change the reload follows.
  run_later<api::ApiResult<models::UserProfile>>(
      std::chrono::milliseconds(600), [id](const Handles& h) { return h.api->user_profile(id); },
      [id, save = profiles.saves](App& app, api::ApiResult<models::UserProfile> r) {
        if (save != app.profiles.saves) return;  // the later save's reload follows
        std::optional<ProfileForm> saved = std::move(app.profiles.saved);
        app.profiles.saved.reset();
        if (!r.ok()) return;
        // The form follows the profile as it now is unless it was changed since the save.
        const bool own = app.login.user && app.login.user->id == id;
        if (own && saved && (!app.profiles.form || app.profiles.form == saved)) app.profiles.form = form_of(*r.value().profile);
        app.profiles.pages[id] = Loadable<models::UserProfile>::ready(std::move(r).value());
      });
}

namespace {

// A section's answer: a list replaces the entry whole; a failure is kept only where no list
// came before, so that a refresh that fails keeps what the page showed.
template <class T, class E>
void settle_extra(Loadable<std::vector<T>>& entry, om::Result<std::vector<T>, E> r) {
  if (r.ok()) entry = Loadable<std::vector<T>>::ready(std::move(r).value());
  else if (!entry.is_ready()) entry = Loadable<std::vector<T>>::failed(std::move(r.error().message));
}

// Marks a section on its way unless a list of it is shown.
template <class T>
void asking(Loadable<std::vector<T>>& entry) {
  if (!entry.is_ready()) entry = Loadable<std::vector<T>>::loading();
}

}  // namespace

void App::want_profile_extras(const std::string& id, bool own, bool again) {
  if (!profiles.extras_asked.insert(id).second && !again) return;
  asking(profiles.trophies[id]);
  asking(profiles.playlists[id]);
  const std::string trophies_path = own ? "/api/trophies" : "/api/users/" + api::encode(id) + "/trophies";
  run<api::ApiResult<std::vector<models::Trophy>>>(
      [trophies_path](const Handles& h) -> api::ApiResult<std::vector<models::Trophy>> {
        auto r = h.api->call("GET", trophies_path);
        if (!r.ok()) return om::err(std::move(r.error()));
        return models::Trophy::list(r.value());
      },
      [id](App& app, api::ApiResult<std::vector<models::Trophy>> r) { settle_extra(app.profiles.trophies[id], std::move(r)); });
  run<api::ApiResult<std::vector<models::Playlist>>>(
      [id](const Handles& h) {
        return h.api->get_list<models::Playlist>("/api/users/" + api::encode(id) + "/playlists");
      },
      [id](App& app, api::ApiResult<std::vector<models::Playlist>> r) { settle_extra(app.profiles.playlists[id], std::move(r)); });
}

void App::save_profile(const ProfileForm& form) {
  run<api::ApiResult<api::Json>>(
      [body = profile_save_body(form)](const Handles& h) { return h.api->call("PUT", "/api/auth/profile", body); },
      [form](App& app, api::ApiResult<api::Json> r) {
        const bool ok = r.ok();
        // The stored profile as the reply tells it, else the values the service accepted.
        std::optional<ProfileForm> stored;
        if (ok && r.value().is_object() && r.value().contains("profile")) stored = form_of(r.value()["profile"]);
        else if (ok) stored = form;
        app.profile_saved(std::move(r), "Profil mis à jour", false);
        if (!stored || !app.login.user) return;
        // The editor starts from what was saved, not from the page's copy of before, which
        // the reload replaces later.
        app.profiles.form = app.profiles.saved = stored;
      });
}

void App::remove_avatar() {
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("DELETE", "/api/auth/profile/avatar"); },
      [](App& app, api::ApiResult<api::Json> r) { app.profile_saved(std::move(r), "Image retirée", true); });
}

// An image change keeps the editor's unsaved emoji, colour and biography: only a save of those
// values starts the form again from the stored profile.
void App::profile_saved(api::ApiResult<api::Json> outcome, std::string success, bool keep_form) {
  if (!outcome.ok()) {
    toast_error("Erreur : " + outcome.error().message);
    return;
  }
  const api::Json& v = outcome.value();
  if (login.user && v.is_object() && v.contains("profile")) login.user->profile = v["profile"];
  toast(std::move(success));
  ++profiles.saves;
  if (!keep_form) profiles.form.reset();
  if (!login.user) return;
  if (images) images->forget(api::avatar_url(login.user->id));
  reload_profile(login.user->id);
}

}  // namespace app
