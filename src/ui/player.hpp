#pragma once
// What the client shows of the track that plays when the whole window is not given to it: the
// transport bar along the bottom of the window with its speed and bass knobs and its crossfade
// popover, and the mini player that takes the whole (shrunken) window instead.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::player {

// Where the bar puts its parts inside its rectangle; `line_h11` is the line height of the
// proportional font at 11 points.
struct Geometry {
  float rule = 0;  // the top rule's thickness: one physical pixel
  float cy = 0, hh = 0;  // centre line and half height below the rule
  float x0 = 0, x1 = 0, h = 0;  // inner edges and half the inner width
  float right_w = 0;  // width of the right group at this size
  float left_end = 0, right_start = 0;  // L and G: end of the track block, start of the right group
  float cl = 0, cr = 0, ccx = 0;  // the centre column's edges and centre
  float transport_y = 0, time_y = 0, status_y = 0;
  // The right group's buttons that depend on the width.
  bool devices = false, download = false, sleep = false, crossfade = false, dj = false;
};
Geometry geometry(Rect r, float pixels_per_point, float line_h11);

// A time as the bar shows it, rounded half up to the second: 0:59, 1:00, 1:00:00; a negative
// or unknown value shows 0:00.
std::string time_text(double seconds);

// The transport bar in its rectangle (the window's full width, bottom 90 points); every click
// acts at once through App.
void bar(Ui& ui, app::App& app, Rect r);
// The round play/pause button of the bar centred at c, with its buffering spinner.
Response play_at(Ui& ui, const app::App& app, Vec2 c, bool playing, bool buffering);

// ---- knobs

// What the pointer did to a knob this frame.
struct KnobInput {
  bool drag = false;    // a vertical drag of 3 points or more is under way
  float dragged = 0;    // the position the drag points at, not clamped
  Response response;
  bool click = false;   // a press released without such a drag
  float wheel = 0;      // the wheel's x and y deltas summed while hovered
};
// The 30 × 30 knob at (cx, cy) showing position k (0..1 over 270°): 160 points of vertical
// drag span the whole sweep.
KnobInput knob_input(Ui& ui, std::string_view id, float cx, float cy, float k, std::string_view tooltip);
// An arc of radius 12.5 between two angles (degrees, 0 up, clockwise) with round ends.
void knob_arc(const Painter& p, float cx, float cy, float width, Color color, float from, float to);
// A pill label 10 points above the knob on the tooltip layer.
void knob_bubble(Ui& ui, Color fill, Color outline, Rect knob, std::string_view text, Color text_color);

// Speed 0.2..2 and knob position: 1× at the top, 0.2× and 2× at the ends.
float speed_position(float speed);
float position_speed(float k);
// The speed the input asks for from s: the drag (with a detent at 1×), a click back to 1×, a
// wheel notch of 0.05 (0.01 with Shift); clamped to 0.2..2 and rounded to two decimals.
float next_speed(float s, const KnobInput& in, bool shift);
// The bass level the input asks for from b; a wheel step counts only when `wheel_due`.
std::uint8_t next_bass(std::uint8_t b, const KnobInput& in, bool wheel_due);
// "1,25×", "0,5×", "1×".
std::string speed_text(float speed);
// "Graves : Normal", "Graves : Fort (+9 dB)".
std::string bass_label(std::uint8_t level);

void speed_knob(Ui& ui, app::App& app, Vec2 c);
void bass_knob(Ui& ui, app::App& app, Vec2 c);

}  // namespace ui::player

namespace ui::crossfade {

// The crossfade length the popover shows and edits: whole seconds 1..12.
std::uint32_t shown_seconds(float duration);
// The "Mixage automatique" popover of the bar's crossfade button.
void popover(Ui& ui, app::App& app, const Response& button);
// Its duration slider over the row.
void body(Ui& ui, app::App& app, Rect row);

}  // namespace ui::crossfade

namespace ui::mini {

// The mini player's layout over its area.
struct Geometry {
  Rect back;
  Rect cover;
  Rect text;   // the title and artist block
  Rect seek;
  float times_y = 0;
  float controls_y = 0;
  float cx = 0;
};
Geometry geometry(Rect area);
// "m:ss" with the seconds truncated and no hour part (75 minutes show 75:00).
std::string time_text(double seconds);

// The whole mini player over the area of the Ui.
void show(Ui& ui, app::App& app);
// The 32 × 32 mini-player pictogram button at the layout's cursor.
Response mini_icon_button(Ui& ui, Color color, std::string_view tooltip);

}  // namespace ui::mini
