// Sign-in (password and browser device code), the start-up session steps, sign-out and the
// hand-off of the sign-in to the terminal client.
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/blocking.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

constexpr const char* kSessionTarget = "onmira_tavrel::session";
constexpr auto kPollFor = std::chrono::seconds(300);
constexpr int kPollRetries = 5;

// A sign-in attempt's failure always leaves the spinner: a failure without any text gets one.
// A cancelled attempt's late answer does not bring an error back.
Msg::Apply sign_in_failed(std::string message) {
  if (message.empty()) message = kSignInRefused;
  return Msg::Apply{Once([message = std::move(message)](App& app) mutable {
    if (!app.login.state.is(LoginState::Kind::Idle)) app.login.state = LoginState::failed(std::move(message));
  })};
}

// A completed sign-in: the session token and the account, adopted on the UI thread.
Msg::Apply signed_in_answer(std::string token, models::User account) {
  return Msg::Apply{Once([token = std::move(token), account = std::move(account)](App& app) mutable {
    app.signed_in(std::move(token), std::move(account));
  })};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sign-in

void App::login_with_password() {
  std::string identifier(textutil::trim_white_space(login.identifier));
  if (identifier.empty() || login.password.empty()) {
    login.state = LoginState::failed(kCredentialsRequired);
    return;
  }
  login.state = LoginState::busy(kConnecting);
  // Asked at once, whatever the last account left waiting.
  spawn(
      [identifier = std::move(identifier), password = login.password](const Handles& h) -> Msg::Apply {
        auto r = h.api->login_password(identifier, password);
        if (!r.ok()) return sign_in_failed(std::move(r.error().message));
        return signed_in_answer(std::move(r.value().first), std::move(r.value().second));
      },
      false, {}, JobTurn{.first = true});
}

void App::login_with_browser(std::string_view path) {
  login.state = LoginState::busy(kOpeningBrowser);
  auto code = random_code();
  if (!code.ok()) {
    login.state = LoginState::failed(code.error());
    return;
  }
  spawn(
      [code = std::move(code).value(), path = std::string(path)](const Handles& h) -> Msg::Apply {
        auto r = h.api->register_device_code(code);
        if (!r.ok()) return sign_in_failed(std::move(r.error().message));
        std::string url = platform::service_origin() + path + "?device_code=" + code;
        return Msg::Apply{Once([code, url = std::move(url)](App& app) mutable {
          app.device_code(std::move(code), std::move(url));
        })};
      },
      false, {}, JobTurn{.first = true});
}

std::optional<Msg::Apply> device_poll_answered(DevicePoll& poll, PollAnswer answer, Instant now) {
  if (answer.ok()) {
    if (answer.value()) {
      SignIn& s = *answer.value();
      return signed_in_answer(std::move(s.first), std::move(s.second));
    }
    poll.failures = 0;
  } else if (answer.error().status == 0 && poll.failures < kPollRetries) {
    ++poll.failures;
  } else {
    return sign_in_failed(std::move(answer.error().message));
  }
  if (now - poll.start >= kPollFor) return sign_in_failed(kPollTimeout);
  return std::nullopt;
}

void App::poll_device(std::string code, DevicePoll poll) {
  auto attempt = login.attempt;
  const std::uint64_t value = attempt->load();
  // A cancelled attempt polls no more: neither after its wait nor on its answer.
  run_later<std::optional<PollAnswer>>(
      kPollEvery,
      [code, attempt, value](const Handles& h) -> std::optional<PollAnswer> {
        if (attempt->load() != value) return std::nullopt;
        return h.api->poll_device_code(code);
      },
      [code, attempt, value, poll](App& app, std::optional<PollAnswer> answer) mutable {
        if (!answer || attempt->load() != value) return;
        if (auto end = device_poll_answered(poll, std::move(*answer), app.now())) end->f(app);
        else app.poll_device(std::move(code), poll);
      });
}

void App::device_code(std::string code, std::string url) {
  if (!login.state.is(LoginState::Kind::Busy)) return;
  platform::open_url(url);
  login.state = LoginState::waiting(std::move(url), now());
  poll_device(std::move(code), DevicePoll{now()});
}

void App::cancel_login() {
  login.attempt->fetch_add(1);
  login.state = LoginState::idle();
}

void App::signed_in(std::string token, models::User account) {
  login.signing_in = false;
  applog::info(kLogTarget, "Connecté");
  new_account_generation();
  api->set_token(token);
  session::save(token, account.id, account.username);
  login.state = LoginState::idle();
  login.password.clear();
  login.user = account;
  after_login();
  link_tui(std::move(account));
}

void App::account_checked(api::ApiResult<models::User> result) {
  login.signing_in = false;
  if (result.ok()) {
    load_done(SignedInLoad::Account);
    if (auto token = api->token()) session::save(*token, result->id, result->username);
    login.user = result.value();
    link_tui(std::move(result).value());
    return;
  }
  if (result.error().status == 401) {
    session_expired();
    return;
  }
  applog::warn(kLogTarget, applog::fill("Compte non vérifié : {}", {result.error().message}));
  // Checked again with the other signed-in loads; its success opens the live channels.
  if (login.user) load_failed(SignedInLoad::Account, result.error());
}

void App::check_account() {
  loads.asked.insert(SignedInLoad::Account);
  run<api::ApiResult<models::User>>([](const Handles& h) { return h.api->me(); }, &App::account_checked);
}

void App::after_login() {
  // The login screen shows no toast: a settings file found unreadable at start is told here, once.
  if (auto text = unreadable_notice()) toast_error(std::move(*text));
  refresh_home();
  fetch_themes();
  refresh_library();
  load_recent();
  refresh_smart();
  refresh_social();
  load_settings();
  load_economy();
}

// ---------------------------------------------------------------------------------------------
// Start-up: restore the stored sign-in, or take over the terminal client's.

void App::restore_or_import_session() {
  login.signing_in = true;
  auto stored = session::read_sealed(session::desktop_session_path());
  if (start_session(stored) == StartSession::Restore) {
    api->set_token(stored->token);
    models::User provisional;
    provisional.id = stored->userId;
    provisional.username = stored->username;
    login.user = std::move(provisional);
    check_account();
    after_login();
    return;
  }
  spawn([](const Handles& h) -> Msg::Apply {
    auto give_up = [&] {
      h.api->set_token(std::nullopt);
      // Nothing to take over: the login screen, without a word.
      return Msg::Apply{Once([](App& app) { app.login.signing_in = false; })};
    };
    auto tui = session::read_sealed(session::tui_session_path());
    if (!tui || !session::usable_for_import(*tui)) return give_up();
    auto theirs = api::Api::create();
    theirs->set_token(tui->token);
    auto token = theirs->exchange_token();
    if (!token.ok()) return give_up();
    h.api->set_token(token.value());
    auto account = h.api->me();
    if (!account.ok()) return give_up();
    applog::info(kLogTarget, "Connexion reprise de l'ancienne application");
    return signed_in_answer(std::move(token).value(), std::move(account).value());
  });
}

// ---------------------------------------------------------------------------------------------
// Sign-out

void App::logout() {
  // A listener's queue is the host's: it never replaces the user's own saved session (saved
  // before the session began), so the role is read before the session ends, without a word.
  const bool listener = remote.together.role == Role::Listener;
  end_session(std::nullopt);
  // The live channels: dropping their outboxes ends both socket threads.
  remote = Remote{};
  dialogs.tv_pairing.reset();

  // Neither the save nor the sign-out request is waited for: both go ahead of whatever waits,
  // with the token in force now, which is cleared right below; the user may quit at once.
  std::shared_ptr<const std::atomic<bool>> saved;
  if (!listener) saved = save_session_now(false);
  if (engine) engine->stop();

  if (auto token = api->token()) {
    auto out = std::make_shared<Login::SignOut>();
    login.signing_out = out;
    spawn(
        [token = *token, saved, out](const Handles& h) -> Msg::Apply {
          // The token ends with this request: the save goes first (3 s at most, as at exit),
          // unless the window is closing, which waits for this request within the same 3 s.
          if (saved) {
            const blocking::Scope waiting;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!saved->load() && !out->hurry.load() && std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          api::http::Request r = h.api->request("POST", "/api/auth/logout");
          r.set_header("Authorization", "Bearer " + token);
          r.text("");
          (void)api::Api::finish(api::Api::send(r));
          out->sent.store(true);
          return Msg::Apply{};
        },
        false, {}, JobTurn{.first = true});
  }
  // The account's other work goes with it: what waits is dropped (it would go out without its
  // token), what runs ends its reads at once; the save and the sign-out above go first and stay.
  cancel_jobs(account_jobs(login.account_gen));
  session::forget();
  api->set_token(std::nullopt);
  new_account_generation();

  // A start-up check still running belongs to the old account: its answer will be dropped.
  login.signing_in = false;
  login.user.reset();
  playback.queue.clear();
  playback.queue_index.reset();
  playback.unshuffled.reset();
  playback.play_report.reset();
  shop.reset_account();
  library.folders.clear();
  browsing.track_radios.clear();
  social.friends.clear();
  social.requests.clear();
  social.query.clear();
  social.results = Loadable<std::vector<models::PendingRequest>>::not_asked();
  social.discord_suggestions.clear();
  chrome.clipboard.reset();
  recaps = {};
  profiles = {};
  library.liked.clear();
  library.liked_ids.clear();
  library.playlists.clear();
  library.liked_albums.clear();
  library.pinned_artists.clear();
  library.smart_playlists.clear();
  library.smart_loaded.clear();
  // The browsing data: answers still in flight are dropped by the account generation.
  browsing.home.reset();
  browsing.search = Search{};
  browsing.recent_tracks.clear();
  browsing.stats = StatsState{};
  browsing.podcasts = PodcastState{};
  browsing.photo_fetching = false;
  loads = SignedInLoads{};
  dialogs.duplicate.reset();
  admin = {};
  support = {};
  // The settings page's account data: the next account asks for its own.
  settings_page = {};
  account_settings.concerts = {};
  account_settings.podcast_token = Loadable<std::string>::not_asked();
  account_settings.subsonic = Loadable<models::SubsonicAccess>::not_asked();
  // The account page's lists and modals belong to this account; the next one loads its own.
  account = {};
  // The library tools: an open repair, the archive's state and the imports are the account's.
  repair.current.reset();
  repair.undo_until.reset();
  transfers = {};
  clear_sleep();
  // Answers of the old account's writes are dropped: nothing of it may wait for them.
  settings_out = {};

  leave_mini_player();

  navigation.reset();
  login.state = LoginState::idle();
  appearance.palette = theme::Palette::of("dark", {});
  if (toolkit) toolkit->restyle(appearance.palette);
  desktop.clear_presence();
}

void App::session_expired() {
  if (!login.user) return;
  applog::info(kLogTarget, "Session refusée par le serveur : déconnexion");
  logout();
  login.state = LoginState::failed(api::kSessionExpired);
}

// ---------------------------------------------------------------------------------------------
// The terminal client's link

bool tui_session_current(const std::optional<session::StoredSession>& tui, std::string_view user_id) {
  if (!tui || tui->origin != platform::service_origin()) return false;
  return tui->loggedOut || (!tui->token.empty() && tui->userId == user_id);
}

void App::link_tui(models::User account) {
  open_channels();
  spawn([account = std::move(account)](const Handles& h) -> Msg::Apply {
    if (account.id.empty()) return Msg::Apply{};
    const std::string path = session::tui_session_path();
    if (tui_session_current(session::read_sealed(path), account.id)) return Msg::Apply{};
    // A file that could not be read is not replaced: a token asked for it would only be
    // thrown away at the service.
    if (auto held = stored::held(path)) {
      applog::warn(kSessionTarget, applog::fill("onmira non relié : tui-session.dat illisible ({}), aucun jeton demandé",
                                                {stored::reason(*held)}));
      return Msg::Apply{};
    }
    auto token = h.api->exchange_token();
    if (!token.ok()) {
      applog::warn(kSessionTarget,
                   applog::fill("Jeton pour onmira refusé : {}", {token.error().message}));
      return Msg::Apply{};
    }
    session::StoredSession s{platform::service_origin(), std::move(token).value(), account.id,
                             account.username, false};
    if (session::write_sealed(path, s, "Onmira TUI")) {
      applog::info(kSessionTarget, "onmira relié au compte");
    } else {
      const int error = errno;
      applog::warn(kSessionTarget, applog::fill("onmira non relié : tui-session.dat non enregistré ({})",
                                                {stored::reason(error)}));
    }
    return Msg::Apply{};
  });
}

}  // namespace app
