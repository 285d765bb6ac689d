// The frame tick: job answers applied, the decks' positions and states followed.
#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "dj/console/mod_internal.hpp"

namespace dj {

// Deck messages carry a load generation, and one that no longer matches the deck's load_gen is
// dropped, so a late answer can't overwrite a newer load.
void Dj::apply(Msg m) {
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, msg::Progress>) {
          Deck& k = decks[v.deck];
          if (k.load_gen == v.gen) k.status = LoadStatus{v.stage, v.fraction, v.mb};
        } else if constexpr (std::is_same_v<T, msg::Loaded>) {
          Deck& k = decks[v.deck];
          if (k.load_gen != v.gen) return;
          const Meta* stored = nullptr;
          if (k.track)
            if (auto it = meta.find(k.track->id); it != meta.end()) stored = &it->second;
          // The shorter channel sets the length, so the duration never runs past the end of either
          // one.
          const std::size_t frames = std::min(v.pcm->left.size(), v.pcm->right.size());
          {
            // The lock covers only the voice reset: seek below takes the same non-recursive mutex
            // and would deadlock if it were still held.
            std::lock_guard<std::mutex> g(mixer->mu);
            reset_voice(mixer->mixer.players[v.deck], v.pcm);
          }
          k.duration = static_cast<double>(frames) / 48000;
          k.loaded = true;
          k.position = 0;
          k.wave = v.wave;
          k.status.reset();
          if (stored) {
            for (std::size_t i = 0; i < 8 && i < stored->cues.size(); ++i) k.hot_cues[i] = stored->cues[i];
            k.cue = stored->cue;
          }
          if (v.analysis) {
            // A grid edited by hand outranks the fresh analysis for tempo and anchor; key and gain
            // still come from the analysis.
            const bool edited = stored && stored->edited;
            k.analysis = DeckAnalysis{edited ? stored->bpm : v.analysis->bpm, edited ? stored->anchor : v.analysis->anchor,
                                      v.analysis->key, v.analysis->gain_db, edited};
          } else if (stored) {
            k.analysis = DeckAnalysis{stored->bpm, stored->anchor, stored->key, stored->gain_db, stored->edited};
          } else {
            k.analysis.reset();
          }
          apply_rate(v.deck);
          // Comes after the last read of stored, which points into meta and could dangle if the
          // save changed the map.
          if (v.analysis) save_meta(v.deck, true);
          const bool no_hot = std::none_of(k.hot_cues.begin(), k.hot_cues.end(), [](const auto& c) { return c.has_value(); });
          // With no hot cue and the cue still at 0, the cue goes to the first beat of the grid:
          // anchor 10.3 s at 120 BPM gives fmod(10.3, 0.5) = 0.3 s. The max turns the negative
          // remainder of a negative anchor into 0.
          if (no_hot && k.cue == 0 && k.analysis && k.bpm() > 0)
            k.cue = std::max(std::fmod(k.analysis->anchor, 60 / k.bpm()), 0.0);
          // Needs loaded and duration set above, since seek does nothing on an unloaded deck and
          // clamps to the duration.
          seek(v.deck, k.cue);
          apply_channel(v.deck);
          if (k.sync) sync_tempo(v.deck);
          if (master < 0) set_master(v.deck);
          update_fx(0);
          update_fx(1);
        } else if constexpr (std::is_same_v<T, msg::LoadFailed>) {
          Deck& k = decks[v.deck];
          if (k.load_gen != v.gen) return;
          k.status.reset();
          k.loaded = false;
          k.track.reset();
          // The text "annulé" clears the deck without showing a notice.
          if (v.text != "annulé") notify(applog::fill("Platine {} : {}", {k.name, v.text}));
        } else if constexpr (std::is_same_v<T, msg::Searched>) {
          // An answer to an older query is dropped whole, so searching stays set for the latest
          // one.
          if (v.query != browser.last_query) return;
          browser.catalog = std::move(v.tracks);
          browser.search_failure = std::move(v.failure);
          browser.searching = false;
        } else if constexpr (std::is_same_v<T, msg::Analysed>) {
          Meta fresh = std::move(v.meta);
          // A new analysis must not wipe the user's work: cues are carried over every time, tempo
          // and anchor only when they were edited.
          if (auto it = meta.find(v.id); it != meta.end()) {
            fresh.cues = it->second.cues;
            fresh.cue = it->second.cue;
            if (it->second.edited) {
              fresh.bpm = it->second.bpm;
              fresh.anchor = it->second.anchor;
              fresh.edited = true;
            }
          }
          meta.edit()[v.id] = std::move(fresh);
          if (browser.progress) ++browser.progress->first;
          save_meta_file();
        } else if constexpr (std::is_same_v<T, msg::AnalyseDone>) {
          browser.progress.reset();
          notify("Analyse terminée");
        } else if constexpr (std::is_same_v<T, msg::Recorded>) {
          notify(v.path ? applog::fill("Mix enregistré : {}", {*v.path}) : std::string("Enregistrement impossible"));
        } else if constexpr (std::is_same_v<T, msg::SampleLoaded>) {
          std::lock_guard<std::mutex> g(mixer->mu);
          auto& s = mixer->mixer.samples;
          if (v.slot < 0 || static_cast<std::size_t>(v.slot) >= s.size()) return;
          s[v.slot].pcm = v.pcm;
          s[v.slot].name = v.name.empty() ? applog::fill("Pad {}", {std::to_string(v.slot + 1)}) : v.name;
          // Clears the play position so the new audio isn't picked up at a frame of the old one.
          s[v.slot].position.reset();
        } else if constexpr (std::is_same_v<T, msg::SampleFailed>) {
          notify(v.text);
        } else if constexpr (std::is_same_v<T, msg::SaveFailed>) {
          // Logged once while it lasts, as the other saves' failures.
          if (!notice || notice->first != v.text) applog::warn("onmira_tavrel::dj::engine", v.text);
          notify(v.text);
        }
      },
      m);
}

// Messages are applied first, then the voices' state is copied to the decks under one lock. That
// lock is released before tick_decks, which takes it again.
void Dj::tick() {
  while (auto m = rx.try_recv()) apply(std::move(*m));
  const Instant t_now = now();
  const double t = std::max(0.0, std::chrono::duration<double>(t_now - started_at).count());
  std::vector<int> ended;
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    engine::Mixer& m = mixer->mixer;
    // Reading a peak also zeroes it, so the next tick sees only newer sound. The level rises at
    // once and falls by at most 0.018 a tick (0.5 with a new reading of 0.2 shows 0.482); the hold
    // mark stays up to 1.2 s unless a reading reaches it.
    auto meter = [&](float& peak, MeterPair& out) {
      const float lv = meter_level(peak);
      peak = 0;
      out.level = lv > out.level ? lv : std::max(lv, out.level - 0.018f);
      if (lv >= out.hold || t - out.hold_at > 1.2) {
        out.hold = lv;
        out.hold_at = t;
      }
    };
    for (int d = 0; d < 4; ++d) {
      Deck& k = decks[d];
      engine::Player& p = m.players[d];
      if (k.loaded) {
        double pos = p.position;
        // While a grain position is set, the shown position is pulled back by the rest of the hop
        // plus half a hop, scaled by speed. With hop 1000, counter 250, speed 1 and position
        // 50000, that is 50000 - 750 - 500 = 48750.
        if (p.grain_position >= 0) {
          const double hop = static_cast<double>(p.hop);
          pos = pos - (hop - static_cast<double>(p.hop_counter)) * p.speed - 0.5 * hop * p.speed;
        }
        k.position = std::clamp(pos / 48000, 0.0, k.duration);
        k.speed = p.speed;
        // -1 stands for no ghost.
        k.slip_ghost = p.slip ? p.slip_position : -1;
        if (!p.playing && p.speed == 0) k.braking = false;
        // The event is cleared as it is read, so one track end is handled once.
        if (p.end_event) {
          p.end_event = false;
          ended.push_back(d);
        }
      }
      meter(m.channels[d].meter.peak, deck_meters[d]);
    }
    meter(m.meter_left.peak, meter_left);
    meter(m.meter_right.peak, meter_right);
  }
  for (int d : ended) {
    decks[d].playing = false;
    decks[d].gesture = Gesture::None;
  }
  tick_decks(t_now);
  tick_midi();
  if (notice && t_now - notice->second >= std::chrono::seconds(4)) notice.reset();
}

void Dj::tick_decks(Instant t_now) {
  const int n = deck_count();
  for (int d = 0; d < n; ++d) {
    Deck& k = decks[d];
    if (k.bend_from_jog && k.bend != 0) {
      // Only a bend made by the jog fades by itself, losing 15 % a tick: 0.1 falls below 0.002 and
      // snaps to 0 after 25 ticks.
      k.bend *= 0.85;
      if (std::fabs(k.bend) < 0.002) {
        k.bend = 0;
        k.bend_from_jog = false;
      }
      apply_rate(d);
    }
    // jog_turn renews last_scratch on each move. Without this timeout the last target would keep
    // driving the voice after the hand stops.
    if (k.scratching && t_now - k.last_scratch >= std::chrono::milliseconds(46)) {
      std::lock_guard<std::mutex> g(mixer->mu);
      mixer->mixer.players[d].scratch_target = 0;  // the platter is held still
    }
  }
  // Beat lock: synced decks are nudged towards the master's beat.
  const bool valid = master >= 0 && decks[master].loaded && decks[master].analysis && decks[master].bpm() > 0;
  for (int d = 0; d < n; ++d) {
    Deck& k = decks[d];
    // Without a usable master, corrections left from before are removed, or the decks would keep
    // playing slightly off their own rate.
    if (!valid) {
      if (k.phase_fix != 0) {
        k.phase_fix = 0;
        apply_rate(d);
      }
      continue;
    }
    if (d == master) continue;
    double c = 0;
    if (k.sync && k.playing && decks[master].playing && k.analysis && k.bpm() > 0 && !k.scratching && !k.loop_on) {
      // Converts the phase error from beats to seconds at the deck's pitched tempo. Errors up to 4
      // ms are left alone, and the rate correction is limited to 3 %: 0.05 beat at 120 BPM is
      // 0.025 s and gives 0.0225, while 0.05 s would give 0.045 and is cut to 0.03.
      const double e = phase_error(d, master) * 60 / (k.bpm() * (1 + k.pitch));
      if (std::fabs(e) > 0.004) c = std::clamp(0.9 * e, -0.03, 0.03);
    }
    // The rate is pushed only when the correction changes.
    if (c != k.phase_fix) {
      k.phase_fix = c;
      apply_rate(d);
    }
  }
}

}  // namespace dj
