#pragma once
// The "audio-output" thread: picks the host and its default device, opens a stream on the
// first configuration the device accepts, and supervises it (stops it after a pause, restarts
// it on resume, reopens it after an error, a stall or a change of the default device, and
// retries while no output can be opened). `audio::output_thread` (mod.hpp) runs it over the
// real output layer; tests run `supervise` over a layer of their own.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/device.hpp"
#include "audio/mod.hpp"

namespace audio {

struct OutputTiming {
  std::chrono::milliseconds check{250};      // between checks while the stream runs
  std::chrono::milliseconds stopped{2000};   // between checks while it is stopped
  std::chrono::milliseconds no_output{2000}; // before trying again when nothing opened
  std::chrono::milliseconds backoff{250};    // per failure before a reopen, at most 8 times
};

// Makes the host for one opening attempt; null when none can be made.
using HostMaker = std::function<std::unique_ptr<device::Host>()>;

// The host of the real layer: PulseAudio when the environment names a server and it answers,
// else ALSA.
std::unique_ptr<device::Host> system_host();

// The configurations to try, in order, given the device's default (when it could be read).
std::vector<device::Config> candidates(const device::Config* device_default);

// Builds a stream for one configuration with a fresh mixer as its data callback and the
// error callback that asks the supervisor to reopen when the error is not harmless.
om::Result<std::unique_ptr<device::Stream>, std::string> make_stream(device::Device& device,
                                                                     const device::Config& config,
                                                                     std::shared_ptr<Ring> ring);

// The supervision loop. Returns only once `stop` (when given) is set; a wake-up through the
// parker makes it notice at once.
void supervise(std::shared_ptr<Ring> ring, std::shared_ptr<Parker> parker, Repaint repaint,
               HostMaker make_host, OutputTiming timing, const std::atomic<bool>* stop = nullptr);

}  // namespace audio
