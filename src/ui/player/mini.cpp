// The mini player: the whole window, shrunk to 320 × 400 and kept above the others, shows the
// local current track's cover, title and artist, a seek bar with its times, five buttons and
// the way back to the full window. It always shows the local queue and engine; its transport
// buttons still reach a controlled remote device first, as the bar's do.
#include <cmath>
#include <cstdio>

#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/player.hpp"
#include "ui/player/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::mini {

namespace {

constexpr float kMargin = 16;                       // the window's inner margin
constexpr float kNearButton = 52, kFarButton = 104;  // the control row's buttons from its centre
// Side of the play button's click square; the disc drawn in it is a little smaller, 37 across or
// 39 while hovered.
constexpr float kPlay = 40;
constexpr float kButtonIcon = 15;
// The drawn mini-player glyph: a window with a smaller one in its corner.
constexpr float kGlyphFrameRadius = 2, kGlyphInsetRadius = 1;

// A one-line text cut with "…"; the full text as a tooltip when it was cut.
void cut_line(Ui& ui, const FontId& font, Color color, std::string_view text, Rect line, std::string_view id) {
  // The rectangle really drawn bounds the hover area below, so the empty rest of a line shows no
  // tooltip.
  const Rect drawn = css::text_mid(ui, font, color, text, line.min.x, line.center().y, line.width());
  // Half a point of tolerance keeps rounding in the measured width from giving a tooltip to a text
  // that fits.
  if (css::width(ui, text, font) > line.width() + 0.5f) {
    const Response r = ui.interact(Rect(line.min, {line.min.x + drawn.width(), line.max.y}), ui.id().with(id), Sense::Hover);
    ui.tooltip(r, text);
  }
}

// One of the four small buttons, 32 × 32 around its centre.
Response small(Ui& ui, std::string_view glyph, Color color, std::string_view tip, Vec2 c) {
  // The id comes from the tooltip, so the texts of these buttons must differ from one another. The
  // heart's text depends on the liked state, and its id changes along with it.
  const Response r = ui.interact(Rect::from_center_size(c, {kit::kIconButton, kit::kIconButton}), Id::of("mini").with(tip), Sense::Click);
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  css::icon_font(ui, glyph, FontId(kButtonIcon, css::icon_family(glyph)), r.hovered ? kit::fade(color, 1.25f) : color, c.x, c.y);
  ui.tooltip(r, tip);
  return r;
}

}  // namespace

// Stacks the rows from the top, each placed from the one before. For 320 × 400 at the origin: w =
// 288, h = 368 and a cover of min(248, 214) = 214, from y 48 to 262. The text then starts at 274,
// the seek bar at 318, the times at 338, and the controls are centred on 378, so the play button
// ends at 398.
Geometry geometry(Rect a) {
  Geometry g;
  const float x0 = a.min.x, y0 = a.min.y, x1 = a.max.x, y1 = a.max.y;
  g.back = Rect({x1 - 44, y0 + 16}, {x1 - 16, y0 + 44});
  const float w = x1 - x0 - 2 * kMargin, h = y1 - y0 - 2 * kMargin;
  // The 154 leaves height for the rows around the cover. The floor of 80 keeps the side from
  // shrinking to nothing or below; in a window that low, the controls go past the bottom edge
  // instead.
  const float c = std::max(std::min(w - 40, h - 154), 80.0f);
  g.cx = (x0 + x1) / 2;
  g.cover = Rect::from_min_size({g.cx - c / 2, y0 + 48}, {c, c});
  g.text = Rect::from_min_size({x0 + kMargin, g.cover.max.y + 12}, {w, 40});
  const float t = g.text.min.y + 44;
  g.seek = Rect({x0 + kMargin, t}, {x0 + kMargin + w, t + 18});
  g.times_y = t + 20;
  g.controls_y = t + 60;
  return g;
}

// Minutes are not split into hours: 125.9 gives "2:05" and 3725 gives "62:05".
std::string time_text(double seconds) {
  // NaN and negative times read as 0. The upper bound also catches infinity, since converting a
  // double beyond the integer's range is undefined.
  const double s = std::isnan(seconds) || seconds < 0 ? 0 : std::min(std::trunc(seconds), 9.0e15);
  const auto whole = static_cast<std::int64_t>(s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
  return buf;
}

// Draws its glyph from two rectangles instead of an icon font, and leaves the action on a click to
// the caller.
Response mini_icon_button(Ui& ui, Color color, std::string_view tooltip) {
  const auto [r, resp] = ui.allocate_exact_size({kit::kIconButton, kit::kIconButton}, Sense::Click);
  if (resp.hovered) {
    color = kit::fade(color, 1.3f);
    ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  }
  const Vec2 c = r.center();
  ui.painter().rect_stroke(Rect({c.x - 7.5f, c.y - 6.25f}, {c.x + 7.5f, c.y + 6.25f}), CornerRadius(kGlyphFrameRadius), Stroke{1.5f, color},
                           StrokeKind::Middle);
  // The inset fills the lower right quarter, clear of the frame's stroke.
  ui.painter().rect_filled(Rect({c.x + 0.5f, c.y + 0.5f}, {c.x + 5.5f, c.y + 4.25f}), CornerRadius(kGlyphInsetRadius), color);
  ui.tooltip(resp, tooltip);
  return resp;
}

void show(Ui& ui, app::App& app) {
  const auto& pal = app.appearance.palette;
  const Rect area = ui.max_rect();
  const Geometry g = geometry(area);
  ui.painter().rect_filled(area, 0, pal.bg_elevated);

  const Response back = ui.interact(g.back, Id::of("mini-back"), Sense::Click);
  if (back.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  css::icon_font(ui, icon::expand, kit::icons(14), back.hovered ? pal.text : pal.text_secondary,
                 g.back.center().x, g.back.center().y);
  ui.tooltip(back, "Revenir à la fenêtre complète");
  // Once the app has left the mini player, the rest of this layout is skipped for the frame.
  if (back.clicked) {
    app.leave_mini_player();
    return;
  }

  // A copy, not the pointer: the buttons further down can change the queue within this same frame,
  // and the heart still reads the track after them.
  const std::optional<models::Track> track =
      app.current() ? std::optional<models::Track>(*app.current()) : std::nullopt;
  widgets::paint_cover_radius(ui, app, track ? track->art(640) : std::nullopt, g.cover,
                              widgets::Radius(kit::corner(kit::kCorner)));

  if (track) {
    const FontId tf = kit::bold(15), af = FontId::proportional(12.5f);
    const float th = css::line_h(ui, tf), ah = css::line_h(ui, af);
    cut_line(ui, tf, pal.text, track->title, Rect::from_min_size(g.text.min, {g.text.width(), th}), "mini-title");
    cut_line(ui, af, pal.text_secondary, track->artist,
             Rect::from_min_size({g.text.min.x, g.text.min.y + th + 2}, {g.text.width(), ah}), "mini-artist");
  } else {
    Ui text = ui.child(g.text, "mini-text");
    const FontId f = ui.ctx().style().text_style(TextStyle::Body);
    css::paragraph(text, f, pal.text_secondary, "Aucun titre en cours", 2, g.text.min.x, g.text.min.y,
                   g.text.width(), css::line_h(ui, f), true);
  }

  // One snapshot serves the whole frame, so the times, the play icon and its tooltip agree.
  // Without an engine a default one stands in.
  const audio::Snapshot snap = app.engine ? app.engine->snapshot() : audio::Snapshot{};
  double d = snap.duration > 0 ? snap.duration : 0;
  // The track's own length in milliseconds fills in while the engine reports none: 215000 gives
  // 215 s. If both are missing, d stays 0.
  if (d <= 0 && track && track->durationMs && *track->durationMs > 0) d = double(*track->durationMs) / 1000.0;
  // A seek not yet carried out wins over the engine's position, so the slider and the elapsed time
  // stay where the user put them.
  const double p = app.playback.pending_seek.value_or(snap.position);
  Ui seek = ui.child(g.seek, "mini-seek");
  // The slider works in fractions of the length: 30 s of 120 s is 0.25. The test on d avoids a
  // division by zero, and the clamp holds a position past the end at 1.
  const widgets::SliderResult s =
      widgets::slim_slider(seek, app, d > 0 ? static_cast<float>(std::clamp(p / d, 0.0, 1.0)) : 0.0f, g.seek.width());
  if (s.value) app.preview_seek(double(*s.value) * d);
  // Moving only previews; the seek is settled on release. The flag is false without a known
  // length, where any fraction would come out as second 0.
  if (s.released) app.release_seek(d > 0);
  const FontId tf = FontId::proportional(11);
  const float lh = css::line_h(ui, tf);
  css::text_mid(ui, tf, pal.text_secondary, time_text(p), g.seek.min.x, g.times_y + lh / 2, 200);
  css::text_right(ui, tf, pal.text_secondary, time_text(d), area.max.x - kMargin, g.times_y + lh / 2);

  const float cy = g.controls_y, cx = g.cx;
  if (small(ui, icon::shuffle, app.playback.shuffle ? pal.accent_text : pal.text_secondary, "Lecture aléatoire", {cx - kFarButton, cy}).clicked)
    app.toggle_shuffle();
  if (small(ui, icon::backward_step, pal.text, "Précédent", {cx - kNearButton, cy}).clicked) app.previous();
  const Response play = ui.interact(Rect::from_center_size({cx, cy}, {kPlay, kPlay}), Id::of("mini-play"), Sense::Click);
  if (play.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  ui.painter().circle_filled({cx, cy}, play.hovered ? 19.5f : 18.5f, pal.text);
  // The icon comes from the snapshot taken before the click is handled, so it changes on a later
  // frame.
  css::icon_font(ui, snap.sounding() ? icon::pause : icon::play, kit::icons(kButtonIcon), pal.bg, cx, cy);
  ui.tooltip(play, snap.sounding() ? "Pause" : "Lecture");
  if (play.clicked) app.toggle_play();
  if (small(ui, icon::forward_step, pal.text, "Suivant", {cx + kNearButton, cy}).clicked) app.next(false);
  // Without a track there is nothing to like, so the heart's place stays empty and the other
  // buttons keep theirs.
  if (track) {
    const bool liked = app.library.liked_ids.count(track->id) > 0;
    if (small(ui, liked ? icon::heart : icon::heart_outline, liked ? pal.accent_text : pal.text_secondary,
              liked ? "Retirer des titres likés" : "Ajouter aux titres likés", {cx + kFarButton, cy})

            .clicked)
      app.toggle_like(*track);
  }
}

}  // namespace ui::mini
