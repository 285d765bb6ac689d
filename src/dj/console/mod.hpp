#pragma once
// The DJ mode's state: four decks, the mixer settings, two effect units, the sampler, the
// browser, the keyboard map, per-track metadata, the job channel and the handle of the
// real-time mixer. Built once when the DJ mode first opens and changed on the UI thread only;
// background jobs report through `dj::Msg` values that the frame tick applies.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "service/api.hpp"
#include "base/channel.hpp"
#include "base/clock.hpp"
#include "base/revised.hpp"
#include "dj/engine/analysis.hpp"
#include "dj/engine/engine.hpp"
#include "dj/engine/files.hpp"
#include "dj/engine/midi.hpp"
#include "desktop/integrations/file_dialog.hpp"
#include "service/models.hpp"
#include "base/result.hpp"

namespace dj {

using Instant = std::chrono::steady_clock::time_point;

// ---------------------------------------------------------------------------------------------
// What the DJ mode needs of the rest of the client, given when the state is built.

struct Decoded {
  std::vector<float> left, right;  // 48 kHz
};
struct DecodedFile {
  std::vector<float> left, right;
  double rate = 48000;  // the file's own rate
};
using DecodeProgress = std::function<void(float fraction, float mebibytes)>;

struct Services {
  std::function<void()> repaint;                 // asks the window for a frame (any thread)
  std::shared_ptr<engine::OutputHost> output;    // the audio output layer; none: silent
  std::shared_ptr<om::Clock> clock;             // none: the system clock
  // The player's whole-track decoder: download with the token, decode to 48 kHz stereo; fails
  // with a French message, "annulé" once the cancel flag is set.
  std::function<om::Result<Decoded, std::string>(const std::string& url, const std::optional<std::string>& token,
                                                  const std::shared_ptr<std::atomic<bool>>& cancel,
                                                  const DecodeProgress& progress)>
      decode_all;
  // The full-quality stream address of a track, and the catalogue's track search.
  std::function<std::string(const api::Api&, const models::Track&)> stream_url;
  std::function<api::ApiResult<std::vector<models::Track>>(const api::Api&, const std::string&)> search_tracks;
  // Local audio files for the sampler: the duration without decoding, then the whole file.
  std::function<std::optional<double>(const std::string& path)> file_duration;
  std::function<std::optional<DecodedFile>(const std::string& path)> decode_file;
  // The native file-open dialog, waited for on the calling thread; none: no dialog.
  std::function<integrations::files::Picked(const integrations::files::Ask&)> open_file;
  // The MIDI port layer; none: the ALSA sequencer.
  std::function<std::unique_ptr<midi::Ports>()> midi_ports;
};

// A local audio file: the duration the container announces, and the whole file decoded.
std::optional<double> file_duration(const std::string& path);
std::optional<DecodedFile> decode_file(const std::string& path);

// The client's own parts: the audio output layer, the player's decoder, the service client.
Services system_services(std::function<void()> repaint);

// ---------------------------------------------------------------------------------------------
// Messages of the background jobs to the frame tick.

namespace msg {
struct Progress {
  int deck;
  std::uint64_t gen;
  const char* stage;  // "Téléchargement" or "Analyse"
  float fraction;     // −1 when unknown
  float mb;
};
struct Loaded {
  int deck;
  std::uint64_t gen;
  std::optional<analysis::Analysis> analysis;  // absent when the cached waveform was used
  std::shared_ptr<const engine::Pcm> pcm;
  std::shared_ptr<const analysis::Waveform> wave;
};
struct LoadFailed {
  int deck;
  std::uint64_t gen;
  std::string text;
};
struct Searched {
  std::string query;
  std::vector<models::Track> tracks;
  std::optional<std::string> failure;  // the error's words: the search did not get an answer
};
struct Analysed {
  std::string id;
  Meta meta;
};
struct AnalyseDone {};
struct Recorded {
  std::optional<std::string> path;
};
struct SampleLoaded {
  int slot;
  std::shared_ptr<const engine::Pcm> pcm;
  std::string name;
};
struct SampleFailed {
  std::string text;
};
// A metadata save that failed, in the words of the notice.
struct SaveFailed {
  std::string text;
};
}  // namespace msg

using Msg = std::variant<msg::Progress, msg::Loaded, msg::LoadFailed, msg::Searched, msg::Analysed, msg::AnalyseDone,
                         msg::Recorded, msg::SampleLoaded, msg::SampleFailed, msg::SaveFailed>;

// ---------------------------------------------------------------------------------------------

struct DeckAnalysis {
  double bpm = 0;
  double anchor = 0;
  std::int32_t key = -1;
  double gain_db = 0;
  bool edited = false;
};

struct LoadStatus {
  std::string stage;
  float fraction = 0;  // −1 when unknown
  float mb = 0;
};

// A held cue button: previewing from the cue point, previewing from a hot cue on a stopped
// deck, or a hot cue hit on a playing deck in slip mode.
enum class Gesture : std::uint8_t { None, CuePreview, HotPreview, HotSlip };

struct Deck {
  Deck(int index, const Prefs& prefs, Instant now);

  // identity
  int index;
  std::string name;  // "1" … "4"
  char xf_side;      // 'A', 'B' or 'T' (through)
  // track and loading
  std::optional<models::Track> track;
  std::uint64_t load_gen = 0;
  std::shared_ptr<std::atomic<bool>> cancel;
  bool loaded = false;
  std::optional<LoadStatus> status;
  std::shared_ptr<const analysis::Waveform> wave;
  std::optional<DeckAnalysis> analysis;
  // cues
  double cue = 0;
  std::array<std::optional<HotCue>, 8> hot_cues;
  Gesture gesture = Gesture::None;  // see Gesture
  int gesture_pad = -1;
  double gesture_return = 0;
  bool forced_slip = false;
  // loops
  double loop_in = -1, loop_out = -1;
  double loop_beats = 4;
  bool loop_on = false;
  bool roll = false;
  int roll_pad = -1;
  // playback
  double position = 0;
  double duration = 0;
  double speed = 0;             // the voice's current speed, for drawing
  double slip_ghost = -1;       // frames, −1 when no ghost runs
  bool playing = false;
  bool braking = false;
  bool reverse = false;
  bool slip = false;
  int slip_depth = 0;           // holds that force slip (censor, rolls)
  bool scratching = false;
  bool jog_touched = false;
  Instant last_scratch;
  std::vector<Instant> taps;
  // tempo
  double pitch = 0;
  double pitch_range;
  double bend = 0;
  bool bend_from_jog = false;
  double phase_fix = 0;
  double rate = 1;
  std::int32_t key_shift = 0;
  bool keylock;
  bool quantize;
  bool vinyl;
  bool sync = false;
  bool grid_edit = false;
  std::uint8_t pad_mode = 0;  // 0 hot cues, 1 roll, 2 beat jump, 3 sampler
  // channel strip
  double trim = 0;
  double high = 0, mid = 0, low = 0, filter = 0;
  double volume = 0.85;
  bool kill_high = false, kill_mid = false, kill_low = false;
  bool pfl = false;

  double bpm() const { return analysis ? analysis->bpm : 0; }
};

struct Browser {
  std::optional<std::pair<std::size_t, std::size_t>> progress;  // analysed so far, total
  std::string source = "queue";
  std::string query;
  om::Revised<std::vector<models::Track>> catalog;
  std::optional<std::string> search_failure;  // why the last search has no answer; not "none found"
  std::string last_query;
  om::Revised<std::vector<models::Track>> history;
  std::int32_t sort_dir = 1;
  std::int32_t sel = -1;
  bool searching = false;
  bool focus_search = false;
  bool retry = false;  // set by the view: the list that did not come is asked again
  std::uint8_t sort_col = 255;
};

// The browser's displayed rows, shared by the frame's views and the controls without a copy:
// a list of thousands is built once per change, not copied every frame.
class TrackRows {
 public:
  TrackRows() = default;
  TrackRows(std::vector<models::Track> rows)
      : rows_(std::make_shared<const std::vector<models::Track>>(std::move(rows))) {}
  TrackRows(std::shared_ptr<const std::vector<models::Track>> rows) : rows_(std::move(rows)) {}
  const std::vector<models::Track>& list() const { return rows_ ? *rows_ : none(); }
  operator const std::vector<models::Track>&() const { return list(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const models::Track& operator[](std::size_t i) const { return list()[i]; }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }

 private:
  static const std::vector<models::Track>& none() {
    static const std::vector<models::Track> nothing;
    return nothing;
  }
  std::shared_ptr<const std::vector<models::Track>> rows_;
};

struct MeterPair {
  float level = 0;
  float hold = 0;
  double hold_at = 0;
};

class Dj {
 public:
  explicit Dj(Services services);
  ~Dj();
  Dj(const Dj&) = delete;
  Dj& operator=(const Dj&) = delete;

  // --- construction and lifecycle
  void close();
  void eject(int deck);
  int deck_count() const;  // visible decks, 2 to 4

  // --- files
  // A failure is also shown on the notice line and logged, so callers with nothing more to do
  // may drop the result.
  SaveResult save_prefs();
  // The metadata is written by a job of the client's runner, from a copy of the map: its text
  // takes too long for a frame past a few thousand entries. One save runs at a time and the
  // newest asked replaces any still waiting, so a later save is never overtaken by an earlier
  // one; a failure comes back as msg::SaveFailed, shown and logged like the others. The state's
  // end waits for the save last asked (meta_saved).
  void save_meta(int deck, bool wave);
  void save_meta_file();
  // Waits, at most `limit`, until the metadata saves asked so far have ended; true when they
  // have.
  bool meta_saved(std::chrono::milliseconds limit) const;

  // --- loading jobs
  void load_track(int deck, models::Track track, const std::shared_ptr<api::Api>& api);
  void load_sample_file(int slot, const std::string& path);
  void analyse_list(std::vector<models::Track> tracks, const std::shared_ptr<api::Api>& api);
  void search_catalog(std::string query, const std::shared_ptr<api::Api>& api);
  // Forgets the failed search, so that the next frame asks it again.
  void retry_search();

  // --- recording
  void toggle_record();
  bool recording() const { return recording_since.has_value(); }

  // --- mixer push, sampler, browser
  void apply_channel(int deck);
  void apply_mixer();
  void set_xf(double x);
  void play_sample(int slot, bool play);
  bool sample_playing(int slot);
  std::string sample_name(int slot);
  void browser_move(int delta, std::size_t len);

  // --- effects
  void update_fx(int unit);
  void set_fx_type(int unit, std::uint8_t type);
  void trigger_deck_fx(int unit);

  // --- tempo, sync and key
  void apply_rate(int deck);
  void set_pitch(int deck, bool keep_sync, double pitch);
  void set_bend(int deck, double bend);
  void set_key_shift(int deck, int semitones);
  void key_sync(int deck);
  void sync_tempo(int deck);
  void sync_phase(int deck);
  double phase_error(int deck, int master_deck) const;
  void toggle_sync(int deck);
  void set_master(int deck);
  void grid_edit(int deck, std::string_view word);
  // A master that sync can follow: loaded, analysed, with a tempo, not `deck`.
  bool master_usable(int deck) const;

  // --- transport, cues and loops
  void seek(int deck, double seconds);
  void start_deck(int deck);
  void stop_deck(int deck);
  void play_press(int deck);
  void cue_press(int deck);
  void cue_release(int deck);
  void hot_press(int deck, int n);
  void hot_release(int deck, int n);
  void pad_press(int deck, int n);
  void pad_release(int deck, int n);
  void loop_in(int deck);
  void loop_out(int deck);
  void reloop(int deck);
  void exit_loop(int deck);
  void auto_loop(int deck, double beats);
  void loop_resize(int deck, int step);
  void beat_jump(int deck, int direction, double beats);
  void send_loop(int deck, bool wrap_now);
  void slip_begin(int deck);
  void slip_end(int deck);
  void slip_begin_forced(int deck);
  void slip_end_forced(int deck);
  void toggle_slip(int deck);
  void jog_turn(int deck, bool touched, double turns, double dt);
  void scratch_start(int deck);
  void scratch_end(int deck);
  void toggle_reverse(int deck, int mode);
  // A time snapped to the nearest beat when the deck quantizes.
  double snap(int deck, double t) const;
  double grid_beat(int deck) const;  // 60 / tempo of the analysis, 0.5 s without

  // --- controls by name
  void press(std::string_view name, const std::vector<models::Track>& tracks, const std::shared_ptr<api::Api>& api);
  void press(std::string_view name) { press(name, shown, api); }
  void release(std::string_view name);
  bool lit(std::string_view name);
  bool pad_lit(int deck, int pad);
  // A key of the computer keyboard, by its code: the mapped control is pressed and released.
  void key_event(const std::string& code, bool down);

  // --- MIDI learn
  void set_learn(bool on);
  void pick_learn_target(const std::string& name);
  void on_midi(const midi::Msg& m);

  // --- frame tick
  // The DJ mode is shown again: controller input received meanwhile is dropped.
  void reopen();
  void tick();
  void apply(Msg m);

  // --- notice
  void notify(std::string text);

  // State read and written by the console, the controls and the tick.
  Services svc;
  Prefs prefs;
  om::Revised<MetaMap> meta;  // the rows sorted or filtered by tempo and key follow its revision
  KeyMap keys;
  std::vector<Deck> decks;
  Browser browser;
  std::array<engine::FxUnit, 2> fx;
  engine::MixerHandle mixer;
  channel::Sender<Msg> tx;
  channel::Receiver<Msg> rx;
  std::optional<std::pair<std::string, Instant>> notice;
  std::optional<std::string> key_capture;
  std::optional<std::string> learn_target;
  std::string learn_text;
  TrackRows shown;
  std::shared_ptr<api::Api> api;
  std::unique_ptr<midi::Midi> midi;
  std::set<std::string> keys_down;  // controls held through the keyboard
  Instant started_at;
  std::optional<Instant> recording_since;
  std::optional<std::future<std::optional<std::string>>> record_done;
  std::vector<std::thread> finishers;
  std::uint64_t meta_asked = 0;  // the last metadata save this state asked for
  std::set<std::string> pickup;
  std::array<MeterPair, 4> deck_meters;
  MeterPair meter_left, meter_right;
  int master = -1;
  double xfader = 0.5;
  double master_vol = 0.8;
  double phones_mix = 0.5;
  double phones_vol = 0.8;
  double sampler_vol = 0.7;
  bool settings_open = false;
  std::uint8_t settings_tab = 0;
  bool open = false;  // set by reopen(), cleared by close()
  bool shift = false;
  bool learn = false;

  Instant now() const;
  std::int64_t wall_ms() const;
  double beat_len(int deck) const;  // seconds of one beat at the deck's current rate, 0.5 without tempo

 private:
  void finish_recording_async();
  void jump_voice(int deck, double frame);  // under the lock
  void ghost(int deck, bool on);
  double loop_start(int deck, double beats) const;
  void tick_decks(Instant now);
  void tick_midi();
};

// "btn", "val" or "jog".
const char* ctl_kind(std::string_view name);
std::string fmt_bpm(double bpm);
std::string fmt_time(double seconds);

// Effect ids by type index; an unknown id is echo (0).
std::uint8_t fx_type_of(std::string_view id);
// Crossfader gain of a side ('A', 'B', 'T') at position x for a curve.
double xf_gain(char side, double x, std::string_view curve);
// The meter level of an accumulated peak: 0 to 1 over −48 … +3 dBFS.
float meter_level(float peak);
// The name a sampler pad takes from a file path, or none.
std::optional<std::string> pad_name(const std::string& path);
// Brings a decoded file to 48 kHz by linear interpolation.
engine::Pcm to_48k(DecodedFile file);

}  // namespace dj
