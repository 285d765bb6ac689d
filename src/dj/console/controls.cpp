// Controls by name: the one vocabulary the screen, the keyboard and MIDI press, release and
// light.
#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "dj/console/mod_internal.hpp"
#include "dj/console/values.hpp"

namespace dj {

namespace {

// Maps dotted control names to console actions. split cuts the name at its dots; a first part of a
// to d selects a deck, and two or three parts then decide the group, while other names go to the
// mixer, browser, sampler or effect units. press acts or toggles, release ends what lasts only
// while held, and lit reports the state for a lamp. key_event turns key codes into the same names
// and remembers held keys, so each accepted press has one release. Names that match nothing are
// ignored.
std::vector<std::string_view> split(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (true) {
    const std::size_t dot = name.find('.', at);
    parts.push_back(name.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return parts;
}

// Gives 0 to 3 for exactly one lowercase letter from a to d, else -1. This test separates deck
// controls from global ones, so "fx1" or an empty part is never taken for a deck.
int deck_letter(std::string_view p) { return p.size() == 1 && p[0] >= 'a' && p[0] <= 'd' ? p[0] - 'a' : -1; }

// A control number: unsigned decimal with an optional leading "+"; none when malformed.
std::optional<long> number(std::string_view p) {
  if (!p.empty() && p[0] == '+') p.remove_prefix(1);
  if (p.empty()) return std::nullopt;
  long v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = std::min<long>(v * 10 + (c - '0'), 1000000000);  // every larger number is past the last pad
  }
  return v;
}
// Turns the pad number of a name, counted from 1, into an index from 0 to 7. Numbers out of range
// are pulled to the nearest pad: "3" gives 2, "0" gives 0 and "12" gives 7. Only malformed text
// gives none.
std::optional<int> index8(std::string_view p) {
  auto n = number(p);
  if (!n) return std::nullopt;
  return static_cast<int>(std::clamp<long>(*n - 1, 0, 7));
}

constexpr const char* kCurves[3] = {"smooth", "linear", "cut"};

}  // namespace

// Sorts a control into "jog", "val" or "btn". The fallback is "btn", so an unknown name counts as
// a button, as does "a.jog.touch", which does not end in ".jog".
const char* ctl_kind(std::string_view name) {
  if ((name.size() > 3 && name.ends_with(".jog")) || name == "browser.scroll") return "jog";
  const auto parts = split(name);
  if (parts.size() == 2 && deck_letter(parts[0]) >= 0) {
    static constexpr std::string_view kVals[] = {"trim", "high", "mid", "low", "pitch", "filter", "volume"};
    for (auto v : kVals)
      if (parts[1] == v) return "val";
  }
  static constexpr std::string_view kGlobal[] = {"xfader",    "fx1.wet",    "fx2.wet",    "fx1.param",  "fx2.param",
                                                 "master.vol", "phones.mix", "phones.vol", "sampler.vol"};
  for (auto v : kGlobal)
    if (name == v) return "val";
  return "btn";
}

std::string fmt_bpm(double bpm) {
  // Written as a negation so that NaN, like zero and negative values, gives the dash. A BPM of 128
  // reads "128,00".
  if (!(bpm > 0)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", bpm);
  std::string s = buf;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// Minutes, seconds and tenths are each rounded down, so the seconds never reach 60: 59.96 reads
// "0:59.9". The sign is put in front separately, as in "-1:15.5" for -75.5.
std::string fmt_time(double s) {
  if (!std::isfinite(s)) return "-:--";
  const double a = std::fabs(s);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%.0f:%02d.%d", s < 0 ? "-" : "", std::floor(a / 60),
                static_cast<int>(std::floor(std::fmod(a, 60))), static_cast<int>(std::floor(std::fmod(a * 10, 10))));
  return buf;
}

void Dj::press(std::string_view name, const std::vector<models::Track>& tracks, const std::shared_ptr<api::Api>& client) {
  // split returns at least one part, even for an empty name, so p[0] can be read without a check.
  const auto p = split(name);
  const int d = deck_letter(p[0]);
  if (d >= 0 && p.size() == 2) {
    Deck& k = decks[d];
    const std::string_view w = p[1];
    if (w == "play") play_press(d);
    else if (w == "cue") cue_press(d);
    else if (w == "pfl") {
      k.pfl = !k.pfl;
      apply_channel(d);
    } else if (w == "sync") toggle_sync(d);
    else if (w == "slip") toggle_slip(d);
    else if (w == "grid") k.grid_edit = !k.grid_edit;
    else if (w == "load") {
      // Needs a selected row that still exists in the list passed in, and a client; otherwise the
      // press does nothing.
      if (browser.sel >= 0 && static_cast<std::size_t>(browser.sel) < tracks.size() && client)
        load_track(d, tracks[browser.sel], client);
    } else if (w == "vinyl") k.vinyl = !k.vinyl;
    else if (w == "range") {
      // Moves to the next pitch range and wraps at the end. A current range that matches no entry
      // leaves at past the end and restarts from the first. The stored pitch is then passed to
      // set_pitch again, now under the new range.
      std::size_t at = std::size(kRanges);
      for (std::size_t i = 0; i < std::size(kRanges); ++i)
        if (std::fabs(kRanges[i] - k.pitch_range) < 1e-9) at = i;
      k.pitch_range = at == std::size(kRanges) ? kRanges[0] : kRanges[(at + 1) % std::size(kRanges)];
      set_pitch(d, true, k.pitch);
    } else if (w == "eject") eject(d);
    else if (w == "master") set_master(d);
    else if (w == "censor") {
      // The forced slip begins before the reverse play; release undoes the two in the opposite
      // order.
      slip_begin_forced(d);
      toggle_reverse(d, 1);
    } else if (w == "keylock") {
      k.keylock = !k.keylock;
      apply_rate(d);
    } else if (w == "keysync") key_sync(d);
    else if (w == "reverse") toggle_reverse(d, 2);
    else if (w == "quantize") k.quantize = !k.quantize;
    else if (w == "xfassign") {
      // Cycles A, T, B and back to A. lit shows the lamp for A and B only, so T is the dark state.
      k.xf_side = k.xf_side == 'A' ? 'T' : k.xf_side == 'T' ? 'B' : 'A';
      apply_channel(d);
    }
    return;
  }
  if (d >= 0 && p.size() == 3) {
    Deck& k = decks[d];
    const std::string_view w = p[1], a = p[2];
    if (w == "hot") {
      if (auto i = index8(a)) hot_press(d, *i);
    } else if (w == "pad") {
      if (auto i = index8(a)) pad_press(d, *i);
    } else if (w == "jog" && a == "touch") {
      // The touch is recorded even with vinyl off, but a scratch starts only with it on.
      k.jog_touched = true;
      if (k.vinyl) scratch_start(d);
    } else if (w == "key") {
      if (a == "up") set_key_shift(d, k.key_shift + 1);
      else if (a == "down") set_key_shift(d, k.key_shift - 1);
      else if (a == "reset") set_key_shift(d, 0);
    } else if (w == "bend") {
      if (a == "up") set_bend(d, 0.04);
      else if (a == "down") set_bend(d, -0.04);
    } else if (w == "loop") {
      if (a == "in") loop_in(d);
      else if (a == "out") loop_out(d);
      else if (a == "auto") auto_loop(d, k.loop_beats);
      else if (a == "half") loop_resize(d, -1);
      else if (a == "double") loop_resize(d, 1);
      else if (a == "reloop") reloop(d);
    } else if (w == "jump") {
      if (a == "fwd") beat_jump(d, 1, k.loop_beats);
      else if (a == "back") beat_jump(d, -1, k.loop_beats);
    } else if (w == "grid") {
      grid_edit(d, a);
    } else if (w == "kill") {
      bool* kill = a == "high" ? &k.kill_high : a == "mid" ? &k.kill_mid : a == "low" ? &k.kill_low : nullptr;
      // An unknown band leaves here, before the channel is applied again.
      if (!kill) return;
      *kill = !*kill;
      apply_channel(d);
    } else if (w == "pitch" && a == "reset") {
      set_pitch(d, false, 0);
    } else if (w == "padmode") {
      // Any other word, "hot" included, selects mode 0. The numbers match the order of kModes in
      // lit.
      k.pad_mode = a == "roll" ? 1 : a == "jump" ? 2 : a == "sampler" ? 3 : 0;
    }
    return;
  }
  if (name == "shift") shift = true;
  else if (name == "rec") toggle_record();
  else if (name == "decks") {
    // Switches between two and four decks, and the choice is saved at once.
    prefs.deck_count = prefs.deck_count < 3 ? 4 : 2;
    (void)save_prefs();
  } else if (name == "xfcurve") {
    // Starts at the last entry, so a saved curve that matches no name goes on to "smooth".
    std::size_t at = 2;
    for (std::size_t i = 0; i < 3; ++i)
      if (prefs.xf_curve == kCurves[i]) at = i;
    prefs.xf_curve = kCurves[(at + 1) % 3];
    (void)save_prefs();
    apply_mixer();
  } else if (name == "xf.left") set_xf(0);
  else if (name == "xf.right") set_xf(1);
  else if (name == "xf.center") set_xf(0.5);
  else if (name == "browser.up") browser_move(-1, tracks.size());
  else if (name == "browser.down") browser_move(1, tracks.size());
  else if (name == "browser.search") browser.focus_search = true;
  else if (p[0] == "sampler" && p.size() == 2) {
    // Shift changes how the sample is played: the second argument is true only while shift is up.
    if (auto i = index8(p[1])) play_sample(*i, !shift);
  } else if ((p[0] == "fx1" || p[0] == "fx2") && p.size() >= 2) {
    const int unit = p[0] == "fx1" ? 0 : 1;
    engine::FxUnit& u = fx[unit];
    // Brake and Spinback are triggered anew by each press, while the other effects switch on and
    // off.
    const bool deck_fx = u.type == engine::Brake || u.type == engine::Spinback;
    const std::string_view w = p[1];
    if (p.size() == 2 && w == "on") {
      if (deck_fx) {
        u.on = true;
        trigger_deck_fx(unit);
      } else {
        u.on = !u.on;
        update_fx(unit);
      }
    } else if (p.size() == 2 && w == "hold") {
      u.on = true;
      if (deck_fx) trigger_deck_fx(unit);
      else update_fx(unit);
    } else if (p.size() == 2 && (w == "next" || w == "prev")) {
      // Going back adds FX_TYPES - 1 instead of subtracting 1, so the remainder never starts from
      // a negative number: type 0 wraps to the last one.
      set_fx_type(unit, static_cast<std::uint8_t>((u.type + (w == "next" ? 1 : engine::FX_TYPES - 1)) % engine::FX_TYPES));
    } else if (p.size() == 3 && w == "beats") {
      // beats is held between 0 and 7. An unknown word returns before the unit is updated and the
      // preferences saved.
      if (p[2] == "up") u.beats = static_cast<std::uint8_t>(std::min(u.beats + 1, 7));
      else if (p[2] == "down") u.beats = static_cast<std::uint8_t>(std::max(u.beats - 1, 0));
      else return;
      update_fx(unit);
      (void)save_prefs();
    } else if (p.size() == 3 && w == "assign") {
      if (p[2] == "m") u.master = !u.master;
      else if (const int t = deck_letter(p[2]); t >= 0) u.assign[t] = !u.assign[t];
      else return;
      update_fx(unit);
      (void)save_prefs();
    }
  }
}

// Only controls with a held state appear here; releasing any other name has no effect.
void Dj::release(std::string_view name) {
  const auto p = split(name);
  const int d = deck_letter(p[0]);
  if (d >= 0 && p.size() == 2) {
    if (p[1] == "cue") cue_release(d);
    else if (p[1] == "censor") {
      toggle_reverse(d, 0);
      slip_end_forced(d);
    }
    return;
  }
  if (d >= 0 && p.size() == 3) {
    if (p[1] == "hot") {
      if (auto i = index8(p[2])) hot_release(d, *i);
    } else if (p[1] == "pad") {
      if (auto i = index8(p[2])) pad_release(d, *i);
    } else if (p[1] == "jog" && p[2] == "touch") {
      decks[d].jog_touched = false;
      // Called whatever the vinyl setting, so a scratch still ends if vinyl was switched off
      // during the touch.
      scratch_end(d);
    } else if (p[1] == "bend") {
      // Either bend button brings the bend back to zero, even if the other is still held.
      set_bend(d, 0);
    }
    return;
  }
  if (name == "shift") shift = false;
  else if ((name == "fx1.hold" || name == "fx2.hold")) {
    const int unit = name[2] == '1' ? 0 : 1;
    fx[unit].on = false;
    update_fx(unit);
  }
}

// The lamp's meaning follows the pad mode: a stored hot cue, the roll now held, or a sample
// playing. Jump pads fall to the default and stay dark.
bool Dj::pad_lit(int d, int n) {
  const Deck& k = decks[d];
  switch (k.pad_mode) {
    case 0:
      return n >= 0 && n < 8 && k.hot_cues[n].has_value();
    case 1:
      return k.roll_pad == n;
    case 3:
      return sample_playing(n);
    default:
      return false;
  }
}

bool Dj::lit(std::string_view name) {
  const auto p = split(name);
  const int d = deck_letter(p[0]);
  if (d >= 0 && p.size() == 2) {
    const Deck& k = decks[d];
    const std::string_view w = p[1];
    if (w == "play") return k.playing || k.braking;
    // Lit when the deck is stopped at its cue point, with 0.02 of tolerance so that a tiny
    // difference in position does not put the lamp out.
    if (w == "cue") return k.loaded && !k.playing && std::fabs(k.position - k.cue) <= 0.02;
    if (w == "pfl") return k.pfl;
    if (w == "sync") return k.sync;
    if (w == "slip") return k.slip;
    if (w == "grid") return k.grid_edit;
    if (w == "vinyl") return k.vinyl;
    if (w == "master") return master == d;
    if (w == "keylock") return k.keylock;
    if (w == "keysync") return k.key_shift != 0;
    if (w == "reverse") return k.reverse;
    if (w == "quantize") return k.quantize;
    if (w == "xfassign") return k.xf_side == 'A' || k.xf_side == 'B';
    return false;
  }
  if (d >= 0 && p.size() == 3) {
    const Deck& k = decks[d];
    const std::string_view w = p[1], a = p[2];
    if (w == "pad") {
      auto i = index8(a);
      return i && pad_lit(d, *i);
    }
    if (w == "loop") {
      // Lit while a loop is half set: the start is placed, the end is not, and no loop is running.
      if (a == "in") return k.loop_in >= 0 && !k.loop_on && k.loop_out < 0;
      if (a == "out" || a == "auto" || a == "reloop") return k.loop_on;
      return false;
    }
    if (w == "kill") {
      if (a == "low") return k.kill_low;
      if (a == "mid") return k.kill_mid;
      if (a == "high") return k.kill_high;
      return false;
    }
    if (w == "padmode") {
      static constexpr std::string_view kModes[4] = {"hot", "roll", "jump", "sampler"};
      return k.pad_mode < 4 && a == kModes[k.pad_mode];
    }
    return false;
  }
  if (name == "shift") return shift;
  if (name == "rec") return recording();
  if (p[0] == "sampler" && p.size() == 2) {
    // Unlike a press, the number is not held to eight here: "sampler.12" asks about index 11
    // instead of the last pad.
    auto n = number(p[1]);
    return n && sample_playing(static_cast<int>(std::max<long>(*n - 1, 0)));
  }
  if ((p[0] == "fx1" || p[0] == "fx2") && p.size() >= 2) {
    const engine::FxUnit& u = fx[p[0] == "fx1" ? 0 : 1];
    if (p.size() == 2 && p[1] == "on") return u.on;
    if (p.size() == 3 && p[1] == "assign") {
      if (p[2] == "m") return u.master;
      if (const int t = deck_letter(p[2]); t >= 0) return u.assign[t];
    }
  }
  return false;
}

void Dj::key_event(const std::string& code, bool down) {
  std::string ctl;
  // The bindings come first; the Shift keys act as "shift" only when they are not bound to
  // something else.
  if (auto it = keys.find(code); it != keys.end()) ctl = it->second;
  else if (code == "ShiftLeft" || code == "ShiftRight") ctl = "shift";
  if (ctl.empty()) return;
  if (down) {
    if (!keys_down.insert(code).second) return;  // key repeat
    press(ctl);
  } else {
    // A release whose press the console never took (typed into a field) lets nothing go.
    if (!keys_down.erase(code)) return;
    release(ctl);
  }
}

}  // namespace dj
