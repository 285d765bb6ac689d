// The settings page's actions: the account data it loads, the concert alerts, transparent
// mode, the custom theme, the account switches, the local switches, the cache and the
// Subsonic credentials. Every account setting goes through the one settings writer.
#include <cmath>
#include <limits>
#include <system_error>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "desktop/images.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "theme/custom.hpp"

namespace app {

namespace {

// The concert reply's location member, when the reply is an object that has one.
std::optional<api::Json> location_of(const api::Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find("location");
  if (it == reply.end()) return std::nullopt;
  return *it;
}

// The radius field read as a signed decimal integer; 100 when it is not one.
std::int64_t radius_of(std::string_view text) {
  // The sign comes off first, because parse_u64 yields an unsigned magnitude that is negated
  // further down: "-12" becomes the flag plus 12, then -12.
  std::string_view t = text;
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  const auto n = textutil::parse_u64(t);
  if (!n || t.empty()) return 100;
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) return *n <= max ? static_cast<std::int64_t>(*n) : 100;
  if (*n <= max) return -static_cast<std::int64_t>(*n);
  // The lowest int64 has a magnitude one above the highest, so it cannot be cast and then negated;
  // it is returned directly. A larger magnitude falls back to 100.
  return *n == max + 1 ? std::numeric_limits<std::int64_t>::min() : 100;
}

// An absent colour becomes an explicit JSON null, so its key is still sent.
api::Json glass_colour_json(const std::optional<om::Color>& c) {
  return c ? api::Json(theme::hex(*c)) : api::Json(nullptr);
}

}  // namespace

// The flag is set before the request leaves, so later calls return at once, and a failed reply
// does not clear it. A signed-out call returns before setting it, which leaves the load open for
// after sign-in.
void App::load_concerts() {
  if (settings_page.concerts_loaded || !login.user) return;
  settings_page.concerts_loaded = true;
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("GET", "/api/concerts"); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r) return;  // silent: the card stays hidden
        const api::Json& v = r.value();
        const auto conf = v.is_object() ? v.find("configured") : v.end();
        // The type test precedes get<bool>, which throws on a value that is not a boolean; a
        // "configured" of 1 or "true" therefore counts as no.
        app.settings_page.concerts_configured = v.is_object() && conf != v.end() && conf->is_boolean() && conf->get<bool>();
        library::Concerts::place(app.account_settings.concerts, location_of(v));
      });
}

// Puts the location on its own path rather than through save_setting, and takes the saved location
// from the reply. An unreadable radius goes out as 100. On failure the form's fields are left
// alone.
void App::save_concerts() {
  api::Json body{{"city", std::string(textutil::trim_white_space(account_settings.concerts.city))},
                 {"country", account_settings.concerts.country},
                 {"radiusKm", radius_of(account_settings.concerts.radius_text)}};
  run<api::ApiResult<api::Json>>(
      [body = std::move(body)](const Handles& h) { return h.api->call("PUT", "/api/concerts/location", body); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r) {
          app.toast_error(r.error().message);
          return;
        }
        library::Concerts::place(app.account_settings.concerts, location_of(r.value()));
        // The message follows saved_city as it stands after place: a city there is named, none
        // means the alerts are off.
        app.toast(app.account_settings.concerts.saved_city
                      ? applog::fill("Concerts autour de {} : c'est noté", {*app.account_settings.concerts.saved_city})
                      : std::string("Alertes concerts désactivées"));
      });
}

void App::set_glass(bool on) {
  appearance.glass.on = on;
  refresh_palette();
  save_setting(api::Json{{"glass", on}});
}

void App::set_glass_source(std::string source) {
  // The JSON copies source before the move below; the other order could send a moved-from string.
  save_setting(api::Json{{"glassSource", source}});
  appearance.glass.source = std::move(source);
}

// Changes the local look alone: unlike set_glass and set_glass_source, it sends nothing to the
// account.
void App::preset_glass(std::string source) {
  appearance.glass.on = true;
  appearance.glass.source = std::move(source);
  refresh_palette();
}

void App::set_glass_colour(om::Color c) {
  appearance.glass.color = c;
  save_setting(api::Json{{"glassColor", theme::hex(c)}});
}

// Marks the change pending and leaves the sending to commit_glass. An unchanged motion returns
// early, so a slider at rest does not raise the flag again after a commit.
void App::drag_glass_motion(float motion) {
  if (motion == appearance.glass.motion) return;
  appearance.glass.motion = motion;
  appearance.glass.pending = true;
}

void App::edit_glass_colour(om::Color c) {
  appearance.glass.color = c;
  appearance.glass.pending = true;
}

// Sends intensity and colour together, whichever of them was edited. JSON has no number for NaN or
// infinity, so such a motion goes out as null.
void App::commit_glass() {
  appearance.glass.pending = false;
  save_setting(api::Json{{"glassIntensity", std::isfinite(appearance.glass.motion) ? api::Json(appearance.glass.motion) : api::Json(nullptr)},
                         {"glassColor", glass_colour_json(appearance.glass.color)}});
}

// The colours are kept in appearance and sent to the account, while prefs receive just the name
// "custom". The palette is refreshed once both appearance fields are set, and obj is moved last
// because it was copied above.
void App::apply_custom_theme(const std::array<om::Color, 4>& colours) {
  api::Json obj = theme::custom_object(colours);
  appearance.custom_colours = obj;
  appearance.theme = "custom";
  prefs.theme = appearance.theme;
  prefs.save();
  refresh_palette();
  save_setting(api::Json{{"theme", "custom"}, {"customTheme", std::move(obj)}});
  toast("Thème personnalisé appliqué");
}

// The switch flips before the service answers and stays flipped if the request fails;
// send_settings then reports the failure in a toast.
void App::set_discoverable(bool on) {
  account_settings.discoverable = on;
  save_setting(api::Json{{"discoverable", on}});
}

void App::set_share_likes(bool on) {
  account_settings.share_likes = on;
  save_setting(api::Json{{"shareLikesWithFriends", on}});
}

void App::set_normalize(bool on) {
  prefs.normalize = on;
  save_setting(api::Json{{"normalize", on}});
}

// Kept in the local preferences alone: no account key is sent.
void App::set_mini_player_pref(bool on) {
  prefs.mini_player = on;
  prefs.save();
}

void App::set_pinned_only(bool on) {
  prefs.pinned_only = on;
  save_setting(api::Json{{"pinnedOnly", on}});
  prefs.save();
  toast(on ? "Mode artistes épinglés activé" : "Mode artistes épinglés désactivé");
}

void App::set_discord_presence(bool on) {
  prefs.discord_presence = on;
  if (!on) {
    // The presence is cleared while presence_tx still exists; only then is it dropped.
    desktop.clear_presence();
    desktop.presence_tx.reset();
  } else if (!session::screenshot_mode()) {
    desktop.presence_tx = integrations::Discord::start();
    // Forgets what the previous connection last showed, so the new one starts without that record.
    // In screenshot mode the choice is saved but no connection is started.
    desktop.last_presence.reset();
  }
  prefs.save();
}

void App::set_autoplay(bool on) {
  prefs.autoplay = on;
  prefs.save();
}

void App::clear_cache() {
  // Only the cache's own files go: a link or a file of the user's in its folder stays, and a
  // cache folder reached through a link is not emptied at all.
  struct Outcome {
    std::size_t failed = 0;
  };
  run<Outcome>(
      [](const Handles&) {
        Outcome out;
        out.failed = images::empty_disk_cache();
        return out;
      },
      [](App& app, Outcome out) {
        // The count of entries left behind picks the toast: 0 is a full success, 1 has its own
        // singular sentence, and 3 is filled into the plural one.
        if (out.failed == 0) {
          app.toast("Cache vidé");
          return;
        }
        applog::warn(kLogTarget, applog::fill("Cache : {} élément(s) non supprimé(s)", {std::to_string(out.failed)}));
        app.toast(out.failed == 1 ? "Cache vidé en partie : un fichier n'a pas pu être supprimé"
                                  : applog::fill("Cache vidé en partie : {} fichiers n'ont pas pu être supprimés",
                                                 {std::to_string(out.failed)}));
      },
      true);
}

void App::subsonic_toggle(bool enable) {
  // A failure keeps the credentials last known and says why: they may well still work.
  run<api::ApiResult<models::SubsonicAccess>>(
      [enable](const Handles& h) -> api::ApiResult<models::SubsonicAccess> {
        if (enable) return h.api->subsonic_enable();
        auto r = h.api->call("POST", "/api/subsonic/disable");
        // The two calls have different result types, so the error is moved into a new result.
        if (!r) return om::err(std::move(r.error()));
        // Disabling yields empty credentials, so both directions share the handler below and a
        // success simply replaces what was shown.
        return models::SubsonicAccess{};
      },
      [](App& app, api::ApiResult<models::SubsonicAccess> r) {
        if (!r) {
          app.toast_error(r.error().message);
          return;
        }
        app.account_settings.subsonic = Loadable<models::SubsonicAccess>::ready(std::move(r.value()));
      });
}

}  // namespace app
