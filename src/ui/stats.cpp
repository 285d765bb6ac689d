// The statistics page: the period tabs and the two recap buttons in one row (two lines when the
// window is narrow), then the figures of the chosen period: four summary cards, the six top
// artists, the ten top tracks (a click plays them) and the plays by hour of the day. While the
// sections draw, the statistics are taken out of the state so the actions they call may change
// it; they go back only if nothing newer arrived meanwhile.
#include "ui/stats.hpp"

#include <algorithm>

#include <cmath>
#include <limits>

#include "base/saturate.hpp"
#include "base/applog.hpp"
#include "ui/fonts.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/listen.hpp"
#include "ui/lists.hpp"
#include "ui/widgets.hpp"

namespace ui::stats {
namespace {

// A period's tab.
constexpr float kTabRadius = 16;
// Below the top artists, the top tracks and the hours.
constexpr float kSectionGap = 30;

// The chosen tab is filled with the palette's primary colour, so its label takes this fixed white
// instead of a text colour from the palette.
constexpr Color kWhite{255, 255, 255, 255};

using kit::bold;
using kit::semibold;

// One line centred on cx, cut with "…" to the width.
void centred_line(Ui& ui, const FontId& font, Color color, std::string_view text, float cx, float top, float max_w) {
  // The text is laid out within max_w first and centred by the width it really came out at, so a
  // short name and a cut one are both centred on cx.
  GalleyPtr g = css::galley(ui, text, font, color, 0, max_w);
  css::put(ui, font, g, color, cx - g->rect.width() / 2, top, css::line_h(ui, font));
}

// Everything is measured before anything is placed, because the sum of the widths decides between
// one line and two. Tab clicks act as soon as they are seen, while the recap buttons act once both
// are painted.
void header(Ui& ui, app::App& app, const theme::Palette& pal) {
  const FontId title_f = bold(24), tab_f = semibold(13);
  const float wt = css::width(ui, "Mes statistiques", title_f), lt = css::line_h(ui, title_f);
  float tab_w[4];
  // The 18 is the three gaps of 6 between four tabs. Each tab adds its label's width plus 28,
  // which is 14 on either side of the centred text.
  float wg = 18;
  for (int i = 0; i < 4; ++i) {
    tab_w[i] = css::width(ui, PERIODS[i].label, tab_f) + 28;
    wg += tab_w[i];
  }
  css::Btn month;
  month.icon = icon::calendar_days;
  month.label = "Récap du mois";
  month.pad = {24, 10};
  // The copy keeps the month button's padding. Only s1.y enters the line height rh below, so
  // padding that makes the year button taller must be taken into account there too.
  css::Btn year = month;
  year.icon = icon::share_nodes;
  year.label = "Partager mon récap";
  const Vec2 s1 = month.measure(ui), s2 = year.measure(ui);
  const float rh = std::max(s1.y, lt), n = wt + wg + s1.x + s2.x, a = ui.available_width();
  // The 48 asks for at least 16 in each of the three gaps between title, tabs, month button and
  // year button. With n = 800 the single line needs 848 points; at 860 each gap becomes 20.
  const bool wide = n + 48 <= a;
  // Two lines take two heights rh and 16 between them. line1 and line2 are the vertical centres,
  // so title, tabs and buttons of different heights stay aligned.
  const Rect row = css::row(ui, wide ? rh : 2 * rh + 16);
  const float left = row.min.x, line1 = row.min.y + rh / 2;
  const float line2 = row.min.y + rh + 16 + rh / 2;
  const float gap = (a - n) / 3;

  css::text_mid(ui, title_f, pal.text, "Mes statistiques", left, line1, INFINITY);
  // On two lines the tabs are pushed to the right edge, but keep at least 16 from the title, even
  // if they then run past that edge.
  float x = left + wt + (wide ? gap : std::max(a - wt - wg, 16.0f));
  const float tab_h = css::line_h(ui, tab_f) + 14;
  for (int i = 0; i < 4; ++i) {
    const Rect t = Rect::from_min_size({x, line1 - tab_h / 2}, {tab_w[i], tab_h});
    const Response r = ui.interact(t, ui.id().with("range").with(PERIODS[i].key), Sense::Click);
    const bool on = app.browsing.stats.range == PERIODS[i].key;
    ui.painter().rect_filled(t, kit::corner(kTabRadius), on ? pal.primary : pal.surface);
    css::text_center(ui, tab_f, on ? kWhite : r.hovered ? pal.text : pal.text_secondary, PERIODS[i].label,
                     t.center().x, t.center().y);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    if (r.clicked) app.set_stats_range(PERIODS[i].key);
    // No gap follows the last tab, so x ends exactly at its right edge, which is where the month
    // button's gap is counted from.
    x += tab_w[i] + (i < 3 ? 6 : 0);
  }
  Response r1, r2;
  if (wide) {
    r1 = month.paint(ui, pal, Rect::from_min_size({x + gap, line1 - s1.y / 2}, s1));
    // The year button is placed from the row's right edge rather than from x, so it ends flush
    // with the content below.
    r2 = year.paint(ui, pal, Rect::from_min_size({row.max.x - s2.x, line1 - s2.y / 2}, s2));
  } else {
    r1 = month.paint(ui, pal, Rect::from_min_size({left, line2 - s1.y / 2}, s1));
    r2 = year.paint(ui, pal, Rect::from_min_size({left + s1.x + 16, line2 - s2.y / 2}, s2));
  }
  if (r1.clicked) app.open_month_recap(std::nullopt);
  if (r2.clicked) app.open_recap(app.current_year());
  ui.add_space(22);
}

// The size of the cards depends on the widest figure or label, so all four share one layout and
// switch together from one row to two.
void cards(Ui& ui, const theme::Palette& pal, const models::Stats& s) {
  const float p = css::hairline(ui);
  const FontId value_f = kit::black(26), label_f = FontId::proportional(12);
  // The height is 18 of padding above and below, the 28.6 value line, 4 between value and label,
  // the label's line and both borders. The offsets used for drawing below repeat these numbers, so
  // change them together.
  const float h = 36 + 28.6f + 4 + css::line_h(ui, label_f) + 2 * p;
  const std::pair<const char*, std::string> items[] = {
      {"ÉCOUTÉES", duration(s.totalMinutes)},
      {"LECTURES", std::to_string(s.totalPlays)},
      {"TITRES DIFFÉRENTS", std::to_string(s.uniqueTracks)},
      {"ARTISTES", std::to_string(s.uniqueArtists)},
  };
  // Four cards a row while every value and label fits its card; else two rows of two, rather
  // than figures cut short.
  float need = 0;
  // Labels are measured with the same 0.48 they are drawn with; measuring them otherwise could
  // pick four cards where a label is then cut.
  for (const auto& [label, value] : items)
    need = std::max({need, css::width(ui, value, value_f),
                     css::galley(ui, label, label_f, Color{}, 0.48f, INFINITY)->rect.width()});
  const float full_w = ui.available_width();
  // The 42 is three gaps of 14, and the 34 is what the text loses to a card's sides. At a width of
  // 742 a card is 175 wide and leaves 141 for text; if need is above 141, two cards a row are 364
  // wide each.
  const int per_row = (full_w - 42) / 4 - 34 >= need ? 4 : 2;
  const float wc = (full_w - 14.0f * static_cast<float>(per_row - 1)) / static_cast<float>(per_row);
  const Rect row = css::row(ui, per_row == 4 ? h : 2 * h + 14);
  for (int i = 0; i < 4; ++i) {
    const float col = static_cast<float>(i % per_row), line = static_cast<float>(i / per_row);
    const Rect c = Rect::from_min_size({row.min.x + col * (wc + 14), row.min.y + line * (h + 14)}, {wc, h});
    ui.painter().rect_filled(c, kit::corner(kit::kCornerCard), pal.bg_elevated);
    css::border(ui, c, kit::corner(kit::kCornerCard), pal.border);
    const float vx = c.min.x + p + 16, vy = c.min.y + p + 18;
    css::paragraph(ui, value_f, pal.text, items[i].second, 1, vx, vy, wc - 34, 28.6f, true);
    css::put(ui, label_f, css::galley(ui, items[i].first, label_f, pal.text_secondary, 0.48f, wc - 34),
             pal.text_secondary, vx, vy + 32.6f, css::line_h(ui, label_f));
  }
  ui.add_space(28);
}

// The top artists; the id of the artist whose tile was clicked.
std::optional<std::string> artists(Ui& ui, app::App& app, const theme::Palette& pal,
                                   const std::vector<models::StatsArtist>& list) {
  h3(ui, pal.text, "Top artistes");
  const FontId name_f = semibold(13), cap_f = FontId::proportional(11);
  // The 70 is five gaps of 14 between six tiles, so a width of 790 gives tiles of 120. The divisor
  // stays 6 when the list is shorter: tiles keep their size and the row's right side stays empty.
  const float w = ui.available_width(), t = (w - 70) / 6;
  const Rect row = css::row(ui, t + 6 + css::line_h(ui, name_f) + 6 + css::line_h(ui, cap_f));
  std::optional<std::string> open;
  for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), 6); ++i) {
    const auto& a = list[i];
    const float x = row.min.x + static_cast<float>(i) * (t + 14);
    const Rect photo = Rect::from_min_size({x, row.min.y}, {t, t});
    // The photo found for the name goes before the statistics' thumbnail: while it loads the
    // placeholder shows, never the other picture. A known artist's whole tile, photo, name
    // and caption, opens the artist page.
    const auto found = app.artist_photo(a.artist);
    std::optional<std::string> url = a.thumbnail;
    // An artist found without a photo address still shows the thumbnail from the statistics.
    if (found && !found->second.empty()) url = found->second;
    TextureHandle tex;
    if (url) tex = widgets::cover_texture(ui, app, models::sized_art(*url, 300), photo);
    if (found) {
      const Rect tile(photo.min, {photo.max.x, row.max.y});
      const Response r = ui.interact(tile, ui.id().with("stat-artist").with(i), Sense::Click);
      if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
      // The id is copied into the result, so it outlives the lookup. An artist found with an empty
      // id leaves the result unset.
      if (r.clicked && !found->first.empty()) open = found->first;
    }
    if (tex) {
      // Half the side as radius makes the square a circle. The cap of 255 takes effect only for
      // tiles wider than 510.
      ui.painter().image_rounded(tex->id, photo, std::min(t / 2, 255.0f), widgets::square_crop(tex->size()));
    } else {
      ui.painter().circle_filled(photo.center(), t / 2, pal.surface);
      css::icon(ui, icon::user, pal.text_muted, photo.center().x, photo.center().y, 24);
    }
    const float cx = photo.center().x;
    centred_line(ui, name_f, pal.text, a.artist, cx, photo.max.y + 6, t);
    centred_line(ui, cap_f, pal.text_secondary, artist_caption(a.count, a.ms), cx,
                 photo.max.y + 8 + css::line_h(ui, name_f), t);
  }
  ui.add_space(kSectionGap);
  return open;
}

// The top ten titles; the row that was clicked.
std::optional<std::size_t> tracks(Ui& ui, app::App& app, const theme::Palette& pal,
                                  const std::vector<models::StatsTrack>& list) {
  h3(ui, pal.text, "Top titres");
  const std::size_t n = std::min<std::size_t>(list.size(), 10);
  std::optional<std::size_t> play;
  const FontId pos_f = bold(16), right_f = bold(13), title_f = FontId::proportional(14),
               artist_f = FontId::proportional(12);
  // The index reported for a click is also the position in the queue built by top_queue, so both
  // must go through the list from its start, in the same order and with the same limit of ten.
  for (std::size_t i = 0; i < n; ++i) {
    const auto& t = list[i];
    if (i > 0) ui.add_space(2);
    const Rect r = css::row(ui, 60);
    const Response resp = ui.interact(r, ui.id().with("stat-track").with(i), Sense::Click);
    if (resp.hovered) {
      ui.painter().rect_filled(r, kit::corner(kit::kCorner), pal.surface_hover);
      ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    }
    if (resp.clicked) play = i;
    const float y = r.center().y;
    css::text_center(ui, pos_f, pal.text_secondary, std::to_string(i + 1), r.min.x + 19, y);
    std::optional<std::string> cover;
    if (t.thumbnail) cover = models::sized_art(*t.thumbnail, 120);
    widgets::paint_cover_radius(ui, app, cover, Rect::from_min_size({r.min.x + 38, y - 22}, {44, 44}),
                                widgets::Radius(kit::corner(kit::kCornerSmall)));
    // The caption goes first because its left edge limits the title and the artist. If that edge
    // is at 500 in a row starting at 0, they get 500 - 12 - 90 = 398 points; a very narrow row
    // gives 0, not a negative width.
    const Rect right = css::text_right(ui, right_f, pal.accent_text, track_caption(t.count, t.ms), r.max.x - 8, y);
    const float tx = r.min.x + 90, tw = std::max(0.0f, right.min.x - 12 - tx);
    const float lt = css::line_h(ui, title_f), la = css::line_h(ui, artist_f), top = y - (lt + la) / 2;
    css::put(ui, title_f, css::galley(ui, t.title, title_f, pal.text, 0, tw), pal.text, tx, top, lt);
    css::put(ui, artist_f, css::galley(ui, t.artist, artist_f, pal.text_secondary, 0, tw), pal.text_secondary, tx,
             top + lt, la);
  }
  ui.add_space(kSectionGap);
  return play;
}

// The queue a click on a top title plays: the ten titles shown.
std::vector<models::Track> top_queue(const std::vector<models::StatsTrack>& list) {
  // Entries are copied in list order with none skipped, which keeps a clicked row's index valid
  // here. Only the id, title, artist and thumbnail are filled in.
  std::vector<models::Track> queue;
  for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), 10); ++i) {
    models::Track t;
    t.id = list[i].id;
    t.title = list[i].title;
    t.artist = list[i].artist;
    t.thumbnail = list[i].thumbnail;
    queue.push_back(std::move(t));
  }
  return queue;
}

// Each of the 24 hours gets a slot, with 3 between slots (69 in all). The bars stand on a base 16
// above the row's bottom, leaving room for the labels under hours 0, 6, 12 and 18.
void hours(Ui& ui, const theme::Palette& pal, const std::vector<std::int64_t>& by_hour) {
  h3(ui, pal.text, "Quand vous écoutez");
  const Rect row = css::row(ui, 120);
  // Starting from 1 keeps the scale above zero for an empty or all-zero list.
  std::int64_t busiest = 1;
  for (auto v : by_hour) busiest = std::max(busiest, v);
  const float slot = (row.width() - 69) / 24, base = row.max.y - 16;
  const FontId label_f = FontId::proportional(10);
  for (int i = 0; i < 24; ++i) {
    // A list shorter than 24 reads as 0 plays for the hours it lacks, so the chart still has all
    // its slots.
    const std::int64_t v = static_cast<std::size_t>(i) < by_hour.size() ? by_hour[static_cast<std::size_t>(i)] : 0;
    const float x = row.min.x + static_cast<float>(i) * (slot + 3), bw = std::min(slot, 18.0f);
    const float cx = x + slot / 2, h = bar_height(v, busiest);
    ui.painter().rect_filled(Rect({cx - bw / 2, base - h}, {cx + bw / 2, base}), CornerRadius(3, 3, 0, 0), pal.primary);
    if (i % 6 == 0)
      css::text_center(ui, label_f, pal.text_muted, std::to_string(i) + "h", cx, row.max.y - 6);
    // The hover area is the slot over the row's full height, not the bar, so the tooltip can be
    // reached over an hour with few plays. Its plural starts at 2, as French has it: "0 lecture",
    // "1 lecture", "2 lectures".
    const Response r = ui.interact(Rect({x, row.min.y}, {x + slot, row.max.y}), ui.id().with("hour").with(i), Sense::Hover);
    ui.tooltip(r, applog::fill("{}h : {} lecture{}", {std::to_string(i), std::to_string(v), v >= 2 ? "s" : ""}));
  }
  ui.add_space(kSectionGap);
}

}  // namespace

// Zero minutes of remainder are left out: 59 gives "59 min", 60 gives "1 h" and 125 gives "2 h 5
// min".
std::string duration(std::int64_t m) {
  if (m < 60) return std::to_string(m) + " min";
  const std::int64_t h = m / 60, r = m % 60;
  return r ? applog::fill("{} h {} min", {std::to_string(h), std::to_string(r)}) : std::to_string(h) + " h";
}

// Halves round away from zero: 29999 ms gives 0, 30000 gives 1 and 90000 gives 2.
std::int64_t ms_minutes(std::int64_t ms) {
  return om::saturate_i64(std::round(static_cast<double>(ms) / 60000.0));
}

// A count of 0 falls back to the time: 5400000 ms is 90 minutes, shown as "1 h 30 min".
std::string artist_caption(std::int64_t count, std::int64_t ms) {
  if (count > 0) return applog::fill("{} lecture{}", {std::to_string(count), count == 1 ? "" : "s"});
  return duration(ms_minutes(ms));
}

std::string track_caption(std::int64_t count, std::int64_t ms) {
  if (count > 0) return std::to_string(count) + "×";
  return duration(ms_minutes(ms));
}

// The share of the busiest hour is rounded to a whole percent, raised to at least 3, multiplied by
// 1.1 and capped at 94. Against a busiest of 10, a value of 5 gives 55, 0 gives 3.3 so that an
// empty hour keeps a stub, and 10 gives 94 rather than 110. Shares of 86 percent and more all
// reach the cap. A busiest below 1 counts as 1, which avoids a division by zero.
float bar_height(std::int64_t value, std::int64_t busiest) {
  const double pct = std::round(100.0 * static_cast<double>(value) / static_cast<double>(std::max<std::int64_t>(busiest, 1)));
  return static_cast<float>(std::min(94.0, std::max(3.0, 1.1 * std::max(3.0, pct))));
}

void h3(Ui& ui, Color color, std::string_view text) {
  const FontId f = bold(18);
  // The text is put at the row's top, so the extra 14 becomes the space between the heading and
  // its section.
  const Rect r = css::row(ui, css::line_h(ui, f) + 14);
  css::put(ui, f, css::galley(ui, text, f, color, 0, r.width()), color, r.min.x, r.min.y, css::line_h(ui, f));
}

void show(Ui& ui, app::App& app) {
  const theme::Palette pal = app.appearance.palette;
  // Spacing between items is set to zero because the sections add their own gaps; any other value
  // would come on top of them.
  ui.set_spacing(0);
  // The header is drawn in every state, so another period can be chosen while loading, after a
  // failure or with no history. It runs before the slot is read, so the state checks come after
  // whatever a tab click did.
  header(ui, app, pal);
  const auto& slot = app.browsing.stats.data;
  if (slot.is_not_asked() || slot.is_loading()) return listen::loading(ui, pal, "Calcul de vos statistiques…");
  if (slot.is_failed()) {
    // Nothing reads the slot after load_stats, since the function returns at once.
    if (widgets::failed_notice(ui, pal, "Impossible de charger les statistiques.", *slot.failure())) app.load_stats();
    return;
  }
  // The value is read only here, once not asked, loading and failed have each returned.
  if (slot.value()->totalPlays <= 0)
    return lists::empty(ui, app, icon::chart_simple, "Pas encore d'historique sur cette période", "Écoutez de la musique et revenez ici.");

  // Drawn from the stored answer itself: what a click asks for is done once the page is
  // drawn, since playing or leaving may replace that answer.
  const models::Stats& s = *slot.value();
  cards(ui, pal, s);
  std::optional<std::string> open;
  std::optional<std::size_t> play;
  if (!s.topArtists.empty()) open = artists(ui, app, pal, s.topArtists);
  if (!s.topTracks.empty()) play = tracks(ui, app, pal, s.topTracks);
  // An empty list or one with only zeros draws no chart; otherwise it would be a row of 24 equal
  // stubs.
  if (std::any_of(s.byHour.begin(), s.byHour.end(), [](std::int64_t v) { return v > 0; })) hours(ui, pal, s.byHour);
  ui.add_space(40);
  // The queue is a copy made before play_list runs, and open holds its own string, so neither
  // action needs s once the stored answer is replaced. Keep any further use of s above these two
  // lines.
  if (play) app.play_list(top_queue(s.topTracks), *play);
  if (open) app.navigate(app::Page::artist(*open));
}

}  // namespace ui::stats
