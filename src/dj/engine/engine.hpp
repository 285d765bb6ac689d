#pragma once
// The DJ mode's real-time engine: four deck players (cubic reads, ramps, loops, slip, jump
// crossfades, a grain time-stretcher for key lock), four channel strips (gain, three-band
// equaliser, filters, two effect slots, cue send, fader and crossfader), sampler voices, master
// effects, volume, limiter, meters, the recording tap and the split headphone mix. One mixer is
// shared by the UI thread and the DJ output callback under one mutex; nothing inside is atomic.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "audio/chain.hpp"
#include "base/channel.hpp"
#include "dj/engine/dsp.hpp"
#include "base/result.hpp"

namespace dj::engine {

using audio::chain::Frame;

// A decoded track or sampler sound at 48 kHz; never changed once built.
struct Pcm {
  std::vector<float> left;
  std::vector<float> right;
};

// A parameter crossing from the UI to the callback: moves towards `target` by `coef` of the
// distance once per frame. A coefficient of 1 makes a change immediate.
struct Smooth {
  float current = 0, target = 0, coef = 1;
  Smooth() = default;
  Smooth(float v) : current(v), target(v) {}
  float step() {
    current += (target - current) * coef;
    return current;
  }
  void set(float t, float c) {
    target = t;
    coef = c;
  }
};

// Coefficient of a smoothing step with time constant `tau` seconds at `rate` frames per second.
float smooth_coef(double tau, double rate);

// Peak meter of a channel or master side; the fields beside the peak belong to the frame tick.
struct Meter {
  float peak = 0;
  float level = 0;
  float hold = 0;
  double hold_time = 0;
};

struct Ramp {
  enum Kind : std::uint8_t { Continue = 0, Stop = 1, None = 2 };
  double start = 0, end = 0;
  std::uint32_t length = 0, done = 0;
  std::uint8_t kind = None;
};

struct Player {
  static constexpr std::size_t GRAIN = 2048;
  static constexpr std::size_t HOP = 1024;
  static constexpr int CROSSFADE = 192;

  explicit Player(double rate);

  // Installs a decoded track: position 0, stopped, every transient state cleared.
  void load(std::shared_ptr<const Pcm> pcm);
  // The next output frame of this deck (silence without a track).
  Frame step();
  // Drops the running grain: the next grain starts at the position.
  void reset_grain();

  std::array<float, GRAIN> window;
  std::array<float, GRAIN> acc_left{}, acc_right{};
  std::array<float, HOP> out_left{}, out_right{};
  Ramp ramp;
  std::shared_ptr<const Pcm> pcm;
  std::size_t frames = 0;
  double position = 0;
  double rate = 1;   // tempo factor
  double pitch = 1;  // read factor inside grains
  double scratch_target = 0;
  double speed = 0;  // track frames per output frame
  double fade = 0;
  double loop_start = 0, loop_end = 0;
  double slip_position = 0;
  double tail_position = 0;
  double step_ratio;  // 48000 / mixer rate
  std::size_t grain_size = GRAIN, hop = HOP, hop_counter = HOP;
  double grain_position = -1;
  std::array<float, 256> reference{};
  std::array<std::uint32_t, 256> sparse{};  // the reference's read steps from a whole frame
  std::int32_t crossfade = 0;
  bool playing = false, stretch = false, reverse = false, scratching = false, loop_on = false, slip = false,
       ended = false, end_event = false;

 private:
  Frame direct();
  Frame grain();
  void make_grain();
  double wrap_read(double x) const;
  double score(int o, double step, double er) const;
  float mono_at(double x) const;
};

// Effect types, in the order of the console's list.
enum FxType : std::uint8_t {
  Echo = 0,
  PingPong = 1,
  LfoFilter = 2,
  Flanger = 3,
  Phaser = 4,
  ReverbFx = 5,
  Gate = 6,
  Crush = 7,
  Brake = 8,
  Spinback = 9,
};
inline constexpr int FX_TYPES = 10;

struct FxInfo {
  const char* id;
  const char* name;
  const char* param_label;  // empty for the deck effects
  float default_param;
  enum Mode : std::uint8_t { Send, Insert, Deck } mode;
};
const FxInfo& fx_info(std::uint8_t type);  // types above 9 read as echo
// 0.125 … 8 beats for the indices 0 … 7; any other index counts as one beat.
double beat_multiplier(std::uint8_t index);

// The settings of one effect unit that the slots are configured from.
struct FxUnit {
  std::uint8_t beats = 4;
  float wet = 0.5f;
  float param = 0.55f;
  std::uint8_t type = Echo;
  std::array<bool, 4> assign = {true, false, false, false};
  bool on = false;
  bool master = false;
};

struct Reverb {
  explicit Reverb(double rate);
  struct Line {
    dsp::Delay line;
    std::size_t delay;
    float store = 0;
  };
  std::array<std::vector<Line>, 2> combs, allpasses;
  float feedback = 0.84f;
};

struct EchoFx {
  dsp::Delay left, right;
  dsp::Biquad lp, hp;
  float last[2] = {0, 0};
  Smooth feedback, time;
};
struct PingPongFx {
  dsp::Delay a, b;
  Smooth feedback, time;
  float last_b = 0;
};
struct LfoFilterFx {
  double phase = 0;
  dsp::Biquad lp;
  Smooth lfo_rate;
};
struct FlangerFx {
  dsp::Delay left, right;
  double phase = 0;
  float last[2] = {0, 0};
  Smooth lfo_rate, feedback;
  // The sweep's sine, computed at each refresh and carried in straight steps between them.
  double sweep = 0, sweep_step = 0;
};
struct PhaserFx {
  std::vector<dsp::Biquad> stages;
  double phase = 0;
  Smooth lfo_rate, depth;
};
struct ReverbProc {
  Reverb reverb;
  dsp::Biquad hp;
  int size_step = -1;
};
struct GateFx {
  double phase = 0;
  Smooth gate_rate, depth;
};
struct CrushFx {
  float levels = 8192;
};

// One audio effect's processor with its own state (delay lines, phases, filters).
struct FxProc {
  using Variant =
      std::variant<EchoFx, PingPongFx, LfoFilterFx, FlangerFx, PhaserFx, ReverbProc, GateFx, CrushFx>;
  Variant v;
  double rate = 0;  // the output rate it was built for
  template <class T>
  explicit FxProc(T&& x) : v(std::forward<T>(x)) {}

  // A fresh processor of the type at that rate; none for brake and spinback.
  static std::unique_ptr<FxProc> build(std::uint8_t type, double rate);
  std::uint8_t type() const { return static_cast<std::uint8_t>(v.index()); }
  Frame process(std::uint64_t n, Frame x, double rate);
};

struct Slot {
  std::unique_ptr<FxProc> fx;
  double cached_time = 0;
  Smooth dry{1.f}, send{0.f}, wet{0.f};
  float cached_param = -1;

  Frame tick(std::uint64_t n, float left, float right, double rate);
  // Sets the slot's targets from the unit's settings, for a deck (or the master) that the unit
  // is or is not assigned to, with that deck's beat length in seconds.
  void configure(const FxUnit& unit, bool assigned, double beat, double rate);

  // The last configuration, applied again when the processor is rebuilt for another rate.
  struct Config {
    FxUnit unit;
    bool assigned;
    double beat;
  };
  std::optional<Config> last;
};

struct Channel {
  explicit Channel(double rate);
  // One frame of the strip: gain, equaliser and filters, then both effect slots.
  Frame step(std::uint64_t n, Frame in, double rate);

  std::array<Slot, 2> slots;
  std::array<dsp::Biquad, 5> filters;
  Meter meter;
  Smooth gain{1.f}, low{0.f}, mid{0.f}, high{0.f}, lp_cut{22000.f}, hp_cut{10.f}, fader{0.72f}, xfader{1.f},
      cue{0.f};
};

struct Sample {
  std::optional<std::size_t> position;
  std::string name;
  std::shared_ptr<const Pcm> pcm;
};

// The processors of one effect unit: one per channel, then the master's.
using UnitProcs = std::array<std::unique_ptr<FxProc>, 5>;
UnitProcs build_unit(std::uint8_t type, double rate);

// A block of interleaved master samples for the recording, with the rate they were rendered at.
struct RecordBlock {
  std::uint32_t rate = 48000;
  std::vector<float> samples;
};

// A whole number of hertz as the WAV header and the device configurations take it.
std::uint32_t whole_rate(double rate);

struct Mixer {
  explicit Mixer(double rate);

  // Fills `out` with whole interleaved frames of `channels` samples (0 counts as 1): the mix
  // in the first two, silence in the others. A trailing partial frame gets the first samples
  // of one more frame. While the mixer rests (below) it only writes silence.
  void render(std::span<float> out, std::size_t channels);

  // Something makes sound of its own: a deck plays, scratches, ramps or fades out, or a
  // sample sounds.
  bool sources_active() const;
  // No source is active, nothing is recorded and the output has been below the quiet level
  // for longer than the longest echo: rendering would only compute silence, so it is skipped
  // until a source starts again (the next buffer then renders as usual).
  bool resting() const;

  // Configures the unit's slot in every channel and on the master.
  void update_fx(int unit, const FxUnit& settings, const std::array<double, 4>& deck_beats, double master_beat);
  // Swaps in processors built by build_unit (outside the lock) and hands back the old ones,
  // so the caller frees them after unlocking. Cached time and parameter are reset.
  void install_fx(int unit, UnitProcs& procs);
  // A ramp of kind Stop (brake or spinback) on one player, as the deck effects fire it.
  void start_deck_fx(int deck, std::uint8_t type, double duration);

  // Moves every rate-dependent part to another output rate without allocating: the mixer's
  // rate, every player's step ratio and the filters' coefficients.
  void set_rate(double rate);

  std::optional<channel::Sender<RecordBlock>> record;
  std::array<Player, 4> players;
  std::array<Channel, 4> channels;
  audio::chain::Limiter limiter;
  std::vector<Sample> samples;
  std::vector<float> record_buffer;
  std::array<Slot, 2> master_slots;
  double rate;
  // The rate effect processors are built for. adapt_rate sets it before it builds; a processor
  // built for another rate is never installed.
  double fx_rate;
  Meter meter_left, meter_right;
  std::uint64_t frame = 0;
  std::uint64_t quiet_frames = 0;  // output frames below the quiet level in a row
  Smooth volume{1.f}, cue_weight{0.5f}, master_weight{0.5f}, phones_volume{1.f}, sampler_volume{1.f};
  bool split = false;
};

// The mixer with its lock, shared by the DJ state, the output thread and its stream.
struct SharedMixer {
  explicit SharedMixer(double rate) : mixer(rate) {}
  std::mutex mu;
  Mixer mixer;
  // Run once, outside the lock, after the next effect processors are built and before they are
  // installed: tests put the other side of a rate change or a type change there.
  std::function<void()> built_hook;
};
using MixerHandle = std::shared_ptr<SharedMixer>;

// Moves the mixer to `rate` and builds every effect processor not built for it again (outside
// the lock), swapping them in; the old processors are freed after unlocking.
void adapt_rate(SharedMixer& shared, double rate);
// Gives the unit fresh processors of the type (their tails cut) built outside the lock for the
// mixer's effect rate; when that rate moves while they are built, they are built again for it.
void replace_unit(SharedMixer& shared, int unit, std::uint8_t type);

// ---------------------------------------------------------------------------------------------
// Mix recording: a writer thread turns the master blocks into 16-bit stereo WAV files.

// The largest data size a WAV header can hold with its RIFF size (whole frames).
inline constexpr std::uint64_t kWavMaxData = (0xFFFFFFFFull - 36) / 4 * 4;

struct Recording {
  channel::Sender<RecordBlock> sender;
  std::future<std::optional<std::string>> done;  // the first file's path once finished, or nothing
};

// The 44-byte header of a 16-bit stereo PCM file.
std::array<std::uint8_t, 44> wav_header(std::uint32_t rate, std::uint32_t data_size);

// Creates the file (never replacing one: an existing name gets "-2", "-3" … before ".wav"),
// writes its first header and starts the thread "dj-record". The thread writes every block; when
// the blocks' rate changes, or the next block would pass the format's size limit, it finishes the
// file and goes on in the next name. When every sender is gone it rewrites the headers and ends.
om::Result<Recording, std::string> record_to(const std::string& path, double rate,
                                             std::uint64_t max_data = kWavMaxData);

// ---------------------------------------------------------------------------------------------
// DJ audio output. The DJ mode opens its own stream on the audio output layer; the layer is
// reached through this small interface so the thread's logic runs the same over a test layer.

struct OutputDevice {
  std::string name;
  std::string host;  // the host kind ("pulse", "alsa"): a device of another host is another device
};

struct StreamConfig {
  std::uint16_t channels = 2;
  std::uint32_t rate = 48000;
  std::uint32_t buffer_frames = 0;  // 0: the host's default buffer size
};

struct StreamError {
  enum Kind : std::uint8_t { DeviceNotAvailable, HostUnavailable, Other } kind = Other;
  std::string text;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual om::Result<om::Unit, std::string> start() = 0;
};

using DataCallback = std::function<void(std::span<float>)>;
using ErrorCallback = std::function<void(const StreamError&)>;

class OutputHost {
 public:
  virtual ~OutputHost() = default;
  virtual std::optional<OutputDevice> default_device() = 0;
  virtual std::optional<StreamConfig> default_config(const OutputDevice& device) = 0;
  // A stopped 32-bit float stream; the callbacks run on the layer's threads.
  virtual om::Result<std::unique_ptr<OutputStream>, std::string> build(const OutputDevice& device,
                                                                       const StreamConfig& config,
                                                                       DataCallback data, ErrorCallback error) = 0;
};

// The data callback of one stream: renders the mixer into each device buffer under its lock.
struct OutputCallback {
  SharedMixer* shared;  // kept alive by the output thread, which closes the stream first
  double rate;
  std::size_t channels;
  std::vector<float> scratch;
  void operator()(std::span<float> out);
};

// Builds a stream on the device rendering the mixer; `dead` is set by the error callback when
// the device or the host has gone.
om::Result<std::unique_ptr<OutputStream>, std::string> build(OutputHost& host, const OutputDevice& device,
                                                             const StreamConfig& config, const MixerHandle& mixer,
                                                             std::shared_ptr<std::atomic<bool>> dead);

struct OutputTiming {
  int retry_ms = 2000;  // no device or every configuration refused
  int poll_ms = 250;    // checks while a stream plays; the default device every 8th time
};

// The audio output layer's system host (PulseAudio, else ALSA) as the DJ output uses it.
std::shared_ptr<OutputHost> system_output();

// Keeps a stream open on the host's default device for as long as anyone else holds the mixer
// (the DJ state), reopening it when the device or host is lost or the default device changes.
void output_thread(MixerHandle mixer, std::shared_ptr<OutputHost> host, OutputTiming timing = {});
// Starts output_thread on the detached thread "dj-output".
void start(const MixerHandle& mixer, std::shared_ptr<OutputHost> host);

}  // namespace dj::engine
