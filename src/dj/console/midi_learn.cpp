// MIDI learn and play: pairing a control on screen with a controller's message, and the
// messages played through those pairings.
#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "dj/console/mod_internal.hpp"
#include "dj/console/values.hpp"

namespace dj {

// Entering or leaving drops the picked target. Entering also turns MIDI on when it was off, and
// saves that.
void Dj::set_learn(bool on) {
  learn = on;
  learn_target.reset();
  if (!on) return;
  settings_open = false;
  if (!midi->enabled) {
    midi->enabled = true;
    midi->save();
  }
  midi->last_scan.reset();
  learn_text =
      "Apprentissage MIDI : clique une commande à l'écran, puis touche un bouton ou un potentiomètre de ton "
      "contrôleur. Maintiens SHIFT pour un réglage en seconde fonction.";
}

void Dj::pick_learn_target(const std::string& name) {
  learn_target = name;
  const std::string_view kind = ctl_kind(name);
  const char* gesture = kind == "btn"   ? "un bouton ou un pad"
                        : kind == "jog" ? "une molette ou un jog"
                                        : "un potentiomètre ou un fader";
  std::string already;
  for (const midi::MidiMap& m : midi->maps) {
    if (m.ctl != name) continue;
    if (!already.empty()) already += ", ";
    already += midi::describe(m.type, m.ch, m.num);
  }
  learn_text = applog::fill("« {} » : touche maintenant {} du contrôleur{}.",
                            {name, gesture, already.empty() ? "" : applog::fill(" (déjà : {})", {already})});
}

// A message goes one of two ways: in learn mode it can only make a pairing and plays nothing;
// otherwise it runs through the pairings that match it. While the console is closed it is dropped.
void Dj::on_midi(const midi::Msg& m) {
  if (!open) return;
  const std::string desc = midi::describe(m.kind, m.ch, m.num);
  if (learn) {
    if (!learn_target) {
      learn_text = applog::fill("Message reçu : {}. Clique d'abord une commande à l'écran.", {desc});
      return;
    }
    const std::string target = *learn_target;
    const std::string_view kind_name = m.kind;
    // Only the press of a note can pair; its release is passed over and the target stays picked.
    if (kind_name == "note" && !m.on.value_or(false)) return;
    const std::string_view kind = ctl_kind(target);
    std::string mode = "btn";
    if (kind == "val") {
      if (kind_name == "note") {
        learn_text = applog::fill("« {} » attend un potentiomètre ou un fader, pas un bouton.", {target});
        return;
      }
      mode = "abs";
    } else if (kind == "jog") {
      if (kind_name != "cc") {
        learn_text = applog::fill("« {} » attend une molette ou un jog.", {target});
        return;
      }
      // The encoder's style is judged from this one message. Values 56 to 72 lie round 64 and are
      // read as steps from it: 65 is one step forward. Others are read as two's complement: 1 is
      // one step forward, 127 one back.
      mode = m.raw >= 56 && m.raw <= 72 ? "rel64" : "rel2c";
    }
    const bool sh = shift && target != "shift";
    // One physical control keeps one command per device and shift layer, so its older pairing goes
    // first. Several controls may still share a command.
    std::erase_if(midi->maps, [&](const midi::MidiMap& x) {
      return x.dev == m.dev && x.type == kind_name && x.ch == m.ch && x.num == m.num && x.shift == sh;
    });
    midi::MidiMap map{m.dev, m.kind, m.ch, m.num, target, mode, sh, std::nullopt, false, false};
    if (kind == "jog") map.ticks = 128.0;
    midi->maps.push_back(std::move(map));
    midi->save();
    learn_text = applog::fill("« {} » relié à {}{} ({}). Clique une autre commande ou termine.",
                              {target, desc, sh ? " avec SHIFT" : "", m.dev});
    learn_target.reset();
    return;
  }
  std::vector<midi::MidiMap> hits;
  for (const midi::MidiMap& x : midi->maps)
    if ((x.dev == m.dev || x.dev == "*") && x.type == m.kind && x.ch == m.ch && x.num == m.num) hits.push_back(x);
  // The shift layer is used only if this control has a shift pairing; otherwise it keeps its plain
  // command while shift is held.
  const bool shift_layer = shift && std::any_of(hits.begin(), hits.end(), [](const auto& x) { return x.shift; });
  for (const midi::MidiMap& x : hits) {
    if (x.shift != shift_layer) continue;
    const std::string_view kind = ctl_kind(x.ctl);
    const std::string key = midi::map_key(x.dev, x.type, x.ch, x.num);
    auto two_c = [](int raw) { return raw < 64 ? raw : raw - 128; };
    if (kind == "btn") {
      const bool pressed = std::string_view(m.kind) == "note" ? m.on.value_or(false) : m.raw > 0;
      if (pressed) press(x.ctl, shown, api);
      else release(x.ctl);
    } else if (kind == "val") {
      const view::CtlValue c = view::val_get(*this, x.ctl);
      const float range = c.max - c.min;
      // Relative steps add to the present value, 1/128 of the range each, so they need no pickup
      // and leave before it.
      if (x.mode == "rel64" || x.mode == "rel2c") {
        const int step = x.mode == "rel64" ? m.raw - 64 : two_c(m.raw);
        view::val_set(*this, x.ctl, c.value + range * static_cast<float>(step) / 128.f);
        continue;
      }
      const float v = x.invert ? 1 - m.value : m.value;
      // A value moved on screen stays put until the hardware meets it: within 0.04 of it, or
      // across it since the last message. With the value at 0.50, going from 0.30 to 0.40 is
      // ignored, and going on to 0.60 crosses it and takes over. The crossing must be worked out
      // before the stored position is overwritten.
      if (pickup.count(x.ctl)) {
        const float cur = range > 0 ? (c.value - c.min) / range : 0;
        auto prev = midi->values.find(key);
        const bool crossed = prev != midi->values.end() && (prev->second - cur) * (v - cur) <= 0;
        midi->values[key] = v;
        if (std::fabs(v - cur) > 0.04f && !crossed) continue;
        pickup.erase(x.ctl);
      } else {
        midi->values[key] = v;
      }
      view::val_set(*this, x.ctl, c.min + range * v);
    } else {
      const Instant t = now();
      auto jt = midi->jog_times.find(key);
      const double dt = jt == midi->jog_times.end() ? 0.01 : std::chrono::duration<double>(t - jt->second).count();
      midi->jog_times[key] = t;
      if (x.ctl.empty()) continue;
      const int step = x.mode == "rel64" ? m.raw - 64 : two_c(m.raw);
      const double turns = step / x.ticks.value_or(128.0);
      if (x.ctl == "browser.scroll") {
        // The clamp below needs at least one row, as its upper bound would otherwise be -1.
        if (shown.empty()) continue;
        // A message that turns nothing moves no row, but still brings the selection into the list.
        const double rows = std::max(1.0, std::round(std::fabs(turns) * 8));
        // At 8 rows a turn, a quarter turn moves 2 rows, and a tiny turn still moves one. The cap
        // keeps the cast in range.
        const long delta = static_cast<long>(std::min(rows, 2147483647.0)) * (turns > 0 ? 1 : turns < 0 ? -1 : 0);
        const long sel = std::max<long>(browser.sel, -1) + delta;
        browser.sel = static_cast<std::int32_t>(std::clamp<long>(sel, 0, static_cast<long>(shown.size()) - 1));
        continue;
      }
      const int dk = x.ctl[0] >= 'a' && x.ctl[0] <= 'd' ? x.ctl[0] - 'a' : -1;
      if (dk < 0) continue;
      const bool touching = x.touch || decks[dk].jog_touched;
      if (touching && decks[dk].vinyl && !decks[dk].scratching) scratch_start(dk);
      // The time since the last message is held to 8 to 100 ms, so neither a burst nor a long
      // pause passes an extreme value on.
      jog_turn(dk, touching, turns, std::clamp(dt, 0.008, 0.1));
    }
  }
}

void Dj::reopen() {
  open = true;
  midi->drop_pending();
}

// Feedback comes last, so it is worked out from the state the messages just led to.
void Dj::tick_midi() {
  const std::vector<midi::Msg> msgs = midi->poll();
  for (const midi::Msg& m : msgs) on_midi(m);
  if (midi->notice) {
    notify(*midi->notice);
    midi->notice.reset();
  }
  midi->feedback([this](const std::string& ctl) { return lit(ctl); });
}

}  // namespace dj
