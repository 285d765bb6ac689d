/*
 * Maps control names to fields of the DJ state and back. A name is first split into a deck index
 * and a part; names without a deck prefix are matched whole against the mixer, effect and sampler
 * controls. Reading returns the value with its range and default, and writing starts with that
 * same read to learn the range it must clamp to. After storing, the write calls the update that
 * fits the control: the deck's channel, its pitch, an effect unit or the whole mixer.
 */
#include "dj/console/values.hpp"

#include <algorithm>

namespace dj::view {

namespace {

// "b.high" gives 1 with rest "high", and a bare "b" gives 1 with an empty rest. "fx1.wet" gives
// -1, as its second character is no dot. The rest is a view into name and lives only as long as it
// does.
int deck_of(std::string_view name, std::string_view& rest) {
  if (name.size() >= 2 && name[1] == '.' && name[0] >= 'a' && name[0] <= 'd') {
    rest = name.substr(2);
    if (auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
    return name[0] - 'a';
  }
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'd') {
    rest = {};
    return name[0] - 'a';
  }
  return -1;
}

}  // namespace

CtlValue val_get(const Dj& dj, std::string_view name) {
  std::string_view part;
  const int d = deck_of(name, part);
  if (d >= 0) {
    const Deck& k = dj.decks[d];
    auto centred = [](double v, float lo, float hi) { return CtlValue{static_cast<float>(v), lo, hi, 0, true, false}; };
    if (part == "trim") return centred(k.trim, -12, 12);
    if (part == "high") return centred(k.high, -1, 1);
    if (part == "mid") return centred(k.mid, -1, 1);
    if (part == "low") return centred(k.low, -1, 1);
    if (part == "filter") return centred(k.filter, -1, 1);
    if (part == "pitch") {
      // Pitch is shown as a share of the deck's range, so 0.04 in a range of 0.08 reads 0.5; a
      // range of 0 reads 0 instead of dividing by it.
      CtlValue v = centred(k.pitch_range > 0 ? k.pitch / k.pitch_range : 0, -1, 1);
      v.pitch = true;
      return v;
    }
    // Any other part, the empty one included, reads the channel volume; val_set falls back the
    // same way, and the two must stay in step.
    return CtlValue{static_cast<float>(k.volume), 0, 1, 0.85f, false, false};
  }
  auto plain = [](double v, float def, bool centred = false) {
    return CtlValue{static_cast<float>(v), 0, 1, def, centred, false};
  };
  if (name == "xfader") return plain(dj.xfader, 0.5f, true);
  if (name == "fx1.wet") return plain(dj.fx[0].wet, 0.5f);
  if (name == "fx2.wet") return plain(dj.fx[1].wet, 0.5f);
  if (name == "fx1.param") return plain(dj.fx[0].param, 0.5f);
  if (name == "fx2.param") return plain(dj.fx[1].param, 0.5f);
  if (name == "master.vol") return plain(dj.master_vol, 0.8f);
  if (name == "phones.mix") return plain(dj.phones_mix, 0.5f, true);
  if (name == "phones.vol") return plain(dj.phones_vol, 0.8f);
  if (name == "sampler.vol") return plain(dj.sampler_vol, 0.7f);
  // An unknown name reads as 0 instead of failing.
  return plain(0, 0);
}

void val_set(Dj& dj, std::string_view name, float value) {
  const CtlValue r = val_get(dj, name);
  const float v = std::clamp(value, r.min, r.max);
  std::string_view part;
  const int d = deck_of(name, part);
  if (d >= 0) {
    Deck& k = dj.decks[d];
    if (part == "pitch") {
      // Undoes the scaling of val_get: 0.5 in a range of 0.08 sets 0.04.
      dj.set_pitch(d, false, v * k.pitch_range);
      return;
    }
    if (part == "trim") k.trim = v;
    else if (part == "high") k.high = v;
    else if (part == "mid") k.mid = v;
    else if (part == "low") k.low = v;
    else if (part == "filter") k.filter = v;
    else k.volume = v;
    dj.apply_channel(d);
    return;
  }
  if (name == "xfader") {
    dj.set_xf(v);
    dj.apply_mixer();
    return;
  }
  if (name.starts_with("fx1.") || name.starts_with("fx2.")) {
    const int unit = name[2] == '1' ? 0 : 1;
    if (name.ends_with("wet")) dj.fx[unit].wet = v;
    else if (name.ends_with("param")) dj.fx[unit].param = v;
    else {
      dj.apply_mixer();
      return;
    }
    // Effect settings are also written to the preferences on each change, unlike the mixer values
    // below.
    dj.update_fx(unit);
    (void)dj.save_prefs();
    return;
  }
  if (name == "master.vol") dj.master_vol = v;
  else if (name == "phones.mix") dj.phones_mix = v;
  else if (name == "phones.vol") dj.phones_vol = v;
  else if (name == "sampler.vol") dj.sampler_vol = v;
  dj.apply_mixer();
}

}  // namespace dj::view
