// The home page's announcement of a ready yearly recap: one wide card with a fanned stack of
// covers, a kicker, the title, the listening minutes, a call to action and a close button that
// hides the banner for that year for good (kept in the local preferences).
#include <cmath>

#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/home.hpp"
#include "ui/kit/type.hpp"
#include "ui/shop.hpp"
#include "ui/widgets.hpp"

namespace ui::home {

using kit::black;
using kit::plain;

namespace {

// Measures the recap card, then paints it from back to front. recap_banner_layout picks the title
// size, wraps the title and decides whether the pill drops under the text and whether the covers
// stay; recap_banner asks it for the available width, reserves the height it returns and draws
// from the same numbers. Both walk through the same line heights and gaps, so a change to one
// needs the same change in the other, or the text no longer sits centred. Clicks are handed to the
// app at the end.
constexpr float kDeg = std::numbers::pi_v<float> / 180;
// The text column keeps clear of the close button (30 points, 10 in from the right edge).
constexpr float kCloseRoom = 48;
// Narrower than this beside the covers, the text column takes the covers' room.
constexpr float kMinColumn = 240;
// Between the body and a pill placed under it.
constexpr float kPillGap = 14;

std::string title_text(std::int64_t year) {
  return applog::fill("Ton année {} en musique est prête", {std::to_string(year)});
}
std::string body_text(std::int64_t total_minutes) {
  return applog::fill("{} minutes, tes artistes, tes ères, ton aura. En 3D, avec le son.",
                      {group_thousands(total_minutes)});
}

void cover(Ui& ui, const app::App& app, const theme::Palette& pal, const std::string& url, Rect sq,
           float angle) {
  // The shadow is that of the upright square, 10 points lower, not of the tilted outline.
  ui.painter().shadow(sq.translate({0, 10}), CornerRadius(kit::kCornerCard), Shadow{{0, 0}, 52, 0, Color{0, 0, 0, 115}});
  // Each outline point is a pair: `first` is the place in the upright square, used to look up the
  // texture, and `second` the tilted place that is painted. That is what makes the picture turn
  // with its frame.
  const auto outline = pages::rotated_round_rect(sq, angle);
  const TextureHandle tex = widgets::cover_texture(ui, app, models::absolute_url(url), sq);
  if (!tex) {
    std::vector<Vec2> pts;
    for (const auto& p : outline) pts.push_back(p.second);
    ui.painter().convex_polygon(pts, pal.surface);
    return;
  }
  // A tall cover is cropped too, never squeezed into the square.
  const Rect uv = widgets::centre_square(tex->size());
  // Maps a point of the upright square linearly into the cropped part of the texture: the left
  // edge gives uv.min.x, the centre the middle of the crop.
  auto uv_of = [&](Vec2 p) {
    return Vec2(uv.min.x + (p.x - sq.min.x) / sq.width() * uv.width(),
                uv.min.y + (p.y - sq.min.y) / sq.height() * uv.height());
  };
  Mesh m;
  m.texture = tex->id;
  const Vec2 c = sq.center();
  m.vertices.push_back({c, uv_of(c), Color{255, 255, 255, 255}});
  for (const auto& p : outline) m.vertices.push_back({p.second, uv_of(p.first), Color{255, 255, 255, 255}});
  const auto n = static_cast<std::uint32_t>(outline.size());
  // A fan around vertex 0, the centre. The modulo closes it: with 4 outline points the last
  // triangle is {0, 4, 1}.
  for (std::uint32_t k = 0; k < n; ++k) m.indices.insert(m.indices.end(), {0, 1 + k, 1 + (k + 1) % n});
  ui.painter().mesh(m);
}

}  // namespace

RecapBannerLayout recap_banner_layout(const Ui& ui, float width, float window_width, std::int64_t year,
                                      std::int64_t total_minutes) {
  RecapBannerLayout l;
  l.title_size = std::clamp(0.024f * window_width, 20.0f, 28.0f);
  const FontId cta = black(14);
  const float label_w = css::width(ui, "Voir mon récap", cta);
  // 36 is 18 points of room at each end, 8 the gap between label and arrow, 24 is 12 above and
  // below. The painting code repeats the 18, so the two change together.
  l.pill = {label_w + 8 + css::icon_w(ui, icon::arrow_right, 14) + 36, std::max(css::line_h(ui, cta), 17.0f) + 24};
  const FontId tf = black(l.title_size);
  const std::string title = title_text(year);
  const float title_w = css::galley(ui, title, tf, Color{}, -0.03f * l.title_size, INFINITY)->rect.width();
  // Room left with the pill beside the text: 27 of margin, 170 of covers (three steps of 26 plus a
  // 92-point cover), 22 on either side of the text, the pill, 27 of margin. A width of 1000 and a
  // 200-point pill leave 532.
  l.text_w = std::max(width - 27 - 170 - 22 - 22 - l.pill.x - 27, 80.0f);
  // The pill moves below as soon as the title would not fit on one line beside it; the text then
  // needs to clear only the close button.
  if (l.text_w < title_w) {
    l.pill_below = true;
    l.text_w = width - l.text_x - kCloseRoom;
    if (l.text_w < kMinColumn) {
      l.covers = false;
      l.text_x = 27;
    }
    // Worked out again because text_x may just have moved to 27: a width of 300 then gives 300 -
    // 27 - 48 = 225. The floor of 80 keeps the wrapping width positive in a very narrow window.
    l.text_w = std::max(width - l.text_x - kCloseRoom, 80.0f);
  }
  // One line when it fits with its tightened spacing; the wrapper measures without it.
  l.title_lines = title_w <= l.text_w ? std::vector<std::string>{title} : css::wrap_lines(ui, title, tf, l.text_w);
  const float kicker = css::line_h(ui, kit::mono_bold(11.5f));
  const float title_h = 1.05f * l.title_size * static_cast<float>(l.title_lines.size());
  Ui& u = const_cast<Ui&>(ui);  // measuring only
  const float blh = css::line_h(ui, plain(14));
  const float body_h = css::paragraph(u, plain(14), Color{}, body_text(total_minutes), 8, 0, 0, l.text_w, blh, false);
  l.text_h = kicker + 4 + title_h + 4 + body_h + (l.pill_below ? kPillGap + l.pill.y : 0);
  // The tallest of text, covers and pill, with 21 points above and below: if the 92-point covers
  // win, the card is 134 high.
  l.height = std::max({l.text_h, l.covers ? 92.0f : 0.0f, l.pill.y}) + 42;
  return l;
}

void recap_banner(Ui& ui, app::App& app, const std::vector<std::string>& covers, std::int64_t year,
                  std::int64_t total_minutes) {
  const theme::Palette& pal = app.appearance.palette;
  const float width = ui.available_width();
  const RecapBannerLayout l = recap_banner_layout(ui, width, ui.ctx().screen_rect().width(), year, total_minutes);
  const auto [r0, resp] = ui.allocate_exact_size({width, l.height}, Sense::Click);
  ui.add_space(28);
  const bool hover = resp.hovered;
  // Only the drawing rises by 2 points under the pointer; the allocated rectangle that senses the
  // hover stays at r0.
  const Rect r = hover ? r0.translate({0, -2}) : r0;
  const float rad = kit::corner(std::min(kit::kCornerCard, std::min(r.width(), r.height()) / 2));
  ui.painter().shadow(r.translate({0, hover ? 18.0f : 12.0f}), CornerRadius(rad),
                      Shadow{{0, 0}, hover ? 88.0f : 64.0f, 0, Color{0, 0, 0, static_cast<std::uint8_t>(hover ? 61 : 45)}});
  ui.painter().rect_filled(r, CornerRadius(rad), pal.bg_elevated);
  ui.painter().rect_stroke(r, CornerRadius(rad), Stroke{1, hover ? kit::mix(pal.primary, pal.border, 0.45f) : pal.border},
                           StrokeKind::Inside);
  const float sr = kit::corner(kit::kCornerCard - 1);
  ui.painter().rect_filled(Rect({r.min.x + 1, r.min.y + 1}, {r.min.x + 5, r.max.y - 1}), CornerRadius(sr, 0, sr, 0),
                           pal.primary);
  const float cy = r.center().y;
  const std::size_t n = l.covers ? std::min<std::size_t>(covers.size(), 4) : 0;
  // Painted from the last to the first, so the first cover ends on top. The test comes before the
  // decrement, so n = 0 paints nothing and the unsigned index never wraps within the body.
  for (std::size_t k = n; k-- > 0;) {
    const float i = static_cast<float>(k);
    const Rect sq({r.min.x + 27 + 26 * i, cy - 46}, {r.min.x + 27 + 26 * i + 92, cy + 46});
    // The tilts are -7.5, -2.5, 2.5 and 7.5 degrees for the four places; with fewer covers the
    // ones present keep theirs.
    cover(ui, app, pal, covers[k], sq, (i - 1.5f) * 5 * kDeg);
  }

  const float tx = r.min.x + l.text_x;
  float y = cy - l.text_h / 2;
  const FontId kf = kit::mono_bold(11.5f);
  GalleyPtr kicker = css::galley(ui, textutil::upper("Récap " + std::to_string(year)), kf, pal.accent_text, 2.07f, l.text_w);
  css::put(ui, kf, kicker, pal.accent_text, tx, y, css::line_h(ui, kf));
  y += css::line_h(ui, kf) + 4;
  const FontId tf = black(l.title_size);
  for (const std::string& line : l.title_lines) {
    css::put(ui, tf, css::galley(ui, line, tf, pal.text, -0.03f * l.title_size, l.text_w), pal.text, tx, y,
             1.05f * l.title_size);
    y += 1.05f * l.title_size;
  }
  y += 4;
  const float blh = css::line_h(ui, plain(14));
  y += css::paragraph(ui, plain(14), pal.text_secondary, body_text(total_minutes), 8, tx, y, l.text_w, blh, true);

  // The pill senses nothing itself: a click on it counts as a click on the card.
  const Rect pill = l.pill_below ? Rect::from_min_size({tx, y + kPillGap}, l.pill)
                                 : Rect::from_min_size({r.max.x - 27 - l.pill.x, cy - l.pill.y / 2}, l.pill);
  const float py = pill.center().y;
  // The pill stays round in the square look too: only the card, its shadow and its strip square off.
  ui.painter().rect_filled(pill, CornerRadius(pill.height() / 2), pal.primary);
  css::text_mid(ui, black(14), Color::hex(0x000000), "Voir mon récap", pill.min.x + 18, py, INFINITY);
  css::icon(ui, icon::arrow_right, Color::hex(0x000000), pill.max.x - 18 - css::icon_w(ui, icon::arrow_right, 14) / 2, py, 14);

  const Vec2 cc{r.max.x - 25, r.min.y + 25};
  const Response close = ui.interact(Rect::from_center_size(cc, {30, 30}), ui.make_id("close"), Sense::Click);
  ui.tooltip(close, "Masquer l'annonce du récap");
  ui.painter().circle_filled(cc, 15, close.hovered ? pal.surface_hover : pal.surface);
  css::icon(ui, icon::xmark, close.hovered ? pal.text : pal.text_secondary, cc.x, cc.y, 13);

  if (hover || close.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  // The close button lies on the card, so it is tested first: a click on it must hide the banner
  // and not open the recap as well.
  if (close.clicked) {
    app.hide_recap_banner(year);
  } else if (resp.clicked) {
    app.open_recap(year);
  }
}

}  // namespace ui::home
