// Loading jobs: a track onto a deck, a file onto a sampler pad, the analysis of a list and
// the browser's catalogue search, each a job of the client's one runner, answering through the
// DJ job channel. A job holds copies of what it uses, never the DJ state: when the state is
// gone its answers find no receiver and are dropped.
#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>

#include "app/job_runner.hpp"
#include "base/applog.hpp"
#include "dj/console/mod_internal.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace dj {

namespace {

// Sends one answer and asks for the frame that applies it; false once the DJ state is gone.
bool answer(const channel::Sender<Msg>& tx, const std::function<void()>& repaint, Msg m) {
  const bool ok = tx.send(std::move(m));
  if (repaint) repaint();
  return ok;
}

// Averages the two sides over the length of the shorter one, so sides of unequal length are never
// read past an end: 0.8 left and 0.4 right give 0.6.
std::vector<float> mono_of(const engine::Pcm& pcm) {
  const std::size_t n = std::min(pcm.left.size(), pcm.right.size());
  std::vector<float> m(n);
  for (std::size_t i = 0; i < n; ++i) m[i] = (pcm.left[i] + pcm.right[i]) * 0.5f;
  return m;
}

// Works on its own copies. Each answer carries deck and gen, the deck's load_gen when the job was
// made, so an answer from a load since replaced can be told from the current one's.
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

  void send(Msg m) const { answer(tx, svc.repaint, std::move(m)); }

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
    // load_track has checked the catalogue's duration, but that may be absent, so the decoded
    // sound is measured too: 1800 s at 48000 samples a second is 86,400,000 samples a side.
    if (static_cast<double>(decoded->left.size()) / 48000 > 1800) {
      send(msg::LoadFailed{deck, gen, "titre trop long (30 minutes au plus)"});
      return;
    }
    auto pcm = std::make_shared<engine::Pcm>();
    pcm->left = std::move(decoded->left);
    pcm->right = std::move(decoded->right);
    // The analysis is skipped only when the stored metadata has the current version, says a
    // waveform was saved, and that waveform loads. Loaded then goes out without an analysis. If
    // the waveform does not load, the full analysis below takes over.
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

// The refusals come first and change nothing, so a refused track leaves the deck as it was. After
// them the deck is emptied at once, before the job has answered anything.
void Dj::load_track(int d, models::Track track, const std::shared_ptr<api::Api>& client) {
  Deck& k = decks[d];
  // The value is tested to be a boolean before it is read, as reading another JSON type as one
  // throws. A missing key, or one that is not true, lets the track through.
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
  // The flag asks the old load to stop, and the new number marks any answer it still sends as out
  // of date.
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
  // A fresh flag, not the old one lowered: the previous job still holds the old one and must go on
  // seeing it raised.
  k.cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> g(mixer->mu);
    reset_voice(mixer->mixer.players[d], nullptr);
  }
  auto& hist = browser.history;
  if (std::none_of(hist.begin(), hist.end(), [&](const models::Track& t) { return t.id == track.id; }))
    hist.push_back(track);
  // Filled in the order of LoadJob's members, so a member added or moved there must be followed
  // here. The BPM bounds are copied, and a later change of preferences does not reach this load.
  LoadJob job{svc, tx, {}, {}, track.id, std::nullopt, k.cancel, d, k.load_gen, prefs.bpm_min, prefs.bpm_max};
  if (auto it = meta.find(track.id); it != meta.end()) job.stored = it->second;
  if (client) {
    job.token = client->token();
    if (svc.stream_url) job.url = svc.stream_url(*client, track);
  }
  // A load that throws (a track too big for memory), or that cannot start, fails with the
  // runner's words.
  auto failed = [tx = tx, repaint = svc.repaint, d, gen = k.load_gen](std::string text) {
    answer(tx, repaint, msg::LoadFailed{d, gen, std::move(text)});
  };
  (void)app::start_job("dj-load-" + std::to_string(d), std::move(job), std::move(failed));
}

void Dj::load_sample_file(int slot, const std::string& path) {
  // Decoding runs on a job: the duration is checked first, so a long file is never decoded.
  auto svc_copy = svc;
  auto sender = tx;
  auto failed = [sender, repaint = svc.repaint](std::string text) {
    answer(sender, repaint, msg::SampleFailed{std::move(text)});
  };
  (void)app::start_job("dj-sample", [svc_copy, sender, slot, path] {
    auto send = [&](Msg m) { answer(sender, svc_copy.repaint, std::move(m)); };
    std::optional<double> dur = svc_copy.file_duration ? svc_copy.file_duration(path) : std::nullopt;
    // The duration may be unknown, as the service can be absent or give nothing; such a file goes
    // on to decoding and is measured afterwards. Exactly 20 s is accepted.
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
  }, std::move(failed));
}

void Dj::analyse_list(std::vector<models::Track> tracks, const std::shared_ptr<api::Api>& client) {
  // browser.progress doubles as the running mark: while it is set, a second request is dropped
  // without a notice.
  if (browser.progress) return;
  // Metadata of another version does not count as analysed, so those tracks are done again. Tracks
  // of unknown length stay in the list.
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
  // A list job stopped by an error ends the running analysis rather than leaving it set.
  auto failed = [sender, repaint = svc.repaint](std::string) { answer(sender, repaint, msg::AnalyseDone{}); };
  (void)app::start_job("dj-analyse", [svc_copy, sender, client, tracks = std::move(tracks), lo, hi] {
    auto send = [&](Msg m) { return answer(sender, svc_copy.repaint, std::move(m)); };
    for (const models::Track& t : tracks) {
      // Leaves the loop rather than the job, so that AnalyseDone still goes out.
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
      // A failed send means the DJ state is gone, so the remaining tracks are not decoded for
      // nobody.
      if (!send(msg::Analysed{t.id, std::move(m)})) return;
    }
    send(msg::AnalyseDone{});
  }, std::move(failed));
}

void Dj::search_catalog(std::string query, const std::shared_ptr<api::Api>& client) {
  // Two characters, not two bytes: "é" alone searches nothing.
  if (textutil::to_u32(textutil::trim_white_space(query)).size() < 2 || query == browser.last_query) return;
  // Set before the job starts, so the same text asked for again, while it runs or after, starts no
  // second search.
  browser.last_query = query;
  browser.searching = true;
  browser.search_failure.reset();
  auto svc_copy = svc;
  auto sender = tx;
  auto failed = [sender, repaint = svc.repaint, query](std::string text) {
    answer(sender, repaint, msg::Searched{query, {}, std::move(text)});
  };
  (void)app::start_job("", [svc_copy, sender, client, query] {
    // The query travels with the answer, so it can be matched to the text it was asked for. With
    // no client or no search service the answer is an empty list without a failure.
    msg::Searched found_answer{query, {}, std::nullopt};
    if (client && svc_copy.search_tracks) {
      auto found = svc_copy.search_tracks(*client, query);
      if (found) found_answer.tracks = std::move(*found);
      else found_answer.failure = std::move(found.error().message);
    }
    answer(sender, svc_copy.repaint, std::move(found_answer));
  }, std::move(failed));
}

// Starts nothing itself: emptying last_query lets the same text past the check in search_catalog
// the next time it is asked. Without a failure to clear it does nothing.
void Dj::retry_search() {
  if (!browser.search_failure) return;
  browser.search_failure.reset();
  browser.last_query.clear();
}

}  // namespace dj
