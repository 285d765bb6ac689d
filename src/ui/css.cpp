/*
 * Lays out and paints text, icons, buttons, inputs and menus inside line boxes whose height comes
 * from fixed per-font factors, not from the measured galley. Text is laid out by one_line or
 * galley, then put and block_top shift it so that its first baseline lands on a whole pixel of the
 * box. Wrapping works on glyph positions, and paragraph and block_text build on it. The applied
 * theme's term flag changes metrics, labels and borders, so a size measured under one theme does
 * not hold under the other. Menu rows and blocks keep sizes in the context's data between frames.
 */
#include "ui/css.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "base/saturate.hpp"
#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/kit/icons.hpp"
#include "ui/gui/probe.hpp"
#include "ui/kit/metrics.hpp"

namespace ui::css {
namespace {

constexpr Color kWhite{255, 255, 255, 255};

// Multiples of the font size: at size 20 the consolas pair gives an ascent of 16.57 and a descent
// of 6.848 before snapping.
struct Factors {
  float ascent, descent;
};

// Named families are tested before the theme, so consolas and the jb-mono faces keep their own
// numbers under either theme; any other family follows the term flag.
Factors factors(const FontId& font) {
  const auto& f = font.family;
  if (f.kind == FontFamily::Kind::Name && f.name == "consolas") return {0.8285f, 0.3424f};
  if (f.kind == FontFamily::Kind::Name && f.name.size() >= 7 && f.name.compare(0, 7, "jb-mono") == 0)
    return {1.02f, 0.30f};
  if (theme::applied().term) return {1.02f, 0.30f};
  return {1.0791f, 0.2510f};
}

GalleyPtr one_line(const Ui& ui, std::string_view text, const FontId& font, Color color,
                   float spacing) {
  return ui.ctx().fonts().layout(text, font, color, spacing);
}

bool white(char32_t c) { return textutil::is_white_space(c); }

// Hiragana and Katakana, the ideographs from U+3400 to U+9FFF, and Hangul syllables. CJK
// punctuation such as U+3002 lies outside, so it gives no break opportunity beside it.
bool cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Rebuilds UTF-8 from the half-open glyph range [from, to), because wrapping counts in glyphs and
// not in bytes.
std::string chars(const std::vector<Glyph>& g, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) textutil::append_utf8(s, g[i].chr);
  return s;
}

std::string trim_end(std::string_view s) { return std::string(textutil::trim_white_space_end(s)); }

}  // namespace

// Rounds to the nearest physical pixel and returns points: at 1.5 pixels per point, 10.2 becomes
// 15.3, then 15, then 10.
float snap(const Ui& ui, float v) {
  float p = ui.ctx().pixels_per_point();
  return std::round(v * p) / p;
}

float ascent(const Ui& ui, const FontId& font) { return snap(ui, factors(font).ascent * font.size); }

// Ascent and descent are rounded apart so that the baseline inside the line is itself on a pixel.
// The sum can differ from rounding once: size 10 with the default factors at scale 1 gives 11 + 3
// = 14, while 13.3 would round to 13.
float line_h(const Ui& ui, const FontId& font) {
  Factors f = factors(font);
  return snap(ui, f.ascent * font.size) + snap(ui, f.descent * font.size);
}

float width(const Ui& ui, std::string_view text, const FontId& font) {
  return one_line(ui, text, font, kWhite, 0)->rect.width();
}

GalleyPtr galley(const Ui& ui, std::string_view text, const FontId& font, Color color,
                 float letter_spacing, float max_w) {
  return ui.ctx().fonts().layout_fitted(text, font, color, letter_spacing, max_w);
}

// Centres the line box in h, finds the baseline in it, snaps that, and only then steps back to the
// galley's top. With y 100, h 30, a line of 19 and an ascent of 15, the baseline is 120.5, snapped
// to 121. Snapping the top instead could leave the baseline between pixels.
Vec2 block_top(const Ui& ui, const FontId& font, const Galley& block, float x, float y, float h) {
  float lh = line_h(ui, font), a = ascent(ui, font);
  return {x, snap(ui, y + (h - lh) / 2 + a) - block.first_baseline()};
}

// A null or empty block paints nothing but still yields a rect of height h, so callers can place
// things around it. The rect is the line box, not the ink.
Rect put(Ui& ui, const FontId& font, GalleyPtr block, Color color, float x, float y, float h) {
  float w = block ? block->rect.width() : 0;
  if (block && !block->text.empty()) ui.painter().galley(block_top(ui, font, *block, x, y, h), block, color);
  return Rect({x, y}, {x + w, y + h});
}

// Here y is the top of the line box, not its centre. The ui serves only for layout and metrics;
// the drawing goes to the painter passed in.
void put_on(const Painter& painter, const Ui& ui, const FontId& font, std::string_view text,
            Color color, float x, float y) {
  GalleyPtr g = one_line(ui, text, font, color, 0);
  if (g->text.empty()) return;
  painter.galley({x, snap(ui, y + ascent(ui, font)) - g->first_baseline()}, g, color);
}

// The rect's right edge is at right, and cy is the middle of the line box; the line's own height
// is passed on, so put adds no extra leading.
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

namespace {
// word_wide has a meaning only when split is set.
struct Line {
  std::string text;
  // It ends inside a word, and that word alone is wider than the line.
  bool split = false, word_wide = false;
};

// Whether a line may end after glyph i (before i + 1): at a space, after a hyphen inside a
// word, between two CJK characters.
bool break_after(const std::vector<Glyph>& gl, std::size_t i) {
  const char32_t c = gl[i].chr;
  const bool has_next = i + 1 < gl.size();
  const char32_t next = has_next ? gl[i + 1].chr : 0;
  // A hyphen counts only before a letter, so "3-4" stays whole. The last glyph of a row never
  // counts through the hyphen or CJK rules, as both look at the one after it.
  return c == U' ' || c == U'\t' || (c == U'-' && has_next && u_isUAlphabetic(static_cast<UChar32>(next))) ||
         (has_next && cjk(c) && cjk(next));
}

// Greedy wrapping: each newline-separated piece is laid out once as a single row, and that row is
// then cut by glyph positions. The result has at least one line: empty text gives one empty line,
// and a trailing newline adds another.
std::vector<Line> wrap_marked(const Ui& ui, std::string_view text, const FontId& font, float w) {
  std::vector<Line> lines;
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
      // Right edge of glyph i in the coordinates of the uncut row; subtracting base makes it
      // relative to the current line.
      auto edge = [&](std::size_t i) { return gl[i].x + gl[i].advance; };
      std::size_t s = 0;
      float base = 0;
      for (;;) {
        std::size_t brk = 0;  // 0: no break opportunity on this line yet
        std::size_t overflow = n;
        for (std::size_t i = s; i < n; ++i) {
          char32_t c = gl[i].chr;
          // White space never overflows, as it hangs past the edge and is trimmed afterwards. The
          // i > s test gives every line at least one glyph, without which a width smaller than a
          // glyph would loop forever.
          if (!white(c) && i > s && edge(i) - base > w + kFitSlack) {
            overflow = i;
            break;
          }
          if (break_after(gl, i)) brk = i + 1;
        }
        if (overflow == n) {
          lines.push_back({trim_end(chars(gl, s, n))});
          break;
        }
        // Without a break opportunity the word is cut at the overflowing glyph. Take "hello world"
        // with glyphs 10 wide, w = 80 and a slack under 10: "r" at index 8 ends at 90 and
        // overflows, brk is 6 after the space, so the line is "hello" and the next starts at glyph
        // 6 with base 60.
        std::size_t end = brk ? brk : overflow;
        Line line{trim_end(chars(gl, s, end))};
        // Cut between two glyphs of one word: measured whole, from the break before it to the
        // one after it, that word is wider than the line or the cut is wrong.
        if (!white(gl[end].chr) && !break_after(gl, end - 1)) {
          line.split = true;
          // The walk back may pass s into lines already pushed, so a word spread over three lines
          // is still measured from its beginning.
          std::size_t a = end - 1, b = end;
          while (a > 0 && !break_after(gl, a - 1)) --a;
          while (b + 1 < n && !break_after(gl, b)) ++b;
          line.word_wide = edge(b) - gl[a].x > w + kFitSlack;
        }
        lines.push_back(std::move(line));
        base = edge(end - 1);
        s = end;
      }
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}
}  // namespace

std::vector<std::string> wrap_lines(const Ui& ui, std::string_view text, const FontId& font,
                                    float w) {
  std::vector<std::string> out;
  for (Line& l : wrap_marked(ui, text, font, w)) out.push_back(std::move(l.text));
  return out;
}

// Returns the height of the lines shown, at least one even when max_lines is zero or negative.
// With paint false it wraps the same way but draws nothing, so a measuring pass agrees with a
// painting one.
float paragraph(Ui& ui, const FontId& font, Color color, std::string_view text, int max_lines,
                float x, float y, float w, float lh, bool paint, bool centred) {
  auto lines = wrap_marked(ui, text, font, w);
  std::size_t m = static_cast<std::size_t>(std::max(max_lines, 1));
  std::size_t shown = std::min(m, lines.size());
  if (paint) {
    for (std::size_t k = 0; k < shown; ++k) {
      GalleyPtr g;
      // Only the last visible line gets the ellipsis, and only when lines remain after it; it goes
      // through the fitted layout because the added character may no longer fit in w.
      if (lines.size() > m && k + 1 == shown) {
        g = galley(ui, trim_end(lines[k].text) + "…", font, color, 0, w);
      } else {
        g = one_line(ui, lines[k].text, font, color, 0);
        if (lines[k].split) note_split_word(ui.ctx(), lines[k].word_wide);
      }
      // A line wider than w starts at x instead of being centred out over the left edge.
      const float left = centred ? x + std::max(0.0f, (w - g->rect.width()) / 2) : x;
      put(ui, font, g, color, left, y + static_cast<float>(k) * lh, lh);
    }
  }
  return static_cast<float>(shown) * lh;
}

// Returns the font unchanged when the text fits or the size is already at the floor, which also
// keeps the clamp's bounds in order. At size 20, a text 300 wide in 200 starts from 13.33, so 13,
// and steps down while too wide. At the floor the text may still exceed w.
FontId shrink_to_fit(const Ui& ui, std::string_view text, const FontId& font, float floor, float w) {
  FontId f = font;
  const float full = width(ui, text, font);
  if (full <= w + kFitSlack || font.size <= floor) return f;
  // Whole sizes only: a window dragged wider would otherwise rasterise a new size every frame.
  // Widths grow about in proportion to the size; hinting may make the first guess too wide.
  f.size = std::clamp(std::floor(font.size * w / full), floor, font.size);
  while (f.size > floor && width(ui, text, f) > w + kFitSlack) f.size = std::max(floor, f.size - 1);
  return f;
}

// Space has to be allocated before painting, so the text is wrapped once for its height and again
// in paragraph. Both use the same width and the same cap of 100 lines; change them together or the
// text and its space disagree.
float block_text(Ui& ui, const FontId& font, Color color, std::string_view text,
                 std::optional<float> lh_opt, bool centred) {
  float lh = lh_opt ? *lh_opt : line_h(ui, font);
  float w = ui.available_width();
  std::size_t n = std::min<std::size_t>(wrap_lines(ui, text, font, w).size(), 100);
  float h = static_cast<float>(n) * lh;
  auto [rect, resp] = ui.allocate_exact_size({w, h}, Sense::Hover);
  (void)resp;
  paragraph(ui, font, color, text, 100, rect.min.x, rect.min.y, w, lh, true, centred);
  return h;
}

// Goes together with face_glyph: the outline heart needs both the regular face and the replaced
// code point, and either one alone picks another picture.
FontFamily icon_family(std::string_view glyph) {
  return FontFamily::named(glyph == icon::heart_outline ? "icons-regular" : "icons");
}

namespace {
// U+F8FF names the outline heart, which the icon font keeps as its regular face's U+F004 (its
// own U+F8FF is another picture).
std::string_view face_glyph(std::string_view glyph) { return glyph == icon::heart_outline ? icon::heart : glyph; }
}  // namespace

// The baseline sits 0.375 of the size below cy: at size 16 and cy 100 that is 106. The caller
// chooses the font, so icon_family is not applied here.
void icon_font(Ui& ui, std::string_view glyph, const FontId& font, Color color, float cx,
               float cy) {
  if (glyph.empty()) return;
  GalleyPtr g = one_line(ui, face_glyph(glyph), font, color, 0);
  float w = g->rect.width();
  ui.painter().galley({cx - w / 2, snap(ui, cy + 0.375f * font.size) - g->first_baseline()}, g,
                      color);
}

void icon(Ui& ui, std::string_view glyph, Color color, float cx, float cy, float size) {
  icon_font(ui, glyph, FontId(size, icon_family(glyph)), color, cx, cy);
}

float icon_w(const Ui& ui, std::string_view glyph, float size) {
  return one_line(ui, face_glyph(glyph), FontId(size, icon_family(glyph)), kWhite, 0)->rect.width();
}

// Returns the glyph's width so that the caller can move on past it.
float icon_left(Ui& ui, std::string_view glyph, Color color, float x, float cy, float size) {
  float w = icon_w(ui, glyph, size);
  icon(ui, glyph, color, x + w / 2, cy, size);
  return w;
}


// ---------------------------------------------------------------------------------------------
// Buttons, fields, rows and menus

namespace {
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kNone{0, 0, 0, 0};

// The first match wins: no label means no gap, then an explicit gap, then 8 for secondary buttons.
// Otherwise it is a space in the label's font, plus 1 in the term theme, where text() spaces
// letters by 1.
float icon_gap(const Btn& b, const Ui& ui, const Btn::Label& l) {
  if (b.label.empty()) return 0;
  if (b.gap) return *b.gap;
  if (b.secondary) return 8;
  return width(ui, " ", l.font) + (theme::applied().term ? 1.0f : 0.0f);
}

bool primary_click(const Response& r) { return r.clicked; }
}  // namespace

// A whole number of physical pixels, at least one, in points: a scale of 1.5 gives 1 pixel or
// 0.667 points, and a scale of 2 gives 2 pixels or 1 point.
float hairline(const Ui& ui) {
  float p = ui.ctx().pixels_per_point();
  return std::max(std::floor(p), 1.0f) / p;
}

// The term theme ignores size and uses upper-case text at 12. Measuring and painting both take the
// label from here, so they see the same string and spacing.
Btn::Label Btn::text() const {
  FontFamily fam = FontFamily::named(secondary ? "semibold" : "bold");
  if (theme::applied().term) return {FontId(12, fam), textutil::upper(label), 1};
  return {FontId(size, fam), label, 0};
}

// Must add up the same parts as paint: label, icon, gap, and letter spacing once after each of
// label and icon. The term theme adds a hairline on each side for the border drawn inside the
// rect. Without a label the height comes from the font size, not from a line.
Vec2 Btn::measure(const Ui& ui) const {
  Label l = text();
  float w = css::galley(ui, l.text, l.font, kWhite, l.spacing, INFINITY)->rect.width() + l.spacing;
  if (!icon.empty()) w += l.spacing + icon_w(ui, icon, l.font.size) + icon_gap(*this, ui, l);
  float e = theme::applied().term ? hairline(ui) : 0;
  float h = label.empty() ? l.font.size : line_h(ui, l.font);
  return {w + 2 * (pad.x + e), h + 2 * (pad.y + e)};
}

// Works on a copy. The ceil makes the first step land on a whole size, 13.5 to 13, and later steps
// go down by one, stopping at floor even if the button is still too wide.
Btn Btn::fitted(const Ui& ui, float w, float floor) const {
  Btn b = *this;
  while (b.size > floor && b.measure(ui).x > w + kFitSlack) b.size = std::max(floor, std::ceil(b.size) - 1);
  return b;
}

// Position is part of the id, so buttons with equal label and icon stay distinct in different
// places. The y is taken from the top of the ui's area, so moving that area vertically keeps the
// id, while a change of x makes a new one.
Id button_id(const Ui& ui, const Btn& b, Rect r) {
  return ui.id().with("btn").with(b.label).with(b.icon)
      .with(static_cast<std::uint64_t>(static_cast<std::uint32_t>(om::saturate_i32(r.min.x))))
      .with(static_cast<std::uint64_t>(static_cast<std::uint32_t>(om::saturate_i32(r.min.y - ui.max_rect().min.y))));
}

// The order is fill, text, border. Explicit colours win over the theme, except that hovering in
// the term theme still replaces the border.
std::array<Color, 3> button_colors(const Btn& b, const theme::Palette& pal, bool hovered) {
  bool sq = theme::applied().term;
  if (b.colors) {
    auto c = *b.colors;
    if (sq && hovered) c[2] = pal.accent_text;
    return c;
  }
  if (!b.secondary) {
    if (!sq) return {hovered ? pal.primary_hover : pal.primary, kBlack, kNone};
    return hovered ? std::array<Color, 3>{pal.primary, pal.bg, pal.primary}
                   : std::array<Color, 3>{kNone, pal.accent_text, pal.primary};
  }
  if (!sq) return {hovered ? pal.surface_hover : pal.surface, pal.text, kNone};
  return hovered ? std::array<Color, 3>{pal.surface_hover, pal.accent_text, pal.accent_text}
                 : std::array<Color, 3>{pal.surface, pal.text, pal.border};
}

// The interaction comes first because hovering picks the colours.
Response Btn::paint(Ui& ui, const theme::Palette& pal, Rect r) const {
  Response resp = ui.interact(r, button_id(ui, *this, r), Sense::Click);
  auto [fill_c, text_c, border_c] = button_colors(*this, pal, resp.hovered);
  bool sq = theme::applied().term;
  ui.painter().rect_filled(r, kit::corner(kit::kCornerButton), fill_c);
  if (sq) border(ui, r, 0, border_c);
  Label l = text();
  GalleyPtr g = css::galley(ui, l.text, l.font, text_c, l.spacing, INFINITY);
  float tw = g->rect.width() + l.spacing;
  float iw = icon.empty() ? 0 : icon_w(ui, icon, l.font.size) + l.spacing + icon_gap(*this, ui, l);
  // In a rect of exactly the measured size both branches give the same x, since its width is iw +
  // tw plus padding and border. The left flag matters only when r is wider.
  float x = left ? r.min.x + pad.x + (sq ? hairline(ui) : 0) : r.center().x - (iw + tw) / 2;
  float mid = r.center().y;
  if (!icon.empty()) icon_left(ui, icon, text_c, x, mid, l.font.size);
  x += iw;
  float lh = line_h(ui, l.font);
  put(ui, l.font, g, text_c, x, mid - lh / 2, lh);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

Response Btn::at(Ui& ui, const theme::Palette& pal, float x, float y) const {
  return paint(ui, pal, Rect::from_min_size({x, y}, measure(ui)));
}

// The id comes from key and not from the position, so keys must differ within one ui. Hovering
// enlarges the glyph by 5 percent, but the clickable square stays the same size.
Response button_at(Ui& ui, std::string_view key, std::string_view glyph, float cx, float cy,
                   float size, Color color, Color hover, std::string_view tip) {
  Rect r = Rect::from_center_size({cx, cy}, {kit::kIconButton, kit::kIconButton});
  Response resp = ui.interact(r, ui.id().with("css-btn").with(key), Sense::Click);
  icon(ui, glyph, resp.hovered ? hover : color, cx, cy, resp.hovered ? size * 1.05f : size);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  ui.tooltip(resp, tip);
  return resp;
}

Response Input::show(Ui& ui, Rect r, std::string& text) const {
  GalleyPtr ag = one_line(ui, "Ag", font, text_color, 0);
  float hA = ag->rect.height(), bA = ag->first_baseline();
  float lh = line_h(ui, font), a = ascent(ui, font);
  // Top of the edit field, chosen so that a galley of this font has its baseline where a centred
  // line of the same font would have it. The placeholder is drawn at the same t, so it does not
  // jump when typing begins.
  float t = snap(ui, (r.min.y + r.max.y) / 2 - lh / 2 + a) - bA;
  Rect field({r.min.x, t}, {r.max.x, t + hA});
  // The edit below is always named "field", so key is what tells one input from another.
  Ui child = ui.child(field, key);
  child.painter_mut() = ui.painter().with_clip_rect(Rect({r.min.x - 1, r.min.y}, {r.max.x + 1, r.max.y}));
  if (text.empty() && !placeholder.empty())
    child.painter().galley({r.min.x, t}, one_line(ui, placeholder, font, placeholder_color, 0), placeholder_color);
  TextEditOptions o;
  o.password = password;
  o.text_color = text_color;
  o.selection_color = ui.ctx().style().visuals.selection.bg_fill;
  o.font_size = font.size;
  o.family = font.family;
  o.request_focus = request_focus;
  return child.text_edit(field, "field", text, o);
}

Rect row(Ui& ui, float h) { return ui.allocate_exact_size({ui.available_width(), h}, Sense::Hover).first; }

void fill(Ui& ui, Rect r, std::uint8_t radius, Color c) {
  ui.painter().rect_filled(r, static_cast<float>(radius), c);
}

// The stroke lies inside r, so a bordered box takes no more room than r.
void border(Ui& ui, Rect r, std::uint8_t radius, Color c) {
  ui.painter().rect_stroke(r, static_cast<float>(radius), Stroke{hairline(ui), c}, StrokeKind::Inside);
}

void hline(Ui& ui, Color c, float x0, float x1, float y) {
  ui.painter().rect_filled(Rect({x0, y}, {x1, y + hairline(ui)}), 0, c);
}

// Works from the bottom up in steps of 4, each band 2 high, with both edges clamped to the top of
// r. For y from 0 to 10 at scale 1 the bands are 6 to 8, 2 to 4, and an empty one at 0.
std::vector<std::pair<float, float>> scanline_bands(const Ui& ui, Rect r) {
  std::vector<std::pair<float, float>> bands;
  for (float y = r.max.y; y > r.min.y; y -= 4)
    bands.emplace_back(std::max(snap(ui, y - 4), r.min.y), std::max(snap(ui, y - 2), r.min.y));
  return bands;
}

// All bands go into one mesh: each adds four vertices and two triangles, whose indices are offset
// by the vertices already there.
void scanlines(Ui& ui, Rect r) {
  Mesh m;
  Color c{0, 0, 0, 8};
  for (auto [top, bottom] : scanline_bands(ui, r)) {
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({{r.min.x, top}, {}, c});
    m.vertices.push_back({{r.max.x, top}, {}, c});
    m.vertices.push_back({{r.max.x, bottom}, {}, c});
    m.vertices.push_back({{r.min.x, bottom}, {}, c});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
  }
  ui.painter().mesh(m);
}

bool menu_row(Ui& ui, const theme::Palette& pal, std::string_view glyph, std::string_view label,
              float pad_x, float pad_y, float min_w, Color color) {
  FontId font = FontId::proportional(14);
  float ib = glyph.empty() ? 0 : icon_w(ui, glyph, 14) + 12;
  float natural = 2 * pad_x + ib + width(ui, label, font);
  Context cx = ui.ctx();
  Id wid = ui.id().with("menu-w");
  // Rows of one ui share the widest width seen so far, and it never shrinks. With natural widths
  // of 120 and 180 the first pass draws 120 and 180, and the next draws both at 180.
  float w = std::max({natural, min_w, cx.data_get<float>(wid).value_or(0.0f)});
  cx.data_set<float>(wid, w);
  float h = 2 * pad_y + line_h(ui, font);
  auto [r, resp] = ui.allocate_exact_size({w, h}, Sense::Click);
  Color c = color;
  if (resp.hovered) {
    fill(ui, r, 4, pal.surface_hover);
    // Only the secondary text colour brightens on hover; a row given another colour keeps it.
    if (c == pal.text_secondary) c = pal.text;
  }
  float mid = r.center().y;
  if (!glyph.empty()) icon_left(ui, glyph, c, r.min.x + pad_x, mid, 14);
  text_mid(ui, font, c, label, r.min.x + pad_x + ib, mid, INFINITY);
  if (resp.hovered) cx.set_cursor_icon(CursorIcon::PointingHand);
  return primary_click(resp);
}

PopupFrame menu_frame(const theme::Palette& pal) {
  PopupFrame f;
  f.fill = pal.glass ? Color{19, 19, 24, 240} : pal.surface;
  f.stroke = pal.term ? Stroke{1, pal.primary} : Stroke{};
  f.corner_radius = kit::corner(kit::kCorner);
  f.inner_margin = Margin(4);
  f.shadow = Shadow{{0, 16}, 48, 0, Color{0, 0, 0, 102}};
  return f;
}

bool context_menu(Ui& ui, const Response& r, const theme::Palette& pal,
                  UiFn body) {
  return ui.context_menu(r, menu_frame(pal), [&](Ui& inner) {
    // Rows touch each other, so the space between labels comes from each row's own padding.
    inner.set_spacing(0);
    body(inner);
  });
}

// Items are placed from the ui's cursor, but place only computes rects; the ui's cursor does not
// move until end is called after the last item.
Flow::Flow(Ui& ui, float gap_x, float gap_y)
    : ui_(ui), gap_x_(gap_x), gap_y_(gap_y), left_(ui.cursor().x), right_(ui.max_rect().max.x),
      top_(ui.cursor().y), at_(ui.cursor()) {}

Rect Flow::place(Vec2 size) {
  if (!first_) {
    // An item moves to the next line only if something already stands on this one, so one wider
    // than the whole row still gets placed and runs past the right edge. From 0 to 100 with a gap
    // of 10, widths 60 and 30 fill the line exactly, and a further 20 wraps.
    if (at_.x + gap_x_ + size.x > right_ && at_.x > left_) {
      at_ = {left_, at_.y + line_h_ + gap_y_};
      line_h_ = 0;
    } else {
      at_.x += gap_x_;
    }
  }
  first_ = false;
  const Rect r(at_, at_ + size);
  at_.x += size.x;
  line_h_ = std::max(line_h_, size.y);
  return r;
}

// The height runs from the first line's top to the last line's bottom with no gap after it; with
// nothing placed it is 0.
float Flow::end() {
  const float h = first_ ? 0 : at_.y + line_h_ - top_;
  ui_.allocate_space({std::max(0.0f, at_.x - left_), h});
  return h;
}

// The background must be painted under the content, yet its height is known only afterwards, so
// the height of the previous frame is used. The first frame therefore has no background, and a
// repaint follows at once. The salt must be unique within the ui, or two blocks would share one
// stored height.
float block(Ui& ui, std::string_view salt, const Block& b, UiFn content) {
  const Id id = ui.id().with("block").with(salt);
  Context cx = ui.ctx();
  float& last_h = cx.data<float>(id, 0.0f);
  const Vec2 top = ui.cursor();
  const float w = b.width > 0 ? b.width : ui.available_width();
  const Rect frame(top, {top.x + w, top.y + last_h});
  if (last_h > 0) ui.painter().rect(frame, CornerRadius(b.radius), b.fill, b.stroke);
  const Margin& m = b.margin;
  // The bottom is left open so that the content can take any height, which is then read from the
  // inner cursor.
  Ui inner = ui.child(Rect({top.x + m.left, top.y + m.top}, {top.x + w - m.right, INFINITY}), salt);
  inner.set_spacing(0);
  content(inner);
  const float h = inner.cursor().y - top.y + m.bottom;
  // The tolerance keeps tiny float differences from requesting a repaint every frame.
  if (std::abs(h - last_h) > 0.01f) {
    last_h = h;
    cx.request_repaint();
  }
  ui.allocate_space({w, h});
  return h;
}

}  // namespace ui::css
