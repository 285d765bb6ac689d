// The bar's two rotary knobs: the music speed (0.2× to 2×, a detent at 1×) and the bass boost
// (five named steps of 3 dB). A vertical drag turns them, the wheel steps them, a click puts
// them back to normal; a bubble above the knob tells the value while it is touched and for a
// moment after it changed.
#include <charconv>
#include <cmath>

#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/type.hpp"
#include "ui/player.hpp"
#include "ui/player/internal.hpp"
#include "ui/kit/slider.hpp"

namespace ui::player {

namespace {

// Radius of the arcs around the body. The disc is 8 in radius, so a ring of about four points
// stays free between the two.
constexpr float kRadius = 12.5f;
// Seconds the bubble stays after a change, counted on the toolkit's input clock.
constexpr double kBubbleLife = 1.2;
// Least time in seconds between two wheel steps of the bass. With just five levels, one flick that
// arrives as many wheel events would otherwise run from end to end.
constexpr double kBassWheelGap = 0.12;

// Zero degrees points straight up and angles grow clockwise, because y grows downwards. For
// example 90 gives a = 0 and the point (cx + r, cy), to the right, while -135 and 135 are the
// lower left and lower right ends of a knob.
Vec2 at_angle(float cx, float cy, float r, float degrees) {
  const float a = (degrees - 90.0f) * static_cast<float>(M_PI) / 180.0f;
  return {cx + r * std::cos(a), cy + r * std::sin(a)};
}

// The faint track under the value.
Color faint(const theme::Palette& pal) { return kit::fade(pal.text, 0.18f); }

// The knob's body: a disc with a one-pixel outline.
void body(Ui& ui, const theme::Palette& pal, Vec2 c, bool set, bool touched) {
  const float px = css::hairline(ui);
  // A value away from normal takes precedence over the touch, so a set knob keeps its primary
  // outline while hovered.
  const Color outline = set       ? kit::fade(pal.primary, 0.6f)
                        : touched ? pal.text_secondary
                                  : kit::field_line(pal);
  ui.painter().circle_filled(c, 8 - px, pal.surface);
  ui.painter().circle_stroke(c, 8 - px, Stroke{px, outline});
}

// Shows the bubble while the knob is touched or its end time is ahead, and wakes the window
// when that time passes.
void bubble_while(Ui& ui, const KnobInput& in, Id end_key, const theme::Palette& pal, std::string_view text,
                  Color text_color) {
  Context cx = ui.ctx();
  const double now = cx.input().time;
  // With no end time stored yet this is 0, so a knob that was never changed shows its bubble on
  // touch alone.
  const double end = cx.data_get<double>(end_key).value_or(0.0);
  const bool touched = in.response.hovered || in.response.dragged || in.response.is_pointer_button_down_on;
  if (touched || now < end) knob_bubble(ui, pal.bg_elevated, pal.border, in.response.rect, text, text_color);
  // The floor of 0.05 s makes the wake-up land after the end: with 0.01 s left, the next frame
  // comes late enough to find the bubble expired.
  if (now < end) cx.request_repaint_after(std::max(end - now, 0.05));
}

// Indexed by the bass level, 0 to 4. A new level needs a name here and the limit of 4 raised in
// bass_label, next_bass and bass_knob.
const char* const kBassNames[] = {"Normal", "Léger", "Moyen", "Fort", "Maximum"};

}  // namespace

// Turns the pointer's work on a 30 × 30 square into a KnobInput and changes no value itself;
// next_speed and next_bass decide what it means. k is the knob's present position from 0 to 1, and
// `dragged` may leave that range, so the readers clamp.
KnobInput knob_input(Ui& ui, std::string_view id, float cx, float cy, float k, std::string_view tooltip) {
  KnobInput in;
  Context c = ui.ctx();
  const Id kid = ui.id().with("knob").with(id);
  const kit::Press press = kit::press(ui, Rect::from_center_size({cx, cy}, {30, 30}), kid);
  in.response = press.response;
  if (in.response.hovered) c.set_cursor_icon(CursorIcon::ResizeVertical);
  ui.tooltip(in.response, tooltip);

  const InputState& input = c.input();
  const Id start_key = Id::of("knob-drag").with(id);
  const Id moved_key = kid.with("moved");
  // Cleared at each press, or the flag of an earlier drag would swallow the next click.
  if (press.started) c.data_set<bool>(moved_key, false);
  // The position at the start is kept because k follows the drag from frame to frame; adding the
  // whole travel to the current k would count it again and again.
  if (in.response.drag_started) c.data_set<float>(start_key, k);
  if (in.response.dragged && input.pointer) {
    const float d = press.origin.y - input.pointer->y;  // upwards is positive
    // Less than three points of travel still counts as a click. Once passed, the moved flag stays
    // set until the next press, even if the pointer comes back to where it started.
    if (std::fabs(d) >= 3) {
      in.drag = true;
      // 160 points of travel cover the full range: from 0.5, a drag of 40 points upwards gives
      // 0.75.
      in.dragged = c.data_get<float>(start_key).value_or(k) + d / 160;
      c.data_set<bool>(moved_key, true);
    }
  }
  // The release of a real drag is no click.
  in.click = in.response.clicked && !c.data_get<bool>(moved_key).value_or(false);
  // Adding the axes also catches a wheel turned with Shift held, which some systems report as
  // horizontal scrolling; next_speed reads Shift as the fine step.
  if (in.response.hovered) in.wheel = input.wheel.x + input.wheel.y;
  return in;
}

// Expects from <= to, in the degrees of at_angle; an empty or reversed span draws nothing.
void knob_arc(const Painter& p, float cx, float cy, float width, Color color, float from, float to) {
  if (to - from < 0.01f) return;
  // Pieces of at most 6 degrees, and at least two of them: the full 270 degrees take 45 pieces and
  // 46 points.
  const int n = std::max(static_cast<int>(std::ceil((to - from) / 6)), 2);
  std::vector<Vec2> pts;
  pts.reserve(n + 1);
  for (int i = 0; i <= n; ++i) pts.push_back(at_angle(cx, cy, kRadius, from + (to - from) * i / n));
  if (width <= 0 || color.a == 0) return;
  p.line(pts, Stroke{width, color});
  // Discs of half the stroke's width round off both ends of the open line.
  p.circle_filled(pts.front(), width / 2, color);
  p.circle_filled(pts.back(), width / 2, color);
}

// Paints on the foreground layer clipped to the whole screen, so the bar's own clip does not cut
// the bubble. The pill ends 10 points above the knob's rectangle.
void knob_bubble(Ui& ui, Color fill, Color outline, Rect knob, std::string_view text, Color text_color) {
  Context cx = ui.ctx();
  const Rect screen = cx.screen_rect();
  Painter layer = cx.layer_painter(Layer::Foreground).with_clip_rect(screen);
  Ui top(cx, ui.id().with("knob-bubble"), screen, layer);
  const FontId font = kit::bold(12);
  const Vec2 size(css::width(top, text, font) + 16, css::line_h(top, font) + 6);
  const Rect pill = Rect::from_min_size({knob.center().x - size.x / 2, knob.min.y - 10 - size.y}, size);
  const CornerRadius round(size.y / 2);
  layer.shadow(pill, round, Shadow{{0, 4}, 28, 0, Color{0, 0, 0, 64}});
  layer.rect(pill, round, fill, Stroke{1, outline});
  css::text_center(top, font, text_color, text, pill.center().x, pill.center().y);
}

// Two straight pieces that meet at 1× = 0.5, the top of the knob: 0.6× gives 0.25 and 1.5× gives
// 0.75. The input must already lie within 0.2 to 2.
float speed_position(float s) {
  return s <= 1 ? (s - 0.2f) / 0.8f * 0.5f : (s - 1) * 0.5f + 0.5f;
}

// The inverse of speed_position, so 0.25 gives 0.6× and 0.75 gives 1.5×. Both must change
// together, or the knob would jump when a drag begins.
float position_speed(float k) { return k <= 0.5f ? 0.2f + 1.6f * k : 1 + 2 * (k - 0.5f); }

// A drag outranks a click and a click outranks the wheel. Even without a gesture the result is
// clamped and rounded, so 1.234 comes back as 1.23.
float next_speed(float s, const KnobInput& in, bool shift) {
  float n = s;
  if (in.drag) {
    n = position_speed(std::clamp(in.dragged, 0.0f, 1.0f));
    // The detent: a drag to 0.97 lands on 1, one to 1.05 does not. The wheel skips it, which keeps
    // 1.01 within reach of the fine step.
    if (std::fabs(n - 1) < 0.04f) n = 1;
  } else if (in.click) {
    n = 1;
  } else if (in.wheel != 0) {
    n = s + (in.wheel > 0 ? 1.0f : -1.0f) * (shift ? 0.01f : 0.05f);
  }
  n = std::clamp(n, 0.2f, 2.0f);
  // Rounding to hundredths stops the error of repeated float steps from piling up and makes normal
  // speed exactly 1, which speed_knob compares against.
  return std::round(n * 100) / 100;
}

// wheel_due holds back the wheel alone. A drag goes to the nearest level: 0.6 gives 2.4 and so
// level 2.
std::uint8_t next_bass(std::uint8_t b, const KnobInput& in, bool wheel_due) {
  int n = b;
  if (in.drag) n = static_cast<int>(std::lround(4 * in.dragged));
  else if (in.click) n = 0;
  else if (in.wheel != 0 && wheel_due) n = b + (in.wheel > 0 ? 1 : -1);
  // Clamped while still an int: one step down from 0 is -1, which would turn into 255 as a byte.
  return static_cast<std::uint8_t>(std::clamp(n, 0, 4));
}

// std::to_chars writes the shortest exact form whatever the locale, so 1.25 reads "1,25×" and 1
// reads "1×".
std::string speed_text(float s) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, s);
  std::string t = ec == std::errc() ? std::string(buf, end) : std::string("1");
  if (auto dot = t.find('.'); dot != std::string::npos) t[dot] = ',';
  return t + "×";
}

// Each level adds 3 dB: level 2 gives "Graves : Moyen (+6 dB)". Levels above 4 read as 4.
std::string bass_label(std::uint8_t level) {
  level = std::min<std::uint8_t>(level, 4);
  if (level == 0) return "Graves : Normal";
  return std::string("Graves : ") + kBassNames[level] + " (+" + std::to_string(3 * level) + " dB)";
}

void speed_knob(Ui& ui, app::App& app, Vec2 c) {
  const auto& pal = app.appearance.palette;
  // The role changes the tooltip only; whether the new speed is taken is up to set_music_speed,
  // and a false answer starts no bubble.
  const bool follower = app.remote.together.role == app::Role::Listener;
  const float s = std::isnan(app.prefs.music_speed) ? 1.0f : std::clamp(app.prefs.music_speed, 0.2f, 2.0f);
  const KnobInput in = knob_input(ui, "speed", c.x, c.y, speed_position(s),
                                  follower ? "Vous suivez la vitesse de l'hôte"
                                           : "Vitesse de la musique : glisser pour régler, clic pour revenir à 1×");
  Context cx = ui.ctx();
  const Id bubble = Id::of("player-speed-bubble");
  const float want = next_speed(s, in, cx.input().modifiers.shift);
  const bool changed = want != s && app.set_music_speed(want);
  if (changed) cx.data_set<double>(bubble, cx.input().time + kBubbleLife);
  // Saved once the gesture ends, not at every frame of a drag.
  if (in.response.drag_stopped || in.click || (in.wheel != 0 && changed)) app.commit_music_speed();

  // Read again after the change, so this frame already draws the speed the app holds, even where
  // it did not take the wanted one.
  const float now = std::clamp(app.prefs.music_speed, 0.2f, 2.0f);
  const float k = speed_position(now);
  const bool set = now != 1.0f;
  const bool touched = in.response.hovered || in.response.dragged;
  const float w = 25.0f / 12;
  knob_arc(ui.painter(), c.x, c.y, w, faint(pal), -135, 135);
  if (set) {
    // The coloured arc starts at the top, not at the left end: 1.5× is k = 0.75 and fills 0 to
    // 67.5 degrees, 0.6× fills -67.5 to 0.
    const float a = 270 * k - 135;
    knob_arc(ui.painter(), c.x, c.y, w, pal.primary, std::min(a, 0.0f), std::max(a, 0.0f));
  }
  body(ui, pal, c, set, touched);
  ui.painter().line_segment(c, at_angle(c.x, c.y, 5, 270 * (k - 0.5f)),
                            Stroke{2, set ? pal.accent_text : touched ? pal.text : pal.text_secondary});
  bubble_while(ui, in, bubble, pal, speed_text(now), set ? pal.accent_text : pal.text);
}

void bass_knob(Ui& ui, app::App& app, Vec2 c) {
  const auto& pal = app.appearance.palette;
  const std::uint8_t b = std::min<std::uint8_t>(app.prefs.bass_boost, 4);
  const std::string label = bass_label(b);
  const KnobInput in = knob_input(ui, "bass", c.x, c.y, b / 4.0f,
                                  label + ". Glisser ou molette pour régler, clic pour revenir à Normal");
  Context cx = ui.ctx();
  const double t = cx.input().time;
  const Id bubble = Id::of("player-bass-bubble"), wheel_key = Id::of("player-bass-wheel");
  bool due = false;
  if (in.wheel != 0 && !in.drag && !in.click) {
    const auto last = cx.data_get<double>(wheel_key);
    // The time is stored only when a step is due. Wheel events in between are dropped and do not
    // extend the wait, so steady scrolling moves one level about every 0.12 s.
    due = !last || t - *last >= kBassWheelGap;
    if (due) cx.data_set<double>(wheel_key, t);
  }
  const std::uint8_t want = next_bass(b, in, due);
  if (want != b) {
    app.set_bass_boost(want);
    cx.data_set<double>(bubble, t + kBubbleLife);
  }

  const std::uint8_t now = std::min<std::uint8_t>(app.prefs.bass_boost, 4);
  const bool touched = in.response.hovered || in.response.dragged;
  // Four arcs of 60 degrees with gaps of 10 between them, over the same -135 to 135 as the speed
  // knob. Segment i lights from level i + 1, so level 2 lights the two on the left.
  static constexpr float kSegments[4][2] = {{-135, -75}, {-65, -5}, {5, 65}, {75, 135}};
  for (int i = 0; i < 4; ++i) {
    std::vector<Vec2> pts;
    for (int j = 0; j <= 10; ++j)
      pts.push_back(at_angle(c.x, c.y, kRadius, kSegments[i][0] + (kSegments[i][1] - kSegments[i][0]) * j / 10));
    ui.painter().line(pts, Stroke{2.5f, now >= i + 1 ? pal.primary : faint(pal)});
  }
  body(ui, pal, c, now > 0, touched);
  css::text_center(ui, kit::black(9), now > 0 ? pal.accent_text : touched ? pal.text : pal.text_secondary,
                   "B", c.x, c.y);
  bubble_while(ui, in, bubble, pal, bass_label(now), now > 0 ? pal.accent_text : pal.text);
}

}  // namespace ui::player
