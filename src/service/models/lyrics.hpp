#pragma once
// Lyrics, timed by line and by word.
#include "service/models/readers.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Lyrics: never fail; lines sorted by time with computed ends.

struct LyricPart {
  std::string text;  // trailing white space removed
  double start = 0;
  double end = 0;
  bool operator==(const LyricPart&) const = default;
};

struct LyricWord {
  std::vector<LyricPart> parts;  // never empty
  bool space_after = false;
  // A word from one item of a line's "words", or none when no part can be read.
  static std::optional<LyricWord> read(const Json& w);
  bool operator==(const LyricWord&) const = default;
};

struct LyricLine {
  std::string text;
  double time = 0;
  double end = 0;  // may be +infinity
  std::vector<LyricWord> words;
  double last_word_end = 0;
  bool operator==(const LyricLine&) const = default;
};

struct Lyrics {
  std::vector<LyricLine> synced;
  std::vector<std::string> lyrics;
  bool aligning = false;
  bool anchoring = false;
  bool refining = false;
  std::int8_t feedback = 0;  // -1, 0 or +1

  // Always succeeds: anything unusable gives empty values.
  static Decoded<Lyrics> from_json(Json v);
  // The lines sounding at `position` seconds: at most four indices into `synced`, ascending.
  std::vector<std::size_t> active_lines(double position) const;
  bool operator==(const Lyrics&) const = default;
};

}  // namespace models
