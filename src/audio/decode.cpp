// The decoders behind decode.hpp, in this order: the container (FFmpeg's demuxer over the HTTP
// source), the packet decoder (libopus or FFmpeg), preparing a track and a codec, the control
// block's writes, the resampler, and the "audio-decode" thread's `run`.
#include "audio/decode.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "audio/av.hpp"
#include "base/applog.hpp"
#include "base/stored.hpp"

namespace audio::decode {

namespace {

constexpr int kReadAhead = 65536;
constexpr std::size_t kOpusFloats = 11520;  // 120 ms of stereo at 48 kHz
constexpr int kOpusReset = 4028;            // OPUS_RESET_STATE

void warn(std::string_view tpl, std::string_view arg) {
  applog::warn(kLogTarget, applog::fill(tpl, {arg}));
}

std::string av_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av::fn().av_strerror(err, buf, sizeof buf);
  return buf;
}

// A decoder failure the user reads: FFmpeg's and libopus's texts are English, for the log.
std::string failure_words(int err, const std::string& theirs) {
  warn("Décodeur : {}", theirs);
  return error_words(err);
}

// The channel-count rule: what a layout declares; no layout at all counts as stereo.
unsigned channel_count(const AVChannelLayout& l) {
  if (l.order == AV_CHANNEL_ORDER_UNSPEC && l.nb_channels == 0) return 2;
  return l.nb_channels > 0 ? static_cast<unsigned>(l.nb_channels) : 0;
}

// The container side: FFmpeg's demuxer reading the HTTP source through a custom AVIO.
class Demux {
 public:
  enum class Next { Packet, End, Io, Container };

  explicit Demux(source::HttpSource src) : src_(std::move(src)) {}
  Demux(const Demux&) = delete;
  ~Demux() {
    if (fmt_) av::fn().avformat_close_input(&fmt_);
    if (avio_) {
      av::fn().av_freep(&avio_->buffer);
      av::fn().avio_context_free(&avio_);
    }
  }

  // Probes and opens the container; false with the layer's error text.
  bool open(std::string_view hint, std::string& why) {
    auto* buf = static_cast<unsigned char*>(av::fn().av_malloc(kReadAhead));
    if (!buf) {
      why = av_text(AVERROR(ENOMEM));
      return false;
    }
    avio_ = av::fn().avio_alloc_context(buf, kReadAhead, 0, this, &Demux::read_cb, nullptr,
                               &Demux::seek_cb);
    if (!avio_) {
      av::fn().av_free(buf);
      why = av_text(AVERROR(ENOMEM));
      return false;
    }
    // While the header is read, only the containers that must look elsewhere in the file
    // (an MP4 index at its end, Matroska cues on demand) may seek: the others would scan the
    // end for a duration or trailing tags and wait for the whole download.
    avio_->seekable = 0;
    std::string name = hint.empty() ? std::string("stream") : "stream." + std::string(hint);
    const AVInputFormat* format = nullptr;
    int rc = av::fn().av_probe_input_buffer2(avio_, &format, name.c_str(), nullptr, 0, 0);
    if (rc >= 0 && rc <= AVPROBE_SCORE_RETRY && !hint.empty()) {
      // A weak match may stand on the extension hint alone (bytes of no format at all): the
      // content alone must name a format too.
      format = nullptr;
      rc = av::fn().av_probe_input_buffer2(avio_, &format, "", nullptr, 0, 0);
    }
    if (rc < 0 || !format) {
      why = av_text(rc < 0 ? rc : AVERROR_INVALIDDATA);
      return false;
    }
    // The length the demuxer sees is decided here, once: the announced one, or for the
    // containers whose index may sit at the end, the whole download's. Whether a download
    // without a length happened to be complete by now must not change how its bytes decode.
    std::string_view fname = format->name;
    const bool index_elsewhere =
        fname.find("mov") != std::string_view::npos || fname.find("matroska") != std::string_view::npos;
    {
      std::lock_guard<std::mutex> g(src_.buffer()->mu);
      length_ = src_.buffer()->content_length;
    }
    if (!length_ && index_elsewhere) {
      const std::uint64_t at = src_.position();
      auto end = src_.seek(source::Whence::End, 0);  // waits for the end of the download
      if (end.ok() && src_.seek(source::Whence::Start, static_cast<std::int64_t>(at)).ok()) length_ = end.value();
    }
    const bool length = length_.has_value();
    if (length && index_elsewhere) avio_->seekable = AVIO_SEEKABLE_NORMAL;
    fmt_ = av::fn().avformat_alloc_context();
    if (!fmt_) {
      why = av_text(AVERROR(ENOMEM));
      return false;
    }
    fmt_->pb = avio_;
    fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    rc = av::fn().avformat_open_input(&fmt_, name.c_str(), format, nullptr);
    if (rc < 0) {
      why = av_text(rc);
      return false;  // avformat_open_input freed fmt_
    }
    // Most headers say everything; reading packets ahead for the rest (an MP3 or ADTS stream)
    // would otherwise wait for seconds of download before the first sample.
    bool complete = fmt_->nb_streams > 0;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
      const AVCodecParameters* p = fmt_->streams[i]->codecpar;
      if (p->codec_type == AVMEDIA_TYPE_AUDIO &&
          (p->codec_id == AV_CODEC_ID_NONE || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0))
        complete = false;
    }
    if (!complete) av::fn().avformat_find_stream_info(fmt_, nullptr);  // best effort
    // A stream without a length (live radio) never seeks: finding its end would wait forever.
    if (length) avio_->seekable = AVIO_SEEKABLE_NORMAL;
    return true;
  }

  // The default audio track, else the first one; -1 when there is none.
  int audio_track() const {
    int best = av::fn().av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best >= 0) return best;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
      if (fmt_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return int(i);
    return -1;
  }
  AVStream* stream(int i) const { return fmt_->streams[i]; }
  bool format_is(std::string_view family) const {
    return std::string_view(fmt_->iformat->name).find(family) != std::string_view::npos;
  }
  double format_duration() const {
    return fmt_->duration > 0 ? double(fmt_->duration) / AV_TIME_BASE : 0;
  }

  Next next(AVPacket* pkt, std::string& why) {
    int rc = av::fn().av_read_frame(fmt_, pkt);
    if (rc >= 0) return Next::Packet;
    if (io_error_) {
      why = io_error_->text.empty() ? "Téléchargement interrompu" : io_error_->text;
      return Next::Io;
    }
    if (rc == AVERROR_EOF) return Next::End;
    why = av_text(rc);
    if (rc == AVERROR(EIO)) {
      why = "Téléchargement interrompu";
      return Next::Io;
    }
    return Next::Container;
  }

  bool seek(int track, std::int64_t ticks, std::string& why) {
    int rc = av::fn().av_seek_frame(fmt_, track, ticks, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      why = io_error_ ? io_error_->text : av_text(rc);
      return false;
    }
    return true;
  }

  bool io_failed() const { return io_error_.has_value(); }
  source::HttpSource& source() { return src_; }

 private:
  static int read_cb(void* opaque, std::uint8_t* buf, int size) {
    auto* d = static_cast<Demux*>(opaque);
    if (d->io_error_) return AVERROR(EIO);
    auto r = d->src_.read(buf, static_cast<std::size_t>(size));
    if (!r.ok()) {
      d->io_error_ = r.error();
      return AVERROR(EIO);
    }
    // FFmpeg reads 0 as "try again": the end must be AVERROR_EOF.
    return r.value() == 0 ? AVERROR_EOF : static_cast<int>(r.value());
  }

  static std::int64_t seek_cb(void* opaque, std::int64_t offset, int whence) {
    auto* d = static_cast<Demux*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return d->length_ ? static_cast<std::int64_t>(*d->length_) : AVERROR(ENOSYS);
    // Without a length, counting from the end would wait for the whole download (forever for
    // a live stream): the layer then does without, as for an unseekable stream.
    if (whence == SEEK_END && !d->length_) return AVERROR(ENOSYS);
    source::Whence w = whence == SEEK_CUR   ? source::Whence::Current
                       : whence == SEEK_END ? source::Whence::End
                                            : source::Whence::Start;
    auto r = d->src_.seek(w, offset);
    if (!r.ok()) {
      if (r.error().kind == source::IoError::Kind::Interrupted) d->io_error_ = r.error();
      return AVERROR(EINVAL);
    }
    return static_cast<std::int64_t>(r.value());
  }

  source::HttpSource src_;
  std::optional<std::uint64_t> length_;  // as decided by open
  AVIOContext* avio_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  std::optional<source::IoError> io_error_;
};

// One packet decoder: libopus for Opus, FFmpeg's registry for the rest.
class Codec {
 public:
  enum class Outcome { Ok, Bad, Fatal };

  Codec() = default;
  Codec(const Codec&) = delete;
  ~Codec() {
    if (opus_) av::fn().opus_decoder_destroy(opus_);
    if (ctx_) av::fn().avcodec_free_context(&ctx_);
    if (frame_) av::fn().av_frame_free(&frame_);
  }

  // Opus: 1 or 2 channels at 48 kHz. False with libopus's error text.
  bool open_opus(const AVCodecParameters* par, unsigned count, std::string& why) {
    channels_ = count < 2 ? 1 : 2;
    int err = 0;
    opus_ = av::fn().opus_decoder_create(48000, int(channels_), &err);
    if (!opus_ || err != OPUS_OK) {
      why = failure_words(opus_error(err), av::fn().opus_strerror(err));
      opus_ = nullptr;
      return false;
    }
    out_.resize(kOpusFloats);
    if (par->extradata && par->extradata_size >= 19 &&
        std::memcmp(par->extradata, "OpusHead", 8) == 0)
      preskip_ = AV_RL16(par->extradata + 10);
    return true;
  }

  // Any other codec; false with the reason when no decoder exists or opens.
  bool open_general(const AVCodecParameters* par, AVRational time_base, std::string& why) {
    const AVCodec* c = av::fn().avcodec_find_decoder(par->codec_id);
    if (!c) {
      why = av::fn().avcodec_get_name(par->codec_id);
      return false;
    }
    ctx_ = av::fn().avcodec_alloc_context3(c);
    frame_ = av::fn().av_frame_alloc();
    if (!ctx_ || !frame_) {
      why = av_text(AVERROR(ENOMEM));
      return false;
    }
    int rc = av::fn().avcodec_parameters_to_context(ctx_, par);
    ctx_->pkt_timebase = time_base;  // frames then carry stream timestamps
    if (rc >= 0) rc = av::fn().avcodec_open2(ctx_, c, nullptr);
    if (rc < 0) {
      why = std::string(c->name) + " : " + av_text(rc);
      return false;
    }
    return true;
  }

  // The track ends at this timestamp whatever the last frame holds: an MP4 track's length is
  // exact, while its last AAC frame carries the encoder's padding.
  void end_at(AVRational time_base, std::int64_t end) {
    end_tb_ = time_base;
    end_ = end;
  }

  // Whether the Opus pre-skip applies: only when decoding from the very start.
  void from_start(bool yes) { skip_left_ = yes ? preskip_ : 0; }

  // Decodes one packet and appends its stereo frames. Bad packets carry the reason.
  Outcome decode(const AVPacket* pkt, std::vector<float>& stereo, std::string& why) {
    return opus_ ? decode_opus(pkt, stereo, why) : decode_general(pkt, stereo, why);
  }

  // Takes the frames a general decoder still holds at the end of the stream.
  Outcome drain(std::vector<float>& stereo, std::string& why) {
    if (!ctx_ || drained_) return Outcome::Ok;
    drained_ = true;
    int rc = av::fn().avcodec_send_packet(ctx_, nullptr);
    if (rc < 0) return Outcome::Ok;
    return receive(stereo, why);
  }

  void reset() {
    if (opus_) av::fn().opus_decoder_ctl(opus_, kOpusReset);
    if (ctx_) av::fn().avcodec_flush_buffers(ctx_);
    drained_ = false;
    skip_left_ = 0;
  }

 private:
  Outcome decode_opus(const AVPacket* pkt, std::vector<float>& stereo, std::string& why) {
    int n = av::fn().opus_decode_float(opus_, pkt->data, pkt->size, out_.data(),
                              int(kOpusFloats / channels_), 0);
    if (n < 0) {
      why = av::fn().opus_strerror(n);
      return Outcome::Bad;
    }
    std::size_t frames = std::size_t(n);
    std::size_t begin = std::min<std::size_t>(skip_left_, frames);
    skip_left_ -= begin;
    // The container's end trim (last packet of the stream).
    std::size_t side = 0;
    if (const std::uint8_t* sd = av::fn().av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &side);
        sd && side >= 8) {
      std::size_t end_trim = AV_RL32(sd + 4);
      frames -= std::min(frames, end_trim);
    }
    if (frames > begin)
      to_stereo(out_.data() + begin * channels_, (frames - begin) * channels_, channels_, stereo);
    return Outcome::Ok;
  }

  Outcome decode_general(const AVPacket* pkt, std::vector<float>& stereo, std::string& why) {
    int rc = av::fn().avcodec_send_packet(ctx_, pkt);
    if (rc == AVERROR_INVALIDDATA) {
      why = av_text(rc);
      return Outcome::Bad;
    }
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
      why = failure_words(rc, av_text(rc));
      return Outcome::Fatal;
    }
    return receive(stereo, why);
  }

  Outcome receive(std::vector<float>& stereo, std::string& why) {
    for (;;) {
      int rc = av::fn().avcodec_receive_frame(ctx_, frame_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return Outcome::Ok;
      if (rc == AVERROR_INVALIDDATA) {
        why = av_text(rc);
        return Outcome::Bad;
      }
      if (rc < 0) {
        why = failure_words(rc, av_text(rc));
        return Outcome::Fatal;
      }
      unsigned ch = channel_count(frame_->ch_layout);
      std::size_t n = std::size_t(std::max(frame_->nb_samples, 0));
      if (end_ != AV_NOPTS_VALUE && frame_->pts != AV_NOPTS_VALUE && frame_->sample_rate > 0) {
        std::int64_t room = av::fn().av_rescale_q(end_ - frame_->pts, end_tb_, AVRational{1, frame_->sample_rate});
        n = room <= 0 ? 0 : std::min(n, std::size_t(room));
      }
      if (ch == 2) {
        interleave(ch, n, stereo);  // stereo already, as to_stereo would leave it
      } else {
        inter_.clear();
        interleave(ch, n, inter_);
        to_stereo(inter_.data(), inter_.size(), ch, stereo);
      }
      av::fn().av_frame_unref(frame_);
    }
  }

  // Appends the frame's samples to `into` as interleaved floats, one tight loop per sample
  // format.
  void interleave(unsigned ch, std::size_t n, std::vector<float>& into) {
    const std::size_t at = into.size();
    into.resize(at + n * ch);
    float* const out = into.data() + at;
    const auto fmt = AVSampleFormat(frame_->format);
    const bool planar = av::fn().av_sample_fmt_is_planar(fmt);
    switch (av::fn().av_get_packed_sample_fmt(fmt)) {
      case AV_SAMPLE_FMT_U8: gather<std::uint8_t>(out, ch, n, planar, [](std::uint8_t v) { return (float(v) - 128.0f) / 128.0f; }); break;
      case AV_SAMPLE_FMT_S16: gather<std::int16_t>(out, ch, n, planar, [](std::int16_t v) { return float(v) / 32768.0f; }); break;
      case AV_SAMPLE_FMT_S32:
        gather<std::int32_t>(out, ch, n, planar, [](std::int32_t v) { return float(double(v) / 2147483648.0); });
        break;
      case AV_SAMPLE_FMT_S64:
        gather<std::int64_t>(out, ch, n, planar, [](std::int64_t v) { return float(double(v) / 9223372036854775808.0); });
        break;
      case AV_SAMPLE_FMT_FLT: gather<float>(out, ch, n, planar, [](float v) { return v; }); break;
      case AV_SAMPLE_FMT_DBL: gather<double>(out, ch, n, planar, [](double v) { return float(v); }); break;
      default: break;  // left at zeros
    }
  }

  template <class T, class Convert>
  void gather(float* out, unsigned ch, std::size_t n, bool planar, Convert convert) {
    for (unsigned c = 0; c < ch; ++c) {
      const T* in = reinterpret_cast<const T*>(planar ? frame_->extended_data[c] : frame_->extended_data[0]);
      const std::size_t first = planar ? 0 : c, stride = planar ? 1 : ch;
      for (std::size_t i = 0; i < n; ++i) out[c + i * ch] = convert(in[first + i * stride]);
    }
  }

  OpusDecoder* opus_ = nullptr;
  unsigned channels_ = 2;
  std::vector<float> out_;
  std::size_t preskip_ = 0;
  std::size_t skip_left_ = 0;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<float> inter_;
  bool drained_ = false;
  AVRational end_tb_{1, 1};
  std::int64_t end_ = AV_NOPTS_VALUE;
};

struct Packet {
  AVPacket* p = av::fn().av_packet_alloc();
  Packet() = default;
  Packet(const Packet&) = delete;
  ~Packet() { av::fn().av_packet_free(&p); }
};

// What opening, probing and choosing a track and a codec gives both decoders.
struct Opened {
  std::unique_ptr<Demux> demux;
  int track = -1;
  AVStream* stream = nullptr;
  Codec codec;
  std::uint32_t rate = RATE;

  // The stream's own duration, else the container's (0 when neither says).
  double seconds() const {
    const AVRational tb = stream->time_base;
    if (tb.num > 0 && tb.den > 0 && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
      return secs(tb.num, tb.den, stream->duration);
    return demux->format_duration();
  }
};

// The failures of `prepare`, with what the thread logs for each.
struct PrepareError {
  std::string text;          // status / returned text
  std::string log_tpl;       // extra warning ("" when none) ...
  std::string log_arg;       // ... and its argument
  bool cancelled = false;
};

om::Result<std::unique_ptr<Opened>, PrepareError> prepare(const std::string& url,
                                                          const std::optional<std::string>& token,
                                                          const source::Cancel& cancel) {
  auto opened = source::HttpSource::open(url, token, cancel);
  if (!opened.ok()) return om::err(PrepareError{opened.error(), "", "", false});
  if (cancel && cancel->load()) return om::err(PrepareError{"annulé", "", "", true});
  // The decoding libraries load with the first track, while its download begins.
  if (std::string why; !av::load(&why))
    return om::err(PrepareError{"Décodeurs audio introuvables", "Décodeurs indisponibles : {}", why, false});
  std::string_view hint = hint_for(opened->content_type.value_or(""));
  auto o = std::make_unique<Opened>();
  o->demux = std::make_unique<Demux>(std::move(opened->source));
  std::string why;
  if (!o->demux->open(hint, why)) {
    if (cancel && cancel->load()) return om::err(PrepareError{"annulé", "", "", true});
    if (o->demux->io_failed()) {
      // The download broke while the header was read: that, not the format, is the reason.
      std::uint8_t b;
      auto r = o->demux->source().read(&b, 1);
      std::string text = r.ok() ? "Téléchargement interrompu" : r.error().text;
      return om::err(PrepareError{text.empty() ? "Téléchargement interrompu" : text, "", "", false});
    }
    return om::err(PrepareError{"Format audio non pris en charge", "Format non reconnu : {}", why, false});
  }
  o->track = o->demux->audio_track();
  if (o->track < 0) return om::err(PrepareError{"Aucune piste audio", "", "", false});
  o->stream = o->demux->stream(o->track);
  const AVCodecParameters* par = o->stream->codecpar;
  if (par->codec_type != AVMEDIA_TYPE_AUDIO)
    return om::err(PrepareError{"Piste audio illisible", "", "", false});
  unsigned count = channel_count(par->ch_layout);
  if (par->codec_id == AV_CODEC_ID_OPUS) {
    if (!o->codec.open_opus(par, count, why))
      return om::err(PrepareError{"Décodeur Opus : " + why, "", "", false});
    o->rate = RATE;  // libopus always gives 48 kHz
  } else {
    if (!o->codec.open_general(par, o->stream->time_base, why))
      return om::err(PrepareError{"Format audio non pris en charge", "Codec non pris en charge : {}",
                                  why, false});
    o->rate = par->sample_rate > 0 ? std::uint32_t(par->sample_rate) : RATE;
    const AVStream* st = o->stream;
    if (o->demux->format_is("mov") && st->duration > 0 && st->duration != AV_NOPTS_VALUE)
      o->codec.end_at(st->time_base,
                      (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0) + st->duration);
  }
  return o;
}

// A packet's end time in seconds; absent without a timestamp.
std::optional<double> packet_end(const AVPacket* pkt, AVRational tb) {
  std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  if (ts == AV_NOPTS_VALUE) return std::nullopt;
  return secs(tb.num, tb.den, ts) + secs(tb.num, tb.den, std::max<std::int64_t>(pkt->duration, 0));
}

// Seconds to stream ticks for a seek; a value that is not finite or too large seeks to 0.
std::int64_t seek_ticks(double t, AVRational tb) {
  if (!std::isfinite(t) || t < 0) return 0;
  double whole = std::floor(t);
  double nanos = std::round((t - whole) * 1e9);
  if (nanos >= 1e9) {
    whole += 1;
    nanos = 0;
  }
  if (whole >= 9223372036854775807.0) return 0;
  __int128 ns = __int128(std::int64_t(whole)) * 1000000000 + std::int64_t(nanos);
  if (tb.num <= 0 || tb.den <= 0) return 0;
  __int128 ticks = ns * tb.den / (__int128(tb.num) * 1000000000);
  if (ticks > std::numeric_limits<std::int64_t>::max()) return 0;
  return std::int64_t(ticks);
}

// Writes to the control block only while the job is current. The engine sets the cancel flag
// before it resets the block for the next load under the same ring lock, so a write that
// takes the lock after that reset sees the flag: a late packet, end flag or seek of the old
// track never lands in the new one.
class Writer {
 public:
  Writer(Ring& ring, const source::Cancel& cancel) : ring_(ring), cancel_(cancel) {}
  bool live() const { return !(cancel_ && cancel_->load()); }
  void push(const std::vector<float>& s) {
    if (s.empty()) return;
    std::lock_guard<std::mutex> g(ring_.mu);
    if (live()) ring_.samples.push(s.data(), s.size());
  }
  void end() {
    std::lock_guard<std::mutex> g(ring_.mu);
    if (live()) ring_.eof.store(true);
  }
  // As `Ring::reset`.
  void reset(double seconds) {
    std::lock_guard<std::mutex> g(ring_.mu);
    if (!live()) return;
    ring_.samples.clear();
    ring_.played.store(frames_at(seconds));
    ring_.eof.store(false);
    ring_.ended.store(false);
  }

 private:
  Ring& ring_;
  const source::Cancel& cancel_;
};

}  // namespace

void Job::set_status(Status status) {
  {
    std::lock_guard<std::mutex> g(state->mu);
    if (state->st.generation == generation) state->st.status = std::move(status);
  }
  if (repaint) repaint();
}

void set_duration(SharedState& state, std::uint64_t generation, double seconds) {
  if (!(seconds > 0)) return;
  std::lock_guard<std::mutex> g(state.mu);
  if (state.st.generation == generation) state.st.duration = seconds;
}

double secs(std::int64_t num, std::int64_t den, std::int64_t ticks) {
  if (den == 0) return 0;
  __int128 ns = __int128(ticks) * num * 1000000000 / den;
  __int128 lim = __int128(std::numeric_limits<std::int64_t>::max());
  if (ns > lim || ns < -lim) return 0;
  std::int64_t v = std::int64_t(ns);
  return double(v / 1000000000) + double(v % 1000000000) * 1e-9;
}

void to_stereo(const float* s, std::size_t n, unsigned channels, std::vector<float>& out) {
  if (channels == 0) return;
  if (channels == 1) {
    out.reserve(out.size() + 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(s[i]);
      out.push_back(s[i]);
    }
    return;
  }
  if (channels == 2) {
    out.insert(out.end(), s, s + (n & ~std::size_t(1)));
    return;
  }
  for (std::size_t f = 0; f + channels <= n; f += channels) {
    out.push_back(s[f]);
    out.push_back(s[f + 1]);
  }
}

std::string_view hint_for(std::string_view type) {
  static constexpr std::pair<std::string_view, std::string_view> rows[] = {
      {"opus", "webm"}, {"webm", "webm"}, {"ogg", "ogg"}, {"mpeg", "mp3"},
      {"flac", "flac"}, {"mp4", "m4a"},   {"m4a", "m4a"}, {"aac", "m4a"},
  };
  for (auto& [needle, hint] : rows)
    if (type.find(needle) != std::string_view::npos) return hint;
  return {};
}

Resampler::Resampler(std::uint32_t rate) {
  if (rate != RATE && rate > 0) sinc_.emplace(double(rate) / RATE);
}

void Resampler::process(const std::vector<float>& in, std::vector<float>& out) {
  if (!sinc_) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  sinc_->process(in.data(), in.size() / 2, out);
}

void Resampler::process(const std::vector<float>& in, std::vector<float>& left, std::vector<float>& right) {
  const std::size_t frames = in.size() / 2;
  if (!sinc_) {
    const std::size_t at = left.size();
    left.resize(at + frames);
    right.resize(at + frames);
    for (std::size_t i = 0; i < frames; ++i) {
      left[at + i] = in[2 * i];
      right[at + i] = in[2 * i + 1];
    }
    return;
  }
  sinc_->process(in.data(), frames, left, right);
}

void Resampler::reset() {
  if (sinc_) sinc_->clear();
}

int opus_error(int err) {
  switch (err) {
    case OPUS_ALLOC_FAIL:
      return AVERROR(ENOMEM);
    case OPUS_INVALID_PACKET:
      return AVERROR_INVALIDDATA;
    case OPUS_UNIMPLEMENTED:
      return AVERROR_PATCHWELCOME;
    default:
      return AVERROR_BUG;
  }
}

std::string error_words(int err) {
  switch (err) {
    case AVERROR_INVALIDDATA:
      return "données audio invalides";
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS):
      return "codage audio non pris en charge";
    case AVERROR_DECODER_NOT_FOUND:
      return "aucun décodeur pour ce format";
    case AVERROR_BUG:
    case AVERROR_BUG2:
    case AVERROR_BUFFER_TOO_SMALL:
      return "erreur interne du décodeur";
    case AVERROR_EOF:
      return "fin du fichier atteinte trop tôt";
    default:
      // Other codes are system errors (AVERROR(e) is −e) or FFmpeg's own tags.
      if (err < 0 && -err < 4096) return stored::reason(-err);
      return "erreur du décodeur";
  }
}

void run(Job job) {
  bool cancelled_now = false;
  auto cancelled = [&] { return cancelled_now || (job.cancel && job.cancel->load()); };
  // Ends the thread with an error shown as the track's status (nothing when cancelled).
  auto fail = [&](const std::string& text) {
    if (cancelled()) return;
    warn("Lecture impossible : {}", text);
    job.set_status(Status::failed(text));
  };

  auto prepared = prepare(job.url, job.token, job.cancel);
  if (!prepared.ok()) {
    auto& e = prepared.error();
    if (e.cancelled || cancelled()) return;
    if (!e.log_tpl.empty()) warn(e.log_tpl, e.log_arg);
    fail(e.text);
    return;
  }
  if (cancelled()) return;
  Opened& o = *prepared.value();
  const AVRational tb = o.stream->time_base;
  const bool has_tb = tb.num > 0 && tb.den > 0;
  set_duration(*job.state, job.generation, o.seconds());

  Resampler resampler(o.rate);
  std::vector<float> stereo, out;
  stereo.reserve(8192);
  out.reserve(8192);
  Packet pkt;
  std::string why;
  double skip_target = 0;
  double reader_pos = 0;  // end of the last packet read, seconds
  std::uint64_t bad_packets = 0;
  Ring& ring = *job.ring;
  Writer writer(ring, job.cancel);

  // Returns the position playback resumes from.
  auto seek_to = [&](double t) -> double {
    std::string err;
    if (o.demux->seek(o.track, has_tb ? seek_ticks(t, tb) : 0, err)) return t;
    warn("Déplacement impossible : {}", err);
    // Refused: the reader goes on where it was, and the position says so.
    return reader_pos;
  };
  auto apply_seek = [&](double t) {
    if (!std::isfinite(t)) t = 0;  // no time to go to: the start
    double pos = seek_to(t);
    writer.reset(pos);
    o.codec.reset();
    resampler.reset();
    skip_target = pos == t ? pos : 0;
    if (pos != t) reader_pos = pos;
  };

  double start = std::isfinite(job.start) ? job.start : 0;
  if (start > 0.5) {
    double pos = seek_to(start);
    writer.reset(pos);
    skip_target = pos == start ? pos : 0;
    o.codec.from_start(false);
  } else {
    o.codec.from_start(true);
  }
  job.set_status(Status::playing());

  bool seek_pending = false;
  double pending = 0;
  for (;;) {
    if (cancelled()) return;
    while (auto cmd = job.commands.try_recv()) {
      seek_pending = true;
      pending = cmd->seek;
    }
    if (seek_pending) {
      apply_seek(pending);
      seek_pending = false;
    }
    std::size_t limit = 192000 + 2 * std::size_t(std::floor(std::max(ring.crossfade.load(), 0.0f) * 48000.0f));
    if (ring.queued() > limit) {
      if (job.held) ++*job.held;
      auto wait = ring.paused.load() ? std::chrono::milliseconds(150) : std::chrono::milliseconds(40);
      if (job.commands.closed()) {
        std::this_thread::sleep_for(wait);
      } else if (auto cmd = job.commands.recv_timeout(wait)) {
        seek_pending = true;
        pending = cmd->seek;
      }
      continue;
    }
    auto next = o.demux->next(pkt.p, why);
    if (next == Demux::Next::End) {
      // Frames a decoder still holds belong before the end.
      stereo.clear();
      std::string derr;
      if (o.codec.drain(stereo, derr) == Codec::Outcome::Ok && !stereo.empty()) {
        out.clear();
        resampler.process(stereo, out);
        writer.push(out);
      }
      writer.end();
      if (job.commands.closed()) return;
      auto cmd = job.commands.recv_timeout(std::chrono::milliseconds(200));
      if (cmd) {
        apply_seek(cmd->seek);
      } else if (job.commands.closed()) {
        return;
      }
      continue;
    }
    if (next != Demux::Next::Packet) {
      if (cancelled()) return;
      if (next == Demux::Next::Container) {
        warn("Lecture du conteneur : {}", why);
        fail("Fichier audio abîmé");
      } else {
        fail(why);
      }
      return;
    }
    struct Unref {
      AVPacket* p;
      ~Unref() { av::fn().av_packet_unref(p); }
    } unref{pkt.p};
    if (pkt.p->stream_index != o.track) continue;
    auto end = has_tb ? packet_end(pkt.p, tb) : std::nullopt;
    if (end) reader_pos = *end;
    if (skip_target > 0) {
      if (end && *end < skip_target) continue;
      skip_target = 0;
    }
    stereo.clear();
    auto outcome = o.codec.decode(pkt.p, stereo, why);
    if (outcome == Codec::Outcome::Fatal) {
      fail("Décodage : " + why);
      return;
    }
    if (outcome == Codec::Outcome::Bad) {
      if (++bad_packets <= 4)
        warn(o.stream->codecpar->codec_id == AV_CODEC_ID_OPUS ? "Paquet Opus illisible : {}"
                                                               : "Paquet illisible : {}",
             why);
      continue;
    }
    out.clear();
    resampler.process(stereo, out);
    writer.push(out);
  }
}

om::Result<Planar, std::string> decode_all(const std::string& url,
                                           std::optional<std::string> token,
                                           source::Cancel cancel, const Progress& progress) {
  auto cancelled = [&] { return cancel && cancel->load(); };
  auto prepared = prepare(url, token, cancel);
  if (!prepared.ok()) return om::err(prepared.error().text);
  Opened& o = *prepared.value();
  o.codec.from_start(true);
  Resampler resampler(o.rate);
  if (cancelled()) return om::err(std::string("annulé"));

  Planar result;
  // Room for the whole track at once (a few seconds over, capped at three hours): growing
  // two vectors of a five-minute track copies and faults in hundreds of megabytes.
  const double expected = std::min(o.seconds(), 3.0 * 3600.0) + 2.0;
  if (expected > 2.0) {
    result.left.reserve(static_cast<std::size_t>(expected * RATE));
    result.right.reserve(static_cast<std::size_t>(expected * RATE));
  }
  std::vector<float> stereo;
  Packet pkt;
  std::string why;
  std::uint64_t packets = 0;
  auto append = [&] { resampler.process(stereo, result.left, result.right); };
  for (;;) {
    auto next = o.demux->next(pkt.p, why);
    if (next == Demux::Next::End) break;
    if (next == Demux::Next::Io) return om::err(why);
    if (next == Demux::Next::Container) return om::err(std::string("Fichier audio abîmé"));
    struct Unref {
      AVPacket* p;
      ~Unref() { av::fn().av_packet_unref(p); }
    } unref{pkt.p};
    if (pkt.p->stream_index != o.track) continue;
    if (++packets % 64 == 0 && progress) {
      float fraction = -1, mb = 0;
      {
        auto& buf = *o.demux->source().buffer();
        std::lock_guard<std::mutex> g(buf.mu);
        double got = double(buf.received());
        if (buf.content_length && *buf.content_length > 0)
          fraction = float(std::min(got / double(*buf.content_length), 1.0));
        else if (buf.done)
          fraction = 1;
        mb = float(got / 1048576.0);
      }
      progress(fraction, mb);
    }
    stereo.clear();
    auto outcome = o.codec.decode(pkt.p, stereo, why);
    if (outcome == Codec::Outcome::Fatal) return om::err("Décodage : " + why);
    if (outcome == Codec::Outcome::Ok) append();
    if (cancelled()) return om::err(std::string("annulé"));
  }
  stereo.clear();
  if (o.codec.drain(stereo, why) == Codec::Outcome::Ok && !stereo.empty()) append();
  if (result.left.empty()) return om::err(std::string("Titre vide"));
  return result;
}

}  // namespace audio::decode
