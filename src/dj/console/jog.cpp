// A deck's time and motion: the overview strip of the whole track (seek by click and drag),
// the jog platter (scratch on its top in vinyl mode, nudge on its rim, scrub while paused, the
// wheel bends or scrubs) turning with the track under its cover label, and the beat squares.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dj/console/internal.hpp"
#include "desktop/images.hpp"
#include "theme/site.hpp"

namespace dj::view {
namespace {

// Turns a deck's position into pictures and pointer gestures back into position changes. The
// overview maps the strip's width to the track's duration in both directions; the platter converts
// pointer movement into signed turns and passes them to the DJ state. A platter drag spans many
// frames, so its press point and its top-or-rim choice are kept per deck in the toolkit's memory
// and must be cleared when the gesture ends. The platter handles input before it draws, while the
// overview draws first and seeks afterwards.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kEndRed = Color::hex(0xff4d6d);

// Indices are offset by the vertices already present, so many quads can share one mesh. The two
// triangles share the diagonal from the first corner to the third.
void quad(ui::Mesh& m, float x0, float y0, float x1, float y1, Color c) {
  const auto b = static_cast<std::uint32_t>(m.vertices.size());
  m.vertices.push_back({{x0, y0}, {}, c});
  m.vertices.push_back({{x1, y0}, {}, c});
  m.vertices.push_back({{x1, y1}, {}, c});
  m.vertices.push_back({{x0, y1}, {}, c});
  m.indices.insert(m.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

// Draws one column per whole point of width, mirrored about the centre line. The bands go low,
// mid, high with shrinking scales, so each later one leaves the taller columns behind it visible.
void waveform(const ui::Painter& p, const analysis::Waveform& wf, Rect o, Color colour) {
  const std::size_t frames = wf.low.size();
  const auto n = static_cast<std::size_t>(std::max(0.0f, std::floor(o.width())));
  if (frames == 0 || n == 0) return;
  const float c = o.center().y, h = o.height() / 2 - 1;
  const struct {
    const std::vector<std::uint8_t>* band;
    Color colour;
    float scale;
  } bands[3] = {{&wf.low, colour, 1.0f}, {&wf.mid, Color{140, 140, 140, 140}, 0.8f}, {&wf.high, Color{229, 229, 229, 229}, 0.55f}};
  // Kept between calls to reuse its storage, so it must be emptied for each band or the previous
  // band's columns would be drawn again.
  thread_local ui::Mesh mesh;
  for (const auto& b : bands) {
    mesh.vertices.clear();
    mesh.indices.clear();
    const std::vector<std::uint8_t>& v = *b.band;
    // A band shorter than the low one is drawn over its own length only.
    const std::size_t len = std::min(v.size(), frames);
    for (std::size_t i = 0; i < n; ++i) {
      // The span comes from the low band's length for all three, which keeps their columns aligned
      // in time. Past the end of a shorter band the range is empty and the column is skipped.
      auto [s, e] = overview_span(frames, n, i);
      e = std::min(e, len);
      std::uint8_t top = 0;
      // The loudest frame of the span sets the height, so a short hit stays visible when many
      // frames share a column.
      for (std::size_t j = s; j < e; ++j) top = std::max(top, v[j]);
      if (top == 0) continue;
      const float half = static_cast<float>(top) / 255 * b.scale * h;
      const float x = o.min.x + static_cast<float>(i);
      quad(mesh, x, c - half, x + 1, c + half, b.colour);
    }
    p.mesh(mesh);
  }
}

// The cover label of the platter: a disc textured with the cover, turned by theta.
void label_disc(const ui::Painter& p, const ui::Texture& tex, Vec2 c, float radius, float theta) {
  const float w = static_cast<float>(tex.width), h = static_cast<float>(tex.height);
  float u0 = 0, u1 = 1;
  // A cover more than 5% wider than high is cropped to its central square: 300 by 200 gives u from
  // about 0.167 to 0.833. Others use the full texture.
  if (w > 1.05f * h && w > 0) {
    u0 = (1 - h / w) / 2;
    u1 = 1 - u0;
  }
  const float uc = (u0 + u1) / 2, du = u1 - u0;
  ui::Mesh m;
  m.texture = tex.id;
  m.vertices.reserve(49);
  m.indices.reserve(48 * 3);
  m.vertices.push_back({c, {uc, 0.5f}, kWhite});
  for (int j = 0; j < 48; ++j) {
    const float a = 2 * kPi * static_cast<float>(j) / 48;
    // Theta turns the positions but not the texture coordinates, which is what makes the picture
    // rotate with the disc.
    m.vertices.push_back({c + Vec2(std::cos(theta + a), std::sin(theta + a)) * radius,
                          {uc + du / 2 * std::cos(a), 0.5f + 0.5f * std::sin(a)},
                          kWhite});
  }
  for (std::uint32_t j = 1; j <= 48; ++j) m.indices.insert(m.indices.end(), {0, j, j == 48 ? 1 : j + 1});
  p.mesh(m);
}

}  // namespace

// Gives column i of n its half-open range of frames. Ranges follow on without gaps: 10 frames over
// 4 columns give column 1 the range 2 to 5. With more columns than frames each still gets one
// frame, so columns repeat a frame instead of leaving holes.
std::pair<std::size_t, std::size_t> overview_span(std::size_t frames, std::size_t n, std::size_t i) {
  if (frames == 0 || n == 0) return {0, 0};
  std::size_t s = i * frames / n, e = (i + 1) * frames / n;
  e = std::min(std::max(e, s + 1), frames);
  s = std::min(s, frames - 1);
  return {s, e};
}

// A negative fraction means the progress is unknown; the megabytes received are then shown, or an
// ellipsis when there are none. A fraction of 0.426 reads "43 %", and 12.34 reads "12,3 Mo" with a
// decimal comma.
std::string status_text(const LoadStatus& s) {
  std::string out = s.stage;
  if (s.fraction >= 0) {
    out += " " + std::to_string(std::lround(s.fraction * 100)) + " %";
  } else if (s.mb > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %.1f Mo", static_cast<double>(s.mb));
    std::string t = buf;
    std::replace(t.begin(), t.end(), '.', ',');
    out += t;
  } else {
    out += "…";
  }
  return out;
}

void overview(ui::Ui& ui, Dj& dj, int i, Rect o, Color colour) {
  Deck& d = dj.decks[static_cast<std::size_t>(i)];
  const ui::Painter full = ui.painter();
  // Clipping to the strip keeps cue flags and markers near either end from spilling over its
  // neighbours.
  const ui::Painter p = full.with_clip_rect(full.clip_rect().intersect(o));
  const float L = o.min.x, R = o.max.x, W = o.width(), Ot = o.min.y, Ob = o.max.y;
  p.rect_filled(o, ui::CornerRadius(kCompactRadius), Color::hex(0x07080a));
  const ui::Response resp = ui.interact(o.intersect(ui.clip_rect()), wid("djx-ov", i), ui::Sense::ClickAndDrag);

  // The duration check also protects x_of and the seek below, which both depend on a positive
  // length.
  if (d.loaded && d.duration > 0) {
    auto x_of = [&](double t) { return static_cast<float>(L + t / d.duration * W); };
    if (d.wave) waveform(p, *d.wave, o, colour);
    p.rect_filled(Rect({L, Ot}, {x_of(d.position), Ob}), {}, Color{0, 0, 0, 140});
    // A loop is drawn once its end lies after its start; an inactive one stays visible in grey.
    if (d.loop_in >= 0 && d.loop_out > d.loop_in)
      p.rect_filled(Rect({x_of(d.loop_in), Ot}, {x_of(d.loop_out), Ob}), {},
                    d.loop_on ? Color{17, 61, 37, 71} : Color{30, 30, 30, 30});
    for (std::size_t k = 0; k < d.hot_cues.size(); ++k) {
      if (!d.hot_cues[k]) continue;
      const float x = x_of(d.hot_cues[k]->t);
      const Color c = theme::parse_hex(d.hot_cues[k]->color).value_or(kWhite);
      p.rect_filled(Rect({x - 1, Ot}, {x + 1, Ob}), {}, c);
      p.rect_filled(Rect({x - 1, Ot}, {x + 8, Ot + 10}), {}, c);
      text_at(p, Anchor::Min, Anchor::Max, std::to_string(k + 1), plain(9), {x + 1.5f, Ot + 8.5f}, 0, INFINITY, kBlack);
    }
    const float xc = x_of(d.cue);
    p.convex_polygon({{xc - 4, Ob}, {xc, Ob - 6}, {xc + 4, Ob}}, kWhite);
    const float xp = x_of(d.position);
    p.rect_filled(Rect({xp - 1, Ot}, {xp + 1, Ob}), {}, kWhite);
    // Within the last 30 seconds the outline blinks, but only while the deck plays.
    if (d.playing && d.duration - d.position < 30 && blink_on(dj))
      p.rect_stroke(Rect({L + 1, Ot + 1}, {R - 1, Ob - 1}), {}, ui::Stroke{2, kEndRed}, ui::StrokeKind::Inside);
    const std::optional<Vec2> ptr = ui.ctx().input().pointer;
    if ((resp.clicked || resp.dragged || resp.drag_started) && ptr && W > 0)
      dj.seek(i, std::clamp((ptr->x - L) / W, 0.0f, 1.0f) * d.duration);
  }
  // Drawn last so that the loading text covers whatever the strip already shows.
  if (d.status) {
    p.rect_filled(o, ui::CornerRadius(kCompactRadius), Color{5, 6, 7, 191});
    text_at(p, Anchor::Centre, Anchor::Centre, status_text(*d.status), bold(12), o.center(), 0.04f, W - 8, kWhite);
  }
  if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
}

// Compares the pointer's angle about the centre with its angle before delta; positive is
// clockwise. The difference is wrapped to at most half a turn, since the angle jumps at nine
// o'clock: going from 170 to -170 degrees gives -340, which becomes +20, or about 0.056 turns.
double jog_turns(Vec2 c, Vec2 p, Vec2 delta) {
  const Vec2 a = p - c, b = p - delta - c;
  double d = std::atan2(static_cast<double>(a.y), static_cast<double>(a.x)) -
             std::atan2(static_cast<double>(b.y), static_cast<double>(b.x));
  constexpr double tau = 2 * std::numbers::pi;
  if (d > std::numbers::pi) d -= tau;
  else if (d <= -std::numbers::pi) d += tau;
  return d / tau;
}

// The 4 ms floor means that a zero or tiny frame time is never handed on as the duration of a
// turn.
double move_seconds(const ui::InputState& in) { return std::max(static_cast<double>(in.stable_dt), 0.004); }

void jog_disc(ui::Ui& ui, Dj& dj, const Ctx& ctx, int i, Rect area, Color colour) {
  // Below this size the inner radius rho, two points less than r, would not be positive.
  if (area.width() <= 4 || area.height() <= 4) return;
  Deck& d = dj.decks[static_cast<std::size_t>(i)];
  const float r = std::min(area.width(), area.height()) / 2;
  const Vec2 C = area.center();
  const Rect sq = Rect::from_center_size(C, {2 * r, 2 * r});
  const float rho = r - 2;
  ui::Context cx = ui.ctx();
  const ui::Response resp = ui.interact(sq.intersect(ui.clip_rect()), wid("djx-jog", i), ui::Sense::ClickAndDrag);
  static constexpr const char* letters[4] = {"a", "b", "c", "d"};
  if (learn_pick(ui, dj, resp, sq, std::string(letters[i & 3]) + ".jog")) return;

  const ui::InputState& in = cx.input();
  const ui::Id touch_id = wid("djx-jog-touch", i);
  // Where the press went down decides, not where the drag threshold was passed.
  const ui::Id press_id = wid("djx-jog-press", i);
  if (resp.is_pointer_button_down_on) {
    // Stored once per press, so later movement while the button is down does not replace it.
    if (!cx.data_get<Vec2>(press_id) && in.pointer) cx.data_set<Vec2>(press_id, *in.pointer);
  }
  if (resp.drag_started && d.loaded) {
    const Vec2 at = cx.data_get<Vec2>(press_id).value_or(in.pointer.value_or(C));
    // With a radius of 100, a press 70 from the centre is on the top and one at 85 is on the rim.
    // The choice holds for the whole drag, even if the pointer then crosses the boundary.
    const bool touch = (at - C).length() / r < 0.78f;
    cx.data_set<bool>(touch_id, touch);
    if (touch && d.vinyl) dj.scratch_start(i);
  }
  if (resp.dragged && in.pointer) {
    dj.jog_turn(i, cx.data_get<bool>(touch_id).value_or(false), jog_turns(C, *in.pointer, resp.drag_delta),
                move_seconds(in));
  }
  if (resp.drag_stopped) {
    // Called at the end of every drag, including those that did not start a scratch.
    dj.scratch_end(i);
    cx.data_remove<bool>(touch_id);
  }
  // Without this the next press would be judged by the old point, as a stored one is not
  // overwritten.
  if (!resp.is_pointer_button_down_on && !resp.dragged) cx.data_remove<Vec2>(press_id);
  if (resp.contains_pointer && in.wheel.y != 0 && d.loaded) {
    // A wheel step of 120 gives v = 0.1: a playing deck's bend changes by 0.06, within 0.25 either
    // way, while a paused one moves by 0.18 seconds.
    const double v = in.wheel.y / 1200.0;
    if (d.playing) {
      d.bend = std::clamp(d.bend + 0.6 * v, -0.25, 0.25);
      dj.apply_rate(i);
    } else {
      dj.seek(i, d.position + 1.8 * v);
    }
    // The console's canvas does not scroll under a wheel the disc took.
    cx.data_set<std::uint64_t>(ui::Id::of("djx-wheel"), cx.frame_nr());
  }

  const ui::Painter& p = ui.painter();
  const bool blink = blink_on(dj);
  p.circle_stroke(C, 0.95f * rho, ui::Stroke{0.07f * rho, Color{20, 20, 20, 20}});
  if (d.loaded && d.duration > 0) {
    const float ang = static_cast<float>(360 * std::clamp(d.position / d.duration, 0.0, 1.0));
    // One segment per 6 degrees, so a full circle takes 60, with at least two for a short arc.
    const int steps = std::max(static_cast<int>(std::ceil(std::abs(ang) / 6)), 2);
    const Color c = d.duration - d.position < 30 && blink ? kEndRed : colour;
    if (ang > 0) p.line(arc_points(C, 0.95f * rho, 0, ang, steps), ui::Stroke{0.07f * rho, c});
  }
  radial_disc(p, C, 0.86f * rho, Color::hex(0x2a2d34), Color::hex(0x121317), {}, 0.5f);
  for (int k = 1; k <= 5; ++k) p.circle_stroke(C, (0.4f + 0.08f * static_cast<float>(k)) * rho, ui::Stroke{1, Color{12, 12, 12, 12}});
  // One revolution takes 1.8 seconds of track, as on a 33 1/3 rpm record, so 2.7 seconds leaves
  // the platter half a turn round. The paused wheel above uses the same figure.
  const float theta = d.loaded ? static_cast<float>(std::fmod(d.position / 1.8, 1.0) * 2 * std::numbers::pi) : 0.0f;
  ui::TextureHandle tex;
  if (d.track && ctx.images)
    if (auto url = d.track->art(300)) tex = ctx.images->get(*url).value_or(nullptr);
  // The tinted disc stands in while there is no usable texture, whether the track has no cover or
  // its image is not available.
  if (tex && tex->id) label_disc(p, *tex, C, 0.38f * rho, theta);
  else p.circle_filled(C, 0.38f * rho, Color::unmultiplied(colour.r, colour.g, colour.b, 153));
  // The direction points straight up at theta 0 and turns clockwise. The marker runs from 0.54 to
  // 0.84 of rho, between the label at 0.38 and the disc's edge at 0.86.
  const Vec2 dir(std::sin(theta), -std::cos(theta)), side(-dir.y, dir.x);
  const Vec2 a = C + dir * (0.54f * rho), b = C + dir * (0.84f * rho);
  const Vec2 s = side * (0.025f * rho);
  p.convex_polygon({a - s, b - s, b + s, a + s}, d.scratching ? kWhite : colour);
  p.circle_filled(C, 0.05f * rho, Color::hex(0x0b0c0f));
  if (d.scratching) p.circle_stroke(C, 0.86f * rho, ui::Stroke{2, Color{127, 127, 127, 127}});
  if (resp.hovered) cx.set_cursor_icon(d.scratching ? ui::CursorIcon::Grabbing : ui::CursorIcon::Grab);
}

// Returns 0 to 3, counted from the analysis anchor, or nothing without a positive tempo. Before
// the anchor the beat number is negative and the remainder keeps its sign, hence the added 4: at
// 120 bpm with the anchor at 1.0, position 0.2 gives beat -2 and so square 2.
std::optional<int> bar_beat(const Deck& d) {
  if (!d.analysis || !(d.analysis->bpm > 0)) return std::nullopt;
  const double b = std::floor((d.position - d.analysis->anchor) / (60 / d.analysis->bpm));
  if (!std::isfinite(b)) return std::nullopt;
  return static_cast<int>(((static_cast<long long>(b) % 4) + 4) % 4);
}

void beat_squares(const ui::Painter& p, const Deck& d, float cx, float bottom, Color colour) {
  const std::optional<int> beat = d.loaded ? bar_beat(d) : std::nullopt;
  for (int k = 0; k < 4; ++k) {
    // Four squares of 16 with gaps of 3 make 73, so starting 36.5 left of cx centres the row.
    const float x = cx - 36.5f + 19 * static_cast<float>(k);
    const Rect r({x, bottom - 4}, {x + 16, bottom});
    if (beat && *beat == k) {
      p.shadow(r, ui::CornerRadius(kBarRadius), ui::Shadow{{}, 12, 0, Color::unmultiplied(colour.r, colour.g, colour.b, 204)});
      p.rect_filled(r, ui::CornerRadius(kBarRadius), kWhite);
    } else {
      p.rect_filled(r, ui::CornerRadius(kBarRadius), Color::hex(0x2a2e37));
    }
  }
}

}  // namespace dj::view
