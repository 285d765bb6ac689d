#pragma once
// MIDI controllers of the DJ mode: the port layer (ALSA sequencer, or a test layer), mappings
// and their file "dj-midi.json", the built-in controller profiles, and the runtime that scans
// ports, decodes incoming messages on the UI thread and sends LED feedback.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "base/result.hpp"

namespace dj::midi {

// ---------------------------------------------------------------------------------------------
// Port layer. Port names are stable across replugs: the client and port names without the
// sequencer's numbers ("DDJ-400:DDJ-400 MIDI 1"); a second identical port gets " #2".

class InputConnection {
 public:
  virtual ~InputConnection() = default;  // closing is destroying
};

class OutputConnection {
 public:
  virtual ~OutputConnection() = default;
  virtual bool send(std::span<const std::uint8_t> bytes) = 0;
};

using InputCallback = std::function<void(std::span<const std::uint8_t>)>;

class Ports {
 public:
  virtual ~Ports() = default;
  // Each call opens its own client "Onmira DJ"; errors are French texts. Ports of this program
  // and through ports are never listed as inputs, so LED output cannot come back as presses.
  virtual om::Result<std::vector<std::string>, std::string> list_inputs() = 0;
  virtual om::Result<std::vector<std::string>, std::string> list_outputs() = 0;
  // A connection through a port of ours named "onmira-dj-in"; the callback runs on the layer's
  // receive thread with every whole message. An empty error text: no client could be opened or
  // the port went since it was listed (skipped without a word, tried again at the next scan).
  virtual om::Result<std::unique_ptr<InputConnection>, std::string> connect_input(const std::string& name,
                                                                                 InputCallback cb) = 0;
  // Through a port of ours named "onmira-dj-out".
  virtual om::Result<std::unique_ptr<OutputConnection>, std::string> connect_output(const std::string& name) = 0;
};

// The ALSA sequencer.
std::unique_ptr<Ports> alsa_ports();
// A port name without the sequencer's trailing client and port numbers ("… 24:0").
std::string stable_name(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Mappings and the file

struct MidiMap {
  std::string dev;   // port name, "*" for any
  std::string type;  // "note", "cc", "pb"
  std::uint8_t ch = 0;
  std::uint8_t num = 0;
  std::string ctl;
  std::string mode;  // "abs", "rel64", "rel2c", "btn"
  bool shift = false;
  std::optional<double> ticks;
  bool touch = false;
  bool invert = false;
  bool operator==(const MidiMap&) const = default;
};

struct Saved {
  std::vector<MidiMap> maps;
  std::map<std::string, std::string> applied;  // port → profile id
  bool enabled = false;
  bool operator==(const Saved&) const = default;
};

// dj-midi.json read member by member: a mapping that breaks the format is left out alone and
// named in `flaws` ("maps.2", counted from 1), as is an "applied" entry that holds no text
// ("applied.<port>"); a bad "enabled" is false. A key given twice takes its last value that
// reads well. A file cut short keeps what was read before the cut ("fin du fichier"), the whole
// mappings before a cut inside the list included; a text that is no record at all gives
// nothing. Either way `whole` is false. A break in the list (a missing comma) keeps the mappings
// before it, and names the first one lost.
struct SavedRead {
  Saved saved;
  std::vector<std::string> flaws;
  bool whole = true;
};
SavedRead read_saved(std::string_view text);
std::string saved_json(const Saved& s);

// ---------------------------------------------------------------------------------------------
// Profiles

MidiMap n(std::uint8_t ch, std::uint8_t num, std::string ctl);
MidiMap cc(std::uint8_t ch, std::uint8_t num, std::string ctl, std::string mode);
std::vector<MidiMap> ddj400();
std::vector<MidiMap> inpulse();
std::vector<MidiMap> keys();

struct Profile {
  const char* id;
  const char* label;
  std::vector<MidiMap> (*build)();
  std::vector<const char*> patterns;
};
extern const std::vector<Profile> PROFILES;

std::string describe(std::string_view type, std::uint8_t ch, std::uint8_t num);

// ---------------------------------------------------------------------------------------------
// Runtime

struct Msg {
  std::string dev;
  const char* kind;  // "note", "cc", "pb"
  float value = 0;   // 0..1
  std::int32_t raw = 0;
  std::optional<bool> on;
  std::uint8_t ch = 0;
  std::uint8_t num = 0;
};

// Decodes one message, or nothing for what the DJ mode does not use.
std::optional<Msg> decode(const std::string& dev, std::span<const std::uint8_t> bytes);

using Instant = std::chrono::steady_clock::time_point;

class Midi {
 public:
  // Reads "dj-midi.json"; opens no port (the first poll scans).
  Midi(std::function<void()> repaint, std::unique_ptr<Ports> ports, std::function<Instant()> now);

  // The messages received since the last call (nothing while MIDI is off); scans every 2 s.
  std::vector<Msg> poll();
  // Throws away every message waiting: input while the DJ mode was closed is not replayed.
  void drop_pending();
  void feedback(const std::function<bool(const std::string&)>& lit);
  void apply_profile(const std::string& port, std::string_view id);
  void save();

  std::vector<MidiMap> maps;
  std::map<std::string, std::string> applied;
  std::vector<std::pair<std::string, std::unique_ptr<InputConnection>>> inputs;
  std::vector<std::pair<std::string, std::unique_ptr<OutputConnection>>> outputs;
  std::vector<std::string> ports;
  std::optional<std::string> notice;
  std::optional<Instant> last_scan;
  std::optional<Instant> last_msg;
  std::map<std::string, std::uint8_t> sent;
  std::map<std::string, float> values;
  std::map<std::string, Instant> jog_times;
  bool enabled = false;

  // Messages waiting between two frames at most: a controller left sending (its clock) while
  // nothing drains the channel must not grow it without end.
  static constexpr std::size_t kQueue = 1024;

 private:
  void scan();
  void recognise(const std::string& port);

  std::function<void()> repaint_;
  std::unique_ptr<Ports> layer_;
  std::function<Instant()> now_;
  channel::Sender<std::pair<std::string, std::vector<std::uint8_t>>> tx_;
  channel::Receiver<std::pair<std::string, std::vector<std::uint8_t>>> rx_;
  bool told_unavailable_ = false;
};

std::string map_key(std::string_view dev, std::string_view type, int ch, int num);

}  // namespace dj::midi
