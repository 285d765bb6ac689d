// Sign-in and the account: the device code, the password, the session and the server's settings.
#include "service/api.hpp"
#include "service/api/internal.hpp"

#include <algorithm>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace api {

namespace {

// A prepared request made straight on the agent: no Accept and no token.
http::Request bare(std::string_view method, std::string url) {
  // Sets no cancel flag either, so unlike a GET from request(), a poll built here is not tied to
  // the cancelling of the work that asked for it.
  http::Request r;
  r.method = std::string(method);
  r.url = std::move(url);
  return r;
}

}  // namespace

// --- Sign-in and account --------------------------------------------------------------------

ApiResult<models::User> Api::me() const {
  // An error passes through with its status, so a 401 from the service reaches the caller as 401,
  // while an unreadable reply carries status 0.
  auto v = call("GET", "/api/auth/me");
  if (!v.ok()) return om::err(std::move(v.error()));
  // take gives null for a missing member, so the one object check below covers a missing, null or
  // wrongly typed user.
  Json user = take(v.value(), "user");
  // Only the service's 401 ends a session; a reply without the user is merely unreadable.
  if (!user.is_object()) return om::err(ApiError{kUnexpected, 0});
  return read_quiet<models::User>(std::move(user));
}

ApiResult<om::Unit> Api::register_device_code(std::string_view code) const {
  http::Request r = bare("POST", platform::service_origin() + "/api/auth/device-code");
  r.json(Json{{"code", std::string(code)}});
  // Success means only that no error came back: unit drops the value, and even a blank body
  // counts.
  return unit(finish(send(r)));
}

// Three outcomes: a SignIn once the reply holds a token, an empty optional while there is nothing
// to decide yet, and an error when the request failed or was refused.
ApiResult<std::optional<Api::SignIn>> Api::poll_device_code(std::string_view code) const {
  http::Request r =
      bare("GET", platform::service_origin() + "/api/auth/token/poll?code=" + encode(code));
  auto v = finish(send(r));
  if (!v.ok()) return om::err(std::move(v.error()));
  const Json& reply = v.value();
  // A blank body comes out of finish as null and lands here, so it reads as still waiting, not as
  // a failure.
  if (!reply.is_object()) return std::optional<SignIn>{};
  // The token is looked for before "pending", so a reply holding both signs in.
  if (auto t = reply.find("token"); t != reply.end() && t->is_string()) {
    auto signed_in = token_and_user(reply);
    if (!signed_in.ok()) return om::err(std::move(signed_in.error()));
    return std::optional<SignIn>(std::move(signed_in).value());
  }
  // Only an explicit false refuses. {"pending": true} or a reply without the member keeps the
  // caller polling; {"pending": false, "message": "x"} ends with the error "x", under status 0.
  if (auto p = reply.find("pending"); p != reply.end() && p->is_boolean() && !p->get<bool>()) {
    auto m = reply.find("message");
    return om::err(ApiError{m != reply.end() && m->is_string() ? m->get<std::string>()
                                                               : std::string("Connexion refusée"),
                            0});
  }
  return std::optional<SignIn>{};
}

ApiResult<Api::SignIn> Api::login_password(std::string_view identifier,
                                           std::string_view password) const {
  http::Request r = bare("POST", platform::service_origin() + "/api/auth/token");
  r.set_header("Accept", "application/json");
  // The same text goes under both keys, whether or not it is an e-mail address.
  r.json(Json{{"email", std::string(identifier)},
              {"identifier", std::string(identifier)},
              {"password", std::string(password)}});
  auto v = finish(send(r));
  if (!v.ok()) {
    // Status 500 is taken as an account without a password: the service's own message is replaced,
    // and every other error passes unchanged.
    if (v.error().status == 500)
      return om::err(ApiError{
          "Ce compte n'a pas de mot de passe : utilise « Se connecter avec OM'ID »", 500});
    return om::err(std::move(v.error()));
  }
  // A reply without a string token is an error, but a missing or unreadable user only leaves a
  // default one.
  return token_and_user(v.value());
}

ApiResult<std::string> Api::exchange_token() const {
  // The new token is only returned: requests keep using the held one until set_token is called.
  auto v = call("POST", "/api/auth/token/exchange");
  if (!v.ok()) return om::err(std::move(v.error()));
  Json t = take(v.value(), "token");
  if (!t.is_string()) return om::err(ApiError{kUnexpected, 0});
  return t.get<std::string>();
}

ApiResult<om::Unit> Api::save_session(Json session) const {
  return unit(call("PUT", "/api/settings", Json{{"session", std::move(session)}}));
}

ApiResult<models::SubsonicAccess> Api::subsonic_access() const {
  return get<models::SubsonicAccess>("/api/subsonic");
}

ApiResult<models::SubsonicAccess> Api::subsonic_enable() const {
  auto v = call("POST", "/api/subsonic/enable");
  if (!v.ok()) return om::err(std::move(v.error()));
  return read_quiet<models::SubsonicAccess>(std::move(v).value());
}

ApiResult<models::ServerSettings> Api::settings() const {
  return get<models::ServerSettings>("/api/settings");
}

}  // namespace api
