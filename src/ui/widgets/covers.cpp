// Covers and cards: square crops, mood covers, gradients, cover tiles, playlist mosaics and
// the card of a shelf.
#include "ui/kit/color.hpp"
#include "ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "ui/fonts.hpp"
#include "ui/gui/probe.hpp"
#include "theme/palette.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"

namespace ui {

// The play disc a hovered card shows.
constexpr float kPlayDisc = 48;

namespace widgets {

// ---------------------------------------------------------------------------------------------
// Covers and cards

Rect centre_square(Vec2 t) {
  // The margin cut from each side is half of what the width has in excess, as a share of the
  // width. A 1280 by 720 image gives (1 - 0.5625) / 2 = 0.21875, so u runs from 0.21875 to
  // 0.78125. A size of zero passes both tests and gets the full rectangle, with no division.
  if (t.x > t.y && t.x > 0) {
    const float m = (1 - t.y / t.x) / 2;
    return Rect({m, 0}, {1 - m, 1});
  }
  if (t.y > t.x && t.y > 0) {
    const float m = (1 - t.x / t.y) / 2;
    return Rect({0, m}, {1, 1 - m});
  }
  return Rect({0, 0}, {1, 1});
}

// Only width is cropped, and only past a 5% tolerance: 104 by 100 is shown whole, 106 by 100 loses
// its sides, and a tall image keeps its full height.
Rect square_crop(Vec2 t) { return t.x > 1.05f * t.y ? centre_square(t) : Rect({0, 0}, {1, 1}); }

// The name ends at the first colon after the prefix, and anything later belongs to the icon key.
// "mood:focus:fa-brain" gives focus and fa-brain; "mood:focus" gives an empty icon, for which
// mood_glyph falls back to the music note.
std::optional<MoodCover> parse_mood(std::string_view cover) {
  if (!cover.starts_with("mood:")) return std::nullopt;
  std::string_view rest = cover.substr(5);
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return MoodCover{std::string(rest), {}};
  return MoodCover{std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

std::pair<Color, Color> mood_colors(std::string_view name) {
  if (name == "focus") return {Color::hex(0x1971C2), Color::hex(0x15AABF)};
  if (name == "soiree") return {Color::hex(0xAE3EC9), Color::hex(0xF06595)};
  if (name == "energie") return {Color::hex(0xE8590C), Color::hex(0xF03E3E)};
  if (name == "detente") return {Color::hex(0x2B8A3E), Color::hex(0x94D82D)};
  if (name == "melancolie") return {Color::hex(0x364FC7), Color::hex(0x5F3DC4)};
  // An unknown name still gets a gradient, in greys, so callers need no failure path.
  return {Color::hex(0x333333), Color::hex(0x555555)};
}

std::string mood_glyph(std::string_view key) {
  if (key == "fa-bolt") return icon::bolt;
  if (key == "fa-brain") return icon::brain;
  if (key == "fa-mug-hot") return icon::mug_hot;
  if (key == "fa-cloud-rain") return icon::cloud_rain;
  if (key == "fa-champagne-glasses") return icon::champagne_glasses;
  return icon::music;
}

TextureHandle cover_texture(const Ui& ui, const app::App& app, const std::string& key, float side) {
  // Asking the cache is what queues the download and keeps the texture from eviction. Without
  // a window there is no cache: only a texture already uploaded under the key shows.
  TextureHandle t = app.images ? app.images->get(key, side * ui.ctx().pixels_per_point()).value_or(nullptr)
                               : ui.ctx().texture(key);
  // A handle whose texture has no id yet counts as absent, so callers test for null alone before
  // they draw.
  return t && t->id ? t : nullptr;
}

TextureHandle cover_texture(const Ui& ui, const app::App& app, std::string_view key, float side) {
  return cover_texture(ui, app, std::string(key), side);
}

TextureHandle cover_texture(const Ui& ui, const app::App& app, std::string_view key, Rect r) {
  // The longer side is passed so that a texture kept at that size is not too small along either
  // edge.
  return cover_texture(ui, app, std::string(key), std::max(r.width(), r.height()));
}

// Vertex 0 is the centre and the outline follows it clockwise from the top-left. A rounded corner
// adds 9 vertices and a square one adds 1, so the mesh has between 5 and 37.
Mesh gradient_mesh(Rect r, Radius radius, Color from, Color to) {
  float half = std::min(r.width(), r.height()) / 2;
  // Radii are held to half the shorter side, so opposite arcs never cross. A radius of 255 on a
  // 100-point square becomes 50, which is a circle.
  auto rad = [&](std::uint8_t v) { return std::min(static_cast<float>(v), half); };
  struct Corner {
    float rr, cx, cy, a0;
    // The start angle is where the clockwise quarter turn begins, with y pointing down; `point` is
    // the bare corner, used when the radius is 0. The entries go nw, ne, se, sw, unlike Radius,
    // because the fan needs the corners in outline order.
    Vec2 point;
  } corners[4] = {
      {rad(radius.nw), r.min.x + rad(radius.nw), r.min.y + rad(radius.nw), std::numbers::pi_v<float>, r.min},
      {rad(radius.ne), r.max.x - rad(radius.ne), r.min.y + rad(radius.ne), -std::numbers::pi_v<float> / 2, {r.max.x, r.min.y}},
      {rad(radius.se), r.max.x - rad(radius.se), r.max.y - rad(radius.se), 0, r.max},
      {rad(radius.sw), r.min.x + rad(radius.sw), r.max.y - rad(radius.sw), std::numbers::pi_v<float> / 2, {r.min.x, r.max.y}},
  };
  Vec2 c = r.center();
  // The length of the rectangle's projection on the 45° diagonal, which turns a vertex's offset
  // into t. On a 100-point square it is 141.4, so the top-left corner gets -0.5 + 0.5 = 0 and the
  // bottom-right gets 1. The floor of 1 prevents a division by zero on an empty rectangle.
  float L = std::max((r.width() + r.height()) * 0.70710677f, 1.0f);
  auto colour = [&](Vec2 p, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    (void)p;
    return kit::mix(to, from, t);
  };
  Mesh m;
  m.vertices.push_back({c, {}, colour(c, 0.5f)});
  for (const auto& k : corners) {
    if (k.rr > 0) {
      // Eight steps of π/16 make the quarter turn. Both ends are included, since the next corner
      // starts with its own first point and the edge between them is a straight line.
      for (int i = 0; i <= 8; ++i) {
        float a = k.a0 + std::numbers::pi_v<float> / 16 * static_cast<float>(i);
        Vec2 p(k.cx + std::cos(a) * k.rr, k.cy + std::sin(a) * k.rr);
        m.vertices.push_back({p, {}, colour(p, ((p.x - c.x) + (p.y - c.y)) / std::numbers::sqrt2_v<float> / L + 0.5f)});
      }
    } else {
      Vec2 p = k.point;
      m.vertices.push_back({p, {}, colour(p, ((p.x - c.x) + (p.y - c.y)) / std::numbers::sqrt2_v<float> / L + 0.5f)});
    }
  }
  auto n = static_cast<std::uint32_t>(m.vertices.size() - 1);
  for (std::uint32_t i = 1; i <= n; ++i) {
    m.indices.push_back(0);
    m.indices.push_back(i);
    // The last triangle returns to vertex 1 to close the outline. Four square corners give 0-1-2,
    // 0-2-3, 0-3-4 and 0-4-1.
    m.indices.push_back(i == n ? 1 : i + 1);
  }
  return m;
}

void paint_gradient_rounded(Ui& ui, Rect r, Radius radius, Color from, Color to) {
  note_picture(ui, r);
  ui.painter().with_clip_rect(r).mesh(gradient_mesh(r, radius, from, to));
}

namespace {
void placeholder(Ui& ui, const theme::Palette& pal, Rect r, Radius radius) {
  note_picture(ui, r);
  ui.painter().rect_filled(r, radius.corners(), pal.surface);
  css::icon(ui, icon::music, pal.text_muted, r.center().x, r.center().y, 0.35f * r.width());
}

void textured(Ui& ui, const Texture& t, Rect r, Radius radius) {
  ui.painter().image_rounded(t.id, r, radius.corners(), square_crop(t.size()));
}

// With `big_rule`, a cover wider than 120 points gets a fixed 60-point glyph in the secondary text
// colour; otherwise the glyph is white at 35% of the width. A 180-point cover thus shows 60 with
// the rule and 63 without it.
void smart_cover(Ui& ui, const theme::Palette& pal, Rect r, Radius radius, bool big_rule) {
  paint_gradient_rounded(ui, r, radius, pal.primary, Color::hex(0x7B3FE4));
  bool big = big_rule && r.width() > 120;
  css::icon(ui, icon::wand_magic_sparkles, big ? pal.text_secondary : Color::rgb(255, 255, 255), r.center().x,
            r.center().y, big ? 60.0f : 0.35f * r.width());
}
}  // namespace

void paint_cover_radius(Ui& ui, const app::App& app, const std::optional<std::string>& cover,
                        Rect r, Radius radius) {
  paint_cover_radius(ui, app, cover ? &*cover : nullptr, r, radius);
}

// The made-up addresses "smart:" and "mood:" are settled before cover_texture is asked, because
// asking it requests the key as an image. A real address shows the placeholder until its texture
// is there, so the caller just paints again on later frames.
void paint_cover_radius(Ui& ui, const app::App& app, const std::string* cover, Rect r, Radius radius) {
  const auto& pal = app.appearance.palette;
  if (!cover) return placeholder(ui, pal, r, radius);
  if (*cover == "smart:") return smart_cover(ui, pal, r, radius, true);
  if (auto mood = parse_mood(*cover)) {
    auto [from, to] = mood_colors(mood->name);
    paint_gradient_rounded(ui, r, radius, from, to);
    Ui clipped = ui.child(r, "mood");
    css::icon(clipped, mood_glyph(mood->icon), Color::rgb(255, 255, 255), r.center().x, r.center().y, 34);
    return;
  }
  if (auto t = cover_texture(ui, app, *cover, r)) return textured(ui, *t, r, radius);
  placeholder(ui, pal, r, radius);
}

// Unlike paint_cover_radius, a tile without its texture is a flat surface with no music glyph.
void paint_cover_tile(Ui& ui, const app::App& app, std::string_view url, Rect r, Radius radius) {
  if (auto t = cover_texture(ui, app, url, r)) return textured(ui, *t, r, radius);
  note_picture(ui, r);
  ui.painter().rect_filled(r, radius.corners(), app.appearance.palette.surface);
}

// The playlist's own cover comes first, then the mosaic, then the placeholder. A mosaic of one to
// three addresses shows its first one over the whole square, and one of more than four uses the
// first four.
void paint_playlist_cover_corners(Ui& ui, const app::App& app, const std::optional<std::string>& cover,
                                  const std::vector<std::string>& mosaic, Rect r, Radius radius) {
  if (cover && *cover == "smart:") return smart_cover(ui, app.appearance.palette, r, radius, false);
  if (cover) return paint_cover_tile(ui, app, *cover, r, radius);
  if (mosaic.empty()) return placeholder(ui, app.appearance.palette, r, radius);
  if (mosaic.size() < 4) return paint_cover_tile(ui, app, mosaic[0], r, radius);
  Vec2 half = r.size() / 2;
  for (int i = 0; i < 4; ++i) {
    // Cells fill row by row: i = 2 is column 0, row 1, so on a 180-point cover it starts 90 points
    // below the top-left corner.
    int col = i % 2, row = i / 2;
    Rect cell = Rect::from_min_size(r.min + Vec2(half.x * col, half.y * row), half);
    Radius cr = col == 0 ? Radius(radius.nw, 0, radius.sw, 0) : Radius(0, radius.ne, 0, radius.se);
    paint_cover_tile(ui, app, mosaic[static_cast<std::size_t>(i)], cell, cr);
  }
}

Response cover(Ui& ui, const app::App& app, const std::optional<std::string>& c, bool round, float size) {
  auto [r, resp] = ui.allocate_exact_size({size, size}, Sense::Click);
  // 255 stands for a full circle, since gradient_mesh cuts it to half the side. Other covers take
  // 8 above 80 points and 4 up to there, passed through kit::corner.
  std::uint8_t radius = round ? 255 : kit::corner(size > 80 ? 8 : 4);
  paint_cover_radius(ui, app, c, r, Radius(radius));
  return resp;
}

// These sums repeat the layout of card_at, so the paddings and gaps of the two must change
// together. At width 180 with no hairline, the side is 148 and the height is 32 + 148 + 12 + 4 =
// 196, plus the title line and up to two subtitle lines.
float card_height(const Ui& ui, float width, std::string_view subtitle) {
  float pad = 16 + square_hairline(ui);
  float side = width - 2 * pad;
  FontId title(14, ui::bold()), sub = FontId::proportional(13);
  float hs = subtitle.empty() ? 0
                              : css::paragraph(const_cast<Ui&>(ui), sub, {255, 255, 255, 255}, subtitle, 2, 0,
                                               0, side, css::line_h(ui, sub), false);
  return 2 * pad + side + 12 + css::line_h(ui, title) + 4 + hs;
}

// Each card calls this once a frame. The first call of a frame moves the last tallest into
// `previous`, and later calls raise `tallest`. Cards of 240 and 260 return 240 and 260 on the
// first frame and ask for a repaint; on the next frame both return 260 and the repaints stop.
float card_row_height(Ui& ui, float own) {
  struct Record {
    std::uint64_t frame = 0;
    float tallest = 0, previous = 0;
  };
  Context cx = ui.ctx();
  Id id = ui.id().with("card-row-h");
  std::uint64_t f = cx.frame_nr();
  auto rec = cx.data_get<Record>(id);
  Record next;
  if (rec && rec->frame == f) next = {f, std::max(rec->tallest, own), rec->previous};
  else if (rec) next = {f, own, rec->tallest};
  else next = {f, own, 0};
  cx.data_set(id, next);
  if (next.tallest > next.previous) cx.request_repaint();
  // The card's own height is the floor, so its content fits even on the frame where the row grows.
  // A row that shrinks keeps its former height for one more frame.
  return std::max(own, next.previous);
}

CardResult card_cover(Ui& ui, const app::App& app, const std::optional<std::string>& c,
                      const std::vector<std::string>& mosaic, std::string_view title,
                      std::string_view subtitle, bool round, float width) {
  return card_at(ui, app, c, mosaic, title, subtitle, round, width,
                 card_row_height(ui, card_height(ui, width, subtitle)));
}

CardResult card_at(Ui& ui, const app::App& app, const std::optional<std::string>& c,
                   const std::vector<std::string>& mosaic, std::string_view title,
                   std::string_view subtitle, bool round, float width, float height) {
  const auto& pal = app.appearance.palette;
  float e = square_hairline(ui);
  float pad = 16 + e;
  float side = width - 2 * pad;
  CardResult res;
  auto [r, resp] = ui.allocate_exact_size({width, height}, Sense::Click);
  res.response = resp;
  // The space is already allocated at this point, so a card out of view keeps its place in the
  // layout and skips the painting; its response is returned with `play` false.
  if (!r.intersects(ui.clip_rect())) return res;
  // The test is whether the pointer is inside the card, not whether the card itself is hovered:
  // the play disc is a widget of its own on top, and the card must stay lit while the pointer is
  // on it.
  bool hovered = resp.contains_pointer;
  Color panel = pal.term ? (hovered ? pal.surface : pal.bg_elevated) : (hovered ? pal.surface_hover : pal.surface);
  ui.painter().rect_filled(r, kit::corner(kit::kCorner), panel);
  std::uint8_t cr = 4;
  if (pal.term) {
    css::border(ui, r, 0, hovered ? pal.accent_text : pal.border);
    cr = 0;
  }
  Rect cover_r = Rect::from_min_size(r.min + Vec2(pad, pad), {side, side});
  // A round card takes only the single cover and ignores the mosaic. Otherwise the mosaic is used
  // only when there is no cover and it has an address; with neither, paint_cover_radius draws the
  // placeholder.
  if (round) paint_cover_radius(ui, app, c, cover_r, Radius(kit::kCornerRound));
  else if (c || mosaic.empty()) paint_cover_radius(ui, app, c, cover_r, Radius(cr));
  else paint_playlist_cover_corners(ui, app, c, mosaic, cover_r, Radius(cr));
  if (hovered) {
    // The disc is placed from the card's bottom-right corner, so its centre moves down with the
    // row's height. Its right edge stays 40 - 24 = 16 points inside the border, level with the
    // cover's right edge.
    Vec2 centre(r.max.x - e - 40, r.max.y - e - 112);
    Rect disc = Rect::from_center_size(centre, {kPlayDisc, kPlayDisc});
    // The disc is sensed only while the card contains the pointer, and its id derives from the
    // card's so that each card has its own. Its click is reported in `play`, apart from the card's
    // response.
    Response play = ui.interact(disc, resp.id.with("play"), Sense::Click);
    float rad = kit::corner(kPlayDisc / 2);
    ui.painter().shadow(disc, rad, Shadow{{0, 8}, 32, 0, Color{0, 0, 0, 77}});
    ui.painter().rect_filled(disc, rad, pal.primary);
    css::icon(ui, icon::play, Color{0, 0, 0, 255}, centre.x, centre.y, 20);
    if (play.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    res.play = play.clicked;
  }
  FontId tf(14, ui::bold()), sf = FontId::proportional(13);
  // From here the offsets follow card_height: 12 points under the cover, one title line, 4 points,
  // then the subtitle.
  float ty = cover_r.max.y + 12;
  float lt = css::line_h(ui, tf);
  css::put(ui, tf, css::galley(ui, title, tf, pal.text, 0, side), pal.text, cover_r.min.x, ty, lt);
  if (!subtitle.empty())
    css::paragraph(ui, sf, pal.text_secondary, subtitle, 2, cover_r.min.x, ty + lt + 4, side,
                   css::line_h(ui, sf), true);
  if (hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return res;
}

}  // namespace widgets

std::vector<std::string> playlist_thumbs(const std::vector<models::Track>& tracks, std::uint32_t size) {
  std::vector<std::string> out;
  for (const auto& t : tracks) {
    if (out.size() == 4) break;
    auto c = t.art(size);
    // Tracks without art are passed over, and so are repeated addresses, as the tracks of one
    // album often share a cover. Order is kept: art A, A, B gives A and B, which is fewer than
    // four, so the playlist cover shows A alone.
    if (c && std::find(out.begin(), out.end(), *c) == out.end()) out.push_back(*c);
  }
  return out;
}

}  // namespace ui
