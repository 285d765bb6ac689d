// The whole console inside the frame's rectangle: the top band (logo, the two FX units, master
// tempo, recording, SHIFT, deck count, MIDI learn, settings, close), the stack of scrolling
// waveforms that the pointer scratches, the deck row with the mixer between the deck panels,
// and the bottom area of the browser and sampler.
#include <algorithm>
#include <cmath>

#include "dj/console/internal.hpp"
#include "theme/site.hpp"

namespace dj::view {
namespace {

// Seconds of playing time that a waveform row can span, from closest to widest. zoom_step takes
// the first entry not below the current zoom, so the list has to stay in ascending order, and its
// fallback index 4 has to keep pointing at 8.
constexpr double kZoomSteps[] = {2, 3, 4, 6, 8, 12, 16, 24, 32};
// An effect unit narrower than this crushes its knobs and buttons together.
constexpr float kFxMin = 300;
// The top band's first row when the effect units go below the clusters.
constexpr float kClusterRow = 46;
// Below this the deck row loses its channel faders: in a low window the waveform rows, then the
// browser, give up height first, down to what still reads (a row's name and playhead, the
// sampler's head and two rows of pads).
constexpr float kDeckRowWanted = 360;
constexpr float kWaveRowLeast = 22;
constexpr float kBottomLeast = 120;
// The channel strips of a low mixer: two columns (the equaliser left; gain, filter and the
// volume fader right) over a row of the headphone cue and the crossfader side. A step leaves a
// caption's height under each knob and the kill button's overhang above the next one; the
// columns sit far enough in for "MÉDIUM" to stay inside the strip.
constexpr float kCompactChannel = 80, kCompactKnob = 22, kCompactStep = kCompactKnob + 14;
constexpr float kCompactLeftCol = 21, kCompactRightCol = 19;
// The deck number's own column at the left of its waveform row, so the waveform never runs
// under it.
constexpr float kWaveNumberW = 16;
// What sits over the waveforms (the zoom buttons, the bar count) is filled with this, and the
// count keeps this much of it on either side.
constexpr Color kOverWave{16, 18, 22, 204};
constexpr float kCountPad = 4;
// The glow of a lit kill button: past its half side, so it follows the round button.
constexpr float kKillGlowRadius = 8;

// Both measure and top_band take the deck button's text from here, so the width reserved for it
// matches the text drawn.
std::string deck_label(int n) { return std::to_string(n) + " platines"; }

// One point column's band byte over [t, t + s) seconds: the largest in its frames.
float band_at(const std::vector<std::uint8_t>& band, double fps, double t, double s) {
  // The upper bound is at least one frame past the first, so a column narrower than a frame still
  // reads one instead of dropping to zero. At 100 frames a second, t = 1 and s = 0.025 read frames
  // 100 and 101. Columns before the start or past the end of the data give 0, because both ends of
  // the range are clamped to the vector.
  const auto len = static_cast<std::ptrdiff_t>(band.size());
  const auto i0 = static_cast<std::ptrdiff_t>(std::floor(t * fps));
  std::ptrdiff_t i1 = std::max(static_cast<std::ptrdiff_t>(std::floor((t + s) * fps)), i0 + 1);
  i1 = std::min(i1, len);
  std::uint8_t v = 0;
  for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(i0, 0); i < i1; ++i) v = std::max(v, band[static_cast<std::size_t>(i)]);
  return v;
}

// Appends one rectangle as two triangles sharing the diagonal from the top left to the bottom
// right corner. The indices are offset by the vertices already in the mesh, so many rectangles can
// go out in one draw: the second one gets 4, 5, 6 and 4, 6, 7.
void quad(ui::Mesh& m, Rect r, Color c) {
  const auto b = static_cast<std::uint32_t>(m.vertices.size());
  m.vertices.push_back({r.min, {}, c});
  m.vertices.push_back({{r.max.x, r.min.y}, {}, c});
  m.vertices.push_back({r.max, {}, c});
  m.vertices.push_back({{r.min.x, r.max.y}, {}, c});
  m.indices.insert(m.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

// Draws one deck's waveform with the play position fixed at the centre, so the track moves under a
// still line. Painting goes from back to front: loop, beat grid, the three bands, hot cues, cue
// mark, centre line, slip ghost, then the name and the bar count. The pointer is handled last, on
// the same area and with the same time scale.
void wave_row(ui::Ui& ui, Dj& dj, const Ctx& ctx, int i, Rect row, Color ci) {
  const ui::Painter full = ui.painter();
  const Rect area({row.min.x + kWaveNumberW, row.min.y}, row.max);
  const ui::Painter p = full.with_clip_rect(full.clip_rect().intersect(area));
  Deck& d = dj.decks[i];
  const float w = area.width(), h = area.height();
  const float r0 = area.min.y, r1 = area.max.y, mid = area.center().y;
  // The span is in track seconds, so it grows with the rate: zoom 8 at rate 1 shows 8 s, at rate
  // 1.5 it shows 12 s. The floor of 0.25 keeps the span above zero on a stopped deck, which would
  // otherwise make s zero and break the division in x_of.
  const double span = std::max(d.rate, 0.25) * dj.prefs.zoom;
  const double t0 = d.position - span / 2;
  // Track seconds per pixel. An 8 s span over 800 pixels gives 0.01. The width is held to at least
  // 1 so that an empty area does not divide by zero.
  const double s = span / std::max(w, 1.0f);
  auto x_of = [&](double t) { return static_cast<float>(area.min.x + (t - t0) / s); };

  if (!d.wave || !d.loaded) {
    p.rect_filled(Rect({area.min.x, mid - 0.5f}, {area.max.x, mid + 0.5f}), {}, Color{20, 20, 20, 20});
  } else {
    // A negative loop_in means no loop start is set, and an out point at or before the in point
    // draws nothing. A loop that is set but switched off stays visible in grey.
    if (d.loop_in >= 0 && d.loop_out > d.loop_in)
      p.rect_filled(Rect({x_of(d.loop_in), r0}, {x_of(d.loop_out), r1}), {},
                    d.loop_on ? Color{11, 39, 23, 45} : Color{17, 17, 17, 17});
    if (d.analysis && d.analysis->bpm > 0) {
      // Beat k falls at anchor + k * b, so k is negative for beats before the anchor. The loop
      // starts at the first whole k inside the span and visits only visible beats, whatever the
      // track's length.
      const double b = 60 / d.analysis->bpm, anchor = d.analysis->anchor;
      // Plain beat lines are dropped once they would stand 6 pixels apart or less; the bar lines
      // stay. At 120 BPM a beat lasts 0.5 s, which is 50 pixels at 0.01 s per pixel but only 5 at
      // 0.1.
      const bool beats = b / s > 6;
      for (double k = std::ceil((t0 - anchor) / b); k <= (t0 + span - anchor) / b; k += 1) {
        const double t = anchor + k * b;
        if (t < 0 || t > d.duration) continue;
        const float X = std::round(x_of(t));
        const auto ki = static_cast<long long>(k);
        const bool bar = ki % 4 == 0;
        if (bar) p.rect_filled(Rect({X, r0}, {X + 1, r1}), {}, Color{140, 140, 140, 140});
        else if (beats) p.rect_filled(Rect({X, r0}, {X + 1, r1}), {}, Color{45, 45, 45, 45});
        // Every fourth bar carries its number, counted from 1 at the anchor: beat 0 reads 1, beat
        // 16 reads 5, beat -16 reads -3. The bar count at the right of the row follows the same
        // numbering.
        if (ki % 16 == 0)
          text_at(p, Anchor::Min, Anchor::Min, std::to_string(ki / 4 + 1), plain(9), {X + 3, r0 + 1}, 0, INFINITY,
                  Color{153, 153, 153, 153});
      }
    }
    const analysis::Waveform& wf = *d.wave;
    const struct {
      const std::vector<std::uint8_t>* band;
      // The bands are painted in this order on top of one another, so the scales shrink from low
      // to high; at equal strength the later, whiter bands leave the edges of the earlier ones in
      // view.
      Color colour;
      float scale;
    } bands[3] = {{&wf.low, ci.faded(0.95f), 1.0f}, {&wf.mid, kWhite.faded(0.45f), 0.8f}, {&wf.high, kWhite.faded(0.85f), 0.5f}};
    // Kept between calls so that the vertex and index storage can be reused; it must be cleared
    // before each band, or the earlier rectangles would be drawn again in the new colour.
    thread_local ui::Mesh mesh;
    for (const auto& band : bands) {
      mesh.vertices.clear();
      mesh.indices.clear();
      for (int c = 0; c < static_cast<int>(w); ++c) {
        const double t = t0 + c * s;
        if (t < 0 || t > d.duration) continue;
        const float v = band_at(*band.band, wf.fps, t, s);
        // Half the height of the column, drawn both ways from the middle line, with 2 pixels left
        // free at the top and bottom. In a row 66 high, a byte of 255 gives 31 pixels for the low
        // band and 15.5 for the high one.
        const float half = v / 255 * band.scale * (h / 2 - 2);
        if (half <= 0.5f) continue;
        const float x = area.min.x + static_cast<float>(c);
        quad(mesh, Rect({x, mid - half}, {x + 1, mid + half}), band.colour);
      }
      p.mesh(mesh);
    }
    for (int j = 0; j < 8; ++j) {
      if (!d.hot_cues[j]) continue;
      const float x = x_of(d.hot_cues[j]->t);
      // The margin of 20 pixels keeps a cue whose line has just left the row, since its numbered
      // flag reaches 11 pixels to the right of it.
      if (x < area.min.x - 20 || x > area.max.x + 20) continue;
      // A stored colour that does not parse falls back to white, so the cue stays visible.
      const Color c = theme::parse_hex(d.hot_cues[j]->color).value_or(kWhite);
      p.rect_filled(Rect({x - 0.5f, r0}, {x + 0.5f, r1}), {}, c);
      p.rect_filled(Rect({x, r1 - 12}, {x + 11, r1}), {}, c);
      text_at(p, Anchor::Min, Anchor::Max, std::to_string(j + 1), bold(9), {x + 2.5f, r1 - 3}, 0, INFINITY, kBlack);
    }
    const float xc = x_of(d.cue);
    p.convex_polygon({{xc - 5, r0}, {xc + 5, r0}, {xc, r0 + 7}}, kWhite);
    const float centre = area.center().x;
    p.rect_filled(Rect({centre - 1, r0}, {centre + 1, r1}), {}, kWhite);
    if (d.slip && d.slip_ghost >= 0) {
      // x_of takes seconds and slip_ghost counts 48000 to the second, so a ghost of 96000 is drawn
      // at 2 s. A negative value means there is no ghost to draw.
      const float xg = x_of(d.slip_ghost / 48000);
      p.rect_filled(Rect({xg - 0.5f, r0}, {xg + 0.5f, r1}), {}, Color{229, 189, 57, 229});
    }
  }
  // The name is painted with the clip of the whole row, because the waveform's own clip leaves out
  // the number column at its left.
  text_at(full.with_clip_rect(full.clip_rect().intersect(row)), Anchor::Min, Anchor::Min, d.name, black(10),
          {row.min.x + 5, r0 + 3}, 0, INFINITY, ci);
  if (d.analysis && d.analysis->bpm > 0) {
    const double b = 60 / d.analysis->bpm;
    const auto k = static_cast<long long>(std::floor((d.position - d.analysis->anchor) / b));
    // Integer division rounds towards zero, so negative beats are shifted by 3 first to round
    // down. Beat 5 reads 2.2; beat -1, just before the anchor, gives bar 0 and beat 4, where plain
    // division would have put it in bar 1.
    const long long bar = (k >= 0 ? k / 4 : (k - 3) / 4) + 1;
    const long long beat = ((k % 4) + 4) % 4 + 1;
    // On a backing of the zoom buttons' fill: the waveform's white bands run under it.
    const std::string count = std::to_string(bar) + "." + std::to_string(beat);
    // The right edge of the count. With its padding it ends 3 pixels left of the minus button that
    // body places 48 pixels in from the band's right edge, so moving the zoom buttons means
    // changing this 55 too.
    const Vec2 at(area.max.x + 1 - 55, r0 + 3);
    const Vec2 size = ui.ctx().layout_no_wrap(count, mono_bold(10), kWhite)->size();
    p.rect_filled(Rect({at.x - size.x - kCountPad, at.y - 2}, {at.x + kCountPad, at.y + size.y + 2}),
                  ui::CornerRadius(kBadgeRadius), kOverWave);
    text_at(p, Anchor::Max, Anchor::Min, count, mono_bold(10), at, 0, INFINITY, Color{191, 191, 191, 191});
  }

  // The sensed area is cut to the clip rectangle that layout sets, so a row scrolled under the top
  // band does not take the pointer there.
  const ui::Response resp = ui.interact(area.intersect(ui.clip_rect()), wid("djx-wave", i), ui::Sense::Drag);
  if (d.loaded) {
    if (resp.drag_started) dj.scratch_start(i);
    // The sign is reversed because pulling the waveform to the right brings earlier audio to the
    // centre line. Pixels become track seconds through span / w before the division by 1.8: 100
    // pixels of an 800 pixel row spanning 8 s are 1 s, passed on as about -0.56.
    if (resp.dragged) dj.jog_turn(i, true, -(resp.drag_delta.x * span / w) / 1.8, move_seconds(ui.ctx().input()));
    if (resp.drag_stopped) dj.scratch_end(i);
  }
  if (resp.hovered) ui.ctx().set_cursor_icon(resp.dragged ? ui::CursorIcon::Grabbing : ui::CursorIcon::Grab);
  drop_target(ui, dj, ctx, row, i);
}

// One of the two zoom buttons shared by all rows: dir -1 shows more seconds, dir 1 fewer. The new
// zoom applies to dj.prefs at once and is then saved; the result of the save is ignored, so the
// display does not depend on it.
void zoom_button(ui::Ui& ui, Dj& dj, Rect r, int dir) {
  const ui::Response resp = ui.interact(r.intersect(ui.clip_rect()), wid("djx-zoom", dir), ui::Sense::Click);
  const ui::Painter& p = ui.painter();
  panel(p, r, kCompactRadius, kOverWave, resp.hovered ? kBorderHover : kBorder);
  text_at(p, Anchor::Centre, Anchor::Centre, dir < 0 ? ui::icon::minus : ui::icon::plus, icons(10), r.center(), 0, INFINITY,
          resp.hovered ? kWhite : kIcon);
  if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  if (resp.clicked) {
    dj.prefs.zoom = zoom_step(dj.prefs.zoom, dir);
    (void)dj.save_prefs();
  }
}

// A small round button hung on the upper right corner of the knob whose square is passed in, 3
// pixels over its side and 2 above its top. The strips call it after the knobs are drawn, since it
// has to be painted over them.
void kill_button(ui::Ui& ui, Dj& dj, Rect knob_sq, const std::string& ctl, const char* tip) {
  const Rect r = Rect::from_min_size({knob_sq.max.x - 3, knob_sq.min.y - 2}, {15, 15});
  const ui::Response resp = ui.interact(r.intersect(ui.clip_rect()), wid("djx", ctl), ui::Sense::Click);
  const bool lit = dj.lit(ctl);
  const ui::Painter& p = ui.painter();
  const Vec2 c = r.center();
  if (lit) {
    // The glow goes first so that the disc and its ring cover its middle and only the outer halo
    // shows.
    p.shadow(r, ui::CornerRadius(kKillGlowRadius), ui::Shadow{{}, 20, 0, Color{89, 27, 38, 89}});
    p.circle_filled(c, 7.5f, Color::hex(0x5a2a38));
    p.circle_stroke(c, 7.0f, ui::Stroke{1, kRed});
  } else {
    p.circle_filled(c, 7.5f, Color::hex(0x1a1d23));
    p.circle_stroke(c, 7.0f, ui::Stroke{1, kBorder});
  }
  text_at(p, Anchor::Centre, Anchor::Centre, "K", bold(7), c, 0, INFINITY, lit ? kWhite : kIcon);
  ui.tooltip(resp, tip);
  // When learn_pick takes the button, the function stops here, so the same click does not also
  // press the control.
  if (learn_pick(ui, dj, resp, r, ctl)) return;
  if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  if (resp.clicked) dj.press(ctl);
}

// One channel as a single column placed from both ends: the heading, five knobs and headphone cue
// run down from my, the crossfader side sits at cb, and the meter and volume fader take what is
// left between. Knob centres are step apart. The fixed heights here are repeated in geometry's
// test for compact_strips, so the two must change together.
void channel_strip(ui::Ui& ui, Dj& dj, const Ctx& ctx, int d, float xs, float my, float cb, float cw, float k,
                   float step) {
  const ui::Painter& p = ui.painter();
  const Color cd = ctx.colours[d];
  // Control names begin with the deck's letter: deck 0 is a, deck 3 is d, giving names such as
  // a.trim and d.kill.low.
  const std::string l(1, static_cast<char>('a' + d));
  const float xc = xs + cw / 2;
  p.rect_filled(Rect({xs, my}, {xs + cw, cb}), ui::CornerRadius(kButtonRadius), kChannel);
  p.rect_filled(Rect({xs + 3, my}, {xs + cw - 3, my + 2}), {}, cd);
  text_at(p, Anchor::Centre, Anchor::Min, dj.decks[d].name, black(11), {xc, my + 6}, 0, INFINITY, cd);
  const float y0 = my + 24 + k / 2;
  knob(ui, dj, l + ".trim", "GAIN", cd, {xc, y0}, k);
  const Rect hi = knob(ui, dj, l + ".high", "AIGU", cd, {xc, y0 + step}, k);
  const Rect mi = knob(ui, dj, l + ".mid", "MÉDIUM", cd, {xc, y0 + 2 * step}, k);
  const Rect lo = knob(ui, dj, l + ".low", "GRAVE", cd, {xc, y0 + 3 * step}, k);
  kill_button(ui, dj, hi, l + ".kill.high", "Couper les aigus");
  kill_button(ui, dj, mi, l + ".kill.mid", "Couper les médiums");
  kill_button(ui, dj, lo, l + ".kill.low", "Couper les graves");
  knob(ui, dj, l + ".filter", "FILTRE", kYellow, {xc, y0 + 4 * step}, k);

  const float q = my + 24 + 5 * step;
  const ButtonSpec cue = spec(l + ".pfl", "", ui::icon::headphones, "Écouter au casque", kYellow);
  const Rect cue_r({xc - 20, q}, {xc + 20, q + 22});
  button(ui, dj, ctx, cue_r, cue);
  // The yellow icon is painted over the button's own one while the cue is lit.
  if (dj.lit(cue.ctl)) text_at(p, Anchor::Centre, Anchor::Centre, ui::icon::headphones, icons(11), cue_r.center(), 0, INFINITY, kYellow);
  // With no headphone output chosen, a dark veil dims the cue. It is only paint: the button
  // beneath was already handled.
  if (dj.prefs.phones == "none") p.rect_filled(cue_r, ui::CornerRadius(kButtonRadius), Color{13, 15, 18, 140});

  // The meter and fader are left out unless more than 30 pixels remain for them; a shorter space
  // could also turn their rectangles upside down.
  if (cb - 31 - (q + 25) > 30) {
    const MeterPair& m = dj.deck_meters[d];
    vu(p, Rect({xc - 17.5f, q + 25}, {xc - 11.5f, cb - 31}), m.level, m.hold);
    fader(ui, dj, Rect({xc - 8.5f, q + 25}, {xc + 17.5f, cb - 31}), l + ".volume", kWhite);
  }
  const char s = dj.decks[d].xf_side;
  // T is spelled out as THRU; any other side shows its own letter.
  ButtonSpec side = spec(l + ".xfassign", s == 'T' ? "THRU" : std::string(1, s), std::nullopt, "Côté du crossfader", cd);
  side.size = 9;
  side.compact = true;
  button(ui, dj, ctx, Rect({xc - 20, cb - 28}, {xc + 20, cb - 4}), side);
}

// The strip of a low mixer: the same controls in two columns, so that they fit its height.
void compact_strip(ui::Ui& ui, Dj& dj, const Ctx& ctx, int d, float xs, float my, float cb, float cw) {
  const ui::Painter& p = ui.painter();
  const Color cd = ctx.colours[d];
  const std::string l(1, static_cast<char>('a' + d));
  const float k = kCompactKnob, step = kCompactStep;
  p.rect_filled(Rect({xs, my}, {xs + cw, cb}), ui::CornerRadius(kButtonRadius), kChannel);
  p.rect_filled(Rect({xs + 3, my}, {xs + cw - 3, my + 2}), {}, cd);
  text_at(p, Anchor::Centre, Anchor::Min, dj.decks[d].name, black(11), {xs + cw / 2, my + 4}, 0, INFINITY, cd);
  const float y0 = my + 18 + k / 2, xl = xs + kCompactLeftCol, xr = xs + cw - kCompactRightCol;
  const Rect hi = knob(ui, dj, l + ".high", "AIGU", cd, {xl, y0}, k);
  const Rect mi = knob(ui, dj, l + ".mid", "MÉDIUM", cd, {xl, y0 + step}, k);
  const Rect lo = knob(ui, dj, l + ".low", "GRAVE", cd, {xl, y0 + 2 * step}, k);
  kill_button(ui, dj, hi, l + ".kill.high", "Couper les aigus");
  kill_button(ui, dj, mi, l + ".kill.mid", "Couper les médiums");
  kill_button(ui, dj, lo, l + ".kill.low", "Couper les graves");
  knob(ui, dj, l + ".trim", "GAIN", cd, {xr, y0}, k);
  knob(ui, dj, l + ".filter", "FILTRE", kYellow, {xr, y0 + step}, k);

  const float row = cb - 26;
  // The fader starts level with the top of the third knob row, which the right column leaves free
  // as it has only two knobs. That is 90 pixels below my, so with the 29 kept at the bottom a
  // strip must be over 139 high to show it.
  const float ft = y0 + 2 * step - k / 2;
  if (row - 3 - ft > 20) {
    const MeterPair& m = dj.deck_meters[d];
    vu(p, Rect({xr - 14, ft}, {xr - 9, row - 3}), m.level, m.hold);
    fader(ui, dj, Rect({xr - 7, ft}, {xr + 17, row - 3}), l + ".volume", kWhite);
  }
  const ButtonSpec cue = spec(l + ".pfl", "", ui::icon::headphones, "Écouter au casque", kYellow);
  const Rect cue_r({xs + 3, row}, {xs + cw / 2 - 1.5f, cb - 4});
  button(ui, dj, ctx, cue_r, cue);
  if (dj.lit(cue.ctl)) text_at(p, Anchor::Centre, Anchor::Centre, ui::icon::headphones, icons(11), cue_r.center(), 0, INFINITY, kYellow);
  if (dj.prefs.phones == "none") p.rect_filled(cue_r, ui::CornerRadius(kButtonRadius), Color{13, 15, 18, 140});
  const char s = dj.decks[d].xf_side;
  ButtonSpec side = spec(l + ".xfassign", s == 'T' ? "THRU" : std::string(1, s), std::nullopt, "Côté du crossfader", cd);
  side.size = 9;
  side.compact = true;
  button(ui, dj, ctx, Rect({xs + cw / 2 + 1.5f, row}, {xs + cw - 3, cb - 4}), side);
}

// Lays the strips from left to right, then the master column, then the crossfader along the
// bottom. The 7 pixel margins and the 36 kept for the crossfader row are the 14 and 36 that
// geometry subtracts when it chooses the strip form.
void mixer(ui::Ui& ui, Dj& dj, const Ctx& ctx, const Geometry& g) {
  const ui::Painter& p = ui.painter();
  const Rect r = g.mixer;
  panel(p, r, kPanelRadius, kPanel, kBorder);
  const float mx0 = r.min.x + 7, mx1 = r.max.x - 7, my = r.min.y + 7, mb = r.max.y - 7;
  const float cb = mb - 36;
  const float k = ctx.short_screen ? 26 : 27;
  const float step = k + 13.4f;
  float xs = mx0;
  for (int d : strip_order(g.n)) {
    if (g.compact_strips) compact_strip(ui, dj, ctx, d, xs, my, cb, g.channel_w);
    else channel_strip(ui, dj, ctx, d, xs, my, cb, g.channel_w, k, step);
    xs += g.channel_w + 4;
  }
  // Master and headphones.
  const float col0 = xs - 4 + 6;
  const float xm = (col0 + mx1) / 2;
  const float km = g.compact_strips ? kCompactKnob + 2 : ctx.short_screen ? 28 : 32;
  // The three knobs are stacked up from the bottom so that the meters above take any spare height.
  // The 49 covers the two gaps of 17 and 15 and 17 more under the last knob: with knobs of 32 the
  // block is 145 high. In the compact form 40 covers 14, 12 and 14.
  const float y1 = cb - 4 - (3 * km + (g.compact_strips ? 40 : 49)) + km / 2;
  const float y2 = y1 + km + (g.compact_strips ? 14 : 17), y3 = y2 + km + (g.compact_strips ? 12 : 15);
  const float block_top = y1 - km / 2;
  if (block_top - 6 - (my + 4) > 20) {
    vu(p, Rect({xm - 8, my + 4}, {xm - 1, block_top - 6}), dj.meter_left.level, dj.meter_left.hold);
    vu(p, Rect({xm + 1, my + 4}, {xm + 8, block_top - 6}), dj.meter_right.level, dj.meter_right.hold);
  }
  knob(ui, dj, "master.vol", "MAÎTRE", ctx.colours[0], {xm, y1}, km);
  knob(ui, dj, "phones.mix", "CUE/MIX", ctx.colours[0], {xm, y2}, km);
  knob(ui, dj, "phones.vol", "CASQUE", ctx.colours[0], {xm, y3}, km);

  // Crossfader row.
  const float yx = mb - 15;
  const std::string& curve = dj.prefs.xf_curve;
  ButtonSpec cs = spec("xfcurve", curve == "linear" ? "Linéaire" : curve == "cut" ? "Scratch" : "Douce", std::nullopt,
                       "Courbe du crossfader");
  cs.compact = true;
  // The button's width follows its label and it is fixed to the right edge, so the crossfader to
  // its left gets longer or shorter as the curve's name changes.
  const float cwid = text_w(p, cs.label, bold(10), 0.04f) + 14;
  const Rect curve_r({mx1 - cwid, yx - 12}, {mx1, yx + 12});
  button(ui, dj, ctx, curve_r, cs);
  const float wa = text_w(p, "A", black(12), 0);
  text_at(p, Anchor::Min, Anchor::Centre, "A", black(12), {mx0, yx}, 0, INFINITY, kText2);
  const float fr = curve_r.min.x - 16 - wa;
  fader(ui, dj, Rect({mx0 + wa + 6, mb - 30}, {fr, mb}), "xfader", kWhite);
  text_at(p, Anchor::Min, Anchor::Centre, "B", black(12), {fr + 6, yx}, 0, INFINITY, kText2);
}

// Draws the band from the positions geometry worked out. The paddings and gaps used here are also
// summed there, in centre_w and right_w, so a control that is widened, added or removed must be
// changed in both places or it will run into its neighbour.
void top_band(ui::Ui& ui, Dj& dj, const Ctx& ctx, const Geometry& g, const Widths& wd) {
  const ui::Painter& p = ui.painter();
  const float cy = g.cluster_cy, Lx = g.band.min.x, Rx = g.band.max.x;
  const Rect logo = text_at(p, Anchor::Min, Anchor::Centre, "Onmira", black(15), {Lx + 8, cy}, -0.01f, INFINITY, kText);
  const float bw = text_w(p, "DJ", black(10), 0.12f) + 12;
  const Rect badge = Rect::from_min_size({logo.max.x + 6, cy - 8}, {bw, 16});
  p.rect_filled(badge, ui::CornerRadius(kBadgeRadius), ctx.colours[0]);
  text_at(p, Anchor::Centre, Anchor::Centre, "DJ", black(10), badge.center(), 0.12f, INFINITY, kBlack);

  fx_unit(ui, dj, ctx, 0, g.fx[0]);

  // Master tempo, REC, SHIFT.
  const float Cx = g.centre_x;
  const Rect box = Rect::from_min_size({Cx + 6, cy - 19}, {78, 38});
  panel(p, box, kButtonRadius, kPanel, kBorder);
  text_at(p, Anchor::Centre, Anchor::Min, "TEMPO MAÎTRE", black(8), {box.center().x, box.min.y + 4}, 0.12f, INFINITY, kText2);
  std::string tempo = "-";
  // The tempo shown is the analysed one with the pitch applied: 120 BPM at a pitch of 0.05 reads
  // as 126. A dash stands in when no deck is master, or when the master has no track or no tempo.
  if (dj.master >= 0 && dj.master < 4) {
    const Deck& m = dj.decks[dj.master];
    if (m.loaded && m.analysis && m.analysis->bpm > 0) tempo = fmt_bpm(m.analysis->bpm * (1 + m.pitch));
  }
  text_at(p, Anchor::Centre, Anchor::Max, tempo, mono_bold(16), {box.center().x, box.max.y - 4}, 0, INFINITY, kText);

  ButtonSpec rec = spec("rec", "REC");
  rec.tip = "Enregistrer le mix";
  rec.accent = kRed;
  std::int64_t elapsed_ms = 0;
  if (dj.recording_since) {
    elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(dj.now() - *dj.recording_since).count();
    const std::string t = fmt_time(static_cast<double>(elapsed_ms) / 1000);
    // The last two characters of the formatted time are cut off while recording. The button keeps
    // the width measured for REC plus 36, so the label has to stay short.
    rec.label = t.size() > 2 ? t.substr(0, t.size() - 2) : t;
  }
  const Rect rec_r = Rect::from_min_size({Cx + 90, cy - 14}, {wd.rec + 36, 28});
  button(ui, dj, ctx, rec_r, rec);
  // Dims the button during the second half of each second, which makes it blink once a second. The
  // red dot is painted afterwards and stays bright.
  if (dj.recording_since && elapsed_ms % 1000 >= 500) p.rect_filled(rec_r, ui::CornerRadius(kButtonRadius), Color{4, 4, 6, 102});
  text_at(p, Anchor::Max, Anchor::Centre, ui::icon::circle, icons(9),
          {rec_r.center().x - text_w(p, rec.label, bold(11), 0.04f) / 2 - 5, rec_r.center().y}, 0, INFINITY, kRed);

  ButtonSpec shift = spec("shift", "SHIFT");
  shift.tip = "Shift : fonctions secondaires (maintenir)";
  shift.accent = kYellow;
  button(ui, dj, ctx, Rect::from_min_size({rec_r.max.x + 6, cy - 14}, {wd.shift + 20, 28}), shift);

  fx_unit(ui, dj, ctx, 1, g.fx[1]);

  // Right cluster.
  float x = g.right_x;
  // Hands out the cluster's buttons from left to right with 4 pixels after each, so the order of
  // the calls is the order on screen.
  auto next = [&](float w) {
    const Rect r = Rect::from_min_size({x, cy - 14}, {w, 28});
    x += w + 4;
    return r;
  };
  ButtonSpec decks = spec("decks", deck_label(g.n));
  decks.tip = "Passer de 2 à 4 platines";
  button(ui, dj, ctx, next(wd.decks + 18), decks);

  ButtonSpec midi = spec("#midi", "MIDI");
  midi.icon = ui::icon::sliders;
  midi.tip = "Apprentissage MIDI : clique une commande puis touche ton contrôleur";
  midi.lit = dj.learn;
  const Rect midi_r = next(wd.midi + 46);
  // The buttons whose names start with # act here on the click that button returns; for the others
  // in this band the returned response is not used.
  if (button(ui, dj, ctx, midi_r, midi).clicked) dj.set_learn(!dj.learn);
  const Vec2 dot(midi_r.max.x - 11.5f, cy);
  // The dot flashes yellow for 80 ms after a MIDI message. Otherwise it is grey with no input open
  // and takes the first deck's colour when there is one.
  const bool fresh = dj.midi->last_msg && dj.now() - *dj.midi->last_msg < std::chrono::milliseconds(80);
  if (fresh) {
    p.circle_filled(dot, 6, Color{89, 73, 22, 89});
    p.circle_filled(dot, 3.5f, kYellow);
  } else {
    p.circle_filled(dot, 3.5f, dj.midi->inputs.empty() ? kBorderHover : ctx.colours[0]);
  }

  ButtonSpec gear = spec("#settings", "");
  gear.icon = ui::icon::gear;
  gear.tip = "Réglages du mode DJ";
  if (button(ui, dj, ctx, next(29), gear).clicked) {
    dj.settings_open = true;
    dj.settings_tab = 1;
  }
  ButtonSpec close = spec("#close", "");
  close.icon = ui::icon::xmark;
  close.tip = "Fermer le mode DJ";
  if (button(ui, dj, ctx, next(29), close).clicked) dj.close();
  (void)Rx;
}

// Everything below the top band, laid out over the console's canvas.
void body(ui::Ui& ui, Dj& dj, const Ctx& ctx, const Geometry& g) {
  const ui::Painter& p = ui.painter();
  const float Lx = g.band.min.x, Rx = g.band.max.x;
  panel(p, Rect({Lx, g.wave_top}, {Rx, g.wave_bottom}), kPanelRadius, Color::hex(0x07080a), kBorder);
  // Rows are 2 pixels apart inside a 1 pixel border, the same sum geometry uses for wave_bottom.
  // The first 3 pixels of each row are a bar in the deck's colour.
  for (int i = 0; i < g.n; ++i) {
    const float r0 = g.wave_top + 1 + static_cast<float>(i) * (g.row_h + 2), r1 = r0 + g.row_h;
    p.rect_filled(Rect({Lx + 1, r0}, {Lx + 4, r1}), {}, ctx.colours[i]);
    wave_row(ui, dj, ctx, i, Rect({Lx + 4, r0}, {Rx - 1, r1}), ctx.colours[i]);
  }
  // Drawn after the rows so that the buttons lie over the waveforms.
  zoom_button(ui, dj, Rect::from_min_size({Rx - 48, g.wave_top + 3}, {21, 20}), -1);
  zoom_button(ui, dj, Rect::from_min_size({Rx - 25, g.wave_top + 3}, {21, 20}), 1);

  for (int d = 0; d < 4; ++d) {
    // Only the decks that geometry gave a panel are drawn: the first two, or all four in the four
    // deck layout.
    if (!g.panels[d]) continue;
    deck_view(ui, dj, ctx, d, *g.panels[d]);
  }
  mixer(ui, dj, ctx, g);
  bottom_view(ui, dj, ctx, g.bottom);
}

}  // namespace

// Moves one entry along the steps and stops at either end. From 8, dir -1 gives 12 and dir 1 gives
// 6. A zoom between two steps counts as the next larger one: 5 is taken as 6, so dir 1 gives 4 and
// dir -1 gives 8.
double zoom_step(double zoom, int dir) {
  constexpr int n = static_cast<int>(std::size(kZoomSteps));
  int cur = 4;  // 8 s when the zoom is past the last step
  for (int i = 0; i < n; ++i)
    if (kZoomSteps[i] >= zoom) {
      cur = i;
      break;
    }
  return kZoomSteps[std::clamp(dir < 0 ? cur + 1 : cur - 1, 0, n - 1)];
}

// With four decks the strips follow the panels around the mixer: 2 and 0 belong to the left
// column, 1 and 3 to the right, with the first two decks innermost.
std::vector<int> strip_order(int n) {
  if (n >= 4) return {2, 0, 1, 3};
  return {0, 1};
}

// Measures each label with the font and letter spacing used to draw it. If a font changes in
// top_band without changing here, the reserved widths no longer fit.
Widths measure(const ui::Painter& p, int n) {
  Widths w;
  w.left_block = text_w(p, "Onmira", black(15), -0.01f) + text_w(p, "DJ", black(10), 0.12f) + 22;
  w.decks = text_w(p, deck_label(n), bold(11), 0.04f);
  w.midi = text_w(p, "MIDI", bold(11), 0.04f);
  w.rec = text_w(p, "REC", bold(11), 0.04f);
  w.shift = text_w(p, "SHIFT", bold(11), 0.04f);
  return w;
}

// Pure arithmetic from the area to every rectangle, with no drawing, so layout can call it several
// times and compare results. Heights are settled first, from the band at the top and the browser
// at the bottom towards the deck row between them; the form of the strips follows from the row's
// height, and the widths follow from the strips.
Geometry geometry(Rect a, int stored, bool short_screen, const Widths& wd) {
  Geometry g;
  g.n = std::clamp(stored, 2, 4);
  const float top = a.min.y + 6, bottom = a.max.y - 6, Lx = a.min.x + 6, Rx = a.max.x - 6, W = Rx - Lx;
  const float row_h = short_screen ? 83.4f : 87.4f;
  const float right_w = (wd.decks + 18) + (wd.midi + 46) + 58 + 12;
  g.centre_w = 90 + (wd.rec + 36) + 6 + (wd.shift + 20) + 6;
  // What the three clusters leave, less four gaps of 6, is split between the two effect units. If
  // the clusters take 600, a width of 1224 gives exactly 300 each, the least that still fits on
  // one row.
  const float wfx = (W - wd.left_block - g.centre_w - right_w - 24) / 2;
  g.right_x = Rx - right_w;
  if (wfx >= kFxMin) {
    g.top_band = row_h;
    g.cluster_cy = top + row_h / 2;
    g.fx[0] = Rect::from_min_size({Lx + wd.left_block + 6, top}, {wfx, row_h});
    g.centre_x = g.fx[0].max.x + 6;
    g.fx[1] = Rect::from_min_size({g.centre_x + g.centre_w + 6, top}, {wfx, row_h});
  } else {
    // Too narrow for the effect units between the clusters: the clusters take a row of their
    // own and the two units share the row below, rather than crush their knobs together.
    g.top_band = kClusterRow + 6 + row_h;
    g.cluster_cy = top + kClusterRow / 2;
    g.centre_x = Lx + wd.left_block + 6;
    const float half = std::max((W - 6) / 2, 120.0f);
    g.fx[0] = Rect::from_min_size({Lx, top + kClusterRow + 6}, {half, row_h});
    g.fx[1] = Rect::from_min_size({g.fx[0].max.x + 6, top + kClusterRow + 6}, {half, row_h});
  }
  g.band = Rect({Lx, top}, {Rx, top + g.top_band});

  g.wave_top = top + g.top_band + 6;
  const float n = static_cast<float>(g.n);
  g.row_h = stored >= 4 ? 40.0f : short_screen ? 50.0f : 66.0f;
  float B = short_screen ? std::max(0.26f * (bottom - top), 150.0f) : std::max(0.27f * a.height(), 160.0f);
  // The height left for the deck row once the band, the waveforms, the bottom area and the gaps
  // are taken. It can be negative in a very low window.
  const float deck_h = bottom - B - 6 - (g.wave_top + n * g.row_h + (n - 1) * 2 + 2 + 6);
  if (deck_h < kDeckRowWanted) {
    float want = kDeckRowWanted - deck_h;
    // For an area 700 high with two rows and a single band row, deck_h is 257.6 and 102.4 is
    // wanted. The rows give all they can, 88, and drop from 66 to 22; the remaining 14.4 comes off
    // the bottom area, from 189 to 174.6.
    const float rows = std::min(want, n * std::max(g.row_h - kWaveRowLeast, 0.0f));
    g.row_h -= rows / n;
    want -= rows;
    B -= std::min(want, std::max(B - kBottomLeast, 0.0f));
  }
  g.wave_bottom = g.wave_top + n * g.row_h + (n - 1) * 2 + 2;
  g.deck_row = Rect({Lx, g.wave_bottom + 6}, {Rx, bottom - B - 6});
  g.bottom = Rect({Lx, bottom - B}, {Rx, bottom});

  // The strips keep their one column while it holds the five knobs, the headphone cue and a
  // channel fader over the crossfader row.
  const float k = short_screen ? 26 : 27;
  // The left side is the strip's height as mixer computes it; the right adds up channel_strip's
  // heading, knobs, cue, least fader and side button. With k = 27 that is 312, so a deck row under
  // 362 switches to two columns.
  g.compact_strips = g.deck_row.height() - 14 - 36 < 24 + 5 * (k + 13.4f) + 25 + 30 + 31;
  g.channel_w = g.compact_strips ? kCompactChannel : stored >= 4 ? 50.0f : 58.0f;
  // The 70 is made of the two 7 pixel margins, a gap of 6 and 50 for the master column. Two strips
  // of 58 give a mixer 190 wide.
  g.mixer_w = static_cast<float>(g.n) * g.channel_w + 4 * static_cast<float>(g.n - 1) + 70;
  g.deck_w = std::max((W - g.mixer_w - 12) / 2, 200.0f);
  const float y0 = g.deck_row.min.y, y1 = g.deck_row.max.y;
  g.left_col = Rect({Lx, y0}, {Lx + g.deck_w, y1});
  g.mixer = Rect({g.left_col.max.x + 6, y0}, {g.left_col.max.x + 6 + g.mixer_w, y1});
  g.right_col = Rect({g.mixer.max.x + 6, y0}, {Rx, y1});
  if (g.n < 4) {
    g.panels[0] = g.left_col;
    g.panels[1] = g.right_col;
  } else {
    const float ph = (y1 - y0 - 6) / 2;
    // Cuts a column into two equal panels with a gap of 6, the first index above the second.
    auto split = [&](Rect c, int upper, int lower) {
      g.panels[upper] = Rect(c.min, {c.max.x, c.min.y + ph});
      g.panels[lower] = Rect({c.min.x, c.min.y + ph + 6}, c.max);
    };
    split(g.left_col, 0, 2);
    split(g.right_col, 1, 3);
  }
  return g;
}

void layout(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect area, Rect view) {
  // The stored count is capped while still unsigned, so a huge value cannot overflow the int;
  // geometry then brings it into the range 2 to 4.
  const int stored = static_cast<int>(std::min<std::uint64_t>(dj.prefs.deck_count, 16));
  const Widths wd = measure(ui.painter(), dj.deck_count());
  // The top band stays where the window shows it, however the rest scrolls: leaving the mode,
  // the effects and the master tempo are never out of reach. The rest passes under it, and
  // starts below it when the band takes two rows in a narrow window.
  const Geometry pinned =
      geometry(Rect(view.min, {view.max.x, view.min.y + area.height()}), stored, ctx.short_screen, wd);
  Geometry g = geometry(area, stored, ctx.short_screen, wd);
  // The canvas can be wide enough for a single band row while the window needs two. The body then
  // starts lower by the difference, 139.4 - 87.4 = 52 pixels on a tall screen, or the band would
  // cover the first waveforms.
  if (pinned.top_band > g.top_band)
    g = geometry(Rect({area.min.x, area.min.y + pinned.top_band - g.top_band}, area.max), stored, ctx.short_screen, wd);
  const float band_bottom = pinned.band.max.y + 3;
  // Each part works on its own copy of the Ui, so its narrowed clip does not leak into the other
  // or back to the caller. The two clips meet at band_bottom, halfway through the gap of 6 under
  // the band, and since the widgets in this file cut their pointer areas to the clip, nothing
  // scrolled under the band answers there.
  ui::Ui rest = ui;
  rest.painter_mut() = ui.painter().with_clip_rect(ui.clip_rect().intersect(Rect({view.min.x, band_bottom}, view.max)));
  body(rest, dj, ctx, g);
  ui::Ui band = ui;
  band.painter_mut() = ui.painter().with_clip_rect(ui.clip_rect().intersect(Rect(view.min, {view.max.x, band_bottom})));
  band.painter().rect_filled(Rect(view.min, {view.max.x, band_bottom}), {}, Color::hex(0x0a0b0e));
  top_band(band, dj, ctx, pinned, wd);
}

}  // namespace dj::view
