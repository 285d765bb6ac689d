#include "dj/engine/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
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

// One dj-meta.json entry read straight into a Meta, in one pass of the parser and without its
// tree: at the cap a tree per entry took ten times longer than the frame the console opens in.
// The rules are the record's: an object (unknown keys skipped whatever they hold, a known key
// given twice an error) or an array of the values in key order; a value of the wrong kind
// anywhere spoils the entry; "cues" an array of null or hot-cue records.
class MetaReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Meta meta;

  bool null() override { return scalar(Value{}); }
  bool boolean(bool b) override { return scalar(Value{.kind = Value::Bool, .b = b}); }
  bool number_integer(number_integer_t n) override {
    return scalar(Value{.kind = Value::Int, .i = n, .d = static_cast<double>(n)});
  }
  bool number_unsigned(number_unsigned_t n) override {
    return scalar(Value{.kind = Value::Unsigned, .u = n, .d = static_cast<double>(n)});
  }
  bool number_float(number_float_t d, const string_t&) override { return scalar(Value{.kind = Value::Float, .d = d}); }
  bool string(string_t& s) override { return scalar(Value{.kind = Value::String, .s = &s}); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& k) override {
    Frame& f = frames_.back();
    if (f.kind == Kind::Skip) return true;
    const Keys keys = f.kind == Kind::Meta ? Keys(kMetaKeys) : Keys(kCueKeys);
    f.field = -1;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (k != keys[i]) continue;
      const std::uint32_t bit = 1u << i;
      // A known key given twice spoils the record; in the hot cues of an entry given as an
      // array the last one is taken, as the strict reading allowed there.
      if ((f.seen & bit) && (f.kind == Kind::Meta || f.strict)) return false;
      f.seen |= bit;
      f.field = static_cast<int>(i);
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Kind { Meta, Cues, Cue, Skip };
  struct Frame {
    Kind kind;
    bool object;
    bool strict = true;    // hot cues: a key given twice spoils the cue
    int field = -1;        // the known key whose value comes next; -1 for any other
    std::uint32_t seen = 0;
    int position = 0;      // in an array record: the next value's key
  };
  struct Value {
    enum Kind { Null, Bool, Int, Unsigned, Float, String } kind = Null;
    bool b = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    const std::string* s = nullptr;
    bool number() const { return kind == Int || kind == Unsigned || kind == Float; }
  };

  // The field the next value of the innermost record fills: its place in the record's keys, or
  // -1 for a value nobody reads.
  int next_field(Frame& f) {
    if (f.object) return f.field;
    const int at = f.position++;
    const std::size_t n = f.kind == Kind::Meta ? std::size(kMetaKeys) : std::size(kCueKeys);
    return at < static_cast<int>(n) ? at : -1;
  }

  bool scalar(const Value& v) {
    if (frames_.empty()) return false;  // an entry is a record
    Frame& f = frames_.back();
    switch (f.kind) {
      case Kind::Skip: return true;
      case Kind::Cues:
        if (v.kind != Value::Null) return false;
        meta.cues.emplace_back();
        return true;
      case Kind::Cue: {
        const int field = next_field(f);
        HotCue& c = *meta.cues.back();
        if (field == 0) {
          if (!v.number()) return false;
          c.t = v.d;
        } else if (field == 1) {
          if (v.kind != Value::String) return false;
          c.color = *v.s;
        }
        return true;
      }
      case Kind::Meta: return meta_field(next_field(f), v);
    }
    return false;
  }

  bool meta_field(int field, const Value& v) {
    switch (field) {
      case 0: return whole(v, 0, std::numeric_limits<std::uint32_t>::max(), meta.v);
      case 1: return number(v, meta.bpm);
      case 2: return number(v, meta.anchor);
      case 3: return whole(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), meta.key);
      case 4: return number(v, meta.gain_db);
      case 5: return flag(v, meta.edited);
      case 6: return number(v, meta.cue);
      case 7: return false;  // the cues are an array
      case 8: return flag(v, meta.wave);
      case 9:
        if (v.kind == Value::Unsigned) meta.at = v.u;
        return v.kind == Value::Unsigned;
      default: return true;
    }
  }
  static bool number(const Value& v, double& out) {
    if (!v.number()) return false;
    out = v.d;
    return true;
  }
  static bool flag(const Value& v, bool& out) {
    if (v.kind != Value::Bool) return false;
    out = v.b;
    return true;
  }
  template <class T>
  static bool whole(const Value& v, long long lo, long long hi, T& out) {
    long long n;
    if (v.kind == Value::Int) n = v.i;
    else if (v.kind == Value::Unsigned && v.u <= static_cast<std::uint64_t>(hi)) n = static_cast<long long>(v.u);
    else return false;
    if (n < lo || n > hi) return false;
    out = static_cast<T>(n);
    return true;
  }

  bool open(bool object) {
    if (frames_.size() >= strictjson::kMaxDepth) return false;
    if (frames_.empty()) {
      frames_.push_back({Kind::Meta, object});
      return true;
    }
    Frame& f = frames_.back();
    Kind kind = Kind::Skip;
    bool strict = true;
    switch (f.kind) {
      case Kind::Skip: break;
      case Kind::Cues:
        kind = Kind::Cue;
        strict = f.strict;
        meta.cues.emplace_back(HotCue{});
        break;
      case Kind::Cue:
        if (next_field(f) >= 0) return false;  // "t" and "color" are no records
        break;
      case Kind::Meta: {
        const int field = next_field(f);
        if (field == 7 && !object) {
          kind = Kind::Cues;
          strict = f.object;
        } else if (field >= 0) {
          return false;
        }
        break;
      }
    }
    frames_.push_back({kind, object, strict});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
};

std::optional<Meta> read_meta(std::string_view text) {
  MetaReader r;
  if (!nlohmann::json::sax_parse(text, &r, nlohmann::detail::input_format_t::json, true, false)) return std::nullopt;
  return std::move(r.meta);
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

namespace {

// The entries in age order, oldest first: by "at", then by id.
std::vector<MetaMap::const_iterator> oldest_first(const MetaMap& m) {
  std::vector<MetaMap::const_iterator> order;
  order.reserve(m.size());
  for (auto it = m.begin(); it != m.end(); ++it) order.push_back(it);
  std::stable_sort(order.begin(), order.end(), [](auto a, auto b) { return a->second.at < b->second.at; });
  return order;
}

// Leaves the `keep` newest entries; how many went.
std::size_t keep_newest(MetaMap& m, std::size_t keep) {
  if (m.size() <= keep) return 0;
  const std::size_t n = m.size() - keep;
  const auto order = oldest_first(m);
  for (std::size_t i = 0; i < n; ++i) m.erase(order[i]);
  return n;
}

}  // namespace

MetaRead parse_meta(std::string_view text) {
  // Read entry by entry as the text is scanned: a broken entry loses itself only, a file cut
  // short keeps the entries before the cut, a repeated track id keeps its last entry, and no
  // more than twice the entries kept ever stand in memory.
  MetaRead out;
  auto whole = strictjson::each_member(text, [&](strictjson::Member&& e) {
    std::optional<Meta> meta;
    if (e.key.size() + e.value.size() <= kMetaEntryBytes) meta = read_meta(e.value);
    if (!meta) {
      ++out.dropped;
      return;
    }
    if (meta->cues.size() > kHotCues) {
      meta->cues.resize(kHotCues);
      ++out.trimmed;
    }
    out.map.insert_or_assign(std::move(e.key), std::move(*meta));
    if (out.map.size() >= 2 * kMetaEntries) out.over += keep_newest(out.map, kMetaEntries);
  });
  out.whole = whole.value_or(false);
  out.over += keep_newest(out.map, kMetaEntries);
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
    // A map: each code once, appended without the ordered object's search of every key.
    for (const auto& [code, ctl] : *p.keys) strictjson::append_member(k, code, ctl);
    o["keys"] = std::move(k);
  } else {
    o["keys"] = nullptr;
  }
  return strictjson::dump_pretty(o);
}

namespace {

// One entry as the file holds it: "id":{…}. Written entry by entry, the map never stands whole
// as one tree.
std::string meta_entry(const std::string& id, const Meta& m) {
  return strictjson::dump_compact(json(id)) + ":" + strictjson::dump_compact(meta_value(m));
}

}  // namespace

std::string meta_json(const MetaMap& m) { return meta_json_within(m, m.size(), SIZE_MAX).text; }

MetaText meta_json_within(const MetaMap& m, std::size_t entries, std::size_t bytes) {
  std::vector<std::string> texts;
  texts.reserve(m.size());
  std::size_t total = 1;  // the braces, and a comma after all entries but the last
  for (const auto& [id, meta] : m) {
    texts.push_back(meta_entry(id, meta));
    total += texts.back().size() + 1;
  }
  std::vector<bool> kept(m.size(), true);
  MetaText out;
  if (m.size() > entries || total > bytes) {
    std::map<const std::string*, std::size_t> place;  // entry → its text
    std::size_t i = 0;
    for (const auto& e : m) place[&e.first] = i++;
    std::size_t left = m.size();
    for (auto it : oldest_first(m)) {
      if (left <= entries && total <= bytes) break;
      const std::size_t at = place[&it->first];
      kept[at] = false;
      total -= texts[at].size() + 1;
      --left;
      ++out.dropped;
    }
  }
  out.text.reserve(total + 1);
  out.text += '{';
  bool first = true;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!kept[i]) continue;
    if (!first) out.text += ',';
    first = false;
    out.text += texts[i];
    std::string().swap(texts[i]);
  }
  out.text += '}';
  return out;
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
  if (!r.whole || r.dropped > 0 || r.trimmed > 0 || r.over > 0)
    keep_aside(path, *bytes, "dj-meta.json illisible en partie ou en entier");
  if (r.over > 0) {
    applog::warn(kLog, applog::fill("dj-meta.json : {} entrées gardées, les {} plus anciennes sont laissées de côté",
                                    {std::to_string(r.map.size()), std::to_string(r.over)}));
  }
  return std::move(r.map);
}

SaveResult save_prefs_file(const Prefs& p) {
  return save_settings(dj_dir() + "/dj-prefs.json", prefs_json(p), "Réglages DJ");
}
SaveResult save_meta_map(const MetaMap& m) {
  return save_settings(dj_dir() + "/dj-meta.json", meta_json_within(m).text, "Repères et analyses DJ");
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
