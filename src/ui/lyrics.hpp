#pragma once
// One lyric line laid out into rows of measured pieces (syllables when the line is timed) and
// painted with the sung part in one colour and the rest in another, the highlight cutting
// through a syllable at the point the song has reached. No state.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/models.hpp"
#include "ui/gui.hpp"

namespace ui::lyrics {

struct Piece {
  std::string text;
  double start = 0;  // seconds; 0 for untimed text
  double end = 0;
  float x = 0;  // from the line's left edge
  float w = 0;
  GalleyPtr galley;  // laid in the line's font without a colour
};

struct Laid {
  std::vector<std::vector<Piece>> rows;
  bool timed = false;
  FontId font;  // the font the pieces were laid in
};

struct LyricStyle {
  FontId font = FontId::proportional(16);
  float line_height = 24;
  float scale = 1;
  Color unsung;
  Color sung;
};

// How far the line is sung: nothing, everything, one fraction for every piece, or by the
// playback position against each piece's timing (untimed lines count as sung).
struct LyricProgress {
  enum class Kind : std::uint8_t { Unsung = 0, Sung = 1, Fraction = 2, Time = 3 };
  Kind kind = Kind::Unsung;
  double value = 0;
  static LyricProgress unsung() { return {}; }
  static LyricProgress sung() { return {Kind::Sung, 0}; }
  static LyricProgress fraction(float f) { return {Kind::Fraction, f}; }
  static LyricProgress time(double position) { return {Kind::Time, position}; }
  // The progress of one piece of a laid line, 0..1.
  float of(const Piece& p, bool timed) const;
};

// A summary of a lyrics record's texts and timings: layouts kept between frames are laid again
// when it changes.
std::uint64_t fingerprint(const models::Lyrics& lyrics);
// One more value folded into a key.
std::uint64_t mix(std::uint64_t key, std::uint64_t value);
std::uint64_t mix(std::uint64_t key, std::string_view text);

// Wraps the text (no words) as the kit wraps it, or places the words' syllables, a word never
// split across rows.
Laid lay(const Ui& ui, std::string_view text, const std::vector<models::LyricWord>& words, float wrap,
         const FontId& font);
// Paints the laid line with its top-left at (x, y), zoomed by the style's scale about its left
// edge at its vertical middle.
void paint(const Ui& ui, const Painter& painter, const Laid& laid, const LyricStyle& style, LyricProgress progress,
           float x, float y);

}  // namespace ui::lyrics
