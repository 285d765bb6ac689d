/*
 * Makes test media by name and keeps the bytes in memory. `media` looks the name up in a map; on a
 * miss it either builds the WAV header by hand or turns the name into ffmpeg arguments, runs the
 * tool into a temporary directory and reads the file back. `media_type` goes by the name alone and
 * needs no file made. `capture_sink` shares none of this state: it records what the test sink
 * plays through parec.
 */
#include "support/media.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "support/test_env.hpp"

namespace testing_support {

namespace {

// The length is text pasted into the filter as it stands, so "7.9" reaches ffmpeg unrounded:
// tone(44100, "3") gives "sine=frequency=440:sample_rate=44100:duration=3".
std::string tone(int rate, const char* seconds) {
  return std::string("sine=frequency=440:sample_rate=") + std::to_string(rate) +
         ":duration=" + seconds;
}

std::vector<std::string> recipe(const std::string& name) {
  using V = std::vector<std::string>;
  if (name == "tone44.flac") return {"-f", "lavfi", "-i", tone(44100, "3"), "-ac", "2", "-c:a", "flac"};
  if (name == "tone48.wav") return {"-f", "lavfi", "-i", tone(48000, "3"), "-ac", "2", "-c:a", "pcm_s16le"};
  if (name == "tone8s.wav") return {"-f", "lavfi", "-i", tone(48000, "8"), "-ac", "2", "-c:a", "pcm_s16le"};
  if (name == "tone79.wav") return {"-f", "lavfi", "-i", tone(48000, "7.9"), "-ac", "2", "-c:a", "pcm_s16le"};
  if (name == "mono.wav") return {"-f", "lavfi", "-i", tone(22050, "1"), "-ac", "1", "-c:a", "pcm_s16le"};
  // One expression per channel, split by bars: sines in the first two, constant levels in the
  // other four, so that each channel can be told apart by its level.
  if (name == "six.flac")
    return {"-f", "lavfi", "-i",
            "aevalsrc=0.1*sin(2*PI*440*t)|0.2*sin(2*PI*440*t)|0.3|0.4|0.5|0.6:"
            "s=48000:d=1:channel_layout=5.1",
            "-c:a", "flac"};
  if (name == "opus.ogg") return {"-f", "lavfi", "-i", tone(48000, "3"), "-ac", "2", "-c:a", "libopus"};
  if (name == "opus.webm") return {"-f", "lavfi", "-i", tone(48000, "3"), "-ac", "2", "-c:a", "libopus"};
  if (name == "aac.m4a") return {"-f", "lavfi", "-i", tone(44100, "3"), "-ac", "2", "-c:a", "aac"};
  if (name == "vorbis.ogg") return {"-f", "lavfi", "-i", tone(44100, "3"), "-ac", "2", "-c:a", "libvorbis"};
  if (name == "tone.mp3") return {"-f", "lavfi", "-i", tone(44100, "3"), "-ac", "2", "-c:a", "libmp3lame"};
  // The fixed seed gives the same noise on each run.
  if (name == "noise.flac")
    return {"-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:duration=10:seed=7:amplitude=0.5",
            "-ac", "2", "-c:a", "flac"};
  // 63 and 64 packets of 1,024 frames for the WAV reader.
  if (name == "p63.wav")
    return {"-f", "lavfi", "-i", tone(48000, "2"), "-af", "atrim=end_sample=64512", "-ac", "2", "-c:a", "pcm_s16le"};
  // The 2 s source holds 96,000 samples, more than the 65,536 kept here (64 × 1,024), so the trim
  // alone sets the length.
  if (name == "p64.wav")
    return {"-f", "lavfi", "-i", tone(48000, "2"), "-af", "atrim=end_sample=65536", "-ac", "2", "-c:a", "pcm_s16le"};
  if (name == "video.mkv")
    return {"-f", "lavfi", "-i", "testsrc=duration=0.2:size=32x32:rate=10", "-c:v", "mjpeg"};
  if (name == "long.opus.webm")
    return {"-f", "lavfi", "-i", tone(48000, "300"), "-ac", "2", "-c:a", "libopus", "-b:a", "128k"};
  if (name == "long.m4a")
    return {"-f", "lavfi", "-i", tone(44100, "300"), "-ac", "2", "-c:a", "aac", "-b:a", "192k"};
  // Pictures of 8008 × 8000 pixels, over the decoders' 64-million-pixel limit, a few
  // hundred kilobytes at most on disk (one flat colour) but 256 MB once decoded.
  const std::string huge = "color=c=white:s=8008x8000";
  // One bit a pixel keeps the raw picture at 8,008,000 bytes even before PNG compresses it.
  if (name == "huge.png") return {"-f", "lavfi", "-i", huge, "-frames:v", "1", "-pix_fmt", "monob"};
  if (name == "huge.jpg") return {"-f", "lavfi", "-i", huge, "-frames:v", "1", "-c:v", "mjpeg"};
  if (name == "huge.webp")
    return {"-f", "lavfi", "-i", huge, "-frames:v", "1", "-c:v", "libwebp", "-lossless", "1", "-compression_level", "0"};
  return V{};
}

// A canonical WAV header that announces 48 kHz stereo 16-bit and no data.
std::string empty_wav() {
  std::string w;
  // RIFF numbers go lowest byte first: 48000 (0xBB80) is written 80 BB 00 00.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(char((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    w.push_back(char(v & 0xff));
    w.push_back(char(v >> 8));
  };
  w += "RIFF";
  // The bytes after this field: 4 for "WAVE", 24 for the fmt chunk with its header, 8 for the data
  // chunk's header and 0 of samples.
  u32(36);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(48000);
  // Bytes a second, 192,000; the 4 there is the frame size written next, 2 channels of 2 bytes.
  u32(48000 * 4);
  u16(4);
  u16(16);
  w += "data";
  u32(0);
  return w;
}

}  // namespace

// A name that fails is stored as an empty string, so the test failure is reported on the first
// request and later ones get the empty bytes at once.
const std::string& media(const std::string& name) {
  static std::mutex mu;
  static TempDir dir;
  // Callers hold references into this map: adding entries to a std::map moves none of the others,
  // and nothing is erased here.
  static std::map<std::string, std::string> files;
  // Held while ffmpeg runs too, so two threads asking for one file make it once.
  std::lock_guard<std::mutex> g(mu);
  if (auto it = files.find(name); it != files.end()) return it->second;
  if (name == "empty.wav") return files[name] = empty_wav();
  auto args = recipe(name);
  if (args.empty()) {
    ADD_FAILURE() << "no media file " << name;
    return files[name];
  }
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string path = dir / name;
  argv.push_back("-y");
  argv.push_back(path);
  auto r = run_program(argv, 120);
  if (r.status != 0) {
    ADD_FAILURE() << "ffmpeg could not make " << name << ": " << r.err;
    return files[name];
  }
  return files[name] = read_all(path);
}

std::string media_type(const std::string& name) {
  auto ends = [&](const char* ext) {
    std::string e(ext);
    // The size is checked first, since the subtraction would wrap round for a name shorter than
    // the extension.
    return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  if (ends(".flac")) return name == "noise.flac" ? "application/octet-stream" : "audio/flac";
  if (ends(".wav")) return name == "mono.wav" ? "audio/x-wav" : "audio/wav";
  if (ends(".mkv")) return "video/x-matroska";
  if (ends(".webm")) return "audio/webm; codecs=\"opus\"";
  if (ends(".ogg")) return "audio/ogg";
  if (ends(".m4a")) return "audio/mp4";
  if (ends(".mp3")) return "audio/mpeg";
  return "application/octet-stream";
}

std::vector<float> capture_sink(double seconds) {
  // 1.5 s is 72,000 frames of 2 floats, 576,000 bytes; `head` ends the recording at that count.
  const auto bytes = static_cast<long>(seconds * 48000) * 2 * static_cast<long>(sizeof(float));
  // The shell's own timeout comes 2 s before the one given to `run_program`, so a silent sink
  // still returns what was recorded.
  const int limit = static_cast<int>(seconds) + 8;
  auto r = run_program({"sh", "-c",
                        "timeout " + std::to_string(limit) +
                            " parec --device=test48.monitor --raw --format=float32le --rate=48000 --channels=2"
                            " | head -c " + std::to_string(bytes)},
                       limit + 2);
  // The division drops a float cut short at the end.
  std::vector<float> s(r.out.size() / sizeof(float));
  std::memcpy(s.data(), r.out.data(), s.size() * sizeof(float));
  return s;
}

}  // namespace testing_support
