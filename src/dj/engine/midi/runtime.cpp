// The runtime: ports scanned and connected, incoming messages decoded on the UI thread, LED
// feedback sent.
#include "dj/engine/midi.hpp"

#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "dj/engine/files.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/textutil.hpp"

namespace dj::midi {

namespace {

// Carries controller messages from the port layer to the UI and LED states back. Receive threads
// only push raw bytes into a bounded channel and ask for a repaint; poll, on the UI thread,
// rescans the ports, then empties the channel and decodes. A newly connected port without mappings
// may get a built-in profile during the scan. feedback compares each LED with what was last sent,
// so whatever changes the mappings or adds an output must clear that record.
constexpr const char* kLog = "onmira_tavrel::dj::midi";

}  // namespace

std::optional<Msg> decode(const std::string& dev, std::span<const std::uint8_t> b) {
  // Single-byte messages such as the MIDI clock end here.
  if (b.size() < 2) return std::nullopt;
  const std::uint8_t s = b[0], d1 = b[1], d2 = b.size() > 2 ? b[2] : 0;
  Msg m;
  m.dev = dev;
  m.ch = s & 0x0F;
  switch (s >> 4) {
    case 0x8:
    case 0x9:
      m.kind = "note";
      m.num = d1;
      m.raw = d2;
      m.value = d2 / 127.f;
      // Many controllers send a release as note-on with velocity 0, so 0x90 with d2 = 0 counts as
      // off, just like 0x80.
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
      // The low seven bits come first. The centre, d1 = 0 and d2 = 64, gives 8192 and a value of
      // about 0.5; the top is 127 * 128 + 127 = 16383.
      m.raw = d2 * 128 + d1;
      m.value = static_cast<float>(m.raw) / 16383.f;
      return m;
    default:
      return std::nullopt;
  }
}

namespace {
std::string midi_path() { return dj_dir() + "/dj-midi.json"; }
}  // namespace

Midi::Midi(std::function<void()> repaint, std::unique_ptr<Ports> ports, std::function<Instant()> now)
    : repaint_(std::move(repaint)), layer_(std::move(ports)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::steady_clock::now(); };
  auto [t, r] = channel::make<std::pair<std::string, std::vector<std::uint8_t>>>(kQueue);
  tx_ = std::move(t);
  rx_ = std::move(r);
  const std::string path = midi_path();
  if (auto bytes = stored::read(path).bytes) {
    SavedRead r = read_saved(*bytes);
    keep_unread(path, *bytes, r.whole, r.flaws, "dj-midi.json", "aucune correspondance MIDI");
    maps = std::move(r.saved.maps);
    applied = std::move(r.saved.applied);
    enabled = r.saved.enabled;
  }
}

// A failed write changes nothing in memory; the next change writes again.
void Midi::save() { (void)save_settings(midi_path(), saved_json(Saved{maps, applied, enabled}), "Réglages MIDI"); }

void Midi::drop_pending() {
  while (rx_.try_recv()) {
  }
}

void Midi::apply_profile(const std::string& port, std::string_view id) {
  auto p = std::find_if(PROFILES.begin(), PROFILES.end(), [&](const Profile& x) { return id == x.id; });
  // Checked before anything is erased, so an unknown id leaves the port's mappings alone.
  if (p == PROFILES.end()) return;
  std::erase_if(maps, [&](const MidiMap& m) { return m.dev == port; });
  for (MidiMap m : p->build()) {
    m.dev = port;
    maps.push_back(std::move(m));
  }
  applied[port] = p->id;
  save();
  // The LEDs may now belong to other controls, so the next feedback sends every state again.
  sent.clear();
}

void Midi::recognise(const std::string& port) {
  // A port that has had a profile, or has mappings of its own, is left alone, so replugging does
  // not overwrite the user's changes. Mappings for "*" do not count.
  if (applied.count(port)) return;
  if (std::any_of(maps.begin(), maps.end(), [&](const MidiMap& m) { return m.dev == port; })) return;
  std::string key;
  // Case and spaces are ignored on the port's side: "DDJ-400:DDJ-400 MIDI 1" becomes
  // "DDJ-400:DDJ-400MIDI1", which contains "DDJ-400".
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
  if (last_scan && (now < *last_scan || now - *last_scan < std::chrono::seconds(2))) return;
  // Set before the ports are listed, so a failed listing also waits two seconds for its next try.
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
  // Erasing an entry closes its connection; with ALSA that waits for the receive thread to end.
  std::erase_if(inputs, [&](const auto& in) {
    return std::find(names->begin(), names->end(), in.first) == names->end();
  });
  for (const std::string& name : *names) {
    if (std::any_of(inputs.begin(), inputs.end(), [&](const auto& in) { return in.first == name; })) continue;
    // Copies, because the callback runs on the receive thread and must not touch this object's
    // members.
    auto tx = tx_;
    auto repaint = repaint_;
    auto conn = layer_->connect_input(name, [tx, name, repaint](std::span<const std::uint8_t> bytes) {
      tx.send({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});  // a full queue drops it
      if (repaint) repaint();
    });
    if (!conn) {
      if (!conn.error().empty()) applog::warn(kLog, applog::fill("MIDI : « {} » indisponible : {}", {name, conn.error()}));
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
    // The new device's LED states are unknown; clearing the record makes feedback send them all,
    // the unlit ones too.
    sent.clear();
  }
}

std::vector<Msg> Midi::poll() {
  std::vector<Msg> out;
  if (!enabled) return out;
  scan();
  while (auto item = rx_.try_recv()) {
    auto m = decode(item->first, item->second);
    if (!m) continue;
    last_msg = now_();
    out.push_back(std::move(*m));
  }
  return out;
}

void Midi::feedback(const std::function<bool(const std::string&)>& lit) {
  if (outputs.empty() || maps.empty()) return;
  for (const MidiMap& m : maps) {
    // An LED needs one definite port and a plain button: "*" names no single output, and a shifted
    // mapping would fight with the unshifted one over the same light.
    if (m.dev == "*" || m.type == "pb" || m.shift || m.mode != "btn") continue;
    // A controller's input and output ports may have slightly different names, so one containing
    // the other is enough; the first output that fits is used.
    auto out = std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) {
      return o.first == m.dev || o.first.find(m.dev) != std::string::npos || m.dev.find(o.first) != std::string::npos;
    });
    if (out == outputs.end()) continue;
    const std::uint8_t v = lit(m.ctl) ? 127 : 0;
    const std::string key = map_key(out->first, m.type, m.ch, m.num);
    if (auto it = sent.find(key); it != sent.end() && it->second == v) continue;
    sent[key] = v;
    // A lit note 11 on channel 0 is sent as 0x90, 11, 127; unlit, the last byte is 0.
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>((m.type == "note" ? 0x90 : 0xB0) | m.ch), m.num, v};
    out->second->send(bytes);
  }
}

}  // namespace dj::midi
