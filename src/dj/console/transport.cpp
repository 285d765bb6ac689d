// Transport, cues and loops: play and cue, hot cues and pads, loops, beat jumps, slip, the
// jog wheel and scratching.
#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "dj/console/mod_internal.hpp"

namespace dj {

namespace {
constexpr const char* kCueColors[8] = {"#ff4d6d", "#ff9f1c", "#ffd23f", "#3ddc84",
                                       "#2ec7ff", "#5b7cff", "#b56bff", "#ff5fd2"};
// Roll lengths in beats, by pad; kJumpBeats below holds signed jumps in the same way.
constexpr double kRollBeats[8] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8};
constexpr int kJumpBeats[8] = {-1, 1, -4, 4, -8, 8, -16, 16};
// Kept in ascending order, because loop_resize moves to a longer or shorter loop by index.
constexpr double kLoopSizes[] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16, 32};
// Using floor keeps the result in [0, 1) for negative values too: -0.25 gives 0.75.
double frac(double v) { return v - std::floor(v); }
}  // namespace

// Seconds per beat, with 0.5 s as the fallback when no tempo is known, so beat-sized loops and
// jumps still work.
double Dj::grid_beat(int d) const {
  const Deck& k = decks[d];
  return k.analysis && k.bpm() > 0 ? 60 / k.bpm() : 0.5;
}

double Dj::snap(int d, double t) const {
  const Deck& k = decks[d];
  if (!k.quantize || !k.analysis || k.bpm() <= 0) return t;
  const double L = grid_beat(d);
  return k.analysis->anchor + std::round((t - k.analysis->anchor) / L) * L;
}

// Where a beat loop of b beats starts: the position, snapped down to a grid of min(b, 1) beats
// when the deck quantizes.
double Dj::loop_start(int d, double b) const {
  const Deck& k = decks[d];
  if (!k.analysis || k.bpm() <= 0 || !k.quantize) return k.position;
  const double step = std::min(b, 1.0) * grid_beat(d);
  // The 1e-6 keeps a position that rounding left just under a grid line from falling back a whole
  // step. With anchor 0 at 120 BPM and position 1.3 s, a 4-beat loop starts at 1.0 s and a
  // 1/4-beat loop at 1.25 s.
  return k.analysis->anchor + std::floor((k.position - k.analysis->anchor) / step + 1e-6) * step;
}

// Takes a frame, not seconds, and doesn't lock: the caller must hold mixer->mu.
void Dj::jump_voice(int d, double frame) {
  engine::Player& p = mixer->mixer.players[d];
  const double last = p.frames > 0 ? static_cast<double>(p.frames - 1) : 0;
  // An audible voice keeps its old position as a tail to crossfade from, so this must be saved
  // before position is overwritten.
  if (p.fade > 0.001) {
    p.tail_position = p.position;
    p.crossfade = engine::Player::CROSSFADE;
  }
  p.position = std::clamp(frame, 0.0, last);
  p.ended = false;
  p.reset_grain();
}

// The slip ghost: starts at the voice's position, and on its end the voice jumps to it.
void Dj::ghost(int d, bool on) {
  std::lock_guard<std::mutex> g(mixer->mu);
  engine::Player& p = mixer->mixer.players[d];
  // A second "on" changes nothing, so the ghost keeps its first starting point.
  if (on && !p.slip) {
    p.slip = true;
    p.slip_position = p.position;
  } else if (!on && p.slip) {
    p.slip = false;
    jump_voice(d, p.slip_position);
  }
}

void Dj::seek(int d, double t) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  // Stops 10 ms short of the end; the inner max keeps the upper bound at 0 for a track shorter
  // than that.
  t = std::clamp(t, 0.0, std::max(k.duration - 0.01, 0.0));
  // Set here as well as on the voice, so code running before the next tick already reads the new
  // position.
  k.position = t;
  std::lock_guard<std::mutex> g(mixer->mu);
  jump_voice(d, t * 48000);
}

void Dj::start_deck(int d) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  // Within 50 ms of the end there is nothing left to play, so the deck starts again from its cue.
  if (k.position >= k.duration - 0.05) seek(d, k.cue);
  if (k.sync) {
    sync_tempo(d);
    sync_phase(d);
  }
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    engine::Player& p = mixer->mixer.players[d];
    p.playing = true;
    p.ended = false;
    p.ramp.kind = engine::Ramp::None;
  }
  k.playing = true;
  k.braking = false;
  // The current master keeps its role if it is loaded and is either this deck or playing;
  // otherwise this deck takes over.
  const bool keep = master >= 0 && decks[master].loaded && (master == d || decks[master].playing);
  if (!keep) set_master(d);
}

void Dj::stop_deck(int d) {
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    engine::Player& p = mixer->mixer.players[d];
    p.playing = false;
    p.ramp.kind = engine::Ramp::None;
  }
  decks[d].playing = false;
}

void Dj::play_press(int d) {
  Deck& k = decks[d];
  if (!k.loaded) {
    notify(applog::fill("Charge d'abord un titre sur la platine {}", {k.name}));
    return;
  }
  if (shift) {
    seek(d, 0);
    return;
  }
  // Play during a held preview latches it: with the gesture cleared, the later release finds
  // nothing to undo and the deck plays on.
  if (k.gesture != Gesture::None) {
    k.gesture = Gesture::None;
    k.gesture_pad = -1;
    return;
  }
  if (k.playing) stop_deck(d);
  else start_deck(d);
}

void Dj::cue_press(int d) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  if (shift) {
    seek(d, 0);
    return;
  }
  // A deck that plays only because of a held gesture doesn't count as playing here.
  if (k.playing && k.gesture == Gesture::None) {
    stop_deck(d);
    seek(d, k.cue);
    return;
  }
  // Within 20 ms of the cue the press previews from it until cue_release; anywhere else it moves
  // the cue to the snapped position and saves it.
  if (std::fabs(k.position - k.cue) <= 0.02) {
    k.gesture = Gesture::CuePreview;
    start_deck(d);
  } else {
    k.cue = snap(d, k.position);
    seek(d, k.cue);
    save_meta(d, false);
  }
}

void Dj::cue_release(int d) {
  Deck& k = decks[d];
  if (k.gesture != Gesture::CuePreview) return;
  k.gesture = Gesture::None;
  stop_deck(d);
  seek(d, k.cue);
}

void Dj::hot_press(int d, int n) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  auto& slot = k.hot_cues[n];
  if (shift) {
    slot.reset();
    save_meta(d, false);
    return;
  }
  if (!slot) {
    slot = HotCue{snap(d, k.position), kCueColors[n]};
    save_meta(d, false);
    return;
  }
  const double cue = slot->t;
  if (k.playing && k.gesture == Gesture::None) {
    // Under slip the jump lasts only while the pad is held: hot_release ends the slip and the
    // voice goes to the ghost. Beginning it before exit_loop matters, since a loop holding its own
    // slip then lowers the depth from 2 to 1 and the ghost survives.
    if (k.slip) {
      slip_begin(d);
      k.gesture = Gesture::HotSlip;
      k.gesture_pad = n;
    }
    // A cue outside [loop_in, loop_out) needs the loop off, or the loop would still act on the
    // voice after the jump.
    if (k.loop_on && (cue >= k.loop_out || cue < k.loop_in)) exit_loop(d);
    double target = cue;
    if (k.quantize && k.analysis && k.bpm() > 0) {
      const double L = grid_beat(d);
      const double p = (k.position - k.analysis->anchor) / L, q = (cue - k.analysis->anchor) / L;
      // Keeps the place within the beat across the jump, taking the shorter way round. At 0.9 of a
      // beat with the cue at 0.1, the difference 0.8 becomes -0.2, so at 120 BPM a cue at 10 s is
      // entered at 9.9 s.
      double diff = frac(p) - frac(q);
      if (diff < -0.5) diff += 1;
      else if (diff > 0.5) diff -= 1;
      target = cue + diff * L;
    }
    seek(d, target);
    return;
  }
  // The pad takes over from a cue preview, so the later cue_release does nothing.
  if (k.gesture == Gesture::CuePreview) k.gesture = Gesture::None;
  seek(d, cue);
  k.gesture = Gesture::HotPreview;
  k.gesture_pad = n;
  k.gesture_return = cue;
  start_deck(d);
}

void Dj::hot_release(int d, int n) {
  Deck& k = decks[d];
  // Only the pad that holds the gesture can end it; releasing an earlier one is ignored.
  if (k.gesture_pad != n) return;
  if (k.gesture == Gesture::HotPreview) {
    k.gesture = Gesture::None;
    k.gesture_pad = -1;
    stop_deck(d);
    seek(d, k.gesture_return);
  } else if (k.gesture == Gesture::HotSlip) {
    k.gesture = Gesture::None;
    k.gesture_pad = -1;
    slip_end(d);
  }
}

void Dj::pad_press(int d, int n) {
  Deck& k = decks[d];
  switch (k.pad_mode) {
    case 1:
      k.roll_pad = n;
      if (!k.loaded) return;
      // A roll slips even when the deck's slip mode is off, so that its release can send the voice
      // to the ghost.
      slip_begin_forced(d);
      {
        const double b = kRollBeats[n];
        k.loop_in = loop_start(d, b);
        k.loop_out = k.loop_in + b * grid_beat(d);
        k.loop_on = true;
        k.roll = true;
        send_loop(d, true);
      }
      return;
    case 2:
      beat_jump(d, 1, kJumpBeats[n]);
      return;
    case 3: {
      std::lock_guard<std::mutex> g(mixer->mu);
      auto& s = mixer->mixer.samples;
      if (static_cast<std::size_t>(n) >= s.size()) return;
      // An empty position stops the sample; 0 starts it from its beginning, even if it is already
      // sounding.
      if (shift) s[n].position.reset();
      else if (s[n].pcm) s[n].position = 0;
      return;
    }
    default:
      hot_press(d, n);
  }
}

void Dj::pad_release(int d, int n) {
  Deck& k = decks[d];
  if (k.pad_mode == 1) {
    // When a second roll pad took over, releasing the first leaves the newer roll running.
    if (k.roll_pad != n) return;
    k.roll_pad = -1;
    if (k.loaded && k.roll) {
      k.loop_on = k.roll = false;
      // The loop is switched off on the voice before the slip ends, so the jump to the ghost isn't
      // made with the roll still active.
      send_loop(d, false);
      slip_end_forced(d);
    }
  } else if (k.pad_mode == 0) {
    hot_release(d, n);
  }
}

void Dj::send_loop(int d, bool wrap_now) {
  const Deck& k = decks[d];
  std::lock_guard<std::mutex> g(mixer->mu);
  engine::Player& p = mixer->mixer.players[d];
  p.loop_start = k.loop_in * 48000;
  p.loop_end = k.loop_out * 48000;
  p.loop_on = k.loop_on;
  // Folds a voice already past the end back into the loop: for a loop from 1.0 to 2.0 s, 2.3 s
  // becomes 1.3 s. The length check keeps fmod away from a zero or tiny divisor.
  if (k.loop_on && wrap_now && p.position >= p.loop_end) {
    const double len = p.loop_end - p.loop_start;
    if (len > 1) jump_voice(d, p.loop_start + std::fmod(p.position - p.loop_start, len));
  }
}

void Dj::exit_loop(int d) {
  Deck& k = decks[d];
  if (!k.loop_on) return;
  k.loop_on = false;
  send_loop(d, false);
  // A roll is left out because it uses the forced slip, which pad_release ends.
  if (k.slip && !k.roll) slip_end(d);
}

void Dj::loop_in(int d) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  exit_loop(d);
  k.loop_in = snap(d, k.position);
  // -1 marks the loop as having no end yet, which makes reloop refuse it.
  k.loop_out = -1;
}

void Dj::loop_out(int d) {
  Deck& k = decks[d];
  if (!k.loaded || k.loop_in < 0) return;
  const double out = snap(d, k.position);
  // An end less than 20 ms after the start, or before it, is ignored.
  if (out <= k.loop_in + 0.02) return;
  k.loop_out = out;
  k.loop_beats = (out - k.loop_in) / grid_beat(d);
  k.loop_on = true;
  // The ghost must start before send_loop, which may wrap the voice; otherwise it would start from
  // the wrapped position.
  if (k.slip) slip_begin(d);
  send_loop(d, true);
}

void Dj::auto_loop(int d, double b) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  if (k.loop_on) {
    exit_loop(d);
    return;
  }
  k.loop_beats = b;
  k.loop_in = loop_start(d, b);
  k.loop_out = k.loop_in + b * grid_beat(d);
  k.loop_on = true;
  if (k.slip) slip_begin(d);
  send_loop(d, true);
}

void Dj::loop_resize(int d, int step) {
  Deck& k = decks[d];
  constexpr int n = static_cast<int>(std::size(kLoopSizes));
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (std::fabs(kLoopSizes[i] - k.loop_beats) <= 1e-6) at = i;
  // A length not in the table becomes 4 beats whatever the step; stepping past either end stays at
  // 1/32 or 32.
  k.loop_beats = at < 0 ? 4 : kLoopSizes[std::clamp(at + step, 0, n - 1)];
  if (k.loop_on && k.loop_in >= 0) {
    k.loop_out = k.loop_in + grid_beat(d) * k.loop_beats;
    send_loop(d, true);
  }
}

void Dj::reloop(int d) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  if (k.loop_on) {
    exit_loop(d);
    return;
  }
  if (k.loop_in < 0 || k.loop_in >= k.loop_out) return;
  k.loop_on = true;
  // A position before the loop is left to play into it, unless shift asks for a jump to its start.
  if (k.loop_out < k.position || shift) seek(d, k.loop_in);
  if (k.slip) slip_begin(d);
  send_loop(d, true);
}

void Dj::beat_jump(int d, int dir, double b) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  const double off = dir * b * grid_beat(d);
  // The loop moves with the position, or the jump could land outside it. No wrap is asked for,
  // since the seek below places the voice.
  if (k.loop_on) {
    k.loop_in += off;
    k.loop_out += off;
    send_loop(d, false);
  }
  seek(d, k.position + off);
}

void Dj::slip_begin(int d) {
  Deck& k = decks[d];
  if (!k.slip) return;
  // Loops, hot cues, scratches and reverse can overlap, so slips are counted: only the first
  // starts the ghost and only the last to end jumps to it.
  if (k.slip_depth++ == 0) ghost(d, true);
}

void Dj::slip_end(int d) {
  Deck& k = decks[d];
  if (!k.slip || k.slip_depth <= 0) return;
  if (--k.slip_depth == 0) ghost(d, false);
}

void Dj::slip_begin_forced(int d) {
  decks[d].forced_slip = true;
  ghost(d, true);
}

void Dj::slip_end_forced(int d) {
  Deck& k = decks[d];
  if (!k.forced_slip) return;
  k.forced_slip = false;
  ghost(d, false);
}

void Dj::toggle_slip(int d) {
  Deck& k = decks[d];
  if (!k.slip) {
    k.slip = true;
    return;
  }
  if (k.slip_depth > 0) {
    // Drops all nested slips at once so the single slip_end reaches 0. It must run while k.slip is
    // still set, as slip_end returns early otherwise.
    k.slip_depth = 1;
    slip_end(d);
  }
  k.slip = false;
  k.slip_depth = 0;
}

void Dj::jog_turn(int d, bool touched, double a, double dt) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  // Outside vinyl scratching the jog seeks a stopped deck by 1.8 s per turn, and bends the rate of
  // a playing one by up to 25 % until tick_decks fades it out.
  if (!touched || !k.vinyl) {
    if (!k.playing) {
      seek(d, k.position + 1.8 * a);
    } else {
      k.bend = std::clamp(k.bend + 0.6 * a, -0.25, 0.25);
      k.bend_from_jog = true;
      apply_rate(d);
    }
    return;
  }
  if (!k.scratching) return;
  k.last_scratch = now();
  std::lock_guard<std::mutex> g(mixer->mu);
  // One turn stands for 1.8 s of audio, so dividing by the time taken gives a speed: 0.01 turn in
  // 0.018 s is normal speed. The 4 ms floor avoids dividing by zero.
  mixer->mixer.players[d].scratch_target = std::clamp(1.8 * a / std::max(dt, 0.004), -12.0, 12.0);
}

void Dj::scratch_start(int d) {
  Deck& k = decks[d];
  if (!k.loaded || k.scratching) return;
  k.scratching = true;
  k.last_scratch = now();
  // Called before the lock is taken, because starting the ghost locks the same mutex.
  if (k.slip) slip_begin(d);
  std::lock_guard<std::mutex> g(mixer->mu);
  engine::Player& p = mixer->mixer.players[d];
  p.scratching = true;
  p.scratch_target = 0;
  p.ramp.kind = engine::Ramp::None;
  p.reset_grain();
}

void Dj::scratch_end(int d) {
  Deck& k = decks[d];
  if (!k.scratching) return;
  k.scratching = false;
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    engine::Player& p = mixer->mixer.players[d];
    p.scratching = false;
    p.scratch_target = 0;
    p.reset_grain();
  }
  if (k.slip) slip_end(d);
}

void Dj::toggle_reverse(int d, int mode) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  // Mode 2 toggles, 1 switches on and any other value switches off.
  const bool on = mode == 2 ? !k.reverse : mode == 1;
  if (on == k.reverse) return;  // a repeated "on" would begin a second slip that one "off" never ends
  k.reverse = on;
  if (k.slip) {
    if (on) slip_begin(d);
    else slip_end(d);
  }
  std::lock_guard<std::mutex> g(mixer->mu);
  mixer->mixer.players[d].reverse = on;
}

}  // namespace dj
