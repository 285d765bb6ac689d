// Controller mappings: their stable names and keys, the file "dj-midi.json" and the built-in
// controller profiles.
#include "dj/engine/midi.hpp"

#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "base/strictjson.hpp"

namespace dj::midi {

namespace {

using json = nlohmann::ordered_json;

}  // namespace

// Turns controller mappings into JSON text and back, and builds the ready-made mapping lists.
// Reading goes from read_saved through read_map for each list item, and both bring port names to
// their number-free form here, so that names in an older file still equal those the port layer
// lists. saved_json writes objects under the keys that read_map looks for, so a change of format
// has to be made in both. The profile builders leave the port name empty; it is filled in when a
// profile is applied to a port.
std::string stable_name(std::string_view name) {
  // "Client:Port 24:0" → "Client:Port"
  std::size_t i = name.size();
  auto digits_back = [&] {
    const std::size_t end = i;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
    return i < end;
  };
  // Both numbers, the colon and the space must be there, or the name is returned whole.
  // "DDJ-400:DDJ-400 MIDI 1 24:0" loses " 24:0", but "DDJ-400:DDJ-400 MIDI 1" stays as it is,
  // since a space and not a colon stands before its last digit.
  if (digits_back() && i > 0 && name[i - 1] == ':') {
    --i;
    if (digits_back() && i > 0 && name[i - 1] == ' ') return std::string(name.substr(0, i - 1));
  }
  return std::string(name);
}

// One text per physical control: note 11 on channel 0 of port X gives "X|note|0|11". The type is
// part of it because a note and a CC may share a number.
std::string map_key(std::string_view dev, std::string_view type, int ch, int num) {
  return applog::fill("{}|{}|{}|{}", {dev, type, std::to_string(ch), std::to_string(num)});
}

// ---------------------------------------------------------------------------------------------
// File

namespace {

// Accepts a mapping as an object or as an array of values in the order of kKeys, so that order is
// part of the format. The first six fields must be present; the last four may be missing and then
// keep their defaults. One value of the wrong kind rejects the whole mapping.
std::optional<MidiMap> read_map(const json& v) {
  static const char* kKeys[] = {"dev", "type", "ch", "num", "ctl", "mode", "shift", "ticks", "touch", "invert"};
  auto get = [&](std::size_t i) -> const json* {
    if (v.is_object()) {
      auto it = v.find(kKeys[i]);
      return it == v.end() ? nullptr : &*it;
    }
    return i < v.size() ? &v[i] : nullptr;
  };
  if (!v.is_object() && !v.is_array()) return std::nullopt;
  MidiMap m;
  // Indexed like kKeys; the two nulls are ch and num, which are read as integers from 0 to 255.
  std::string* strs[] = {&m.dev, &m.type, nullptr, nullptr, &m.ctl, &m.mode};
  for (std::size_t i = 0; i < 6; ++i) {
    const json* x = get(i);
    if (!x) return std::nullopt;
    if (strs[i]) {
      auto s = strictjson::as_string(*x);
      if (!s) return std::nullopt;
      *strs[i] = *s;
    } else {
      auto n = strictjson::as_int(*x, 0, 255);
      if (!n) return std::nullopt;
      (i == 2 ? m.ch : m.num) = static_cast<std::uint8_t>(*n);
    }
  }
  bool* flags[] = {&m.shift, nullptr, &m.touch, &m.invert};
  for (std::size_t i = 6; i < 10; ++i) {
    const json* x = get(i);
    if (!x) continue;
    if (i == 7) {
      // saved_json writes null for a value JSON cannot hold, so null reads as no ticks and not as
      // a flaw.
      if (x->is_null()) continue;
      if (!x->is_number()) return std::nullopt;
      m.ticks = x->get<double>();
      continue;
    }
    auto b = strictjson::as_bool(*x);
    if (!b) return std::nullopt;
    *flags[i - 6] = *b;
  }
  // Older files name ports with the sequencer's numbers, which change at every replug.
  if (m.dev != "*") m.dev = stable_name(m.dev);
  return m;
}

}  // namespace

SavedRead read_saved(std::string_view text) {
  static constexpr const char* kRoot[] = {"maps", "applied", "enabled"};
  SavedRead r;
  auto m = strictjson::record(text, kRoot);
  if (!m) {
    r.whole = false;
    return r;
  }
  r.whole = m->whole;
  strictjson::Decoder d(*m, r.flaws);
  Saved& s = r.saved;
  // Used for a whole "maps" value and for one cut short. Items are numbered from 1 by their place
  // in the file, not in the result: if the second of three is bad, two mappings are kept and
  // "maps.2" is noted. A break after three items notes "maps.4".
  auto read_maps = [&](std::string_view t) -> std::optional<std::vector<MidiMap>> {
    auto list = strictjson::elements_before_break(t);
    if (!list) return std::nullopt;
    // A mapping that breaks the format is left out alone; a key given twice inside it breaks it.
    std::vector<MidiMap> maps;
    for (std::size_t i = 0; i < list->items.size(); ++i) {
      auto doc = strictjson::parse(list->items[i]);
      auto map = doc ? read_map(*doc) : std::nullopt;
      if (map) maps.push_back(std::move(*map));
      else r.flaws.push_back("maps." + std::to_string(i + 1));
    }
    // A break in the list (a cut, a missing comma) loses what follows it, never what came before.
    if (!list->whole) r.flaws.push_back("maps." + std::to_string(list->items.size() + 1));
    return maps;
  };
  d.take("maps", s.maps, read_maps);
  // The list was still open when the text ended, so the decoder has no value for it; the items
  // before the cut are taken from the raw remainder.
  if (!d.has("maps") && m->cut && m->cut->key == "maps") {
    if (auto maps = read_maps(m->cut->value)) s.maps = std::move(*maps);
  }
  d.take("applied", s.applied, [&](std::string_view t) -> std::optional<std::map<std::string, std::string>> {
    auto entries = strictjson::members(t);
    if (!entries) return std::nullopt;
    strictjson::Decoder ad(*entries, r.flaws, "applied.");
    std::map<std::string, std::string> applied;
    for (const std::string& port : ad.keys()) {
      std::optional<std::string> id;
      ad.field(port, id, [](const json& v) -> std::optional<std::optional<std::string>> {
        if (!v.is_string()) return std::nullopt;
        return std::optional<std::string>(v.get<std::string>());
      });
      // Two old entries that differ only in their sequencer numbers fall on the same key here, and
      // the one read later wins.
      if (id) applied[stable_name(port)] = std::move(*id);
    }
    return applied;
  });
  d.b("enabled", s.enabled);
  return r;
}

std::string saved_json(const Saved& s) {
  json maps = json::array();
  for (const MidiMap& m : s.maps) {
    json o = json::object();
    o["dev"] = m.dev;
    o["type"] = m.type;
    o["ch"] = m.ch;
    o["num"] = m.num;
    o["ctl"] = m.ctl;
    o["mode"] = m.mode;
    o["shift"] = m.shift;
    // JSON has no infinity or NaN, hence null. Without ticks the key is left out, which read_map
    // also reads as none.
    if (m.ticks) o["ticks"] = std::isfinite(*m.ticks) ? json(*m.ticks) : json(nullptr);
    o["touch"] = m.touch;
    o["invert"] = m.invert;
    maps.push_back(std::move(o));
  }
  json applied = json::object();
  // A map: each port once, appended without the ordered object's search of every key.
  for (const auto& [k, v] : s.applied) strictjson::append_member(applied, k, v);
  json root = json::object();
  root["maps"] = std::move(maps);
  root["applied"] = std::move(applied);
  root["enabled"] = s.enabled;
  return strictjson::dump_pretty(root);
}

// ---------------------------------------------------------------------------------------------
// Profiles

MidiMap n(std::uint8_t ch, std::uint8_t num, std::string ctl) {
  // The values are given by position, so they must follow the order of the fields in MidiMap.
  return MidiMap{"", "note", ch, num, std::move(ctl), "btn", false, std::nullopt, false, false};
}

MidiMap cc(std::uint8_t ch, std::uint8_t num, std::string ctl, std::string mode) {
  MidiMap m = n(ch, num, std::move(ctl));
  m.type = "cc";
  m.mode = std::move(mode);
  return m;
}

namespace {
// Here ticks is the number of steps in one turn of the wheel or encoder.
MidiMap jog(MidiMap m, double ticks, bool touch) {
  m.ticks = ticks;
  m.touch = touch;
  return m;
}
// The eight hot-cue pads of a deck on one channel, notes 0 to 7.
void pads(std::vector<MidiMap>& v, int ch, const std::string& deck) {
  for (int p = 1; p <= 8; ++p)
    v.push_back(n(static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(p - 1), deck + ".hot." + std::to_string(p)));
}
// The crossfader and the browser encoder (8 steps a turn) of a controller.
void globals(std::vector<MidiMap>& v, std::uint8_t ch, std::uint8_t xf, std::uint8_t scroll) {
  v.push_back(cc(ch, xf, "xfader", "abs"));
  v.push_back(jog(cc(ch, scroll, "browser.scroll", "rel2c"), 8, false));
}
}  // namespace

// Channels count from 0, as in the status byte. Deck a sends on channel 0 and deck b on 1, but
// both decks share channel 6 for filter and load, told apart by number: filter is CC 23 or 24,
// load is note 70 or 71.
std::vector<MidiMap> ddj400() {
  std::vector<MidiMap> v;
  for (int d = 0; d < 2; ++d) {
    const std::string k = d == 0 ? "a" : "b";
    const auto ch = static_cast<std::uint8_t>(d);
    v.push_back(n(ch, 11, k + ".play"));
    v.push_back(n(ch, 12, k + ".cue"));
    v.push_back(n(ch, 88, k + ".sync"));
    v.push_back(n(ch, 63, "shift"));
    v.push_back(n(ch, 84, k + ".pfl"));
    v.push_back(n(ch, 16, k + ".loop.in"));
    v.push_back(n(ch, 17, k + ".loop.out"));
    v.push_back(n(ch, 77, k + ".loop.reloop"));
    v.push_back(n(ch, 54, k + ".jog.touch"));
    v.push_back(cc(ch, 0, k + ".pitch", "abs"));
    v.push_back(cc(ch, 4, k + ".trim", "abs"));
    v.push_back(cc(ch, 7, k + ".high", "abs"));
    v.push_back(cc(ch, 11, k + ".mid", "abs"));
    v.push_back(cc(ch, 15, k + ".low", "abs"));
    v.push_back(cc(ch, 19, k + ".volume", "abs"));
    // Two CCs drive the same jog control; the touch flag tells which of them a message came from.
    v.push_back(jog(cc(ch, 34, k + ".jog", "rel64"), 720, true));
    v.push_back(jog(cc(ch, 33, k + ".jog", "rel64"), 720, false));
    v.push_back(cc(6, static_cast<std::uint8_t>(23 + d), k + ".filter", "abs"));
    v.push_back(n(6, static_cast<std::uint8_t>(70 + d), k + ".load"));
    pads(v, d == 0 ? 7 : 9, k);
  }
  globals(v, 6, 31, 64);
  return v;
}

// The decks sit on channels 1 and 2 here, which leaves 0 for the crossfader and browser. Number 8
// serves twice on a deck's channel, as the note for jog touch and as the CC for pitch.
std::vector<MidiMap> inpulse() {
  std::vector<MidiMap> v;
  for (int d = 0; d < 2; ++d) {
    const std::string k = d == 0 ? "a" : "b";
    const auto ch = static_cast<std::uint8_t>(d + 1);
    v.push_back(n(ch, 7, k + ".play"));
    v.push_back(n(ch, 6, k + ".cue"));
    v.push_back(n(ch, 5, k + ".sync"));
    v.push_back(n(ch, 4, "shift"));
    v.push_back(n(ch, 12, k + ".pfl"));
    v.push_back(n(ch, 13, k + ".load"));
    v.push_back(n(ch, 8, k + ".jog.touch"));
    v.push_back(cc(ch, 0, k + ".volume", "abs"));
    v.push_back(cc(ch, 8, k + ".pitch", "abs"));
    v.push_back(jog(cc(ch, 10, k + ".jog", "rel2c"), 128, true));
    v.push_back(jog(cc(ch, 9, k + ".jog", "rel2c"), 128, false));
    pads(v, d == 0 ? 5 : 6, k);
  }
  globals(v, 0, 0, 1);
  return v;
}

// Everything is on channel 0, and some numbers appear in both tables: 72 is sampler.4 as a note
// and a.low as a CC.
std::vector<MidiMap> keys() {
  static const std::pair<int, const char*> kNotes[] = {
      {48, "a.cue"},   {50, "a.play"},  {52, "a.sync"},  {53, "a.loop.auto"}, {49, "a.hot.1"},   {51, "a.hot.2"},
      {54, "a.hot.3"}, {56, "a.hot.4"}, {55, "fx1.on"},  {57, "fx2.on"},      {58, "a.pfl"},     {59, "b.pfl"},
      {60, "b.cue"},   {62, "b.play"},  {64, "b.sync"},  {65, "b.loop.auto"}, {61, "b.hot.1"},   {63, "b.hot.2"},
      {66, "b.hot.3"}, {68, "b.hot.4"}, {67, "sampler.1"}, {69, "sampler.2"}, {71, "sampler.3"}, {72, "sampler.4"}};
  static const std::pair<int, const char*> kCcs[] = {{1, "xfader"},   {7, "master.vol"}, {70, "a.high"}, {71, "a.mid"},
                                                     {72, "a.low"},   {73, "a.filter"},  {74, "b.high"}, {75, "b.mid"},
                                                     {76, "b.low"},   {77, "b.filter"}};
  std::vector<MidiMap> v;
  for (const auto& [num, ctl] : kNotes) v.push_back(n(0, static_cast<std::uint8_t>(num), ctl));
  for (const auto& [num, ctl] : kCcs) v.push_back(cc(0, static_cast<std::uint8_t>(num), ctl, "abs"));
  return v;
}

// The order counts, since recognition takes the first profile with a matching pattern. The last
// one has no patterns, so it is applied only when asked for by id. Ids are written to the settings
// file; renaming one leaves the old id in files already saved.
const std::vector<Profile> PROFILES = {
    {"ddj400", "Pioneer DDJ-400 / DDJ-FLX4", ddj400, {"DDJ-400", "DDJ400", "DDJ-FLX4", "DDJFLX4"}},
    {"inpulse", "Hercules DJControl Inpulse 200 / 300", inpulse, {"INPULSE"}},
    {"keys", "Clavier MIDI (générique)", keys, {}},
};

std::string describe(std::string_view type, std::uint8_t ch, std::uint8_t num) {
  // People count channels from 1: note 11 on channel 0 reads "Note 11 · canal 1".
  const std::string c = std::to_string(ch + 1);
  if (type == "pb") return applog::fill("{} · canal {}", {"Pitch bend", c});
  const char* kind = type == "note" ? "Note" : type == "cc" ? "CC" : "Pitch bend";
  return applog::fill("{} {} · canal {}", {kind, std::to_string(num), c});
}

}  // namespace dj::midi
