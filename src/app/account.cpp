// The account page's actions: its loads once a run, the login sessions and webhooks, the
// generic account dialog (its checks, its request and what its answer changes) and the legal
// pages.
#include <chrono>

#include "service/account.hpp"
#include "app/app.hpp"
#include "base/applog.hpp"
#include "service/library.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

// Swaps the order: callers give now first, while library::relative_time wants the stamp first.
// Both are int64 milliseconds, so the compiler would not notice a mix-up.
std::string relative_to(std::int64_t now_ms, std::int64_t stamp_ms) { return library::relative_time(stamp_ms, now_ms); }

}  // namespace

// Does nothing until someone is signed in, and without setting `loaded`, so a call made before the
// sign-in does not use up the one load.
void App::load_account() {
  // Its lists are the signed-in account's.
  if (account.loaded || !login.user) return;
  // Set before any request starts, so a second call made while the answers are still on their way
  // does not send them again. A failed load does not clear it either; the refresh functions can be
  // called on their own.
  account.loaded = true;
  account.event_track_started = true;
  account.event_track_liked = true;
  account.export_format = "mp3";
  load_concerts();
  refresh_sessions();
  refresh_webhooks();
  refresh_local_tracks();
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("GET", "/api/auth/oidc/available"); },
      [](App& app, api::ApiResult<api::Json> r) {
        // The tests run left to right, so the value is indexed and read as a bool only once it is
        // known to be one. A failed call, another shape or a missing key all leave `exclusive`
        // false.
        const bool ok = r.ok() && r.value().is_object() && r.value().contains("exclusive") &&
                        r.value()["exclusive"].is_boolean();
        app.account.exclusive = ok && r.value()["exclusive"].get<bool>();
      });
}

void App::refresh_sessions() {
  using List = std::vector<account::AuthSession>;
  // A list already shown stays while it is asked again.
  if (!account.sessions.is_ready()) account.sessions = Loadable<List>::loading();
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("GET", "/api/auth/sessions"); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          // A failure replaces even a list that was on show, and with a fixed text, whereas
          // refresh_webhooks shows the error's own message.
          app.account.sessions = Loadable<List>::failed("Impossible de charger les sessions.");
          return;
        }
        // Read once for the whole list, so all rows are dated against the same instant.
        const std::int64_t now = app.clock->wall_ms();
        app.account.sessions = Loadable<List>::ready(account::parse_sessions(
            r.value(), [now](std::int64_t at) { return relative_to(now, at); }));
      });
}

void App::refresh_webhooks() {
  using List = std::vector<account::Webhook>;
  if (!account.webhooks.is_ready()) account.webhooks = Loadable<List>::loading();
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("GET", "/api/webhooks"); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          app.account.webhooks = Loadable<List>::failed(std::move(r.error().message));
          return;
        }
        app.account.webhooks = Loadable<List>::ready(account::parse_webhooks(r.value()));
      });
}

namespace {

// Shows a new webhook secret. It exists nowhere else, so it replaces whatever dialog is open.
void show_secret(App& app, const api::Json& reply) {
  // A reply without a string secret leaves the open dialog as it is.
  if (!reply.is_object() || !reply.contains("secret") || !reply["secret"].is_string()) return;
  account::Dialog d = account::secret_dialog(reply["secret"].get<std::string>());
  // A new serial cuts the link with the dialog being replaced: an answer still due to that one no
  // longer matches in confirm_dialog and cannot close or alter this one.
  d.serial = ++app.account.dialog_serial;
  app.account.dialog = std::move(d);
}

}  // namespace

// Sends the trimmed address with the ticked events; with only the liked box ticked the list is
// ["track.liked"], and with neither it is an empty array. The address is the only field checked
// here.
void App::add_webhook() {
  const std::string address(textutil::trim_white_space(account.webhook_url));
  api::Json events = api::Json::array();
  if (account.event_track_started) events.push_back("track.started");
  if (account.event_track_liked) events.push_back("track.liked");
  if (address.empty()) {
    toast("Indiquez l'adresse du webhook");
    return;
  }
  run<api::ApiResult<api::Json>>(
      [body = api::Json{{"url", address}, {"events", std::move(events)}}](const Handles& h) {
        return h.api->call("POST", "/api/webhooks", body);
      },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          app.toast_error(r.error().message);
          return;
        }
        // Cleared only on success, so that after a refusal the typed address is still there to
        // correct.
        app.account.webhook_url.clear();
        app.refresh_webhooks();
        show_secret(app, r.value());
      });
}

// Two results are told apart: the request to the service may fail, or it may succeed and report
// the status of the test itself, which is judged separately.
void App::test_webhook(const std::string& id) {
  run<api::ApiResult<api::Json>>(
      [path = "/api/webhooks/" + account::urlencode(id) + "/test"](const Handles& h) {
        return h.api->call("POST", path);
      },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          app.toast_error(r.error().message);
        } else {
          const api::Json& v = r.value();
          // A reply without a status gives a null value here, which fails the integer test below
          // and so counts as a failed test.
          const api::Json status = v.is_object() && v.contains("status") ? v["status"] : api::Json();
          // The integer test comes first because the reads after it need a number. The range
          // includes both ends: 200, 204 and 299 pass, 199 and 300 do not.
          const bool good = status.is_number_integer() && status.get<std::int64_t>() >= 200 &&
                            status.get<std::int64_t>() <= 299;
          const std::string text = account::compact(status);
          if (good) app.toast(applog::fill("Test réussi ({})", {text}));
          else app.toast_error(applog::fill("Test en échec : {}", {text}));
        }
        // The list is asked again whether the test passed or not.
        app.refresh_webhooks();
      });
}

// Gathers what the dialog's wording depends on, then lets account::dialog_for decide. When that
// gives no dialog, the one already open stays and no serial is used.
void App::open_dialog(account::Action action) {
  account::UserFacts facts;
  if (login.user) {
    facts.username = login.user->username;
    // An account whose password state is unknown is treated as having one.
    facts.has_password = login.user->hasPassword.value_or(true);
  }
  facts.exclusive = account.exclusive;
  std::optional<account::Dialog> d = account::dialog_for(action, facts);
  if (!d) return;
  d->serial = ++account.dialog_serial;
  account.dialog = std::move(d);
}

void App::confirm_dialog() {
  // `busy` stays set until the answer comes, so a second confirmation meanwhile sends nothing.
  if (!account.dialog || account.dialog->busy) return;
  account::Dialog& d = *account.dialog;
  // Three outcomes: an error is written in the dialog, which stays open; a success without a
  // request just closes it; a success with a request sends it.
  auto checked = account::dialog_request(d, login.user ? login.user->username : std::string());
  if (!checked.ok()) {
    d.error = checked.error();
    return;
  }
  if (!checked.value()) {
    account.dialog.reset();
    return;
  }
  d.busy = true;
  d.error.reset();
  account::DialogRequest req = std::move(*checked.value());
  // Copied out now, because `req` is moved into the job while the answer still needs this text.
  const std::string success = req.success;
  // The answer goes to the dialog that asked: a closed or replaced one is not touched by it,
  // though what the request did still takes effect.
  run<api::ApiResult<api::Json>>(
      [req = std::move(req)](const Handles& h) { return h.api->call(req.method, req.path, req.body); },
      [serial = d.serial, action = d.action, success](App& app, api::ApiResult<api::Json> r) {
        // The serial, not mere presence, decides: if dialog 4 asked and dialog 5 is open when the
        // answer comes, 4 != 5 and dialog 5 is left alone.
        const bool mine = app.account.dialog && app.account.dialog->serial == serial;
        if (!r.ok()) {
          if (mine) {
            // Releases the dialog for another try, with the error shown in it.
            app.account.dialog->busy = false;
            app.account.dialog->error = r.error().message;
          }
          return;
        }
        // Has to come before the branches below: show_secret opens a new dialog, and a reset after
        // it would close the secret before it was read.
        if (mine) app.account.dialog.reset();
        const api::Json& v = r.value();
        auto say = [&] {
          if (!success.empty()) app.toast(success);
        };
        if (std::holds_alternative<account::ChangePassword>(action)) {
          // open_dialog reads this flag, so the next dialog is worded for an account that has a
          // password.
          if (app.login.user) app.login.user->hasPassword = true;
          say();
        } else if (std::holds_alternative<account::ChangeUsername>(action)) {
          // The name shown comes from the reply, not from what was typed; without a string there
          // the old name stays.
          if (app.login.user && v.is_object() && v.contains("username") && v["username"].is_string())
            app.login.user->username = v["username"].get<std::string>();
          say();
        } else if (std::holds_alternative<account::DeleteAccount>(action)) {
          say();
          app.logout();
        } else if (std::holds_alternative<account::RevokeSession>(action)) {
          app.refresh_sessions();
          say();
        } else if (std::holds_alternative<account::RevokeOtherSessions>(action)) {
          // The toast is built from the reply's count, 0 when absent, and takes the place of the
          // request's own success text.
          app.toast(account::closed_sessions_text(v.is_object() && v.contains("closed") ? account::int_or_zero(v["closed"]) : 0));
          app.refresh_sessions();
        } else if (std::holds_alternative<account::DeleteWebhook>(action)) {
          app.refresh_webhooks();
          say();
        } else if (std::holds_alternative<account::RenewWebhookSecret>(action)) {
          app.refresh_webhooks();
          show_secret(app, v);
        } else if (std::holds_alternative<account::UnlinkDiscord>(action)) {
          // A null value in the local user stands for no linked account, so the change shows
          // without loading the user again.
          if (app.login.user) app.login.user->discord = api::Json();
          say();
        } else if (std::holds_alternative<account::UnlinkGoogle>(action)) {
          if (app.login.user) app.login.user->google = api::Json();
          say();
        } else {
          say();
        }
      });
}

// Opens the page at once in its loading state, with its title, then fills in the text when it
// arrives.
void App::open_legal(std::string title, std::string path) {
  account.legal = std::make_pair(std::move(title), Loadable<std::string>::loading());
  run<api::ApiResult<std::string>>(
      [path = std::move(path)](const Handles& h) { return h.api->get_text(path); },
      [](App& app, api::ApiResult<std::string> r) {
        // The page was closed while loading; the answer must not open it again.
        if (!app.account.legal) return;
        app.account.legal->second = r.ok() ? Loadable<std::string>::ready(account::html_to_text(r.value()))
                                           : Loadable<std::string>::failed(r.error().message);
      });
}

}  // namespace app
