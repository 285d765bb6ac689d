#pragma once
// FFmpeg and libopus, loaded on first use rather than with the program: together they pull in
// about eighty shared libraries (every codec FFmpeg was built with) that the window's first
// frame has no use for. Whoever decodes asks for `av::load()` once, then calls through
// `av::fn()`, whose members carry the libraries' own names and types.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}
#include <opus/opus.h>

#include <string>

namespace audio::av {

// Every function the decoders call, with the library it comes from.
#define OM_AV_FUNCTIONS(X)                                                                              \
  X(avutil, av_strerror) X(avutil, av_log_set_level) X(avutil, av_malloc) X(avutil, av_free)           \
  X(avutil, av_freep) X(avutil, av_frame_alloc) X(avutil, av_frame_free) X(avutil, av_frame_unref)     \
  X(avutil, av_rescale_q) X(avutil, av_sample_fmt_is_planar) X(avutil, av_get_packed_sample_fmt)       \
  X(avutil, av_channel_layout_default)                                                                 \
  X(avformat, avio_alloc_context) X(avformat, avio_context_free) X(avformat, av_probe_input_buffer2)   \
  X(avformat, avformat_alloc_context) X(avformat, avformat_open_input)                                 \
  X(avformat, avformat_find_stream_info) X(avformat, avformat_close_input)                             \
  X(avformat, av_find_best_stream) X(avformat, av_read_frame) X(avformat, av_seek_frame)              \
  X(avformat, av_find_input_format)                                                                    \
  X(avcodec, avcodec_find_decoder) X(avcodec, avcodec_alloc_context3)                                  \
  X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_open2) X(avcodec, avcodec_send_packet) \
  X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_flush_buffers) X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_get_name) X(avcodec, av_packet_alloc) X(avcodec, av_packet_free)                 \
  X(avcodec, av_packet_unref) X(avcodec, av_packet_get_side_data)                                      \
  X(swresample, swr_alloc_set_opts2) X(swresample, swr_init) X(swresample, swr_close)                 \
  X(swresample, swr_set_matrix) X(swresample, swr_convert) X(swresample, swr_free)                     \
  X(opus, opus_decoder_create) X(opus, opus_decoder_destroy) X(opus, opus_decode_float)               \
  X(opus, opus_decoder_ctl) X(opus, opus_strerror)

struct Functions {
#define OM_AV_POINTER(lib, name) decltype(&::name) name = nullptr;
  OM_AV_FUNCTIONS(OM_AV_POINTER)
#undef OM_AV_POINTER
};

// Loads the libraries once (any thread may ask, the first does the work) and silences their
// log. False when one or a function is missing, with the loader's reason in `why`.
bool load(std::string* why = nullptr);

// The functions; only after `load()` said yes.
const Functions& fn();

}  // namespace audio::av
