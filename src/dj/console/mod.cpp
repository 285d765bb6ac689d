/*
 * Builds the DJ state with its decks, mixer and MIDI, ends it in order, and carries its values to
 * the engine. The console changes fields of Dj and its decks; apply_channel, apply_mixer and
 * update_fx then turn them into gains, cut-offs and beat lengths and write them to the shared
 * mixer under its mutex. That mutex is not recursive, so these methods must be called without
 * holding it. Slow work, such as metadata saves and the end of a recording, runs on other threads
 * and reports back through the tx channel.
 */
#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>

#include "app/job_runner.hpp"
#include "base/applog.hpp"
#include "dj/engine/sounds.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "dj/console/mod_internal.hpp"

namespace dj {

namespace {

constexpr const char* kLabels[4] = {"1", "2", "3", "4"};
// The position is the engine's type number and the text is what preferences hold, so the order
// must stay that of the engine's types.
constexpr const char* kFxIds[engine::FX_TYPES] = {"echo",  "delay",  "filter", "flanger", "phaser",
                                                  "reverb", "gate", "crush",  "brake",   "spinback"};

engine::FxUnit unit_from(const FxPref& p) {
  engine::FxUnit u;
  u.type = fx_type_of(p.type);
  u.wet = p.wet;
  u.param = p.param;
  u.beats = static_cast<std::uint8_t>(std::min<std::uint64_t>(p.beats, 7));
  u.assign = p.assign;
  u.master = p.master;
  return u;
}

FxPref pref_from(const engine::FxUnit& u) {
  FxPref p;
  // A type past the table is written as the first name rather than read out of bounds. Whether the
  // unit is on is not stored.
  p.type = kFxIds[u.type < engine::FX_TYPES ? u.type : 0];
  p.wet = u.wet;
  p.param = u.param;
  p.beats = u.beats;
  p.assign = u.assign;
  p.master = u.master;
  return p;
}

}  // namespace

std::uint8_t fx_type_of(std::string_view id) {
  for (std::uint8_t i = 0; i < engine::FX_TYPES; ++i)
    if (id == kFxIds[i]) return i;
  return 0;
}

// x runs from 0, side A, to 1, the other side; T passes whatever x is. At x = 0.25 linear gives A
// 1 and B 0.5, and at the middle both are full. Cut fades a side within the last 0.035 of its
// travel. Any other curve name gives the cosine and sine pair, about 0.71 each at the middle,
// which keeps the summed power even.
double xf_gain(char side, double x, std::string_view curve) {
  if (side == 'T') return 1;
  const bool a = side == 'A';
  if (curve == "linear") return a ? std::min(2 * (1 - x), 1.0) : std::min(2 * x, 1.0);
  if (curve == "cut") {
    if (a) return x <= 0.965 ? 1.0 : (1 - x) / 0.035;
    return x < 0.035 ? x / 0.035 : 1.0;
  }
  return a ? std::cos(x * std::numbers::pi / 2) : std::sin(x * std::numbers::pi / 2);
}

float meter_level(float peak) {
  // Written so that NaN, as well as zero, shows an empty meter and never reaches the logarithm.
  // Below, -48 dB maps to 0 and +3 dB to 1, so a peak of 1.0 stands at 48/51, about 0.94.
  if (!(peak > 0)) return 0;
  return std::clamp((20 * std::log10(peak) + 48) / 51, 0.f, 1.f);
}

// Cuts a path down to a pad label: "/a/kick.wav" gives "kick". A dot in first place does not count
// as an extension, so ".kick" stays whole.
std::optional<std::string> pad_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return std::nullopt;
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  base = textutil::sanitize_utf8(base);
  // At most 14 characters (code points).
  std::size_t chars = 0, i = 0;
  while (i < base.size() && chars < 14) {
    const unsigned char c = static_cast<unsigned char>(base[i]);
    i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    ++chars;
  }
  base = base.substr(0, std::min(i, base.size()));
  if (base.empty()) return std::nullopt;
  return base;
}

engine::Pcm to_48k(DecodedFile f) {
  engine::Pcm out;
  const std::size_t len = std::min(f.left.size(), f.right.size());
  // Within 1 Hz of 48000 the samples are kept as they are, cut to the shorter side. An empty file,
  // or a rate that is zero, negative or NaN, takes the same way, which keeps a useless ratio out
  // of the division below.
  if (std::fabs(f.rate - 48000) <= 1 || len == 0 || !(f.rate > 0)) {
    out.left = std::move(f.left);
    out.right = std::move(f.right);
    out.left.resize(len);
    out.right.resize(len);
    return out;
  }
  const double ratio = f.rate / 48000;
  const auto n = static_cast<std::size_t>(std::floor(static_cast<double>(len) / ratio));
  out.left.resize(n);
  out.right.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Each output sample falls between two input samples and mixes them by distance: from 24000 Hz
    // the ratio is 0.5, so output 1 falls at 0.5, halfway between inputs 0 and 1. The last input
    // sample repeats where its neighbour would be past the end.
    const double p = static_cast<double>(i) * ratio;
    const double fl = std::floor(p);
    const std::size_t a = std::min(static_cast<std::size_t>(fl), len - 1);
    const std::size_t b = std::min(static_cast<std::size_t>(fl) + 1, len - 1);
    const float t = static_cast<float>(p - fl);
    out.left[i] = f.left[a] + (f.left[b] - f.left[a]) * t;
    out.right[i] = f.right[a] + (f.right[b] - f.right[a]) * t;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Construction

Deck::Deck(int i, const Prefs& p, Instant now)
    : index(i),
      name(kLabels[i]),
      xf_side(static_cast<char>('A' + i % 2)),
      last_scratch(now),
      pitch_range(p.pitch_range),
      keylock(p.keylock),
      quantize(p.quantize),
      vinyl(p.vinyl) {}

// The order matters: the clock before now(), the preferences before the effects, keys and decks
// read them, the samples before engine::start shares the mixer, and the push of all values once
// the mixer and decks exist.
Dj::Dj(Services services) : svc(std::move(services)) {
  if (!svc.clock) svc.clock = om::system_clock();
  started_at = now();
  prefs = load_prefs();
  meta = load_meta();
  fx = prefs.fx ? std::array{unit_from((*prefs.fx)[0]), unit_from((*prefs.fx)[1])}
                 : std::array{unit_from(fx_start(0)), unit_from(fx_start(1))};
  keys = prefs.keys ? *prefs.keys : key_defaults();
  auto [s, r] = channel::make<Msg>();
  tx = std::move(s);
  rx = std::move(r);
  for (int i = 0; i < 4; ++i) decks.emplace_back(i, prefs, started_at);
  mixer = std::make_shared<engine::SharedMixer>(48000);
  mixer->mixer.samples = sounds::builtin();
  for (int u = 0; u < 2; ++u) engine::replace_unit(*mixer, u, fx[u].type);
  engine::start(mixer, svc.output);
  midi = std::make_unique<midi::Midi>(svc.repaint, svc.midi_ports ? svc.midi_ports() : nullptr,
                                      [clock = svc.clock] { return clock->now(); });
  apply_mixer();
  update_fx(0);
  update_fx(1);
  if (auto text = unreadable_notice()) notify(std::move(*text));
}

Dj::~Dj() {
  // A recording running when the client quits is finished: its header gets the final sizes.
  if (recording_since) {
    std::lock_guard<std::mutex> g(mixer->mu);
    mixer->mixer.record.reset();
  }
  if (record_done && record_done->valid()) record_done->wait();
  // The last metadata asked for reaches the file before the client ends; a disk that hangs
  // does not hold the quit for long.
  if (!meta_saved(std::chrono::seconds(5)))
    applog::warn("onmira_tavrel::dj::engine", "Repères et analyses DJ : l'enregistrement en cours n'a pas fini à temps");
  for (auto& t : finishers)
    if (t.joinable()) t.join();
}

Instant Dj::now() const { return svc.clock->now(); }
std::int64_t Dj::wall_ms() const { return svc.clock->wall_ms(); }

int Dj::deck_count() const { return static_cast<int>(std::clamp<std::uint64_t>(prefs.deck_count, 2, 4)); }

void Dj::notify(std::string text) { notice = std::make_pair(std::move(text), now()); }

// Seconds per beat at the deck's present rate: 150 BPM at a rate of 0.8 is 120, so 0.5 s. The same
// 0.5 stands in when there is no analysis or the tempo is not positive.
double Dj::beat_len(int d) const {
  const Deck& k = decks[d];
  const double v = k.bpm() * k.rate;
  return k.analysis && v > 0 ? 60 / v : 0.5;
}

void Dj::close() {
  // Keys held when the mode closes would never see their release.
  for (const std::string& code : std::vector<std::string>(keys_down.begin(), keys_down.end())) key_event(code, false);
  shift = false;
  for (int d = 0; d < 4; ++d)
    if (decks[d].playing) stop_deck(d);
  // Called only while recording, so it stops the recording and cannot start one.
  if (recording_since) toggle_record();
  open = false;
}

void Dj::eject(int d) {
  Deck& k = decks[d];
  if (k.playing) {
    notify(applog::fill("Arrête la platine {} avant de l'éjecter", {k.name}));
    return;
  }
  if (k.cancel) k.cancel->store(true);
  k.cancel.reset();
  ++k.load_gen;
  k.track.reset();
  k.loaded = false;
  k.analysis.reset();
  k.wave.reset();
  k.status.reset();
  k.loop_on = false;
  k.hot_cues = {};
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    reset_voice(mixer->mixer.players[d], nullptr);
  }
  // An ejected master hands over to the first loaded deck among those in use; with none, master
  // stays -1.
  if (master == d) {
    master = -1;
    for (int o = 0; o < deck_count(); ++o) {
      if (o != d && decks[o].loaded) {
        set_master(o);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {
// A failed save shows on the console's notice line, and is logged once while it lasts: the
// change stays in memory and the next change writes again.
SaveResult reported(Dj& dj, SaveResult r) {
  if (!r) {
    // Compared before notify replaces the notice, or each error would match itself and never be
    // logged.
    if (!dj.notice || dj.notice->first != r.error()) applog::warn("onmira_tavrel::dj::engine", r.error());
    dj.notify(r.error());
  }
  return r;
}
}  // namespace

SaveResult Dj::save_prefs() {
  prefs.fx = std::array<FxPref, 2>{pref_from(fx[0]), pref_from(fx[1])};
  prefs.keys = keys;
  return reported(*this, save_prefs_file(prefs));
}

void Dj::save_meta(int d, bool wave) {
  const Deck& k = decks[d];
  if (!k.track || !k.analysis) return;
  Meta m;
  auto prev = meta.find(k.track->id);
  m.v = kMetaVersion;
  m.bpm = k.analysis->bpm;
  m.anchor = k.analysis->anchor;
  m.gain_db = k.analysis->gain_db;
  m.key = k.analysis->key;
  m.edited = k.analysis->edited;
  m.cue = k.cue;
  m.cues.assign(k.hot_cues.begin(), k.hot_cues.end());
  // Once a waveform is known to be saved the mark stays, so a later save for a cue alone does not
  // lose it.
  m.wave = wave || (prev != meta.end() && prev->second.wave);
  m.at = static_cast<std::uint64_t>(std::max<std::int64_t>(wall_ms(), 0));
  meta.edit()[k.track->id] = std::move(m);
  save_meta_file();
}

namespace {
// The metadata saves of the process, whichever DJ state asked: they all write one file, under
// one merge key of the runner.
struct MetaSaves {
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t asked = 0;  // the number of the last save asked
  std::uint64_t done = 0;   // the newest save ended (or replaced by a newer one that ended)
};
MetaSaves& meta_saves() {
  static MetaSaves s;
  return s;
}
}  // namespace

void Dj::save_meta_file() {
  MetaSaves& saves = meta_saves();
  {
    std::lock_guard<std::mutex> g(saves.mu);
    meta_asked = ++saves.asked;
  }
  auto map = std::make_shared<const MetaMap>(*meta);
  // Told first, then counted: a state that waits for its saves finds the failure in its channel.
  auto ended = [sender = tx, repaint = svc.repaint, n = meta_asked](std::optional<std::string> failure) {
    if (failure) {
      (void)sender.send(msg::SaveFailed{std::move(*failure)});
      if (repaint) repaint();
    }
    MetaSaves& s = meta_saves();
    std::lock_guard<std::mutex> g(s.mu);
    // The largest number wins, since a merged save stands for the older ones: with 4, 5 and 6
    // asked and 6 ended, whoever waits for 5 is released.
    s.done = std::max(s.done, n);
    s.cv.notify_all();
  };
  // A job that throws or cannot start counts as ended too, so that nobody waits out the whole
  // limit for it.
  auto failed = [ended](std::string text) {
    ended(applog::fill("Repères et analyses DJ non enregistrés ({})", {text}));
  };
  (void)app::start_job(
      "dj-meta",
      [map = std::move(map), ended] {
        SaveResult r = save_meta_map(*map);
        ended(r ? std::nullopt : std::optional<std::string>(r.error()));
      },
      std::move(failed), "dj-meta");
}

// True once the last save this state asked for, or a later one, has ended, even if it failed.
bool Dj::meta_saved(std::chrono::milliseconds limit) const {
  MetaSaves& s = meta_saves();
  std::unique_lock<std::mutex> g(s.mu);
  return s.cv.wait_for(g, limit, [&] { return s.done >= meta_asked; });
}

// ---------------------------------------------------------------------------------------------
// Recording

void Dj::toggle_record() {
  if (!recording_since) {
    std::string dir = platform::user_dir("MUSIC", "Music").value_or("");
    if (dir.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      dir = tmp && *tmp ? tmp : "/tmp";
    }
    // The first twelve digits of the log's local timestamp: date and hour and minute.
    const std::int64_t ms = std::max<std::int64_t>(wall_ms(), 0);
    std::string digits;
    for (char c : applog::format_line(applog::Level::Info, "", ms / 1000, static_cast<long>(ms % 1000) * 1000000))
      if (c >= '0' && c <= '9' && digits.size() < 12) digits += c;
    const std::string path = dir + "/Onmira-mix-" + digits.substr(0, 8) + "-" + digits.substr(8, 4) + ".wav";
    double rate;
    {
      std::lock_guard<std::mutex> g(mixer->mu);
      rate = mixer->mixer.rate;
    }
    auto rec = engine::record_to(path, rate);
    if (!rec) {
      notify("Enregistrement impossible");
      return;
    }
    {
      std::lock_guard<std::mutex> g(mixer->mu);
      mixer->mixer.record = std::move(rec->sender);
      // Samples buffered for an earlier recording are not this one's.
      mixer->mixer.record_buffer.clear();
    }
    if (record_done) finish_recording_async();  // an earlier one still finishing reports on its own
    record_done = std::move(rec->done);
    recording_since = now();
    return;
  }
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    mixer->mixer.record.reset();
  }
  recording_since.reset();
  finish_recording_async();
}

// The future may block, so a separate thread waits for it and the caller goes on. record_done is
// emptied at once, which leaves room for a new recording.
void Dj::finish_recording_async() {
  if (!record_done) return;
  auto done = std::make_shared<std::future<std::optional<std::string>>>(std::move(*record_done));
  record_done.reset();
  auto sender = tx;
  auto repaint = svc.repaint;
  finishers.emplace_back([done, sender, repaint] {
    std::optional<std::string> path;
    try {
      path = done->get();
    } catch (...) {
    }
    sender.send(msg::Recorded{path});
    if (repaint) repaint();
  });
}

// ---------------------------------------------------------------------------------------------
// Mixer push, sampler, browser

void Dj::apply_channel(int d) {
  const Deck& k = decks[d];
  std::lock_guard<std::mutex> g(mixer->mu);
  engine::Mixer& m = mixer->mixer;
  const float k15 = engine::smooth_coef(0.015, m.rate), k20 = engine::smooth_coef(0.020, m.rate),
              k5 = engine::smooth_coef(0.005, m.rate);
  engine::Channel& c = m.channels[d];
  // The automatic gain and the trim add up in dB: -3 with a trim of 3 is 0 dB, a gain of 1.
  const double auto_db = prefs.auto_gain && k.analysis ? k.analysis->gain_db : 0;
  c.gain.set(static_cast<float>(std::pow(10.0, (auto_db + k.trim) / 20)), k15);
  // The knob is uneven: -1 cuts by 26 dB, +1 lifts by 6, and a kill overrides it with -40.
  auto band = [](bool kill, double knob) { return static_cast<float>(kill ? -40 : knob < 0 ? knob * 26 : knob * 6); };
  c.low.set(band(k.kill_low, k.low), k15);
  c.mid.set(band(k.kill_mid, k.mid), k15);
  c.high.set(band(k.kill_high, k.high), k15);
  // Within 0.02 of the centre both cut-offs stay wide open. Beyond that the knob moves one of them
  // exponentially: -0.5 puts the low-pass near 949 Hz and -1 at 45; +0.5 puts the high-pass near
  // 424 Hz and +1 at 9000.
  double lp = 22000, hp = 10;
  if (k.filter < -0.02) lp = 20000 * std::pow(0.00225, -k.filter);
  else if (k.filter > 0.02) hp = 20 * std::pow(450.0, k.filter);
  c.lp_cut.set(static_cast<float>(lp), k20);
  c.hp_cut.set(static_cast<float>(hp), k20);
  const double q = std::fabs(k.filter) > 0.02 ? 1.4 : 0.7;
  c.filters[3].q = q;
  c.filters[4].q = q;
  c.fader.set(static_cast<float>(k.volume * k.volume), k15);
  c.cue.set(k.pfl ? 1.f : 0.f, k15);
  c.xfader.set(static_cast<float>(xf_gain(k.xf_side, xfader, prefs.xf_curve)), k5);
}

void Dj::apply_mixer() {
  // Each call takes the mixer lock itself, so the loop must finish before the lock below.
  for (int d = 0; d < 4; ++d) apply_channel(d);
  std::lock_guard<std::mutex> g(mixer->mu);
  engine::Mixer& m = mixer->mixer;
  const float k15 = engine::smooth_coef(0.015, m.rate);
  const double mv = master_vol / 0.8;
  m.volume.set(static_cast<float>(mv * mv), k15);
  m.cue_weight.set(static_cast<float>(std::cos(phones_mix * std::numbers::pi / 2)), k15);
  m.master_weight.set(static_cast<float>(std::sin(phones_mix * std::numbers::pi / 2)), k15);
  m.phones_volume.set(static_cast<float>(phones_vol * phones_vol * 1.4), k15);
  m.sampler_volume.set(static_cast<float>(sampler_vol * sampler_vol), k15);
  m.split = prefs.phones == "split";
}

void Dj::set_xf(double x) {
  xfader = std::clamp(x, 0.0, 1.0);
  for (int d = 0; d < 4; ++d) apply_channel(d);
}

void Dj::play_sample(int slot, bool play) {
  std::lock_guard<std::mutex> g(mixer->mu);
  auto& s = mixer->mixer.samples;
  if (slot < 0 || static_cast<std::size_t>(slot) >= s.size()) return;
  // position is both the playhead and the playing mark: 0 starts again from the top, even
  // mid-play, and an empty one means stopped. A pad without sound is cleared instead.
  if (play && s[slot].pcm) s[slot].position = 0;
  else s[slot].position.reset();
}

bool Dj::sample_playing(int slot) {
  std::lock_guard<std::mutex> g(mixer->mu);
  auto& s = mixer->mixer.samples;
  return slot >= 0 && static_cast<std::size_t>(slot) < s.size() && s[slot].position.has_value();
}

std::string Dj::sample_name(int slot) {
  std::lock_guard<std::mutex> g(mixer->mu);
  auto& s = mixer->mixer.samples;
  if (slot < 0 || static_cast<std::size_t>(slot) >= s.size()) return {};
  return s[slot].name;
}

void Dj::browser_move(int delta, std::size_t len) {
  if (len == 0) return;
  // -1 means no row is picked, so one step down from there lands on row 0; the selection stops at
  // either end without wrapping.
  const long sel = std::max<long>(browser.sel, -1) + delta;
  browser.sel = static_cast<std::int32_t>(std::clamp<long>(sel, 0, static_cast<long>(len) - 1));
}

// ---------------------------------------------------------------------------------------------
// Effects

void Dj::update_fx(int unit) {
  std::array<double, 4> beats;
  for (int d = 0; d < 4; ++d) beats[d] = beat_len(d);
  const double mb = master >= 0 ? beat_len(master) : 0.5;
  std::lock_guard<std::mutex> g(mixer->mu);
  mixer->mixer.update_fx(unit, fx[unit], beats, mb);
}

void Dj::set_fx_type(int unit, std::uint8_t type) {
  engine::FxUnit& u = fx[unit];
  // A new type starts off, with its own default setting, while picking the same type again keeps
  // both. The engine's unit is replaced in either case, and update_fx must follow to pass the
  // settings to the new one.
  if (type != u.type) {
    u.type = type;
    u.param = engine::fx_info(type).default_param;
    u.on = false;
  }
  engine::replace_unit(*mixer, unit, type);
  update_fx(unit);
  (void)save_prefs();
}

void Dj::trigger_deck_fx(int unit) {
  engine::FxUnit& u = fx[unit];
  const double m = engine::beat_multiplier(u.beats);
  for (int d = 0; d < 4; ++d) {
    Deck& k = decks[d];
    if (!u.assign[d] || !k.loaded || !k.playing) continue;
    // A very short effect is lengthened to 0.15 s: a beat of 0.5 s with a multiplier of 0.25 would
    // give 0.125.
    const double duration = std::max(beat_len(d) * m, 0.15);
    {
      std::lock_guard<std::mutex> g(mixer->mu);
      mixer->mixer.start_deck_fx(d, u.type, duration);
    }
    // The deck counts as stopped from here, so a second trigger passes it by.
    k.playing = false;
    k.braking = true;
  }
  u.on = false;
}

}  // namespace dj
