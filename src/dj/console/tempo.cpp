// Tempo, sync and key: pitch and bend, the master deck, beat and phase sync, key sync and
// the beat grid's edits.
#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "dj/console/mod_internal.hpp"

namespace dj {

// Turns the deck's pitch, bend, phase correction and key settings into the player's values.
// Callers change the deck's fields first and then call this, or the mixer keeps playing with the
// old ones.
void Dj::apply_rate(int d) {
  Deck& k = decks[d];
  // The factors multiply: a pitch of 0.05 with a bend of 0.02 gives 1.05 × 1.02 = 1.071.
  k.rate = (1 + k.bend + k.phase_fix) * (1 + k.pitch);
  // With key lock the tone ignores the speed; without it the tone follows the rate. key_shift
  // comes on top in semitones, 12 doubling the frequency.
  const double ratio = std::pow(2.0, k.key_shift / 12.0) * (k.keylock ? 1.0 : k.rate);
  std::lock_guard<std::mutex> g(mixer->mu);
  engine::Player& p = mixer->mixer.players[d];
  p.rate = k.rate;
  p.pitch = ratio;
  // Stretching is needed only when tone and speed differ; otherwise a plain change of rate does
  // both.
  p.stretch = std::fabs(ratio - k.rate) > 1e-4;
}

void Dj::set_pitch(int d, bool keep_sync, double value) {
  Deck& k = decks[d];
  k.pitch = std::clamp(value, -k.pitch_range, k.pitch_range);
  apply_rate(d);
  // A pitch change by hand takes a follower out of sync; sync_tempo passes keep_sync to stay in. A
  // change on the master is passed on to its followers, and it ends there because none of them is
  // the master.
  if (!keep_sync && d != master && k.sync) k.sync = false;
  if (d == master)
    for (int o = 0; o < deck_count(); ++o)
      if (o != d && decks[o].sync) sync_tempo(o);
  update_fx(0);
  update_fx(1);
}

void Dj::set_bend(int d, double bend) {
  decks[d].bend = bend;
  decks[d].bend_from_jog = false;
  apply_rate(d);
}

void Dj::set_key_shift(int d, int semitones) {
  decks[d].key_shift = std::clamp(semitones, -12, 12);
  apply_rate(d);
}

bool Dj::master_usable(int d) const {
  if (master < 0 || master == d) return false;
  const Deck& m = decks[master];
  return m.loaded && m.analysis && m.bpm() > 0;
}

void Dj::sync_tempo(int d) {
  Deck& k = decks[d];
  if (!master_usable(d) || !k.analysis || k.bpm() <= 0) return;
  const Deck& m = decks[master];
  const double r = m.bpm() * (1 + m.pitch) / k.bpm();
  // Half and double tempo count as matches, whichever needs the least change: a master at 174 and
  // a deck at 87 give r = 2, so r / 2 = 1 and no pitch change.
  double best = r;
  if (std::fabs(r / 2 - 1) < std::fabs(best - 1)) best = r / 2;
  if (std::fabs(2 * r - 1) < std::fabs(best - 1)) best = 2 * r;
  const double need = best - 1;
  // set_pitch clamps to the deck's range, so the range is widened first to the first listed one
  // that fits, or 0.5.
  if (std::fabs(need) > k.pitch_range) {
    double range = 0.5;
    for (double c : kRanges) {
      if (c >= 0.5) break;
      if (c >= std::fabs(need)) {
        range = c;
        break;
      }
    }
    k.pitch_range = range;
  }
  set_pitch(d, true, need);
}

double Dj::phase_error(int d, int m) const {
  auto beats = [&](const Deck& k) {
    const double len = k.analysis && k.bpm() > 0 ? 60 / k.bpm() : 0.5;
    return (k.position - (k.analysis ? k.analysis->anchor : 0)) / len;
  };
  auto eff = [&](const Deck& k) { return k.analysis && k.bpm() > 0 ? k.bpm() * (1 + k.pitch) : 0.0; };
  const Deck& a = decks[d];
  const Deck& b = decks[m];
  const double em = eff(b);
  const double ratio = em > 0 ? eff(a) / em : 0;
  // The offset in beats of deck d, wrapped to -0.5 up to but not including 0.5. At equal tempo,
  // with the master at beat 10.9 and the deck at 4.1, 6.8 leaves 0.8, which becomes -0.2: the
  // shorter way is back.
  double e = std::fmod(ratio * beats(b) - beats(a), 1.0);
  if (e >= 0.5) e -= 1;
  else if (e < -0.5) e += 1;
  return e;
}

void Dj::sync_phase(int d) {
  const Deck& k = decks[d];
  if (!master_usable(d) || !k.analysis || k.bpm() <= 0 || !decks[master].playing) return;
  // Positions are in track time, so a beat lasts 60 / BPM without the pitch.
  seek(d, k.position + phase_error(d, master) * (60 / k.bpm()));
}

void Dj::set_master(int d) {
  master = d;
  decks[d].sync = false;
  for (int o = 0; o < deck_count(); ++o)
    if (o != d && decks[o].sync) sync_tempo(o);
}

void Dj::toggle_sync(int d) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  if (shift) {
    set_master(d);
    return;
  }
  if (k.sync) {
    k.sync = false;
    k.phase_fix = 0;
    apply_rate(d);
    return;
  }
  if (!master_usable(d)) {
    auto ok = [&](int o) { return decks[o].loaded && decks[o].analysis && decks[o].bpm() > 0; };
    int pick = -1;
    for (int o = 0; o < deck_count() && pick < 0; ++o)
      if (o != d && ok(o) && decks[o].playing) pick = o;
    // A playing deck is preferred as master; a stopped one is taken only if none plays.
    for (int o = 0; o < deck_count() && pick < 0; ++o)
      if (o != d && ok(o)) pick = o;
    if (pick < 0) {
      notify("Aucune autre platine analysée pour se caler");
      return;
    }
    set_master(pick);
  }
  if (k.analysis && k.bpm() > 0) {
    k.sync = true;
    sync_tempo(d);
    // Tempo comes first, because phase_error uses the pitch it sets.
    if (k.playing) sync_phase(d);
  } else {
    notify("Analyse en cours, réessaie dans un instant");
  }
}

void Dj::key_sync(int d) {
  Deck& k = decks[d];
  if (!master_usable(d)) {
    notify("Choisis une platine maître pour caler la tonalité");
    return;
  }
  if (!k.keylock) {
    k.keylock = true;
    apply_rate(d);
  }
  auto eff = [](const Deck& x) -> std::optional<std::pair<int, bool>> {
    if (!x.analysis || x.analysis->key < 0) return std::nullopt;
    // Without key lock the pitch moves the key too: about +5.9 % counts as one semitone.
    const int s = x.key_shift + (x.keylock ? 0 : static_cast<int>(std::round(12 * std::log2(1 + x.pitch))));
    const int cls = (((x.analysis->key % 12) + s) % 12 + 12) % 12;
    return std::make_pair(cls, x.analysis->key >= 12);
  };
  auto mine = eff(k), theirs = eff(decks[master]);
  if (!mine || !theirs) {
    notify("Tonalité inconnue");
    return;
  }
  int t = theirs->first;
  // Keys of different modes meet at the relative key: for a master in C major (0), a minor deck
  // aims for A (9).
  if (!theirs->second && mine->second) t = (t + 9) % 12;
  else if (theirs->second && !mine->second) t = (t + 3) % 12;
  int diff = ((t - mine->first) % 12 + 12) % 12;
  // Takes the shorter way round: 11 semitones up becomes 1 down.
  if (diff > 6) diff -= 12;
  set_key_shift(d, k.key_shift + diff);
}

void Dj::grid_edit(int d, std::string_view word) {
  Deck& k = decks[d];
  if (!k.loaded || !k.analysis) return;
  DeckAnalysis& a = *k.analysis;
  if (word == "x2") {
    if (a.bpm * 2 <= 300) a.bpm *= 2;
  } else if (word == "half") {
    if (a.bpm * 0.5 >= 40) a.bpm *= 0.5;
  } else if (word == "left") {
    a.anchor -= 0.005;
  } else if (word == "right") {
    a.anchor += 0.005;
  } else if (word == "here") {
    a.anchor = k.position;
  } else if (word == "tap") {
    const Instant t = now();
    std::erase_if(k.taps, [&](Instant x) { return x < t && t - x > std::chrono::milliseconds(3000); });
    k.taps.push_back(t);
    if (k.taps.size() >= 4) {
      // The mean gap between taps: four taps over 1500 ms give 500 ms, or 120 BPM. Dividing by 1 +
      // pitch turns the tempo heard into the track's own.
      const double ms = std::chrono::duration<double, std::milli>(k.taps.back() - k.taps.front()).count() /
                        static_cast<double>(k.taps.size() - 1);
      // Taps of one instant have no interval to divide by.
      if (ms > 0) a.bpm = std::round(60000 / ms / (1 + k.pitch) * 100) / 100;
    }
  }
  a.edited = true;
  save_meta(d, false);
  // Runs for every synced deck, since the edited tempo may be the master's or a follower's.
  for (int o = 0; o < deck_count(); ++o)
    if (decks[o].sync) sync_tempo(o);
}

}  // namespace dj
