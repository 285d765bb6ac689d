#include "dj/engine/files.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <sstream>

#include "base/applog.hpp"
#include "base/files.hpp"
#include "base/siphash.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/strictjson.hpp"

namespace dj {

namespace {

using json = nlohmann::ordered_json;
constexpr const char* kLog = "onmira_tavrel::dj";
// dj-meta.json grows with the tracks played, a few hundred bytes each: room for a large library.
constexpr std::size_t kMetaCap = std::size_t{64} << 20;

// The keys of each record, in written order.
using Keys = std::span<const char* const>;
constexpr const char* kPrefKeys[] = {"deckCount", "bpmMin", "bpmMax",  "pitchRange", "keylock", "quantize", "autoGain",
                                     "vinyl",     "zoom",   "xfCurve", "phones",     "timeMode", "fx",      "keys"};
constexpr const char* kFxKeys[] = {"type", "wet", "param", "beats", "assign", "master"};
constexpr const char* kMetaKeys[] = {"v", "bpm", "anchor", "key", "gainDb", "edited", "cue", "cues", "wave", "at"};
constexpr const char* kCueKeys[] = {"t", "color"};
constexpr const char* kWaveKeys[] = {"fps", "low", "mid", "high", "peak"};

// One record given as an object (unknown keys skipped) or as an array of its values in key
// order (a missing trailing value is a missing key).
class Rec {
 public:
  Rec(const json& v, Keys keys) : v_(v), keys_(keys.begin(), keys.end()) {
    ok_shape_ = ok_ = v.is_object() || v.is_array();
  }
  bool ok() const { return ok_; }
  // The value of the key, or null when it is missing.
  const json* get(const char* key) const {
    if (!ok_shape_) return nullptr;
    if (v_.is_object()) {
      auto it = v_.find(key);
      return it == v_.end() ? nullptr : &*it;
    }
    std::size_t i = 0;
    for (const char* k : keys_) {
      if (std::string_view(k) == key) return i < v_.size() ? &v_[i] : nullptr;
      ++i;
    }
    return nullptr;
  }
  void num(const char* k, double& out) {
    if (const json* x = get(k)) {
      if (x->is_number()) out = x->get<double>();
      else ok_ = false;
    }
  }
  void boolean(const char* k, bool& out) {
    if (const json* x = get(k)) {
      if (auto b = strictjson::as_bool(*x)) out = *b;
      else ok_ = false;
    }
  }
  void str(const char* k, std::string& out) {
    if (const json* x = get(k)) {
      if (auto s = strictjson::as_string(*x)) out = *s;
      else ok_ = false;
    }
  }
  template <class T>
  void integer(const char* k, T& out) {
    if (const json* x = get(k)) {
      const long long lo = std::is_signed_v<T> ? static_cast<long long>(std::numeric_limits<T>::min()) : 0;
      const long long hi = static_cast<long long>(
          std::min<unsigned long long>(std::numeric_limits<T>::max(), std::numeric_limits<long long>::max()));
      if (auto n = strictjson::as_int(*x, lo, hi)) {
        out = static_cast<T>(*n);
      } else if (!std::is_signed_v<T> && x->is_number_unsigned()) {
        out = static_cast<T>(x->get<unsigned long long>());  // beyond the signed range
        if (static_cast<unsigned long long>(out) != x->get<unsigned long long>()) ok_ = false;
      } else {
        ok_ = false;
      }
    }
  }
  void fail() { ok_ = false; }

 private:
  const json& v_;
  std::vector<const char*> keys_;
  bool ok_shape_ = true;  // an object or an array: anything else has no keys to read
  bool ok_ = true;
};

std::optional<HotCue> read_cue(const json& v, bool& ok) {
  if (v.is_null()) return std::nullopt;
  HotCue c;
  Rec r(v, kCueKeys);
  if (!r.ok()) {
    ok = false;
    return std::nullopt;
  }
  r.num("t", c.t);
  r.str("color", c.color);
  ok = ok && r.ok();
  return c;
}

std::optional<Meta> read_meta(const json& v) {
  Meta m;
  Rec r(v, kMetaKeys);
  if (!r.ok()) return std::nullopt;
  r.integer("v", m.v);
  r.num("bpm", m.bpm);
  r.num("anchor", m.anchor);
  r.integer("key", m.key);
  r.num("gainDb", m.gain_db);
  r.boolean("edited", m.edited);
  r.num("cue", m.cue);
  if (const json* c = r.get("cues")) {
    if (!c->is_array()) return std::nullopt;
    bool ok = true;
    for (const json& e : *c) m.cues.push_back(read_cue(e, ok));
    if (!ok) return std::nullopt;
  }
  r.boolean("wave", m.wave);
  r.integer("at", m.at);
  if (!r.ok()) return std::nullopt;
  return m;
}

// A finite number for the file: JSON has no literal for the others.
json finite(double v) { return std::isfinite(v) ? json(v) : json(0.0); }
json finite32(float v) { return std::isfinite(v) ? strictjson::from_float(v) : json(0.0); }

json meta_value(const Meta& m) {
  json o = json::object();
  o["v"] = m.v;
  o["bpm"] = finite(m.bpm);
  o["anchor"] = finite(m.anchor);
  o["key"] = m.key;
  o["gainDb"] = finite(m.gain_db);
  o["edited"] = m.edited;
  o["cue"] = finite(m.cue);
  json cues = json::array();
  for (const auto& c : m.cues) {
    if (!c) {
      cues.push_back(nullptr);
      continue;
    }
    json h = json::object();
    h["t"] = finite(c->t);
    h["color"] = c->color;
    cues.push_back(std::move(h));
  }
  o["cues"] = std::move(cues);
  o["wave"] = m.wave;
  o["at"] = m.at;
  return o;
}

// Keys of each record of the DJ files: a known key given twice is an error, an unknown one is
// skipped whatever it holds (repeats included).
bool known(Keys keys, const std::string& key) {
  for (const char* k : keys)
    if (key == k) return true;
  return false;
}

std::optional<std::uint64_t> as_u64(const json& v) {
  if (!v.is_number_unsigned()) return std::nullopt;
  return v.get<std::uint64_t>();
}

bool is_null(std::string_view text) {
  auto v = strictjson::parse(text);
  return v && v->is_null();
}

// One effect unit, field by field: a missing key takes FxPref's own default, a bad value the
// unit's start setting, so that a damaged second unit stays the filter on deck 2.
FxPref read_fx(const strictjson::Members& m, int unit, std::vector<std::string>& flaws) {
  strictjson::Decoder d(m, flaws, "fx." + std::to_string(unit + 1) + ".");
  FxPref f = fx_start(unit);
  const FxPref plain;
  if (!d.has("type")) f.type = plain.type;
  if (!d.has("wet")) f.wet = plain.wet;
  if (!d.has("param")) f.param = plain.param;
  if (!d.has("beats")) f.beats = plain.beats;
  if (!d.has("assign")) f.assign = plain.assign;
  if (!d.has("master")) f.master = plain.master;
  d.s("type", f.type);
  d.f("wet", f.wet);
  d.f("param", f.param);
  d.field("beats", f.beats, as_u64);
  d.field("assign", f.assign, [](const json& v) -> std::optional<std::array<bool, 4>> {
    if (!v.is_array() || v.size() != 4) return std::nullopt;
    std::array<bool, 4> a{};
    for (std::size_t i = 0; i < 4; ++i) {
      if (!v[i].is_boolean()) return std::nullopt;
      a[i] = v[i].get<bool>();
    }
    return a;
  });
  d.b("master", f.master);
  return f;
}

void say_kept(const stored::Flawed& f, const std::string& what) {
  applog::warn(kLog, applog::fill("{} : copie gardée dans {}", {what, f.copy.value_or("(aucune)")}));
}

}  // namespace

void keep_aside(const std::string& path, const std::string& bytes, const std::string& what) {
  if (auto f = stored::flawed(path, bytes, {})) say_kept(*f, what);
}

void keep_unread(const std::string& path, const std::string& bytes, bool whole,
                 const std::vector<std::string>& flaws, std::string_view file, std::string_view lost) {
  if (whole && flaws.empty()) return;
  auto f = stored::flawed(path, bytes, flaws);
  if (!f) return;
  say_kept(*f, flaws.empty() ? applog::fill("{} illisible, {}", {file, lost})
                             : applog::fill("{} en partie illisible ({}), défauts pour ceux-ci, le reste est gardé",
                                            {file, f->names}));
}

SaveResult save_settings(const std::string& path, std::string_view bytes, std::string_view what) {
  // Unread at the start, the file still holds the user's settings: the state in memory is
  // the defaults. Said once, when the DJ mode was built (unreadable_notice).
  if (stored::held(path)) return om::Unit{};
  if (platform::write_atomic(path, bytes)) return om::Unit{};
  return om::err(applog::fill("{} non enregistrés ({})", {what, stored::reason(errno)}));
}

std::optional<std::string> unreadable_notice() {
  std::string files;
  for (const char* name : {"dj-prefs.json", "dj-meta.json", "dj-midi.json"}) {
    if (auto error = stored::news(dj_dir() + "/" + name))
      files += applog::fill("{}{} ({})", {files.empty() ? "" : ", ", name, stored::reason(*error)});
  }
  if (files.empty()) return std::nullopt;
  return applog::fill("Impossible de lire {} : le mode DJ part des valeurs par défaut et n'y enregistrera rien "
                      "pendant cette session.",
                      {files});
}

FxPref fx_start(int unit) {
  if (unit == 0) return FxPref{};
  return FxPref{"filter", 0.5f, 0.5f, 4, {false, true, false, false}, false};
}

KeyMap key_defaults() {
  static const std::pair<const char*, const char*> kKeys[] = {
      {"KeyZ", "a.cue"},           {"KeyX", "a.play"},          {"KeyC", "a.sync"},
      {"KeyA", "a.bend.down"},     {"KeyS", "a.bend.up"},       {"KeyD", "a.loop.auto"},
      {"KeyQ", "a.loop.half"},     {"KeyW", "a.loop.double"},   {"KeyE", "a.loop.in"},
      {"KeyR", "a.loop.out"},      {"KeyF", "a.pfl"},           {"KeyT", "fx1.on"},
      {"Digit1", "a.hot.1"},       {"Digit2", "a.hot.2"},       {"Digit3", "a.hot.3"},
      {"Digit4", "a.hot.4"},       {"KeyN", "b.cue"},           {"KeyM", "b.play"},
      {"Comma", "b.sync"},         {"KeyJ", "b.bend.down"},     {"KeyK", "b.bend.up"},
      {"KeyL", "b.loop.auto"},     {"KeyU", "b.loop.half"},     {"KeyI", "b.loop.double"},
      {"KeyO", "b.loop.in"},       {"KeyP", "b.loop.out"},      {"KeyH", "b.pfl"},
      {"KeyY", "fx2.on"},          {"Digit7", "b.hot.1"},       {"Digit8", "b.hot.2"},
      {"Digit9", "b.hot.3"},       {"Digit0", "b.hot.4"},       {"KeyV", "xf.left"},
      {"KeyB", "xf.right"},        {"KeyG", "xf.center"},       {"ArrowUp", "browser.up"},
      {"ArrowDown", "browser.down"}, {"ArrowLeft", "a.load"},   {"ArrowRight", "b.load"},
      {"Slash", "browser.search"},
  };
  KeyMap m;
  for (const auto& [k, c] : kKeys) m.emplace(k, c);
  return m;
}

std::string safe_name(std::string_view id) {
  std::string out;
  bool replaced = false;
  for (std::size_t i = 0; i < id.size();) {
    const unsigned char c = static_cast<unsigned char>(id[i]);
    std::size_t len = 1;
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += keep ? static_cast<char>(c) : '_';
    replaced |= !keep;
    i += std::min(len, id.size() - i);
  }
  if (replaced) {
    char tag[10];
    std::snprintf(tag, sizeof tag, "-%08x", static_cast<unsigned>(om::siphash13(id) & 0xFFFFFFFFu));
    out += tag;
  }
  return out;
}

PrefsRead read_prefs(std::string_view text) {
  PrefsRead r;
  auto m = strictjson::record(text, kPrefKeys);
  if (!m) {
    r.whole = false;
    return r;
  }
  r.whole = m->whole;
  Prefs& p = r.prefs;
  strictjson::Decoder d(*m, r.flaws);
  d.field("deckCount", p.deck_count, as_u64);
  d.d("bpmMin", p.bpm_min);
  d.d("bpmMax", p.bpm_max);
  d.d("pitchRange", p.pitch_range);
  d.b("keylock", p.keylock);
  d.b("quantize", p.quantize);
  d.b("autoGain", p.auto_gain);
  d.b("vinyl", p.vinyl);
  d.d("zoom", p.zoom);
  d.s("xfCurve", p.xf_curve);
  d.s("phones", p.phones);
  d.s("timeMode", p.time_mode);
  using Units = std::optional<std::array<FxPref, 2>>;
  d.take("fx", p.fx, [&](std::string_view t) -> std::optional<Units> {
    if (is_null(t)) return Units{};
    auto list = strictjson::elements(t);
    if (!list || list->size() != 2) return std::nullopt;
    std::array<strictjson::Members, 2> recs;
    for (std::size_t i = 0; i < 2; ++i) {
      auto rec = strictjson::record((*list)[i], kFxKeys);
      if (!rec) return std::nullopt;
      recs[i] = std::move(*rec);
    }
    return Units(std::array<FxPref, 2>{read_fx(recs[0], 0, r.flaws), read_fx(recs[1], 1, r.flaws)});
  });
  using Bindings = std::optional<KeyMap>;
  d.take("keys", p.keys, [&](std::string_view t) -> std::optional<Bindings> {
    if (is_null(t)) return Bindings{};
    auto km = strictjson::members(t);
    if (!km) return std::nullopt;
    // One bad binding is left out; the others are the user's map still.
    strictjson::Decoder kd(*km, r.flaws, "keys.");
    KeyMap map;
    for (const std::string& code : kd.keys()) {
      std::optional<std::string> ctl;
      kd.field(code, ctl, [](const json& v) -> std::optional<std::optional<std::string>> {
        if (!v.is_string()) return std::nullopt;
        return std::optional<std::string>(v.get<std::string>());
      });
      if (ctl) map[code] = std::move(*ctl);
    }
    return Bindings(std::move(map));
  });
  return r;
}

MetaRead parse_meta(std::string_view text) {
  // Read entry by entry: a broken entry loses itself only, a file cut short keeps the entries
  // before the cut, and a repeated track id keeps its last entry.
  MetaRead out;
  auto entries = strictjson::members(text);
  if (!entries) {
    out.whole = false;
    return out;
  }
  out.whole = entries->whole;
  const strictjson::AllowRepeat allow = [](const strictjson::KeyPath& p, const std::string& key) {
    if (p.empty()) return !known(kMetaKeys, key);
    if (p.size() == 1 && p[0] == "cues") return !known(kCueKeys, key);
    return true;
  };
  for (const strictjson::Member& e : entries->items) {
    std::optional<Meta> meta;
    if (auto doc = strictjson::parse_with(e.value, allow)) meta = read_meta(*doc);
    if (meta) out.map[e.key] = std::move(*meta);
    else ++out.dropped;
  }
  return out;
}

std::optional<analysis::Waveform> parse_waveform(std::string_view text) {
  auto doc = strictjson::parse_with(text, [](const strictjson::KeyPath& p, const std::string& key) {
    return !p.empty() || !known(kWaveKeys, key);
  });
  if (!doc) return std::nullopt;
  Rec r(*doc, kWaveKeys);
  if (!r.ok()) return std::nullopt;
  analysis::Waveform w;
  const json* fps = r.get("fps");
  if (!fps || !fps->is_number()) return std::nullopt;
  w.fps = fps->get<double>();
  std::pair<const char*, std::vector<std::uint8_t>*> bands[] = {
      {"low", &w.low}, {"mid", &w.mid}, {"high", &w.high}, {"peak", &w.peak}};
  for (auto& [k, out] : bands) {
    const json* a = r.get(k);
    if (!a || !a->is_array()) return std::nullopt;
    out->reserve(a->size());
    for (const json& e : *a) {
      auto n = strictjson::as_int(e, 0, 255);
      if (!n) return std::nullopt;
      out->push_back(static_cast<std::uint8_t>(*n));
    }
  }
  return w;
}

std::string prefs_json(const Prefs& p) {
  json o = json::object();
  o["deckCount"] = p.deck_count;
  o["bpmMin"] = finite(p.bpm_min);
  o["bpmMax"] = finite(p.bpm_max);
  o["pitchRange"] = finite(p.pitch_range);
  o["keylock"] = p.keylock;
  o["quantize"] = p.quantize;
  o["autoGain"] = p.auto_gain;
  o["vinyl"] = p.vinyl;
  o["zoom"] = finite(p.zoom);
  o["xfCurve"] = p.xf_curve;
  o["phones"] = p.phones;
  o["timeMode"] = p.time_mode;
  if (p.fx) {
    json fx = json::array();
    for (const FxPref& f : *p.fx) {
      json u = json::object();
      u["type"] = f.type;
      u["wet"] = finite32(f.wet);
      u["param"] = finite32(f.param);
      u["beats"] = f.beats;
      u["assign"] = json::array({f.assign[0], f.assign[1], f.assign[2], f.assign[3]});
      u["master"] = f.master;
      fx.push_back(std::move(u));
    }
    o["fx"] = std::move(fx);
  } else {
    o["fx"] = nullptr;
  }
  if (p.keys) {
    json k = json::object();
    for (const auto& [code, ctl] : *p.keys) k[code] = ctl;
    o["keys"] = std::move(k);
  } else {
    o["keys"] = nullptr;
  }
  return strictjson::dump_pretty(o);
}

std::string meta_json(const MetaMap& m) {
  json o = json::object();
  for (const auto& [id, meta] : m) o[id] = meta_value(meta);
  return strictjson::dump_compact(o);
}

std::string dj_dir() { return platform::private_dir(platform::xdg("XDG_CONFIG_HOME", ".config")); }

Prefs load_prefs() {
  const std::string path = dj_dir() + "/dj-prefs.json";
  auto bytes = stored::read(path).bytes;
  if (!bytes) return Prefs{};
  PrefsRead r = read_prefs(*bytes);
  keep_unread(path, *bytes, r.whole, r.flaws, "dj-prefs.json", "réglages DJ par défaut");
  return std::move(r.prefs);
}

MetaMap load_meta() {
  const std::string path = dj_dir() + "/dj-meta.json";
  auto bytes = stored::read(path, kMetaCap).bytes;
  if (!bytes) return {};
  MetaRead r = parse_meta(*bytes);
  if (!r.whole || r.dropped > 0) keep_aside(path, *bytes, "dj-meta.json illisible en partie ou en entier");
  return std::move(r.map);
}

SaveResult save_prefs_file(const Prefs& p) {
  return save_settings(dj_dir() + "/dj-prefs.json", prefs_json(p), "Réglages DJ");
}
SaveResult save_meta_map(const MetaMap& m) {
  return save_settings(dj_dir() + "/dj-meta.json", meta_json(m), "Repères et analyses DJ");
}

std::string wave_path(std::string_view id) {
  return platform::xdg("XDG_CONFIG_HOME", ".config") + "/dj-waves/" + safe_name(id) + ".json";
}

namespace {
// The waveform cache's folder when it is its own ("dj-waves" a real folder, not a link to one
// of the user's): nothing is read or written anywhere else.
std::optional<std::string> waves_dir(bool make) {
  return platform::own_dir(platform::xdg("XDG_CONFIG_HOME", ".config"), "dj-waves", make);
}
}  // namespace

std::optional<analysis::Waveform> load_wave(std::string_view id) {
  const auto dir = waves_dir(false);
  const std::string name = safe_name(id) + ".json";
  // An entry that is a link is none of the cache's files: not read through.
  if (!dir || !platform::own_file(*dir, name)) return std::nullopt;
  auto bytes = platform::read_file(platform::join(*dir, name), kWaveCap);
  if (!bytes) return std::nullopt;
  return parse_waveform(*bytes);
}

void save_wave(std::string_view id, const analysis::Waveform& w) {
  // Replaced whole like every stored file: a reader never meets half a waveform. Never through a
  // link, nor in a cache folder that is one.
  if (const auto dir = waves_dir(true)) (void)platform::write_own(*dir, safe_name(id) + ".json", analysis::to_json(w));
}

}  // namespace dj
