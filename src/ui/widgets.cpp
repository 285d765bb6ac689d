/*
 * Draws the interface's widgets in immediate mode: a call takes its space, senses the pointer,
 * paints and reports the outcome within one frame. Small controls and cover painting come first,
 * cards are built on them, and shelves lay cards out side by side. A cover is named by a string,
 * which is either a "smart:" or "mood:" marker or a key for the picture cache. Little survives
 * between frames here: card row and shelf heights are kept in the context's data under ids, and a
 * repaint is requested when a new measurement makes the last layout too small. Results go back as
 * responses, a row action or a chosen index, while menu entries and links mostly act on the app
 * directly.
 */
#include "ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app.hpp"
#include "applog.hpp"
#include "platform.hpp"
#include "textutil.hpp"
#include "theme/fonts.hpp"
#include "theme/spec.hpp"

namespace ui {

// Puts a narrow no-break space wherever the number of digits still to come is a multiple of three.
// For 1234567 that happens at index 1 (six left) and index 4 (three left), giving 1 234 567; the
// sign is added apart and never counted as a digit.
std::string group_thousands(std::int64_t n) {
  // The negation is done in unsigned arithmetic because the smallest int64 has no positive
  // counterpart: 0 - 2^63 wraps to 9223372036854775808, which is its correct magnitude.
  std::uint64_t mag = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits = std::to_string(mag);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u202F";
    out += digits[i];
  }
  return out;
}

namespace widgets {
namespace {
constexpr Color kWhite{255, 255, 255, 255};

// A vertical layout centred horizontally: the item of this size at the cursor.
Rect centred(Ui& ui, Vec2 size) {
  Align a = ui.align();
  ui.set_align(Align::Center);
  Rect r = ui.allocate_exact_size(size, Sense::Hover).first;
  // The caller's alignment comes back at once, so only this one item is centred and whatever
  // follows keeps its layout.
  ui.set_align(a);
  return r;
}

// Shared pointer handling for both sliders. The value is filled in only while a drag or click has
// a pointer position, and released is set separately, so a caller must accept a release that
// carries no value.
SliderResult slide(Ui& ui, Rect r, Id id) {
  SliderResult res;
  res.response = ui.interact(r, id, Sense::ClickAndDrag);
  const Response& resp = res.response;
  auto ptr = ui.ctx().input().pointer;
  if ((resp.dragged || resp.clicked) && ptr)
    res.value = slider_fraction(ptr->x, r.min.x, r.width());
  res.released = resp.drag_stopped || resp.clicked;
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return res;
}
}  // namespace

std::string fr_num(std::int64_t n) { return group_thousands(n); }

// Zero unless SQUARE is set, so measuring and painting code can add it to insets without a test.
// Both sides have to add it, or sizes and contents drift apart.
float square_hairline(const Ui& ui) { return theme::spec::SQUARE ? css::hairline(ui) : 0.0f; }

void empty_state(Ui& ui, const app::App& app, std::string_view text) {
  ui.add_space(40);
  FontId f = FontId::proportional(15);
  float lh = css::line_h(ui, f);
  Rect r = centred(ui, {css::width(ui, text, f), lh});
  css::put(ui, f, css::galley(ui, text, f, app.palette.text_secondary, 0, INFINITY),
           app.palette.text_secondary, r.min.x, r.min.y, lh);
}

void spinner(Ui& ui) {
  ui.add_space(30);
  Rect r = centred(ui, {28, 28});
  ui.spinner(r, ui.ctx().style().visuals.text_color());
}

Response section_title(Ui& ui, const app::App& app, std::string_view text) {
  const auto& pal = app.palette;
  ui.add_space(16);
  Response resp;
  if (pal.term) {
    FontId f(14, theme::bold());
    auto g = css::galley(ui, textutil::upper(text), f, pal.text, 2, INFINITY);
    float lh = css::line_h(ui, f);
    auto [r, rr] = ui.allocate_exact_size({g->rect.width(), lh}, Sense::Hover);
    css::put(ui, f, g, pal.text, r.min.x, r.min.y, lh);
    resp = rr;
    ui.add_space(8);
    // The half unit puts the centre of a one-unit stroke in the middle of its row instead of on
    // the edge between two. The 17 added afterwards clears the line and leaves 16 below it.
    float y = ui.cursor().y + 0.5f;
    ui.painter().line_segment({ui.max_rect().min.x, y}, {ui.max_rect().max.x, y}, Stroke{1, pal.border});
    ui.add_space(17);
  } else {
    FontId f(24, theme::bold());
    auto g = css::galley(ui, text, f, pal.text, 0, INFINITY);
    float lh = css::line_h(ui, f);
    auto [r, rr] = ui.allocate_exact_size({g->rect.width(), lh}, Sense::Hover);
    css::put(ui, f, g, pal.text, r.min.x, r.min.y, lh);
    resp = rr;
    ui.add_space(16);
  }
  return resp;
}

// Scales each channel, alpha included, by 2.2 and rounds: 50 becomes 110, while 120 would be 264
// and stops at 255. The limit is applied before the cast because a double outside the range of
// uint8 has no defined conversion.
Color brighten(Color c) {
  auto b = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255.0, std::trunc(v * 2.2 + 0.5)));
  };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

Response icon_button(Ui& ui, std::string_view glyph, Color color, std::string_view tooltip, float size) {
  auto [r, resp] = ui.allocate_exact_size({32, 32}, Sense::Click);
  bool h = resp.hovered;
  // On hover the glyph grows by 5 % inside a fixed 32 by 32 area, so neighbouring widgets do not
  // move.
  css::icon(ui, glyph, h ? brighten(color) : color, r.center().x, r.center().y, h ? size * 1.05f : size);
  if (h) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  ui.tooltip(resp, tooltip);
  return resp;
}

namespace {
Response pill_button(Ui& ui, const app::App& app, const css::Btn& b) {
  auto [r, resp] = ui.allocate_exact_size(b.measure(ui), Sense::Hover);
  Response painted = b.paint(ui, app.palette, r);
  // The painted button senses the pointer on its own, so hover counts when either response reports
  // it.
  resp.hovered = resp.hovered || painted.hovered;
  return resp;  // the allocation's response: hover only, never a click
}
}  // namespace

// The big flag chooses two things together: the wider side padding and the primary instead of the
// secondary look.
Response pill(Ui& ui, const app::App& app, std::string_view label, bool big) {
  css::Btn b;
  b.label = std::string(label);
  b.pad = {big ? 32.0f : 24.0f, 10};
  b.size = 14;
  b.secondary = !big;
  return pill_button(ui, app, b);
}

Response pill_icon(Ui& ui, const app::App& app, std::string_view icon, std::string_view label, bool active) {
  css::Btn b;
  b.icon = std::string(icon);
  b.label = std::string(label);
  b.pad = {14, 6};
  b.size = 12;
  b.secondary = !active;
  return pill_button(ui, app, b);
}

// Gives the size a caller should reserve for chip_at: 14 at each side and 6 above and below, plus
// the hairline. A text 40 wide without hairline needs 68. The font must stay the one chip_at draws
// with, or the text no longer fits its padding.
Vec2 chip_size(const Ui& ui, std::string_view text) {
  FontId f = FontId::named(13, "medium");
  float e = square_hairline(ui);
  return {css::width(ui, text, f) + 2 * (14 + e), css::line_h(ui, f) + 2 * (6 + e)};
}

Response chip_at(Ui& ui, const theme::Palette& pal, Rect rect, std::string_view text, bool selected) {
  // The id comes from the text, so two chips with the same text in one Ui would share their
  // interaction state.
  Response resp = ui.interact(rect, ui.id().with("chip").with(text), Sense::Click);
  // Selection wins over hover: a selected chip keeps its fill while the pointer is on it.
  Color fill = selected ? pal.text : resp.hovered ? pal.surface_hover : pal.surface;
  if (pal.term) {
    css::fill(ui, rect, 0, fill);
    css::border(ui, rect, 0, selected || resp.hovered ? pal.accent_text : pal.border);
  } else {
    css::fill(ui, rect, 20, fill);
  }
  FontId f = FontId::named(13, "medium");
  css::text_center(ui, f, selected ? pal.bg : pal.text, text, rect.center().x, rect.center().y);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

// Maps a pointer position to 0..1 along the track: pointer 150 on a track from 100 with width 200
// gives 0.25, and positions past either end stick to that end.
float slider_fraction(float pointer_x, float left, float width) {
  // Written as a negated comparison so that a NaN width is caught along with zero and negative
  // ones, before the division.
  if (!(width > 0)) return 0;
  return std::clamp((pointer_x - left) / width, 0.0f, 1.0f);
}

SliderResult slim_slider(Ui& ui, const app::App& app, float value, float width) {
  const auto& pal = app.palette;
  auto [r, unused] = ui.allocate_exact_size({width, 18}, Sense::Hover);
  (void)unused;
  // The allocation above only reserves space; the dragging happens under this id. The id is fixed,
  // so a Ui should hold no more than one slim slider.
  SliderResult res = slide(ui, r, ui.id().with("slim-slider"));
  bool active = res.response.hovered || res.response.dragged;
  // While the pointer drives the slider its own position is drawn, not the caller's value, so the
  // bar follows the pointer in the same frame. The caller's value is clamped because it may lie
  // outside 0..1.
  float v = res.value.value_or(std::clamp(value, 0.0f, 1.0f));
  float mid = r.center().y;
  float x = r.min.x + v * r.width();
  if (pal.term) {
    Rect bar({r.min.x, mid - 3}, {r.max.x, mid + 3});
    ui.painter().rect_filled(bar, 0, pal.bg);
    ui.painter().rect_filled(Rect(bar.min, {x, bar.max.y}), 0, active ? pal.primary : pal.text);
    ui.painter().rect_stroke(bar, 0, Stroke{1, pal.border});
    if (active) ui.painter().rect_filled(Rect::from_center_size({x, mid}, {4, 14}), 0, pal.text);
  } else {
    float h = active ? 3.0f : 2.0f;
    Rect bar({r.min.x, mid - h}, {r.max.x, mid + h});
    ui.painter().rect_filled(bar, 2, pal.surface);
    ui.painter().rect_filled(Rect(bar.min, {x, bar.max.y}), 2, active ? pal.primary : pal.text);
    if (active) ui.painter().circle_filled({x, mid}, 6, pal.text);
  }
  return res;
}

SliderResult slider_at(Ui& ui, const app::App& app, Rect r, std::string_view id, float value, bool seek) {
  const auto& pal = app.palette;
  SliderResult res = slide(ui, r, ui.id().with("slider").with(id));
  bool active = res.response.hovered || res.response.dragged;
  float v = res.value.value_or(std::clamp(value, 0.0f, 1.0f));
  float mid = r.center().y;
  // This is half the bar's height, so the bar is 4 or 6 tall. A seek bar in a term palette stays
  // at 6 even when idle.
  float h = active || (seek && pal.term) ? 3.0f : 2.0f;
  float radius = pal.term ? 0.0f : 2.0f;
  float e = square_hairline(ui);
  Rect bar({r.min.x, mid - h}, {r.max.x, mid + h});
  ui.painter().rect_filled(bar, radius, seek && pal.term ? pal.bg : pal.surface);
  if (pal.term) css::border(ui, bar, 0, pal.border);
  // The fill runs between the borders, not under them: with a width of 202, a hairline of 1 and a
  // value of 0.5, it ends 1 + 100 = 101 from the left edge.
  float x = r.min.x + e + v * (r.width() - 2 * e);
  ui.painter().rect_filled(Rect({r.min.x + e, bar.min.y + e}, {x, bar.max.y - e}), radius,
                           active ? pal.primary : pal.text);
  if (active) {
    if (pal.term && seek) ui.painter().rect_filled(Rect::from_center_size({x, mid}, {4, 14}), 0, pal.text);
    else ui.painter().circle_filled({x, mid}, 6, pal.text);
  }
  return res;
}

// Gives a Ui scroll bars that do not float over the content. Term palettes use the same handle
// colour with and without hover, so there the bar does not react to the pointer. shelf_row starts
// from this style and then changes width and margin.
void solid_scroll(Ui& ui, const theme::Palette& pal) {
  ScrollStyle s;
  s.floating = false;
  s.width = pal.term ? 4.0f : 8.0f;
  s.inner_margin = pal.term ? 0.0f : 2.0f;
  s.handle = pal.term ? pal.primary : pal.text_muted;
  s.handle_hovered = pal.term ? pal.primary : pal.text_secondary;
  s.corner_radius = pal.term ? 0.0f : 4.0f;
  s.background = Color{0, 0, 0, 0};
  ui.set_scroll_style(s);
}


// ---------------------------------------------------------------------------------------------
// Covers and cards

Rect square_crop(Vec2 t) {
  // Cuts the same amount from both sides of a wide picture: 1280 by 720 gives m = (1 - 0.5625) / 2
  // = 0.21875, so the middle from 0.21875 to 0.78125 is shown. Pictures up to 5 % wider than tall,
  // and all taller ones, keep their full extent; a zero size also ends there and is never divided
  // by.
  if (t.x > 1.05f * t.y && t.x > 0) {
    float m = (1 - t.y / t.x) / 2;
    return Rect({m, 0}, {1 - m, 1});
  }
  return Rect({0, 0}, {1, 1});
}

// Splits at the first colon after the prefix: "mood:focus:fa-brain" gives focus and fa-brain.
// Without a second colon the icon stays empty, which mood_glyph turns into its default.
std::optional<MoodCover> parse_mood(std::string_view cover) {
  if (!cover.starts_with("mood:")) return std::nullopt;
  std::string_view rest = cover.substr(5);
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return MoodCover{std::string(rest), {}};
  return MoodCover{std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

// Start and end colour of the gradient for a mood; a name not listed here gets two greys, so a new
// mood still draws.
std::pair<Color, Color> mood_colors(std::string_view name) {
  if (name == "focus") return {Color::hex(0x1971C2), Color::hex(0x15AABF)};
  if (name == "soiree") return {Color::hex(0xAE3EC9), Color::hex(0xF06595)};
  if (name == "energie") return {Color::hex(0xE8590C), Color::hex(0xF03E3E)};
  if (name == "detente") return {Color::hex(0x2B8A3E), Color::hex(0x94D82D)};
  if (name == "melancolie") return {Color::hex(0x364FC7), Color::hex(0x5F3DC4)};
  return {Color::hex(0x333333), Color::hex(0x555555)};
}

std::string mood_glyph(std::string_view key) {
  if (key == "fa-bolt") return "\uF0E7";
  if (key == "fa-brain") return "\uF5DC";
  if (key == "fa-mug-hot") return "\uF7B6";
  if (key == "fa-cloud-rain") return "\uF73D";
  if (key == "fa-champagne-glasses") return "\uF79F";
  return theme::fa_glyph("music");
}

TextureHandle cover_texture(const Ui& ui, const app::App& app, std::string_view key) {
  // Asking the cache is what queues the download and keeps the texture from eviction. Without
  // a window there is no cache: only a texture already uploaded under the key shows.
  TextureHandle t = app.images ? app.images->get(std::string(key)).value_or(nullptr)
                               : ui.ctx().texture(std::string(key));
  // A handle whose texture id is zero is treated like a missing one, so painters have a single
  // null case to answer with their fallback.
  return t && t->id ? t : nullptr;
}

// Builds a triangle fan: vertex 0 is the centre and the outline follows clockwise from the top
// left corner. With four rounded corners that is 1 + 4 * 9 = 37 vertices and 36 triangles. The
// corner order and start angles belong together; changing one alone makes the outline cross
// itself.
Mesh gradient_mesh(Rect r, Radius radius, Color from, Color to) {
  float half = std::min(r.width(), r.height()) / 2;
  // A radius is held to half the shorter side, so 255 on a 100 by 100 rect becomes 50 and the
  // shape is a circle.
  auto rad = [&](std::uint8_t v) { return std::min(static_cast<float>(v), half); };
  struct Corner {
    float rr, cx, cy, a0;
    Vec2 point;
  } corners[4] = {
      {rad(radius.nw), r.min.x + rad(radius.nw), r.min.y + rad(radius.nw), std::numbers::pi_v<float>, r.min},
      {rad(radius.ne), r.max.x - rad(radius.ne), r.min.y + rad(radius.ne), -std::numbers::pi_v<float> / 2, {r.max.x, r.min.y}},
      {rad(radius.se), r.max.x - rad(radius.se), r.max.y - rad(radius.se), 0, r.max},
      {rad(radius.sw), r.min.x + rad(radius.sw), r.max.y - rad(radius.sw), std::numbers::pi_v<float> / 2, {r.min.x, r.max.y}},
  };
  Vec2 c = r.center();
  // Length of the diagonal gradient line. For a 100 by 100 rect it is 141.42; the top left corner
  // projects to -70.71, so its t is -0.5 + 0.5 = 0, and the bottom right corner gets 1. The
  // minimum of 1 keeps an empty rect from dividing by zero.
  float L = std::max((r.width() + r.height()) * 0.70710677f, 1.0f);
  auto colour = [&](Vec2 p, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
    };
    (void)p;
    // The result is always opaque; the alpha of both input colours is ignored.
    return Color{mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), 255};
  };
  Mesh m;
  // The centre lies halfway along the gradient. Colour changes linearly with position, so blending
  // between the vertices gives the same diagonal as computing it at every point, apart from
  // rounding.
  m.vertices.push_back({c, {}, colour(c, 0.5f)});
  for (const auto& k : corners) {
    if (k.rr > 0) {
      // Nine points in steps of pi/16 cover the quarter turn with both ends included, so each arc
      // meets the next straight edge. A corner without radius adds just its own point.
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
    // The last triangle returns to vertex 1 to close the outline; i + 1 would point past the end
    // of the vertices there.
    m.indices.push_back(i == n ? 1 : i + 1);
  }
  return m;
}

void paint_gradient_rounded(Ui& ui, Rect r, Radius radius, Color from, Color to) {
  ui.painter().with_clip_rect(r).mesh(gradient_mesh(r, radius, from, to));
}

namespace {
void placeholder(Ui& ui, const theme::Palette& pal, Rect r, Radius radius) {
  ui.painter().rect_filled(r, radius.corners(), pal.surface);
  css::icon(ui, theme::fa_glyph("music"), pal.text_muted, r.center().x, r.center().y, 0.35f * r.width());
}

void textured(Ui& ui, const Texture& t, Rect r, Radius radius) {
  ui.painter().image_rounded(t.id, r, radius.corners(), square_crop(t.size()));
}

void smart_cover(Ui& ui, const theme::Palette& pal, Rect r, Radius radius, bool big_rule) {
  paint_gradient_rounded(ui, r, radius, pal.primary, Color::hex(0x7B3FE4));
  // With the rule on, covers wider than 120 get a fixed glyph of 60 in the secondary text colour.
  // Otherwise the glyph is white and scales with the cover, for example 35 on a width of 100.
  bool big = big_rule && r.width() > 120;
  css::icon(ui, "\uE2CA", big ? pal.text_secondary : Color::rgb(255, 255, 255), r.center().x,
            r.center().y, big ? 60.0f : 0.35f * r.width());
}
}  // namespace

void paint_cover_radius(Ui& ui, const app::App& app, const std::optional<std::string>& cover,
                        Rect r, Radius radius) {
  const auto& pal = app.palette;
  if (!cover) return placeholder(ui, pal, r, radius);
  // The markers are tested before the cache is asked, since cover_texture would otherwise queue
  // "smart:" or a mood string as if it were a picture to download.
  if (*cover == "smart:") return smart_cover(ui, pal, r, radius, true);
  if (auto mood = parse_mood(*cover)) {
    auto [from, to] = mood_colors(mood->name);
    paint_gradient_rounded(ui, r, radius, from, to);
    Ui clipped = ui.child(r, "mood");
    css::icon(clipped, mood_glyph(mood->icon), Color::rgb(255, 255, 255), r.center().x, r.center().y, 34);
    return;
  }
  if (auto t = cover_texture(ui, app, *cover)) return textured(ui, *t, r, radius);
  placeholder(ui, pal, r, radius);
}

// Paints a single picture of a cover. Until the texture is there it shows a plain surface without
// the music glyph, so a mosaic still loading does not fill up with four icons. Markers are not
// recognised here; every string goes to the cache.
void paint_cover_tile(Ui& ui, const app::App& app, std::string_view url, Rect r, Radius radius) {
  if (auto t = cover_texture(ui, app, url)) return textured(ui, *t, r, radius);
  ui.painter().rect_filled(r, radius.corners(), app.palette.surface);
}

void paint_playlist_cover_corners(Ui& ui, const app::App& app, const std::optional<std::string>& cover,
                                  const std::vector<std::string>& mosaic, Rect r, Radius radius) {
  // The playlist's own cover comes before the mosaic. One to three mosaic pictures are not enough
  // for the grid, so the first fills the whole rect; from four on, the first four are used.
  if (cover && *cover == "smart:") return smart_cover(ui, app.palette, r, radius, false);
  if (cover) return paint_cover_tile(ui, app, *cover, r, radius);
  if (mosaic.empty()) return placeholder(ui, app.palette, r, radius);
  if (mosaic.size() < 4) return paint_cover_tile(ui, app, mosaic[0], r, radius);
  Vec2 half = r.size() / 2;
  for (int i = 0; i < 4; ++i) {
    // The index runs row by row: 0 and 1 are the top pair, 2 and 3 the bottom pair.
    int col = i % 2, row = i / 2;
    Rect cell = Rect::from_min_size(r.min + Vec2(half.x * col, half.y * row), half);
    Radius cr = col == 0 ? Radius(radius.nw, 0, radius.sw, 0) : Radius(0, radius.ne, 0, radius.se);
    paint_cover_tile(ui, app, mosaic[static_cast<std::size_t>(i)], cell, cr);
  }
}

Response cover(Ui& ui, const app::App& app, const std::optional<std::string>& c, bool round, float size) {
  auto [r, resp] = ui.allocate_exact_size({size, size}, Sense::Click);
  // 255 asks for a circle and wins over everything else; then SQUARE forces sharp corners, and
  // other covers get 8 above a size of 80 and 4 up to it.
  std::uint8_t radius = round ? 255 : theme::spec::SQUARE ? 0 : size > 80 ? 8 : 4;
  paint_cover_radius(ui, app, c, r, Radius(radius));
  return resp;
}

// Adds up the same parts card_cover paints, so the two must change together: padding, square
// cover, 12, title line, 4, subtitle and padding. For a width of 200 without hairline the side is
// 168, so the height is 212 plus the title line, 4 and the subtitle.
float card_height(const Ui& ui, float width, std::string_view subtitle) {
  float pad = 16 + square_hairline(ui);
  float side = width - 2 * pad;
  FontId title(14, theme::bold()), sub = FontId::proportional(13);
  // The call is wanted only for the height it returns: its last argument is false where card_cover
  // passes true, and the colour and position are fillers. The const_cast is there because
  // paragraph takes a mutable Ui.
  float hs = subtitle.empty() ? 0
                              : css::paragraph(const_cast<Ui&>(ui), sub, {255, 255, 255, 255}, subtitle, 2, 0,
                                               0, side, css::line_h(ui, sub), false);
  return 2 * pad + side + 12 + css::line_h(ui, title) + 4 + hs;
}

// Cards are drawn one after another, so the first cannot know how tall the last will be. Each card
// therefore gets the tallest height of the previous drawn frame, or its own if larger. With cards
// of 250 and 270, the first frame returns 250 and 270 and asks for a repaint, and the second
// returns 270 for both.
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
  // Within a frame the maximum grows from card to card. The first card of another frame moves the
  // finished maximum into previous and starts again, and with no record yet previous is 0.
  if (rec && rec->frame == f) next = {f, std::max(rec->tallest, own), rec->previous};
  else if (rec) next = {f, own, rec->tallest};
  else next = {f, own, 0};
  cx.data_set(id, next);
  if (next.tallest > next.previous) cx.request_repaint();
  return std::max(own, next.previous);
}

CardResult card_cover(Ui& ui, const app::App& app, const std::optional<std::string>& c,
                      const std::vector<std::string>& mosaic, std::string_view title,
                      std::string_view subtitle, bool round, float width) {
  const auto& pal = app.palette;
  float e = square_hairline(ui);
  float pad = 16 + e;
  float side = width - 2 * pad;
  float height = card_row_height(ui, card_height(ui, width, subtitle));
  CardResult res;
  auto [r, resp] = ui.allocate_exact_size({width, height}, Sense::Click);
  res.response = resp;
  // The test comes after the height record and the allocation, so a card outside the view still
  // holds its place and counts towards the row's height. It then paints nothing and does not ask
  // the cache for its cover.
  if (!r.intersects(ui.clip_rect())) return res;
  // The lit state follows contains_pointer, because the play disc placed over the card senses the
  // pointer for itself.
  bool hovered = resp.contains_pointer;
  bool sq = theme::spec::SQUARE;
  Color panel = pal.term ? (hovered ? pal.surface : pal.bg_elevated) : (hovered ? pal.surface_hover : pal.surface);
  ui.painter().rect_filled(r, sq ? 0.0f : 8.0f, panel);
  std::uint8_t cr = 4;
  if (pal.term) {
    css::border(ui, r, 0, hovered ? pal.accent_text : pal.border);
    cr = 0;
  }
  Rect cover_r = Rect::from_min_size(r.min + Vec2(pad, pad), {side, side});
  if (round) paint_cover_radius(ui, app, c, cover_r, Radius(255));
  else if (c || mosaic.empty()) paint_cover_radius(ui, app, c, cover_r, Radius(cr));
  else paint_playlist_cover_corners(ui, app, c, mosaic, cover_r, Radius(cr));
  if (hovered) {
    // The disc's right edge is 16 inside the border, since 40 less its half width of 24 remains.
    // Its height is measured from the bottom of the card, so it moves with the shared row height.
    Vec2 centre(r.max.x - e - 40, r.max.y - e - 112);
    Rect disc = Rect::from_center_size(centre, {48, 48});
    Response play = ui.interact(disc, resp.id.with("play"), Sense::Click);
    float rad = pal.term ? 0.0f : 24.0f;
    ui.painter().shadow(disc, rad, Shadow{{0, 8}, 32, 0, Color{0, 0, 0, 77}});
    ui.painter().rect_filled(disc, rad, pal.primary);
    css::icon(ui, "\uF04B", Color{0, 0, 0, 255}, centre.x, centre.y, 20);
    if (play.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    // The play click is reported apart from the card's own response. Callers that handle both test
    // play first, so pressing the disc does not also open the card's page.
    res.play = play.clicked;
  }
  FontId tf(14, theme::bold()), sf = FontId::proportional(13);
  float ty = cover_r.max.y + 12;
  float lt = css::line_h(ui, tf);
  css::put(ui, tf, css::galley(ui, title, tf, pal.text, 0, side), pal.text, cover_r.min.x, ty, lt);
  if (!subtitle.empty())
    css::paragraph(ui, sf, pal.text_secondary, subtitle, 2, cover_r.min.x, ty + lt + 4, side,
                   css::line_h(ui, sf), true);
  if (hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return res;
}

// ---------------------------------------------------------------------------------------------
// Track row and track menu

std::vector<MenuEntry> track_menu_entries(const models::Track& t, bool liked, bool together,
                                          bool can_remove) {
  // The order here is the order on screen. Entries whose data is missing are left out, not greyed:
  // a track with neither id, not from YouTube and outside a session, has eight, or nine if it can
  // be removed. Like stays one kind with two labels, as the action behind it is a toggle.
  std::vector<MenuEntry> e;
  auto add = [&](TrackEntry k, const char* glyph, const char* label) { e.push_back({k, glyph, label}); };
  add(TrackEntry::PlayNext, "\uF04E", "Lire ensuite");
  add(TrackEntry::Enqueue, "\uF550", "Ajouter à la fin de la file");
  if (t.artistId) add(TrackEntry::GoArtist, "\uF007", "Aller à l'artiste");
  if (t.albumId) add(TrackEntry::GoAlbum, "\uF51F", "Aller à l'album");
  add(TrackEntry::Radio, "\uF519", "Démarrer une radio");
  if (together) add(TrackEntry::Suggest, "\uF500", "Proposer à la session d'écoute");
  if (t.is_youtube_id()) add(TrackEntry::Versions, "\uF126", "Choisir une autre version");
  add(TrackEntry::DislikeTrack, "\uF05E", "Ne plus me suggérer ce titre");
  add(TrackEntry::DislikeArtist, "\uF506", "Ne plus me suggérer cet artiste");
  add(TrackEntry::AddToPlaylist, "\uF067", "Ajouter à une playlist");
  add(TrackEntry::Like, "\uF004", liked ? "Retirer des titres likés" : "Ajouter aux titres likés");
  if (t.is_youtube_id()) add(TrackEntry::Share, "\uF1E0", "Partager");
  add(TrackEntry::Download, "\uF019", "Télécharger");
  if (can_remove) add(TrackEntry::Remove, "\uF068", "Retirer de la playlist");
  return e;
}

std::string download_name(const models::Track& t) {
  // Artist and title come from the service: nothing in them may reach outside the folder or
  // name a device, and the name stays within what file systems take.
  std::string raw = t.artist + " - " + t.title;
  std::string clean;
  for (char32_t c : textutil::to_u32(raw)) {
    // Each control character or character reserved in file names becomes one underscore: artist
    // "A/B" with title "Who?" gives "A_B - Who_.mp3".
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
        c == '"' || c == '<' || c == '>' || c == '|')
      c = '_';
    textutil::append_utf8(clean, c);
  }
  // This view points into clean, which has to stay unchanged until the name is copied out of it.
  std::string_view v = textutil::trim_white_space(clean);
  while (!v.empty() && v.front() == '.') v = textutil::trim_white_space(v.substr(1));  // not hidden
  // The cut is made before the extension is added, so a long title cannot push .mp3 off the end.
  std::string name(textutil::cut_utf8(v, 200));
  if (name.empty()) name = "titre";
  return name + ".mp3";
}

Id track_row_id(const Ui& ui, const models::Track& t, float top) {
  // The offset from the top of the Ui is part of the id, so a track listed twice gets two separate
  // rows. It is cut to a whole number, 112.6 becoming 112, and a non-finite offset counts as 0.
  // The step through int32 matters because converting a negative float straight to unsigned is
  // undefined.
  return ui.id().with("track-row").with(t.id).with(static_cast<std::uint64_t>(
      static_cast<std::uint32_t>(static_cast<std::int32_t>(std::isfinite(top - ui.max_rect().min.y)
                                                                ? top - ui.max_rect().min.y : 0))));
}

namespace {
bool is_liked(const app::App& app, const models::Track& t) {
  return app.liked_ids.count(t.id) > 0;
}
bool together_up(const app::App& app) { return app.together_role != app::Role::None; }

// Carries out a menu entry on the app. Remove does nothing here, because the list it concerns
// belongs to the caller; track_menu hands that one back as a row action.
void perform(Ui& ui, app::App& app, TrackEntry e, const models::Track& t) {
  switch (e) {
    case TrackEntry::PlayNext:
      app.play_next(t);
      break;
    case TrackEntry::Enqueue:
      app.enqueue(t);
      break;
    case TrackEntry::Versions:
      app.open_version_picker(t);
      break;
    case TrackEntry::GoArtist:
      // The menu offers this entry only when the id exists, but the test stays next to the
      // dereference so that the function holds for any track.
      if (t.artistId) app.navigate(app::Page::artist(*t.artistId));
      break;
    case TrackEntry::GoAlbum:
      if (t.albumId) app.navigate(app::Page::album(*t.albumId));
      break;
    case TrackEntry::Share:
      ui.ctx().copy_text(platform::service_origin() + "/?play=" + t.id);
      app.toast("Lien copié");
      break;
    case TrackEntry::Radio:
      app.open_radio(t);
      break;
    case TrackEntry::Suggest:
      app.suggest_track(t);
      break;
    case TrackEntry::DislikeTrack:
      // Exactly one of the two arguments is given: the track here, the artist's name in the next
      // case.
      app.dislike(t, std::nullopt);
      break;
    case TrackEntry::DislikeArtist:
      app.dislike(std::nullopt, t.artist);
      break;
    case TrackEntry::AddToPlaylist:
      app.dialogs.playlist_picker = app::PlaylistPicker{t};
      break;
    case TrackEntry::Like:
      app.toggle_like(t);
      break;
    case TrackEntry::Download:
      // The id becomes part of a path and is encoded for it; the file name is cleaned separately
      // by download_name.
      app.download_file("/api/download/" + api::encode(t.id), download_name(t));
      break;
    case TrackEntry::Remove:
      break;
  }
}
}  // namespace

// Draws the entries and acts on a chosen one in the same frame. The return value is None even
// after an entry was carried out; only Remove is reported, and the caller must do the removing.
RowAction track_menu(Ui& ui, app::App& app, const models::Track& track, const TrackRowOpts& opts) {
  const auto& pal = app.palette;
  RowAction result = RowAction::None;
  for (const auto& e : track_menu_entries(track, is_liked(app, track), together_up(app), opts.can_remove)) {
    if (!css::menu_row(ui, pal, e.glyph, e.label, 12, 10, 212, pal.text_secondary)) continue;
    if (e.kind == TrackEntry::Remove) result = RowAction::Remove;
    else perform(ui, app, e.kind, track);
    ui.ctx().close_popup();
  }
  return result;
}

// Draws one line of a track list and senses it in layers: the whole row first, then the artist's
// name and the more button on top. It returns Play or Remove for the caller to act on, while
// artist links and other menu entries take effect here.
RowAction track_row(Ui& ui, app::App& app, const models::Track& track, const TrackRowOpts& opts) {
  const auto& pal = app.palette;
  float e = square_hairline(ui);
  auto [r, row_resp] = ui.allocate_exact_size({ui.available_width(), 56 + e}, Sense::Hover);
  // Rows outside the view keep their space but stop here, before any text is laid out or a cover
  // requested, which keeps long lists cheap. Their menus are not drawn either.
  if (!r.intersects(ui.clip_rect())) return RowAction::None;
  Id id = track_row_id(ui, track, r.min.y);
  Response row = ui.interact(r, id, Sense::Click);
  float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, cy = y0 + 28;
  // The more button's menu hangs below the row: the row stays lit, and the button with its
  // menu stays, while the pointer goes down to it.
  bool menu_open = ui.ctx().is_popup_open(id.with("ctx-menu")) ||
                   ui.ctx().is_popup_open(id.with("more").with("menu-popup"));
  // The two popup ids tested above must match those the menus open under. Otherwise the row would
  // go dark while its menu is open, and the more button would vanish with its menu.
  bool lit = row.contains_pointer || menu_open;
  bool current = app.current() && app.current()->id == track.id;
  bool term = pal.term;
  if (lit) ui.painter().rect_filled(r, theme::spec::SQUARE ? 0.0f : 8.0f, term ? pal.surface : pal.surface_hover);
  if (term) {
    // The separator fills the strip that the hairline added to the row's 56, so it does not cover
    // the contents.
    ui.painter().rect_filled(Rect({x0, r.max.y - e}, {x1, r.max.y}), 0, lit ? pal.accent_text : pal.border);
    if (current) ui.painter().rect_filled(Rect({x0, y0}, {x0 + 2, r.max.y}), 0, pal.primary);
  }
  // One slot shows one of three things: the play glyph while lit, else the mark of the current
  // track, else the number if there is one.
  if (lit) css::icon(ui, "\uF04B", pal.text, x0 + 36, cy, 15);
  else if (current) css::icon(ui, "\uF028", pal.accent_text, x0 + 36, cy, 15);
  else if (opts.number)
    css::text_center(ui, FontId::proportional(15), pal.text_secondary, std::to_string(*opts.number), x0 + 36, cy);

  float tx = x0 + 56;
  if (opts.show_cover) {
    paint_cover_radius(ui, app, track.art(120), Rect({x0 + 56, y0 + 8}, {x0 + 96, y0 + 48}),
                       Radius(theme::spec::SQUARE ? 0 : 4));
    tx = x0 + 108;
  }
  FontId tf = FontId::named(15, "medium"), af = FontId::proportional(13);
  // The 96 kept free on the right holds the duration, which ends 56 from the edge, and the more
  // button, which spans 48 to 16 from it. A row 600 wide with a cover leaves 600 - 96 - 108 = 396
  // for the text.
  float w = x1 - 96 - tx;
  float lt = css::line_h(ui, tf), la = css::line_h(ui, af);
  // Title and artist are centred as one block: line heights of 20 and 16 around a centre of 28 put
  // the title at 10 and the artist at 30.
  float yt = cy - (lt + la) / 2, ya = yt + lt;
  Color title_c = current ? pal.accent_text : pal.text;
  css::put(ui, tf, css::galley(ui, track.title, tf, title_c, 0, w), title_c, tx, yt, lt);

  float aw = css::width(ui, track.artist, af);
  // The clickable area ends with the name or at the column's edge, so the empty space after a
  // short name still belongs to the row and plays the track.
  Rect artist_r({tx, ya}, {tx + std::min(aw, w), ya + la});
  Response artist = ui.interact(artist_r, id.with("artist"), Sense::Click);
  bool link = artist.hovered && track.artistId;
  Color ac = link ? pal.text : pal.text_secondary;
  css::put(ui, af, css::galley(ui, track.artist, af, ac, 0, w), ac, tx, ya, la);
  if (link) css::hline(ui, pal.text, tx, artist_r.max.x, artist_r.max.y - 2);
  if (artist.clicked && track.artistId) app.navigate(app::Page::artist(*track.artistId));

  css::text_right(ui, FontId::proportional(14), pal.text_secondary, app.duration_label(track), x1 - 56, cy);

  RowAction result = RowAction::None;
  bool over_more = false;
  // The button exists only while the row is lit. The open menu is drawn from inside this block, so
  // it depends on menu_open keeping the row lit.
  if (lit) {
    Rect more_r = Rect::from_center_size({x1 - 32, cy}, {32, 32});
    Response more = ui.interact(more_r, id.with("more"), Sense::Click);
    over_more = more.contains_pointer;
    if (more.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    css::icon(ui, "\uF141", more.hovered ? pal.text : pal.text_secondary, x1 - 32, cy, 16);
    ui.menu_popup(more, css::menu_frame(pal), [&](Ui& m) {
      m.set_spacing(0);
      RowAction a = track_menu(m, app, track, opts);
      if (a != RowAction::None) result = a;
    });
  }
  bool over_artist = artist.contains_pointer;
  // A single click plays only outside the artist's name and the more button, which have their own
  // meaning; a double click reported by the row plays wherever it lands.
  if ((row.clicked && !over_more && !over_artist) || row.double_clicked) result = RowAction::Play;
  css::context_menu(ui, row, pal, [&](Ui& m) {
    RowAction a = track_menu(m, app, track, opts);
    if (a != RowAction::None) result = a;
  });
  if (row.hovered || row.contains_pointer) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  (void)row_resp;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Shelves

void shelf_row(Ui& ui, const theme::Palette& pal, std::string_view id, std::size_t count,
               const std::function<void(Ui&, std::size_t)>& item) {
  // Lays out the items at a fixed pitch in a horizontal scroll area. Each item must leave the
  // cursor below what it drew, since the shelf's height is read from there.
  Vec2 start = ui.cursor();
  Ui child = ui.child(Rect(start, {ui.max_rect().max.x, ui.max_rect().max.y}), id);
  solid_scroll(child, pal);
  ScrollStyle ss = child.scroll_style();
  // Width and margin replace the values just set, while the colours and corners of the palette's
  // style remain.
  ss.width = 15;
  ss.inner_margin = 0;
  child.set_scroll_style(ss);
  child.set_spacing(0);
  // The area is as tall as its content: the tallest card of the previous frame and the space
  // below the row, plus the bar when the cards overflow the width.
  Context cx = ui.ctx();
  Id hid = ui.id().with(id).with("shelf-h");
  float h = cx.data_get<float>(hid).value_or(0.0f);
  // There is one gap fewer than there are cards: with cards of 180 and gaps of 24, five take 5 *
  // 204 - 24 = 996. An empty shelf is handled apart, as the formula would go negative.
  float row_w = count ? static_cast<float>(count) * (kCardWidth + kShelfGap) - kShelfGap : 0;
  float area_w = ui.max_rect().max.x - start.x;
  // On the first frame no height is known, so the area is 1 + 8 = 9 tall. If the cards then
  // measure 260, the next frame uses 268, plus 15 for the bar when they overflow.
  float area_h = std::max(h, 1.0f) + 8 + (row_w > area_w ? ss.width : 0);
  Rect area(start, {ui.max_rect().max.x, start.y + area_h});
  float content_h = 0;
  child.scroll_area(area, id, [&](Ui& inner) {
    Vec2 origin = inner.cursor();
    float x = origin.x;
    for (std::size_t i = 0; i < count; ++i) {
      // The position is set anew for every item, so nothing an item does to the cursor shifts the
      // next one sideways.
      inner.set_cursor({x, origin.y});
      item(inner, i);
      content_h = std::max(content_h, inner.cursor().y - origin.y);
      x += kCardWidth + kShelfGap;
    }
    // Leaves the cursor at the far corner of the content, without the gap after the last card and
    // with the 8 below the row.
    inner.set_cursor({x - (count ? kShelfGap : 0), origin.y + content_h + 8});
  }, false, true);
  // Compares for any difference, so the shelf follows cards that shrink as well as grow. Unchanged
  // content measures the same again, which ends the repaints.
  if (content_h != h) {
    cx.data_set<float>(hid, content_h);
    cx.request_repaint();
  }
  // The shelf was drawn through a child Ui, so the parent's cursor is moved past the area by hand;
  // otherwise the next widget would start on top of it.
  ui.set_cursor({start.x, area.max.y});
}

std::string mix_subtitle(const models::DailyMix& mix) {
  if (mix.description) return *mix.description;
  return applog::fill("{} titres", {std::to_string(mix.tracks.size())});
}

// Tracks without a duration count as zero, and a total under one second shows only the track
// count. Three tracks of 3725000 ms together give 1 hour and (3725 % 3600) / 60 = 2 minutes: "3
// titres • 1 h 2 min".
std::string home_playlist_subtitle(const models::Playlist& p) {
  std::int64_t total = 0;
  for (const auto& t : p.tracks)
    if (t.durationMs) total += *t.durationMs;
  std::string n = std::to_string(p.tracks.size());
  if (total <= 999) return applog::fill("{} titres", {n});
  std::int64_t hours = total / 3600000, minutes = (total / 1000 % 3600) / 60;
  std::string d = hours < 1 ? applog::fill("{} min", {std::to_string(minutes)})
                            : applog::fill("{} h {} min", {std::to_string(hours), std::to_string(minutes)});
  return applog::fill("{} titres • {}", {n, d});
}

std::string profile_playlist_subtitle(const models::Playlist& p) {
  if (p.private_) return "Privée";
  // The stated count and the loaded tracks may differ, so the larger is shown. Zero and one take
  // the singular, as French does.
  auto n = std::max<std::int64_t>(p.trackCount, static_cast<std::int64_t>(p.tracks.size()));
  return applog::fill("{} titre{}", {std::to_string(n), n >= 2 ? "s" : ""});
}

// Falls back from the mix's own cover to the art of its first track, and then to none, which the
// card draws as the placeholder.
std::optional<std::string> mix_cover(const models::DailyMix& mix) {
  if (mix.cover) return models::sized_art(*mix.cover, 300);
  if (!mix.tracks.empty()) return card_track_cover(mix.tracks.front());
  return std::nullopt;
}

std::optional<std::string> card_track_cover(const models::Track& t) { return t.art(300); }

void mix_shelf(Ui& ui, app::App& app, std::string_view id, const std::vector<models::DailyMix>& mixes) {
  shelf(ui, app.palette, id, mixes, [&](Ui& row, const models::DailyMix& m) {
    CardResult r = card_cover(row, app, mix_cover(m), {}, m.name, mix_subtitle(m), false, kCardWidth);
    if (r.play) app.play_list(m.tracks, 0);
    else if (r.response.clicked) app.navigate(app::Page::mix(m.id));
  });
}

void home_playlists(Ui& ui, app::App& app, std::string_view id, const std::vector<models::Playlist>& lists) {
  shelf(ui, app.palette, id, lists, [&](Ui& row, const models::Playlist& p) {
    std::optional<std::string> c;
    if (p.cover) c = models::sized_art(*p.cover, 300);
    // The thumbnails are always passed along, but card_cover uses them only when the playlist has
    // no cover.
    CardResult r = card_cover(row, app, c, playlist_thumbs(p.tracks, 300), p.name,
                              home_playlist_subtitle(p), false, kCardWidth);
    if (r.play) app.play_list(p.tracks, 0);
    else if (r.response.clicked) app.navigate(app::Page::playlist(p.id));
  });
}

std::string mood_subtitle(const app::Mood& mood) {
  std::size_t n = mood.tracks.size();
  return applog::fill("{} · {} titre{}", {mood.description, std::to_string(n), n >= 2 ? "s" : ""});
}

// Reports a click through chosen, which gets the index stored with the mood and not its place on
// the shelf, so the caller may pass a filtered or reordered list. Without a click chosen is left
// as it was.
void mood_shelf(Ui& ui, app::App& app, std::string_view id,
                const std::vector<std::pair<std::size_t, app::Mood>>& moods, std::optional<std::size_t>& chosen) {
  shelf(ui, app.palette, id, moods, [&](Ui& row, const std::pair<std::size_t, app::Mood>& item) {
    const auto& m = item.second;
    // Builds the marker that parse_mood takes apart again: the id selects the colours and the icon
    // the glyph, so an id must not contain a colon.
    CardResult r = card_cover(row, app, "mood:" + m.id + ":" + m.icon, {}, m.name, mood_subtitle(m), false,
                              kCardWidth);
    if (r.play || r.response.clicked) chosen = item.first;
  });
}

void profile_playlists(Ui& ui, app::App& app, const std::vector<models::Playlist>& lists,
                       std::optional<std::string>& chosen) {
  shelf(ui, app.palette, "profile-playlists", lists, [&](Ui& row, const models::Playlist& p) {
    std::optional<std::string> c;
    if (p.cover) c = models::sized_art(*p.cover, 300);
    // The position is read before card_cover, which moves the cursor on when it allocates the
    // card.
    Vec2 at = row.cursor();
    CardResult r = card_cover(row, app, c, playlist_thumbs(p.tracks, 300), p.name, profile_playlist_subtitle(p), false, kCardWidth);
    if (p.private_) {
      // This must equal the padding in card_cover, so that the veil drawn over a private playlist
      // covers exactly the cover and not the text below it.
      float inset = 16 + square_hairline(row);
      Color v = app.palette.bg_elevated.faded(0.45f);
      row.painter().rect_filled(Rect::from_min_size(at + Vec2(inset, inset), {kCardWidth - 2 * inset, kCardWidth - 2 * inset}), 0, v);
    }
    if (r.response.clicked) chosen = p.id;
  });
}

void track_shelf(Ui& ui, app::App& app, std::string_view id,
                 const std::vector<std::pair<std::size_t, models::Track>>& tracks, bool numbered,
                 std::optional<std::size_t>& chosen,
                 const std::function<void(Ui&, const models::Track&)>& menu) {
  shelf(ui, app.palette, id, tracks, [&](Ui& row, const std::pair<std::size_t, models::Track>& item) {
    const auto& [pos, t] = item;
    Vec2 at = row.cursor();
    CardResult r = card_cover(row, app, card_track_cover(t), {}, t.title, t.artist, false, kCardWidth);
    if (numbered) {
      // Repeats the padding of card_cover to find the cover's lower left corner; the badge sits 6
      // inside it, with 9 beside the number and 2 above and below.
      float inset = 16 + square_hairline(row);
      FontId f(13, FontFamily::named("black"));
      // The badge counts from one, while chosen receives the position itself, counted from zero.
      std::string n = std::to_string(pos + 1);
      Vec2 size(css::width(row, n, f) + 18, css::line_h(row, f) + 4);
      float bottom = at.y + kCardWidth - inset - 6;
      Rect badge = Rect::from_min_size({at.x + inset + 6, bottom - size.y}, size);
      row.painter().rect_filled(badge, 11, Color{0, 0, 0, 184});
      css::text_center(row, f, Color::rgb(255, 255, 255), n, badge.center().x, badge.center().y);
    }
    if (r.play || r.response.clicked) chosen = pos;
    css::context_menu(row, r.response, app.palette, [&](Ui& m) { menu(m, t); });
  });
}

}  // namespace widgets

// Collects up to four different covers in track order, skipping tracks without art. Ten tracks
// that share one picture give a single entry, which the mosaic painter then shows across the whole
// cover.
std::vector<std::string> playlist_thumbs(const std::vector<models::Track>& tracks, std::uint32_t size) {
  std::vector<std::string> out;
  for (const auto& t : tracks) {
    if (out.size() == 4) break;
    auto c = t.art(size);
    if (c && std::find(out.begin(), out.end(), *c) == out.end()) out.push_back(*c);
  }
  return out;
}

}  // namespace ui
