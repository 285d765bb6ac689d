/*
 * Opens an output stream and keeps one running until told to stop. Each pass of the outer loop in
 * `supervise` makes a host, takes its default device and tries the list from `candidates` through
 * `make_stream` until one configuration is accepted. The inner loop then polls the control block
 * until a reopen is due. The stream's side reports back through atomics in that block: the error
 * callback sets `reopen`, and a callback count that stands still is taken as a stall. Teardown
 * goes stream, device, host, after a delay that grows with the failures.
 */
#include "audio/output.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include "base/applog.hpp"
#include "audio/mixer.hpp"
#include "base/platform.hpp"

namespace audio {

namespace {

constexpr const char* LOG = "onmira_tavrel::audio";
constexpr std::uint32_t FIXED_BUFFER = 2048;

std::string type_label(const device::Config& c) {
  if (c.type == device::SampleType::Other && !c.type_label.empty()) return c.type_label;
  return device::type_name(c.type);
}

std::string describe(const device::Config& c) {
  return applog::fill("{} Hz, {} canaux, {}",
                      {std::to_string(c.rate), std::to_string(c.channels), type_label(c)});
}

device::Config make(std::uint32_t rate, device::SampleType type, std::optional<std::uint32_t> buffer) {
  device::Config c;
  c.rate = rate;
  c.channels = 2;
  c.type = type;
  c.buffer = buffer;
  return c;
}

// The error callback's state: one per stream.
struct ErrorState {
  std::shared_ptr<Ring> ring;
  // Counts errors over the stream's life; the first three are logged, so a device that keeps
  // failing cannot flood the log.
  std::atomic<unsigned> count{0};
};

}  // namespace

std::unique_ptr<device::Host> system_host() {
  if (device::pulse_named()) {
    if (auto h = device::pulse_host()) return h;
  }
  auto alsa = device::alsa_host();
  if (!alsa) applog::fatal("Aucun hôte audio ALSA");
  return alsa;
}

std::vector<device::Config> candidates(const device::Config* device_default) {
  using device::SampleType;
  // The first entry matches the engine's own rate and sample type; the last leaves the buffer size
  // unset, for a device that refuses the fixed one. The list has five entries, or six with a
  // device default, and is never empty, which the modulo in `supervise` relies on.
  std::vector<device::Config> list;
  list.push_back(make(48000, SampleType::F32, FIXED_BUFFER));
  if (device_default) {
    device::Config d = *device_default;
    d.buffer = FIXED_BUFFER;
    list.push_back(d);
  }
  list.push_back(make(44100, SampleType::F32, FIXED_BUFFER));
  list.push_back(make(48000, SampleType::I16, FIXED_BUFFER));
  list.push_back(make(44100, SampleType::I16, FIXED_BUFFER));
  list.push_back(make(48000, SampleType::F32, std::nullopt));
  return list;
}

om::Result<std::unique_ptr<device::Stream>, std::string> make_stream(device::Device& dev,
                                                                     const device::Config& config,
                                                                     std::shared_ptr<Ring> ring) {
  using device::SampleType;
  if (config.rate == 0) return om::err(std::string("fréquence nulle"));
  device::Config cfg = config;
  // The corrected copy goes to both the mixer and the device, so they agree on the frame layout
  // and sample type. Zero channels become one, and a type without its own `fill` is opened as
  // float.
  cfg.channels = std::max<std::uint16_t>(cfg.channels, 1);
  if (cfg.type == SampleType::Other) cfg.type = SampleType::F32;
  auto mixer = std::make_shared<Mixer>(ring, cfg.channels, static_cast<double>(cfg.rate));
  device::DataFn data;
  switch (cfg.type) {
    case SampleType::I16:
      data = [mixer](void* d, std::size_t n) { mixer->fill(static_cast<std::int16_t*>(d), n); };
      break;
    case SampleType::I32:
      data = [mixer](void* d, std::size_t n) { mixer->fill(static_cast<std::int32_t*>(d), n); };
      break;
    case SampleType::U16:
      data = [mixer](void* d, std::size_t n) { mixer->fill(static_cast<std::uint16_t*>(d), n); };
      break;
    default:
      data = [mixer](void* d, std::size_t n) { mixer->fill(static_cast<float*>(d), n); };
  }
  auto state = std::make_shared<ErrorState>();
  state->ring = std::move(ring);
  device::ErrorFn on_error = [state](const device::StreamError& e) {
    if (state->count.fetch_add(1) < 3) applog::warn(LOG, applog::fill("Erreur de sortie audio : {}", {e.text}));
    if (e.kind == device::ErrorKind::Other) state->ring->reopen.store(true);
  };
  return dev.build(cfg, std::move(data), std::move(on_error));
}

void supervise(std::shared_ptr<Ring> ring, std::shared_ptr<Parker> parker, Repaint repaint,
               HostMaker make_host, OutputTiming timing, const std::atomic<bool>* stop) {
  auto stopping = [&] { return stop && stop->load(); };
  auto paint = [&] {
    if (repaint) repaint();
  };
  // Sleeps that a stop request cuts short.
  auto nap = [&](std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    while (!stopping()) {
      auto now = std::chrono::steady_clock::now();
      if (now >= until) return;
      // Nothing signals a nap, so the stop flag is polled at least every 20 ms or so.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
  };

  // Place in the candidate list where the next opening starts; a stall moves it on by one.
  std::size_t rotation = 0;
  // Reopens caused by errors or stalls since sound was last confirmed; sets the length of the
  // backoff.
  unsigned failures = 0;
  // True after an attempt that opened nothing: the repeated attempts then stay quiet in the log
  // until one succeeds.
  bool retrying = false;

  while (!stopping()) {
    // Cleared before the new stream exists, so a request raised by that stream's own error
    // callback is not lost.
    ring->reopen.store(false);
    std::unique_ptr<device::Host> host = make_host();
    std::unique_ptr<device::Device> dev = host ? host->default_device() : nullptr;
    std::unique_ptr<device::Stream> stream;
    std::optional<std::string> device_name;

    if (!dev) {
      if (!retrying) applog::warn(LOG, "Aucun périphérique de sortie audio par défaut");
    } else {
      if (!retrying) {
        auto d = dev->description();
        std::string text = d ? d.value() : applog::fill("nom illisible ({})", {d.error()});
        applog::info(LOG, applog::fill("Sortie par défaut du système : {}", {text}));
      }
      device_name = dev->name();
      auto def = dev->default_config();
      if (def) {
        if (!retrying) applog::info(LOG, "Périphérique audio : " + describe(def.value()));
      } else if (!retrying) {
        applog::warn(LOG, applog::fill("Format du périphérique audio illisible ({}) : essai en 48 kHz stéréo",
                                       {def.error()}));
      }
      auto list = candidates(def ? &def.value() : nullptr);
      // With six entries and a rotation of 7, the remainder is 1: entry 1 is tried first and entry
      // 0 last.
      std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(rotation % list.size()), list.end());
      device::Config used;
      for (const device::Config& c : list) {
        auto s = make_stream(*dev, c, ring);
        if (s) {
          stream = std::move(s.value());
          used = c;
          break;
        }
        if (!retrying) {
          applog::warn(LOG, applog::fill("Format de sortie refusé ({} Hz, {} canaux, {}) : {}",
                                         {std::to_string(c.rate), std::to_string(c.channels), type_label(c),
                                          s.error()}));
        }
      }
      if (!stream) {
        if (!retrying) applog::error(LOG, "Aucune sortie audio n'a pu être ouverte");
      } else {
        applog::info(LOG, "Sortie audio : " + describe(used));
        if (retrying) applog::info(LOG, "Sortie audio retrouvée");
      }
    }

    if (!stream) {
      ring->no_output.store(true);
      paint();
      nap(timing.no_output);
      dev.reset();
      host.reset();
      retrying = true;
      rotation = 0;
      continue;
    }

    ring->no_output.store(false);
    paint();
    if (auto r = stream->play(); !r) {
      applog::warn(LOG, applog::fill("Sortie audio non démarrée : {}", {r.error()}));
      // A failed start takes the ordinary reopen path: the inner loop sees the flag at its first
      // check, counts a failure and backs off.
      ring->reopen.store(true);
    }

    // Supervise until a reopen is due; `next` is the rotation to reopen with.
    std::size_t next = rotation;
    std::uint64_t last = ring->callbacks.load();
    bool running = true, confirmed = false;
    unsigned pause_ticks = 0, stall_ticks = 0, tick = 0;
    for (;;) {
      // An unpark ends the wait early, so a resume need not sit out the longer interval of a
      // stopped stream.
      parker->park_timeout(running ? timing.check : timing.stopped);
      if (stopping()) break;
      ring->free_spent();
      bool paused = ring->paused.load();
      // Holds at the maximum instead of wrapping to 0. The stream is stopped at the 12th paused
      // check in a row, about 3 s at 250 ms; short pauses leave it running.
      pause_ticks = paused ? (pause_ticks == ~0u ? pause_ticks : pause_ticks + 1) : 0;
      if (paused && running && pause_ticks > 11) {
        // If the device refuses, `running` stays true and the next check tries again.
        if (stream->pause()) {
          applog::debug(LOG, "Sortie audio arrêtée (pause)");
          running = false;
        }
      } else if (!paused && !running) {
        if (auto r = stream->play()) {
          // Takes a new baseline, so the time spent stopped does not count towards a stall.
          last = ring->callbacks.load();
          applog::debug(LOG, "Sortie audio relancée");
          running = true;
          stall_ticks = 0;
        } else {
          applog::warn(LOG, applog::fill("Sortie audio non relancée : {}", {r.error()}));
          break;
        }
      }
      if (ring->ended.load()) paint();
      if (ring->reopen.load()) {
        applog::info(LOG, "Sortie audio perdue : réouverture");
        ++failures;
        break;
      }
      if (running && !paused) {
        std::uint64_t now = ring->callbacks.load();
        // The sixth running check in a row without a new callback, about 1.5 s at 250 ms, counts
        // as a stall.
        stall_ticks = now == last ? stall_ticks + 1 : 0;
        if (stall_ticks > 5) {
          applog::warn(LOG, "La carte son ne demande plus de son : essai d'un autre format");
          ++failures;
          next = rotation + 1;
          break;
        }
        float peak = ring->peak.load();
        // Done once per stream. Only a measurable level clears the failure count, so a stream that
        // opens but fails before any sound keeps lengthening the backoff.
        if (!confirmed && peak > 0.001f) {
          char level[32];
          std::snprintf(level, sizeof level, "%.3f", static_cast<double>(peak));
          applog::info(LOG, applog::fill("Son envoyé au système (niveau {})", {level}));
          confirmed = true;
          failures = 0;
        }
        last = now;
      }
      // Every eighth check, about 2 s apart while running and 16 s while stopped, since the
      // default device can change during a pause too.
      if (++tick % 8 == 0) {
        auto current = host->default_device();
        // With no default device left, this counts as a change only if the opened device had a
        // name.
        bool changed = current ? current->name() != device_name : device_name.has_value();
        if (changed) {
          applog::info(LOG, "Périphérique audio par défaut changé");
          // A different device starts again from the head of the list, and no failure is counted.
          next = 0;
          break;
        }
      }
    }

    stream.reset();  // its callbacks stop here
    // Otherwise the old stream's last level could confirm the next one before it has played
    // anything.
    ring->peak.store(0.0f);
    if (stopping()) return;
    // Three failures wait 750 ms, eight or more wait 2 s, and a plain device change with no
    // failures does not wait.
    nap(std::min(failures, 8u) * timing.backoff);
    dev.reset();
    host.reset();
    retrying = false;
    rotation = next;
  }
}

void output_thread(std::shared_ptr<Ring> ring, std::shared_ptr<Parker> parker, Repaint repaint) {
  platform::set_thread_name("audio-output");
  supervise(std::move(ring), std::move(parker), std::move(repaint), system_host, OutputTiming{});
}

}  // namespace audio
