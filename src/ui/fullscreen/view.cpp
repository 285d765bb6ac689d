// The full-screen player's stage: the window's own full screen and the visualiser tap follow
// the view, which paints the blurred cover behind a side shade, then either two columns (the
// art with title, progress and transport; the lyrics) or, in compact mode, the lyrics over
// the window with a small cover card in a corner that grows under the pointer. Without lyrics
// the art column glides to the middle.
#include <algorithm>
#include <cmath>

#include "ui/css.hpp"
#include "ui/fullscreen.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"
#include "ui/player.hpp"
#include "ui/player/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::fullscreen {

namespace {

// The compact card's radius also ends at this value when fully grown: 12 + 6.
constexpr std::uint8_t kCoverRadius = 18;  // the large cover, its shadow and its overlay
constexpr float kArtistGap = 4;     // between the title and the artist

float lerp(float a, float b, float t) { return a + (b - a) * t; }
Rect lerp(Rect a, Rect b, float t) {
  return Rect({lerp(a.min.x, b.min.x, t), lerp(a.min.y, b.min.y, t)}, {lerp(a.max.x, b.max.x, t), lerp(a.max.y, b.max.y, t)});
}
std::uint8_t alpha8(float a) { return static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255)); }

// The side shade: black from aL on the left to aR on the right.
void shade(const Painter& p, Rect r, float left, float right) {
  // The colours sit on the four corners, and the blend across the rectangle comes from their
  // interpolation.
  Mesh m;
  const Color l = black(left), rr = black(right);
  m.vertices = {{r.min, {0, 0}, l}, {{r.max.x, r.min.y}, {0, 0}, rr}, {r.max, {0, 0}, rr}, {{r.min.x, r.max.y}, {0, 0}, l}};
  m.indices = {0, 1, 2, 0, 2, 3};
  p.mesh(m);
}

// The small cover overshoots the window by 12% of its longer side on each edge and is tinted to
// 0x73 / 255, about 45% brightness. With no address or no texture yet, the plain fill below it
// stays visible.
void backdrop(Ui& ui, app::App& app, const models::Track& track, Rect r) {
  const auto url = track.art(120);
  if (!url) return;
  if (TextureHandle t = widgets::cover_texture(ui, app, "tiny:" + *url))
    ui.painter().image(t->id, r.expand(0.12f * std::max(r.width(), r.height())), Rect({0, 0}, {1, 1}),
                       Color{0x73, 0x73, 0x73, 255});
}

}  // namespace

Color white(float a) {
  const std::uint8_t v = alpha8(a);
  return {v, v, v, v};
}
Color black(float a) { return {0, 0, 0, alpha8(a)}; }
// Starts fast and settles slowly: at t = 0.5 the result is already 1 - 0.5^4 = 0.9375.
float ease(float t) {
  const float u = 1 - std::clamp(t, 0.0f, 1.0f);
  return 1 - u * u * u * u;
}

// True when there is nothing to put in the lyrics column: no track, a failed fetch or empty
// lyrics. An unknown or loading answer counts as false, so the art moves to the middle only once
// the absence is certain.
bool solo(const app::App& app, const std::optional<models::Track>& track) {
  if (!track) return true;
  if (track->is_radio()) return false;
  auto it = app.lyrics.cache.find(track->id);
  if (it == app.lyrics.cache.end() || it->second.is_loading()) return false;
  if (it->second.is_failed()) return true;
  const models::Lyrics& l = *it->second.value();
  return l.synced.empty() && l.lyrics.empty();
}

void show(Context& ctx, app::App& app) {
  const bool want = app.chrome.fullscreen && app.prefs.fs_screen;
  // The command goes out only when the wish changes. This and the tap switch run before the early
  // return, so that leaving the view also restores the window and stops the tap.
  if (want != app.chrome.os_fullscreen) {
    app.chrome.os_fullscreen = want;
    ctx.send_viewport_cmd(ViewportCommand::fullscreen(want));
  }
  if (app.engine) app.engine->set_viz(app.chrome.fullscreen && app.prefs.fs_viz && !app.remote.devices.controlled_id);
  if (!app.chrome.fullscreen) return;
  const Rect r = ctx.screen_rect();
  ctx.area(Id::of("fullscreen"), r, [&](Ui& ui) {
    ui.set_spacing(0);
    // Registered before the view's own widgets, this catches clicks on empty places, while the
    // widgets added later take the pointer from it.
    ui.interact(r, Id::of("fs-back"), Sense::ClickAndDrag);
    view(ui, app, r);
  });
  if (ctx.input().key_pressed(Key::Escape)) app.chrome.fullscreen = false;
}

void artwork(Ui& ui, app::App& app, const std::optional<models::Track>& track, Rect r, std::uint8_t radius) {
  const Painter& p = ui.painter();
  // The pale plate goes first and remains as the cover's place when there is no track, address or
  // texture.
  p.rect_filled(r, radius, white(15.0f / 255));
  if (!track) return;
  const auto url = track->art(800);
  if (!url) return;
  TextureHandle t = widgets::cover_texture(ui, app, *url);
  if (!t) return;
  p.image_rounded(t->id, r, radius, widgets::square_crop(t->size()));
}

float Meta::artist_h() const { return artist ? artist->rect.height() : 0; }

float Meta::width() const {
  float w = artist ? artist->rect.width() : 0;
  for (const auto& g : title) w = std::max(w, g->rect.width());
  return w;
}

Meta Meta::lay(const Ui& ui, const std::optional<models::Track>& track, int max_rows, float sw, float max_width) {
  Meta m;
  // The size follows sw, one hundredth of the view's width: at 1,280 points it is 2.2 * 12.8 =
  // 28.16, with rows 33.8 high. The clamp holds it between 20 and 32.
  const float ts = std::clamp(2.2f * sw, 20.0f, 32.0f);
  m.title_font = kit::black(ts);
  m.title_lh = 1.2f * ts;
  const std::string title = track ? track->title : std::string();
  auto rows = css::wrap_lines(ui, title, m.title_font, max_width);
  // An empty title still gets one row, so the block keeps its height.
  if (rows.empty()) rows.emplace_back();
  const std::size_t keep = std::min<std::size_t>(rows.size(), static_cast<std::size_t>(std::max(max_rows, 1)));
  for (std::size_t i = 0; i < keep; ++i) {
    std::string row = rows[i];
    // Only a last row that hides further rows gets the ellipsis, placed right after the last word.
    if (i + 1 == keep && keep < rows.size()) {
      while (!row.empty() && row.back() == ' ') row.pop_back();
      row += "…";
    }
    // The galleys are laid out with a transparent colour, which lets paint choose the colour on
    // each draw and use one layout for both the shadow and the text.
    m.title.push_back(css::galley(ui, row, m.title_font, Color{0, 0, 0, 0}, 0, max_width));
  }
  m.artist_font = FontId::proportional(std::clamp(1.3f * sw, 15.0f, 20.0f));
  m.artist = css::galley(ui, track ? track->artist : std::string(), m.artist_font, Color{0, 0, 0, 0}, 0, max_width);
  return m;
}

void Meta::paint(Ui& ui, bool right_align, bool shadow, float x, float width, float y) const {
  const Painter& p = ui.painter();
  // Each row is aligned by its own width, so right-aligned rows end on one edge.
  auto at = [&](const GalleyPtr& g) { return right_align ? x + width - g->rect.width() : x; };
  for (std::size_t i = 0; i < title.size(); ++i) {
    const float top = y + static_cast<float>(i) * title_lh;
    const Vec2 pos = css::block_top(ui, title_font, *title[i], at(title[i]), top, title_lh);
    if (shadow) p.galley(pos + Vec2{1, 2}, title[i], black(140.0f / 255));
    p.galley(pos, title[i], white(1));
  }
  const float ay = y + title_h() + kArtistGap;
  p.galley(css::block_top(ui, artist_font, *artist, at(artist), ay, artist_h()), artist, white(0.7f));
}

void view(Ui& ui, app::App& app, Rect R) {
  Context ctx = ui.ctx();
  const Painter& p = ui.painter();
  const float x0 = R.min.x, y0 = R.min.y, x1 = R.max.x, y1 = R.max.y;
  const float w = R.width(), h = R.height(), sw = w / 100, sh = h / 100;
  const std::optional<models::Track> track = player::shown_track(app);
  // Asked on each frame for as long as the cache has no entry for the track.
  if (track && !track->is_radio() && !app.lyrics.cache.count(track->id)) app.fetch_lyrics(*track);

  const bool is_solo = solo(app, track);
  const bool swap = app.prefs.fs_swap && !is_solo;
  const bool compact = app.prefs.fs_compact && !is_solo;
  // Both values run from 0 to 1: s towards the centred art without lyrics, ws towards the swapped
  // columns. The geometry below blends by them, so a change glides instead of jumping.
  const float s = ease(ctx.animate_bool(Id::of("fs").with("solo"), is_solo, 0.38f));
  const float ws = ease(ctx.animate_bool(Id::of("fs").with("swap"), swap, 0.38f));

  p.rect_filled(R, 0, Color{0x08, 0x08, 0x0c, 255});
  if (track) backdrop(ui, app, *track, R);
  auto round255 = [](float a) { return std::round(std::clamp(a, 0.0f, 1.0f) * 255) / 255; };
  // The darker side lies under the lyrics: 0.25 left and 0.55 right, reversed when the columns are
  // swapped, and 0.35 on both sides when the art stands alone.
  shade(p, R, round255(lerp(0.25f + 0.3f * ws, 0.35f, s)), round255(lerp(0.55f - 0.3f * ws, 0.35f, s)));
  if (app.prefs.fs_viz && !app.remote.devices.controlled_id) spectrum(ui, app, p, R);

  const float lh = css::line_h(ui, FontId::proportional(12));
  if (!compact) {
    // Forgets the compact card's hover area, so a later return to compact mode does not test the
    // pointer against an old place.
    ctx.data_remove<Rect>(Id::of("fs-compact-side"));
    const Rect I({x0 + 6 * sw, y0 + 6 * sh}, {x1 - 6 * sw, y1 - 6 * sh});
    const float W = I.width(), ix0 = I.min.x, ix1 = I.max.x, iy0 = I.min.y, iy1 = I.max.y;
    // At 1,600 points wide, W is 1,408 and A is min(844.8, max(544, 280)) = 544.
    const float A = std::min(0.6f * W, std::max(34 * sw, 280.0f));
    if (s < 1) {
      const Rect col({lerp(ix0 + A + 6 * sw, ix0, ws), iy0}, {lerp(ix1, ix1 - A - 6 * sw, ws), iy1});
      lyrics(ui, app, track, col, sw, sh, 1 - s);
    }
    const Rect art({ix0 + ws * (W - A), iy0}, {ix0 + A + ws * (W - A), iy1});
    const float c0 = std::min(34 * sw, 52 * sh), mid = (ix0 + ix1) / 2;
    const Rect B = lerp(art, Rect({mid - c0 / 2, iy0}, {mid + c0 / 2, iy1}), s);
    const Meta meta = Meta::lay(ui, track, 2, sw, B.width());
    const float th = meta.title_h(), ah = meta.artist_h();
    // The height of all that stands below the cover: title, artist, progress bar, time labels and
    // controls with their gaps. It must match the offsets used in the drawing calls below, or the
    // column is no longer centred and may run out of its area.
    const float U = th + kArtistGap + ah + 18 + 18 + 5 + 10 + lh + 18 + 52;
    // The cover takes the height left over, but at least 120 points, and is never wider than its
    // column.
    const float c = std::min(B.width(), std::max(B.height() - U, 120.0f));
    const Vec2 tl = B.center() - Vec2{c / 2, (U + c) / 2};
    const Rect C(tl, tl + Vec2{c, c});
    p.shadow(C, kCoverRadius, Shadow{{0, 30}, 80, 0, black(153.0f / 255)});
    artwork(ui, app, track, C, kCoverRadius);

    const Rect hover = Rect({B.min.x, C.min.y}, {B.max.x, C.min.y + c + U}).intersect(ui.clip_rect());
    const auto pointer = ctx.input().pointer;
    const bool over = pointer && hover.contains(*pointer);
    // The overlay also stays up while nothing plays, wherever the pointer is.
    const float o = ctx.animate_bool(Id::of("fs").with("overlay"), over || !app.shown_snapshot().playing, 0.25f);
    overlay(ui, app, track, C, Overlay{o, 0.5f, 0.52f, kCoverRadius, is_solo});
    meta.paint(ui, false, false, B.min.x, B.width(), C.max.y + 18);
    const float py = C.max.y + 18 + th + kArtistGap + ah + 18;
    progress(ui, app, track, Rect({B.min.x, py}, {B.max.x, py + 5}), py + 15, 1);
    controls(ui, app, Rect({B.min.x, py + lh + 33}, {B.max.x, py + lh + 85}), {sw, sh}, 1, false);
  } else {
    lyrics(ui, app, track, Rect({x0 + 5 * sw, y0 + 5 * sh}, {x1 - 5 * sw, y1 - 5 * sh}), sw, sh, 1);
    const Id side_id = Id::of("fs-compact-side");
    bool hovered = false;
    // The card's size depends on the hover and the hover on the card's size, so the test uses the
    // area stored by the previous frame. The first frame has none and counts as not hovered.
    if (const auto prev = ctx.data_get<Rect>(side_id)) {
      const auto pointer = ctx.input().pointer;
      hovered = pointer && prev->intersect(ui.clip_rect()).contains(*pointer);
    }
    const float k = ease(ctx.animate_bool(Id::of("fs").with("compact"), hovered, 0.32f));
    const float T = std::min(52 * sw, 680.0f);
    // At 1,600 by 900 the card grows from 76 to min(480, 378) = 378 points, and the room left for
    // the text shrinks from 584 to 282.
    const float cs = lerp(76, std::min(30 * sw, 42 * sh), k);
    const float limit = std::max(T - cs - 20, 120.0f);
    const Meta meta = Meta::lay(ui, track, 1, sw, limit);
    const float left = app.prefs.fs_swap ? x1 - 4 * sw - 48 - cs : x0 + 4 * sw;
    const Rect C({left, y0 + 3 * sh}, {left + cs, y0 + 3 * sh + cs});
    const auto r = static_cast<std::uint8_t>(std::clamp<long>(std::lround(12 + 6 * k), 0, 255));
    artwork(ui, app, track, C, r);
    const float tw = meta.width(), th = meta.title_h(), ah = meta.artist_h();
    const float tx = app.prefs.fs_swap ? C.min.x - 20 - tw : C.max.x + 20;
    meta.paint(ui, app.prefs.fs_swap, true, tx, tw, C.center().y - (th + kArtistGap + ah) / 2);
    // Covers both the cover and the text, so moving from one to the other does not shrink the
    // card.
    ctx.data_set(side_id, Rect({std::min(C.min.x, tx), C.min.y}, {std::max(C.max.x, tx + tw), C.max.y}));
    // The controls fade in over the last 40% of the growth: k = 0.8 gives 0.5. Up to 0.6 they are
    // not called at all and so cannot be clicked.
    const float oc = std::clamp((k - 0.6f) / 0.4f, 0.0f, 1.0f);
    if (oc > 0) {
      overlay(ui, app, track, C, Overlay{oc, 0.42f, 0.40f, r, false});
      const Rect bar({C.min.x + 0.08f * cs, C.max.y - 31}, {C.min.x + 0.92f * cs, C.max.y - 26});
      p.rect_filled(bar, bar.height() / 2, black(std::min(0.45f * oc, 1.0f)));
      progress(ui, app, track, bar, C.max.y - 8 - lh, oc);
      controls(ui, app, Rect({C.min.x, C.max.y - 114}, {C.max.x, C.max.y - 28}), {sw, sh}, oc, true);
    }
  }

  if (css::button_at(ui, "fs-close", icon::compress, x1 - 40, y0 + 36, 18, white(0.7f), white(1),
                     "Quitter le plein écran (Échap)")
          .clicked)
    app.chrome.fullscreen = false;
}

}  // namespace ui::fullscreen
