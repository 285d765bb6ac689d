#pragma once
// Real encoded audio for the decoder and engine tests, and pictures for the image decoders,
// made on first use with the ffmpeg command-line tool and kept for the rest of the run.
#include <string>
#include <vector>

namespace testing_support {

// The bytes of one of the files below; a test failure when ffmpeg cannot make it.
//   tone44.flac  3 s, 440 Hz at 0.125, 44.1 kHz stereo FLAC
//   tone48.wav   3 s, 48 kHz stereo 16-bit WAV        tone8s.wav / tone79.wav  8 s / 7.9 s
//   mono.wav     1 s, 22.05 kHz mono                   six.flac  1 s 5.1 (levels 0.1, 0.2, …)
//   opus.ogg, opus.webm (Opus), aac.m4a (AAC in MP4), vorbis.ogg, tone.mp3: 3 s tones
//   noise.flac   10 s of seeded noise, 48 kHz         long.opus.webm, long.m4a: 5 min tones
//   empty.wav    a WAV header with no sample          video.mkv  a picture track and no sound
//   p63.wav / p64.wav  63 / 64 packets of the WAV reader (1,024 frames each)
//   huge.png, huge.jpg, huge.webp  8008 × 8000 pixels of one colour: over the pixel limit
const std::string& media(const std::string& name);

// The content type a service would send for each file.
std::string media_type(const std::string& name);

// What the test null sink plays ("test48", 48 kHz stereo float), `seconds` of it counted in
// samples rather than by the clock, so a slow start of the recorder shortens nothing; empty
// when nothing came within a few seconds more.
std::vector<float> capture_sink(double seconds = 1.5);

}  // namespace testing_support
