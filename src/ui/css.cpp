#include "ui/css.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "textutil.hpp"
#include "theme/spec.hpp"

namespace ui::css {
namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr float kSlack = 0.05f;  // a text this much wider than the room still fits

struct Factors {
  float ascent, descent;
};

Factors factors(const FontId& font) {
  const auto& f = font.family;
  if (f.kind == FontFamily::Kind::Name && f.name == "consolas") return {0.8285f, 0.3424f};
  if (f.kind == FontFamily::Kind::Name && f.name.size() >= 7 && f.name.compare(0, 7, "jb-mono") == 0)
    return {1.02f, 0.30f};
  if (theme::spec::SQUARE) return {1.02f, 0.30f};
  return {1.0791f, 0.2510f};
}

GalleyPtr one_line(const Ui& ui, std::string_view text, const FontId& font, Color color,
                   float spacing) {
  LayoutJob j;
  j.text = std::string(text);
  j.font = font;
  j.color = color;
  j.letter_spacing = spacing;
  return ui.ctx().layout(std::move(j));
}

bool white(char32_t c) { return textutil::is_white_space(c); }

bool cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

std::string chars(const std::vector<Glyph>& g, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) textutil::append_utf8(s, g[i].chr);
  return s;
}

std::string trim_end(std::string_view s) { return std::string(textutil::trim_white_space_end(s)); }

}  // namespace

float snap(const Ui& ui, float v) {
  float p = ui.ctx().pixels_per_point();
  return std::round(v * p) / p;
}

float ascent(const Ui& ui, const FontId& font) { return snap(ui, factors(font).ascent * font.size); }

float line_h(const Ui& ui, const FontId& font) {
  Factors f = factors(font);
  return snap(ui, f.ascent * font.size) + snap(ui, f.descent * font.size);
}

float width(const Ui& ui, std::string_view text, const FontId& font) {
  return one_line(ui, text, font, kWhite, 0)->rect.width();
}

GalleyPtr galley(const Ui& ui, std::string_view text, const FontId& font, Color color,
                 float letter_spacing, float max_w) {
  GalleyPtr g = one_line(ui, text, font, color, letter_spacing);
  if (!std::isfinite(max_w) || max_w + kSlack >= g->rect.width()) return g;
  float e = one_line(ui, "…", font, color, letter_spacing)->rect.width();
  if (g->rows.empty()) return one_line(ui, "…", font, color, letter_spacing);
  const auto& glyphs = g->rows[0].glyphs;
  std::size_t n = 0;
  while (n < glyphs.size() && !(glyphs[n].x + glyphs[n].advance + e > max_w + kSlack)) ++n;
  return one_line(ui, chars(glyphs, 0, n) + "…", font, color, letter_spacing);
}

Vec2 block_top(const Ui& ui, const FontId& font, const Galley& block, float x, float y, float h) {
  float lh = line_h(ui, font), a = ascent(ui, font);
  return {x, snap(ui, y + (h - lh) / 2 + a) - block.first_baseline()};
}

Rect put(Ui& ui, const FontId& font, GalleyPtr block, Color color, float x, float y, float h) {
  float w = block ? block->rect.width() : 0;
  if (block && !block->text.empty()) ui.painter().galley(block_top(ui, font, *block, x, y, h), block, color);
  return Rect({x, y}, {x + w, y + h});
}

void put_on(const Painter& painter, const Ui& ui, const FontId& font, std::string_view text,
            Color color, float x, float y) {
  GalleyPtr g = one_line(ui, text, font, color, 0);
  if (g->text.empty()) return;
  painter.galley({x, snap(ui, y + ascent(ui, font)) - g->first_baseline()}, g, color);
}

Rect text_right(Ui& ui, const FontId& font, Color color, std::string_view text, float right,
                float cy) {
  GalleyPtr g = one_line(ui, text, font, color, 0);
  float lh = line_h(ui, font);
  return put(ui, font, g, color, right - g->rect.width(), cy - lh / 2, lh);
}

Rect text_center(Ui& ui, const FontId& font, Color color, std::string_view text, float cx,
                 float cy) {
  GalleyPtr g = one_line(ui, text, font, color, 0);
  float lh = line_h(ui, font);
  return put(ui, font, g, color, cx - g->rect.width() / 2, cy - lh / 2, lh);
}

Rect text_mid(Ui& ui, const FontId& font, Color color, std::string_view text, float x, float cy,
              float max_w) {
  GalleyPtr g = galley(ui, text, font, color, 0, max_w);
  float lh = line_h(ui, font);
  return put(ui, font, g, color, x, cy - lh / 2, lh);
}

std::vector<std::string> wrap_lines(const Ui& ui, std::string_view text, const FontId& font,
                                    float w) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string_view piece = text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
    GalleyPtr g = one_line(ui, piece, font, kWhite, 0);
    if (g->rows.empty() || g->rows[0].glyphs.empty()) {
      lines.emplace_back();
    } else {
      const auto& gl = g->rows[0].glyphs;
      const std::size_t n = gl.size();
      auto edge = [&](std::size_t i) { return gl[i].x + gl[i].advance; };
      std::size_t s = 0;
      float base = 0;
      for (;;) {
        std::size_t brk = 0;  // 0: no break opportunity on this line yet
        std::size_t overflow = n;
        for (std::size_t i = s; i < n; ++i) {
          char32_t c = gl[i].chr;
          if (!white(c) && i > s && edge(i) - base > w + kSlack) {
            overflow = i;
            break;
          }
          bool has_next = i + 1 < n;
          char32_t next = has_next ? gl[i + 1].chr : 0;
          if (c == U' ' || c == U'\t' ||
              (c == U'-' && has_next && u_isUAlphabetic(static_cast<UChar32>(next))) ||
              (has_next && cjk(c) && cjk(next)))
            brk = i + 1;
        }
        if (overflow == n) {
          lines.push_back(trim_end(chars(gl, s, n)));
          break;
        }
        std::size_t end = brk ? brk : overflow;
        lines.push_back(trim_end(chars(gl, s, end)));
        base = edge(end - 1);
        s = end;
      }
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

float paragraph(Ui& ui, const FontId& font, Color color, std::string_view text, int max_lines,
                float x, float y, float w, float lh, bool paint) {
  auto lines = wrap_lines(ui, text, font, w);
  std::size_t m = static_cast<std::size_t>(std::max(max_lines, 1));
  std::size_t shown = std::min(m, lines.size());
  if (paint) {
    for (std::size_t k = 0; k < shown; ++k) {
      GalleyPtr g;
      if (lines.size() > m && k + 1 == shown)
        g = galley(ui, trim_end(lines[k]) + "…", font, color, 0, w);
      else
        g = one_line(ui, lines[k], font, color, 0);
      put(ui, font, g, color, x, y + static_cast<float>(k) * lh, lh);
    }
  }
  return static_cast<float>(shown) * lh;
}

float block_text(Ui& ui, const FontId& font, Color color, std::string_view text,
                 std::optional<float> lh_opt) {
  float lh = lh_opt ? *lh_opt : line_h(ui, font);
  float w = ui.available_width();
  std::size_t n = std::min<std::size_t>(wrap_lines(ui, text, font, w).size(), 100);
  float h = static_cast<float>(n) * lh;
  auto [rect, resp] = ui.allocate_exact_size({w, h}, Sense::Hover);
  (void)resp;
  paragraph(ui, font, color, text, 100, rect.min.x, rect.min.y, w, lh, true);
  return h;
}

FontFamily icon_family(std::string_view glyph) {
  return FontFamily::named(glyph == "\uF8FF" ? "icons-regular" : "icons");
}

void icon_font(Ui& ui, std::string_view glyph, const FontId& font, Color color, float cx,
               float cy) {
  if (glyph.empty()) return;
  GalleyPtr g = one_line(ui, glyph, font, color, 0);
  float w = g->rect.width();
  ui.painter().galley({cx - w / 2, snap(ui, cy + 0.375f * font.size) - g->first_baseline()}, g,
                      color);
}

void icon(Ui& ui, std::string_view glyph, Color color, float cx, float cy, float size) {
  icon_font(ui, glyph, FontId(size, icon_family(glyph)), color, cx, cy);
}

float icon_w(const Ui& ui, std::string_view glyph, float size) {
  return one_line(ui, glyph, FontId(size, icon_family(glyph)), kWhite, 0)->rect.width();
}

float icon_left(Ui& ui, std::string_view glyph, Color color, float x, float cy, float size) {
  float w = icon_w(ui, glyph, size);
  icon(ui, glyph, color, x + w / 2, cy, size);
  return w;
}

}  // namespace ui::css
