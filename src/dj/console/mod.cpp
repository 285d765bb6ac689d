#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include "base/applog.hpp"
#include "dj/engine/sounds.hpp"
#include "dj/console/values.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace dj {

namespace {

constexpr const char* kLabels[4] = {"1", "2", "3", "4"};
constexpr const char* kFxIds[engine::FX_TYPES] = {"echo",  "delay",  "filter", "flanger", "phaser",
                                                  "reverb", "gate", "crush",  "brake",   "spinback"};
constexpr double kRanges[] = {0.04, 0.06, 0.08, 0.1, 0.16, 0.25, 0.5};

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
  p.type = kFxIds[u.type < engine::FX_TYPES ? u.type : 0];
  p.wet = u.wet;
  p.param = u.param;
  p.beats = u.beats;
  p.assign = u.assign;
  p.master = u.master;
  return p;
}

void spawn(const char* name, std::function<void()> body) {
  if (platform::spawn_thread(name ? name : "", std::move(body))) applog::fatal("failed to spawn thread");
}

// Resets a voice to empty or to a freshly loaded track.
void reset_voice(engine::Player& p, std::shared_ptr<const engine::Pcm> pcm) {
  p.load(std::move(pcm));
  p.loop_start = p.loop_end = 0;
  p.reverse = false;
}

std::vector<float> mono_of(const engine::Pcm& pcm) {
  const std::size_t n = std::min(pcm.left.size(), pcm.right.size());
  std::vector<float> m(n);
  for (std::size_t i = 0; i < n; ++i) m[i] = (pcm.left[i] + pcm.right[i]) * 0.5f;
  return m;
}

}  // namespace

std::uint8_t fx_type_of(std::string_view id) {
  for (std::uint8_t i = 0; i < engine::FX_TYPES; ++i)
    if (id == kFxIds[i]) return i;
  return 0;
}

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
  if (!(peak > 0)) return 0;
  return std::clamp((20 * std::log10(peak) + 48) / 51, 0.f, 1.f);
}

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

Dj::Dj(Services services) : svc(std::move(services)) {
  if (!svc.clock) svc.clock = app::system_clock();
  started_at = now();
  prefs = load_prefs();
  meta = load_meta();
  if (prefs.fx) {
    fx = {unit_from((*prefs.fx)[0]), unit_from((*prefs.fx)[1])};
  } else {
    fx[0] = engine::FxUnit{4, 0.5f, 0.55f, engine::Echo, {true, false, false, false}, false, false};
    fx[1] = engine::FxUnit{4, 0.5f, 0.5f, engine::LfoFilter, {false, true, false, false}, false, false};
  }
  keys = prefs.keys ? *prefs.keys : key_defaults();
  auto [s, r] = channel::make<Msg>();
  tx = std::move(s);
  rx = std::move(r);
  for (int i = 0; i < 4; ++i) decks.emplace_back(i, prefs, started_at);
  mixer = std::make_shared<engine::SharedMixer>(48000);
  mixer->mixer.samples = sounds::builtin();
  // Processors are built before the lock and swapped in under it.
  std::array<engine::UnitProcs, 2> procs = {engine::build_unit(fx[0].type, 48000),
                                            engine::build_unit(fx[1].type, 48000)};
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    for (int u = 0; u < 2; ++u) mixer->mixer.install_fx(u, procs[u]);
  }
  engine::start(mixer, svc.output);
  midi = std::make_unique<midi::Midi>(svc.repaint, svc.midi_ports ? svc.midi_ports() : nullptr,
                                      [clock = svc.clock] { return clock->now(); });
  apply_mixer();
  update_fx(0);
  update_fx(1);
}

Dj::~Dj() {
  // A recording running when the client quits is finished: its header gets the final sizes.
  if (recording_since) {
    std::lock_guard<std::mutex> g(mixer->mu);
    mixer->mixer.record.reset();
  }
  if (record_done && record_done->valid()) record_done->wait();
  for (auto& t : finishers)
    if (t.joinable()) t.join();
}

Instant Dj::now() const { return svc.clock->now(); }
std::int64_t Dj::wall_ms() const { return svc.clock->wall_ms(); }

int Dj::deck_count() const { return static_cast<int>(std::clamp<std::uint64_t>(prefs.deck_count, 2, 4)); }

void Dj::notify(std::string text) { notice = std::make_pair(std::move(text), now()); }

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

SaveResult Dj::save_meta(int d, bool wave) {
  const Deck& k = decks[d];
  if (!k.track || !k.analysis) return om::Unit{};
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
  m.wave = wave || (prev != meta.end() && prev->second.wave);
  m.at = static_cast<std::uint64_t>(std::max<std::int64_t>(wall_ms(), 0));
  meta[k.track->id] = std::move(m);
  return save_meta_file();
}

SaveResult Dj::save_meta_file() { return reported(*this, save_meta_map(meta)); }

// ---------------------------------------------------------------------------------------------
// Loading jobs

namespace {

struct LoadJob {
  Services svc;
  channel::Sender<Msg> tx;
  std::string url;
  std::optional<std::string> token;
  std::string id;
  std::optional<Meta> stored;
  std::shared_ptr<std::atomic<bool>> cancel;
  int deck;
  std::uint64_t gen;
  double bpm_min, bpm_max;

  void send(Msg m) const {
    tx.send(std::move(m));
    if (svc.repaint) svc.repaint();
  }

  void operator()() const {
    if (!svc.decode_all) {
      send(msg::LoadFailed{deck, gen, "décodeur indisponible"});
      return;
    }
    auto progress = [this](float fraction, float mb) { send(msg::Progress{deck, gen, "Téléchargement", fraction, mb}); };
    auto decoded = svc.decode_all(url, token, cancel, progress);
    if (!decoded) {
      send(msg::LoadFailed{deck, gen, decoded.error()});
      return;
    }
    if (static_cast<double>(decoded->left.size()) / 48000 > 1800) {
      send(msg::LoadFailed{deck, gen, "titre trop long (30 minutes au plus)"});
      return;
    }
    auto pcm = std::make_shared<engine::Pcm>();
    pcm->left = std::move(decoded->left);
    pcm->right = std::move(decoded->right);
    if (stored && stored->v == kMetaVersion && stored->wave) {
      if (auto w = load_wave(id)) {
        send(msg::Loaded{deck, gen, std::nullopt, pcm, std::make_shared<analysis::Waveform>(std::move(*w))});
        return;
      }
    }
    send(msg::Progress{deck, gen, "Analyse", -1, 0});
    const std::vector<float> mono = mono_of(*pcm);
    analysis::Analysis a = analysis::analyse(mono, 48000, bpm_min, bpm_max);
    save_wave(id, a.wave);
    auto wave = std::make_shared<analysis::Waveform>(a.wave);
    send(msg::Loaded{deck, gen, std::move(a), pcm, wave});
  }
};

}  // namespace

void Dj::load_track(int d, models::Track track, const std::shared_ptr<api::Api>& client) {
  Deck& k = decks[d];
  if (auto it = track.extra.find("radio"); it != track.extra.end() && it->second.is_boolean() && it->second.get<bool>()) {
    notify("Les radios et podcasts ne se chargent pas sur une platine");
    return;
  }
  if (track.durationMs && static_cast<double>(*track.durationMs) / 1000 > 1800) {
    notify("Titre trop long pour une platine (30 minutes au plus)");
    return;
  }
  if (k.playing) {
    notify(applog::fill("La platine {} est en lecture : arrête-la avant d'y charger un titre", {k.name}));
    return;
  }
  if (k.scratching) scratch_end(d);
  if (k.cancel) k.cancel->store(true);
  ++k.load_gen;
  k.gesture = Gesture::None;
  k.gesture_pad = -1;
  k.loop_in = k.loop_out = -1;
  k.loop_on = k.roll = false;
  k.reverse = false;
  k.key_shift = 0;
  k.slip_depth = 0;
  k.bend = 0;
  k.bend_from_jog = false;
  k.phase_fix = 0;
  k.track = track;
  k.loaded = false;
  k.analysis.reset();
  k.wave.reset();
  k.hot_cues = {};
  k.cue = 0;
  k.position = 0;
  k.status = LoadStatus{"Téléchargement", 0, 0};
  k.cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    reset_voice(mixer->mixer.players[d], nullptr);
  }
  auto& hist = browser.history;
  if (std::none_of(hist.begin(), hist.end(), [&](const models::Track& t) { return t.id == track.id; }))
    hist.push_back(track);
  LoadJob job{svc, tx, {}, {}, track.id, std::nullopt, k.cancel, d, k.load_gen, prefs.bpm_min, prefs.bpm_max};
  if (auto it = meta.find(track.id); it != meta.end()) job.stored = it->second;
  if (client) {
    job.token = client->token();
    if (svc.stream_url) job.url = svc.stream_url(*client, track);
  }
  spawn(("dj-load-" + std::to_string(d)).c_str(), std::move(job));
}

void Dj::load_sample_file(int slot, const std::string& path) {
  // Decoding runs on a job: the duration is checked first, so a long file is never decoded.
  auto svc_copy = svc;
  auto sender = tx;
  spawn("dj-sample", [svc_copy, sender, slot, path] {
    auto send = [&](Msg m) {
      sender.send(std::move(m));
      if (svc_copy.repaint) svc_copy.repaint();
    };
    std::optional<double> dur = svc_copy.file_duration ? svc_copy.file_duration(path) : std::nullopt;
    if (dur && *dur > 20) {
      send(msg::SampleFailed{"Échantillon trop long (20 s au plus)"});
      return;
    }
    auto file = svc_copy.decode_file ? svc_copy.decode_file(path) : std::nullopt;
    if (!file) {
      send(msg::SampleFailed{"Ce fichier audio ne peut pas être lu"});
      return;
    }
    auto pcm = std::make_shared<engine::Pcm>(to_48k(std::move(*file)));
    if (static_cast<double>(pcm->left.size()) / 48000 > 20) {
      send(msg::SampleFailed{"Échantillon trop long (20 s au plus)"});
      return;
    }
    send(msg::SampleLoaded{slot, pcm, pad_name(path).value_or("")});
  });
}

void Dj::analyse_list(std::vector<models::Track> tracks, const std::shared_ptr<api::Api>& client) {
  if (browser.progress) return;
  std::erase_if(tracks, [&](const models::Track& t) {
    auto it = meta.find(t.id);
    if (it != meta.end() && it->second.v == kMetaVersion) return true;
    return t.durationMs && static_cast<double>(*t.durationMs) / 1000 > 1800;
  });
  if (tracks.empty()) {
    notify("Toute la liste est déjà analysée");
    return;
  }
  browser.progress = std::make_pair(std::size_t{0}, tracks.size());
  auto svc_copy = svc;
  auto sender = tx;
  const double lo = prefs.bpm_min, hi = prefs.bpm_max;
  spawn("dj-analyse", [svc_copy, sender, client, tracks = std::move(tracks), lo, hi] {
    auto send = [&](Msg m) {
      const bool ok = sender.send(std::move(m));
      if (svc_copy.repaint) svc_copy.repaint();
      return ok;
    };
    for (const models::Track& t : tracks) {
      if (!svc_copy.decode_all) break;
      auto cancel = std::make_shared<std::atomic<bool>>(false);
      const std::string url = client && svc_copy.stream_url ? svc_copy.stream_url(*client, t) : std::string();
      auto decoded = svc_copy.decode_all(url, client ? client->token() : std::nullopt, cancel, [](float, float) {});
      if (!decoded) continue;
      engine::Pcm pcm{std::move(decoded->left), std::move(decoded->right)};
      const std::vector<float> mono = mono_of(pcm);
      analysis::Analysis a = analysis::analyse(mono, 48000, lo, hi);
      save_wave(t.id, a.wave);
      Meta m;
      m.v = kMetaVersion;
      m.bpm = a.bpm;
      m.anchor = a.anchor;
      m.gain_db = a.gain_db;
      m.key = a.key;
      m.wave = true;
      if (!send(msg::Analysed{t.id, std::move(m)})) return;
    }
    send(msg::AnalyseDone{});
  });
}

void Dj::search_catalog(std::string query, const std::shared_ptr<api::Api>& client) {
  // Two characters, not two bytes: "é" alone searches nothing.
  if (textutil::to_u32(textutil::trim_white_space(query)).size() < 2 || query == browser.last_query) return;
  browser.last_query = query;
  browser.searching = true;
  auto svc_copy = svc;
  auto sender = tx;
  spawn(nullptr, [svc_copy, sender, client, query] {
    std::optional<std::vector<models::Track>> found;
    if (client && svc_copy.search_tracks) found = svc_copy.search_tracks(*client, query);
    sender.send(msg::Searched{query, found ? std::move(*found) : std::vector<models::Track>{}});
    if (svc_copy.repaint) svc_copy.repaint();
  });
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
  const double auto_db = prefs.auto_gain && k.analysis ? k.analysis->gain_db : 0;
  c.gain.set(static_cast<float>(std::pow(10.0, (auto_db + k.trim) / 20)), k15);
  auto band = [](bool kill, double knob) { return static_cast<float>(kill ? -40 : knob < 0 ? knob * 26 : knob * 6); };
  c.low.set(band(k.kill_low, k.low), k15);
  c.mid.set(band(k.kill_mid, k.mid), k15);
  c.high.set(band(k.kill_high, k.high), k15);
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
  if (type != u.type) {
    u.type = type;
    u.param = engine::fx_info(type).default_param;
    u.on = false;
  }
  double rate;
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    rate = mixer->mixer.fx_rate;
  }
  // Delay lines of seconds are built here and the old ones freed after unlocking, so the audio
  // callback never waits on an allocation.
  engine::UnitProcs procs = engine::build_unit(type, rate);
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    mixer->mixer.install_fx(unit, procs);
  }
  procs = {};
  update_fx(unit);
  (void)save_prefs();
}

void Dj::trigger_deck_fx(int unit) {
  engine::FxUnit& u = fx[unit];
  const double m = engine::beat_multiplier(u.beats);
  for (int d = 0; d < 4; ++d) {
    Deck& k = decks[d];
    if (!u.assign[d] || !k.loaded || !k.playing) continue;
    const double beat = k.analysis && k.bpm() * k.rate > 0 ? 60 / (k.bpm() * k.rate) : 0.5;
    const double duration = std::max(beat * m, 0.15);
    {
      std::lock_guard<std::mutex> g(mixer->mu);
      mixer->mixer.start_deck_fx(d, u.type, duration);
    }
    k.playing = false;
    k.braking = true;
  }
  u.on = false;
}

// ---------------------------------------------------------------------------------------------
// Tempo, sync and key

void Dj::apply_rate(int d) {
  Deck& k = decks[d];
  k.rate = (1 + k.bend + k.phase_fix) * (1 + k.pitch);
  const double ratio = std::pow(2.0, k.key_shift / 12.0) * (k.keylock ? 1.0 : k.rate);
  std::lock_guard<std::mutex> g(mixer->mu);
  engine::Player& p = mixer->mixer.players[d];
  p.rate = k.rate;
  p.pitch = ratio;
  p.stretch = std::fabs(ratio - k.rate) > 1e-4;
}

void Dj::set_pitch(int d, bool keep_sync, double value) {
  Deck& k = decks[d];
  k.pitch = std::clamp(value, -k.pitch_range, k.pitch_range);
  apply_rate(d);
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
  double best = r;
  if (std::fabs(r / 2 - 1) < std::fabs(best - 1)) best = r / 2;
  if (std::fabs(2 * r - 1) < std::fabs(best - 1)) best = 2 * r;
  const double need = best - 1;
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
  double e = std::fmod(ratio * beats(b) - beats(a), 1.0);
  if (e >= 0.5) e -= 1;
  else if (e < -0.5) e += 1;
  return e;
}

void Dj::sync_phase(int d) {
  const Deck& k = decks[d];
  if (!master_usable(d) || !k.analysis || k.bpm() <= 0 || !decks[master].playing) return;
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
  if (!theirs->second && mine->second) t = (t + 9) % 12;
  else if (theirs->second && !mine->second) t = (t + 3) % 12;
  int diff = ((t - mine->first) % 12 + 12) % 12;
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
      const double ms = std::chrono::duration<double, std::milli>(k.taps.back() - k.taps.front()).count() /
                        static_cast<double>(k.taps.size() - 1);
      if (ms > 0) a.bpm = std::round(60000 / ms / (1 + k.pitch) * 100) / 100;
    }
  }
  a.edited = true;
  (void)save_meta(d, false);
  for (int o = 0; o < deck_count(); ++o)
    if (decks[o].sync) sync_tempo(o);
}

// ---------------------------------------------------------------------------------------------
// Transport, cues and loops

namespace {
constexpr const char* kCueColors[8] = {"#ff4d6d", "#ff9f1c", "#ffd23f", "#3ddc84",
                                       "#2ec7ff", "#5b7cff", "#b56bff", "#ff5fd2"};
constexpr double kRollBeats[8] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8};
constexpr int kJumpBeats[8] = {-1, 1, -4, 4, -8, 8, -16, 16};
constexpr double kLoopSizes[] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16, 32};
double frac(double v) { return v - std::floor(v); }
}  // namespace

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
  return k.analysis->anchor + std::floor((k.position - k.analysis->anchor) / step + 1e-6) * step;
}

void Dj::jump_voice(int d, double frame) {
  engine::Player& p = mixer->mixer.players[d];
  const double last = p.frames > 0 ? static_cast<double>(p.frames - 1) : 0;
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
  t = std::clamp(t, 0.0, std::max(k.duration - 0.01, 0.0));
  k.position = t;
  std::lock_guard<std::mutex> g(mixer->mu);
  jump_voice(d, t * 48000);
}

void Dj::start_deck(int d) {
  Deck& k = decks[d];
  if (!k.loaded) return;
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
  if (k.playing && k.gesture == Gesture::None) {
    stop_deck(d);
    seek(d, k.cue);
    return;
  }
  if (std::fabs(k.position - k.cue) <= 0.02) {
    k.gesture = Gesture::CuePreview;
    start_deck(d);
  } else {
    k.cue = snap(d, k.position);
    seek(d, k.cue);
    (void)save_meta(d, false);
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
    (void)save_meta(d, false);
    return;
  }
  if (!slot) {
    slot = HotCue{snap(d, k.position), kCueColors[n]};
    (void)save_meta(d, false);
    return;
  }
  const double cue = slot->t;
  if (k.playing && k.gesture == Gesture::None) {
    if (k.slip) {
      slip_begin(d);
      k.gesture = Gesture::HotSlip;
      k.gesture_pad = n;
    }
    if (k.loop_on && (cue >= k.loop_out || cue < k.loop_in)) exit_loop(d);
    double target = cue;
    if (k.quantize && k.analysis && k.bpm() > 0) {
      const double L = grid_beat(d);
      const double p = (k.position - k.analysis->anchor) / L, q = (cue - k.analysis->anchor) / L;
      double diff = frac(p) - frac(q);
      if (diff < -0.5) diff += 1;
      else if (diff > 0.5) diff -= 1;
      target = cue + diff * L;
    }
    seek(d, target);
    return;
  }
  if (k.gesture == Gesture::CuePreview) k.gesture = Gesture::None;
  seek(d, cue);
  k.gesture = Gesture::HotPreview;
  k.gesture_pad = n;
  k.gesture_return = cue;
  start_deck(d);
}

void Dj::hot_release(int d, int n) {
  Deck& k = decks[d];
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
      if (!k.loaded) return;
      {
        const double off = kJumpBeats[n] * grid_beat(d);
        if (k.loop_on) {
          k.loop_in += off;
          k.loop_out += off;
          send_loop(d, false);
        }
        seek(d, k.position + off);
      }
      return;
    case 3: {
      std::lock_guard<std::mutex> g(mixer->mu);
      auto& s = mixer->mixer.samples;
      if (static_cast<std::size_t>(n) >= s.size()) return;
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
    if (k.roll_pad != n) return;
    k.roll_pad = -1;
    if (k.loaded && k.roll) {
      k.loop_on = k.roll = false;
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
  if (k.slip && !k.roll) slip_end(d);
}

void Dj::loop_in(int d) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  exit_loop(d);
  k.loop_in = snap(d, k.position);
  k.loop_out = -1;
}

void Dj::loop_out(int d) {
  Deck& k = decks[d];
  if (!k.loaded || k.loop_in < 0) return;
  const double out = snap(d, k.position);
  if (out <= k.loop_in + 0.02) return;
  k.loop_out = out;
  k.loop_beats = (out - k.loop_in) / grid_beat(d);
  k.loop_on = true;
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
  if (k.loop_out < k.position || shift) seek(d, k.loop_in);
  if (k.slip) slip_begin(d);
  send_loop(d, true);
}

void Dj::beat_jump(int d, int dir, double b) {
  Deck& k = decks[d];
  if (!k.loaded) return;
  const double off = dir * b * grid_beat(d);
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
    k.slip_depth = 1;
    slip_end(d);
  }
  k.slip = false;
  k.slip_depth = 0;
}

void Dj::jog_turn(int d, bool touched, double a, double dt) {
  Deck& k = decks[d];
  if (!k.loaded) return;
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
  mixer->mixer.players[d].scratch_target = std::clamp(1.8 * a / std::max(dt, 0.004), -12.0, 12.0);
}

void Dj::scratch_start(int d) {
  Deck& k = decks[d];
  if (!k.loaded || k.scratching) return;
  k.scratching = true;
  k.last_scratch = now();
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
  const bool on = mode == 2 ? !k.reverse : mode == 1;
  if (on == k.reverse) return;
  k.reverse = on;
  if (k.slip) {
    if (on) slip_begin(d);
    else slip_end(d);
  }
  std::lock_guard<std::mutex> g(mixer->mu);
  mixer->mixer.players[d].reverse = on;
}

// ---------------------------------------------------------------------------------------------
// Frame tick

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
          const std::size_t frames = std::min(v.pcm->left.size(), v.pcm->right.size());
          {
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
            const bool edited = stored && stored->edited;
            k.analysis = DeckAnalysis{edited ? stored->bpm : v.analysis->bpm, edited ? stored->anchor : v.analysis->anchor,
                                      v.analysis->key, v.analysis->gain_db, edited};
          } else if (stored) {
            k.analysis = DeckAnalysis{stored->bpm, stored->anchor, stored->key, stored->gain_db, stored->edited};
          } else {
            k.analysis.reset();
          }
          apply_rate(v.deck);
          if (v.analysis) (void)save_meta(v.deck, true);
          const bool no_hot = std::none_of(k.hot_cues.begin(), k.hot_cues.end(), [](const auto& c) { return c.has_value(); });
          if (no_hot && k.cue == 0 && k.analysis && k.bpm() > 0)
            k.cue = std::max(std::fmod(k.analysis->anchor, 60 / k.bpm()), 0.0);
          seek(v.deck, k.cue);
          apply_channel(v.deck);
          if (k.sync) sync_tempo(v.deck);
          if (master < 0) {
            master = v.deck;
            k.sync = false;
            for (int o = 0; o < deck_count(); ++o)
              if (o != v.deck && decks[o].sync) sync_tempo(o);
          }
          update_fx(0);
          update_fx(1);
        } else if constexpr (std::is_same_v<T, msg::LoadFailed>) {
          Deck& k = decks[v.deck];
          if (k.load_gen != v.gen) return;
          k.status.reset();
          k.loaded = false;
          k.track.reset();
          if (v.text != "annulé") notify(applog::fill("Platine {} : {}", {k.name, v.text}));
        } else if constexpr (std::is_same_v<T, msg::Searched>) {
          if (v.query != browser.last_query) return;
          browser.catalog = std::move(v.tracks);
          browser.searching = false;
        } else if constexpr (std::is_same_v<T, msg::Analysed>) {
          Meta fresh = std::move(v.meta);
          if (auto it = meta.find(v.id); it != meta.end()) {
            fresh.cues = it->second.cues;
            fresh.cue = it->second.cue;
            if (it->second.edited) {
              fresh.bpm = it->second.bpm;
              fresh.anchor = it->second.anchor;
              fresh.edited = true;
            }
          }
          meta[v.id] = std::move(fresh);
          if (browser.progress) ++browser.progress->first;
          (void)save_meta_file();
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
          s[v.slot].position.reset();
        } else if constexpr (std::is_same_v<T, msg::SampleFailed>) {
          notify(v.text);
        }
      },
      m);
}

void Dj::tick() {
  while (auto m = rx.try_recv()) apply(std::move(*m));
  const Instant t_now = now();
  const double t = std::max(0.0, std::chrono::duration<double>(t_now - started_at).count());
  std::vector<int> ended;
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    engine::Mixer& m = mixer->mixer;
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
        if (p.grain_position >= 0) {
          const double hop = static_cast<double>(p.hop);
          pos = pos - (hop - static_cast<double>(p.hop_counter)) * p.speed - 0.5 * hop * p.speed;
        }
        k.position = std::clamp(pos / 48000, 0.0, k.duration);
        k.speed = p.speed;
        k.slip_ghost = p.slip ? p.slip_position : -1;
        if (!p.playing && p.speed == 0) k.braking = false;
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
      k.bend *= 0.85;
      if (std::fabs(k.bend) < 0.002) {
        k.bend = 0;
        k.bend_from_jog = false;
      }
      apply_rate(d);
    }
    if (k.scratching && t_now - k.last_scratch >= std::chrono::milliseconds(46)) {
      std::lock_guard<std::mutex> g(mixer->mu);
      mixer->mixer.players[d].scratch_target = 0;  // the platter is held still
    }
  }
  // Beat lock: synced decks are nudged towards the master's beat.
  const bool valid = master >= 0 && decks[master].loaded && decks[master].analysis && decks[master].bpm() > 0;
  for (int d = 0; d < n; ++d) {
    Deck& k = decks[d];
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
      const double e = phase_error(d, master) * 60 / (k.bpm() * (1 + k.pitch));
      if (std::fabs(e) > 0.004) c = std::clamp(0.9 * e, -0.03, 0.03);
    }
    if (c != k.phase_fix) {
      k.phase_fix = c;
      apply_rate(d);
    }
  }
}


}  // namespace dj

namespace dj {

// ---------------------------------------------------------------------------------------------
// Controls by name

namespace {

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

int deck_letter(std::string_view p) { return p.size() == 1 && p[0] >= 'a' && p[0] <= 'd' ? p[0] - 'a' : -1; }

// A control number: unsigned decimal with an optional leading "+"; none when malformed.
std::optional<long> number(std::string_view p) {
  if (!p.empty() && p[0] == '+') p.remove_prefix(1);
  if (p.empty() || p.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}
std::optional<int> index8(std::string_view p) {
  auto n = number(p);
  if (!n) return std::nullopt;
  return static_cast<int>(std::clamp<long>(*n - 1, 0, 7));
}

constexpr const char* kCurves[3] = {"smooth", "linear", "cut"};

}  // namespace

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
  if (!(bpm > 0)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", bpm);
  std::string s = buf;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string fmt_time(double s) {
  if (!std::isfinite(s)) return "-:--";
  const double a = std::fabs(s);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%.0f:%02d.%d", s < 0 ? "-" : "", std::floor(a / 60),
                static_cast<int>(std::floor(std::fmod(a, 60))), static_cast<int>(std::floor(std::fmod(a * 10, 10))));
  return buf;
}

void Dj::press(std::string_view name, const std::vector<models::Track>& tracks, const std::shared_ptr<api::Api>& client) {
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
      if (browser.sel >= 0 && static_cast<std::size_t>(browser.sel) < tracks.size() && client)
        load_track(d, tracks[browser.sel], client);
    } else if (w == "vinyl") k.vinyl = !k.vinyl;
    else if (w == "range") {
      std::size_t at = std::size(kRanges);
      for (std::size_t i = 0; i < std::size(kRanges); ++i)
        if (std::fabs(kRanges[i] - k.pitch_range) < 1e-9) at = i;
      k.pitch_range = at == std::size(kRanges) ? kRanges[0] : kRanges[(at + 1) % std::size(kRanges)];
      set_pitch(d, true, k.pitch);
    } else if (w == "eject") eject(d);
    else if (w == "master") set_master(d);
    else if (w == "censor") {
      slip_begin_forced(d);
      toggle_reverse(d, 1);
    } else if (w == "keylock") {
      k.keylock = !k.keylock;
      apply_rate(d);
    } else if (w == "keysync") key_sync(d);
    else if (w == "reverse") toggle_reverse(d, 2);
    else if (w == "quantize") k.quantize = !k.quantize;
    else if (w == "xfassign") {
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
      bool& kill = a == "high" ? k.kill_high : a == "mid" ? k.kill_mid : k.kill_low;
      kill = !kill;
      apply_channel(d);
    } else if (w == "pitch" && a == "reset") {
      set_pitch(d, false, 0);
    } else if (w == "padmode") {
      k.pad_mode = a == "roll" ? 1 : a == "jump" ? 2 : a == "sampler" ? 3 : 0;
    }
    return;
  }
  if (name == "shift") shift = true;
  else if (name == "rec") toggle_record();
  else if (name == "decks") {
    prefs.deck_count = prefs.deck_count < 3 ? 4 : 2;
    (void)save_prefs();
  } else if (name == "xfcurve") {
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
    if (auto i = index8(p[1])) play_sample(*i, !shift);
  } else if ((p[0] == "fx1" || p[0] == "fx2") && p.size() >= 2) {
    const int unit = p[0] == "fx1" ? 0 : 1;
    engine::FxUnit& u = fx[unit];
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
      set_fx_type(unit, static_cast<std::uint8_t>((u.type + (w == "next" ? 1 : engine::FX_TYPES - 1)) % engine::FX_TYPES));
    } else if (p.size() == 3 && w == "beats") {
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
      scratch_end(d);
    } else if (p[1] == "bend") {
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
  if (auto it = keys.find(code); it != keys.end()) ctl = it->second;
  else if (code == "ShiftLeft" || code == "ShiftRight") ctl = "shift";
  if (ctl.empty()) return;
  if (down) {
    if (!keys_down.insert(code).second) return;  // key repeat
    press(ctl);
  } else {
    if (!keys_down.erase(code)) return;
    release(ctl);
  }
}

// ---------------------------------------------------------------------------------------------
// MIDI learn and play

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
      mode = m.raw >= 56 && m.raw <= 72 ? "rel64" : "rel2c";
    }
    const bool sh = shift && target != "shift";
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
      if (x.mode == "rel64" || x.mode == "rel2c") {
        const int step = x.mode == "rel64" ? m.raw - 64 : two_c(m.raw);
        view::val_set(*this, x.ctl, c.value + range * static_cast<float>(step) / 128.f);
        continue;
      }
      const float v = x.invert ? 1 - m.value : m.value;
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
        if (shown.empty() || turns == 0) continue;
        const double rows = std::max(1.0, std::round(std::fabs(turns) * 8));
        const long delta = static_cast<long>(std::min(rows, 2147483647.0)) * (turns > 0 ? 1 : -1);
        const long sel = std::max<long>(browser.sel, -1) + delta;
        browser.sel = static_cast<std::int32_t>(std::clamp<long>(sel, 0, static_cast<long>(shown.size()) - 1));
        continue;
      }
      const int dk = x.ctl[0] >= 'a' && x.ctl[0] <= 'd' ? x.ctl[0] - 'a' : -1;
      if (dk < 0) continue;
      const bool touching = x.touch || decks[dk].jog_touched;
      if (touching && decks[dk].vinyl && !decks[dk].scratching) scratch_start(dk);
      jog_turn(dk, touching, turns, std::clamp(dt, 0.008, 0.1));
    }
  }
}

void Dj::reopen() {
  open = true;
  midi->drop_pending();
}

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

// ---------------------------------------------------------------------------------------------
// Local sampler files and the client's own services

#include "audio/av.hpp"
#include "audio/decode.hpp"

namespace dj {

namespace {

// An opened file with its first audio stream.
struct AvFile {
  AVFormatContext* fmt = nullptr;
  int stream = -1;
  ~AvFile() {
    if (fmt) audio::av::fn().avformat_close_input(&fmt);
  }
  bool open(const std::string& path) {
    if (!audio::av::load()) return false;
    const std::size_t dot = path.rfind('.');
    const AVInputFormat* hint =
        dot == std::string::npos ? nullptr : audio::av::fn().av_find_input_format(path.substr(dot + 1).c_str());
    if (audio::av::fn().avformat_open_input(&fmt, path.c_str(), hint, nullptr) < 0 &&
        (!hint || audio::av::fn().avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0))
      return false;
    if (audio::av::fn().avformat_find_stream_info(fmt, nullptr) < 0) return false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        stream = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
};

}  // namespace

std::optional<double> file_duration(const std::string& path) {
  AvFile f;
  if (!f.open(path)) return std::nullopt;
  const AVStream* s = f.fmt->streams[f.stream];
  if (s->duration > 0) return static_cast<double>(s->duration) * av_q2d(s->time_base);
  if (f.fmt->duration > 0) return static_cast<double>(f.fmt->duration) / AV_TIME_BASE;
  return std::nullopt;
}

std::optional<DecodedFile> decode_file(const std::string& path) {
  AvFile f;
  if (!f.open(path)) return std::nullopt;
  const AVCodecParameters* par = f.fmt->streams[f.stream]->codecpar;
  const AVCodec* codec = audio::av::fn().avcodec_find_decoder(par->codec_id);
  if (!codec) return std::nullopt;
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(audio::av::fn().avcodec_alloc_context3(codec),
                                                                 [](AVCodecContext* c) { audio::av::fn().avcodec_free_context(&c); });
  if (!ctx || audio::av::fn().avcodec_parameters_to_context(ctx.get(), par) < 0 || audio::av::fn().avcodec_open2(ctx.get(), codec, nullptr) < 0)
    return std::nullopt;
  DecodedFile out;
  out.rate = ctx->sample_rate > 0 ? ctx->sample_rate : 48000;
  SwrContext* swr = nullptr;
  AVPacket* pkt = audio::av::fn().av_packet_alloc();
  AVFrame* frame = audio::av::fn().av_frame_alloc();
  std::vector<float> planes[2];
  auto drain = [&] {
    while (audio::av::fn().avcodec_receive_frame(ctx.get(), frame) == 0) {
      // Every layout to planar float at the file's own rate: first channel left, second right.
      if (!swr) {
        AVChannelLayout outl;
        audio::av::fn().av_channel_layout_default(&outl, std::min(frame->ch_layout.nb_channels, 2));
        if (audio::av::fn().swr_alloc_set_opts2(&swr, &outl, AV_SAMPLE_FMT_FLTP, frame->sample_rate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            audio::av::fn().swr_init(swr) < 0) {
          audio::av::fn().av_frame_unref(frame);
          return;
        }
        if (frame->ch_layout.nb_channels > 2) {
          // Keep the first two channels as they are instead of a down-mix.
          double matrix[2 * 64] = {};
          const int in = std::min(frame->ch_layout.nb_channels, 64);
          matrix[0] = 1;
          matrix[in + 1] = 1;
          audio::av::fn().swr_close(swr);
          audio::av::fn().swr_set_matrix(swr, matrix, in);
          audio::av::fn().swr_init(swr);
        }
      }
      const int n = frame->nb_samples;
      const int outch = std::min(frame->ch_layout.nb_channels, 2);
      planes[0].resize(static_cast<std::size_t>(n));
      planes[1].resize(static_cast<std::size_t>(n));
      std::uint8_t* dst[2] = {reinterpret_cast<std::uint8_t*>(planes[0].data()),
                              reinterpret_cast<std::uint8_t*>(planes[1].data())};
      const int got = audio::av::fn().swr_convert(swr, dst, n, const_cast<const std::uint8_t**>(frame->extended_data), n);
      if (got > 0) {
        out.left.insert(out.left.end(), planes[0].begin(), planes[0].begin() + got);
        const auto& r = outch > 1 ? planes[1] : planes[0];
        out.right.insert(out.right.end(), r.begin(), r.begin() + got);
      }
      audio::av::fn().av_frame_unref(frame);
    }
  };
  while (audio::av::fn().av_read_frame(f.fmt, pkt) >= 0) {
    if (pkt->stream_index == f.stream && audio::av::fn().avcodec_send_packet(ctx.get(), pkt) >= 0) drain();
    audio::av::fn().av_packet_unref(pkt);
  }
  audio::av::fn().avcodec_send_packet(ctx.get(), nullptr);
  drain();
  audio::av::fn().av_frame_free(&frame);
  audio::av::fn().av_packet_free(&pkt);
  audio::av::fn().swr_free(&swr);
  return out;
}

Services system_services(std::function<void()> repaint) {
  Services s;
  s.repaint = std::move(repaint);
  s.output = engine::system_output();
  s.decode_all = [](const std::string& url, const std::optional<std::string>& token,
                    const std::shared_ptr<std::atomic<bool>>& cancel,
                    const DecodeProgress& progress) -> om::Result<Decoded, std::string> {
    auto r = audio::decode::decode_all(url, token, cancel, progress);
    if (!r) return om::err(r.error());
    return Decoded{std::move(r->left), std::move(r->right)};
  };
  s.stream_url = [](const api::Api&, const models::Track& t) { return api::Api::stream_url(t, false); };
  s.search_tracks = [](const api::Api& a, const std::string& q) -> std::optional<std::vector<models::Track>> {
    auto r = a.search_tracks(q);
    if (!r) return std::nullopt;
    return std::move(*r);
  };
  s.file_duration = file_duration;
  s.decode_file = decode_file;
  s.open_file = integrations::files::open_file;
  return s;
}

}  // namespace dj
