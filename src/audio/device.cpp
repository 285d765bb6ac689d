/*
 * Plays sound through PulseAudio or ALSA behind one set of Host, Device and Stream interfaces. A
 * host finds the default output, the device describes it and suggests a configuration, and build()
 * opens a stream that starts silent until play(). From then on the stream pulls samples by calling
 * the data callback on its own audio thread and reports trouble through the error callback.
 * PulseAudio objects share one main loop and its lock, while each ALSA stream owns a writer thread
 * and a mutex. Failures come back as French text or a null pointer.
 */
#include "audio/device.hpp"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/platform.hpp"

namespace audio::device {

const char* type_name(SampleType t) {
  switch (t) {
    case SampleType::F32: return "f32";
    case SampleType::I32: return "i32";
    case SampleType::I16: return "i16";
    case SampleType::U16: return "u16";
    case SampleType::Other: break;
  }
  // Reached by Other and by a value outside the enumeration.
  return "autre";
}

namespace {

// Bytes per sample. Other would also give 4, but both build() methods refuse that type before they
// ask for a size.
std::size_t sample_size(SampleType t) {
  return t == SampleType::I16 || t == SampleType::U16 ? 2 : 4;
}

// An unset variable and an empty one give the same result, so callers test empty() alone.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// ---------------------------------------------------------------------------------------------
// PulseAudio: one threaded main loop and context per host, shared by its devices and streams.

struct PulseCore {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* ctx = nullptr;

  // The order matters: stopping the loop ends its thread, so the context can then be released
  // without the lock, and the loop is freed last because the context runs on its API. Must not run
  // with the lock held or on the loop's own thread. The null checks cover a pulse_host() that gave
  // up halfway.
  ~PulseCore() {
    if (loop) pa_threaded_mainloop_stop(loop);
    if (ctx) {
      pa_context_disconnect(ctx);
      pa_context_unref(ctx);
    }
    if (loop) pa_threaded_mainloop_free(loop);
  }
  // Text of the context's last error; read it under the lock, before another call replaces it.
  std::string error() const { return pa_strerror(pa_context_errno(ctx)); }
  // Waits (main loop locked) for an operation to finish; false when it could not start.
  bool wait(pa_operation* op) {
    if (!op) return false;
    // Any callback's signal wakes this wait, so the operation's state is checked again each time.
    // The context test ends the wait when the server goes away. True therefore means "no longer
    // waiting", not "succeeded": callers look at what their callback stored.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)))
      pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
    return true;
  }
};

// Holds the main loop's lock for a scope. libpulse callbacks already run under that lock on the
// loop thread, where taking it this way is forbidden, so they use the objects directly.
class Lock {
 public:
  explicit Lock(pa_threaded_mainloop* l) : l_(l) { pa_threaded_mainloop_lock(l_); }
  ~Lock() { pa_threaded_mainloop_unlock(l_); }

 private:
  pa_threaded_mainloop* l_;
};

// What the server said about a sink at the time of the query; found stays false when the lookup
// brought nothing back.
struct SinkInfo {
  bool found = false;
  std::string description, form_factor, bus;
  pa_sample_spec spec{};
};

// One playback stream. Its callbacks run on the main loop's thread with the lock held; connect(),
// play(), pause() and the destructor take the lock themselves, so they must not be called from the
// data or error callback.
class PulseStream : public Stream {
 public:
  PulseStream(std::shared_ptr<PulseCore> core, DataFn data, ErrorFn error, std::size_t frame,
              std::size_t sample)
      : core_(std::move(core)), data_(std::move(data)), error_(std::move(error)), frame_(frame),
        sample_(sample) {}

  ~PulseStream() override {
    // Nothing to release when connect() was not reached, failed early, or already detached after a
    // failure.
    if (!s_) return;
    Lock g(core_->loop);
    detach();
  }

  // Creates the stream and blocks until the server accepts or refuses it. On a refusal the stream
  // is detached here, and the error text is read first because detaching makes further calls on
  // the context.
  om::Result<om::Unit, std::string> connect(const std::string& device, const pa_sample_spec& ss,
                                           const Config& cfg) {
    Lock g(core_->loop);
    pa_channel_map map;
    // The default map covers few channel counts; the extending variant adds auxiliary positions
    // for the others.
    if (!pa_channel_map_init_extend(&map, ss.channels, PA_CHANNEL_MAP_DEFAULT))
      return om::err(std::string("disposition des canaux refusée"));
    s_ = pa_stream_new(core_->ctx, "Onmira Tavrel", &ss, &map);
    if (!s_) return om::err(core_->error());
    pa_stream_set_state_callback(s_, on_state, this);
    pa_stream_set_write_callback(s_, on_write, this);
    pa_stream_set_underflow_callback(s_, on_underflow, this);
    pa_stream_set_overflow_callback(s_, on_overflow, this);
    pa_stream_set_moved_callback(s_, on_moved, this);
    pa_buffer_attr attr;
    // The value −1 in a field leaves that choice to the server.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Corked at the start, so the server plays nothing before play(). The latency flag asks the
    // server to fit the sink's own latency into tlength.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (cfg.buffer) {
      // The device asks for one buffer at a time and keeps about two queued.
      attr.minreq = static_cast<std::uint32_t>(*cfg.buffer * frame_);
      attr.tlength = attr.minreq * 2;
    }
    if (pa_stream_connect_playback(s_, device.c_str(), &attr, flags, nullptr, nullptr) < 0) {
      std::string e = core_->error();
      detach();
      return om::err(e);
    }
    // The wait releases the lock while it sleeps, which lets on_state run and signal. The state is
    // read before waiting, so a change that already happened is not missed.
    for (;;) {
      pa_stream_state_t st = pa_stream_get_state(s_);
      if (st == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(st)) {
        std::string e = core_->error();
        detach();
        return om::err(e);
      }
      pa_threaded_mainloop_wait(core_->loop);
    }
    // From here a lost stream goes to the error callback; until now the return value reported it.
    ready_ = true;
    return om::Unit{};
  }

  Status play() override { return cork(0); }
  Status pause() override { return cork(1); }

 private:
  Status cork(int on) {
    Lock g(core_->loop);
    if (!s_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(s_))) return om::err(std::string("flux fermé"));
    // Cleared first, so an operation cut short by a lost connection is not mistaken for an earlier
    // success.
    ok_ = false;
    if (!core_->wait(pa_stream_cork(s_, on, on_success, this))) return om::err(core_->error());
    if (!ok_) return om::err(core_->error());
    return om::Unit{};
  }

  // Needs the lock and a non-null stream. Callbacks are removed before the disconnect, so the
  // state change it causes does not reach an object that is going away. Clearing the pointer lets
  // the destructor see that the work is done.
  void detach() {
    pa_stream_set_state_callback(s_, nullptr, nullptr);
    pa_stream_set_write_callback(s_, nullptr, nullptr);
    pa_stream_set_underflow_callback(s_, nullptr, nullptr);
    pa_stream_set_overflow_callback(s_, nullptr, nullptr);
    pa_stream_set_moved_callback(s_, nullptr, nullptr);
    pa_stream_disconnect(s_);
    pa_stream_unref(s_);
    s_ = nullptr;
  }

  static void on_success(pa_stream*, int ok, void* u) {
    auto* self = static_cast<PulseStream*>(u);
    self->ok_ = ok != 0;
    pa_threaded_mainloop_signal(self->core_->loop, 0);
  }
  static void on_state(pa_stream* s, void* u) {
    auto* self = static_cast<PulseStream*>(u);
    pa_stream_state_t st = pa_stream_get_state(s);
    if (self->ready_ && !PA_STREAM_IS_GOOD(st))
      self->error_({ErrorKind::Other, "flux PulseAudio interrompu (" + self->core_->error() + ")"});
    pa_threaded_mainloop_signal(self->core_->loop, 0);
  }
  // Fills the room the server announces, in whole frames. The byte count may end with part of a
  // frame, which is left for a later request.
  static void on_write(pa_stream* s, std::size_t nbytes, void* u) {
    auto* self = static_cast<PulseStream*>(u);
    while (nbytes >= self->frame_) {
      void* buf = nullptr;
      // In: the size wanted; out: the size of the area lent by the library, which may differ from
      // the request.
      std::size_t n = nbytes;
      if (pa_stream_begin_write(s, &buf, &n) < 0 || !buf) return;
      // The mixer's work lists are sized for ordinary device buffers: hand it at most 4,096
      // frames at a time so that it never has to grow them on this thread.
      n = std::min(n, 4096 * self->frame_);
      // Rounds down to whole frames; when none fits, the borrowed area has to be given back with a
      // cancel, since it will not be written.
      n -= n % self->frame_;
      if (n == 0) {
        pa_stream_cancel_write(s);
        return;
      }
      // The callback counts samples, not frames: 32,768 bytes of stereo f32 are 4,096 frames but
      // 8,192 samples.
      self->data_(buf, n / self->sample_);
      pa_stream_write(s, buf, n, nullptr, 0, PA_SEEK_RELATIVE);
      // The area written may be larger than what was left, and the unsigned count would wrap
      // without the min.
      nbytes -= std::min(n, nbytes);
    }
  }
  static void on_underflow(pa_stream*, void* u) {
    static_cast<PulseStream*>(u)->error_({ErrorKind::Xrun, "tampon de sortie vide (sous-alimentation)"});
  }
  static void on_overflow(pa_stream*, void* u) {
    static_cast<PulseStream*>(u)->error_({ErrorKind::Xrun, "tampon de sortie plein (débordement)"});
  }
  // The stream goes on playing on the new sink; the owner is told so that it can react to the
  // change.
  static void on_moved(pa_stream* s, void* u) {
    const char* to = pa_stream_get_device_name(s);
    static_cast<PulseStream*>(u)->error_(
        {ErrorKind::Rerouted, std::string("flux déplacé vers ") + (to ? to : "?")});
  }

  // Keeps the loop and context alive for a stream that outlives its host and device.
  std::shared_ptr<PulseCore> core_;
  DataFn data_;
  ErrorFn error_;
  std::size_t frame_, sample_;
  pa_stream* s_ = nullptr;
  // Written under the lock by connect() and read by on_state, which runs under it too.
  bool ready_ = false;
  bool ok_ = false;
};

// A sink name with the details fetched when the host looked it up; later changes on the server do
// not show here.
class PulseDevice : public Device {
 public:
  PulseDevice(std::shared_ptr<PulseCore> core, std::string name, SinkInfo info)
      : core_(std::move(core)), name_(std::move(name)), info_(std::move(info)) {}

  std::optional<std::string> name() override { return name_; }

  // Gives, for example, "name (description, headset, usb)"; the last two parts are dropped when
  // the sink does not state them.
  om::Result<std::string, std::string> description() override {
    if (!info_.found) return om::err(std::string("sortie inconnue du serveur"));
    std::string d = name_ + " (" + info_.description;
    if (!info_.form_factor.empty()) d += ", " + info_.form_factor;
    if (!info_.bus.empty()) d += ", " + info_.bus;
    return d + ")";
  }

  om::Result<Config, std::string> default_config() override {
    if (!info_.found) return om::err(std::string("sortie inconnue du serveur"));
    Config c;
    c.channels = info_.spec.channels;
    c.rate = info_.spec.rate;
    // Only formats in the machine's byte order map to a sample type. Others keep the server's name
    // for them in type_label, and build() refuses them until the caller picks another type.
    switch (info_.spec.format) {
      case PA_SAMPLE_FLOAT32NE: c.type = SampleType::F32; break;
      case PA_SAMPLE_S32NE: c.type = SampleType::I32; break;
      case PA_SAMPLE_S16NE: c.type = SampleType::I16; break;
      default:
        c.type = SampleType::Other;
        c.type_label = pa_sample_format_to_string(info_.spec.format);
    }
    return c;
  }

  om::Result<std::unique_ptr<Stream>, std::string> build(const Config& cfg, DataFn data,
                                                         ErrorFn error) override {
    pa_sample_spec ss;
    switch (cfg.type) {
      case SampleType::F32: ss.format = PA_SAMPLE_FLOAT32NE; break;
      case SampleType::I32: ss.format = PA_SAMPLE_S32NE; break;
      case SampleType::I16: ss.format = PA_SAMPLE_S16NE; break;
      default: return om::err(std::string("type d'échantillon non pris en charge par PulseAudio"));
    }
    ss.rate = cfg.rate;
    // Clamped so that the narrowing cannot wrap: 258 would otherwise become 2. The next test looks
    // at the original count.
    ss.channels = static_cast<std::uint8_t>(std::min<unsigned>(cfg.channels, 255));
    if (cfg.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&ss))
      return om::err(std::string("configuration invalide pour PulseAudio"));
    std::size_t sample = sample_size(cfg.type);
    auto s = std::make_unique<PulseStream>(core_, std::move(data), std::move(error),
                                           sample * cfg.channels, sample);
    auto r = s->connect(name_, ss, cfg);
    if (!r) return om::err(r.error());
    return std::unique_ptr<Stream>(std::move(s));
  }

 private:
  std::shared_ptr<PulseCore> core_;
  std::string name_;
  SinkInfo info_;
};

class PulseHost : public Host {
 public:
  explicit PulseHost(std::shared_ptr<PulseCore> core) : core_(std::move(core)) {}

  // Two round trips under the lock: the server's default sink name, then that sink's details. The
  // slots live on this stack frame, which works because each request is waited for. If only the
  // second lookup fails, a device still comes back, but its description and default configuration
  // report an error.
  std::unique_ptr<Device> default_device() override {
    Lock g(core_->loop);
    if (pa_context_get_state(core_->ctx) != PA_CONTEXT_READY) return nullptr;
    std::string name;
    NameSlot slot{core_.get(), &name};
    core_->wait(pa_context_get_server_info(core_->ctx, on_server, &slot));
    if (name.empty()) return nullptr;
    SinkInfo info;
    Query q{core_.get(), &info};
    core_->wait(pa_context_get_sink_info_by_name(core_->ctx, name.c_str(), on_sink, &q));
    return std::make_unique<PulseDevice>(core_, name, info);
  }

 private:
  struct NameSlot {
    PulseCore* core;
    std::string* out;
  };
  struct Query {
    PulseCore* core;
    SinkInfo* info;
  };
  static void on_server(pa_context*, const pa_server_info* i, void* u) {
    auto* s = static_cast<NameSlot*>(u);
    if (i && i->default_sink_name) *s->out = i->default_sink_name;
    pa_threaded_mainloop_signal(s->core->loop, 0);
  }
  static void on_sink(pa_context*, const pa_sink_info* i, int eol, void* u) {
    auto* q = static_cast<Query*>(u);
    // libpulse calls this once per sink and once more with eol set and no sink, or with a negative
    // eol on failure. Strings are copied because they belong to the library and last only for the
    // call.
    if (i && eol == 0) {
      q->info->found = true;
      q->info->description = i->description ? i->description : "";
      q->info->spec = i->sample_spec;
      if (const char* v = pa_proplist_gets(i->proplist, PA_PROP_DEVICE_FORM_FACTOR)) q->info->form_factor = v;
      if (const char* v = pa_proplist_gets(i->proplist, PA_PROP_DEVICE_BUS)) q->info->bus = v;
    }
    pa_threaded_mainloop_signal(q->core->loop, 0);
  }

  std::shared_ptr<PulseCore> core_;
};

// Wakes pulse_host() during the connection and PulseCore::wait() when the context fails. The user
// pointer is the loop itself, not the PulseCore.
void on_context(pa_context*, void* u) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(u), 0); }

// ---------------------------------------------------------------------------------------------
// ALSA: a blocking writer thread per stream.

snd_pcm_format_t alsa_format(SampleType t) {
  switch (t) {
    case SampleType::F32: return SND_PCM_FORMAT_FLOAT;
    case SampleType::I32: return SND_PCM_FORMAT_S32;
    case SampleType::I16: return SND_PCM_FORMAT_S16;
    case SampleType::U16: return SND_PCM_FORMAT_U16;
    case SampleType::Other: break;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

std::string alsa_error(int e) { return snd_strerror(e); }

// Has the signature alsa-lib wants for an error handler and drops the message.
void silent(const char*, int, const char*, int, const char*, ...) {}

// Takes ownership of an open, configured, blocking PCM. The thread starts at once but sleeps until
// play(), and both callbacks run on it; the realtime refusal may be reported before the
// constructor has returned.
class AlsaStream : public Stream {
 public:
  AlsaStream(snd_pcm_t* pcm, snd_pcm_uframes_t period, std::size_t samples_per_period, std::size_t sample,
             DataFn data, ErrorFn error)
      : pcm_(pcm), period_(period), buf_(samples_per_period * sample), samples_(samples_per_period),
        data_(std::move(data)), error_(std::move(error)) {
    thread_ = std::thread([this] { loop(); });
  }
  ~AlsaStream() override {
    {
      // Set under the mutex so that the thread cannot miss it between testing the flags and going
      // to sleep.
      std::lock_guard<std::mutex> g(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    // The drop has to come before the join, and the close after it, since the thread uses the PCM
    // until it ends.
    snd_pcm_drop(pcm_);  // unblocks a pending write
    thread_.join();
    snd_pcm_close(pcm_);
  }
  Status play() override {
    {
      std::lock_guard<std::mutex> g(mu_);
      playing_ = true;
    }
    cv_.notify_all();
    return om::Unit{};
  }
  // Only lowers the flag: the writer sees it at its next turn, after the current period's write,
  // and then discards what is still queued. No notify is needed, as a playing thread is not
  // waiting for this flag.
  Status pause() override {
    std::lock_guard<std::mutex> g(mu_);
    playing_ = false;
    return om::Unit{};
  }

 private:
  void loop() {
    platform::set_thread_name("audio-alsa");
    sched_param p{};
    // The priority is 10, or the system's minimum if that is higher. A refusal is reported and the
    // thread carries on with ordinary scheduling.
    p.sched_priority = std::max(sched_get_priority_min(SCHED_FIFO), 10);
    if (int e = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p); e != 0)
      error_({ErrorKind::RealtimeRefused, std::string("ordonnancement temps réel refusé (") + std::strerror(e) + ")"});
    bool running = false;
    for (;;) {
      {
        std::unique_lock<std::mutex> g(mu_);
        // A play() that follows pause() before this test leaves the stream running without a
        // break.
        if (!playing_ && running) {
          snd_pcm_drop(pcm_);
          running = false;
        }
        cv_.wait(g, [&] { return quit_ || playing_; });
        if (quit_) return;
        // A dropped PCM refuses writes until it is prepared again.
        if (!running) snd_pcm_prepare(pcm_);
        running = true;
      }
      // Called without the mutex, so play() and pause() do not wait for the mixing.
      data_(buf_.data(), samples_);
      snd_pcm_uframes_t done = 0;
      // A write may accept part of the period. The buffer size divided by the period is the size
      // of a frame: 4,096 bytes for 1,024 frames of stereo i16 gives 4, so after 300 frames the
      // next write starts at byte 1,200.
      while (done < period_) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, buf_.data() + done * (buf_.size() / period_), period_ - done);
        if (n >= 0) {
          done += static_cast<snd_pcm_uframes_t>(n);
          continue;
        }
        {
          std::lock_guard<std::mutex> g(mu_);
          // The drop in the destructor makes a blocked write fail, so the flags are checked before
          // the failure is taken for a device error. A pause abandons the rest of the period.
          if (quit_) return;
          if (!playing_) break;
        }
        if (n == -EPIPE) {
          error_({ErrorKind::Xrun, "sous-alimentation du tampon ALSA"});
          // An underrun stops the PCM; once prepared, it accepts the frames of this period that
          // are still unwritten.
          snd_pcm_prepare(pcm_);
        } else if (n == -ESTRPIPE) {
          while (snd_pcm_resume(pcm_) == -EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          // After a system suspend, resume answers -EAGAIN until the hardware is awake, and some
          // drivers cannot resume at all; preparing makes the PCM ready for the retry in that
          // case.
          snd_pcm_prepare(pcm_);
        } else if (n != -EAGAIN && n != -EINTR) {
          // The remaining codes are treated as final: one report, then no more sound. The thread
          // stays parked until the destructor joins it. -EAGAIN and -EINTR skip this branch and
          // simply retry.
          error_({ErrorKind::Other, alsa_error(static_cast<int>(n))});
          std::unique_lock<std::mutex> g(mu_);
          cv_.wait(g, [&] { return quit_; });  // broken: wait to be closed
          return;
        }
      }
    }
  }

  snd_pcm_t* pcm_;
  snd_pcm_uframes_t period_;
  std::vector<unsigned char> buf_;
  std::size_t samples_;
  DataFn data_;
  ErrorFn error_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Both flags are guarded by mu_ and announced through cv_.
  bool playing_ = false;
  bool quit_ = false;
  std::thread thread_;
};

class AlsaDevice : public Device {
 public:
  explicit AlsaDevice(std::string pcm) : pcm_(std::move(pcm)) {}

  std::optional<std::string> name() override { return pcm_; }

  // Searches alsa-lib's hint list for an entry with exactly this name, so a PCM that opens well
  // can still have no description.
  om::Result<std::string, std::string> description() override {
    void** hints = nullptr;
    if (int e = snd_device_name_hint(-1, "pcm", &hints); e < 0) return om::err(alsa_error(e));
    std::string found;
    bool have = false;
    for (void** h = hints; *h; ++h) {
      char* n = snd_device_name_get_hint(*h, "NAME");
      char* d = snd_device_name_get_hint(*h, "DESC");
      if (n && pcm_ == n) {
        have = true;
        found = d ? d : "";
      }
      // The hint strings are allocated for the caller; free() accepts the null given for an absent
      // one.
      std::free(n);
      std::free(d);
      if (have) break;
    }
    snd_device_name_free_hint(hints);
    if (!have) return om::err(std::string("périphérique absent des indications ALSA"));
    // ALSA descriptions may span several lines; commas keep the result on one.
    for (char& c : found)
      if (c == '\n') c = ',';
    return pcm_ + " (" + found + ")";
  }

  // Opens the device briefly to ask what it can do. The non-blocking mode makes a busy device
  // answer with an error instead of making the caller wait.
  om::Result<Config, std::string> default_config() override {
    snd_pcm_t* pcm = nullptr;
    if (int e = snd_pcm_open(&pcm, pcm_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); e < 0)
      return om::err(alsa_error(e));
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    Config c;
    int e = snd_pcm_hw_params_any(pcm, hw);
    if (e >= 0) {
      unsigned lo = 0, hi = 0;
      snd_pcm_hw_params_get_channels_min(hw, &lo);
      snd_pcm_hw_params_get_channels_max(hw, &hi);
      // Stereo when the range allows it, else the smallest count: 1 to 8 gives 2, 1 to 1 gives 1,
      // 6 to 8 gives 6.
      c.channels = static_cast<std::uint16_t>(lo <= 2 && 2 <= hi ? 2 : lo);
      c.type = SampleType::Other;
      // The first accepted type wins, so the order of the list is the order of preference. If none
      // is accepted the result is still a success, marked Other and labelled "inconnu".
      for (SampleType t : {SampleType::F32, SampleType::I32, SampleType::I16, SampleType::U16}) {
        if (snd_pcm_hw_params_test_format(pcm, hw, alsa_format(t)) == 0) {
          c.type = t;
          break;
        }
      }
      // Starts from 48,000 Hz and receives the nearest rate the device offers.
      unsigned rate = 48000;
      int dir = 0;
      e = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir);
      c.rate = rate;
    }
    snd_pcm_close(pcm);
    if (e < 0) return om::err(alsa_error(e));
    if (c.type == SampleType::Other) c.type_label = "inconnu";
    return c;
  }

  om::Result<std::unique_ptr<Stream>, std::string> build(const Config& cfg, DataFn data,
                                                         ErrorFn error) override {
    snd_pcm_format_t fmt = alsa_format(cfg.type);
    if (fmt == SND_PCM_FORMAT_UNKNOWN) return om::err(std::string("type d'échantillon inconnu"));
    snd_pcm_t* pcm = nullptr;
    // Mode 0 means blocking, which the writer thread relies on: snd_pcm_writei paces it by
    // sleeping until there is room.
    if (int e = snd_pcm_open(&pcm, pcm_.c_str(), SND_PCM_STREAM_PLAYBACK, 0); e < 0)
      return om::err(alsa_error(e));
    // Closes the PCM on each failure after the open; on success AlsaStream takes it over and
    // closes it.
    auto fail = [&](int e) -> om::Result<std::unique_ptr<Stream>, std::string> {
      snd_pcm_close(pcm);
      return om::err(alsa_error(e));
    };
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int e;
    if ((e = snd_pcm_hw_params_any(pcm, hw)) < 0) return fail(e);
    if ((e = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) return fail(e);
    if ((e = snd_pcm_hw_params_set_format(pcm, hw, fmt)) < 0) return fail(e);
    // Channels and rate must match exactly, as the callback will produce samples for the values in
    // cfg; a device that lacks them makes build() fail. Period and buffer sizes may be adjusted.
    if ((e = snd_pcm_hw_params_set_channels(pcm, hw, cfg.channels)) < 0) return fail(e);
    if ((e = snd_pcm_hw_params_set_rate(pcm, hw, cfg.rate, 0)) < 0) return fail(e);
    snd_pcm_uframes_t period = cfg.buffer ? *cfg.buffer : 1024;
    int dir = 0;
    if ((e = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0) return fail(e);
    // Three periods of 1,024 frames make 3,072 frames, or 64 ms at 48 kHz.
    snd_pcm_uframes_t total = period * 3;
    if ((e = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &total)) < 0) return fail(e);
    if ((e = snd_pcm_hw_params(pcm, hw)) < 0) return fail(e);
    // Reads back the period actually installed, because the writer's buffer is sized from it. Zero
    // is refused, since the writer divides by it.
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    if (period == 0) return fail(-EINVAL);
    std::size_t sample = sample_size(cfg.type);
    return std::unique_ptr<Stream>(std::make_unique<AlsaStream>(
        pcm, period, period * cfg.channels, sample, std::move(data), std::move(error)));
  }

 private:
  std::string pcm_;
};

class AlsaHost : public Host {
 public:
  explicit AlsaHost(std::string pcm) : pcm_(std::move(pcm)) {}
  std::unique_ptr<Device> default_device() override {
    // A device that our own stream (or another program) holds answers "busy": it is there.
    snd_pcm_t* pcm = nullptr;
    int e = snd_pcm_open(&pcm, pcm_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (e == -EBUSY) return std::make_unique<AlsaDevice>(pcm_);
    if (e < 0) return nullptr;
    // The open was only a probe; keeping it would hold the device and could make the later opens
    // fail as busy.
    snd_pcm_close(pcm);
    return std::make_unique<AlsaDevice>(pcm_);
  }

 private:
  std::string pcm_;
};

}  // namespace

// Looks for signs of a PulseAudio server without connecting: an explicit server address, or a
// socket such as /run/user/1000/pulse/native. True does not promise that the server answers.
bool pulse_named() {
  if (!env("PULSE_SERVER").empty()) return true;
  std::string run = env("XDG_RUNTIME_DIR");
  if (run.empty()) return false;
  struct stat st {};
  return ::stat((run + "/pulse/native").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Connects and blocks until the context is ready or has failed; null in the latter case. The state
// callback is set before connecting so that no change goes unsignalled.
std::unique_ptr<Host> pulse_host() {
  auto core = std::make_shared<PulseCore>();
  core->loop = pa_threaded_mainloop_new();
  if (!core->loop) return nullptr;
  pa_threaded_mainloop_set_name(core->loop, "audio-pulse");
  core->ctx = pa_context_new(pa_threaded_mainloop_get_api(core->loop), "Onmira Tavrel");
  if (!core->ctx) return nullptr;
  pa_context_set_state_callback(core->ctx, on_context, core->loop);
  // A null server name selects the library's default, and the flag keeps it from launching a
  // server when none runs.
  if (pa_context_connect(core->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
  if (pa_threaded_mainloop_start(core->loop) < 0) return nullptr;
  {
    Lock g(core->loop);
    for (;;) {
      pa_context_state_t st = pa_context_get_state(core->ctx);
      if (st == PA_CONTEXT_READY) break;
      // On this return the Lock is destroyed before core, so the loop is already unlocked when
      // ~PulseCore stops it.
      if (!PA_CONTEXT_IS_GOOD(st)) return nullptr;
      pa_threaded_mainloop_wait(core->loop);
    }
  }
  return std::make_unique<PulseHost>(core);
}

std::unique_ptr<Host> alsa_host(const std::string& pcm) {
  // alsa-lib prints its own failures on standard error; ours come back as return codes and
  // are logged where they matter, so its printer would only repeat them every retry.
  static std::once_flag quiet;
  // The handler is global to alsa-lib, so one installation serves the whole process, even if
  // several threads get here together.
  std::call_once(quiet, [] { snd_lib_error_set_handler(silent); });
  return std::make_unique<AlsaHost>(pcm);
}

}  // namespace audio::device
