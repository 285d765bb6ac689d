#pragma once
// The audio output layer: a thin wrapper over the two hosts the player uses, PulseAudio
// (libpulse, threaded main loop) and ALSA (alsa-lib). It gives the default output device, its
// description and default configuration, and output streams with a real-time data callback
// and an error callback that tells harmless conditions apart. Nothing else in the client
// touches libpulse or ALSA.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace audio::device {

enum class SampleType { F32, I32, I16, U16, Other };
// Short name for logs: "f32", "i32", "i16", "u16", or the host's own name for another type.
const char* type_name(SampleType t);

struct Config {
  std::uint16_t channels = 2;
  std::uint32_t rate = 48000;
  std::optional<std::uint32_t> buffer;  // frames; none = the device's default
  SampleType type = SampleType::F32;
  std::string type_label;  // how the host names a type outside the four (for logs)
};

enum class ErrorKind {
  Rerouted,         // the route changed and the host moved the stream itself
  RealtimeRefused,  // real-time scheduling of the stream's thread was refused
  Xrun,             // buffer underrun or overrun
  Other,            // the stream is broken
};
struct StreamError {
  ErrorKind kind = ErrorKind::Other;
  std::string text;
};

// Fills `samples` interleaved samples of the stream's type at `data`. Runs on the layer's
// real-time thread.
using DataFn = std::function<void(void* data, std::size_t samples)>;
// Runs on a thread of the layer; never on the data callback's stack with a lock held.
using ErrorFn = std::function<void(const StreamError&)>;

using Status = om::Result<om::Unit, std::string>;

class Stream {
 public:
  virtual ~Stream() = default;  // closes the stream; no callback runs afterwards
  virtual Status play() = 0;
  virtual Status pause() = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  // The name the host knows the device by (none when it gave none).
  virtual std::optional<std::string> name() = 0;
  // Readable description: name and, when known, details, device type and interface.
  virtual om::Result<std::string, std::string> description() = 0;
  virtual om::Result<Config, std::string> default_config() = 0;
  // Builds a stream, not yet playing, for the configuration; `config.type` must be one of the
  // four sample types.
  virtual om::Result<std::unique_ptr<Stream>, std::string> build(const Config& config, DataFn data,
                                                                 ErrorFn error) = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // The system's current default output device, or null when there is none.
  virtual std::unique_ptr<Device> default_device() = 0;
};

// True when the environment names a PulseAudio server socket: PULSE_SERVER, or the
// per-user socket under XDG_RUNTIME_DIR.
bool pulse_named();
// Connects to the PulseAudio server; null when it cannot be reached.
std::unique_ptr<Host> pulse_host();
// The ALSA host over the PCM of that name ("default" for the system's choice); null when
// ALSA is unusable.
std::unique_ptr<Host> alsa_host(const std::string& pcm = "default");

}  // namespace audio::device
