/*
 * Connects the DJ console to MIDI controllers through the ALSA sequencer and keeps the table that
 * ties their messages to named controls. Each input connection runs a thread that turns sequencer
 * events back into raw bytes and queues them with the port's name; Midi::poll empties that queue
 * through decode. Before that, poll runs scan, which follows ports coming and going and gives a
 * recognised controller its built-in profile. In the other direction feedback lights the mapped
 * buttons, sending a value only when it differs from the one remembered in `sent`. Mappings,
 * applied profiles and the enabled switch live in dj-midi.json, read once by the constructor.
 */
#include "dj/engine/midi.hpp"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "base/applog.hpp"
#include "dj/engine/files.hpp"
#include "base/platform.hpp"
#include "base/strictjson.hpp"
#include "base/textutil.hpp"

namespace dj::midi {

namespace {

constexpr const char* kLog = "onmira_tavrel::dj::midi";
constexpr const char* kClient = "Onmira DJ";
using json = nlohmann::ordered_json;

}  // namespace

// Works backwards from the end: digits, a colon, digits, a space. With "Pad 24:0" the index stops
// before "0", then before "24", and "Pad" is returned. As soon as one piece is absent the name
// comes back unchanged, so "Pad 2" keeps its number.
std::string stable_name(std::string_view name) {
  // "Client:Port 24:0" → "Client:Port"
  std::size_t i = name.size();
  // Moves the shared index `i` back over a run of digits and tells whether there was at least one,
  // so that a bare ":" or " :" is not taken for an address.
  auto digits_back = [&] {
    const std::size_t end = i;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
    return i < end;
  };
  if (digits_back() && i > 0 && name[i - 1] == ':') {
    --i;
    if (digits_back() && i > 0 && name[i - 1] == ' ') return std::string(name.substr(0, i - 1));
  }
  return std::string(name);
}

// The channel and number are written in decimal, as in "Pad|note|0|11". feedback uses this as the
// key of `sent`, so the same number as a note and as a CC gives two entries.
std::string map_key(std::string_view dev, std::string_view type, int ch, int num) {
  return applog::fill("{}|{}|{}|{}", {dev, type, std::to_string(ch), std::to_string(num)});
}

// ---------------------------------------------------------------------------------------------
// ALSA sequencer

namespace {

// Owns one sequencer client. Closing it also removes the client's ports and subscriptions, which
// is why the early error returns in the connect methods need no clean-up of their own.
struct Seq {
  snd_seq_t* h = nullptr;
  ~Seq() {
    if (h) snd_seq_close(h);
  }
};

std::string seq_error(int err) {
  return applog::fill("le séquenceur MIDI ALSA ne s'ouvre pas ({})", {snd_strerror(err)});
}

om::Result<std::unique_ptr<Seq>, std::string> open_seq() {
  auto s = std::make_unique<Seq>();
  const int err = snd_seq_open(&s->h, "default", SND_SEQ_OPEN_DUPLEX, 0);
  if (err < 0) {
    // The handle is cleared so that the destructor does not close a client that was never opened.
    s->h = nullptr;
    return om::err(seq_error(err));
  }
  // list_ports skips clients by this very name, so the console never offers its own connections,
  // or those of another running console, as controllers.
  snd_seq_set_client_name(s->h, kClient);
  return s;
}

// The name is what the rest of the program stores; the two numbers hold only as long as the device
// stays plugged in, so they are looked up afresh for each connection.
struct PortAddr {
  std::string name;
  int client, port;
};

// Ports whose capabilities include `caps`, named without their numbers; ports of any "Onmira
// DJ" client and through ports are left out.
std::vector<PortAddr> list_ports(snd_seq_t* seq, unsigned caps) {
  std::vector<PortAddr> out;
  snd_seq_client_info_t* ci;
  snd_seq_port_info_t* pi;
  // Both records are on this function's stack: they need no free, and must not outlive the call.
  snd_seq_client_info_alloca(&ci);
  snd_seq_port_info_alloca(&pi);
  // The query returns the first client after the number set here, so -1 starts the walk at client
  // 0. The port number below is reset to -1 for each client for the same reason.
  snd_seq_client_info_set_client(ci, -1);
  const int self = snd_seq_client_id(seq);
  while (snd_seq_query_next_client(seq, ci) >= 0) {
    const int client = snd_seq_client_info_get_client(ci);
    const char* cname = snd_seq_client_info_get_name(ci);
    if (client == self || !cname || std::string_view(cname) == kClient ||
        std::string_view(cname).starts_with("Midi Through"))
      continue;
    snd_seq_port_info_set_client(pi, client);
    snd_seq_port_info_set_port(pi, -1);
    while (snd_seq_query_next_port(seq, pi) >= 0) {
      const unsigned cap = snd_seq_port_info_get_capability(pi);
      // All the requested bits must be there: a port that can be read but not subscribed to would
      // be of no use to the connect methods.
      if ((cap & caps) != caps || (cap & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      const char* pname = snd_seq_port_info_get_name(pi);
      if (!pname) continue;
      std::string name = textutil::sanitize_utf8(std::string(cname) + ":" + pname);
      // Two identical devices would otherwise share a name. Three ports called "Pad:MIDI" become
      // "Pad:MIDI", "Pad:MIDI #2" and "Pad:MIDI #3": the third finds the first by equality and the
      // second by its " #" suffix. The numbers follow the order in which the sequencer lists the
      // ports.
      int same = 1;
      for (const auto& p : out)
        if (stable_name(p.name) == name || p.name.starts_with(name + " #")) ++same;
      if (same > 1) name += " #" + std::to_string(same);
      out.push_back({name, client, snd_seq_port_info_get_port(pi)});
    }
  }
  return out;
}

// Reads one subscribed port on a thread of its own. The callback runs on that thread, not on the
// one that made the connection, and gets a view of a buffer that the next event overwrites, so it
// must copy the bytes it wants to keep.
class AlsaInput : public InputConnection {
 public:
  AlsaInput(std::unique_ptr<Seq> seq, InputCallback cb) : seq_(std::move(seq)), cb_(std::move(cb)) {
    thread_ = std::thread([this] { run(); });
  }
  ~AlsaInput() override {
    // The thread uses the other members, so it has to be joined before they are destroyed. It sees
    // the flag at the latest when its poll times out, so this can block for about 100 ms.
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    platform::set_thread_name("dj-midi-in");
    snd_midi_event_t* dec = nullptr;
    if (snd_midi_event_new(256, &dec) < 0) return;
    // Turns running status off: every decoded message then begins with its own status byte, which
    // dj::midi::decode expects in the first position.
    snd_midi_event_no_status(dec, 1);
    // Without this the inner read loop would block once the queue is empty, and `stop_` would no
    // longer be looked at.
    snd_seq_nonblock(seq_->h, 1);
    const int nfds = snd_seq_poll_descriptors_count(seq_->h, POLLIN);
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(nfds, 1)));
    snd_seq_poll_descriptors(seq_->h, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    std::uint8_t buf[256];
    while (!stop_) {
      // The timeout bounds the wait for the destructor; a timeout and an interrupted call both
      // simply go round the loop again.
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      snd_seq_event_t* ev = nullptr;
      while (snd_seq_event_input(seq_->h, &ev) >= 0 && ev) {
        const long n = snd_midi_event_decode(dec, buf, sizeof buf, ev);
        // Sequencer events that have no MIDI byte form decode to zero or an error and are passed
        // over.
        if (n > 0) cb_(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)));
      }
    }
    snd_midi_event_free(dec);
  }

  std::unique_ptr<Seq> seq_;
  InputCallback cb_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sends raw MIDI bytes from the client's own port `port_` to whatever is subscribed to it, the
// subscription having been made by connect_output.
class AlsaOutput : public OutputConnection {
 public:
  AlsaOutput(std::unique_ptr<Seq> seq, int port) : seq_(std::move(seq)), port_(port) {
    // If this fails `enc_` stays null, and send then returns false for every message.
    snd_midi_event_new(256, &enc_);
  }
  ~AlsaOutput() override {
    if (enc_) snd_midi_event_free(enc_);
  }
  bool send(std::span<const std::uint8_t> bytes) override {
    if (!enc_) return false;
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    // Forgets the bytes of an incomplete earlier message, which would otherwise be joined to this
    // one.
    snd_midi_event_reset_encode(enc_);
    // The encoder accepts bytes without yet having a whole message; the event type is then still
    // NONE and there is nothing to send.
    if (snd_midi_event_encode(enc_, bytes.data(), static_cast<long>(bytes.size()), &ev) <= 0 ||
        ev.type == SND_SEQ_EVENT_NONE)
      return false;
    snd_seq_ev_set_source(&ev, port_);
    // Addresses the event to the port's subscribers, and the next line bypasses the queues, so it
    // leaves at once. Output is direct too, so no drain call is needed afterwards.
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    return snd_seq_event_output_direct(seq_->h, &ev) >= 0;
  }

 private:
  std::unique_ptr<Seq> seq_;
  int port_;
  snd_midi_event_t* enc_ = nullptr;
};

// Opens a new sequencer client for each call. Listing closes it again on return, while a
// successful connect hands it to the connection object, so each connection has its own client and
// closes it when destroyed.
class AlsaPorts : public Ports {
 public:
  om::Result<std::vector<std::string>, std::string> list_inputs() override {
    // The capabilities are seen from the device's side: an input of the console is a port others
    // may read from and subscribe to.
    return names(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
  }
  om::Result<std::vector<std::string>, std::string> list_outputs() override {
    return names(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
  }
  om::Result<std::unique_ptr<InputConnection>, std::string> connect_input(const std::string& name,
                                                                         InputCallback cb) override {
    auto seq = open_seq();
    if (!seq) return om::err(seq.error());
    snd_seq_t* h = (*seq)->h;
    // Resolves the name to the numbers the device has now. A device unplugged since the listing
    // gives "port introuvable".
    auto addr = find(h, name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    if (!addr) return om::err(std::string("port introuvable"));
    // The console's own port has the opposite capability of the device's: the device writes into
    // it. connect_output does the reverse.
    const int port = snd_seq_create_simple_port(h, "onmira-dj-in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) return om::err(std::string(snd_strerror(port)));
    if (int e = snd_seq_connect_from(h, port, addr->client, addr->port); e < 0) return om::err(std::string(snd_strerror(e)));
    // Moving the pointer does not move the Seq itself, so the port and the subscription just made
    // on `h` stay valid.
    return std::unique_ptr<InputConnection>(std::make_unique<AlsaInput>(std::move(*seq), std::move(cb)));
  }
  om::Result<std::unique_ptr<OutputConnection>, std::string> connect_output(const std::string& name) override {
    auto seq = open_seq();
    if (!seq) return om::err(seq.error());
    snd_seq_t* h = (*seq)->h;
    auto addr = find(h, name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    if (!addr) return om::err(std::string("port introuvable"));
    const int port = snd_seq_create_simple_port(h, "onmira-dj-out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) return om::err(std::string(snd_strerror(port)));
    if (int e = snd_seq_connect_to(h, port, addr->client, addr->port); e < 0) return om::err(std::string(snd_strerror(e)));
    return std::unique_ptr<OutputConnection>(std::make_unique<AlsaOutput>(std::move(*seq), port));
  }

 private:
  static om::Result<std::vector<std::string>, std::string> names(unsigned caps) {
    auto seq = open_seq();
    if (!seq) return om::err(seq.error());
    std::vector<std::string> out;
    for (const auto& p : list_ports((*seq)->h, caps)) out.push_back(p.name);
    return out;
  }
  static std::optional<PortAddr> find(snd_seq_t* h, const std::string& name, unsigned caps) {
    for (auto& p : list_ports(h, caps))
      if (p.name == name) return p;
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Ports> alsa_ports() { return std::make_unique<AlsaPorts>(); }

// ---------------------------------------------------------------------------------------------
// File

namespace {

// Takes a mapping as an object with the names in kKeys or as an array in that same order. The
// first six fields are required and the last four optional, so ["Pad","note",0,11,"a.play","btn"]
// is a complete mapping. One value of the wrong kind refuses the whole mapping.
std::optional<MidiMap> read_map(const json& v) {
  static const char* kKeys[] = {"dev", "type", "ch", "num", "ctl", "mode", "shift", "ticks", "touch", "invert"};
  auto get = [&](std::size_t i) -> const json* {
    if (v.is_object()) {
      auto it = v.find(kKeys[i]);
      return it == v.end() ? nullptr : &*it;
    }
    return i < v.size() ? &v[i] : nullptr;
  };
  if (!v.is_object() && !v.is_array()) return std::nullopt;
  MidiMap m;
  // The two null places are the channel and the number, which take the integer branch below. The
  // order must match that of kKeys.
  std::string* strs[] = {&m.dev, &m.type, nullptr, nullptr, &m.ctl, &m.mode};
  for (std::size_t i = 0; i < 6; ++i) {
    const json* x = get(i);
    if (!x) return std::nullopt;
    if (strs[i]) {
      auto s = strictjson::as_string(*x);
      if (!s) return std::nullopt;
      *strs[i] = *s;
    } else {
      auto n = strictjson::as_int(*x, 0, 255);
      if (!n) return std::nullopt;
      (i == 2 ? m.ch : m.num) = static_cast<std::uint8_t>(*n);
    }
  }
  // Indexed by field number less 6; the null place is "ticks", handled apart because it is a
  // number and may be null in the file.
  bool* flags[] = {&m.shift, nullptr, &m.touch, &m.invert};
  for (std::size_t i = 6; i < 10; ++i) {
    const json* x = get(i);
    if (!x) continue;
    if (i == 7) {
      if (x->is_null()) continue;
      if (!x->is_number()) return std::nullopt;
      m.ticks = x->get<double>();
      continue;
    }
    auto b = strictjson::as_bool(*x);
    if (!b) return std::nullopt;
    *flags[i - 6] = *b;
  }
  // Older files name ports with the sequencer's numbers, which change at every replug.
  if (m.dev != "*") m.dev = stable_name(m.dev);
  return m;
}

}  // namespace

// Has two levels of failure. A text that is no record, or a wrong kind in "applied" or "enabled",
// refuses everything; a bad mapping is left out alone and counted. `dropped` is written only on
// success. A missing field keeps the default of Saved.
std::optional<Saved> parse_saved(std::string_view text, std::size_t* dropped) {
  std::set<std::string> bad;
  auto doc = strictjson::parse_with(text, [](const strictjson::KeyPath&, const std::string&) { return false; }, &bad);
  if (!doc || (!doc->is_object() && !doc->is_array())) return std::nullopt;
  auto field = [&](const char* key, std::size_t i) -> const json* {
    if (doc->is_object()) {
      auto it = doc->find(key);
      return it == doc->end() ? nullptr : &*it;
    }
    return i < doc->size() ? &(*doc)[i] : nullptr;
  };
  // A repeat inside one mapping spoils that mapping; anywhere else the whole file.
  for (const std::string& b : bad)
    if (doc->is_array() || !b.starts_with("maps#")) return std::nullopt;
  Saved s;
  std::size_t lost = 0;
  if (const json* maps = field("maps", 0)) {
    if (!maps->is_array()) return std::nullopt;
    for (std::size_t i = 0; i < maps->size(); ++i) {
      // An entry named in `bad` is dropped without being read: "maps#3" stands for index 3 of the
      // list.
      auto m = bad.count("maps#" + std::to_string(i)) ? std::nullopt : read_map((*maps)[i]);
      if (m) s.maps.push_back(std::move(*m));
      else ++lost;
    }
  }
  if (const json* ap = field("applied", 1)) {
    if (!ap->is_object()) return std::nullopt;
    for (auto it = ap->begin(); it != ap->end(); ++it) {
      if (!it.value().is_string()) return std::nullopt;
      // Names saved with sequencer numbers are reduced as in read_map, so that both tables agree.
      // Where two names reduce to the same one, the later entry wins.
      s.applied[stable_name(it.key())] = it.value().get<std::string>();
    }
  }
  if (const json* en = field("enabled", 2)) {
    auto b = strictjson::as_bool(*en);
    if (!b) return std::nullopt;
    s.enabled = *b;
  }
  if (dropped) *dropped = lost;
  return s;
}

// Writes the object form, with the field names that read_map and parse_saved look for; a name
// changed here must be changed there.
std::string saved_json(const Saved& s) {
  json maps = json::array();
  for (const MidiMap& m : s.maps) {
    json o = json::object();
    o["dev"] = m.dev;
    o["type"] = m.type;
    o["ch"] = m.ch;
    o["num"] = m.num;
    o["ctl"] = m.ctl;
    o["mode"] = m.mode;
    o["shift"] = m.shift;
    // JSON has no infinity or NaN, so such a value is written as 128. An unset value is left out,
    // which read_map accepts.
    if (m.ticks) o["ticks"] = std::isfinite(*m.ticks) ? json(*m.ticks) : json(128.0);
    o["touch"] = m.touch;
    o["invert"] = m.invert;
    maps.push_back(std::move(o));
  }
  json applied = json::object();
  for (const auto& [k, v] : s.applied) applied[k] = v;
  json root = json::object();
  root["maps"] = std::move(maps);
  root["applied"] = std::move(applied);
  root["enabled"] = s.enabled;
  return strictjson::dump_pretty(root);
}

// ---------------------------------------------------------------------------------------------
// Profiles

MidiMap n(std::uint8_t ch, std::uint8_t num, std::string ctl) {
  // The device is left empty here and filled in by apply_profile with the port's name.
  return MidiMap{"", "note", ch, num, std::move(ctl), "btn", false, std::nullopt, false, false};
}

// Starts from a note mapping and changes only the type and the mode.
MidiMap cc(std::uint8_t ch, std::uint8_t num, std::string ctl, std::string mode) {
  MidiMap m = n(ch, num, std::move(ctl));
  m.type = "cc";
  m.mode = std::move(mode);
  return m;
}

namespace {
MidiMap jog(MidiMap m, double ticks, bool touch) {
  m.ticks = ticks;
  m.touch = touch;
  return m;
}
// The eight hot-cue pads of a deck on one channel, notes 0 to 7.
void pads(std::vector<MidiMap>& v, int ch, const std::string& deck) {
  for (int p = 1; p <= 8; ++p)
    v.push_back(n(static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(p - 1), deck + ".hot." + std::to_string(p)));
}
// The crossfader and the browser encoder (8 steps a turn) of a controller.
void globals(std::vector<MidiMap>& v, std::uint8_t ch, std::uint8_t xf, std::uint8_t scroll) {
  v.push_back(cc(ch, xf, "xfader", "abs"));
  v.push_back(jog(cc(ch, scroll, "browser.scroll", "rel2c"), 8, false));
}
}  // namespace

// Deck a sends on channel 0 and deck b on channel 1, counted from zero, so describe shows them as
// 1 and 2. Both shift buttons drive the one control "shift", which has no deck prefix.
std::vector<MidiMap> ddj400() {
  std::vector<MidiMap> v;
  for (int d = 0; d < 2; ++d) {
    const std::string k = d == 0 ? "a" : "b";
    const auto ch = static_cast<std::uint8_t>(d);
    v.push_back(n(ch, 11, k + ".play"));
    v.push_back(n(ch, 12, k + ".cue"));
    v.push_back(n(ch, 88, k + ".sync"));
    v.push_back(n(ch, 63, "shift"));
    v.push_back(n(ch, 84, k + ".pfl"));
    v.push_back(n(ch, 16, k + ".loop.in"));
    v.push_back(n(ch, 17, k + ".loop.out"));
    v.push_back(n(ch, 77, k + ".loop.reloop"));
    v.push_back(n(ch, 54, k + ".jog.touch"));
    v.push_back(cc(ch, 0, k + ".pitch", "abs"));
    v.push_back(cc(ch, 4, k + ".trim", "abs"));
    v.push_back(cc(ch, 7, k + ".high", "abs"));
    v.push_back(cc(ch, 11, k + ".mid", "abs"));
    v.push_back(cc(ch, 15, k + ".low", "abs"));
    v.push_back(cc(ch, 19, k + ".volume", "abs"));
    // The wheel has two mappings for the same control, on different CC numbers, and only this one
    // carries the touch flag.
    v.push_back(jog(cc(ch, 34, k + ".jog", "rel64"), 720, true));
    v.push_back(jog(cc(ch, 33, k + ".jog", "rel64"), 720, false));
    // These controls share channel 6 for both decks and are told apart by number: CC 23 and note
    // 70 for deck a, CC 24 and note 71 for deck b.
    v.push_back(cc(6, static_cast<std::uint8_t>(23 + d), k + ".filter", "abs"));
    v.push_back(n(6, static_cast<std::uint8_t>(70 + d), k + ".load"));
    pads(v, d == 0 ? 7 : 9, k);
  }
  globals(v, 6, 31, 64);
  return v;
}

// The decks are on channels 1 and 2 here, and channel 0 has the shared controls. Note 8 and CC 8
// both occur on a deck's channel without clashing, as the type is part of a mapping.
std::vector<MidiMap> inpulse() {
  std::vector<MidiMap> v;
  for (int d = 0; d < 2; ++d) {
    const std::string k = d == 0 ? "a" : "b";
    const auto ch = static_cast<std::uint8_t>(d + 1);
    v.push_back(n(ch, 7, k + ".play"));
    v.push_back(n(ch, 6, k + ".cue"));
    v.push_back(n(ch, 5, k + ".sync"));
    v.push_back(n(ch, 4, "shift"));
    v.push_back(n(ch, 12, k + ".pfl"));
    v.push_back(n(ch, 13, k + ".load"));
    v.push_back(n(ch, 8, k + ".jog.touch"));
    v.push_back(cc(ch, 0, k + ".volume", "abs"));
    v.push_back(cc(ch, 8, k + ".pitch", "abs"));
    v.push_back(jog(cc(ch, 10, k + ".jog", "rel2c"), 128, true));
    v.push_back(jog(cc(ch, 9, k + ".jog", "rel2c"), 128, false));
    pads(v, d == 0 ? 5 : 6, k);
  }
  globals(v, 0, 0, 1);
  return v;
}

// A plain keyboard layout, all on channel 0: notes 48 to 72 as buttons and ten CCs as absolute
// controls.
std::vector<MidiMap> keys() {
  static const std::pair<int, const char*> kNotes[] = {
      {48, "a.cue"},   {50, "a.play"},  {52, "a.sync"},  {53, "a.loop.auto"}, {49, "a.hot.1"},   {51, "a.hot.2"},
      {54, "a.hot.3"}, {56, "a.hot.4"}, {55, "fx1.on"},  {57, "fx2.on"},      {58, "a.pfl"},     {59, "b.pfl"},
      {60, "b.cue"},   {62, "b.play"},  {64, "b.sync"},  {65, "b.loop.auto"}, {61, "b.hot.1"},   {63, "b.hot.2"},
      {66, "b.hot.3"}, {68, "b.hot.4"}, {67, "sampler.1"}, {69, "sampler.2"}, {71, "sampler.3"}, {72, "sampler.4"}};
  static const std::pair<int, const char*> kCcs[] = {{1, "xfader"},   {7, "master.vol"}, {70, "a.high"}, {71, "a.mid"},
                                                     {72, "a.low"},   {73, "a.filter"},  {74, "b.high"}, {75, "b.mid"},
                                                     {76, "b.low"},   {77, "b.filter"}};
  std::vector<MidiMap> v;
  for (const auto& [num, ctl] : kNotes) v.push_back(n(0, static_cast<std::uint8_t>(num), ctl));
  for (const auto& [num, ctl] : kCcs) v.push_back(cc(0, static_cast<std::uint8_t>(num), ctl, "abs"));
  return v;
}

// recognise goes through these in order and the first match wins. Patterns must be in capitals,
// since only the port's name is upper-cased before comparing. The keyboard profile has no pattern,
// so it is never applied by recognition.
const std::vector<Profile> PROFILES = {
    {"ddj400", "Pioneer DDJ-400 / DDJ-FLX4", ddj400, {"DDJ-400", "DDJ400", "DDJ-FLX4", "DDJFLX4"}},
    {"inpulse", "Hercules DJControl Inpulse 200 / 300", inpulse, {"INPULSE"}},
    {"keys", "Clavier MIDI (générique)", keys, {}},
};

// Shows channels counted from 1: type "note", channel 0, number 11 gives "Note 11 · canal 1". A
// pitch bend has no number to show.
std::string describe(std::string_view type, std::uint8_t ch, std::uint8_t num) {
  const std::string c = std::to_string(ch + 1);
  if (type == "pb") return applog::fill("{} · canal {}", {"Pitch bend", c});
  const char* kind = type == "note" ? "Note" : type == "cc" ? "CC" : "Pitch bend";
  return applog::fill("{} {} · canal {}", {kind, std::to_string(num), c});
}

// ---------------------------------------------------------------------------------------------
// Runtime

std::optional<Msg> decode(const std::string& dev, std::span<const std::uint8_t> b) {
  // Needs the status and one data byte; a missing second data byte counts as 0.
  if (b.size() < 2) return std::nullopt;
  const std::uint8_t s = b[0], d1 = b[1], d2 = b.size() > 2 ? b[2] : 0;
  Msg m;
  m.dev = dev;
  m.ch = s & 0x0F;
  // The high four bits of the status give the kind of message, the low four the channel.
  switch (s >> 4) {
    case 0x8:
    case 0x9:
      m.kind = "note";
      m.num = d1;
      m.raw = d2;
      m.value = d2 / 127.f;
      // A Note On with velocity 0 is a release in MIDI, so 90 0B 00 gives on = false just as a
      // Note Off does.
      m.on = (s >> 4) == 0x9 && d2 > 0;
      return m;
    case 0xB:
      m.kind = "cc";
      m.num = d1;
      m.raw = d2;
      m.value = d2 / 127.f;
      return m;
    case 0xE:
      m.kind = "pb";
      m.num = 0;
      // Pitch bend is 14 bits with the low seven first: bytes 00 40 give 64 * 128 + 0 = 8192,
      // about 0.5 once divided by the maximum 16383.
      m.raw = d2 * 128 + d1;
      m.value = static_cast<float>(m.raw) / 16383.f;
      return m;
    default:
      // Other kinds, such as aftertouch, program change and system messages, give nothing, and
      // poll skips them.
      return std::nullopt;
  }
}

namespace {
std::string midi_path() { return dj_dir() + "/dj-midi.json"; }
}  // namespace

// `ports` may be null, in which case scan opens the ALSA layer on its first run; `now` may be
// empty, and the steady clock is then used.
Midi::Midi(std::function<void()> repaint, std::unique_ptr<Ports> ports, std::function<Instant()> now)
    : repaint_(std::move(repaint)), layer_(std::move(ports)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::steady_clock::now(); };
  // The one path from the input threads to poll: each message travels with the name of its port,
  // and the queue is bounded by kQueue.
  auto [t, r] = channel::make<std::pair<std::string, std::vector<std::uint8_t>>>(kQueue);
  tx_ = std::move(t);
  rx_ = std::move(r);
  const std::string path = midi_path();
  if (auto bytes = platform::read_file(path)) {
    std::size_t dropped = 0;
    auto s = parse_saved(*bytes, &dropped);
    // Covers two cases: a refused file leaves the defaults in place, while one with some bad
    // mappings is still taken below without them.
    if (!s || dropped > 0) {
      // Kept aside before any save replaces it.
      const auto copy = platform::keep_copy(path, *bytes);
      applog::warn(kLog, applog::fill("dj-midi.json illisible : copie gardée dans {}", {copy.value_or("(aucune)")}));
    }
    if (s) {
      maps = std::move(s->maps);
      applied = std::move(s->applied);
      enabled = s->enabled;
    }
  }
}

void Midi::save() { platform::write_atomic(midi_path(), saved_json(Saved{maps, applied, enabled})); }

// Throws away undecoded what the input threads have queued up to now.
void Midi::drop_pending() {
  while (rx_.try_recv()) {
  }
}

// Replaces all mappings of this one port by the profile's, then saves. Mappings of other ports and
// those for "*" stay, and an unknown id changes nothing.
void Midi::apply_profile(const std::string& port, std::string_view id) {
  auto p = std::find_if(PROFILES.begin(), PROFILES.end(), [&](const Profile& x) { return id == x.id; });
  if (p == PROFILES.end()) return;
  std::erase_if(maps, [&](const MidiMap& m) { return m.dev == port; });
  for (MidiMap m : p->build()) {
    m.dev = port;
    maps.push_back(std::move(m));
  }
  applied[port] = p->id;
  save();
  // Forgets what the lamps were last told, so the next feedback sends every value again under the
  // new mappings.
  sent.clear();
}

// Acts only on a port with no history: one that has had a profile, or has any mapping of its own,
// is left alone so that the user's settings are not overwritten.
void Midi::recognise(const std::string& port) {
  if (applied.count(port)) return;
  if (std::any_of(maps.begin(), maps.end(), [&](const MidiMap& m) { return m.dev == port; })) return;
  std::string key;
  // Capitals without spaces on this side, and spaces removed from the pattern too: "ddj-400 midi"
  // becomes "DDJ-400MIDI", which contains "DDJ-400".
  for (char c : textutil::upper(port))
    if (c != ' ') key += c;
  for (const Profile& p : PROFILES) {
    for (const char* pat : p.patterns) {
      std::string want;
      for (const char* c = pat; *c; ++c)
        if (*c != ' ') want += *c;
      if (key.find(want) != std::string::npos) {
        apply_profile(port, p.id);
        notice = applog::fill("Contrôleur « {} » reconnu : profil {} appliqué", {port, p.label});
        return;
      }
    }
  }
}

void Midi::scan() {
  const Instant now = now_();
  // At most one scan every two seconds, though poll asks each time. A clock reading before the
  // last scan counts as too early as well. The time is noted before listing, so a failed scan also
  // waits its two seconds.
  if (last_scan && (now < *last_scan || now - *last_scan < std::chrono::seconds(2))) return;
  last_scan = now;
  if (!layer_) layer_ = alsa_ports();
  auto names = layer_->list_inputs();
  if (!names) {
    // Said once, then the client keeps working without controllers.
    if (!told_unavailable_) {
      told_unavailable_ = true;
      const std::string text = applog::fill("MIDI indisponible : {}", {names.error()});
      applog::warn(kLog, text);
      notice = text;
    }
    return;
  }
  // Destroying an ALSA input joins its thread, so a port that has gone can hold this call up
  // briefly.
  std::erase_if(inputs, [&](const auto& in) {
    return std::find(names->begin(), names->end(), in.first) == names->end();
  });
  for (const std::string& name : *names) {
    if (std::any_of(inputs.begin(), inputs.end(), [&](const auto& in) { return in.first == name; })) continue;
    // The callback runs on the input's thread, so it captures copies and never touches this
    // object's members.
    auto tx = tx_;
    auto repaint = repaint_;
    auto conn = layer_->connect_input(name, [tx, name, repaint](std::span<const std::uint8_t> bytes) {
      tx.send({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});  // a full queue drops it
      if (repaint) repaint();
    });
    if (!conn) {
      applog::warn(kLog, applog::fill("MIDI : « {} » indisponible : {}", {name, conn.error()}));
      // The port is not entered in `inputs`, so the next scan tries it again.
      continue;
    }
    applog::info(kLog, applog::fill("MIDI : « {} » connecté", {name}));
    inputs.emplace_back(name, std::move(*conn));
    recognise(name);
  }
  ports = *names;
  auto outs = layer_->list_outputs();
  if (!outs) return;
  std::erase_if(outputs, [&](const auto& o) { return std::find(outs->begin(), outs->end(), o.first) == outs->end(); });
  for (const std::string& name : *outs) {
    if (std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) { return o.first == name; })) continue;
    auto conn = layer_->connect_output(name);
    if (!conn) continue;
    outputs.emplace_back(name, std::move(*conn));
    // A newly connected device shows none of the remembered lamp values, so all of them must be
    // sent again.
    sent.clear();
  }
}

std::vector<Msg> Midi::poll() {
  std::vector<Msg> out;
  // Nothing is closed when disabled: the open inputs go on filling the queue, which is not read
  // here until MIDI is enabled again.
  if (!enabled) return out;
  scan();
  while (auto item = rx_.try_recv()) {
    auto m = decode(item->first, item->second);
    if (!m) continue;
    // Counts only messages that decode understands, so clock ticks and the like do not pass for
    // activity.
    last_msg = now_();
    out.push_back(std::move(*m));
  }
  return out;
}

void Midi::feedback(const std::function<bool(const std::string&)>& lit) {
  if (outputs.empty() || maps.empty()) return;
  for (const MidiMap& m : maps) {
    // Only plain buttons have a lamp to drive: "*" names no particular device, and the shifted
    // layer would fight over the same lamp as the unshifted one.
    if (m.dev == "*" || m.type == "pb" || m.shift || m.mode != "btn") continue;
    auto out = std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) {
      // A controller's input and output ports may have different names, so either name containing
      // the other is enough; the first output that matches is used.
      return o.first == m.dev || o.first.find(m.dev) != std::string::npos || m.dev.find(o.first) != std::string::npos;
    });
    if (out == outputs.end()) continue;
    const std::uint8_t v = lit(m.ctl) ? 127 : 0;
    const std::string key = map_key(out->first, m.type, m.ch, m.num);
    if (auto it = sent.find(key); it != sent.end() && it->second == v) continue;
    sent[key] = v;
    // On channel 0, note 11 goes out as 90 0B 7F when lit and 90 0B 00 when not; a CC mapping uses
    // B0 instead.
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>((m.type == "note" ? 0x90 : 0xB0) | m.ch), m.num, v};
    out->second->send(bytes);
  }
}

}  // namespace dj::midi
