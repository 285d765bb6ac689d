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

#include "dj/console/mod.hpp"
#include "dj/console/values.hpp"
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
  TrackRows tracks;  // the browser's displayed rows
  // While the source's list has not come from the service: what the browser says instead of
  // calling it empty (on its way, or the error's words with a retry).
  struct NotCome {
    std::string text;
    bool failed = false;
  };
  std::optional<NotCome> not_come;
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
// Seconds until the console's next frame: short while a deck plays, loads or scratches or a mix
// records, else a slow pace that still runs the DJ state's tick (notices, MIDI scans).
double next_repaint(const Dj& dj);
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
  float cluster_cy = 0;  // the centre line of the logo, the centre and the right clusters
  Rect fx[2];
  float centre_x = 0, centre_w = 0, right_x = 0;  // centre cluster left and width, right cluster left
  float wave_top = 0, row_h = 0, wave_bottom = 0;
  Rect deck_row, bottom;
  bool compact_strips = false;  // a low mixer: each strip in two columns
  float channel_w = 0, mixer_w = 0, deck_w = 0;
  Rect left_col, mixer, right_col;
  std::array<std::optional<Rect>, 4> panels;  // the deck panels by deck index
};
Geometry geometry(Rect area, int stored_decks, bool short_screen, const Widths& w);
Widths measure(const ui::Painter& p, int n);
// The console over `area` (its canvas, larger than the window when the window is small), of
// which `view` is the part on screen.
void layout(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect area, Rect view);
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
  // A label too wide for the button at `size` takes a smaller type before it is cut.
  bool fit = false;
};
ui::Response button(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, const ButtonSpec& spec);
// `type`: the label's type when not the pad's own (see pad_type).
ui::Response pad(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, std::string_view ctl, int number,
                 std::string_view label, std::optional<Color> colour, bool lit,
                 const std::optional<ui::FontId>& type = std::nullopt);
// The type a bank of pads this wide writes its labels in: the pad's own while every label fits,
// else the largest smaller one at which they all do, at the least the smallest.
ui::FontId pad_type(const ui::Painter& p, const std::vector<std::string>& labels, float pad_w);
// Returns the knob's square.
Rect knob(ui::Ui& ui, Dj& dj, std::string_view ctl, std::string_view label, Color colour, Vec2 centre,
          float size);
void fader(ui::Ui& ui, Dj& dj, Rect r, std::string_view ctl, Color colour);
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

// ---- Deck panel, overview and jog disc
// One deck of the console: header, overview, grid row, tempo column, jog disc, mode buttons,
// loop row, CUE/PLAY and the eight pads; the whole panel takes dropped tracks.
void deck_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, int deck, Rect r);
// The strip of the whole track: waveform, played part, loop, cues, playhead; a click or a drag
// seeks. Also the loading overlay.
void overview(ui::Ui& ui, Dj& dj, int deck, Rect o, Color colour);
// The frames [first, last) of column `i` of `n` over a waveform of `frames` frames.
std::pair<std::size_t, std::size_t> overview_span(std::size_t frames, std::size_t n, std::size_t i);
// The overview's status line: "Téléchargement 42 %", "Téléchargement 3,2 Mo", "Analyse…".
std::string status_text(const LoadStatus& s);
// The platter: scratch, nudge and scrub by pointer and wheel; drawn turning with the track.
void jog_disc(ui::Ui& ui, Dj& dj, const Ctx& ctx, int deck, Rect area, Color colour);
// Turns of the pointer round `c` for a drag from `p - delta` to `p`, never more than half a turn.
double jog_turns(Vec2 c, Vec2 p, Vec2 delta);
// The seconds a pointer move seen in this frame took, which a scratch divides its turn by (the
// platter's and the waveform's alike): the toolkit's stable frame interval, at least 4 ms.
double move_seconds(const ui::InputState& in);
// The four beat squares under the disc; the beat in the bar (0..3), none without a tempo.
std::optional<int> bar_beat(const Deck& d);
void beat_squares(const ui::Painter& p, const Deck& d, float cx, float bottom, Color colour);
// Milliseconds since the DJ state was built, modulo 1000: the console's blink clock.
bool blink_on(const Dj& dj);
// The pitch as the header shows it: "+2,50 %", "-0,75 %".
std::string pitch_text(double pitch);
// The auto-loop button's size: "1/4", "4", "32".
std::string loop_text(double beats);

// ---- Key notation and the browser's list
std::string camelot(int key);  // "8B" for C major, "8A" for A minor; empty when unknown
Color key_colour(std::string_view code);
bool keys_compatible(std::string_view a, std::string_view b);
// The semitones a deck transposes by: its key shift, and the pitch's when key lock is off.
int key_shift_of(const Deck& d);
int shifted_key(int key, int shift);
std::string key_name(int key);  // "A♭m", "B♭"
// The master deck's key as it plays, when it has one.
std::optional<int> reference_key(const Dj& dj);
struct Source {
  std::string id, label, icon;  // icon: the icon font's glyph name
};
const std::vector<Source>& fixed_sources();
// The tracks of a source id, from the client and the DJ state.
std::vector<models::Track> source_list(const Dj& dj, const app::App& app, std::string_view source);
// A source's list as shown: ids deduplicated, filtered by the query's words, sorted.
std::vector<models::Track> display_rows(const Dj& dj, std::vector<models::Track> list);
// The displayed rows of the browser's source, kept while the source's list (by its revision), the
// query, the order and the analyses they depend on stay the same.
TrackRows browser_rows(const Dj& dj, const app::App& app);
// What a source whose list is empty shows in place of "empty" while the library list it comes
// from has not been answered: "Chargement…", or the load's failure; none once it has.
std::optional<Ctx::NotCome> source_not_come(const app::App& app, std::string_view source);
// Asks again the list of the source that failed to come.
void retry_source(app::App& app, std::string_view source);

// ---- Browser and sampler (the bottom band)
void bottom_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r);
void tree_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r);
void list_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r);
void sampler_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r);
// A drop zone for tracks dragged from the browser onto deck `deck`.
void drop_target(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, int deck);
// The track being dragged from the browser, if any.
std::optional<models::Track> dragged_track(const ui::Context& cx);
// The deck a double-click loads onto: the first without audio that is not playing, else the
// first not playing; none when all play.
std::optional<int> double_click_deck(const Dj& dj);
// "{} titre{}"
std::string count_text(std::size_t n);
// The playlists the browser's tree shows: (id, name), set by the window each frame.
void set_playlists(std::vector<std::pair<std::string, std::string>> lists);
std::vector<std::pair<std::string, std::string>> cx_playlists();

// ---- Settings
void settings(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect area);
// A key code as the "Clavier" tab shows it: "KeyA" → "A", "ArrowUp" → "Up", "Comma" → ",".
std::string key_label(std::string_view code);
// The pitch range as its menu shows it: 0.08 → "±8 %".
std::string range_label(double range);

}  // namespace dj::view
