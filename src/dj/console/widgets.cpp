// The console's own widgets, painted directly: a momentary button and a performance pad that
// send control names on press and release, a knob and a fader over continuous controls (the
// pointer handling is value_drag's), the colour blend, the text helpers and key names.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dj/console/internal.hpp"
#include "base/textutil.hpp"
#include "ui/kit/color.hpp"

namespace dj::view {
namespace {

// The lit line across a fader's handle.
constexpr float kFaderLineRadius = 1;

// A pad's label in its own type, and the smaller ones it steps down to in a narrow bank: the
// proportional face is narrower than the figures' one. A smaller label keeps less margin on
// its right, where its end shows.
const ui::FontId kPadLabel = mono_bold(10);
// pad_type tries these in order and falls back on the last, so the list has to run from widest to
// narrowest.
const ui::FontId kPadSmaller[] = {mono_bold(9), plain(9), plain(8.5f), plain(8)};
// The label starts 5 in from the left, so a 60-wide pad gives 50 to kPadLabel, leaving 5 on the
// right, and 53 to the smaller faces, leaving 2.
float pad_room(float pad_w, const ui::FontId& type) { return pad_w - (type == kPadLabel ? 10 : 7); }

// A fitted button label steps down half a point at a time to this size, then takes the
// narrower proportional face there; it keeps this much room on either side, as a cut one does.
constexpr float kLabelLeast = 7, kLabelStep = 0.5f, kLabelMargin = 4;

// Measuring and drawing both lay text out here, so a width from text_w matches what text_at
// paints. Spacing is a fraction of the type size: 0.08 at size 8 adds 0.64 after scaling.
ui::GalleyPtr line_of(const ui::Painter& p, std::string_view text, const ui::FontId& font, float spacing, Color c) {
  ui::LayoutJob j;
  j.text = std::string(text);
  j.font = font;
  j.color = c;
  j.letter_spacing = spacing * font.size;
  return p.ctx().layout(std::move(j));
}

// Held state across frames for buttons and pads, with press and release sent on its changes.
bool track_held(ui::Ui& ui, Dj& dj, const Ctx& ctx, std::string_view ctl, bool held, bool send) {
  // A reference into the context's store, so assigning to it is what carries the state to the next
  // frame. It follows held even when send is false.
  bool& was = ui.ctx().data<bool>(wid("djx-down", ctl), false);
  // Only a change is sent: a button kept down for many frames gives one press. The callers pass
  // held as false once learn mode starts, so a press in progress still ends with its release.
  if (held != was) {
    was = held;
    if (send) {
      if (held) dj.press(ctl, ctx.tracks, ctx.api);
      else dj.release(ctl);
    }
  }
  return held;
}

}  // namespace

float text_w(const ui::Painter& p, std::string_view text, const ui::FontId& font, float spacing) {
  return line_of(p, text, font, spacing, kWhite)->rect.width();
}

// Places text by its anchors and returns the box it takes. Centred both ways on (100, 50), a 40 by
// 12 line has its top left at (80, 44). An infinite max_w turns cutting off.
Rect text_at(const ui::Painter& p, Anchor h, Anchor v, std::string_view text, const ui::FontId& font, Vec2 at,
             float spacing, float max_w, Color colour) {
  ui::GalleyPtr g = line_of(p, text, font, spacing, colour);
  if (std::isfinite(max_w)) {
    // Callers subtract margins and may arrive at zero or less; the limit then stays at 1 and the
    // result is just the ellipsis.
    const float lim = std::max(max_w, 1.0f);
    // The 0.05 slack matches the one in button and pad_type, so a label they found to fit is not
    // cut here by rounding.
    if (g->rect.width() > lim + 0.05f && !g->rows.empty()) {
      const float e = line_of(p, "…", font, spacing, colour)->rect.width();
      const auto& gl = g->rows[0].glyphs;
      std::string cut;
      for (const ui::Glyph& q : gl) {
        // Each glyph's right edge must leave room for the ellipsis: with a limit of 50 and an
        // ellipsis of 8, glyphs are kept up to 42. Only the first row is read, so further rows are
        // dropped once text is cut.
        if (q.x + q.advance + e > lim + 0.05f) break;
        textutil::append_utf8(cut, q.chr);
      }
      g = line_of(p, cut + "…", font, spacing, colour);
    }
  }
  const Vec2 s = g->size();
  Vec2 tl = at;
  if (h == Anchor::Centre) tl.x -= s.x / 2;
  if (h == Anchor::Max) tl.x -= s.x;
  if (v == Anchor::Centre) tl.y -= s.y / 2;
  if (v == Anchor::Max) tl.y -= s.y;
  // Empty text paints nothing, yet the caller still gets a box at the anchor.
  if (!text.empty()) p.galley(tl, g, colour);
  return Rect::from_min_size(tl, s);
}

// Gives the names browsers use for physical keys (KeyboardEvent.code), or nothing for a key
// outside the set. The views point at literals and stay valid for the whole run.
std::optional<std::string_view> key_code(ui::Key key) {
  using K = ui::Key;
  static constexpr std::string_view letters[26] = {
      "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
      "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
  static constexpr std::string_view digits[10] = {"Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                                  "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
  const int k = static_cast<int>(key);
  // The subtraction relies on A to Z, and Num0 to Num9 below, being consecutive in the enum.
  // Reordering them there would give wrong names here.
  if (k >= static_cast<int>(K::A) && k <= static_cast<int>(K::Z)) return letters[k - static_cast<int>(K::A)];
  if (k >= static_cast<int>(K::Num0) && k <= static_cast<int>(K::Num9)) return digits[k - static_cast<int>(K::Num0)];
  switch (key) {
    case K::ArrowDown: return "ArrowDown";
    case K::ArrowLeft: return "ArrowLeft";
    case K::ArrowRight: return "ArrowRight";
    case K::ArrowUp: return "ArrowUp";
    case K::Space: return "Space";
    case K::Comma: return "Comma";
    case K::Slash: return "Slash";
    case K::Minus: return "Minus";
    case K::Period: return "Period";
    case K::Equals: return "Equal";
    case K::Semicolon: return "Semicolon";
    default: return std::nullopt;
  }
}

ui::Response button(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, const ButtonSpec& s) {
  // A name starting with '#' belongs to the interface: its press and release are not sent to Dj,
  // and it keeps working in learn mode.
  const bool local = s.ctl.starts_with('#');
  // The hit area is cut to the clip rect, so a part scrolled out of view does not react.
  ui::Response resp = ui.interact(r.intersect(ui.clip_rect()), wid("djx", s.ctl), ui::Sense::ClickAndDrag);
  const bool held = track_held(ui, dj, ctx, s.ctl, (!dj.learn || local) && primary_held(ui, resp), !local);
  const bool lit = s.lit ? *s.lit : dj.lit(s.ctl);
  // Only the painting moves down while held; the hit area stays at r, so the shift cannot slide
  // the button from under the pointer.
  const Rect b = held ? r.translate({0, 1}) : r;
  const float rad = s.radius.value_or(s.compact ? kCompactRadius : kButtonRadius);
  // An accent with zero alpha means none was given, and the first context colour stands in.
  const Color c = s.accent.a == 0 ? ctx.colours[0] : s.accent;
  const ui::Painter& p = ui.painter();
  Color content;
  // Lit wins over flat, and flat paints no background at all. In the plain case s.colors holds the
  // content colour first and the border second, and replaces the hover colours.
  if (lit) {
    p.shadow(b, ui::CornerRadius(rad), ui::Shadow{{}, 20, 0, Color::unmultiplied(c.r, c.g, c.b, 89)});
    panel(p, b, rad, ui::kit::mix(c, Color::hex(0x1a1d23), 0.28f), c);
    content = kWhite;
  } else if (s.flat) {
    content = resp.hovered ? kWhite : kText2;
  } else {
    grad_rect(p, b, {{0.0f, Color::hex(0x20242c)}, {1.0f, Color::hex(0x1a1d23)}}, rad);
    const Color border = s.colors ? s.colors->second : resp.hovered ? kBorderHover : kBorder;
    content = s.colors ? s.colors->first : resp.hovered ? kWhite : kIcon;
    p.rect_stroke(b, ui::CornerRadius(rad), line1(border), ui::StrokeKind::Inside);
  }
  float size = s.size.value_or(s.compact ? 10.0f : 11.0f);
  ui::FontId face = bold(size);
  const float gap = s.icon && !s.label.empty() ? 5 : 0;
  float lw = 0, iw = 0;
  // Besides telling whether the content fits, this sets lw and iw, which the placement below uses,
  // so it must run again after each change of size or face. A 60-wide button has room for 52.
  auto measure = [&] {
    lw = s.label.empty() ? 0 : text_w(p, s.label, face, s.spacing);
    iw = s.icon ? text_w(p, *s.icon, icons(size), 0) : 0;
    return lw + iw + gap <= b.width() - 2 * kLabelMargin + 0.05f;
  };
  bool fits = measure();
  if (!fits && s.fit && !s.label.empty()) {
    // From size 11 this tries 10.5 down to 7, eight steps. The icon shrinks along with the label,
    // since it is measured and drawn at the same size.
    while (!fits && size - kLabelStep >= kLabelLeast - 0.01f) {
      size -= kLabelStep;
      face = bold(size);
      fits = measure();
    }
    if (!fits) {
      face = plain(size);
      // Run only for the new width; if the label is still too wide, text_at cuts it.
      measure();
    }
  }
  // Icon, gap and label are centred as one group: with 12, 5 and 33 in a 100-wide button the icon
  // starts 25 in and the label 42 in.
  const float left = b.center().x - (lw + iw + gap) / 2;
  const float cy = b.center().y;
  if (s.icon) text_at(p, Anchor::Min, Anchor::Centre, *s.icon, icons(size), {left, cy}, 0, INFINITY, content);
  if (!s.label.empty()) {
    const float lx = left + iw + gap;
    text_at(p, Anchor::Min, Anchor::Centre, s.label, face, {lx, cy}, s.spacing, b.max.x - lx - kLabelMargin, content);
  }
  learn_pick(ui, dj, resp, r, s.ctl);
  if (resp.hovered)
    ui.ctx().set_cursor_icon(dj.learn && !local ? ui::CursorIcon::Crosshair : ui::CursorIcon::PointingHand);
  if (s.tip) ui.tooltip(resp, *s.tip);
  return resp;
}

// Picks one face for a whole bank, so its pads match: the first in which every label fits. In a
// 60-wide pad a single label 52 wide in kPadLabel is enough to move the bank to a smaller face. An
// empty list gives kPadLabel.
ui::FontId pad_type(const ui::Painter& p, const std::vector<std::string>& labels, float pad_w) {
  auto fits = [&](const ui::FontId& f) {
    return std::all_of(labels.begin(), labels.end(),
                       [&](const std::string& l) { return text_w(p, l, f, 0) <= pad_room(pad_w, f) + 0.05f; });
  };
  if (fits(kPadLabel)) return kPadLabel;
  for (const ui::FontId& f : kPadSmaller)
    if (fits(f)) return f;
  return kPadSmaller[std::size(kPadSmaller) - 1];
}

ui::Response pad(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, std::string_view ctl, int number,
                 std::string_view label, std::optional<Color> colour, bool lit, const std::optional<ui::FontId>& type) {
  ui::Response resp = ui.interact(r.intersect(ui.clip_rect()), wid("djx", ctl), ui::Sense::ClickAndDrag);
  // Unlike button there are no local names here: every pad reports to Dj, and none counts as held
  // in learn mode.
  const bool held = track_held(ui, dj, ctx, ctl, !dj.learn && primary_held(ui, resp), true);
  const ui::Painter& p = ui.painter();
  Color num = kText2;
  // A pad with a colour looks the same held or lit. Without one, lit has no effect and only
  // holding changes the fill.
  if (colour) {
    const Color c = *colour;
    if (held || lit) {
      p.shadow(r, ui::CornerRadius(kCompactRadius), ui::Shadow{{}, 20, 0, Color::unmultiplied(c.r, c.g, c.b, 114)});
      p.rect_filled(r, ui::CornerRadius(kCompactRadius), ui::kit::mix(c, Color::hex(0x171a20), 0.4f));
    } else {
      p.rect_filled(r, ui::CornerRadius(kCompactRadius), ui::kit::mix(c, Color::hex(0x171a20), 0.16f));
    }
    p.rect_stroke(r, ui::CornerRadius(kCompactRadius), line1(ui::kit::mix(c, kBlack, 0.7f)), ui::StrokeKind::Inside);
    num = c;
  } else {
    panel(p, r, kCompactRadius, held ? Color::hex(0x747679) : Color::hex(0x171a20), Color::hex(0x262a33));
  }
  text_at(p, Anchor::Min, Anchor::Min, std::to_string(number), black(9), {r.min.x + 5, r.min.y + 3}, 0, INFINITY, num);
  if (!label.empty()) {
    // value_or returns a new FontId, which this const reference keeps alive to the end of the
    // block.
    const ui::FontId& f = type.value_or(kPadLabel);
    text_at(p, Anchor::Min, Anchor::Max, label, f, {r.min.x + 5, r.max.y - 3}, 0, pad_room(r.width(), f), kIcon);
  }
  learn_pick(ui, dj, resp, r, ctl);
  if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  return resp;
}

// Degrees clockwise from the top, from -135 at the minimum to 135 at the maximum: 25 in a range of
// 0 to 100 gives -67.5. An empty range rests at the minimum instead of dividing by zero.
float knob_angle(const CtlValue& v) {
  const float range = v.max - v.min;
  const float f = range > 0 ? (v.value - v.min) / range : 0;
  return f * 270 - 135;
}

Rect knob(ui::Ui& ui, Dj& dj, std::string_view ctl, std::string_view label, Color colour, Vec2 c, float d) {
  const Rect sq = Rect::from_center_size(c, {d, d});
  // Runs before the value is read, so the knob is painted with this frame's drag already applied.
  value_drag(ui, dj, sq, ctl, Drag::Knob);
  const CtlValue v = val_get(dj, ctl);
  const float a = knob_angle(v);
  // The arcs are sized for a 36-wide knob and scaled from there: at 54 the radius 15 becomes 22.5
  // and the stroke 3 becomes 4.5.
  const float k = d / 36;
  const ui::Painter& p = ui.painter();
  p.line(arc_points(c, 15 * k, -135, 135, 45), ui::Stroke{3 * k, Color::hex(0x2a2e37)});
  // A centred control fills its arc from the top towards either side, others from the minimum.
  const float start = v.centred ? 0 : -135;
  if (std::abs(a - start) >= 0.5f && colour.a > 0) {
    // About one step per 6 degrees, as in the track's 45 over 270, and at least two for a short
    // arc.
    const int m = std::max(static_cast<int>(std::ceil(std::abs(a - start) / 6)), 2);
    p.line(arc_points(c, 15 * k, std::min(start, a), std::max(start, a), m), ui::Stroke{3 * k, colour});
  }
  const float R = d / 2 - 6;
  p.circle_filled(c + Vec2(0, 2), R + 1, Color{0, 0, 0, 90});
  radial_disc(p, c, R, Color::hex(0x3b404b), Color::hex(0x181b21), {-0.3f, -0.4f}, 0.7f);
  const float rad = a * std::numbers::pi_v<float> / 180;
  // y grows downwards, hence the minus: angle 0 points up and 90 points right.
  const Vec2 dir(std::sin(rad), -std::cos(rad));
  p.line_segment(c + dir * (0.24f * R - 2), c + dir * (R - 2), ui::Stroke{2, kWhite});
  if (!label.empty()) text_at(p, Anchor::Centre, Anchor::Min, label, black(8), {c.x, c.y + d / 2 + 1}, 0.08f, INFINITY, kText2);
  // The label hangs below this square and is not part of it, so the caller has to leave room for
  // it.
  return sq;
}

void fader(ui::Ui& ui, Dj& dj, Rect r, std::string_view ctl, Color colour) {
  // Read before value_drag, because the handle's place depends on the value and value_drag takes
  // the handle.
  const CtlValue v = val_get(dj, ctl);
  const float range = v.max - v.min;
  const float f = range > 0 ? std::clamp((v.value - v.min) / range, 0.0f, 1.0f) : 0;
  const float w = r.width(), h = r.height();
  const bool vertical = w <= h;
  Rect slot, handle, ind;
  if (vertical) {
    const float xc = r.center().x;
    slot = Rect({xc - 2, r.min.y + 7}, {xc + 2, r.max.y - 7});
    // The maximum is at the top, except on a pitch control, where it is at the bottom.
    const float g = v.pitch ? f : 1 - f;
    // The handle is 14 tall, so it travels h - 14: at height 114 a quarter of the range puts its
    // top 75 down. The slot's inset of 7 is half a handle, so the handle's middle runs from one
    // end of the slot to the other.
    const float top = r.min.y + (h - 14) * g;
    handle = Rect({r.min.x + 1, top}, {r.max.x - 1, top + 14});
    const float mid = handle.center().y;
    ind = Rect({handle.min.x + 3, mid - 1}, {handle.max.x - 3, mid + 1});
  } else {
    const float yc = r.center().y;
    slot = Rect({r.min.x + 8, yc - 2}, {r.max.x - 8, yc + 2});
    const float left = r.min.x + f * (w - 18);
    handle = Rect({left, r.min.y + 2}, {left + 18, r.max.y - 2});
    const float mid = handle.center().x;
    ind = Rect({mid - 1, handle.min.y + 3}, {mid + 1, handle.max.y - 3});
  }
  value_drag(ui, dj, r, ctl, vertical ? Drag::Vertical : Drag::Horizontal, handle);
  const ui::Painter& p = ui.painter();
  panel(p, slot, kBarRadius, Color::hex(0x050608), Color::hex(0x2a2d35));
  p.rect_filled(handle.translate({0, 2}).expand(0.5f), ui::CornerRadius(kHandleRadius), Color{0, 0, 0, 110});
  grad_rect(p, handle, {{0.0f, Color::hex(0x555b67)}, {1.0f, Color::hex(0x2a2e36)}}, kHandleRadius);
  p.line_segment({handle.min.x + 1, handle.min.y + 0.5f}, {handle.max.x - 1, handle.min.y + 0.5f},
                 ui::Stroke{1, Color{38, 38, 38, 38}});
  p.rect_filled(ind, ui::CornerRadius(kFaderLineRadius), colour);
}

// Returns the entry's index in the frame it is clicked and nothing in the others.
std::optional<std::size_t> drop_list(ui::Ui& ui, const ui::Response& field, float width,
                                     const std::vector<std::string>& entries, std::optional<std::size_t> selected,
                                     const ui::FontId& font, float row_h, Color accent) {
  std::optional<std::size_t> picked;
  const ui::PopupFrame frame{Color::hex(0x1a1d23), line1(kBorder), ui::CornerRadius(kButtonRadius), ui::Margin(4),
                             ui::Shadow{{0, 8}, 24, 0, Color{0, 0, 0, 140}}};
  ui.menu_popup(
      field, frame,
      [&](ui::Ui& list) {
        list.set_spacing(0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
          auto [row, resp] = list.allocate_exact_size({width, row_h}, ui::Sense::Click);
          // With nothing selected, or an index past the end, no row is marked.
          const bool sel = selected && *selected == i;
          if (sel || resp.hovered)
            list.painter().rect_filled(row, ui::CornerRadius(kBadgeRadius), sel ? ui::kit::mix(accent, kPanel, 0.3f) : Color::hex(0x262a33));
          // Text starts 8 in and is cut 4 short of the right edge.
          text_at(list.painter(), Anchor::Min, Anchor::Centre, entries[i], font, {row.min.x + 8, row.center().y}, 0,
                  row.width() - 12, sel || resp.hovered ? kWhite : kText);
          if (resp.hovered) list.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
          if (resp.clicked) {
            picked = i;
            list.ctx().close_popup();
          }
        }
      },
      ui::PopupPlace{false, 2});
  return picked;
}

}  // namespace dj::view
