// The painter: rounded rectangles, strokes, circles, lines, shadows, meshes, images and text.
#include "ui/gui.hpp"
#include "ui/gui/internal.hpp"

#include <cmath>

namespace ui {

// ---------------------------------------------------------------------------------------------
// Painter

namespace {

// Points around a rounded rectangle, clockwise from the top-left corner. A square corner is one
// point, unless `uniform` asks for the same number of points at every corner (two outlines of
// one shape stitched into a ring).
void rounded_path(std::vector<ImVec2>& out, Rect r, CornerRadius cr, int seg, bool uniform = false) {
  // No corner may take more than half the shorter side, or neighbouring arcs would cross: a 100 by
  // 20 rectangle asked for radius 50 gets 10 and becomes a pill. The outer max keeps the upper
  // bound from falling below zero for an inverted rectangle, which std::clamp does not allow.
  float maxr = std::max(0.0f, std::min(r.width(), r.height()) / 2);
  auto clampr = [&](float v) { return std::clamp(v, 0.0f, maxr); };
  // The centre of a corner's arc, its radius and the angle it starts from. With y growing
  // downwards, a rising angle runs clockwise: the top-left arc starts at pi, pointing left, and
  // ends a quarter turn on, pointing up.
  struct C {
    float cx, cy, rad, a0;
  } corners[4] = {
      {r.min.x + clampr(cr.nw), r.min.y + clampr(cr.nw), clampr(cr.nw), IM_PI},
      {r.max.x - clampr(cr.ne), r.min.y + clampr(cr.ne), clampr(cr.ne), IM_PI * 1.5f},
      {r.max.x - clampr(cr.se), r.max.y - clampr(cr.se), clampr(cr.se), 0},
      {r.min.x + clampr(cr.sw), r.max.y - clampr(cr.sw), clampr(cr.sw), IM_PI * 0.5f},
  };
  out.clear();
  for (const auto& c : corners) {
    if (c.rad <= 0 && !uniform) {
      out.push_back(ImVec2(c.cx, c.cy));
      continue;
    }
    // Both ends of the arc are included, so a corner gives seg + 1 points. The division needs seg
    // to be at least 1; callers draw a plain rectangle instead when segments_for gives 0.
    for (int i = 0; i <= seg; ++i) {
      float a = c.a0 + (IM_PI / 2) * static_cast<float>(i) / seg;
      out.push_back(ImVec2(c.cx + std::cos(a) * c.rad, c.cy + std::sin(a) * c.rad));
    }
  }
  // Repeated points stay in a uniform path: the ring in shadow pairs point i of one outline with
  // point i of the other, so both must keep the same count.
  if (uniform) return;
  // Corners that meet (a pill) repeat a point; a zero-length edge draws a seam across the
  // anti-aliased fill.
  auto same = [](ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f; };
  // Compacts in place, n being the number of points kept. The path is closed, so points at the end
  // that equal the first are dropped as well.
  std::size_t n = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (n == 0 || !same(out[n - 1], out[i])) out[n++] = out[i];
  while (n > 1 && same(out[n - 1], out[0])) --n;
  out.resize(n);
}

// The largest corner sets the count for all four. Zero means every corner is square; radius 10
// gives 4 + 2 = 6 segments, and from radius 35 on the count stays at 16.
int segments_for(CornerRadius cr) {
  float m = std::max({cr.nw, cr.ne, cr.sw, cr.se});
  return m <= 0 ? 0 : std::clamp(static_cast<int>(m / 2.5f) + 2, 2, 16);
}

// Moves rounded corners along with an outline that is expanded by d, or shrunk when d is negative.
// A square corner stays square however far it grows, and a radius of 4 shrunk by 6 stops at 0.
CornerRadius grow(CornerRadius c, float d) {
  auto g = [d](float v) { return v > 0 ? std::max(0.0f, v + d) : 0.0f; };
  return {g(c.nw), g(c.ne), g(c.sw), g(c.se)};
}

}  // namespace

// Opacity scales only the alpha, while the channels are divided by the colour's own alpha. Red 64
// at alpha 128 becomes 64 * 255 / 128 = 127, and at opacity 0.5 it keeps that red with alpha 64.
// Callers test the top byte of the result, the alpha, to skip what would not show.
std::uint32_t Painter::col(Color c) const {
  float a = c.a * opacity_;
  // Also keeps the division below from dividing by zero.
  if (c.a == 0) return 0;
  // Premultiplied to straight alpha: ImGui blends straight colours.
  auto un = [&](std::uint8_t v) { return static_cast<int>(std::min(255, v * 255 / c.a)); };
  return IM_COL32(un(c.r), un(c.g), un(c.b), static_cast<int>(std::lround(std::clamp(a, 0.0f, 255.0f))));
}

// The copy paints into the same draw list, and its clip can only narrow: a rectangle reaching past
// the present clip gains nothing.
Painter Painter::with_clip_rect(Rect r) const {
  Painter p = *this;
  p.clip_ = clip_.intersect(r);
  return p;
}

// Factors compound, so 0.5 applied twice leaves 0.25. The clamp means a copy is never more opaque
// than its source.
Painter Painter::multiply_opacity(float f) const {
  Painter p = *this;
  p.opacity_ *= std::clamp(f, 0.0f, 1.0f);
  return p;
}

// Replaces the slant rather than adding to it; galley applies it to the glyph quads.
Painter Painter::slanted(float slant) const {
  Painter p = *this;
  p.slant_ = slant;
  return p;
}

// Layout rectangles may be open-ended, as the inside of a scroll area is, so infinite edges become
// large finite ones. The last argument keeps ImGui from intersecting with the clip already on the
// list: the painter's own clip decides alone. Each push needs its pop_clip, which is why the
// painting methods make their early returns before it.
void Painter::push_clip() const {
  Rect c = clip_;
  if (!std::isfinite(c.min.x)) c.min.x = -1e6f;
  if (!std::isfinite(c.min.y)) c.min.y = -1e6f;
  if (!std::isfinite(c.max.x)) c.max.x = 1e6f;
  if (!std::isfinite(c.max.y)) c.max.y = 1e6f;
  list_->PushClipRect(iv(c.min), iv(c.max), false);
}
void Painter::pop_clip() const { list_->PopClipRect(); }

void Painter::rect_filled(Rect r, CornerRadius cr, Color fill) const {
  std::uint32_t c = col(fill);
  if (!list_ || !(c >> 24) || !r.is_positive()) return;
  push_clip();
  int seg = segments_for(cr);
  if (!seg) {
    list_->AddRectFilled(iv(r.min), iv(r.max), c);
  } else {
    static thread_local std::vector<ImVec2> pts;  // kept: painting allocates nothing once warm
    rounded_path(pts, r, cr, seg);
    list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), c);
  }
  pop_clip();
}

void Painter::rect_stroke(Rect r, CornerRadius cr, Stroke s, StrokeKind kind) const {
  std::uint32_t c = col(s.color);
  if (!list_ || !(c >> 24) || s.width <= 0) return;
  // A polyline is centred on its path, so the path moves by half the width. A stroke of width 2
  // kept inside runs 1 within the edge and covers the first 2 points inwards, and a corner of
  // radius 8 is drawn with radius 7.
  float d = kind == StrokeKind::Inside ? -s.width / 2 : kind == StrokeKind::Outside ? s.width / 2 : 0;
  Rect rr = r.expand(d);
  CornerRadius cc = grow(cr, d);
  push_clip();
  int seg = segments_for(cc);
  if (!seg) {
    ImVec2 pts[4] = {iv(rr.min), ImVec2(rr.max.x, rr.min.y), iv(rr.max), ImVec2(rr.min.x, rr.max.y)};
    list_->AddPolyline(pts, 4, c, ImDrawFlags_Closed, s.width);
  } else {
    static thread_local std::vector<ImVec2> pts;  // kept: painting allocates nothing once warm
    rounded_path(pts, rr, cc, seg);
    list_->AddPolyline(pts.data(), static_cast<int>(pts.size()), c, ImDrawFlags_Closed, s.width);
  }
  pop_clip();
}

void Painter::rect(Rect r, CornerRadius cr, Color fill, Stroke s, StrokeKind kind) const {
  // The fill goes first so that the stroke lies over its edge.
  rect_filled(r, cr, fill);
  rect_stroke(r, cr, s, kind);
}

void Painter::circle_filled(Vec2 c, float radius, Color fill) const {
  std::uint32_t k = col(fill);
  if (!list_ || !(k >> 24) || radius <= 0) return;
  push_clip();
  // A segment count of 0 lets ImGui choose one from the radius.
  list_->AddCircleFilled(iv(c), radius, k, 0);
  pop_clip();
}

void Painter::circle_stroke(Vec2 c, float radius, Stroke s) const {
  std::uint32_t k = col(s.color);
  if (!list_ || !(k >> 24) || radius <= 0 || s.width <= 0) return;
  push_clip();
  list_->AddCircle(iv(c), radius, k, 0, s.width);
  pop_clip();
}

void Painter::line_segment(Vec2 a, Vec2 b, Stroke s) const { line({a, b}, s); }

void Painter::line(const std::vector<Vec2>& points, Stroke s, bool closed) const {
  std::uint32_t k = col(s.color);
  if (!list_ || !(k >> 24) || s.width <= 0 || points.size() < 2) return;
  static thread_local std::vector<ImVec2> pts;
  pts.clear();
  pts.reserve(points.size());
  for (auto p : points) pts.push_back(iv(p));
  push_clip();
  list_->AddPolyline(pts.data(), static_cast<int>(pts.size()), k,
                     closed ? ImDrawFlags_Closed : ImDrawFlags_None, s.width);
  pop_clip();
}

void Painter::dashed_line(const std::vector<Vec2>& points, Stroke s, float dash, float gap,
                          float offset) const {
  // A positive dash with a gap of at least zero makes the period positive, which both fmod calls
  // rely on.
  if (points.size() < 2 || dash <= 0 || gap < 0) return;
  // Measured in doubles, each step at least a millionth of a point: a dash end landing within
  // float rounding of the walk's place would otherwise never be passed.
  const double d = dash, period = static_cast<double>(dash) + gap;
  // The place in the pattern carries over from one segment to the next, so dashes run on around
  // bends. A negative offset counts as 0. With dash 4, gap 2 and offset 5, the line starts in the
  // gap with 1 left before the next dash.
  double pos = std::fmod(std::max(0.0, static_cast<double>(offset)), period);  // place in the pattern
  for (std::size_t i = 1; i < points.size(); ++i) {
    Vec2 a = points[i - 1], b = points[i];
    const double len = (b - a).length();
    // Repeated points are passed over; the interpolation below divides by the length.
    if (len <= 0) continue;
    auto at = [&](double t) { return a + (b - a) * static_cast<float>(t / len); };
    double t = 0;
    while (t < len) {
      const bool on = pos < d;
      // Each step ends where the dash or gap does, or at the segment's end. With dash 4, gap 2 and
      // length 10, dashes cover 0 to 4 and 6 to 10, and the next segment starts at place 4, in the
      // gap.
      const double e = std::min(len, t + std::max(on ? d - pos : period - pos, 1e-6));
      if (on) line({at(t), at(e)}, s);
      pos += e - t;
      t = e;
      // The remainder is kept rather than reset to 0, since the smallest step may overshoot the
      // period slightly.
      if (pos >= period) pos = std::fmod(pos, period);
    }
  }
}

void Painter::convex_polygon(const std::vector<Vec2>& points, Color fill, Stroke s) const {
  if (!list_ || points.size() < 3) return;
  static thread_local std::vector<ImVec2> pts;
  pts.clear();
  for (auto p : points) pts.push_back(iv(p));
  push_clip();
  // Fill and outline are tested separately, so either may be transparent while the other is drawn.
  if (std::uint32_t k = col(fill); k >> 24)
    list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), k);
  if (std::uint32_t k = col(s.color); (k >> 24) && s.width > 0)
    list_->AddPolyline(pts.data(), static_cast<int>(pts.size()), k, ImDrawFlags_Closed, s.width);
  pop_clip();
}

void Painter::shadow(Rect r, CornerRadius cr, const Shadow& sh) const {
  std::uint32_t c = col(sh.color);
  if (!list_ || !(c >> 24)) return;
  Rect base = r.translate(sh.offset);
  // The blur straddles the shape's edge. With blur 16 and no spread, a 100 by 60 rectangle is
  // solid over its inner 84 by 44 and fades out at 116 by 76.
  float half = sh.blur / 2;
  Rect inner = base.expand(sh.spread - half);
  Rect outer = base.expand(sh.spread + half);
  // A blur wider than the shape leaves no solid centre; a speck in the middle still gives the ring
  // an inner outline to start from.
  if (!inner.is_positive()) inner = Rect::from_center_size(base.center(), {0.01f, 0.01f});
  CornerRadius ci = grow(cr, sh.spread - half);
  // Unlike the inner corners, these round even where the shape is square: radius 0 with blur 16
  // gives an outer radius of 8.
  CornerRadius co = {cr.nw + sh.spread + half, cr.ne + sh.spread + half, cr.sw + sh.spread + half,
                     cr.se + sh.spread + half};
  // One count serves both outlines, and it must not be 0 even when the inner corners are square.
  // At 4 segments each outline has 4 * 5 = 20 points.
  int seg = std::max(4, std::max(segments_for(ci), segments_for(co)));
  static thread_local std::vector<ImVec2> pi, po;
  rounded_path(pi, inner, ci, seg, true);
  rounded_path(po, outer, co, seg, true);
  int n = static_cast<int>(pi.size());
  // Only the alpha is cleared. Keeping the colour lets the ring fade without darkening towards
  // black.
  std::uint32_t clear = c & 0x00ffffff;
  push_clip();
  ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // The solid centre as a fan, the soft edge as a ring fading to transparent.
  list_->PrimReserve((n - 2) * 3 + n * 6, n * 2);
  // Read after PrimReserve, which may start a new vertex range and reset the index, and before the
  // vertices are written, which advances it. The writes below must match the reserved counts: for
  // n = 20, 174 indices and 40 vertices.
  auto base_idx = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
  for (int i = 0; i < n; ++i) list_->PrimWriteVtx(pi[i], uv, c);
  for (int i = 0; i < n; ++i) list_->PrimWriteVtx(po[i], uv, clear);
  for (int i = 1; i + 1 < n; ++i) {
    list_->PrimWriteIdx(base_idx);
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(base_idx + i));
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(base_idx + i + 1));
  }
  // Small letters are on the inner outline, capitals on the outer one, n vertices further on. Each
  // step makes two triangles, and the modulo joins the last point back to the first.
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    auto a = static_cast<ImDrawIdx>(base_idx + i), b = static_cast<ImDrawIdx>(base_idx + j);
    auto A = static_cast<ImDrawIdx>(base_idx + n + i), B = static_cast<ImDrawIdx>(base_idx + n + j);
    list_->PrimWriteIdx(a);
    list_->PrimWriteIdx(A);
    list_->PrimWriteIdx(B);
    list_->PrimWriteIdx(a);
    list_->PrimWriteIdx(B);
    list_->PrimWriteIdx(b);
  }
  pop_clip();
}

void Painter::mesh(const Mesh& m) const {
  // The vertex limit keeps the mesh's own indices within 16 bits.
  if (!list_ || m.vertices.empty() || m.indices.empty() || m.vertices.size() >= 65536) return;
  push_clip();
  // Set before reserving, because a change of texture starts a new draw command.
  if (m.texture) list_->PushTextureID(tex_ptr(m.texture));
  ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  list_->PrimReserve(static_cast<int>(m.indices.size()), static_cast<int>(m.vertices.size()));
  auto base_idx = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
  // Without a texture the vertex's own uv is ignored for the font atlas's white pixel, so the
  // vertex colour shows unaltered.
  for (const auto& v : m.vertices) list_->PrimWriteVtx(iv(v.pos), m.texture ? iv(v.uv) : white, col(v.color));
  for (auto i : m.indices) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base_idx + i));
  if (m.texture) list_->PopTextureID();
  pop_clip();
}

namespace {
void record_picture(Inner* in, const ImGuiWindow* window, Rect clip, Rect r) {
  if (!in || !in->headless) return;
  const Rect shown = r.intersect(clip);
  // The count of texts so far places the picture in paint order: texts with a lower index were
  // recorded before it.
  if (shown.is_positive()) in->pictures.push_back({shown, layer_of(window), in->texts.size()});
}
}  // namespace

void note_picture(const Ui& ui, Rect r) {
  // Kit pictures are painted into the window being drawn.
  record_picture(&ui.ctx().inner(), ImGui::GetCurrentWindowRead(), ui.clip_rect(), r);
}

void Painter::image(TextureId tex, Rect r, Rect uv, Color tint) const {
  if (!list_ || !tex || !r.is_positive()) return;
  record_picture(in_, window_of(list_), clip_, r);
  push_clip();
  list_->AddImage(tex_ptr(tex), iv(r.min), iv(r.max), iv(uv.min), iv(uv.max), col(tint));
  pop_clip();
}

void Painter::image_rounded(TextureId tex, Rect r, CornerRadius cr, Rect uv, Color tint) const {
  if (!list_ || !tex || !r.is_positive()) return;
  record_picture(in_, window_of(list_), clip_, r);
  int seg = segments_for(cr);
  if (!seg) return image(tex, r, uv, tint);
  push_clip();
  static thread_local std::vector<ImVec2> pts;
  rounded_path(pts, r, cr, seg);
  list_->PushTextureID(tex_ptr(tex));
  // The polygon is written with the white pixel's coordinates, so the vertices added from here on
  // get theirs afterwards from their position in the rectangle. Clamping keeps the anti-aliased
  // fringe, which lies slightly outside, from sampling beyond uv.
  int v0 = list_->VtxBuffer.Size;
  list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), col(tint));
  ImGui::ShadeVertsLinearUV(list_, v0, list_->VtxBuffer.Size, iv(r.min), iv(r.max), iv(uv.min),
                            iv(uv.max), true);
  list_->PopTextureID();
  pop_clip();
}

void Painter::galley(Vec2 pos, const GalleyPtr& g, Color fallback) const {
  // The mark is this text's whether or not it shows.
  const std::optional<bool> split = in_ ? std::exchange(in_->split_word_next, std::nullopt) : std::nullopt;
  // Taken before the early returns, so that a text that is not drawn cannot leave its field mark
  // to the next one.
  const auto field = in_ ? std::exchange(in_->field_next, std::nullopt) : std::nullopt;
  if (!list_ || !g) return;
  // A galley colour with zero alpha means it has none of its own.
  Color c = g->color.a ? g->color : fallback;
  std::uint32_t tint = col(c);
  if (!(tint >> 24)) return;
  // For glyphs that carry their own colours, such as emoji: they take only the alpha, not the
  // text's tint.
  std::uint32_t white = col(Color{255, 255, 255, c.a});
  float ppp = in_->ppp;
  Fonts& fonts = in_->fonts;
  float px = g->font.size * ppp;
  // Glyphs may reach outside the layout box, so a margin of one font size is allowed before the
  // whole text is skipped.
  Rect bounds = g->rect.translate(pos).expand(g->font.size);
  if (!bounds.intersects(clip_)) return;
  if (in_->record_texts) {
    Rect shown = g->rect.translate(pos).intersect(clip_);
    if (shown.width() > 0 && shown.height() > 0) {
      in_->texts.push_back({g->text, shown});
      const ImGuiWindow* w = window_of(list_);
      TextLayout l{g->rect.translate(pos), (g->color.a ? g->color : fallback).faded(opacity_), layer_of(w)};
      // A scroll area is a child window: a text cut at its edges may only be scrolled out.
      if (w && (w->Flags & ImGuiWindowFlags_ChildWindow)) {
        l.scroll_view = Rect(vv(w->Pos), vv(w->Pos) + vv(w->Size));
        l.scroll_x = w->ScrollMax.x > 0;
        l.scroll_y = w->ScrollMax.y > 0;
      }
      // A text field's own view replaces that of the window around it. It counts as scrolling
      // sideways in any case, and up and down only when multiline.
      if (field) {
        l.scroll_view = field->view;
        l.scroll_x = true;
        l.scroll_y = field->multiline;
      }
      // The mark has three states: absent means no word was split, and when present its value
      // tells whether the word was wider than the line.
      l.split_word = split.has_value();
      l.word_wider_than_line = split.value_or(false);
      in_->layouts.push_back(l);
      // The index is that of the entry pushed above, so this has to follow the push.
      in_->text_added(l.layer, in_->texts.size() - 1);
    }
  }
  push_clip();
  // At most one page's texture is pushed at a time, and -1 means none yet. Glyphs in a row from
  // the same page share one push.
  int current_page = -1;
  float inv = 1.0f / AtlasPage::kSize;
  for (const auto& row : g->rows) {
    for (const auto& gl : row.glyphs) {
      if (gl.face < 0) continue;
      const AtlasGlyph& a = fonts.glyph_image(gl.face, gl.glyph_index, px);
      if (a.page < 0) continue;
      if (a.page != current_page) {
        if (current_page >= 0) list_->PopTextureID();
        auto& pages = fonts.pages();
        // A page gets its texture only when a glyph on it is first needed.
        if (!pages[a.page].texture) in_->upload_atlas();
        list_->PushTextureID(tex_ptr(pages[a.page].texture));
        inv = 1.0f / static_cast<float>(pages[a.page].size);
        current_page = a.page;
      }
      FontTweak tw = fonts.tweak(gl.face);
      // Pen and baseline snap to whole physical pixels to keep glyphs sharp. At 1.5 pixels per
      // point, x = 10.5 is 15.75 pixels and becomes 16. Each glyph is rounded from its own layout
      // position, so the error does not build up along the row.
      float pen_x = std::round((pos.x + gl.x) * ppp);
      float base_y = std::round((pos.y + row.rect.min.y + gl.ascent +
                                 tw.y_offset_factor * g->font.size + tw.y_offset) * ppp);
      // The glyph's top is measured upwards from the baseline while y grows downwards, hence the
      // subtraction. These corners are in pixels and are divided by ppp when written.
      float x0 = pen_x + a.left * a.scale, y0 = base_y - a.top * a.scale;
      float x1 = x0 + a.w * a.scale, y1 = y0 + a.h * a.scale;
      list_->PrimReserve(6, 4);
      if (slant_ == 0) {
        list_->PrimRectUV(ImVec2(x0 / ppp, y0 / ppp), ImVec2(x1 / ppp, y1 / ppp),
                          ImVec2(a.x * inv, a.y * inv), ImVec2((a.x + a.w) * inv, (a.y + a.h) * inv),
                          a.color ? white : tint);
      } else {
        // Each corner moves right by the slant times its height above the baseline.
        const float top = slant_ * (base_y - y0) / ppp, bottom = slant_ * (base_y - y1) / ppp;
        const float u0 = a.x * inv, v0 = a.y * inv, u1 = (a.x + a.w) * inv, v1 = (a.y + a.h) * inv;
        // With slant 0.2, a top edge 10 above the baseline moves 2 to the right, and a bottom edge
        // 3 below it moves 0.6 to the left.
        list_->PrimQuadUV(ImVec2(x0 / ppp + top, y0 / ppp), ImVec2(x1 / ppp + top, y0 / ppp),
                          ImVec2(x1 / ppp + bottom, y1 / ppp), ImVec2(x0 / ppp + bottom, y1 / ppp),
                          ImVec2(u0, v0), ImVec2(u1, v0), ImVec2(u1, v1), ImVec2(u0, v1),
                          a.color ? white : tint);
      }
    }
  }
  // A text with no visible glyph pushed no texture, so there is nothing to pop.
  if (current_page >= 0) list_->PopTextureID();
  pop_clip();
}

Rect Painter::text(Vec2 pos, std::string_view text, const FontId& font, Color color) const {
  LayoutJob j;
  j.text = std::string(text);
  j.font = font;
  j.color = color;
  auto g = in_->fonts.layout(j);
  galley(pos, g, color);
  // The whole laid-out rectangle, even where the clip or a transparent colour kept the text from
  // showing.
  return g->rect.translate(pos);
}

std::size_t Painter::vertex_count() const {
  // Counts the whole draw list, including what other painters sharing it have added.
  return list_ ? static_cast<std::size_t>(list_->VtxBuffer.Size) : 0;
}

}  // namespace ui
