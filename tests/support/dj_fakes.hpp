#pragma once
// Fakes of the DJ mode's seams: a clock the test moves, and MIDI ports whose inputs the test
// drives with recorded controller bytes and whose outputs record what the runtime sends back.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "app/seams.hpp"
#include "dj/engine/midi.hpp"
#include "dj/console/mod.hpp"

namespace testing_support {

struct DjClock : om::Clock {
  app::Instant t = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
  app::Instant now() const override { return t; }
  std::int64_t wall_ms() const override { return wall; }
  std::int64_t wall = 1798227012000;  // 25 December 2026, 19:30:12 UTC
  om::LocalTime local() const override { return {}; }
  void advance(double s) { t += std::chrono::duration_cast<app::Duration>(std::chrono::duration<double>(s)); }
};

// MIDI ports of the test: inputs whose callbacks the test drives with recorded bytes, and
// outputs that record what the runtime sends back.
struct FakePorts : dj::midi::Ports {
  struct Shared {
    std::mutex mu;
    std::vector<std::string> inputs, outputs;
    std::map<std::string, dj::midi::InputCallback> callbacks;
    std::map<std::string, std::vector<std::vector<std::uint8_t>>> sent;
    bool broken = false;
  };
  struct In : dj::midi::InputConnection {};
  struct Out : dj::midi::OutputConnection {
    std::shared_ptr<Shared> s;
    std::string name;
    bool send(std::span<const std::uint8_t> b) override {
      std::lock_guard<std::mutex> g(s->mu);
      s->sent[name].emplace_back(b.begin(), b.end());
      return true;
    }
  };
  std::shared_ptr<Shared> s = std::make_shared<Shared>();

  om::Result<std::vector<std::string>, std::string> list_inputs() override {
    std::lock_guard<std::mutex> g(s->mu);
    if (s->broken) return om::err(std::string("le séquenceur MIDI ALSA ne s'ouvre pas"));
    return s->inputs;
  }
  om::Result<std::vector<std::string>, std::string> list_outputs() override {
    std::lock_guard<std::mutex> g(s->mu);
    return s->outputs;
  }
  om::Result<std::unique_ptr<dj::midi::InputConnection>, std::string> connect_input(
      const std::string& name, dj::midi::InputCallback cb) override {
    std::lock_guard<std::mutex> g(s->mu);
    s->callbacks[name] = std::move(cb);
    return std::unique_ptr<dj::midi::InputConnection>(std::make_unique<In>());
  }
  om::Result<std::unique_ptr<dj::midi::OutputConnection>, std::string> connect_output(const std::string& name) override {
    auto o = std::make_unique<Out>();
    o->s = s;
    o->name = name;
    return std::unique_ptr<dj::midi::OutputConnection>(std::move(o));
  }
};

inline void play(FakePorts::Shared& s, const std::string& port, std::vector<std::uint8_t> bytes) {
  dj::midi::InputCallback cb;
  {
    std::lock_guard<std::mutex> g(s.mu);
    cb = s.callbacks.at(port);
  }
  cb(bytes);
}

// An open DJ state on the test clock and fake MIDI ports (their shared side goes to `ports`).
inline std::unique_ptr<dj::Dj> make_dj(std::shared_ptr<DjClock> clock, std::shared_ptr<FakePorts::Shared>& ports) {
  dj::Services s;
  s.clock = std::move(clock);
  s.midi_ports = [&ports] {
    auto p = std::make_unique<FakePorts>();
    ports = p->s;
    return std::unique_ptr<dj::midi::Ports>(std::move(p));
  };
  auto d = std::make_unique<dj::Dj>(std::move(s));
  d->open = true;
  return d;
}

}  // namespace testing_support
