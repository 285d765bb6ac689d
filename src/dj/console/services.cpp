// Local sampler files and the client's own services.
#include "dj/console/mod.hpp"

#include <algorithm>
#include <cmath>

#include "audio/av.hpp"
#include "audio/decode.hpp"

namespace dj {

namespace {

// An opened file with its first audio stream.
struct AvFile {
  // Owned by this struct and closed by its destructor, so an open that fails halfway needs no
  // cleanup of its own.
  AVFormatContext* fmt = nullptr;
  int stream = -1;
  ~AvFile() {
    if (fmt) audio::av::fn().avformat_close_input(&fmt);
  }
  bool open(const std::string& path) {
    if (!audio::av::load()) return false;
    // The extension is only a first guess at the format. If opening with that hint fails, a second
    // attempt without it lets FFmpeg probe the content, so a misnamed file can still open.
    const std::size_t dot = path.rfind('.');
    const AVInputFormat* hint =
        dot == std::string::npos ? nullptr : audio::av::fn().av_find_input_format(path.substr(dot + 1).c_str());
    if (audio::av::fn().avformat_open_input(&fmt, path.c_str(), hint, nullptr) < 0 &&
        (!hint || audio::av::fn().avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0))
      return false;
    if (audio::av::fn().avformat_find_stream_info(fmt, nullptr) < 0) return false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        stream = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
};

}  // namespace

// Reads the length in seconds without decoding. The stream's own duration comes first, in its time
// base: 441000 ticks of 1/44100 give 10 s. The container's duration is the fallback, and nothing
// is returned when neither is positive.
std::optional<double> file_duration(const std::string& path) {
  AvFile f;
  if (!f.open(path)) return std::nullopt;
  const AVStream* s = f.fmt->streams[f.stream];
  if (s->duration > 0) return static_cast<double>(s->duration) * av_q2d(s->time_base);
  if (f.fmt->duration > 0) return static_cast<double>(f.fmt->duration) / AV_TIME_BASE;
  return std::nullopt;
}

// Decodes the whole file into memory as two float channels of equal length. Failing to open the
// file or its decoder returns nothing, while a packet the decoder refuses is just skipped, so the
// result can be shorter than the file.
std::optional<DecodedFile> decode_file(const std::string& path) {
  AvFile f;
  if (!f.open(path)) return std::nullopt;
  const AVCodecParameters* par = f.fmt->streams[f.stream]->codecpar;
  const AVCodec* codec = audio::av::fn().avcodec_find_decoder(par->codec_id);
  if (!codec) return std::nullopt;
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(audio::av::fn().avcodec_alloc_context3(codec),
                                                                 [](AVCodecContext* c) { audio::av::fn().avcodec_free_context(&c); });
  if (!ctx || audio::av::fn().avcodec_parameters_to_context(ctx.get(), par) < 0 || audio::av::fn().avcodec_open2(ctx.get(), codec, nullptr) < 0)
    return std::nullopt;
  DecodedFile out;
  out.rate = ctx->sample_rate > 0 ? ctx->sample_rate : 48000;
  SwrContext* swr = nullptr;
  AVPacket* pkt = audio::av::fn().av_packet_alloc();
  AVFrame* frame = audio::av::fn().av_frame_alloc();
  std::vector<float> planes[2];
  // Takes every frame the decoder has ready. One packet may yield none or several, so this runs
  // after each accepted packet and once more after the final flush.
  auto drain = [&] {
    while (audio::av::fn().avcodec_receive_frame(ctx.get(), frame) == 0) {
      // Every layout to planar float at the file's own rate: first channel left, second right.
      if (!swr) {
        // The converter is set up from the first decoded frame and kept for the rest. Input and
        // output rates are equal, so n samples in need room for no more than n out.
        AVChannelLayout outl;
        audio::av::fn().av_channel_layout_default(&outl, std::min(frame->ch_layout.nb_channels, 2));
        if (audio::av::fn().swr_alloc_set_opts2(&swr, &outl, AV_SAMPLE_FMT_FLTP, frame->sample_rate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            audio::av::fn().swr_init(swr) < 0) {
          audio::av::fn().av_frame_unref(frame);
          return;
        }
        if (frame->ch_layout.nb_channels > 2) {
          // Keep the first two channels as they are instead of a down-mix.
          double matrix[2 * 64] = {};
          // The matrix holds one row of `in` gains per output channel. With six inputs, index 0
          // sends input 0 to the left and index 7 sends input 1 to the right; the other gains stay
          // zero.
          const int in = std::min(frame->ch_layout.nb_channels, 64);
          matrix[0] = 1;
          matrix[in + 1] = 1;
          // A custom matrix has to be set before initialisation, hence the close, set and init
          // again.
          audio::av::fn().swr_close(swr);
          audio::av::fn().swr_set_matrix(swr, matrix, in);
          audio::av::fn().swr_init(swr);
        }
      }
      const int n = frame->nb_samples;
      const int outch = std::min(frame->ch_layout.nb_channels, 2);
      planes[0].resize(static_cast<std::size_t>(n));
      planes[1].resize(static_cast<std::size_t>(n));
      std::uint8_t* dst[2] = {reinterpret_cast<std::uint8_t*>(planes[0].data()),
                              reinterpret_cast<std::uint8_t*>(planes[1].data())};
      const int got = audio::av::fn().swr_convert(swr, dst, n, const_cast<const std::uint8_t**>(frame->extended_data), n);
      if (got > 0) {
        out.left.insert(out.left.end(), planes[0].begin(), planes[0].begin() + got);
        // A mono source fills only the first plane, so its samples serve both sides.
        const auto& r = outch > 1 ? planes[1] : planes[0];
        out.right.insert(out.right.end(), r.begin(), r.begin() + got);
      }
      audio::av::fn().av_frame_unref(frame);
    }
  };
  while (audio::av::fn().av_read_frame(f.fmt, pkt) >= 0) {
    if (pkt->stream_index == f.stream && audio::av::fn().avcodec_send_packet(ctx.get(), pkt) >= 0) drain();
    audio::av::fn().av_packet_unref(pkt);
  }
  // The null packet tells the decoder that the input has ended. Without it, frames still buffered
  // inside would be missing from the end of the sound.
  audio::av::fn().avcodec_send_packet(ctx.get(), nullptr);
  drain();
  audio::av::fn().av_frame_free(&frame);
  audio::av::fn().av_packet_free(&pkt);
  audio::av::fn().swr_free(&swr);
  return out;
}

Services system_services(std::function<void()> repaint) {
  Services s;
  s.repaint = std::move(repaint);
  s.output = engine::system_output();
  s.decode_all = [](const std::string& url, const std::optional<std::string>& token,
                    const std::shared_ptr<std::atomic<bool>>& cancel,
                    const DecodeProgress& progress) -> om::Result<Decoded, std::string> {
    auto r = audio::decode::decode_all(url, token, cancel, progress);
    if (!r) return om::err(r.error());
    // The channels are moved out of the result, which avoids copying a whole track of samples.
    return Decoded{std::move(r->left), std::move(r->right)};
  };
  s.stream_url = [](const api::Api&, const models::Track& t) { return api::Api::stream_url(t, false); };
  s.search_tracks = [](const api::Api& a, const std::string& q) { return a.search_tracks(q); };
  s.file_duration = file_duration;
  s.decode_file = decode_file;
  s.open_file = integrations::files::open_file;
  return s;
}

}  // namespace dj
