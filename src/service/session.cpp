#include "service/session.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/strictjson.hpp"
#include "service/api.hpp"

namespace session {
namespace {

using json = nlohmann::ordered_json;
constexpr const char* kTarget = "onmira_tavrel::session";
constexpr long long kI64Min = std::numeric_limits<long long>::min();
constexpr long long kI64Max = std::numeric_limits<long long>::max();

using strictjson::Decoder;

// Ranges the players of these values apply; a stored value beyond them is bounded at load.
constexpr float kLength = 16384;  // window and sidebar sizes, in points
constexpr long long kU32Max = 4294967295LL;

void decode_alarm(Decoder& parent, session::Alarm& a) {
  // The record may also come as an array of its fields in order, trailing ones left out.
  static constexpr const char* kOrder[] = {"enabled", "time", "days", "source", "ramp_min"};
  parent.take("alarm", a, [&](std::string_view text) -> std::optional<session::Alarm> {
    auto m = strictjson::record(text, kOrder);
    if (!m) return std::nullopt;
    session::Alarm out = a;
    Decoder d(*m, parent.flaws(), "alarm.");
    d.b("enabled", out.enabled);
    d.s("time", out.time);
    d.field("days", out.days, [](const json& x) -> std::optional<std::vector<std::uint8_t>> {
      if (!x.is_array()) return std::nullopt;
      std::vector<std::uint8_t> days;
      for (auto& e : x) {
        auto n = strictjson::as_int(e, 0, 255);
        if (!n) return std::nullopt;
        days.push_back(static_cast<std::uint8_t>(*n));
      }
      return days;
    });
    d.s("source", out.source);
    d.i("ramp_min", out.ramp_min, 0, kU32Max);
    return out;
  });
}

}  // namespace

bool screenshot_mode() { return std::getenv("OM_DEBUG_SHOT") != nullptr; }

ListSorts::ListSorts(std::initializer_list<Entry> entries) {
  for (const auto& [key, sort] : entries) (*this)[key] = sort;
}

const ListSorts::Sort* ListSorts::find(const std::string& key) const {
  auto it = at_.find(key);
  return it == at_.end() ? nullptr : &entries_[it->second].second;
}

const ListSorts::Sort& ListSorts::at(const std::string& key) const {
  if (const Sort* s = find(key)) return *s;
  throw std::out_of_range("list sort");
}

ListSorts::Sort& ListSorts::operator[](const std::string& key) {
  auto it = at_.find(key);
  if (it == at_.end()) {
    at_.emplace(key, entries_.size());
    entries_.emplace_back(key, Sort{});
    return entries_.back().second;
  }
  // A choice made again is the newest.
  const std::size_t i = it->second;
  if (i + 1 != entries_.size()) {
    std::rotate(entries_.begin() + static_cast<std::ptrdiff_t>(i), entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                entries_.end());
    index_from(i);
  }
  return entries_.back().second;
}

void ListSorts::erase(const std::string& key) {
  auto it = at_.find(key);
  if (it == at_.end()) return;
  const std::size_t i = it->second;
  at_.erase(it);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  index_from(i);
}

void ListSorts::index_from(std::size_t i) {
  for (; i < entries_.size(); ++i) at_[entries_[i].first] = i;
}

PrefsRead read_prefs(std::string_view bytes) {
  PrefsRead r;
  auto m = strictjson::members(bytes);
  if (!m) {
    r.flaws.push_back("fin du fichier");
    return r;
  }
  Prefs& p = r.prefs;
  Decoder d(*m, r.flaws);
  d.f("volume", p.volume, 0, 1);
  d.b("close_to_tray", p.close_to_tray);
  d.b("discord_presence", p.discord_presence);
  d.b("low_quality", p.low_quality);
  d.b("lyrics_translation", p.lyrics_translation);
  d.b("karaoke", p.karaoke);
  d.b("fs_compact", p.fs_compact);
  d.b("fs_swap", p.fs_swap);
  d.b("fs_screen", p.fs_screen);
  d.b("fs_viz", p.fs_viz);
  d.b("autoplay", p.autoplay);
  d.b("send_crash_reports", p.send_crash_reports);
  d.f("window_width", p.window_width, 1, kLength);
  d.f("window_height", p.window_height, 1, kLength);
  d.b("maximized", p.maximized);
  d.s("theme", p.theme);
  d.field("accent", p.accent, [](const json& v) -> std::optional<std::optional<std::string>> {
    if (v.is_null()) return std::optional<std::string>();
    if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
    return std::nullopt;
  });
  d.b("eq_enabled", p.eq_enabled);
  bool gains_bounded = false;
  d.field("eq_gains", p.eq_gains, [&](const json& v) -> std::optional<std::vector<float>> {
    if (!v.is_array() || v.size() != 5) return std::nullopt;
    std::vector<float> out;
    for (auto& e : v) {
      auto g = Decoder::bounded_float(e, -12, 12, gains_bounded);
      if (!g) return std::nullopt;
      out.push_back(*g);
    }
    return out;
  });
  if (gains_bounded) d.flaw("eq_gains");
  d.b("normalize", p.normalize);
  d.b("crossfade", p.crossfade);
  d.f("crossfade_duration", p.crossfade_duration, 1, 12);
  d.b("pinned_only", p.pinned_only);
  d.f("sidebar_width", p.sidebar_width, 0, kLength);
  d.b("sidebar_collapsed", p.sidebar_collapsed);
  d.b("tray_notice_shown", p.tray_notice_shown);
  d.b("mini_player", p.mini_player);
  d.field("recap_hidden", p.recap_hidden, [](const json& v) -> std::optional<std::vector<std::int64_t>> {
    if (!v.is_array()) return std::nullopt;
    std::vector<std::int64_t> out;
    for (auto& e : v) {
      auto n = strictjson::as_int(e, kI64Min, kI64Max);
      if (!n) return std::nullopt;
      out.push_back(*n);
    }
    return out;
  });
  d.f("music_speed", p.music_speed, 0.2f, 2.0f);
  d.i("bass_boost", p.bass_boost, 0, 4);
  d.field("repair_snooze", p.repair_snooze,
          [](const json& v) -> std::optional<std::map<std::string, std::int64_t>> {
            if (!v.is_object()) return std::nullopt;
            std::map<std::string, std::int64_t> out;
            for (auto& [k, e] : v.items()) {
              auto n = strictjson::as_int(e, kI64Min, kI64Max);
              if (!n) return std::nullopt;
              out[k] = *n;
            }
            return out;
          });
  d.b("sleep_fade", p.sleep_fade);
  d.b("sleep_skip_podcasts", p.sleep_skip_podcasts);
  d.s("sleep_clock", p.sleep_clock);
  d.i("sleep_count", p.sleep_count, 0, kU32Max);
  decode_alarm(d, p.alarm);
  d.b("auto_update", p.auto_update);
  d.s("last_version", p.last_version);
  // In the file's order, which is the order the choices were made in.
  d.field("list_sorts", p.list_sorts, [](const json& v) -> std::optional<ListSorts> {
    if (!v.is_object()) return std::nullopt;
    ListSorts out;
    for (auto& [k, e] : v.items()) {
      if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_boolean()) return std::nullopt;
      out[k] = {e[0].get<std::string>(), e[1].get<bool>()};
    }
    return out;
  });
  return r;
}

namespace {

// The list sorts from the `skip`-th oldest on, in the order they were chosen. The members are
// appended: the ordered object's own insertion searches every key before it.
json list_sorts_value(const ListSorts& sorts, std::size_t skip) {
  json o = json::object();
  const auto& entries = sorts.oldest_first();
  for (std::size_t i = skip; i < entries.size(); ++i) {
    const auto& [key, sort] = entries[i];
    strictjson::append_member(o, key, json::array({sort.first, sort.second}));
  }
  return o;
}

// What one list sort adds to the pretty file, its separator included:
//     "key": [\n      "mode",\n      true\n    ],\n
std::size_t list_sort_bytes(const ListSorts::Entry& e) {
  return 30 + strictjson::dump_compact(json(e.first)).size() + strictjson::dump_compact(json(e.second.first)).size() +
         (e.second.second ? 4 : 5);
}

json prefs_value(const Prefs& p) {
  auto F = strictjson::from_float;
  json o = json::object();
  o["volume"] = F(p.volume);
  o["close_to_tray"] = p.close_to_tray;
  o["discord_presence"] = p.discord_presence;
  o["low_quality"] = p.low_quality;
  o["lyrics_translation"] = p.lyrics_translation;
  o["karaoke"] = p.karaoke;
  o["fs_compact"] = p.fs_compact;
  o["fs_swap"] = p.fs_swap;
  o["fs_screen"] = p.fs_screen;
  o["fs_viz"] = p.fs_viz;
  o["autoplay"] = p.autoplay;
  o["send_crash_reports"] = p.send_crash_reports;
  o["window_width"] = F(p.window_width);
  o["window_height"] = F(p.window_height);
  o["maximized"] = p.maximized;
  o["theme"] = p.theme;
  o["accent"] = p.accent ? json(*p.accent) : json(nullptr);
  o["eq_enabled"] = p.eq_enabled;
  json gains = json::array();
  for (float g : p.eq_gains) gains.push_back(F(g));
  o["eq_gains"] = gains;
  o["normalize"] = p.normalize;
  o["crossfade"] = p.crossfade;
  o["crossfade_duration"] = F(p.crossfade_duration);
  o["pinned_only"] = p.pinned_only;
  o["sidebar_width"] = F(p.sidebar_width);
  o["sidebar_collapsed"] = p.sidebar_collapsed;
  o["tray_notice_shown"] = p.tray_notice_shown;
  o["mini_player"] = p.mini_player;
  o["recap_hidden"] = json::array();
  for (auto y : p.recap_hidden) o["recap_hidden"].push_back(y);
  o["music_speed"] = F(p.music_speed);
  o["bass_boost"] = p.bass_boost;
  json snoozes = json::object();
  for (auto& [k, v] : p.repair_snooze) strictjson::append_member(snoozes, k, v);  // a map: each key once
  o["repair_snooze"] = std::move(snoozes);
  o["sleep_fade"] = p.sleep_fade;
  o["sleep_skip_podcasts"] = p.sleep_skip_podcasts;
  o["sleep_clock"] = p.sleep_clock;
  o["sleep_count"] = p.sleep_count;
  json alarm = json::object();
  alarm["enabled"] = p.alarm.enabled;
  alarm["time"] = p.alarm.time;
  alarm["days"] = json::array();
  for (auto d : p.alarm.days) alarm["days"].push_back(d);
  alarm["source"] = p.alarm.source;
  alarm["ramp_min"] = p.alarm.ramp_min;
  o["alarm"] = alarm;
  o["auto_update"] = p.auto_update;
  o["last_version"] = p.last_version;
  o["list_sorts"] = list_sorts_value(p.list_sorts, 0);
  return o;
}

}  // namespace

std::string encode_prefs(const Prefs& p) { return strictjson::dump_pretty(prefs_value(p)); }

PrefsText encode_prefs_within(const Prefs& p, std::size_t cap) {
  json o = prefs_value(p);
  PrefsText out;
  std::string text = strictjson::dump_pretty(o);
  const auto& entries = p.list_sorts.oldest_first();
  // Each round leaves out the oldest sorts whose bytes make up the excess; a second round is
  // only for the braces of a list left empty.
  while (text.size() > cap && out.dropped < entries.size()) {
    std::size_t excess = text.size() - cap;
    while (out.dropped < entries.size()) {
      const std::size_t n = list_sort_bytes(entries[out.dropped++]);
      if (n >= excess) break;
      excess -= n;
    }
    o["list_sorts"] = list_sorts_value(p.list_sorts, out.dropped);
    text = strictjson::dump_pretty(o);
  }
  if (text.size() <= cap) out.text = std::move(text);
  return out;
}

std::string prefs_path() { return platform::join(platform::config_dir(), "desktop.json"); }

Prefs Prefs::load() {
  std::string path = prefs_path();
  Prefs p;
  // A file that is there but cannot be read gives the defaults, and no save of this run
  // replaces it (the user hears of it once signed in).
  if (const auto bytes = stored::read(path).bytes) {
    PrefsRead r = read_prefs(*bytes);
    p = std::move(r.prefs);
    // What could not be read is still the user's: a copy outlives the next save.
    auto f = r.flaws.empty() ? std::nullopt : stored::flawed(path, *bytes, r.flaws, !screenshot_mode());
    if (f) {
      applog::warn(kTarget, applog::fill("Préférences en partie illisibles ({}) : défauts ou bornes pour celles-ci, "
                                         "le reste est gardé ; copie : {}",
                                         {f->names, f->copy.value_or("aucune")}));
    }
  }
  if (screenshot_mode()) {
    if (const char* w = std::getenv("OM_DEBUG_SIDEBAR")) {
      char* end = nullptr;
      float v = std::strtof(w, &end);
      if (*w && end && *end == 0) p.sidebar_width = v;
    }
  }
  return p;
}

void Prefs::save() const {
  // The file could not be read: these are the defaults, not the user's settings.
  if (screenshot_mode() || stored::held(prefs_path())) return;
  // Saves follow every change: one line when saving starts failing, not one per change.
  static bool failing = false;
  // What the file may hold is what load reads back: more would lose every setting at the next
  // start.
  static std::size_t told_dropped = 0;
  static bool told_full = false;
  PrefsText t = encode_prefs_within(*this, stored::kSettingsCap);
  if (!t.text) {
    if (!told_full) {
      told_full = true;
      applog::warn(kTarget, "Préférences non enregistrées : elles dépassent 4 Mo même sans les tris des listes, "
                            "desktop.json reste tel quel");
    }
    return;
  }
  told_full = false;
  if (t.dropped > told_dropped) {
    told_dropped = t.dropped;
    applog::warn(kTarget, applog::fill("Préférences : les {} tris de listes les plus anciens dépassent les 4 Mo de "
                                       "desktop.json et ne sont pas enregistrés",
                                       {std::to_string(t.dropped)}));
  }
  if (platform::write_atomic(prefs_path(), *t.text)) {
    failing = false;
  } else if (!failing) {
    failing = true;
    applog::warn(kTarget, applog::fill("Préférences non enregistrées : {}", {stored::reason(errno)}));
  }
}

std::optional<StoredSession> read_sealed(const std::string& path) {
  auto bytes = stored::read(path).bytes;
  if (!bytes) return std::nullopt;
  return decode_sealed(*bytes);
}

std::optional<StoredSession> decode_sealed(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 65536) return std::nullopt;
  // A stored sign-in is all or nothing: any flaw rejects it, and so does broken JSON in a key
  // the reader skips.
  if (!strictjson::parse(bytes)) return std::nullopt;
  auto m = strictjson::members(bytes);
  if (!m) return std::nullopt;
  StoredSession s;
  std::vector<std::string> flaws;
  Decoder d(*m, flaws);
  d.s("origin", s.origin);
  d.s("token", s.token);
  d.s("userId", s.userId);
  d.s("username", s.username);
  d.b("loggedOut", s.loggedOut);
  if (!flaws.empty()) return std::nullopt;
  return s;
}

std::string encode_sealed(const StoredSession& s) {
  json o = json::object();
  o["origin"] = s.origin;
  o["token"] = s.token;
  o["userId"] = s.userId;
  o["username"] = s.username;
  if (s.loggedOut) o["loggedOut"] = true;
  return strictjson::dump_compact(o);
}

bool write_sealed(const std::string& path, const StoredSession& s, const std::string&) {
  return platform::write_atomic(path, platform::protect(encode_sealed(s)));
}

std::string desktop_session_path() {
  return platform::join(platform::config_dir(), "desktop-session.dat");
}
std::string tui_session_path() { return platform::join(platform::config_dir(), "tui-session.dat"); }

void save(const std::string& token, const std::string& user_id, const std::string& username) {
  StoredSession s{platform::service_origin(), token, user_id, username, false};
  if (!write_sealed(desktop_session_path(), s, "Onmira")) applog::warn(kTarget, "Session non enregistrée");
}

void forget() {
  const std::string dir = platform::config_dir();
  constexpr std::string_view kName = "desktop-session.dat";
  if (platform::remove_own(dir, kName) || errno == ENOENT) return;
  const int why = errno;
  const std::string path = platform::join(dir, kName);
  StoredSession gone{platform::service_origin(), "", "", "", true};
  if (why == stored::kNotAFile && write_sealed(path, gone, "Onmira")) return;
  applog::warn(kTarget, applog::fill("Session enregistrée non effacée : {}", {stored::reason(errno ? errno : why)}));
}

namespace {
// A token no request can carry (CR, LF or NUL in it) is no session: every call would be refused
// before it left, and the client would sit signed in with nothing loading.
bool sendable(const StoredSession& s) {
  return !s.token.empty() && api::http::header_safe(s.token) && s.origin == platform::service_origin();
}
}  // namespace

bool usable_for_restore(const StoredSession& s) { return sendable(s); }
bool usable_for_import(const StoredSession& s) { return sendable(s) && !s.loggedOut; }

}  // namespace session
