// The parts of recap slides that lay several items side by side: the summary's title card, top
// lists, figures and actions, the day parts, the ranked tracks, the race rows and the quiz
// answers' texts; and the small layout kit they share with the blocks (labels, frames, stacks,
// rows laid by hand).
#include <cmath>

#include "base/saturate.hpp"
#include "app/app.hpp"
#include "base/applog.hpp"
#include "service/models.hpp"
#include "app/recap_story.hpp"
#include "ui/recap/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::recap {
namespace {
// Reads recap JSON without failing on missing parts and lays its items out by hand. The lookups
// fall back to one shared null value, so the sections can chain them on an incomplete document.
// Sections build Stacks of text lines, measure them, then ask a Row for rectangles from left to
// right and paint into those. A Row only claims its space from the Ui in end(), so the parent's
// cursor has to stay put between its construction and that call.
const api::Json kNull;
}  // namespace

// ---- kit

const api::Json& at(const api::Json& v, std::string_view key) {
  // A missing key, or a value that is not an object, gives the shared null, so nested calls need
  // no checks in between. The result is a reference into v, which must outlive it.
  if (!v.is_object()) return kNull;
  auto it = v.find(key);
  return it == v.end() ? kNull : *it;
}

const api::Json& nth(const api::Json& v, std::size_t i) {
  // The bounds check lets callers ask for the first entry of an empty or absent list.
  if (!v.is_array() || i >= v.size()) return kNull;
  return v[i];
}

// Empty stays empty, because callers test for that to choose a placeholder.
std::string cover_url(std::string_view url) { return url.empty() ? std::string() : models::absolute_url(url); }

void label(Ui& ui, const FontId& font, Color color, std::string_view text) {
  // Empty text still takes one line of height, so the blocks below do not move up.
  if (text.empty()) {
    ui.allocate_space({0, css::line_h(ui, font)});
    return;
  }
  css::block_text(ui, font, color, text);
}

// Paints one line at a given point and returns its width and line height without reserving space;
// callers do that themselves. A negative width, as left by a very narrow column, counts as zero.
Vec2 line_at(Ui& ui, const FontId& font, Color color, std::string_view text, float x, float y, float max_w,
             float letter_spacing) {
  const float lh = css::line_h(ui, font);
  GalleyPtr g = css::galley(ui, text, font, color, letter_spacing, std::max(0.0f, max_w));
  css::put(ui, font, g, color, x, y, lh);
  return {g->rect.width(), lh};
}

// Wraps and measures first, since the frame must be painted under the text and its size depends on
// the widest wrapped line. The wrapped lines are kept so that drawing uses the very breaks that
// were measured.
Rect framed(Ui& ui, Vec2 pad, float radius, Color fill, Color stroke, const std::vector<Line>& lines) {
  const float inner_max = std::max(0.0f, ui.available_width() - 2 * pad.x);
  std::vector<std::vector<std::string>> wrapped;
  float w = 0, h = 0;
  for (const Line& l : lines) {
    wrapped.push_back(css::wrap_lines(ui, l.text, l.font, inner_max));
    for (const auto& s : wrapped.back()) w = std::max(w, css::width(ui, s, l.font));
    h += css::line_h(ui, l.font) * static_cast<float>(wrapped.back().size());
  }
  w = std::min(w, inner_max);
  const Rect r = ui.allocate_space({w + 2 * pad.x, h + 2 * pad.y});
  // The radius is capped at half the height, so a large one gives a pill: a frame 40 points high
  // gets at most 20.
  ui.painter().rect(r, std::min(radius, r.height() / 2), fill, Stroke{1, stroke}, StrokeKind::Inside);
  float y = r.min.y + pad.y;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float lh = css::line_h(ui, lines[i].font);
    for (const auto& s : wrapped[i]) {
      // The spare point keeps the widest line, which exactly fills w, from being cut by rounding.
      line_at(ui, lines[i].font, lines[i].color, s, r.min.x + pad.x, y, w + 1);
      y += lh;
    }
  }
  return r;
}

// Lines never wrap here, so max_w limits the width only and the height is the same for any value.
// Spacing counts between lines, not before the first.
Vec2 Stack::size(const Ui& ui, float max_w) const {
  Vec2 s{0, 0};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    s.x = std::max(s.x, css::width(ui, lines[i].text, lines[i].font));
    s.y += css::line_h(ui, lines[i].font) + (i ? spacing : 0);
  }
  s.x = std::min(s.x, max_w);
  return s;
}

void Stack::paint(Ui& ui, Vec2 at_pt, float max_w) const {
  float y = at_pt.y;
  for (const Line& l : lines) y += line_at(ui, l.font, l.color, l.text, at_pt.x, y, max_w).y + spacing;
}

// Remembers the cursor as the row's top left corner, so it must be built after everything above
// the row has been allocated.
Row::Row(Ui& ui, float height, float gap)
    : ui_(ui), height_(height), gap_(gap), x_(ui.cursor().x), top_(ui.cursor().y) {}

// Puts an item after the previous one and the gap, centred vertically: 40 points high in a row of
// 120 starts 40 below the top. The width is cut at the column's right edge, possibly to zero; the
// height is not.
Rect Row::place(Vec2 size) {
  if (!first_) x_ += gap_;
  first_ = false;
  const float w = std::max(0.0f, std::min(size.x, ui_.max_rect().max.x - x_));
  const Rect r = Rect::from_min_size({x_, top_ + (height_ - size.y) / 2}, {w, size.y});
  x_ += w;
  return r;
}

// The width the next place() can give, with its gap already taken off. Read it before placing, as
// placing uses it up.
float Row::left() const { return std::max(0.0f, ui_.max_rect().max.x - x_ - (first_ ? 0 : gap_)); }

// Reserves the width used so far, measured from the cursor, at the full row height. Without this
// call the next block would be drawn over the row.
void Row::end() { ui_.allocate_space({std::max(0.0f, x_ - ui_.cursor().x), height_}); }

namespace {

// Stacks side by side, `gap` apart, each cut to what is left of the line.
void stack_row(Ui& ui, const std::vector<Stack>& items, float gap) {
  float h = 0;
  // Heights do not depend on the width limit, so infinity is enough to find the tallest stack.
  for (const Stack& s : items) h = std::max(h, s.size(ui, INFINITY).y);
  Row row(ui, h, gap);
  for (const Stack& s : items) {
    const Rect r = row.place(s.size(ui, row.left()));
    s.paint(ui, r.min, r.width() + 1);
  }
  row.end();
}

// The cover drawn by `art` at a rectangle of the row.
void art_at(Ui& ui, const app::App& app, std::string_view cover, bool circular, Rect r, std::string_view salt) {
  // Drawing in a child leaves the parent's cursor alone, which Row::end() relies on. The size
  // follows the rectangle, so a cover cut by a narrow row shrinks.
  Ui cell = ui.child(r, salt);
  art(cell, app, cover, circular, r.width());
}

}  // namespace

// ---- sections

void title_card(Ui& ui, const SlideTones& tones, const api::Json& doc, bool own, const app::App& app) {
  const api::Json& artists = at(doc, "topArtists");
  const api::Json& tracks = at(doc, "topTracks");
  std::string cover(st(nth(artists, 0), "thumbnail"));
  // The top artist's picture is preferred, then the top track's; with neither, art draws its plain
  // placeholder.
  if (cover.empty()) cover = st(nth(tracks, 0), "thumbnail");
  const std::int64_t year = om::saturate_i64(num(doc, "year"));
  Stack text{{{bold(14), tones.primary, applog::fill("RÉCAP {}", {std::to_string(year)})},
              {kit::black(36), tones.text,
               own ? std::string("Ton année") : applog::fill("L'année de {}", {st(doc, "username")})},
              {FontId::proportional(20), tones.text, applog::fill("{} minutes", {fmt(at(doc, "totalMinutes"))})}}};
  // 138 is the 120 point cover plus the 18 point gap of the row.
  const float max_w = std::max(0.0f, ui.available_width() - 138);
  const Vec2 ts = text.size(ui, max_w);
  Row row(ui, std::max(120.0f, ts.y), 18);
  art_at(ui, app, cover, false, row.place({120, 120}), "title-cover");
  const Rect t = row.place(ts);
  // The kicker keeps its letter spacing.
  line_at(ui, bold(14), tones.primary, text.lines[0].text, t.min.x, t.min.y, max_w, 2.5f);
  // The first line is already painted above, so the remaining two start one kicker line lower.
  Stack rest{{text.lines[1], text.lines[2]}};
  rest.paint(ui, {t.min.x, t.min.y + css::line_h(ui, bold(14))}, max_w);
  row.end();
}

// Two equal columns 20 points apart: in 420 points each gets 200 and the second starts at 220.
// Both are painted from the same start, and the space is reserved once, down to the longer one.
void top_lists(Ui& ui, const SlideTones& tones, const api::Json& doc) {
  const float w = ui.available_width(), col_w = (w - 20) / 2;
  const Vec2 start = ui.cursor();
  const FontId head = bold(13), line = FontId::proportional(16);
  float bottom = start.y;
  auto column = [&](float x, const char* header, const api::Json& list, std::string_view key) {
    float y = start.y;
    y += line_at(ui, head, tones.primary, header, x, y, col_w, 2).y + 4;
    // Five entries at most; a list that is missing leaves just its header.
    for (std::size_t i = 0; list.is_array() && i < list.size() && i < 5; ++i)
      y += line_at(ui, line, tones.text, std::to_string(i + 1) + ". " + std::string(st(list[i], key)), x, y, col_w).y;
    bottom = std::max(bottom, y);
  };
  column(start.x, "TOP ARTISTES", at(doc, "topArtists"), "artist");
  column(start.x + col_w + 20, "TOP TITRES", at(doc, "topTracks"), "title");
  ui.allocate_space({w, bottom - start.y});
}

void stats_row(Ui& ui, const SlideTones& tones, const api::Json& doc, std::string_view status_label) {
  std::vector<Stack> items;
  auto item = [&](std::string figure, const char* caption) {
    // An empty figure, such as a status label that is not set, drops the item with its caption.
    if (figure.empty()) return;
    items.push_back(Stack{{{kit::black(24), tones.text, std::move(figure)}, {FontId::proportional(13), tones.muted, caption}}});
  };
  item(fmt(at(doc, "uniqueArtists")), "artistes");
  item(fmt(at(doc, "activeDays")), "jours");
  item(std::string(status_label), "statut");
  stack_row(ui, items, 30);
}

void action_row(Ui& ui, const SlideTones& tones, app::App& app, std::int64_t year) {
  const char* labels[] = {"Ajouter la playlist", "Copier le lien", "Revoir"};
  Vec2 sizes[3];
  float h = 0;
  for (int i = 0; i < 3; ++i) {
    sizes[i] = button_size(ui, labels[i], i == 0);
    h = std::max(h, sizes[i].y);
  }
  // Two lines when the column is too narrow for the three pills side by side.
  const bool fits = sizes[0].x + sizes[1].x + sizes[2].x + 24 <= ui.available_width();
  Response clicks[3];
  Row first(ui, h, 12);
  clicks[0] = button_at(ui, tones, labels[0], true, first.place(sizes[0]));
  if (!fits) {
    first.end();
    ui.add_space(12);
  }
  // Built after the first row has ended, so when the pills do not fit it starts below it. When
  // they fit, it is never placed into or ended and takes no space.
  Row second(ui, h, 12);
  Row& rest = fits ? first : second;
  for (int i = 1; i < 3; ++i) clicks[i] = button_at(ui, tones, labels[i], false, rest.place(sizes[i]));
  rest.end();
  // Clicks are acted on once all three buttons are drawn, so an action cannot change the state
  // halfway through the row.
  if (clicks[0].clicked) app::add_recap_playlist(app, year);
  if (clicks[1].clicked) app::copy_recap_link(app, year, [ctx = ui.ctx()](const std::string& url) { ctx.copy_text(url); });
  if (clicks[2].clicked) app::replay_recap(app);
}

// The four parts keep their order of the day whatever their shares; only the one whose key equals
// top gets the primary colour.
void daypart_row(Ui& ui, const SlideTones& tones, const api::Json& dayparts, std::string_view top) {
  static constexpr std::pair<const char*, const char*> kParts[] = {
      {"morning", "Matin"}, {"afternoon", "Après-midi"}, {"evening", "Soir"}, {"night", "Nuit"}};
  std::vector<Stack> items;
  for (const auto& [key, name] : kParts)
    items.push_back(Stack{{{kit::black(26), key == top ? tones.primary : tones.text, decimal(num(dayparts, key)) + " %"},
                           {FontId::proportional(14), tones.muted, name}}});
  stack_row(ui, items, 22);
}

// position counts from zero, and the rank shown is one higher.
void rank_row(Ui& ui, const SlideTones& tones, const app::App& app, std::size_t position, const api::Json& entry) {
  const FontId rank_f = kit::black(30);
  const std::string rank = std::to_string(position + 1);
  Stack text{{{bold(17), tones.text, std::string(st(entry, "title"))},
              {FontId::proportional(13), tones.muted,
               applog::fill("{} · {} écoutes", {st(entry, "artist"), fmt(at(entry, "count"))})}}};
  Row row(ui, std::max(52.0f, text.size(ui, INFINITY).y), 14);
  // The rank column is as wide as two digits, so the covers line up.
  const float rank_w = std::max(css::width(ui, rank, rank_f), css::width(ui, "00", rank_f) * 0.6f);
  const Rect rr = row.place({rank_w, css::line_h(ui, rank_f)});
  line_at(ui, rank_f, tones.primary, rank, rr.min.x, rr.min.y, INFINITY);
  art_at(ui, app, st(entry, "thumbnail"), false, row.place({52, 52}), "rank-cover");
  // Taken before the text is placed, so measuring and painting share the same limit.
  const float left = row.left();
  const Rect t = row.place(text.size(ui, left));
  text.paint(ui, t.min, left);
  row.end();
}

// Each position moves a quarter of the way from a to b: the leader has a, position 2 an even mix
// and position 4 b itself.
Color race_colour(Color a, Color b, std::size_t position) {
  Color c = kit::mix(b, a, 0.25f * static_cast<float>(position));
  c.a = 255;
  return c;
}

void race_row(Ui& ui, const SlideTones& tones, const app::App& app, const api::Json& racer, double value,
              double max, std::size_t position, float row_width) {
  Row row(ui, 40, 12);
  art_at(ui, app, st(racer, "thumbnail"), true, row.place({40, 40}), "race-cover");
  // A fixed width whatever the name's length, so the bars of successive rows start at the same x.
  const Rect name = row.place({200, 40});
  line_at(ui, bold(15), tones.text, st(racer, "artist"), name.min.x, name.center().y - css::line_h(ui, bold(15)) / 2,
          200);
  // Cover, name and three gaps take 276 of the 360 points, leaving 84 for the minutes. A row width
  // of 800 gives a bar of 440; narrow rows keep at least 120.
  const float bar_w = std::max(row_width - 360, 120.0f);
  const Rect bar = row.place({bar_w, 28});
  ui.painter().rect_filled(bar, kBoxRadius, kit::fade(tones.text, 0.07f));
  // At least 10 points stay visible, also when max is zero, and the next line caps the fill at the
  // bar. With a bar of 440, a value of 50 out of 200 fills 110.
  const float fill = std::max(static_cast<float>(max > 0 ? value / max : 0) * bar.width(), 10.0f);
  ui.painter().rect_filled(Rect::from_min_size(bar.min, {std::min(fill, bar.width()), bar.height()}), kBoxRadius,
                           race_colour(tones.primary, tones.second, position));
  const std::string minutes =
      group_thousands(om::saturate_i64(std::round(value))) + " min";
  const FontId f = bold(15);
  const Rect m = row.place({css::width(ui, minutes, f), css::line_h(ui, f)});
  line_at(ui, f, tones.text, minutes, m.min.x, m.min.y, m.width() + 1);
  row.end();
}

// Reserves only the width the texts need, up to the given limit, and then paints them in that
// space.
void quiz_option_text(Ui& ui, const SlideTones& tones, const api::Json& entry, float width) {
  Stack text{{{bold(16), tones.text, std::string(st(entry, "title"))},
              {FontId::proportional(13), tones.muted, std::string(st(entry, "artist"))}}};
  const Vec2 s = text.size(ui, width);
  const Rect r = ui.allocate_space({s.x, s.y});
  text.paint(ui, r.min, width);
}

}  // namespace ui::recap
