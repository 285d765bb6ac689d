// The settings page's painted widgets: check boxes, flowing placement of fixed-size items,
// rich text of styled runs with links, and the bar slider (also the crossfade popover's). They
// are drawn with the painter rather than the toolkit's stock widgets so that they follow the
// client's own look, and keep no state beyond the toolkit's per-id interaction memory.
#include <algorithm>
#include <cctype>
#include <cmath>

#include <unicode/uchar.h>

#include "base/textutil.hpp"
#include "ui/settings/internal.hpp"
#include "ui/kit/slider.hpp"

namespace ui::settings {
namespace {

constexpr Color kBoxOff = Color::hex(0x3b3b3b);
constexpr Color kBoxLine = Color::hex(0x858585);
constexpr Color kTrack = Color::hex(0x3b3b3b);
constexpr Color kTrackLine = Color::hex(0x5c5c5c);
constexpr float kTolerance = 0.05f;
// A range's track, 8 thick with round ends; a check box.
constexpr float kTrackRadius = 4, kBoxRadius = 2;

// A letter for the hyphen rule: ASCII letters, or an alphabetic character from U+00AA.
bool letter_at(std::string_view s, std::size_t i) {
  // An index past the end counts as no letter, so a hyphen that closes a text is not a break
  // point.
  if (i >= s.size()) return false;
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return std::isalpha(c) != 0;
  const char32_t cp = textutil::next_code_point(s, i);
  return cp >= 0xAA && u_isalpha(static_cast<UChar32>(cp));
}

}  // namespace

// The value is only drawn here, not changed. The result is empty unless the pointer is acting on
// the control in this frame, and the caller has to store a picked value for the knob to move.
std::optional<float> range(Ui& ui, const theme::Palette&, std::string_view id, Rect r, float value, Color color) {
  const Response resp = kit::press(ui, r, ui.id().with("range").with(id)).response;
  if (resp.hovered || resp.dragged) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  // NaN passes through clamp unchanged and would reach the drawing coordinates, so it is replaced
  // by 0 first.
  const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  const bool vertical = r.height() > r.width();
  const float px = css::hairline(ui);
  const Painter& p = ui.painter();
  std::optional<float> picked;
  const auto ptr = ui.ctx().input().pointer;
  if (vertical) {
    // The knob's centre travels between ends inset by its radius of 8, so it never leaves the
    // rectangle. With a height of 116 the travel is 100, and a value of 0.25 puts the centre 25
    // above y1, since y grows downwards.
    const float cx = r.center().x, y0 = r.min.y + 8, y1 = r.max.y - 8;
    const Rect track({cx - 4, r.min.y}, {cx + 4, r.max.y});
    p.rect_filled(track, kTrackRadius, kTrack);
    p.rect_stroke(track, kTrackRadius, Stroke{px, kTrackLine});
    const float y = y1 - v * (y1 - y0);
    p.rect_filled(Rect({track.min.x, y}, track.max), kTrackRadius, color);
    p.circle_filled({cx, y}, 8, color);
    // The click is tested as well because the button is already up in the frame that reports it.
    if ((resp.is_pointer_button_down_on || resp.dragged || resp.clicked) && ptr)
      picked = 1 - kit::fraction(ptr->y, y0, y1);
  } else {
    const float cy = r.center().y, x0 = r.min.x + 8, x1 = r.max.x - 8;
    const Rect track({r.min.x, cy - 4}, {r.max.x, cy + 4});
    p.rect_filled(track, kTrackRadius, kTrack);
    p.rect_stroke(track, kTrackRadius, Stroke{px, kTrackLine});
    const float x = x0 + v * (x1 - x0);
    p.rect_filled(Rect(track.min, {x, track.max.y}), kTrackRadius, color);
    p.circle_filled({x, cy}, 8, color);
    if ((resp.is_pointer_button_down_on || resp.dragged || resp.clicked) && ptr)
      picked = kit::fraction(ptr->x, x0, x1);
  }
  return picked;
}

void check_mark(Ui& ui, bool checked, Color fill, float cx, float cy, float size) {
  const Rect box = Rect::from_center_size({cx, cy}, {size, size});
  const Painter& p = ui.painter();
  if (!checked) {
    p.rect_filled(box, kBoxRadius, kBoxOff);
    css::border(ui, box, kBoxRadius, kBoxLine);
    return;
  }
  p.rect_filled(box, kBoxRadius, fill);
  // The tick is laid out for a box of 16 and scaled from there: at size 13, u is 0.8125 and the
  // stroke is 1.625 wide.
  const float u = size / 16;
  const Stroke s{2 * u, Color::hex(0xffffff)};
  const Vec2 a{cx - 4.5f * u, cy + 0.2f * u}, b{cx - 1.4f * u, cy + 3.4f * u}, c{cx + 4.6f * u, cy - 3.6f * u};
  p.line({a, b, c}, s);
}

// Returns the right edge of the label so that a caller can place something after it. The label is
// also the interaction id, so two boxes under the same parent id need different labels.
float small_check(Ui& ui, Color label_color, std::string_view label, bool& value, float x, float y) {
  const FontId font = plain(14);
  const Rect text = css::text_mid(ui, font, label_color, label, x + 19, y, INFINITY);
  const float lh = css::line_h(ui, font);
  const Rect area({x, y - lh / 2}, {std::max(text.max.x, x + 13), y + lh / 2});
  const Response r = ui.interact(area, ui.id().with("check").with(label), Sense::Click);
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  // Toggled before the box is painted, so the click shows in the same frame.
  if (r.clicked) value = !value;
  check_mark(ui, value, Color::hex(0x0075ff), x + 6.5f, y, 13);
  return text.max.x;
}

Rect FlowPlacer::place(Vec2 s) {
  // x already includes the gap after the previous item. With width 100, gap 10 and items 45 wide,
  // the second starts at 55 and just fits, and the third would start at 110 and wraps. Testing x >
  // 0 lets an item wider than the line stay at its start instead of leaving an empty line above.
  if (x > 0 && width + kTolerance < x + s.x) {
    y += line + gap_y;
    x = 0;
    line = 0;
  }
  const Rect at = Rect::from_min_size({x, y}, s);
  x += s.x + gap_x;
  line = std::max(line, s.y);
  return at;
}

std::vector<Rect> flow(Ui& ui, std::span<const Vec2> sizes, float gap_x, float gap_y) {
  FlowPlacer f{ui.available_width(), gap_x, gap_y};
  std::vector<Rect> out;
  out.reserve(sizes.size());
  for (const Vec2 s : sizes) out.push_back(f.place(s));
  // The height is known only once everything is placed, so the items are laid out from (0, 0) and
  // then moved to the block that was reserved.
  const Rect block = css::row(ui, sizes.empty() ? 0 : f.height());
  for (Rect& r : out) r = r.translate(block.min);
  return out;
}

// Splits the spans into unbreakable words, measures them, then fills lines greedily. A word may
// hold pieces of several spans, so a bold word followed by a plain comma is never separated from
// it.
std::vector<std::vector<Piece>> rich_lines(std::span<const Span> spans, float width,
                                           const std::function<float(std::size_t, std::string_view)>& measure) {
  struct Word {
    std::vector<Piece> pieces;
    float w = 0, trailing = 0;
  };
  std::vector<Word> words(1);
  auto end_word = [&] { words.emplace_back(); };
  for (std::size_t si = 0; si < spans.size(); ++si) {
    const std::string_view t = spans[si].text;
    std::size_t start = 0;
    auto cut = [&](std::size_t end, bool ends_word) {
      if (end > start) words.back().pieces.emplace_back(si, std::string(t.substr(start, end - start)));
      start = end;
      if (ends_word) end_word();
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
      // The space stays at the end of its word. A hyphen breaks only before a letter of the same
      // span: "rendez-vous" may split after the hyphen, "-5" may not.
      if (t[i] == ' ') cut(i + 1, true);
      else if (t[i] == '-' && letter_at(t, i + 1)) cut(i + 1, true);
    }
    // The end of a span does not end the word; the next span's text continues it.
    cut(t.size(), false);
  }
  for (Word& w : words) {
    for (const Piece& p : w.pieces) w.w += measure(p.first, p.second);
    if (!w.pieces.empty() && w.pieces.back().second.ends_with(' ')) w.trailing = measure(w.pieces.back().first, " ");
  }
  std::vector<std::vector<Piece>> lines(1);
  float line_w = 0;
  const float tolerant = width + kTolerance;
  for (Word& w : words) {
    if (w.pieces.empty()) continue;
    // A trailing space may hang over the edge. In a width of 100 with 60 used, a word of 43
    // including a space of 4 needs only 99 and stays.
    if (line_w > 0 && tolerant < line_w + w.w - w.trailing) {
      lines.emplace_back();
      line_w = 0;
    }
    for (Piece& p : w.pieces) {
      auto& line = lines.back();
      // Neighbouring pieces of one span are joined, so a link has one hit area per unbroken run on
      // a line.
      if (!line.empty() && line.back().first == p.first) line.back().second += p.second;
      else line.push_back(std::move(p));
    }
    line_w += w.w;
  }
  return lines;
}

std::optional<std::uint64_t> rich(Ui& ui, std::span<const Span> spans, bool fixed_line_height) {
  if (spans.empty()) return std::nullopt;
  auto measure = [&](std::size_t si, std::string_view text) { return css::width(ui, text, spans[si].font); };
  const auto lines = rich_lines(spans, ui.available_width(), measure);
  const FontId& first = spans[0].font;
  const float lh = fixed_line_height ? 18.0f : css::line_h(ui, first);
  const Rect row = css::row(ui, lh * static_cast<float>(lines.size()));
  const float px = css::hairline(ui);
  std::optional<std::uint64_t> clicked;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    // One baseline per line, taken from the first span's font and centred in the line height; each
    // run is hung from it by its own ascent, so mixed fonts align.
    const float base = row.min.y + static_cast<float>(li) * lh + (lh - css::line_h(ui, first)) * 0.5f +
                       css::ascent(ui, first);
    float x = row.min.x;
    for (std::size_t pi = 0; pi < lines[li].size(); ++pi) {
      const auto& [si, text] = lines[li][pi];
      const Span& s = spans[si];
      GalleyPtr g = css::galley(ui, text, s.font, s.color, 0, INFINITY);
      const float top = base - css::ascent(ui, s.font);
      const Rect drawn = css::put(ui, s.font, g, s.color, x, top, css::line_h(ui, s.font));
      const Rect hit({x, top}, {x + g->rect.width(), top + css::line_h(ui, s.font)});
      if (s.link != 0) {
        // A wrapped link yields several pieces with the same link value, so line and piece numbers
        // keep their ids distinct.
        const Response r = ui.interact(
            hit, ui.id().with("link").with(s.link).with(static_cast<std::uint64_t>(li)).with(static_cast<std::uint64_t>(pi)),
            Sense::Click);
        if (r.hovered) {
          ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
          ui.painter().rect_filled(Rect({hit.min.x, base + 1.5f}, {hit.max.x, base + 1.5f + px}), 0,
                                   s.color.faded(ui.painter().opacity()));
        }
        if (r.clicked) clicked = s.link;
      }
      (void)drawn;
      x += g->rect.width();
    }
  }
  return clicked;
}

}  // namespace ui::settings
