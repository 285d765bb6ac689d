// Shelves: horizontally scrolled rows of cards, with the home page's and the profile's.
#include "ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "theme/fonts.hpp"
#include "theme/spec.hpp"

namespace ui {

namespace widgets {

// ---------------------------------------------------------------------------------------------
// Shelves

void shelf_row(Ui& ui, const theme::Palette& pal, std::string_view id, std::size_t count,
               const std::function<void(Ui&, std::size_t)>& item) {
  Vec2 start = ui.cursor();
  Ui child = ui.child(Rect(start, {ui.max_rect().max.x, ui.max_rect().max.y}), id);
  solid_scroll(child, pal);
  ScrollStyle ss = child.scroll_style();
  ss.width = 15;
  ss.inner_margin = 0;
  child.set_scroll_style(ss);
  child.set_spacing(0);
  // The area is as tall as its content: the tallest card of the previous frame and the space
  // below the row, plus the bar when the cards overflow the width.
  Context cx = ui.ctx();
  Id hid = ui.id().with(id).with("shelf-h");
  float h = cx.data_get<float>(hid).value_or(0.0f);
  float row_w = count ? static_cast<float>(count) * (kCardWidth + kShelfGap) - kShelfGap : 0;
  float area_w = ui.max_rect().max.x - start.x;
  float area_h = std::max(h, 1.0f) + 8 + (row_w > area_w ? ss.width : 0);
  Rect area(start, {ui.max_rect().max.x, start.y + area_h});
  float content_h = 0;
  child.scroll_area(area, id, [&](Ui& inner) {
    Vec2 origin = inner.cursor();
    float x = origin.x;
    for (std::size_t i = 0; i < count; ++i) {
      inner.set_cursor({x, origin.y});
      item(inner, i);
      content_h = std::max(content_h, inner.cursor().y - origin.y);
      x += kCardWidth + kShelfGap;
    }
    inner.set_cursor({x - (count ? kShelfGap : 0), origin.y + content_h + 8});
  }, false, true);
  if (content_h != h) {
    cx.data_set<float>(hid, content_h);
    cx.request_repaint();
  }
  ui.set_cursor({start.x, area.max.y});
}

std::string mix_subtitle(const models::DailyMix& mix) {
  if (mix.description) return *mix.description;
  return applog::fill("{} titres", {std::to_string(mix.tracks.size())});
}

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
  auto n = std::max<std::int64_t>(p.trackCount, static_cast<std::int64_t>(p.tracks.size()));
  return applog::fill("{} titre{}", {std::to_string(n), n >= 2 ? "s" : ""});
}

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

void mood_shelf(Ui& ui, app::App& app, std::string_view id,
                const std::vector<std::pair<std::size_t, const app::Mood*>>& moods,
                std::optional<std::size_t>& chosen) {
  shelf(ui, app.palette, id, moods, [&](Ui& row, const std::pair<std::size_t, const app::Mood*>& item) {
    const auto& m = *item.second;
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
    Vec2 at = row.cursor();
    CardResult r = card_cover(row, app, c, playlist_thumbs(p.tracks, 300), p.name, profile_playlist_subtitle(p), false, kCardWidth);
    if (p.private_) {
      float inset = 16 + square_hairline(row);
      Color v = app.palette.bg_elevated.faded(0.45f);
      row.painter().rect_filled(Rect::from_min_size(at + Vec2(inset, inset), {kCardWidth - 2 * inset, kCardWidth - 2 * inset}), 0, v);
    }
    if (r.response.clicked) chosen = p.id;
  });
}

void track_shelf(Ui& ui, app::App& app, std::string_view id,
                 const std::vector<std::pair<std::size_t, const models::Track*>>& tracks, bool ranked,
                 std::optional<std::size_t>& chosen,
                 const std::function<void(Ui&, const models::Track&)>& menu) {
  shelf(ui, app.palette, id, tracks, [&](Ui& row, const std::pair<std::size_t, const models::Track*>& item) {
    const std::size_t pos = item.first;
    const models::Track& t = *item.second;
    Vec2 at = row.cursor();
    CardResult r = card_cover(row, app, card_track_cover(t), {}, t.title, t.artist, false, kCardWidth);
    if (ranked) {
      float inset = 16 + square_hairline(row);
      FontId f(13, FontFamily::named("black"));
      std::string n = std::to_string(pos + 1);
      Vec2 size(css::width(row, n, f) + 18, css::line_h(row, f) + 4);
      float bottom = at.y + kCardWidth - inset - 6;
      Rect badge = Rect::from_min_size({at.x + inset + 6, bottom - size.y}, size);
      row.painter().rect_filled(badge, 11, Color{0, 0, 0, 184});
      css::text_center(row, f, Color::rgb(255, 255, 255), n, badge.center().x, badge.center().y);
    }
    if (r.play || r.response.clicked) chosen = pos;
    css::context_menu(row, r.response, app.palette, [&](Ui& m) {
      if (menu) menu(m, t);
      else track_menu(m, app, t, TrackRowOpts{});
    });
  });
}

}  // namespace widgets

}  // namespace ui
