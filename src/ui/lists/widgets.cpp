// The small widgets of the list pages: empty states, the loading skeleton, the round and large
// buttons, the count line, section titles and grid cards.
#include <algorithm>
#include <cmath>

#include "base/saturate.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/lists.hpp"
#include "ui/widgets.hpp"

namespace ui::lists {

namespace {


// Reads the hover flag of a response already made, so round_button, play_large and card_base call
// it after their interact.
void hand_on_hover(Ui& ui, const Response& r) {
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
}

}  // namespace

void empty(Ui& ui, const app::App& app, std::string_view icon, std::string_view title, std::string_view line) {
  widgets::notice(ui, app.appearance.palette, {.kind = widgets::NoticeKind::Empty, .icon = icon, .title = title, .line = line});
}

// The css::row calls and add_space claim the room, and the shapes are then painted at fixed
// offsets inside it. With rows at zero or below, only the head and the gap under it remain.
void skeleton(Ui& ui, const theme::Palette& pal, bool avatar, int rows) {
  const Color c = widgets::skeleton_tone(ui, pal);
  const Painter& p = ui.painter();
  const float side = avatar ? 180 : 230;
  const Rect head = css::row(ui, side);
  const Rect pic = Rect::from_min_size(head.min, {side, side});
  if (avatar) p.circle_filled(pic.center(), side / 2, c);
  else p.rect_filled(pic, kit::corner(kit::kCorner), c);
  // The three head bars hang from the picture's vertical middle, so they suit both sizes. For the
  // 180-point avatar the middle is 90 points down, so the bars start at 50, 74 and 126.
  const float x = pic.max.x + 24, m = pic.center().y;
  const float bar = kit::corner(kit::kCornerSmall);
  p.rect_filled(Rect::from_min_size({x, m - 40}, {90, 12}), bar, c);
  p.rect_filled(Rect::from_min_size({x, m - 16}, {340, 40}), bar, c);
  p.rect_filled(Rect::from_min_size({x, m + 36}, {220, 14}), bar, c);
  ui.add_space(44);
  for (int i = 0; i < rows; ++i) {
    const Rect r = css::row(ui, 56);
    // The 40-point thumbnail leaves 8 points above and below in the 56-point row. The text bars
    // start 12 points after it, at 56 + 40 + 12 = 108.
    p.rect_filled(Rect::from_min_size({r.min.x + 56, r.min.y + 8}, {40, 40}), bar, c);
    p.rect_filled(Rect::from_min_size({r.min.x + 108, r.min.y + 12}, {220, 13}), bar, c);
    p.rect_filled(Rect::from_min_size({r.min.x + 108, r.min.y + 32}, {140, 11}), bar, c);
  }
  // Asked again on every call, so the repaints stop once the skeleton is no longer drawn.
  ui.ctx().request_repaint_after(0.05);
}

// The id is combined with the Ui's own, so buttons sharing a Ui need different ids. The click
// target is the full 40-point square, corners included, and the caller acts on the returned
// response.
Response round_button(Ui& ui, const theme::Palette& pal, std::string_view id, std::string_view icon,
                      Vec2 centre, bool active, std::string_view hover_text) {
  const Response r = ui.interact(Rect::from_center_size(centre, {40, 40}), ui.id().with("round").with(id),
                                 Sense::Click);
  const bool hot = r.hovered;
  Color fill = pal.surface, glyph = pal.text_secondary;
  // Active is tested before hover, so a hovered active button keeps its accent glyph and shows the
  // hover only by its larger circle.
  if (active) fill = pal.surface_hover, glyph = pal.accent_text;
  else if (hot) fill = pal.surface_hover, glyph = pal.text;
  ui.painter().circle_filled(centre, hot ? 21 : 20, fill);
  css::icon(ui, icon, glyph, centre.x, centre.y, 16);
  hand_on_hover(ui, r);
  ui.tooltip(r, hover_text);
  return r;
}

// The id is a fixed text, so one Ui id can hold a single such button without a clash.
Response play_large(Ui& ui, const theme::Palette& pal, bool playing, Vec2 top_left) {
  const Rect rect = Rect::from_min_size(top_left, {56, 56});
  const Response r = ui.interact(rect, ui.id().with("play-large"), Sense::Click);
  const bool hot = r.hovered;
  const char* icon = playing ? icon::pause : icon::play;
  const Vec2 c = rect.center();
  // A terminal-style palette gets a square that is only outlined until hovered. The fill goes
  // first so that the outline stays on top, and the glyph turns to the background colour to stand
  // out against it.
  if (pal.term) {
    if (hot) ui.painter().rect_filled(rect, 0, pal.primary);
    ui.painter().rect_stroke(rect, 0, Stroke{1, pal.primary});
    css::icon(ui, icon, hot ? pal.bg : pal.accent_text, c.x, c.y, 22);
  } else {
    ui.painter().circle_filled(c, hot ? 29.1f : 28, hot ? pal.primary_hover : pal.primary);
    css::icon(ui, icon, Color{0, 0, 0, 255}, c.x, c.y, 22);
  }
  hand_on_hover(ui, r);
  return r;
}

// A track without a duration still counts as a title but adds no time. The sum stops at the 64-bit
// limit instead of overflowing.
std::string count_meta(const std::vector<models::Track>& tracks, std::string_view suffix) {
  std::int64_t total = 0;
  for (const auto& t : tracks) total = om::saturating_add(total, t.durationMs.value_or(0));
  std::string count = applog::fill("{} titres", {std::to_string(tracks.size())});
  // Below one second the suffix is left out together with the duration.
  if (total < 1000) return count;
  // Both parts round down: 3,725,000 ms is 3,725 s, which gives 1 hour and 125 / 60 = 2 minutes,
  // while 59,999 ms prints as 0 min.
  const std::int64_t hours = total / 3600000, minutes = (total / 1000 % 3600) / 60;
  const std::string d = total < 3600000
                            ? applog::fill("{} min", {std::to_string(minutes)})
                            : applog::fill("{} h {} min", {std::to_string(hours), std::to_string(minutes)});
  return count + " • " + d + std::string(suffix);
}

void section(Ui& ui, Color title_color, Color count_color, std::string_view title,
             std::optional<std::int64_t> count) {
  ui.add_space(32);
  const FontId tf = kit::black(22), cf = kit::semibold(13);
  const float lt = css::line_h(ui, tf);
  const Rect row = css::row(ui, lt + 12);
  const Rect tr = css::put(ui, tf, css::galley(ui, title, tf, title_color, 0, INFINITY), title_color,
                           row.min.x, row.min.y, lt);
  // Only a missing count ends here; a count of zero is drawn.
  if (!count) return;
  const float x = tr.max.x + 6 + css::width(ui, " ", tf);
  const float lc = css::line_h(ui, cf);
  // Lowers the smaller count against the title. With line heights of 30 and 18 it starts 18.6 -
  // 6.48 = 12.12 points below the title's top.
  const float y = row.min.y + 0.62f * lt - 0.36f * lc;
  const std::string n = std::to_string(*count);
  css::put(ui, cf, css::galley(ui, n, cf, count_color, 0, INFINITY), count_color, x, y, lc);
}

// Fills the whole card, so it has to run before the card's picture and texts are painted, or it
// would cover them.
Response card_base(Ui& ui, const theme::Palette& pal, Rect card, std::string_view id) {
  const Response r = ui.interact(card, ui.id().with("grid").with(id), Sense::Click);
  ui.painter().rect_filled(card, kit::corner(kit::kCornerCard), r.hovered ? pal.surface_hover : pal.surface);
  hand_on_hover(ui, r);
  return r;
}

void card_texts(Ui& ui, Color title_color, Color line_color, std::string_view title, std::string_view line,
                float left, float right, float top) {
  const FontId tf = kit::bold(15), lf = FontId::proportional(13);
  // Leaves 16 points on each side, and stops at zero for cards narrower than 32. A card from 0 to
  // 160 gives a width of 128 around 80, so a title measuring 100 starts at 30.
  const float w = std::max(0.0f, right - left - 32), cx = (left + right) / 2;
  const float lt = css::line_h(ui, tf), ll = css::line_h(ui, lf);
  auto centred = [&](std::string_view text, const FontId& f, Color c, float y, float lh) {
    auto g = css::galley(ui, text, f, c, 0, w);
    css::put(ui, f, g, c, cx - g->rect.width() / 2, y, lh);
  };
  centred(title, tf, title_color, top, lt);
  centred(line, lf, line_color, top + lt + 4, ll);
}

// Repeats the fonts and the 4-point gap of card_texts; the two must change together, or the room
// reserved no longer matches what is drawn.
float texts_h(const Ui& ui) {
  return css::line_h(ui, kit::bold(15)) + 4 + css::line_h(ui, FontId::proportional(13));
}

std::string capitalize(std::string_view text) {
  if (text.empty()) return {};
  // Steps over UTF-8 continuation bytes so that the first character reaches upper whole: "é" is
  // two bytes, giving n = 2. The rest of the text is kept as it is.
  std::size_t n = 1;
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return textutil::upper(text.substr(0, n)) + std::string(text.substr(n));
}

}  // namespace ui::lists
