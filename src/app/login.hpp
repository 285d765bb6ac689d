#pragma once
// Sign-in: the login screen's state and texts, the device-code polling loop, the start-up
// choice between the stored and the terminal client's session, and the random codes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "service/api.hpp"
#include "app/msg.hpp"
#include "app/seams.hpp"
#include "base/result.hpp"
#include "service/session.hpp"

namespace app {

// The sign-in shown on the login screen: nothing in progress, a request in flight (its text
// beside a spinner), the browser opened on the sign-in page (the URL and when waiting began),
// or the last attempt's failure.
struct LoginState {
  enum class Kind : std::uint8_t { Idle, Busy, Waiting, Failed };
  Kind kind = Kind::Idle;
  std::string text;  // Busy, Failed: the message; Waiting: the URL
  Instant since{};   // Waiting: when the browser was opened

  static LoginState idle() { return {}; }
  static LoginState busy(std::string m) { return {Kind::Busy, std::move(m), {}}; }
  static LoginState waiting(std::string url, Instant at) { return {Kind::Waiting, std::move(url), at}; }
  static LoginState failed(std::string m) { return {Kind::Failed, std::move(m), {}}; }
  bool is(Kind k) const { return kind == k; }
  bool operator==(const LoginState&) const = default;
};

// Who is signed in, the login screen's fields and the sign-in in progress.
struct Login {
  // The signed-in account; absent while signed out, when the login screen takes the window.
  std::optional<models::User> user;
  // Raised by every sign-in and sign-out: answers of jobs started before are dropped.
  std::uint64_t account_gen = 0;
  // True while the start-up check of a restored or imported session runs.
  bool signing_in = false;
  // A link of the client's scheme that came before the sign-in: opened once signed in.
  std::optional<std::string> pending_link;
  std::string identifier;
  std::string password;
  LoginState state;
  // The last sign-out's request: sent (or given up), and whether quit asked it to go without
  // waiting any longer for the save.
  struct SignOut {
    std::atomic<bool> sent{false};
    std::atomic<bool> hurry{false};
  };
  std::shared_ptr<SignOut> signing_out;
  // Raised by the login screen's cancel: a polling job stops once it changed.
  std::shared_ptr<std::atomic<std::uint64_t>> attempt = std::make_shared<std::atomic<std::uint64_t>>(0);
};

inline constexpr const char* kCredentialsRequired = "Identifiant et mot de passe requis";
inline constexpr const char* kConnecting = "Connexion…";
inline constexpr const char* kOpeningBrowser = "Ouverture du navigateur…";
inline constexpr const char* kPollTimeout = "Délai dépassé : recommence la connexion";
// A sign-in refusal that came without any text of the service's.
inline constexpr const char* kSignInRefused = "Connexion refusée";

// What one poll of a device code gave: signed in, still waiting (absent) or a failure.
using SignIn = api::Api::SignIn;
using PollAnswer = api::ApiResult<std::optional<SignIn>>;

// Where a device-code sign-in stands between two polls. A poll is asked every 2 s for at most
// 300 s from `start`; transport failures and refusals (status 0) are retried five times in a
// row. Each poll is a job of its own, due 2 s after the last one answered, so the waiting holds
// no worker.
struct DevicePoll {
  Instant start;
  int failures = 0;
};
inline constexpr auto kPollEvery = std::chrono::seconds(2);
// What a poll's answer at `now` does: ends the sign-in (signed in, or failed with its words),
// or leaves it to the next poll (nothing).
std::optional<Msg::Apply> device_poll_answered(DevicePoll& poll, PollAnswer answer, Instant now);

// The terminal client's stored session is kept as it is (no exchange) when it belongs to this
// service and either says it signed out or holds a token of this account.
bool tui_session_current(const std::optional<session::StoredSession>& tui, std::string_view user_id);

// How the sign-in state was found at start-up.
enum class StartSession : std::uint8_t { Restore, Import };
// Restore the stored desktop session when it is usable (a token, this service's origin);
// otherwise take over the terminal client's session.
StartSession start_session(const std::optional<session::StoredSession>& stored);

// Text of 48 lowercase hexadecimal digits from 24 bytes of the operating system's random
// source. Fails with a French text when that source fails: a guessable code is never made.
om::Result<std::string, std::string> random_code();
// The same over a given source (true when it filled the buffer).
om::Result<std::string, std::string> random_code_from(
    const std::function<bool(unsigned char*, std::size_t)>& fill);
// Fills the buffer from the operating system's random source; false when it fails.
bool os_random(void* out, std::size_t n);
inline constexpr const char* kRandomFailed = "Source aléatoire du système indisponible";

}  // namespace app
