// The recap story's own painters: the drifting slide background with its two glows, the large
// floating cover (or a turning record labelled with it), cover thumbnails, the day-by-day
// calendar and the two pill buttons. They take the slide's colours and its clocks and keep
// nothing between frames.
#include <cmath>
#include <numbers>

#include "ui/recap/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::recap {
namespace {

// Paints the recap slides and measures what has to be placed before it is drawn. Functions such as
// hero_place, label_span, heat_cells and button_size compute geometry without painting, and the
// painters then draw from their results, so layout and drawing use the same numbers. Motion comes
// from the arguments alone: age drives the entrance through ease, and clock drives the endless
// drifting, bobbing and turning. Paint order matters throughout, since later shapes cover earlier
// ones.
constexpr float kTau = 2 * std::numbers::pi_v<float>;

Color black(float alpha) {
  return {0, 0, 0, static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f))};
}
// Colours here are premultiplied, so white at a given alpha carries that alpha in its colour
// channels too. Leaving them at 255 would make a faint white glare.
Color white(float alpha) {
  const auto a = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
  return {a, a, a, a};
}

}  // namespace

// A fan of 48 triangles: vertex 0 is the centre and 1 to 48 the rim. Only the centre has colour,
// so interpolation towards the transparent rim produces the soft falloff.
Mesh glow_mesh(Color c, Vec2 centre, float radius) {
  Mesh m;
  m.vertices.reserve(49);
  m.indices.reserve(48 * 3);
  m.vertices.push_back({centre, {}, c});
  for (int k = 0; k < 48; ++k) {
    const float a = kTau * static_cast<float>(k) / 48;
    m.vertices.push_back({centre + Vec2(std::cos(a), std::sin(a)) * radius, {}, Color::transparent()});
  }
  for (std::uint32_t k = 1; k < 48; ++k) m.indices.insert(m.indices.end(), {0, k, k + 1});
  // Closes the circle from the last rim vertex back to the first; the loop above stops at the pair
  // 47, 48.
  m.indices.insert(m.indices.end(), {0, 48, 1});
  return m;
}

void glow(const Painter& p, Color c, Vec2 centre, float radius) { p.mesh(glow_mesh(c, centre, radius)); }

// Layers from back to front: flat colour, enlarged cover, a 72 % veil of the background colour,
// two glows, then the shade. Without a cover or its texture the slide keeps the flat colour under
// the glows.
void backdrop(const Ui& ui, const app::App& app, const SlideTones& tones, Rect r, std::string_view cover,
              float clock) {
  const Painter p = ui.painter().with_clip_rect(r);
  p.rect_filled(r, 0, tones.bg);
  if (!cover.empty()) {
    if (TextureHandle t = widgets::cover_texture(ui, app, "tiny:" + cover_url(cover))) {
      // The image is 1.35 times the slide, which leaves 17.5 % spare on each side to hide the
      // drift of up to 40 points across and 30 down. On a slide 400 wide that is 70 points.
      const Vec2 drift{40 * std::sin(0.11f * clock), 30 * std::cos(0.07f * clock)};
      p.image(t->id, Rect::from_center_size(r.center() + drift, r.size() * 1.35f), Rect({0.2f, 0.2f}, {0.8f, 0.8f}));
      p.rect_filled(r, 0, kit::fade(tones.bg, 0.72f));
    }
  }
  const float x0 = r.min.x, y0 = r.min.y, w = r.width(), h = r.height();
  glow(p, kit::fade(tones.primary, 0.2f),
       {x0 + w * (0.22f + 0.05f * std::sin(0.21f * clock)), y0 + h * (0.30f + 0.06f * std::cos(0.17f * clock))},
       0.45f * w);
  glow(p, kit::fade(tones.second, 0.16f),
       {x0 + w * (0.80f + 0.05f * std::cos(0.13f * clock)), y0 + h * (0.75f + 0.05f * std::sin(0.19f * clock))},
       0.40f * w);
  // Darkens only the lower half, from nothing at mid-height to black at alpha 110 along the bottom
  // edge.
  Mesh shade;
  const float mid = r.center().y;
  shade.vertices = {{{r.min.x, mid}, {}, Color::transparent()},
                    {{r.max.x, mid}, {}, Color::transparent()},
                    {{r.max.x, r.max.y}, {}, black(110)},
                    {{r.min.x, r.max.y}, {}, black(110)}};
  shade.indices = {0, 1, 2, 0, 2, 3};
  p.mesh(shade);
}

// The entrance runs from 0.05 s to 0.75 s: the square grows from 92 % to 100 % of the box's
// shorter side and rises 40 points, on top of an endless bob of 6. At 0.4 s ease gives 0.875, so
// the square is at 99 % and still 5 points low.
HeroPlace hero_place(Rect box, float age, float clock) {
  const float e = ease((age - 0.05f) / 0.7f);
  const float side = std::min(box.width(), box.height()) * (0.92f + 0.08f * e);
  const Vec2 centre = box.center() + Vec2(0, 6 * std::sin(1.1f * clock) + 40 * (1 - e));
  return {Rect::from_center_size(centre, {side, side}), e};
}

// Start and width, in texture coordinates, of the centred square of a wide image. For 1280 by 720
// that is 0.21875 and 0.5625. Square, tall and zero-sized textures use the full width, which also
// avoids dividing by zero.
std::pair<float, float> label_span(Vec2 ts) {
  if (ts.x > ts.y && ts.x > 0) return {(1 - ts.y / ts.x) / 2, ts.y / ts.x};
  return {0, 1};
}

void hero_art(Ui& ui, const app::App& app, std::string_view cover, Rect box, bool vinyl, float age, float clock) {
  const HeroPlace place = hero_place(box, age, clock);
  const Rect sq = place.square;
  const float e = place.e, R = sq.width() / 2;
  const Vec2 c = sq.center();
  const Painter p = ui.painter();
  const TextureHandle tex = widgets::cover_texture(ui, app, cover_url(cover));
  if (vinyl) {
    p.shadow(sq.translate({0, 24}), std::round(std::min(R, kit::kCornerRound)), Shadow{{}, 120, 0, black(150 * e)});
    p.circle_filled(c, R, kit::fade(Color::rgb(14, 14, 14), e));
    // Grooves run from 0.46 R to 0.94 R, so the innermost lies just outside the label, whose
    // radius is 0.44 R.
    for (int k = 0; k < 13; ++k)
      p.circle_stroke(c, R * (0.46f + 0.04f * static_cast<float>(k)), Stroke{1, white(10 * e)});
    if (tex) {
      const auto [u0, uw] = label_span(tex->size());
      const float a = 0.6f * clock;
      const Color tint = kit::fade(white(255), e);
      Mesh m;
      m.texture = tex->id;
      m.vertices.push_back({c, {u0 + uw / 2, 0.5f}, tint});
      // The rotation is added to the position but not to the texture coordinate, so the picture
      // turns with the record. One turn takes about 10.5 s.
      for (int k = 0; k < 64; ++k) {
        const float th = kTau * static_cast<float>(k) / 64;
        m.vertices.push_back({c + Vec2(std::cos(a + th), std::sin(a + th)) * (0.44f * R),
                              {u0 + uw * (0.5f + 0.5f * std::cos(th)), 0.5f + 0.5f * std::sin(th)},
                              tint});
      }
      for (std::uint32_t k = 1; k < 64; ++k) m.indices.insert(m.indices.end(), {0, k, k + 1});
      m.indices.insert(m.indices.end(), {0, 64, 1});
      p.mesh(m);
    }
    // Drawn after the label, which would otherwise cover the hole.
    p.circle_filled(c, 0.04f * R, Color::rgb(10, 10, 10));
    return;
  }
  p.shadow(sq.translate({0, 28}), std::round(std::min(R, kArtRadius)), Shadow{{}, 128, 0, black(160 * e)});
  if (!tex) {
    p.rect_filled(sq, kArtRadius, white(20));
    return;
  }
  const Vec2 ts = tex->size();
  Rect uv({0, 0}, {1, 1});
  // Images up to 5 % wider than tall are shown whole; wider ones are cropped to their middle
  // square.
  if (ts.x > 1.05f * ts.y) {
    const float u = (1 - ts.y / ts.x) / 2;
    uv = Rect({u, 0}, {1 - u, 1});
  }
  p.image_rounded(tex->id, sq, kArtRadius, uv, kit::fade(white(255), e));
}

// An empty cover still takes its size by size space, so whatever follows keeps its position.
void art(Ui& ui, const app::App& app, std::string_view cover, bool circular, float size) {
  if (!cover.empty()) {
    widgets::cover(ui, app, cover_url(cover), circular, size);
    return;
  }
  const Rect r = ui.allocate_space({size, size});
  ui.painter().rect_filled(r, kit::kCornerCard, white(20));
}

// Each column holds seven days, filled downwards, with cells 9 points wide on an 11 point step:
// index 9 lands in column 1, row 2, at (11, 22). Entries that are not numbers get no cell.
std::vector<HeatCell> heat_cells(Vec2 origin, const SlideTones& tones, const api::Json& doc) {
  std::vector<double> values;
  const api::Json& days = at(doc, "byDay");
  if (days.is_array())
    for (const auto& v : days)
      if (v.is_number()) values.push_back(v.get<double>());
  // Starting at 1 keeps the division below valid when every day is zero.
  double max = 1;
  for (double v : values) max = std::max(max, v);
  const Color empty = kit::fade(tones.text, 0.07f), low = kit::fade(tones.text, 0.2f);
  std::vector<HeatCell> cells;
  cells.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Vec2 at{origin.x + 11 * static_cast<float>(i / 7), origin.y + 11 * static_cast<float>(i % 7)};
    Color c = empty;
    if (values[i] > 0) {
      // The square root lifts quiet days: a quarter of the maximum already gets half of the
      // primary colour.
      c = kit::mix(tones.primary, low, static_cast<float>(std::sqrt(values[i] / max)));
      // The mix with the translucent low tone would otherwise leave the cell see-through.
      c.a = 255;
    }
    cells.push_back({Rect::from_min_size(at, {9, 9}), c});
  }
  return cells;
}

void heatmap(Ui& ui, const SlideTones& tones, const api::Json& doc) {
  // Cells are computed from the origin and moved once the space is known. A year of 365 values
  // needs 53 columns, hence 583 by 77 points.
  const auto cells = heat_cells({0, 0}, tones, doc);
  if (cells.empty()) return;
  const float columns = std::ceil(static_cast<float>(cells.size()) / 7);
  const Rect r = ui.allocate_space({columns * 11, 77});
  for (const HeatCell& c : cells) ui.painter().rect_filled(c.rect.translate(r.min), kDayRadius, c.color);
}

namespace {
FontId button_font(bool big) { return big ? kit::black(17) : bold(16); }
}  // namespace

// Must use the same font as button_at, which centres the label in a rectangle of this size. The
// colour passed here does not affect the measurement.
Vec2 button_size(const Ui& ui, std::string_view label, bool big) {
  const FontId f = button_font(big);
  GalleyPtr g = ui.ctx().layout_no_wrap(std::string(label), f, Color::rgb(0, 0, 0));
  return {g->rect.width() + (big ? 56.0f : 44.0f), std::max(g->rect.height(), css::line_h(ui, f)) + (big ? 28.0f : 26.0f)};
}

Response button_at(Ui& ui, const SlideTones& tones, std::string_view label, bool big, Rect r) {
  // The id comes from the label alone, so buttons shown together need different labels.
  // Interaction precedes painting because the fill depends on the hover state.
  const Response resp = ui.interact(r, Id::of("recap-button").with(label), Sense::Click);
  const FontId f = button_font(big);
  const Color text = big ? Color::rgb(0, 0, 0) : tones.text;
  if (big) {
    // Hovered, the fill goes 15 % of the way to white.
    const Color fill = resp.hovered ? kit::mix(white(255), tones.primary, 0.15f) : tones.primary;
    ui.painter().rect_filled(r, kit::kCornerRound, fill);
  } else {
    ui.painter().rect(r, kit::kCornerRound, kit::fade(tones.text, resp.hovered ? 0.15f : 0.05f), Stroke{1, kit::fade(tones.text, 0.4f)},
                      StrokeKind::Inside);
  }
  GalleyPtr g = ui.ctx().layout_no_wrap(std::string(label), f, text);
  css::put(ui, f, g, text, r.center().x - g->rect.width() / 2, r.min.y, r.height());
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

Response big_button(Ui& ui, const SlideTones& tones, std::string_view label) {
  const Rect r = ui.allocate_space(button_size(ui, label, true));
  return button_at(ui, tones, label, true, r);
}

Response ghost_button(Ui& ui, const SlideTones& tones, std::string_view label) {
  const Rect r = ui.allocate_space(button_size(ui, label, false));
  return button_at(ui, tones, label, false, r);
}

}  // namespace ui::recap
