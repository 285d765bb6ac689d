// Lyric lines laid out into pieces and painted with their karaoke highlight.
#include "ui/lyrics.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/css.hpp"

namespace ui::lyrics {

// A fraction is returned unclamped, so its maker has to keep it within 0..1; only the timed case
// clamps.
float LyricProgress::of(const Piece& p, bool timed) const {
  switch (kind) {
    case Kind::Unsung: return 0;
    case Kind::Sung: return 1;
    case Kind::Fraction: return static_cast<float>(value);
    case Kind::Time:
      if (!timed) return 1;
      // A piece from 10.0 to 10.5 at position 10.2 gives 0.4. The 0.001 floor avoids dividing by
      // zero when a piece ends where it starts.
      return static_cast<float>(std::clamp((value - p.start) / std::max(p.end - p.start, 0.001), 0.0, 1.0));
  }
  return 0;
}

// The key is shifted into itself, so the order of the folded values matters. Unsigned overflow
// simply wraps.
std::uint64_t mix(std::uint64_t key, std::uint64_t value) {
  key ^= value + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2);
  return key * 0x100000001b3ull;
}

// Hashes the bytes on their own first, then folds the result in as one value, so even an empty
// text takes part in the key.
std::uint64_t mix(std::uint64_t key, std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  return mix(key, h);
}

namespace {
// Takes the exact bit pattern, so time changes smaller than a second still count.
std::uint64_t bits(double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
}  // namespace

std::uint64_t fingerprint(const models::Lyrics& lyrics) {
  std::uint64_t k = mix(lyrics.synced.size(), lyrics.lyrics.size());
  for (const auto& line : lyrics.synced) {
    k = mix(mix(mix(k, line.text), bits(line.time)), bits(line.end));
    for (const auto& w : line.words)
      for (const auto& p : w.parts) k = mix(mix(k, bits(p.start)), p.text.size());
  }
  for (const auto& line : lyrics.lyrics) k = mix(k, line);
  return k;
}

// Plain text becomes one piece per wrapped row with zero times; words become one piece per part,
// with rows broken only between words.
Laid lay(const Ui& ui, std::string_view text, const std::vector<models::LyricWord>& words, float wrap,
         const FontId& font) {
  Laid laid;
  laid.font = font;
  // Laid without a colour so that every colour of the line shares one layout.
  const Color none{0, 0, 0, 0};
  if (words.empty()) {
    for (auto& line : css::wrap_lines(ui, text, font, wrap)) {
      GalleyPtr g = css::galley(ui, line, font, none, 0, INFINITY);
      // Measured before the galley is moved into the piece.
      const float w = g->rect.width();
      laid.rows.push_back({Piece{std::move(line), 0, 0, 0, w, std::move(g)}});
    }
    return laid;
  }
  laid.timed = true;
  const float space = css::galley(ui, " ", font, none, 0, INFINITY)->rect.width();
  // A little slack, so that rounding in the summed widths does not break a row that just fits.
  const float limit = wrap + 0.05f;
  laid.rows.emplace_back();
  float x = 0;
  std::vector<GalleyPtr> parts;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const models::LyricWord& word = words[i];
    parts.clear();
    float total = 0;
    for (const auto& part : word.parts) {
      parts.push_back(css::galley(ui, part.text, font, none, 0, INFINITY));
      total += parts.back()->rect.width();
    }
    // The whole word is measured before any part is placed. With a limit of 200.05 and x at 150,
    // two parts of 30 reach 210 and both go to a new row. A word too wide for any row stays at x =
    // 0 and runs over, rather than leaving an empty row behind.
    if (x > 0 && x + total > limit) {
      laid.rows.emplace_back();
      x = 0;
    }
    for (std::size_t k = 0; k < word.parts.size(); ++k) {
      const auto& part = word.parts[k];
      const float w = parts[k]->rect.width();
      laid.rows.back().push_back(Piece{part.text, part.start, part.end, x, w, parts[k]});
      x += w;
    }
    // The space only moves x and makes no piece; a row break resets x, so no row starts with it.
    if (i + 1 < words.size() && word.space_after) x += space;
  }
  return laid;
}

void paint(const Ui& ui, const Painter& painter, const Laid& laid, const LyricStyle& style, LyricProgress progress,
           float x, float y) {
  if (painter.opacity() <= 0) return;
  const float scale = style.scale;
  // A zoomed line is laid in the zoomed font so that its glyphs stay sharp.
  FontId font = style.font;
  if (scale != 1) font.size *= scale;
  // Rows are placed with the unzoomed metrics, then their positions are scaled about cy.
  const float lh = css::line_h(ui, style.font);
  const float pad = (style.line_height - lh) / 2;
  const float cy = y + static_cast<float>(laid.rows.size()) * style.line_height / 2;
  const float ascent = css::ascent(ui, font);
  const Rect clip = painter.clip_rect();
  for (std::size_t i = 0; i < laid.rows.size(); ++i) {
    const float row_top = y + static_cast<float>(i) * style.line_height + pad;
    // Two rows of 24 from y = 100 have their middle at 124; with a pad of 2 and a scale of 1.5,
    // the first row's top moves from 102 to 124 - 33 = 91.
    const float ys = cy + (row_top - cy) * scale;
    for (const Piece& piece : laid.rows[i]) {
      const float px = x + piece.x;
      const float zx = x + (px - x) * scale;
      const float p = progress.of(piece, laid.timed);
      // The first baseline on a whole physical pixel.
      // The layout kept by `lay` serves unzoomed paints in its font.
      auto put = [&](const Painter& on, Color c) {
        GalleyPtr g = scale == 1 && piece.galley && laid.font == font
                          ? piece.galley
                          : css::galley(ui, piece.text, font, Color{0, 0, 0, 0}, 0, INFINITY);
        const float base = css::snap(ui, ys + ascent);
        on.galley({css::snap(ui, zx), base - g->first_baseline()}, g, c);
      };
      // A partly sung piece is painted twice: whole in the unsung colour, then over it in the sung
      // colour, cut at the wipe.
      if (p < 1) put(painter, style.unsung);
      if (p > 0) {
        // With x = 10, px = 50, a width of 50 and p = 0.4, the cut falls at 70 unzoomed and at 130
        // at scale 2.
        float right = (px + piece.w * p - x) * scale + x;
        // A finished piece gets extra room on the right, so glyph parts reaching past its measured
        // width are not cut.
        if (p >= 1) right += style.line_height;
        const Rect wipe({(px - x) * scale + x - 2, ys - style.line_height}, {right, ys + 2 * style.line_height});
        // Intersecting with the painter's own clip keeps the highlight inside the area the caller
        // allowed.
        put(painter.with_clip_rect(clip.intersect(wipe)), style.sung);
      }
    }
  }
}

}  // namespace ui::lyrics
