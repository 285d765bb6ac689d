// The port layer on the ALSA sequencer: one client, one input and one output port per
// controller, messages read on a thread of their own.
#include "dj/engine/midi.hpp"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/textutil.hpp"

namespace dj::midi {

namespace {

// Lists and opens sequencer ports by name for the rest of the MIDI code. Each listing or
// connecting call opens its own client through open_seq; a listing closes it on return, while a
// connection takes ownership and keeps it until destroyed. Callers hold names, not numbers, so
// connecting runs list_ports again and looks the name up there: both steps must build names by the
// same rule. Input then flows from a receive thread into the caller's callback, and output goes
// out directly on the calling thread.
constexpr const char* kClient = "Onmira DJ";
constexpr const char* kLog = "onmira_tavrel::dj::midi";

}  // namespace

namespace {

struct Seq {
  snd_seq_t* h = nullptr;
  ~Seq() {
    if (h) snd_seq_close(h);
  }
};

// An ALSA failure in our words; the library's own text is English, so it goes to the log only.
std::string alsa_words(int err) {
  applog::debug(kLog, applog::fill("ALSA : {}", {snd_strerror(err)}));
  // System failures arrive as negated errno values, ALSA's own codes start at SND_ERROR_BEGIN. So
  // -16 is worded by stored::reason(16), and a code from ALSA's own range is shown as its number.
  return -err > 0 && -err < SND_ERROR_BEGIN ? stored::reason(-err) : "erreur ALSA " + std::to_string(err);
}

std::string seq_error(int err) {
  // No sequencer device: the machine has no MIDI at all (no snd-seq module).
  const bool absent = err == -ENOENT || err == -ENODEV || err == -ENXIO;
  return applog::fill("le séquenceur MIDI ALSA ne s'ouvre pas ({})",
                      {absent ? std::string("aucun séquenceur sur cette machine") : alsa_words(err)});
}

om::Result<std::unique_ptr<Seq>, std::string> open_seq() {
  auto s = std::make_unique<Seq>();
  const int err = snd_seq_open(&s->h, "default", SND_SEQ_OPEN_DUPLEX, 0);
  if (err < 0) {
    // The destructor closes any handle that is set, so a failed open must leave null here.
    s->h = nullptr;
    return om::err(seq_error(err));
  }
  snd_seq_set_client_name(s->h, kClient);
  return s;
}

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
  snd_seq_client_info_alloca(&ci);
  snd_seq_port_info_alloca(&pi);
  // -1 makes the query begin at the first client. The port query below needs the same reset for
  // each client, or it would go on from the last port number of the one before.
  snd_seq_client_info_set_client(ci, -1);
  const int self = snd_seq_client_id(seq);
  while (snd_seq_query_next_client(seq, ci) >= 0) {
    const int client = snd_seq_client_info_get_client(ci);
    const char* cname = snd_seq_client_info_get_name(ci);
    // The name test also catches the clients held by this program's other open connections, whose
    // ids differ from self.
    if (client == self || !cname || std::string_view(cname) == kClient ||
        std::string_view(cname).starts_with("Midi Through"))
      continue;
    snd_seq_port_info_set_client(pi, client);
    snd_seq_port_info_set_port(pi, -1);
    while (snd_seq_query_next_port(seq, pi) >= 0) {
      const unsigned cap = snd_seq_port_info_get_capability(pi);
      // All the asked bits must be present, not just one: a port that can be read but not
      // subscribed to could not be connected.
      if ((cap & caps) != caps || (cap & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      const char* pname = snd_seq_port_info_get_name(pi);
      if (!pname) continue;
      std::string name = textutil::sanitize_utf8(std::string(cname) + ":" + pname);
      int same = 1;
      // A third identical port finds the first by its plain name and the second by its " #2"
      // suffix, so same reaches 3 and it becomes " #3".
      for (const auto& p : out)
        if (stable_name(p.name) == name || p.name.starts_with(name + " #")) ++same;
      if (same > 1) name += " #" + std::to_string(same);
      out.push_back({name, client, snd_seq_port_info_get_port(pi)});
    }
  }
  return out;
}

class AlsaInput : public InputConnection {
 public:
  AlsaInput(std::unique_ptr<Seq> seq, InputCallback cb) : seq_(std::move(seq)), cb_(std::move(cb)) {
    thread_ = std::thread([this] { run(); });
  }
  ~AlsaInput() override {
    // run() sees the flag after its current poll, so join waits up to about 100 ms on an idle
    // port. After it the callback runs no more, and the sequencer handle is closed later still,
    // with the members.
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    platform::set_thread_name("dj-midi-in");
    snd_midi_event_t* dec = nullptr;
    if (snd_midi_event_new(256, &dec) < 0) return;
    // Keeps the status byte in every message. With running status a repeated one could be left
    // out, and a reader that takes the first byte as the status would misread the rest.
    snd_midi_event_no_status(dec, 1);
    // The inner loop reads until nothing is left; in blocking mode that last read would hang and
    // stop_ would go unseen.
    snd_seq_nonblock(seq_->h, 1);
    const int nfds = snd_seq_poll_descriptors_count(seq_->h, POLLIN);
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(nfds, 1)));
    snd_seq_poll_descriptors(seq_->h, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    std::uint8_t buf[256];
    while (!stop_) {
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      snd_seq_event_t* ev = nullptr;
      while (snd_seq_event_input(seq_->h, &ev) >= 0 && ev) {
        const long n = snd_midi_event_decode(dec, buf, sizeof buf, ev);
        // Events without a MIDI byte form give a negative length and are passed over.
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

class AlsaOutput : public OutputConnection {
 public:
  AlsaOutput(std::unique_ptr<Seq> seq, int port) : seq_(std::move(seq)), port_(port) {
    snd_midi_event_new(256, &enc_);
  }
  ~AlsaOutput() override {
    if (enc_) snd_midi_event_free(enc_);
  }
  bool send(std::span<const std::uint8_t> bytes) override {
    if (!enc_) return false;
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    // Drops any half message left by an earlier call, which would otherwise be joined to these
    // bytes.
    snd_midi_event_reset_encode(enc_);
    if (snd_midi_event_encode(enc_, bytes.data(), static_cast<long>(bytes.size()), &ev) <= 0 ||
        ev.type == SND_SEQ_EVENT_NONE)
      return false;
    snd_seq_ev_set_source(&ev, port_);
    // Addressed to the subscribers of our port, which connect_output has joined to the controller;
    // direct delivery uses no queue, so the event leaves at once.
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    return snd_seq_event_output_direct(seq_->h, &ev) >= 0;
  }

 private:
  std::unique_ptr<Seq> seq_;
  int port_;
  snd_midi_event_t* enc_ = nullptr;
};

class AlsaPorts : public Ports {
 public:
  om::Result<std::vector<std::string>, std::string> list_inputs() override {
    // Capabilities are those of the controller's port: we read from it, so our own receiving port
    // is created with the write ones.
    return names(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
  }
  om::Result<std::vector<std::string>, std::string> list_outputs() override {
    return names(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
  }
  om::Result<std::unique_ptr<InputConnection>, std::string> connect_input(const std::string& name,
                                                                         InputCallback cb) override {
    auto seq = open_seq();
    if (!seq) return om::err(std::string());
    snd_seq_t* h = (*seq)->h;
    auto addr = find(h, name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    if (!addr) return om::err(std::string());
    const int port = snd_seq_create_simple_port(h, "onmira-dj-in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) return om::err(alsa_words(port));
    if (int e = snd_seq_connect_from(h, port, addr->client, addr->port); e < 0) return om::err(alsa_words(e));
    // Up to here an early return destroys seq, which closes the client and removes the port made
    // on it.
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
    if (port < 0) return om::err(alsa_words(port));
    if (int e = snd_seq_connect_to(h, port, addr->client, addr->port); e < 0) return om::err(alsa_words(e));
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

}  // namespace dj::midi
