// The transport bar along the bottom of the window. The current track with its like button on
// the left; the transport, the times, the seek bar and the engine's failure line in the middle;
// the tool buttons, the speed and bass knobs, the sleep and crossfade popovers, the volume and
// the full-screen toggle on the right, the less needed buttons giving way first as the window
// narrows. Every click goes through the queue and transport actions, which forward to a
// controlled remote device first and refuse what a listener may not do.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/spinner.hpp"
#include "ui/kit/type.hpp"
#include "ui/player.hpp"
#include "ui/player/internal.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"

namespace ui::player {

namespace {

constexpr Color kAlert = Color::hex(0xe91429);
constexpr float kMargin = 16;            // the bar's inner margin, each side
constexpr float kCover = 56, kCoverGap = 12;
constexpr float kLeftMin = 150;          // the least room of the left block
constexpr float kCentreMin = 160, kCentreMax = 720;
constexpr float kNearButton = 50, kFarButton = 98;  // the transport buttons from the centre
constexpr float kLikeRoom = 12 + 32;     // after the title: the gap and the like button
// The title's share of a narrow bar: the centre column's room beyond its transport row (and
// 8 points each side) goes to it, up to this width, before the title is cut.
constexpr float kTitleMin = 96;
constexpr float kTransportW = 2 * (kFarButton + kit::kIconButton / 2 + 8);
constexpr float kDevicesBadgeRadius = 7;  // the devices count, 14 high: round ends
constexpr float kPlay = 36;
constexpr float kToolIcon = 16;
constexpr float kToolPitch = 40;         // one tool button of the right group
constexpr float kKnobPitch = 38;
constexpr float kTimeInset = 20, kSeekInset = 48;  // from the centre column's ends
constexpr float kSliderH = 18;
constexpr float kVolumeW = 93;
constexpr const char* kNoOutput =
    "Aucune sortie audio : vérifiez le périphérique de lecture dans les paramètres son du système";

// The kit's icon button with the bar's off and on colours.
Response tool(Ui& ui, const theme::Palette& pal, std::string_view id, std::string_view glyph,
              float cx, float cy, bool on, std::string_view tip, float size = kToolIcon) {
  return css::button_at(ui, id, glyph, cx, cy, size, on ? pal.accent_text : pal.text_secondary,
                        on ? pal.accent_text : pal.text, tip);
}

// The "np-view" pictogram: a window with a side pane.
Response view_button(Ui& ui, const theme::Palette& pal, float cx, float cy, bool on) {
  const Rect r = Rect::from_center_size({cx, cy}, {kit::kIconButton, kit::kIconButton});
  const Response resp = ui.interact(r, ui.id().with("css-btn").with("np-view"), Sense::Click);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  const float k = resp.hovered ? 1.1f : 1.0f;
  const Color c = on ? pal.accent_text : resp.hovered ? pal.text : pal.text_secondary;
  const Stroke s{1.6f * k, c};
  const Painter& p = ui.painter();
  const Rect box({cx - 6.5f * k, cy - 5.5f * k}, {cx + 6.5f * k, cy + 5.5f * k});
  p.rect_stroke(box, CornerRadius(std::round(2 * k)), s, StrokeKind::Middle);
  p.line_segment({cx + 2 * k, box.min.y}, {cx + 2 * k, box.max.y}, s);
  p.line_segment({cx + 3.1f * k, cy - 2.5f * k}, {cx + 5.4f * k, cy - 2.5f * k}, s);
  p.line_segment({cx + 3.1f * k, cy}, {cx + 5.4f * k, cy}, s);
  ui.tooltip(resp, "Vue en cours");
  return resp;
}

// Opens the now-playing panel, or closes it when it is open.
bool toggle_now_playing(app::App& app) {
  app.chrome.right_panel = app.chrome.right_panel == app::RightPanel::NowPlaying ? app::RightPanel::Closed : app::RightPanel::NowPlaying;
  return app.chrome.right_panel == app::RightPanel::NowPlaying;
}

std::string sleep_tooltip(const app::App& app) {
  if (!app.sleep.deadline) return "Minuterie de sommeil";
  const auto now = app.now();
  const std::int64_t secs =
      *app.sleep.deadline > now
          ? std::chrono::duration_cast<std::chrono::seconds>(*app.sleep.deadline - now).count()
          : 0;
  return "Minuterie : " + std::to_string((secs + 59) / 60) + " min";
}

void left_block(Ui& ui, app::App& app, const Geometry& g) {
  const auto& pal = app.appearance.palette;
  const std::optional<models::Track> track = shown_track(app);
  const FontId title_font = kit::medium(14);
  if (!track) {
    const Rect t = css::text_mid(ui, title_font, pal.text, "Aucun titre en cours", g.x0, g.cy, g.left_end - g.x0);
    // Its place after the text, but never onto the shuffle button (16 from the centre column's
    // first button, whose half width is 16): at the smallest width they would touch.
    css::icon(ui, icon::heart_outline, pal.text_secondary, std::min(t.max.x + 28, g.ccx - kFarButton - 16 - 12), g.cy, kToolIcon);
    return;
  }

  const Rect cover = Rect::from_min_size({g.x0, g.cy - kCover / 2}, {kCover, kCover});
  widgets::paint_cover_radius(ui, app, track->art(160), cover, widgets::Radius(kit::corner(kit::kCornerSmall)));
  const Response cover_resp = ui.interact(cover, ui.id().with("np-cover"), Sense::Click);
  if (cover_resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  if (cover_resp.clicked && toggle_now_playing(app)) app.fetch_lyrics(*track);

  const float x = g.x0 + (kCover + kCoverGap);
  const float m = std::max(g.left_end - kLikeRoom - x, 40.0f);
  const FontId artist_font = FontId::proportional(12);
  const float w = std::min(std::max(css::width(ui, track->title, title_font), css::width(ui, track->artist, artist_font)), m);
  const float th = css::line_h(ui, title_font), ah = css::line_h(ui, artist_font);
  const float top = g.cy - (th + ah) / 2;

  const Rect title = css::text_mid(ui, title_font, pal.text, track->title, x, top + th / 2, w);
  const Response title_resp = ui.interact(Rect({x, top}, {x + std::min(title.width(), w), top + th}),
                                          ui.id().with("np-title"), Sense::Click);
  if (track->albumId && !track->albumId->empty()) {
    if (title_resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    if (title_resp.clicked) app.navigate(app::Page::album(*track->albumId));
  }

  const float at = top + th;
  const float aw = std::min(css::width(ui, track->artist, artist_font), w);
  const Response artist_resp = ui.interact(Rect({x, at}, {x + aw, at + ah}), ui.id().with("np-artist"), Sense::Click);
  const bool artist_link = track->artistId && !track->artistId->empty();
  const bool lit = artist_link && artist_resp.hovered;
  css::text_mid(ui, artist_font, lit ? pal.text : pal.text_secondary, track->artist, x, at + ah / 2, w);
  if (lit) {
    ui.painter().rect_filled(Rect({x, at + ah - 2 - css::hairline(ui)}, {x + aw, at + ah - 2}), 0, pal.text);
    ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    if (artist_resp.clicked) app.navigate(app::Page::artist(*track->artistId));
  }

  const bool liked = app.library.liked_ids.count(track->id) > 0;
  const Response like = css::button_at(ui, "np-like", liked ? icon::heart : icon::heart_outline, x + w + 28, g.cy, kToolIcon,
                                       liked ? pal.accent_text : pal.text_secondary,
                                       liked ? pal.accent_text : pal.text,
                                       liked ? "Retirer des titres likés" : "Ajouter aux titres likés");
  if (like.clicked) app.toggle_like(*track);
}

void centre_column(Ui& ui, app::App& app, const Geometry& g) {
  const auto& pal = app.appearance.palette;
  const std::optional<models::Track> track = shown_track(app);
  const audio::Snapshot snap = app.shown_snapshot();
  const float ty = g.transport_y;

  // Each of these asks a controlled device first, then acts locally.
  if (tool(ui, pal, "shuffle", icon::shuffle, g.ccx - kFarButton, ty, app.playback.shuffle, "Aléatoire").clicked) app.toggle_shuffle();
  if (tool(ui, pal, "prev", icon::backward_step, g.ccx - kNearButton, ty, false, "Précédent").clicked) app.previous();
  if (play_at(ui, app, {g.ccx, ty}, snap.sounding(), snap.buffering).clicked) app.toggle_play();
  if (tool(ui, pal, "next", icon::forward_step, g.ccx + kNearButton, ty, false, "Suivant").clicked) app.next(false);
  const char* repeat_tip = app.playback.repeat == app::Repeat::Off   ? "Répéter"
                           : app.playback.repeat == app::Repeat::All ? "Répéter la file"
                                                            : "Répéter le titre";
  if (tool(ui, pal, "repeat", icon::repeat, g.ccx + kFarButton, ty, app.playback.repeat != app::Repeat::Off, repeat_tip).clicked)
    app.step_repeat();
  if (app.playback.repeat == app::Repeat::One)
    css::text_center(ui, kit::black(7), pal.accent_text, "1", g.ccx + kFarButton, ty);

  // The engine's failure comes before the missing output: it says more. A failure without a
  // message says nothing, so the missing output shows then.
  const FontId small = FontId::proportional(11);
  if (snap.status.kind == audio::Status::Kind::Error && !snap.status.error.empty())
    css::text_center(ui, small, kAlert, snap.status.error, g.ccx, g.status_y);
  else if (snap.no_output)
    css::text_center(ui, small, kAlert, kNoOutput, g.ccx, g.status_y);

  double d = snap.duration > 0 ? snap.duration : 0;
  if (d <= 0 && track && track->durationMs && *track->durationMs > 0) d = double(*track->durationMs) / 1000.0;
  const double p = app.playback.pending_seek.value_or(snap.position);
  css::text_center(ui, small, pal.text_secondary, time_text(p), g.cl + kTimeInset, g.time_y);
  css::text_center(ui, small, pal.text_secondary, time_text(d), g.cr - kTimeInset, g.time_y);
  const Rect seek({g.cl + kSeekInset, g.time_y - kSliderH / 2}, {g.cr - kSeekInset, g.time_y + kSliderH / 2});
  const float value = d > 0 ? static_cast<float>(std::clamp(p / d, 0.0, 1.0)) : 0.0f;
  const widgets::SliderResult s = widgets::slider_at(ui, app, seek, "seek", value, true);
  if (s.value) app.preview_seek(double(*s.value) * d);
  if (s.released) app.release_seek(d > 0);
}

void right_group(Ui& ui, app::App& app, const Geometry& g) {
  const auto& pal = app.appearance.palette;
  const float cy = g.cy;
  float c = g.right_start;
  auto next_button = [&] {
    const float x = c + kit::kIconButton / 2;
    c += kToolPitch;
    return x;
  };

  if (view_button(ui, pal, next_button(), cy, app.chrome.right_panel == app::RightPanel::NowPlaying).clicked && toggle_now_playing(app) && app.current())
    app.fetch_lyrics(*app.current());
  if (g.devices) {
    const float x = next_button();
    const bool driving = app.remote.devices.controlled_id.has_value();
    const Response r = tool(ui, pal, "devices", icon::laptop, x, cy, driving, "Appareils connectés");
    if (!driving && !app.remote.devices.devices.empty()) {
      const FontId font = kit::bold(9);
      const std::string n = std::to_string(app.remote.devices.devices.size());
      const float w = std::max(css::width(ui, n, font) + 6, 14.0f);
      const Rect pill({r.rect.max.x + 2 - w, r.rect.min.y - 2}, {r.rect.max.x + 2, r.rect.min.y + 12});
      ui.painter().rect_filled(pill, CornerRadius(kDevicesBadgeRadius), pal.primary);
      css::text_center(ui, font, pal.bg, n, pill.center().x, pill.center().y);
    }
    if (r.clicked) {
      if (app.chrome.right_panel == app::RightPanel::Devices) {
        app.chrome.right_panel = app::RightPanel::Closed;
      } else {
        app.chrome.right_panel = app::RightPanel::Devices;
        app.list_devices();
      }
    }
  }
  if (tool(ui, pal, "queue", icon::bars_staggered, next_button(), cy, app.chrome.right_panel == app::RightPanel::Queue, "File d'attente").clicked)
    app.chrome.right_panel = app.chrome.right_panel == app::RightPanel::Queue ? app::RightPanel::Closed : app::RightPanel::Queue;
  if (g.download) {
    // The local current entry, never a remote device's track: the file comes from here.
    if (tool(ui, pal, "download", icon::download, next_button(), cy, false, "Télécharger").clicked)
      if (const models::Track* t = app.current())
        app.download_file("/api/download/" + api::encode(t->id), widgets::download_name(*t));
  }
  speed_knob(ui, app, {c + 15, cy});
  c += kKnobPitch;
  bass_knob(ui, app, {c + 15, cy});
  c += kKnobPitch;
  if (g.sleep) {
    const float x = next_button();
    const Response r = tool(ui, pal, "sleep", icon::moon, x, cy, app.sleep.active(), sleep_tooltip(app));
    if (app.prefs.alarm.enabled) ui.painter().circle_filled({r.rect.max.x - 7, r.rect.min.y + 7}, 3, pal.accent_text);
    popover(ui, r, popup_frame(pal, pal.surface, 16, Margin(16), Shadow{{0, 18}, 110, 0, Color{0, 0, 0, 117}}), 14,
            [&](Ui& inner) { sleep::body(inner, app, pal); });
  }
  if (g.crossfade) {
    const Response r = tool(ui, pal, "crossfade", icon::wave_square, next_button(), cy, app.prefs.crossfade, "Mixage automatique");
    crossfade::popover(ui, app, r);
  }
  if (g.dj && tool(ui, pal, "dj", icon::compact_disc, next_button(), cy, false, "Mode DJ").clicked) app.open_dj();

  // Mute follows the local volume even while a remote device is controlled.
  const float mute_x = next_button();
  const char* glyph = app.sound.volume <= 0.001f ? icon::volume_xmark : app.sound.volume < 0.5f ? icon::volume_low : icon::volume_high;
  const Response mute = tool(ui, pal, "mute", glyph, mute_x, cy, false, "Volume");
  if (mute.clicked) app.toggle_mute();
  const float left = mute.rect.max.x + 6;
  const Rect vol({left, cy - kSliderH / 2}, {left + kVolumeW, cy + kSliderH / 2});
  const devices::RemoteDevice* driven = app.remote.devices.controlled();
  const float raw = driven ? driven->volume : app.sound.volume;
  const float shown_volume = std::clamp(std::isnan(raw) ? 0.0f : raw, 0.0f, 1.0f);
  const widgets::SliderResult v = widgets::slider_at(ui, app, vol, "volume", shown_volume, false);
  if (v.value) app.set_volume(*v.value);
  // A click without a drag sets the volume too, and nothing else would save it before exit.
  if (v.response.drag_stopped || v.response.clicked) app.commit_volume();
  if (v.response.hovered) {
    const float dy = ui.ctx().input().wheel.y;
    if (dy != 0) app.set_volume(shown_volume + dy / 600);
  }
  if (tool(ui, pal, "fullscreen", icon::expand, vol.max.x + 8 + kit::kIconButton / 2, cy, false, "Plein écran : pochette et paroles").clicked)
    app.chrome.fullscreen = !app.chrome.fullscreen;
}

}  // namespace

Geometry geometry(Rect r, float ppp, float line_h11) {
  Geometry g;
  g.rule = std::max(std::floor(ppp), 1.0f) / (ppp > 0 ? ppp : 1.0f);
  const float top = r.min.y + g.rule;
  g.cy = (top + r.max.y) / 2;
  g.hh = (r.max.y - top) / 2;
  g.x0 = r.min.x + kMargin;
  g.x1 = r.max.x - kMargin;
  g.h = (g.x1 - g.x0) / 2;
  g.dj = g.h >= 527;
  g.crossfade = g.h >= 487;
  g.sleep = g.h >= 447;
  g.download = g.h >= 407;
  g.devices = g.h >= 367;
  g.right_w = 327 + kToolPitch * (g.devices + g.download + g.sleep + g.crossfade + g.dj);
  g.left_end = g.x0 + std::max((g.x1 - g.x0 - g.right_w) / 3, kLeftMin);
  g.right_start = g.x1 - g.right_w;
  const float title = g.left_end - kLikeRoom - (g.x0 + kCover + kCoverGap);
  const float spare = g.right_start - g.left_end - kTransportW;
  if (title < kTitleMin && spare > 0) g.left_end += std::min(kTitleMin - title, spare);
  const float cw = std::min(std::max(g.right_start - g.left_end, kCentreMin), kCentreMax);
  g.ccx = (g.left_end + g.right_start) / 2;
  g.cl = g.ccx - cw / 2;
  g.cr = g.ccx + cw / 2;
  const float block = g.cy - (40 + line_h11) / 2;
  g.transport_y = block + 18;
  g.time_y = block + 40 + line_h11 / 2;
  // Midway between the time row's foot and the bar's: a line centred 7 points above the edge
  // would reach past the window and lose its descenders.
  g.status_y = (g.time_y + line_h11 / 2 + r.max.y) / 2;
  return g;
}

std::string time_text(double seconds) {
  double ms = std::trunc(seconds * 1000);
  if (!(ms > 0)) ms = 0;  // negative and unknown
  constexpr double kMax = 9.0e15;
  return models::duration_text(static_cast<std::int64_t>(std::min(ms, kMax)));
}

Response play_at(Ui& ui, const app::App& app, Vec2 c, bool playing, bool buffering) {
  const auto& pal = app.appearance.palette;
  const Rect r = Rect::from_center_size(c, {kPlay, kPlay});
  const Response resp = ui.interact(r, ui.id().with("np-play"), Sense::Click);
  Context cx = ui.ctx();
  if (resp.hovered) cx.set_cursor_icon(CursorIcon::PointingHand);
  const Painter& p = ui.painter();
  Color glyph = pal.bg;
  if (theme::applied().term) {
    if (resp.hovered) p.rect_filled(r, 0, pal.primary);
    else glyph = pal.accent_text;
    p.rect_stroke(r, 0, Stroke{1, pal.primary});
  } else if (resp.hovered) {
    p.circle_filled(c, kPlay / 2 + 1, Color{255, 255, 255, 255});
  } else {
    p.circle_filled(c, kPlay / 2, pal.text);

  }
  if (playing && buffering) {
    kit::arc_spinner(ui, c, 7.6f, 1.5f * std::numbers::pi_v<float>, Stroke{2, glyph});
  } else {
    css::icon(ui, playing ? icon::pause : icon::play, glyph, c.x, c.y, 14);
  }
  return resp;
}

void popover(Ui& ui, const Response& button, const PopupFrame& frame, float gap,
             const std::function<void(Ui&)>& body) {
  Context cx = ui.ctx();
  // The frame's size as drawn last (nothing before the first drawing: the toolkit keeps a new
  // popup hidden for its first frame while it measures it).
  const Vec2 size = cx.data_get<Vec2>(button.id.with("menu-popup").with("size")).value_or(Vec2{});
  const Rect screen = cx.screen_rect();
  const float left = std::clamp(button.rect.center().x - size.x / 2, screen.min.x,
                                std::max(screen.min.x, screen.max.x - size.x));
  float top = button.rect.min.y - gap - size.y;
  if (top < screen.min.y) top = button.rect.max.y + gap;
  Response anchor = button;
  anchor.rect = Rect({left, top}, {left, top});
  ui.menu_popup(anchor, frame, body);
}

void bar(Ui& ui, app::App& app, Rect r) {
  const auto& pal = app.appearance.palette;
  ui.set_spacing(0);
  const Geometry g = geometry(r, ui.ctx().pixels_per_point(), css::line_h(ui, FontId::proportional(11)));
  ui.painter().rect_filled(r, 0, pal.now_playing_bg);
  css::hline(ui, theme::applied().term ? pal.primary : pal.border, r.min.x, r.max.x, r.min.y);

  left_block(ui, app, g);
  centre_column(ui, app, g);
  right_group(ui, app, g);

  // A controlled device's position moves between its reports.
  if (app.remote.devices.controlled() && app.shown_snapshot().playing) ui.ctx().request_repaint_after(0.5);
}

}  // namespace ui::player
