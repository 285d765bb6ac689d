// The account page's lists read from the service: login sessions with a readable device and
// activity line, webhooks with their events and last delivery, and the offered installers.
#include <cmath>
#include <cstdio>
#include <limits>

#include "service/account.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"

namespace account {

namespace {

constexpr const char* kDot = " \u00B7 ";

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The pointer leads into `v` and lasts as long as `v` is neither changed nor destroyed. A key
// holding JSON null gives a non-null pointer, so callers still test the type.
const api::Json* member(const api::Json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

// A missing key, a null and a value of another type read the same as an empty string, which lets
// the parsers below test just for emptiness.
std::string text_of(const api::Json& v, const char* key) {
  const api::Json* m = member(v, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

bool bool_of(const api::Json& v, const char* key, bool fallback) {
  const api::Json* m = member(v, key);
  return m && m->is_boolean() ? m->get<bool>() : fallback;
}

// Absent when the key is missing or when to_ms cannot read its value.
std::optional<std::int64_t> time_of(const api::Json& v, const char* key) {
  const api::Json* m = member(v, key);
  return m ? to_ms(*m) : std::nullopt;
}

// An event name with no French label is shown as the service sent it.
std::string event_label(const std::string& name) {
  if (name == "track.started") return "Titre lancé";
  if (name == "track.liked") return "Titre liké";
  return name;
}

}  // namespace

// Floats, strings, null and the rest give 0, and so does an unsigned number past the signed range:
// 9223372036854775808 becomes 0 rather than a negative count.
std::int64_t int_or_zero(const api::Json& v) {
  // Unsigned first: an unsigned number is an integer too, and one past the signed range would wrap.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return 0;
}

// A discarded value (failed parse) has no JSON text, so it gives an empty string. Invalid UTF-8 is
// replaced, since the default handler would throw.
std::string compact(const api::Json& v) {
  if (v.is_discarded()) return {};
  return v.dump(-1, ' ', false, api::Json::error_handler_t::replace);
}

// Returns the label and whether the device is mobile. The service's own apps are recognised first,
// in lower case; other agents are matched with their case kept. An agent holding "Windows",
// "Chrome/", "Safari/" and "Edg/" gives "Edge · Windows", not mobile.
std::pair<std::string, bool> device_label(std::string_view ua) {
  const std::string low = textutil::lower(ua);
  if (contains(low, "okhttp") || contains(low, "onmira android") || contains(low, "on-mira android") ||
      contains(low, "on'mira android"))
    return {"Application Android", true};
  if (contains(low, "onmira-tavrel") || contains(low, "onmira_tavrel"))
    return {std::string("Onmira Tavrel") + kDot + (contains(ua, "Linux") ? "Linux" : "Windows"), false};
  // The first match wins, so the order matters: Android agents also say "Linux" and iPhone agents
  // also say "Mac OS X", and the narrower names must come before those.
  static const std::pair<const char*, const char*> kSystems[] = {
      {"Windows", "Windows"}, {"Android", "Android"}, {"iPhone", "iOS"},     {"iPad", "iOS"},
      {"Mac OS X", "macOS"},  {"Macintosh", "macOS"}, {"CrOS", "ChromeOS"}, {"Linux", "Linux"}};
  // Edge and Opera agents also contain "Chrome/" and "Safari/", and Chrome's contains "Safari/",
  // so Safari has to be tried last.
  static const std::pair<const char*, const char*> kBrowsers[] = {
      {"Edg/", "Edge"}, {"OPR/", "Opera"}, {"Firefox/", "Firefox"}, {"Chrome/", "Chrome"}, {"Safari/", "Safari"}};
  std::string system;
  for (const auto& [needle, name] : kSystems)
    if (contains(ua, needle)) {
      system = name;
      break;
    }
  std::string browser;
  for (const auto& [needle, name] : kBrowsers)
    if (contains(ua, needle)) {
      browser = name;
      break;
    }
  // The native clients speak through libcurl, whose own user agent begins with "curl".
  if (browser.empty()) browser = ua.size() > 3 && ua.substr(0, 4) == "curl" ? "Onmira Tavrel" : "Navigateur";
  const bool mobile = contains(ua, "Mobile") || contains(ua, "Android") || contains(ua, "iPhone");
  return {system.empty() ? browser : browser + kDot + system, mobile};
}

// Keeps the reply's order and skips entries without a string sid. A reply that is not an array
// gives an empty list, not an error.
std::vector<AuthSession> parse_sessions(const api::Json& reply,
                                        const std::function<std::string(std::int64_t)>& relative) {
  std::vector<AuthSession> out;
  if (!reply.is_array()) return out;
  for (const api::Json& e : reply) {
    const api::Json* sid = member(e, "sid");
    if (!sid || !sid->is_string()) continue;
    AuthSession s;
    s.sid = sid->get<std::string>();
    const api::Json* dev = member(e, "device");
    // A missing device becomes a null value, so the lookups below need no pointer test and fall to
    // their "unknown" wording.
    const api::Json device = dev ? *dev : api::Json();
    const std::string ua = text_of(device, "ua");
    if (!ua.empty()) {
      std::tie(s.label, s.mobile) = device_label(ua);
    } else {
      s.label = "Appareil inconnu";
    }
    if (!device.is_object()) {
      s.detail = "Activité inconnue";
    } else {
      const auto seen = time_of(device, "lastSeenAt");
      s.detail = seen ? "Actif " + relative(*seen) : "Activité inconnue";
      // The detail grows from left to right as activity, sign-in date, address; a part the service
      // left out takes its separator with it.
      if (const auto created = time_of(device, "createdAt")) s.detail += std::string(kDot) + "connecté le " + fr_date(*created);
      const std::string ip = text_of(device, "ip");
      if (!ip.empty()) s.detail += kDot + ip;
    }
    s.current = bool_of(e, "current", false);
    out.push_back(std::move(s));
  }
  return out;
}

// An entry needs just an id to be listed. A missing or mistyped field falls back to its default,
// and a reply without a "hooks" array gives an empty list.
std::vector<Webhook> parse_webhooks(const api::Json& reply) {
  std::vector<Webhook> out;
  const api::Json* hooks = member(reply, "hooks");
  if (!hooks || !hooks->is_array()) return out;
  for (const api::Json& e : *hooks) {
    const api::Json* id = member(e, "id");
    if (!id) continue;
    Webhook w;
    // An id that is not a string is kept as its JSON text: 42 becomes "42".
    w.id = id->is_string() ? id->get<std::string>() : compact(*id);
    w.url = text_of(e, "url");
    // A missing "enabled" counts as on, so that a reply without the field does not show the
    // webhook as disabled.
    w.enabled = bool_of(e, "enabled", true);
    std::string labels;
    if (const api::Json* events = member(e, "events"); events && events->is_array())
      for (const api::Json& ev : *events) {
        if (!ev.is_string()) continue;
        if (!labels.empty()) labels += kDot;
        labels += event_label(ev.get<std::string>());
      }
    w.summary = labels + kDot + "clé \u2026" + text_of(e, "secretHint");
    if (!w.enabled) {
      // The disabled state comes before the last delivery: a disabled webhook shows its failure
      // count even when "lastAt" is present.
      const api::Json* f = member(e, "failures");
      w.status = applog::fill("Désactivé après {} échecs : générez une nouvelle clé pour le relancer",
                              {std::to_string(f ? int_or_zero(*f) : 0)});
    } else if (const auto at = time_of(e, "lastAt")) {
      const api::Json* st = member(e, "lastStatus");
      // Success means an integer from 200 to 299, both included: 204 passes, while 302 or a
      // missing status reads as a failed delivery.
      const bool good = st && st->is_number_integer() && st->get<std::int64_t>() >= 200 && st->get<std::int64_t>() <= 299;
      w.status = applog::fill("{} ({}) le {}", {good ? "Dernier envoi réussi" : "Dernier envoi en échec",
                                                st ? compact(*st) : std::string(), fr_datetime(*at)});
    } else {
      w.status = "Jamais déclenché";
    }
    out.push_back(std::move(w));
  }
  return out;
}

// The table's rows drive the outer loop, so the result follows their order whatever the reply's,
// with at most one download per row: the first entry that matches it.
std::vector<AppDownload> parse_downloads(const api::Json& reply) {
  struct Row {
    const char* key;
    const char* value;
    const char* group;
    const char* title;
  };
  static const Row kRows[] = {
      {"os", "windows", "Windows", "Installateur Windows"},
      {"os", "android", "Android", "Application Android (APK)"},
      {"kind", "3ds-cia", "Nintendo 3DS", "Onmira 3DS (.cia)"},
      {"kind", "3ds-3dsx", "Nintendo 3DS", "Homebrew Launcher (.3dsx)"},
  };
  std::vector<AppDownload> out;
  const api::Json* list = member(reply, "downloads");
  if (!list || !list->is_array()) return out;
  for (const Row& row : kRows) {
    for (const api::Json& e : *list) {
      if (!e.is_object() || text_of(e, row.key) != row.value) continue;
      AppDownload d;
      d.group = row.group;
      d.title = row.title;
      d.address = text_of(e, "url");
      d.file_name = text_of(e, "filename");
      const api::Json* size = member(e, "size");
      // 1048576 bytes make one unit, so a size of 5767168 gives 5.5 and shows as "5,5"; a missing
      // or non-numeric size shows as "0,0".
      const double mib = size && size->is_number() ? size->get<double>() / 1048576.0 : 0.0;
      // One decimal, ties to even (the default rounding of the C library), decimal comma.
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.1f", mib);
      std::string amount = buf;
      for (char& c : amount)
        if (c == '.') c = ',';
      d.detail = applog::fill("v{} \u00B7 {} Mo", {text_of(e, "version"), amount});
      out.push_back(std::move(d));
      break;
    }
  }
  return out;
}

}  // namespace account
