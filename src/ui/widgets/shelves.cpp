// Shelves: horizontally scrolled rows of cards, with the home page's and the profile's.
#include "base/saturate.hpp"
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
#include "theme/palette.hpp"
#include "ui/kit/type.hpp"

namespace ui {

// The rank badge on a ranked shelf's cover.
constexpr float kRankRadius = 11;

namespace widgets {

// ---------------------------------------------------------------------------------------------
// Shelves

void shelf_row(Ui& ui, const theme::Palette& pal, std::string_view id, std::size_t count, float card_h,
               const std::function<void(Ui&, std::size_t)>& item) {
  // The row is drawn in a child that starts at the cursor and reaches the right edge, so the
  // scroll style and the zero spacing set below stay with the child.
  Vec2 start = ui.cursor();
  Ui child = ui.child(Rect(start, {ui.max_rect().max.x, ui.max_rect().max.y}), id);
  solid_scroll(child, pal);
  ScrollStyle ss = child.scroll_style();
  ss.width = 15;
  ss.inner_margin = 0;
  child.set_scroll_style(ss);
  child.set_spacing(0);
  // The area is as tall as its content: the tallest card and the space below the row, plus the
  // bar when the cards overflow the width.
  float row_w = count ? static_cast<float>(count) * (kCardWidth + kShelfGap) - kShelfGap : 0;
  float area_w = ui.max_rect().max.x - start.x;
  // An empty shelf has a card height and a row width of 0: the area then comes to 1 + 8 = 9
  // points, with no bar.
  float area_h = std::max(card_h, 1.0f) + 8 + (row_w > area_w ? ss.width : 0);
  Rect area(start, {ui.max_rect().max.x, start.y + area_h});
  child.scroll_area(area, id, [&](Ui& inner) {
    Vec2 origin = inner.cursor();
    // Only the cards in view are drawn; the others keep their place by arithmetic, so a shelf
    // of thousands costs a frame what a shelf of ten does.
    const Rect view = inner.clip_rect();
    // Cards sit at whole multiples of this step from the row's origin, which is what lets a card's
    // place be computed without drawing those before it.
    const float step = kCardWidth + kShelfGap;
    // Scrolled by two and a half steps, the division gives 2.5 and the floor 2: the card cut by
    // the left edge is still drawn. The clamp to 0 comes before the cast, since a negative float
    // has no defined value as an unsigned number.
    const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor((view.min.x - origin.x) / step)));
    for (std::size_t i = first; i < count; ++i) {
      const float x = origin.x + static_cast<float>(i) * step;
      // Places only grow with the index, so the first card past the right edge ends the loop.
      if (x > view.max.x) break;
      // The place is set afresh for each card: whatever space an item takes cannot shift the next
      // one.
      inner.set_cursor({x, origin.y});
      item(inner, i);
    }
    // The whole row's width, by a rectangle of no height: it takes no input from the cards.
    inner.set_cursor({origin.x, origin.y + card_h});
    // The width counts the cards that were skipped too. Without it the scroll range would depend
    // on which cards happen to be drawn.
    inner.allocate_space({row_w, 0});
    inner.add_space(8);
  }, false, true);
  // The cards moved the child's cursor, not this one; it is put under the area so that what
  // follows does not overlap the shelf.
  ui.set_cursor({start.x, area.max.y});
}

float skeleton_pulse(double t) { return static_cast<float>(0.55 + 0.25 * std::sin(3 * t)); }

// The tone follows the frame's input time, so placeholders drawn in the same frame pulse together.
Color skeleton_tone(Ui& ui, const theme::Palette& pal) {
  return kit::fade(pal.surface, skeleton_pulse(ui.ctx().input().time));
}

void shelf_skeleton(Ui& ui, const theme::Palette& pal, int shelves) {
  const Color c = skeleton_tone(ui, pal);
  const Painter& p = ui.painter();
  const bool square = theme::applied().term;
  // The pad is the inset of the cover inside its card, the same sum that the rank badge and the
  // private veil use below.
  const float bar = square ? 0 : 4, pad = 16 + square_hairline(ui), side = kCardWidth - 2 * pad;
  const float head_h = css::line_h(ui, kit::bold(square ? 14 : 24)) + 16;
  // The placeholder text gives the height of a card with a short subtitle, as no real one is known
  // yet.
  const float card_h = card_height(ui, kCardWidth, "-");
  const float width = ui.available_width();
  // n cards take n steps less one gap, so a gap is added to the width before dividing: a width
  // that holds exactly three cards gives 3, not 2. A narrower area than one card still shows one.
  const int cards = std::max(1, static_cast<int>(std::floor((width + kShelfGap) / (kCardWidth + kShelfGap))));
  for (int s = 0; s < shelves; ++s) {
    const Rect head = css::row(ui, head_h);
    // The heading's bar begins 4 points down and leaves 20 points under it, out of a head that is
    // the title's line plus 16.
    p.rect_filled(Rect::from_min_size(head.min + Vec2(0, 4), {std::min(240.0f, width), head_h - 24}), bar, c);
    const Rect row = css::row(ui, card_h + 8);
    for (int i = 0; i < cards; ++i) {
      const Vec2 at = row.min + Vec2(static_cast<float>(i) * (kCardWidth + kShelfGap) + pad, pad);
      p.rect_filled(Rect::from_min_size(at, {side, side}), bar, c);
      // The title's bar runs from 12 to 25 points under the square and the subtitle's starts at
      // 33, which leaves 8 points between them.
      p.rect_filled(Rect::from_min_size(at + Vec2(0, side + 12), {side * 0.75f, 13}), bar, c);
      p.rect_filled(Rect::from_min_size(at + Vec2(0, side + 33), {side * 0.5f, 11}), bar, c);
    }
    ui.add_space(40);
  }
  // The pulse needs frames even when there is no input; this asks for about twenty a second for as
  // long as the skeleton is drawn.
  ui.ctx().request_repaint_after(0.05);
}

namespace {

// The cards of one shelf, kept under its id while the list they show stays the same.
struct ShelfCards {
  std::uint64_t stamp = 0;
  // Starts at 0, which no real scale equals, so the first frame builds the cards even if the
  // caller's stamp is 0.
  float pixels_per_point = 0;
  bool square = false;
  std::vector<ShelfCard> cards;
  // The height given to all the cards of the shelf, so that one long subtitle does not leave them
  // uneven.
  float tallest = 0;
};

}  // namespace

// The stamp must cover everything that make reads, because make runs only when the cards are
// rebuilt; a field left out would stay stale on screen. In contrast react runs for each drawn card
// in each frame, and may read the live list.
void card_shelf(Ui& ui, const app::App& app, std::string_view id, std::uint64_t stamp, std::size_t count,
                const std::function<ShelfCard(std::size_t)>& make,
                const std::function<void(Ui&, std::size_t, Vec2, const CardResult&)>& react) {
  Context cx = ui.ctx();
  // The key joins the parent's id and the shelf's own: two shelves under one parent need different
  // ids, or they would rebuild over each other's cards.
  ShelfCards& kept = cx.data<ShelfCards>(ui.id().with(id).with("shelf-cards"));
  const float ppp = cx.pixels_per_point();
  // Scale and theme shape are compared as well as the list, since the kept heights were measured
  // under them.
  if (kept.stamp != stamp || kept.cards.size() != count || kept.pixels_per_point != ppp ||
      kept.square != theme::applied().term) {
    kept.stamp = stamp;
    kept.pixels_per_point = ppp;
    kept.square = theme::applied().term;
    kept.cards.clear();
    kept.cards.reserve(count);
    // Reset before measuring, so the shelf can shrink when a long subtitle leaves the list.
    kept.tallest = 0;
    for (std::size_t i = 0; i < count; ++i) {
      kept.cards.push_back(make(i));
      kept.tallest = std::max(kept.tallest, card_height(ui, kCardWidth, kept.cards.back().subtitle));
    }
  }
  const ShelfCards& cards = kept;
  shelf_row(ui, app.appearance.palette, id, count, cards.tallest, [&](Ui& row, std::size_t i) {
    // The corner is read before the card is drawn, while the cursor still stands on it; react uses
    // it to paint over the cover.
    const Vec2 at = row.cursor();
    const ShelfCard& c = cards.cards[i];
    const CardResult r = card_at(row, app, c.cover, c.mosaic, c.title, c.subtitle, false, kCardWidth, cards.tallest);
    react(row, i, at, r);
  });
}

std::string mix_subtitle(const models::DailyMix& mix) {
  // A description that is present is used as it is, even when empty; only an absent one gives way
  // to the count, such as "25 titres".
  if (mix.description) return *mix.description;
  return applog::fill("{} titres", {std::to_string(mix.tracks.size())});
}

std::string home_playlist_subtitle(const models::Playlist& p) {
  // Tracks of unknown length add nothing, and the sum stops at the type's limit instead of
  // overflowing.
  std::int64_t total = 0;
  for (const auto& t : p.tracks)
    if (t.durationMs) total = om::saturating_add(total, *t.durationMs);
  std::string n = std::to_string(p.tracks.size());
  // With less than a second in total, as when no track has a known length, the duration is left
  // out.
  if (total <= 999) return applog::fill("{} titres", {n});
  // For 5,025,000 ms the hours are 1 and the minutes (5025 % 3600) / 60 = 23, so twelve tracks
  // read "12 titres • 1 h 23 min".
  std::int64_t hours = total / 3600000, minutes = (total / 1000 % 3600) / 60;
  std::string d = hours < 1 ? applog::fill("{} min", {std::to_string(minutes)})
                            : applog::fill("{} h {} min", {std::to_string(hours), std::to_string(minutes)});
  return applog::fill("{} titres • {}", {n, d});
}

std::string profile_playlist_subtitle(const models::Playlist& p) {
  if (p.private_) return "Privée";
  // The announced count and the loaded tracks may differ, and the larger is shown: 40 announced
  // with none loaded gives "40 titres". Zero and one take the singular.
  auto n = std::max<std::int64_t>(p.trackCount, static_cast<std::int64_t>(p.tracks.size()));
  return applog::fill("{} titre{}", {std::to_string(n), n >= 2 ? "s" : ""});
}

std::optional<std::string> mix_cover(const models::DailyMix& mix) {
  // The mix's own cover comes first, then the first track's; mix_shelf stamps just these two
  // sources.
  if (mix.cover) return models::sized_art(*mix.cover, 300);
  if (!mix.tracks.empty()) return card_track_cover(mix.tracks.front());
  return std::nullopt;
}

std::optional<std::string> card_track_cover(const models::Track& t) { return t.art(300); }

namespace {

// What a playlist's card shows on the home page and the profile.
ShelfCard playlist_card(const models::Playlist& p, std::string subtitle) {
  ShelfCard c;
  if (p.cover) c.cover = models::sized_art(*p.cover, 300);
  // The mosaic is filled even when there is a cover; the card receives both.
  c.mosaic = playlist_thumbs(p.tracks, 300);
  c.title = p.name;
  c.subtitle = std::move(subtitle);
  return c;
}

// Folds in what a track's card shows, its title, artist and picture, along with its id.
Id with_track(Id h, const models::Track& t) {
  return h.with(t.id).with(t.title).with(t.artist).with(t.thumbnail.value_or(std::string()));
}

}  // namespace

void mix_shelf(Ui& ui, app::App& app, std::string_view id, const std::vector<models::DailyMix>& mixes) {
  Id stamp = Id::of("mixes");
  for (const auto& m : mixes) {
    // An absent description gets a mark of its own, because mix_subtitle shows a count for it but
    // nothing for an empty one.
    stamp = stamp.with(m.id).with(m.name).with(m.description.value_or("\x01")).with(m.cover.value_or("\x01"));
    stamp = stamp.with(m.tracks.size());
    if (!m.tracks.empty()) stamp = with_track(stamp, m.tracks.front());
  }
  card_shelf(ui, app, id, stamp.value, mixes.size(),
             [&](std::size_t i) { return ShelfCard{mix_cover(mixes[i]), {}, mixes[i].name, mix_subtitle(mixes[i])}; },
             [&](Ui&, std::size_t i, Vec2, const CardResult& r) {
               // Play is tested first, so a click that reports both does not also open the page.
               if (r.play) app.play_list(mixes[i].tracks, 0);
               else if (r.response.clicked) app.navigate(app::Page::mix(mixes[i].id));
             });
}

void home_playlists(Ui& ui, app::App& app, std::string_view id, const om::Revised<std::vector<models::Playlist>>& lists) {
  // Every change of the playlists gives them a new revision: the cards are built once per change.
  card_shelf(ui, app, id, lists.revision(), lists.size(),
             [&](std::size_t i) { return playlist_card(lists[i], home_playlist_subtitle(lists[i])); },
             [&](Ui&, std::size_t i, Vec2, const CardResult& r) {
               if (r.play) app.play_list(lists[i].tracks, 0);
               else if (r.response.clicked) app.navigate(app::Page::playlist(lists[i].id));
             });
}

std::string mood_subtitle(const app::Mood& mood) {
  std::size_t n = mood.tracks.size();
  return applog::fill("{} · {} titre{}", {mood.description, std::to_string(n), n >= 2 ? "s" : ""});
}

// Each pair holds a position in the caller's list and the mood there, so a shelf may show a
// selection: a card third in the row with position 7 sets chosen to 7. Without a click chosen is
// left untouched.
void mood_shelf(Ui& ui, app::App& app, std::string_view id,
                const std::vector<std::pair<std::size_t, const app::Mood*>>& moods,
                std::optional<std::size_t>& chosen) {
  Id stamp = Id::of("moods");
  for (const auto& [pos, m] : moods)
    stamp = stamp.with(pos).with(m->id).with(m->icon).with(m->name).with(m->description).with(m->tracks.size());
  card_shelf(ui, app, id, stamp.value, moods.size(),
             [&](std::size_t i) {
               const app::Mood& m = *moods[i].second;
               // The cover's text is built from the id and the icon, which is why both are in the
               // stamp.
               return ShelfCard{"mood:" + m.id + ":" + m.icon, {}, m.name, mood_subtitle(m)};
             },
             [&](Ui&, std::size_t i, Vec2, const CardResult& r) {
               if (r.play || r.response.clicked) chosen = moods[i].first;
             });
}

void profile_playlists(Ui& ui, app::App& app, const std::vector<models::Playlist>& lists,
                       std::optional<std::string>& chosen) {
  Id stamp = Id::of("profile-playlists");
  for (const auto& p : lists) {
    stamp = stamp.with(p.id).with(p.name).with(p.cover.value_or("\x01")).with(p.private_ ? 1 : 0);
    stamp = stamp.with(static_cast<std::uint64_t>(p.trackCount)).with(p.tracks.size());
    // The mosaic is made from the tracks, so each one's id and picture count here, where mix_shelf
    // needs only the first.
    for (const auto& t : p.tracks) stamp = stamp.with(t.id).with(t.thumbnail.value_or(std::string()));
  }
  card_shelf(ui, app, "profile-playlists", stamp.value, lists.size(),
             [&](std::size_t i) { return playlist_card(lists[i], profile_playlist_subtitle(lists[i])); },
             [&](Ui& row, std::size_t i, Vec2 at, const CardResult& r) {
               if (lists[i].private_) {
                 // The veil is painted after the card and therefore over it, on the cover's square
                 // alone.
                 float inset = 16 + square_hairline(row);
                 Color v = app.appearance.palette.bg_elevated.faded(0.45f);
                 row.painter().rect_filled(
                     Rect::from_min_size(at + Vec2(inset, inset), {kCardWidth - 2 * inset, kCardWidth - 2 * inset}), 0, v);
               }
               if (r.response.clicked) chosen = lists[i].id;
             });
}

void track_shelf(Ui& ui, app::App& app, std::string_view id,
                 const std::vector<std::pair<std::size_t, const models::Track*>>& tracks, bool ranked,
                 std::optional<std::size_t>& chosen,
                 const std::function<void(Ui&, const models::Track&)>& menu) {
  Id stamp = Id::of("tracks");
  // The position is stamped with the track, so a reordered list rebuilds its cards.
  for (const auto& [pos, t] : tracks) stamp = with_track(stamp.with(pos), *t);
  card_shelf(ui, app, id, stamp.value, tracks.size(),
             [&](std::size_t i) {
               const models::Track& t = *tracks[i].second;
               return ShelfCard{card_track_cover(t), {}, t.title, t.artist};
             },
             [&](Ui& row, std::size_t i, Vec2 at, const CardResult& r) {
               const std::size_t pos = tracks[i].first;
               const models::Track& t = *tracks[i].second;
               if (ranked) {
                 float inset = 16 + square_hairline(row);
                 FontId f = kit::black(13);
                 // The rank comes from the caller's position, not the place in the row: position 0
                 // shows 1.
                 std::string n = std::to_string(pos + 1);
                 // The badge is as wide as its number plus 9 points on each side, and is anchored
                 // 6 points inside the cover's lower left corner, so longer ranks grow to the
                 // right.
                 Vec2 size(css::width(row, n, f) + 18, css::line_h(row, f) + 4);
                 float bottom = at.y + kCardWidth - inset - 6;
                 Rect badge = Rect::from_min_size({at.x + inset + 6, bottom - size.y}, size);
                 row.painter().rect_filled(badge, kRankRadius, Color{0, 0, 0, 184});
                 css::text_center(row, f, Color::rgb(255, 255, 255), n, badge.center().x, badge.center().y);
               }
               if (r.play || r.response.clicked) chosen = pos;
               css::context_menu(row, r.response, app.appearance.palette, [&](Ui& m) {
                 // A menu given by the caller replaces the usual track menu entirely.
                 if (menu) menu(m, t);
                 else track_menu(m, app, t, TrackRowOpts{});
               });
             });
}

}  // namespace widgets

}  // namespace ui
