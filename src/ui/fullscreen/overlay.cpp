// What the pointer reaches in the full-screen player: the overlay on the cover (a shade that
// follows the rounded corners, the big like heart, and the round toggles of the view's options
// and the lyrics tools), the transport row with the volume, and the progress bar with its
// times. All of them follow the driven device when there is one.
#include <algorithm>
#include <cmath>

#include "ui/css.hpp"
#include "ui/kit/spinner.hpp"
#include "ui/fullscreen.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/player.hpp"
#include "ui/player/internal.hpp"

namespace ui::fullscreen {

namespace {

// The volume slider's track.
constexpr float kVolumeRadius = 2;

constexpr float kToggle = 38, kTogglePitch = 48;  // the round toggles above the cover
constexpr float kToggleIcon = 15;
constexpr float kPlay = 52;

// One round button of the row on the cover. The action number is both its identity for the pointer
// and its case in the switch that carries out the click.
struct Toggle {
  const char* glyph;
  std::string_view label;
  bool active;
  int action;
  bool busy;
};

// Draws the gradient as horizontal slices, each with a left and a right vertex pulled in to follow
// the rounded corners. The radius must not exceed half the height, or the corner bands would
// cross.
void shade(const Painter& p, Rect c, float r, float a) {
  const float H = c.height();
  std::vector<float> ys;
  for (int i = 0; i <= 6; ++i) ys.push_back(static_cast<float>(i) * r / 6);
  // The gradient bends at 45 % of the height. Colours are blended linearly between slices, so one
  // must lie exactly there.
  ys.push_back(0.45f * H);
  for (int i = 0; i <= 6; ++i) ys.push_back(H - r + static_cast<float>(i) * r / 6);
  // On a small cover the bend can fall inside a corner band: with height 36 and radius 18 it is at
  // 16.2, above the band's end at 18. Unsorted slices would fold the mesh over itself.
  std::sort(ys.begin(), ys.end());
  Mesh m;
  for (float y : ys) {
    const float yc = std::clamp(y, 0.0f, H);
    // How deep the slice lies in a corner band, 0 between the bands; d is the circle's inset
    // there. With radius 18, the top edge gives 18, a slice 9 lower gives 18 - √(324 - 81) ≈ 2.4,
    // and one at 18 gives 0.
    const float mm = std::max({r - yc, yc - (H - r), 0.0f});
    const float d = r - std::sqrt(std::max(r * r - mm * mm, 0.0f));
    const Color col = black(shade_alpha(yc / std::max(H, 1.0f)) * a);
    m.vertices.push_back({{c.min.x + d, c.min.y + yc}, {0, 0}, col});
    m.vertices.push_back({{c.max.x - d, c.min.y + yc}, {0, 0}, col});
  }
  // Two triangles join each pair of neighbouring slices: 15 slices make 14 strips.
  for (std::uint32_t i = 0; i + 1 < ys.size(); ++i) {
    const std::uint32_t k = 2 * i;
    m.indices.insert(m.indices.end(), {k, k + 1, k + 3, k, k + 3, k + 2});
  }
  p.mesh(m);
}

// A small transport button: white, brighter when active or hovered, a dot under an active one.
bool small(Ui& ui, std::string_view id, std::string_view glyph, float cx, float cy, bool active, float a,
           std::string_view tip) {
  const bool hit = css::button_at(ui, id, glyph, cx, cy, 20, active ? white(a) : white(0.8f * a),
                                  white(a), tip)
                       .clicked;
  if (active) ui.painter().circle_filled({cx, cy + 17}, 2, white(a));
  return hit;
}

}  // namespace

float shade_alpha(float f) {
  return f < 0.45f ? 0.45f - 0.33f * f / 0.45f : 0.12f + 0.23f * (f - 0.45f) / 0.55f;
}

void overlay(Ui& ui, app::App& app, const std::optional<models::Track>& track, Rect C, Overlay o) {
  const float a = o.opacity;
  // An invisible overlay also registers no interactions, so its heart and toggles cannot be
  // clicked.
  if (a <= 0.001f) return;
  Context ctx = ui.ctx();
  const Painter& p = ui.painter();
  const float H = C.height();
  // The radius is held to half the shorter side, as shade() needs.
  shade(p, C, std::min(static_cast<float>(o.radius), std::min(C.width(), H) / 2), a);

  if (track && !track->is_radio() && !track->is_podcast()) {
    const bool liked = app.library.liked_ids.count(track->id) > 0;
    const float L = o.like_size * H;
    const Vec2 c{C.center().x, C.min.y + o.like_y * H};
    const Response r = ui.interact(Rect::from_center_size(c, {L, L}), Id::of("fs-like"), Sense::Click);
    const float k = ctx.animate_bool(Id::of("fs").with("like"), r.hovered, 0.2f);
    // Pressing shrinks the heart to 0.96 and overrides the hover growth, which goes up to 1.05.
    const float scale = r.is_pointer_button_down_on ? 0.96f : 1 + 0.05f * k;
    // A liked heart has the overlay's full opacity; another rises from 0.45 to 0.7 of it under the
    // pointer.
    const float al = liked ? a : (0.45f + 0.25f * k) * a;
    const std::string heart = icon::heart;
    // The shadow goes first, 6 lower, so that the heart covers it.
    css::icon(ui, heart, black(std::min(0.3f * al, 1.0f)), c.x, c.y + 6, L * scale);
    css::icon(ui, heart, white(al), c.x, c.y, L * scale);
    ui.tooltip(r, liked ? "Retirer des titres likés" : "Ajouter aux titres likés");
    if (r.hovered) ctx.set_cursor_icon(CursorIcon::PointingHand);
    if (r.clicked) app.toggle_like(*track);
  }

  // The toggle row.
  const app::Loadable<models::Lyrics>* entry = nullptr;
  if (track)
    if (auto it = app.lyrics.cache.find(track->id); it != app.lyrics.cache.end()) entry = &it->second;
  // Null while there is no cache entry or the entry holds no value, which hides the toggles that
  // need lyrics.
  const models::Lyrics* lyr = entry ? entry->value() : nullptr;
  const bool has_text = lyr && (!lyr->synced.empty() || !lyr->lyrics.empty());
  const bool remote = app.remote.devices.controlled_id.has_value();
  const bool local = track && track->is_local();
  const app::lyrics::LyricsTools& st = app.lyrics.tools;
  const session::Prefs& pr = app.prefs;
  std::vector<Toggle> row;
  // Without a lyrics column there is nothing to make compact or to swap.
  if (!o.solo) {
    row.push_back({icon::table_columns, "Mode compact", pr.fs_compact, 0, false});
    row.push_back({icon::right_left, "Inverser pochette et paroles", pr.fs_swap, 1, false});
  }
  row.push_back({pr.fs_screen ? icon::compress : icon::expand,
                 pr.fs_screen ? "Quitter le plein écran total" : "Plein écran total", pr.fs_screen, 2, false});
  row.push_back({icon::chart_simple, "Visualiseur audio", pr.fs_viz, 3, false});
  // Offered only for lyrics with text, on a track that is not local and while no other device is
  // driven. It disappears once translation has failed or is unavailable.
  if (track && has_text && !local && !remote && !st.translation_unavailable &&
      st.translation_state != app::lyrics::ToolState::Failed) {
    const bool on = pr.lyrics_translation, busy = on && st.translation_state == app::lyrics::ToolState::Loading;
    row.push_back({icon::language, !on ? "Traduire en français" : busy ? "Traduction…" : "Masquer la traduction", on, 4, busy});
  }
  if (track && has_text && app.karaoke_possible()) {
    const bool on = pr.karaoke, busy = on && st.karaoke_state == app::lyrics::ToolState::Loading;
    row.push_back({icon::microphone_lines, !on ? "Mode karaoké : retirer la voix" : busy ? "Préparation du karaoké…" : "Remettre la voix",
                   on, 5, busy});
  }
  // Votes judge the timing, so they need synchronised lines; local tracks and a driven device rule
  // them out.
  const bool votes = track && lyr && !lyr->synced.empty() && !local && !remote;
  if (votes) {
    row.push_back({icon::thumbs_up, "Paroles bien synchronisées", lyr->feedback > 0, 6, false});
    row.push_back({icon::thumbs_down, "Paroles mal synchronisées", lyr->feedback < 0, 7, false});
  }
  const float n = static_cast<float>(row.size());
  const float g = votes ? 8 : 0;
  // The row's full width: one pitch per toggle without the gap after the last, plus 8 before the
  // votes. All eight toggles take 384 - 10 + 8 = 382.
  const float T = kTogglePitch * n - (kTogglePitch - kToggle) + g;
  // Shrinks the row to leave 8 on each side, and never enlarges it: 382 in a cover 300 wide gives
  // 284 / 382 ≈ 0.74. At least two toggles are always present, so T is never 0.
  const float s = std::min((C.width() - 16) / T, 1.0f);
  const float cy = C.min.y + 0.04f * H + kToggle / 2 * s;
  float x = C.center().x - T * s / 2;
  int clicked = -1;
  for (const Toggle& t : row) {
    // Uses up the extra width counted in T, setting the votes apart from the other toggles.
    if (t.action == 6) x += 8 * s;
    const Rect b({x, cy - kToggle / 2 * s}, {x + kToggle * s, cy + kToggle / 2 * s});
    // The identity comes from the action, not the position, so a toggle keeps it when others
    // appear or go.
    const Response r = ui.interact(b, Id::of("fs-toggle").with(static_cast<std::uint64_t>(t.action)), Sense::Click);
    const Vec2 c = b.center();
    Color glyph;
    if (t.active) {
      p.circle_filled(c, kToggle / 2 * s, white(r.hovered ? a : 0.92f * a));
      glyph = black(a);
    } else {
      p.circle_filled(c, kToggle / 2 * s, black(r.hovered ? 0.7f * a : 0.45f * a));
      // Half a unit inside the disc's radius of 19, so the ring, 1 wide, ends at the disc's edge.
      p.circle_stroke(c, 18.5f * s, Stroke{1, white(0.16f * a)});
      glyph = white(r.hovered ? a : 0.9f * a);
    }
    if (t.busy) {
      glyph = player::pulsed(ui.ctx().input().time, glyph);
      // The pulse depends on the clock and needs frames of its own, here 20 a second.
      ctx.request_repaint_after(0.05);
    }
    css::icon(ui, t.glyph, glyph, c.x, c.y, kToggleIcon * s);
    ui.tooltip(r, t.label);
    if (r.hovered) ctx.set_cursor_icon(CursorIcon::PointingHand);
    // Only noted here and carried out after the loop, so the whole row is drawn from the same
    // state.
    if (r.clicked) clicked = t.action;
    x += kTogglePitch * s;
  }
  using O = app::FullscreenOption;
  switch (clicked) {
    case 0: app.set_fullscreen_option(O::Compact, !app.prefs.fs_compact); break;
    case 1: app.set_fullscreen_option(O::Swap, !app.prefs.fs_swap); break;
    case 2: app.set_fullscreen_option(O::Screen, !app.prefs.fs_screen); break;
    case 3: app.set_fullscreen_option(O::Viz, !app.prefs.fs_viz); break;
    case 4: app.toggle_translation(); break;
    case 5: app.toggle_karaoke(); break;
    case 6: app.vote_lyrics(true); break;
    case 7: app.vote_lyrics(false); break;
    default: break;
  }
}

void controls(Ui& ui, app::App& app, Rect K, Vec2 scale, float a, bool compact) {
  Context ctx = ui.ctx();
  const Painter& p = ui.painter();
  const float g = compact ? 12 : 18;
  const float x = K.center().x;
  const float y = compact ? K.min.y + 26 : K.center().y;
  // Distances from the play button's centre to the centres of the inner and outer pairs, with the
  // same gap g between neighbouring edges.
  const float d1 = kPlay / 2 + g + kit::kIconButton / 2, d2 = d1 + kit::kIconButton / 2 + g + kit::kIconButton / 2;

  // The command is sent only on a click, and the local change happens only when remote_command
  // returns false. Previous and play follow the same pattern.
  if (small(ui, "fs-shuffle", icon::shuffle, x - d2, y, app.playback.shuffle, a, "Lecture aléatoire") &&
      !app.remote_command("shuffle", nullptr))
    app.toggle_shuffle_local();
  if (small(ui, "fs-prev", icon::backward_step, x - d1, y, false, a, "Précédent") && !app.remote_command("prev", nullptr))
    app.previous_local();
  if (small(ui, "fs-next", icon::forward_step, x + d1, y, false, a, "Suivant")) app.next(false);
  if (small(ui, "fs-repeat", icon::repeat, x + d2, y, app.playback.repeat != app::Repeat::Off, a, "Répéter")) app.step_repeat();
  // The repeat glyph is the same in each mode, so a small 1 on it marks the repeat of a single
  // track.
  if (app.playback.repeat == app::Repeat::One)
    css::text_center(ui, kit::black(9), white(a), "1", x + d2, y);

  // Play and pause.
  const Vec2 c{x, y};
  const Response play = ui.interact(Rect::from_center_size(c, {kPlay, kPlay}), Id::of("fs-play"), Sense::Click);
  if (play.hovered) ctx.set_cursor_icon(CursorIcon::PointingHand);
  const float k = ctx.animate_bool(Id::of("fs").with("play"), play.hovered, 0.15f);
  p.circle_filled(c, kPlay / 2 * (1 + 0.06f * k), white(a));
  const audio::Snapshot snap = app.shown_snapshot();
  // The spinner replaces the pause glyph only while playback is on; a paused track that is
  // buffering shows play.
  if (snap.sounding() && snap.buffering) {
    const Color col = black(a);
    // The stroke loses its width along with its alpha, so a fully faded view draws no spinner
    // line.
    kit::arc_spinner(ui, c, 12, 4.7f, Stroke{col.a ? 2.0f : 0.0f, col});
  } else if (snap.sounding()) {
    css::icon(ui, icon::pause, black(a), c.x, c.y, 20);
  } else {
    css::icon(ui, icon::play, black(a), c.x + 1.5f, c.y, 20);
  }
  if (play.clicked && !app.remote_command("toggle", nullptr)) app.toggle_play_local();

  // Volume.
  float V = std::clamp(5 * scale.x, 56.0f, 84.0f), vy = K.center().y, left = K.max.x - V;
  if (compact) {
    V = 56;
    left = x - 8;
    vy = y + 44;
  }
  // In a column too narrow for both, the volume would sit on repeat: it goes under the
  // transport, centred, as in the compact card.
  if (!compact && left - 24 - 12 < x + d2 + 14) {
    // Centres mute and slider as one group, with 36 for the mute side: a slider 60 wide makes a
    // group of 96 that starts at x - 48, so the slider itself starts at x - 12.
    left = x - (V + 36) / 2 + 36;
    vy = y + 44;
  }
  float v = app.sound.volume;
  // While another device is driven, the slider shows that device's volume instead of the local
  // one.
  if (const devices::RemoteDevice* d = app.remote.devices.controlled()) v = static_cast<float>(d->volume);
  // The pointer area is 20 high around a track of 4, which makes the thin bar easier to grab.
  const Response slider = ui.interact(Rect({left, vy - 10}, {left + V, vy + 10}), Id::of("fs-volume"), Sense::ClickAndDrag);
  if (slider.hovered) ctx.set_cursor_icon(CursorIcon::PointingHand);
  const Rect track({left, vy - 2}, {left + V, vy + 2});
  p.rect_filled(track, kVolumeRadius, white(0.22f * a));
  if (v > 0)
    p.rect_filled(Rect(track.min, {left + V * std::clamp(v, 0.0f, 1.0f), track.max.y}), 2,
                  white(slider.hovered ? a : 0.75f * a));
  // Reacts to the press itself, so the level jumps to the pointer before any movement. Positions
  // beyond the ends are clamped to 0 and 1.
  if (slider.is_pointer_button_down_on || slider.dragged)
    if (const auto ptr = ctx.input().pointer) app.set_volume(std::clamp((ptr->x - left) / V, 0.0f, 1.0f));
  // The level is set throughout the drag but committed once, when the click or drag ends.
  if (slider.clicked || slider.drag_stopped) app.commit_volume();
  if (css::button_at(ui, "fs-mute", v > 0.001f ? icon::volume_high : icon::volume_off, left - 24, vy, 14, white(0.8f * a),
                     white(a), "Couper le son")
          .clicked)
    app.toggle_mute();
}

void progress(Ui& ui, app::App& app, const std::optional<models::Track>& track, Rect P, float text_top, float a) {
  Context ctx = ui.ctx();
  const Painter& p = ui.painter();
  const audio::Snapshot snap = app.shown_snapshot();
  // The player's duration, else the track's from milliseconds to seconds, else 0 for unknown.
  double d = snap.duration > 0 ? snap.duration : track && track->durationMs ? static_cast<double>(*track->durationMs) / 1000 : 0;
  // A pending seek takes precedence over the player's position, so the bar and the elapsed time
  // follow the pointer during a drag.
  const double pos = app.playback.pending_seek.value_or(snap.position);
  const Response r = ui.interact(Rect({P.min.x, P.min.y - 6}, {P.max.x, P.max.y + 6}), Id::of("fs-seek"), Sense::ClickAndDrag);
  const float rad = P.height() / 2;
  p.rect_filled(P, rad, white(0.2f * a));
  if (d > 0) {
    const float f = static_cast<float>(std::clamp(pos / d, 0.0, 1.0));
    // The filled part is at least 1 wide, so the first moments of a long track already show.
    if (f > 0) p.rect_filled(Rect(P.min, {P.min.x + std::max(f * P.width(), 1.0f), P.max.y}), rad, white(a));
  }
  const FontId font = FontId::proportional(12);
  const float cy = text_top + css::line_h(ui, font) / 2;
  const Color tc = white(0.6f * a);
  css::text_mid(ui, font, tc, player::time_text(pos), P.min.x, cy, 80);
  css::text_right(ui, font, tc, d > 0 ? player::time_text(d) : std::string("--:--"), P.max.x, cy);
  // This bar's own pace: its pixels and the second shown (the tick paces the player bar's).
  if (snap.playing && !snap.buffering && snap.status.kind != audio::Status::Kind::Error) {
    // The delay is worked out from the duration shown here, which may come from the track when the
    // snapshot has none, and from the bar's width in physical pixels.
    audio::Snapshot paced = snap;
    paced.duration = d;
    const double wait = std::chrono::duration<double>(app::seek_bar_delay(paced, P.width() * ctx.pixels_per_point())).count();
    ctx.request_repaint_after(wait);
  }
  // A stream without a length (a live radio) has nowhere to seek to.
  if (!(d > 0)) {
    // Lets go of any pending seek without carrying it out, then skips the pointer handling, which
    // needs a length.
    app.release_seek(false);
    return;
  }
  const auto ptr = ctx.input().pointer;
  if (!ptr) return;
  // The pointer's place along the bar, held to its ends: 150 into a bar 600 wide is 0.25, or 60 s
  // of a 240 s track.
  const double f = std::clamp((ptr->x - P.min.x) / std::max(P.width(), 1.0f), 0.0f, 1.0f);
  // The preview comes first on the closing frame too, so that release_seek(true) acts on the final
  // position. A plain click does both in one frame.
  if (r.dragged || r.clicked || r.drag_stopped) app.preview_seek(d * f);
  if (r.clicked || r.drag_stopped) app.release_seek(true);
}

}  // namespace ui::fullscreen
