// The toolkit's text field. It edits the caller's string and draws the text, its selection and
// its caret through the client's own text path, so what is typed has the face, size and colour
// of the text around it and shows every script the fonts carry (CJK, emoji) while it is typed;
// ImGui's 16-bit font atlas could not.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "ui/gui.hpp"
#include "ui/gui/internal.hpp"

namespace ui {
namespace {

// What a field remembers between frames (byte offsets on code point boundaries).
struct EditState {
  std::size_t cursor = 0, anchor = 0;
  Vec2 scroll;
  double blink_t0 = 0;
  bool selecting = false;  // the pointer drags out a selection
  struct Snapshot {
    std::string text;
    std::size_t cursor = 0;
  };
  std::vector<Snapshot> undo, redo;
};

std::size_t prev_cp(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}
std::size_t next_cp(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}
std::size_t snap_cp(const std::string& s, std::size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}
// Letters, digits and every non-ASCII character make words; the rest separates them.
bool word_byte(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  return c >= 0x80 || std::isalnum(c) || c == '_';
}
std::size_t word_left(const std::string& s, std::size_t i) {
  while (i > 0 && !word_byte(s, prev_cp(s, i))) i = prev_cp(s, i);
  while (i > 0 && word_byte(s, prev_cp(s, i))) i = prev_cp(s, i);
  return i;
}
std::size_t word_right(const std::string& s, std::size_t i) {
  while (i < s.size() && !word_byte(s, i)) i = next_cp(s, i);
  while (i < s.size() && word_byte(s, i)) i = next_cp(s, i);
  return i;
}

// A place the caret can stand: before each code point and at the end.
struct Stop {
  std::size_t byte = 0;
  std::size_t row = 0;
  float x = 0;
};

// `breaks`: the byte offsets where a wrapped row starts (ascending); the galley was laid out
// with a line feed before each of them.
std::vector<Stop> stops(const std::string& text, const Galley& g, bool multiline,
                        const std::vector<std::size_t>& breaks = {}) {
  std::vector<Stop> out;
  out.reserve(text.size() + 1);
  std::size_t row = 0, glyph = 0, next_break = 0;
  float x = 0;
  for (std::size_t i = 0;; i = next_cp(text, i)) {
    if (next_break < breaks.size() && breaks[next_break] == i) ++next_break, ++row, glyph = 0, x = 0;
    out.push_back({i, row, x});
    if (i >= text.size()) break;
    if (multiline && text[i] == '\n') {
      ++row, glyph = 0, x = 0;
    } else if (row < g.rows.size() && glyph < g.rows[row].glyphs.size()) {
      const Glyph& gl = g.rows[row].glyphs[glyph++];
      x = gl.x + gl.advance + g.letter_spacing;
    }
  }
  return out;
}

// Where a multi-line text laid out without wrapping (`g`) wraps to the width: the byte offsets
// that start a new row, after the last space (or between two CJK characters) that keeps the
// row within the width, else inside a word too long for a row.
std::vector<std::size_t> wrap_breaks(const std::string& text, const Galley& g, float width) {
  struct Cell {
    std::size_t byte;
    float left, right;
    char32_t chr;
  };
  const auto cjk = [](char32_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF); };
  std::vector<std::size_t> out;
  std::vector<Cell> row;
  const auto wrap_row = [&] {
    std::size_t s = 0;
    while (s < row.size()) {
      const float base = row[s].left;
      std::size_t brk = 0, over = row.size();
      for (std::size_t k = s; k < row.size(); ++k) {
        const bool white = row[k].chr == U' ' || row[k].chr == U'\t';
        if (!white && k > s && row[k].right - base > width) {
          over = k;
          break;
        }
        if (k + 1 < row.size() && (white || (cjk(row[k].chr) && cjk(row[k + 1].chr)))) brk = k + 1;
      }
      if (over == row.size()) break;
      const std::size_t end = brk > s ? brk : over;
      out.push_back(row[end].byte);
      s = end;
    }
    row.clear();
  };
  std::size_t r = 0, glyph = 0;
  for (std::size_t i = 0; i < text.size(); i = next_cp(text, i)) {
    if (text[i] == '\n') {
      wrap_row();
      ++r, glyph = 0;
    } else if (r < g.rows.size() && glyph < g.rows[r].glyphs.size()) {
      const Glyph& gl = g.rows[r].glyphs[glyph++];
      row.push_back({i, gl.x, gl.x + gl.advance, gl.chr});
    }
  }
  wrap_row();
  return out;
}

const Stop& stop_of(const std::vector<Stop>& s, std::size_t byte) {
  auto it = std::lower_bound(s.begin(), s.end(), byte, [](const Stop& a, std::size_t b) { return a.byte < b; });
  return it == s.end() ? s.back() : *it;
}

// The stop nearest to x on the row.
std::size_t nearest_on_row(const std::vector<Stop>& s, std::size_t row, float x) {
  std::size_t best = s.back().byte;
  float best_d = INFINITY;
  bool seen = false;
  for (const Stop& st : s) {
    if (st.row != row) {
      if (seen) break;
      continue;
    }
    seen = true;
    const float d = std::abs(st.x - x);
    if (d < best_d) best_d = d, best = st.byte;
  }
  return best;
}

float row_top(const Galley& g, std::size_t row, float row_h) {
  return row < g.rows.size() ? g.rows[row].rect.min.y : static_cast<float>(row) * row_h;
}

// Drops what a field of this kind cannot hold: carriage returns, control characters, line
// feeds outside a multi-line field.
std::string clean(const std::string& in, bool multiline) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' && multiline) out.push_back(c);
    else if (c == '\t') out.push_back(multiline ? c : ' ');
    else if (u >= 0x20 && u != 0x7f) out.push_back(c);
  }
  return out;
}

}  // namespace

Response Ui::text_edit(Rect r, std::string_view salt, std::string& text, const TextEditOptions& o) {
  Context cx = ctx();
  Inner& in = *in_;
  ImGuiIO& io = ImGui::GetIO();
  const InputState& input = cx.input();
  const double now = input.time;
  const FontId font(o.font_size, o.family);

  Response resp = interact(r, id_.with(salt), Sense::ClickAndDrag);
  EditState& st = cx.data<EditState>(resp.id.with("edit"));
  const bool focused_before = in.text_focus == resp.id;
  bool focused = focused_before;
  st.cursor = snap_cp(text, st.cursor);
  st.anchor = snap_cp(text, st.anchor);

  auto display = [&] {
    if (!o.password) return text;
    std::string dots;
    for (std::size_t i = 0; i < text.size(); i = next_cp(text, i)) dots += "\u2022";
    return dots;
  };
  LayoutJob job;
  job.font = font;
  job.color = o.text_color;
  job.break_on_newline = o.multiline;
  GalleyPtr g;
  std::vector<Stop> at;
  // A multi-line field wraps its text to its width, at spaces where it can.
  const auto lay_out = [&] {
    job.text = display();
    g = cx.layout(job);
    std::vector<std::size_t> breaks;
    if (o.multiline && g->rect.width() > r.width()) {
      breaks = wrap_breaks(text, *g, r.width());
      std::string wrapped;
      wrapped.reserve(text.size() + breaks.size());
      std::size_t from = 0;
      for (std::size_t b : breaks) wrapped.append(text, from, b - from).push_back('\n'), from = b;
      wrapped.append(text, from);
      job.text = std::move(wrapped);
      g = cx.layout(job);
    }
    at = stops(text, *g, o.multiline, breaks);
  };
  lay_out();
  const float row_h = cx.fonts().row_height(font);
  const float top = o.multiline ? r.min.y : r.min.y + (r.height() - row_h) / 2;
  Vec2 origin{r.min.x - st.scroll.x, top - st.scroll.y};

  auto hit = [&](Vec2 p) {
    const float y = p.y - origin.y;
    std::size_t row = 0;
    if (o.multiline && y > 0) row = std::min<std::size_t>(static_cast<std::size_t>(y / row_h), at.back().row);
    return nearest_on_row(at, row, p.x - origin.x);
  };
  auto focus = [&] {
    if (!focused) st.undo.clear(), st.redo.clear();
    focused = true;
    in.text_focus = resp.id;
  };

  if (o.request_focus && !focused) {
    focus();
    st.cursor = st.anchor = text.size();
  }
  const std::optional<Vec2> pointer = input.pointer;
  if (resp.hovered && io.MouseClicked[0] && pointer) {
    focus();
    const std::size_t c = hit(*pointer);
    if (resp.double_clicked) {
      st.anchor = word_left(text, c);
      st.cursor = word_right(text, c);
      if (st.anchor == st.cursor) st.anchor = 0, st.cursor = text.size();
      st.selecting = false;
    } else {
      st.cursor = c;
      if (!input.modifiers.shift) st.anchor = c;
      st.selecting = true;
    }
    st.blink_t0 = now;
  } else if (focused && (io.MouseClicked[0] || io.MouseClicked[1]) && !resp.contains_pointer) {
    focused = false;  // a press elsewhere lets go of the keyboard
  }
  if (st.selecting) {
    if (io.MouseDown[0] && focused && pointer) st.cursor = hit(*pointer);
    else st.selecting = false;
  }
  if (resp.hovered) cx.set_cursor_icon(CursorIcon::Text);

  const std::string before = text;
  bool submitted = false;
  if (focused) {
    auto lo = [&] { return std::min(st.cursor, st.anchor); };
    auto hi = [&] { return std::max(st.cursor, st.anchor); };
    auto remember = [&] {
      st.undo.push_back({text, st.cursor});
      if (st.undo.size() > 100) st.undo.erase(st.undo.begin());
      st.redo.clear();
    };
    auto replace = [&](std::size_t a, std::size_t b, std::string ins) {
      if (a == b && ins.empty()) return;
      if (o.max_len) {
        const std::size_t room = o.max_len > text.size() - (b - a) ? o.max_len - (text.size() - (b - a)) : 0;
        if (ins.size() > room) ins.resize(snap_cp(ins, room));
        if (a == b && ins.empty()) return;
      }
      remember();
      text.replace(a, b - a, ins);
      st.cursor = st.anchor = a + ins.size();
    };
    auto move = [&](std::size_t to, bool extend) {
      st.cursor = to;
      if (!extend) st.anchor = to;
    };
    const auto restore = [&](std::vector<EditState::Snapshot>& from, std::vector<EditState::Snapshot>& to) {
      if (from.empty()) return;
      to.push_back({text, st.cursor});
      text = std::move(from.back().text);
      st.cursor = st.anchor = snap_cp(text, from.back().cursor);
      from.pop_back();
    };
    for (const KeyEvent& e : input.key_events) {
      if (!e.pressed) continue;
      const bool ctrl = e.modifiers.ctrl, shift = e.modifiers.shift;
      const bool sel = st.cursor != st.anchor;
      // Rows are recomputed after each edit only when the frame ends: moves across rows use
      // the stops of the text as the frame began, which the edits of one frame rarely change.
      switch (e.key) {
        case Key::ArrowLeft:
          if (sel && !shift) move(lo(), false);
          else move(ctrl ? word_left(text, st.cursor) : prev_cp(text, st.cursor), shift);
          break;
        case Key::ArrowRight:
          if (sel && !shift) move(hi(), false);
          else move(ctrl ? word_right(text, st.cursor) : next_cp(text, st.cursor), shift);
          break;
        case Key::ArrowUp:
        case Key::ArrowDown:
          if (o.multiline && text == before) {
            const Stop& s = stop_of(at, st.cursor);
            if (e.key == Key::ArrowUp) move(s.row == 0 ? 0 : nearest_on_row(at, s.row - 1, s.x), shift);
            else move(s.row >= at.back().row ? text.size() : nearest_on_row(at, s.row + 1, s.x), shift);
          }
          break;
        case Key::Home:
        case Key::End: {
          const bool home = e.key == Key::Home;
          std::size_t to = home ? 0 : text.size();
          if (o.multiline && !ctrl) {
            to = st.cursor;
            if (home) while (to > 0 && text[to - 1] != '\n') --to;
            else while (to < text.size() && text[to] != '\n') ++to;
          }
          move(to, shift);
          break;
        }
        case Key::Backspace:
          if (sel) replace(lo(), hi(), {});
          else replace(ctrl ? word_left(text, st.cursor) : prev_cp(text, st.cursor), st.cursor, {});
          break;
        case Key::Delete:
          if (sel) replace(lo(), hi(), {});
          else replace(st.cursor, ctrl ? word_right(text, st.cursor) : next_cp(text, st.cursor), {});
          break;
        case Key::Enter:
          if (o.multiline) {
            replace(lo(), hi(), "\n");
          } else {
            submitted = true;
            focused = false;
          }
          break;
        case Key::Escape:
          focused = false;
          break;
        case Key::A:
          if (ctrl) st.anchor = 0, st.cursor = text.size();
          break;
        case Key::C:
        case Key::X:
          if (ctrl && sel && !o.password) {
            cx.copy_text(text.substr(lo(), hi() - lo()));
            if (e.key == Key::X) replace(lo(), hi(), {});
          }
          break;
        case Key::V:
          if (ctrl) {
            const char* clip = ImGui::GetClipboardText();
            if (clip) replace(lo(), hi(), clean(clip, o.multiline));
          }
          break;
        case Key::Z:
          if (ctrl && shift) restore(st.redo, st.undo);
          else if (ctrl) restore(st.undo, st.redo);
          break;
        case Key::Y:
          if (ctrl) restore(st.redo, st.undo);
          break;
        default:
          break;
      }
      st.blink_t0 = now;
      if (!focused) break;
    }
    if (focused && !input.modifiers.ctrl)
      for (const std::string& t : input.text) {
        replace(lo(), hi(), clean(t, o.multiline));
        st.blink_t0 = now;
      }
  }
  if (focused) in.text_focus = resp.id;
  else if (focused_before && in.text_focus == resp.id) in.text_focus.reset();
  if (focused) in.text_focus_drawn = true;
  if (!focused) st.selecting = false;

  resp.changed = text != before;
  resp.has_focus = focused;
  resp.gained_focus = focused && !focused_before;
  resp.lost_focus = focused_before && !focused;
  resp.submitted = submitted;

  if (resp.changed) lay_out();
  // Keeps the caret in view.
  const Stop& caret = stop_of(at, st.cursor);
  if (focused) {
    const float w = r.width(), cx_ = caret.x;
    if (cx_ - st.scroll.x > w - 1) st.scroll.x = cx_ - w + 1;
    if (cx_ < st.scroll.x) st.scroll.x = cx_;
    if (o.multiline) {
      const float y0 = row_top(*g, caret.row, row_h), y1 = y0 + row_h;
      if (y1 - st.scroll.y > r.height()) st.scroll.y = y1 - r.height();
      if (y0 < st.scroll.y) st.scroll.y = y0;
    }
  }
  if (o.multiline && resp.hovered && input.wheel.y != 0) st.scroll.y -= input.wheel.y;
  st.scroll.x = std::clamp(st.scroll.x, 0.0f, std::max(0.0f, g->rect.width() + 1 - r.width()));
  st.scroll.y = o.multiline ? std::clamp(st.scroll.y, 0.0f, std::max(0.0f, g->rect.height() - r.height())) : 0.0f;
  origin = {r.min.x - st.scroll.x, top - st.scroll.y};

  const Painter p = painter_.with_clip_rect(painter_.clip_rect().intersect(r.expand(1)));
  // A hint wider than the field ends with "…" rather than stopping mid-word at its edge.
  if (text.empty() && !o.hint.empty())
    p.galley(origin, cx.fonts().layout_fitted(o.hint, font, o.hint_color, 0, r.width()), o.hint_color);
  if (focused && st.cursor != st.anchor) {
    const Stop& a = stop_of(at, std::min(st.cursor, st.anchor));
    const Stop& b = stop_of(at, std::max(st.cursor, st.anchor));
    const float end_pad = row_h * 0.3f;  // a selected line break shows as a little room
    for (std::size_t row = a.row; row <= b.row; ++row) {
      const float x0 = row == a.row ? a.x : 0;
      const float x1 = row == b.row ? b.x : (row < g->rows.size() ? g->rows[row].rect.max.x : 0) + end_pad;
      const float y0 = row_top(*g, row, row_h);
      p.rect_filled(Rect({origin.x + x0, origin.y + y0}, {origin.x + x1, origin.y + y0 + row_h}), 0,
                    o.selection_color);
    }
  }
  if (in_->record_texts) in_->field_next = Inner::FieldMark{r, o.multiline};
  p.galley(origin, g, o.text_color);
  if (focused) {
    // The caret blinks half a second on, half off, and shows at once after each key.
    const double phase = std::fmod(now - st.blink_t0, 1.0);
    if (phase < 0.5) {
      const float w = std::max(1.0f, 1.0f / in.ppp), x = std::round((origin.x + caret.x) * in.ppp) / in.ppp;
      const float y0 = origin.y + row_top(*g, caret.row, row_h);
      p.rect_filled(Rect({x, y0}, {x + w, y0 + row_h}), 0, o.text_color);
    }
    cx.request_repaint_after(phase < 0.5 ? 0.5 - phase : 1.0 - phase);
  }
  return resp;
}

}  // namespace ui
