#pragma once
// The DJ console: the frame that replaces the client's pages while the DJ mode is open, its
// layout (top band, waveform stack, deck row with the mixer, bottom area), the console's own
// widgets and drawing primitives, MIDI learn on screen, value dragging, the FX units and the
// settings modal. Every input becomes a control name for dj::Dj::press / release or a value
// for val_set, so screen, keyboard and MIDI share one path.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dj/mod.hpp"
#include "dj/values.hpp"
#include "ui/gui.hpp"

namespace app {
struct App;
}
namespace images {
class Images;
}

namespace dj::view {

using ui::Color;
using ui::Rect;
using ui::Vec2;

// What every console view reads during one frame.
struct Ctx {
  std::vector<models::Track> tracks;  // the browser's displayed rows
  std::shared_ptr<api::Api> api;
  images::Images* images = nullptr;
  std::array<Color, 4> colours{};  // by deck index; colours[0] is the accent
  bool short_screen = false;       // console area at most 820 high
  bool narrow = false;             // console area at most 1250 wide
};
// The four deck colours of a palette accent.
std::array<Color, 4> deck_colours(Color accent);
Ctx make_ctx(Rect area, Color accent);

// ---- Frame
// Once per frame while the DJ mode is open: tick, keyboard, console, learn banner, notice,
// settings modal, next repaint.
void show(ui::Ui& root, app::App& app);
// The same over a DJ state without the client (tests, benchmarks).
void frame(ui::Ui& root, Dj& dj, Ctx& ctx);
// The keyboard shortcuts of one frame's key events.
void keyboard(Dj& dj, const std::vector<ui::KeyEvent>& events, bool text_focus);
// Seconds until the console wants its next frame; none: only input wakes it.
std::optional<double> next_repaint(const Dj& dj);
// The web key-code name of a key ("KeyA", "Digit1", "ArrowUp", "Comma"…), or none.
std::optional<std::string_view> key_code(ui::Key key);

// ---- Layout
struct Widths {  // measured texts of the top band
  float left_block = 0;  // logo, badge and gaps
  float decks = 0, midi = 0, rec = 0, shift = 0;
};
struct Geometry {
  int n = 2;             // shown decks
  float top_band = 0;    // its height
  Rect band;             // the top band
  Rect fx[2];
  float centre_x = 0, centre_w = 0, right_x = 0;  // centre cluster left and width, right cluster left
  float wave_top = 0, row_h = 0, wave_bottom = 0;
  Rect deck_row, bottom;
  float channel_w = 0, mixer_w = 0, deck_w = 0;
  Rect left_col, mixer, right_col;
  std::array<std::optional<Rect>, 4> panels;  // the deck panels by deck index
};
Geometry geometry(Rect area, int stored_decks, bool short_screen, const Widths& w);
Widths measure(const ui::Painter& p, int n);
void layout(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect area);
// The next zoom of the waveform stack: -1 is "-" (longer span), +1 is "+".
double zoom_step(double zoom, int dir);
// The strips of the mixer by deck index, left to right.
std::vector<int> strip_order(int n);

// ---- Widgets
struct ButtonSpec {
  std::string ctl;
  std::string label;
  std::optional<std::string> icon;
  std::optional<std::string> tip;
  std::optional<float> size;
  Color accent{};  // transparent: the deck-1 colour
  std::optional<std::pair<Color, Color>> colors;  // text, border of the unlit state
  float spacing = 0;
  std::optional<float> radius;
  bool flat = false;
  bool compact = false;
  std::optional<bool> lit;
};
ui::Response button(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, const ButtonSpec& spec);
ui::Response pad(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, std::string_view ctl, int number,
                 std::string_view label, std::optional<Color> colour, bool lit);
// Returns the knob's square.
Rect knob(ui::Ui& ui, Dj& dj, std::string_view ctl, std::string_view label, Color colour, Vec2 centre,
          float size);
void fader(ui::Ui& ui, Dj& dj, Rect r, std::string_view ctl, Color colour);
Color mix(Color a, Color b, float t);
enum class Anchor { Min, Centre, Max };
float text_w(const ui::Painter& p, std::string_view text, const ui::FontId& font, float spacing);
Rect text_at(const ui::Painter& p, Anchor h, Anchor v, std::string_view text, const ui::FontId& font,
             Vec2 at, float spacing, float max_w, Color colour);
// The knob's pointer angle in degrees, 0 up, clockwise.
float knob_angle(const CtlValue& v);

// ---- Learn and value dragging
// True when learn mode takes the widget this frame (the caller then acts on nothing).
bool learn_pick(ui::Ui& ui, Dj& dj, const ui::Response& resp, Rect r, std::string_view ctl);
// The opacity of the learn target's frame `t` seconds after the DJ state was built.
std::uint8_t learn_alpha(double t);
// Returns the banner's rectangle.
Rect learn_banner(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect area);
enum class Drag : std::uint8_t { Knob = 0, Vertical = 1, Horizontal = 2 };
ui::Response value_drag(ui::Ui& ui, Dj& dj, Rect r, std::string_view ctl, Drag mode,
                        std::optional<Rect> handle = std::nullopt);

// ---- Drawing primitives
using Stop = std::pair<float, Color>;
std::vector<Vec2> rounded_points(Rect r, float radius);
Color grad_color(const std::vector<Stop>& stops, float t);
void grad_rect(const ui::Painter& p, Rect r, const std::vector<Stop>& stops, float radius);
std::vector<Vec2> arc_points(Vec2 c, float radius, float a0, float a1, int n);
ui::Mesh radial_disc_mesh(Vec2 c, float radius, Color inner, Color outer, Vec2 highlight, float spread);
void radial_disc(const ui::Painter& p, Vec2 c, float radius, Color inner, Color outer, Vec2 highlight,
                 float spread);
void vu(const ui::Painter& p, Rect r, float level, float peak);

// ---- FX units
// The label under an effect's second knob: its parameter's name, "Aucun" for the deck effects.
std::string fx_param_label(std::uint8_t type);
// The length shown for a beats index: "1/8" … "8".
std::string beats_text(int index);
void fx_unit(ui::Ui& ui, Dj& dj, const Ctx& ctx, int unit, Rect r);

// ---- Settings
void settings(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect area);
// A key code as the "Clavier" tab shows it: "KeyA" → "A", "ArrowUp" → "Up", "Comma" → ",".
std::string key_label(std::string_view code);
// The pitch range as its menu shows it: 0.08 → "±8 %".
std::string range_label(double range);

}  // namespace dj::view
