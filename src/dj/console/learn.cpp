// MIDI learn on screen (every learnable control outlined, the picked one framed in a pulsing
// yellow, the banner saying what to do next) and the pointer handling of the knobs and faders:
// drag from a base value, jump to the pointer on a fader's track, Shift for fine moves, the
// wheel and the double-click reset.
#include <algorithm>
#include <cmath>

#include "dj/console/internal.hpp"
#include "ui/css.hpp"
#include "ui/kit/slider.hpp"

namespace dj::view {

// The learn banner along the bottom of the console.
constexpr float kLearnBarRadius = 10;

std::uint8_t learn_alpha(double t) {
  if (t < 0) return 165;
  const double o = ((std::sin(2.5 * t) * 0.5 + 0.5) * 0.7 + 0.3) * 255;
  return static_cast<std::uint8_t>(std::clamp(o, 0.0, 255.0));
}

bool learn_pick(ui::Ui& ui, Dj& dj, const ui::Response& resp, Rect r, std::string_view ctl) {
  if (!dj.learn || ctl.starts_with('#')) return false;
  const Rect g = r.expand(1);
  const ui::Painter& p = ui.painter();
  if (dj.learn_target && *dj.learn_target == ctl) {
    const double t = std::chrono::duration<double>(dj.now() - dj.started_at).count();
    p.rect_stroke(g, ui::CornerRadius(kBadgeRadius), ui::Stroke{2, kYellow.faded(learn_alpha(t) / 255.0f)},
                  ui::StrokeKind::Outside);
  } else {
    std::vector<Vec2> pts = rounded_points(g, 4);
    pts.push_back(pts.front());
    p.dashed_line(pts, ui::Stroke{1, Color{114, 94, 28, 114}}, 3, 3);
  }
  bool& was = ui.ctx().data<bool>(wid("djx-learn", ctl), false);
  const bool down = primary_held(ui, resp);
  const bool press = down && !was;
  was = down;
  if (resp.clicked || resp.drag_started || press) dj.pick_learn_target(std::string(ctl));
  return true;
}

ui::Response value_drag(ui::Ui& ui, Dj& dj, Rect r, std::string_view ctl, Drag mode, std::optional<Rect> handle) {
  ui::Context cx = ui.ctx();
  // The drag starts with the press on the widget, so a click on a fader's track moves it there.
  const ui::kit::Press press = ui::kit::press(ui, r.intersect(ui.clip_rect()), wid("djv", ctl));
  ui::Response resp = press.response;
  if (learn_pick(ui, dj, resp, r, ctl)) {
    if (resp.hovered) cx.set_cursor_icon(ui::CursorIcon::Crosshair);
    return resp;
  }
  const CtlValue v = val_get(dj, ctl);
  const float range = v.max - v.min;
  const ui::InputState& in = cx.input();
  const bool shift = in.modifiers.shift;
  const bool started = press.started, dragging = press.held;
  if (started || dragging || resp.double_clicked) dj.pickup.insert(std::string(ctl));
  const ui::Id base_id = wid("djv-base", ctl);
  if (started) {
    const Vec2 at = press.origin;
    float base = v.value;
    if (mode != Drag::Knob && !(handle && handle->contains(at))) {
      float f = mode == Drag::Horizontal ? (at.x - r.min.x) / std::max(r.width(), 1.0f)
                                         : (at.y - r.min.y) / std::max(r.height(), 1.0f);
      if (mode == Drag::Vertical && !v.pitch) f = 1 - f;
      f = std::clamp(f, 0.0f, 1.0f);
      val_set(dj, ctl, v.min + f * range);
      base = val_get(dj, ctl).value;
    }
    cx.data_set<float>(base_id, base);
  } else if (dragging && in.pointer) {
    if (auto b = cx.data_get<float>(base_id)) {
      const Vec2 q = *in.pointer, o = press.origin;
      const float k = shift ? 0.2f : 1.0f;
      float d = 0;
      if (mode == Drag::Knob) d = (o.y - q.y) / 160 * k;
      else if (mode == Drag::Horizontal) d = (q.x - o.x) / std::max(r.width(), 1.0f) * k;
      else d = (o.y - q.y) / std::max(r.height(), 1.0f) * k;
      if (v.pitch) d = -d;
      val_set(dj, ctl, *b + d * range);
    }
  }
  if (resp.double_clicked) val_set(dj, ctl, v.default_value);
  if (resp.hovered && in.wheel.y != 0) {
    cx.data_set<std::uint64_t>(ui::Id::of("djx-wheel"), cx.frame_nr());  // the console does not scroll
    const float step = range / (shift ? 200.0f : 40.0f);
    float sign = in.wheel.y > 0 ? 1.0f : -1.0f;
    if (v.pitch) sign = -sign;
    val_set(dj, ctl, val_get(dj, ctl).value + sign * step);
  }
  if (resp.hovered)
    cx.set_cursor_icon(mode == Drag::Horizontal ? ui::CursorIcon::ResizeHorizontal : ui::CursorIcon::ResizeVertical);
  return resp;
}

Rect learn_banner(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect a) {
  const ui::FontId font = plain(12);
  const float wrap = std::min(0.94f * a.width(), 820.0f) - 140;
  std::vector<ui::GalleyPtr> lines;
  for (const std::string& l : ui::css::wrap_lines(ui, dj.learn_text, font, wrap))
    lines.push_back(ui.ctx().layout_no_wrap(l, font, Color::hex(0xfff3c4)));
  float tw = 0, th = 0;
  for (const auto& g : lines) {
    tw = std::max(tw, g->rect.width());
    th += g->rect.height();
  }
  const float bw = text_w(ui.painter(), "Terminer", bold(11), 0.04f) + 18;
  const float w = tw + bw + 58, h = std::max(th, 28.0f) + 16;
  const Rect b = Rect::from_min_size({a.center().x - w / 2, a.max.y - 14 - h}, {w, h});
  const ui::Shadow shadow{{0, 8}, 60, 0, Color{0, 0, 0, 153}};
  // In front of the console, as the notice is, with room round it for its shadow.
  in_front(ui, "djx-learn-banner", b, shadow.blur + shadow.offset.y, true, [&](ui::Ui& front) {
    const ui::Painter& p = front.painter();
    p.shadow(b, ui::CornerRadius(kLearnBarRadius), shadow);
    panel(p, b, kLearnBarRadius, Color::hex(0x1c1a10), kYellow);
    const float mid = b.center().y;
    text_at(p, Anchor::Min, Anchor::Centre, ui::icon::sliders, icons(12), {b.min.x + 14, mid}, 0, INFINITY, kYellow);
    float y = mid - th / 2;
    for (const auto& g : lines) {
      p.galley({b.min.x + 38, y}, g, Color::hex(0xfff3c4));
      y += g->rect.height();
    }
    const ui::Response r =
        button(front, dj, ctx, Rect({b.max.x - 10 - bw, mid - 14}, {b.max.x - 10, mid + 14}), spec("#learn-done", "Terminer"));
    if (r.clicked) dj.set_learn(false);
  });
  return b;
}

}  // namespace dj::view
