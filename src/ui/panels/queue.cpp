// The play queue's floating card above the player bar: the entry playing, the entries that
// follow (drag one to move it, remove it, empty the rest, share them, save them as a
// playlist) and, on a second tab, the titles played recently. It lies over the page without
// narrowing it, and is as tall as its content up to 60 % of the window.
#include "ui/panels.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "base/saturate.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/panels/internal.hpp"
#include "ui/recap.hpp"
#include "ui/widgets.hpp"

namespace ui::panels {

namespace {

constexpr float kWidth = 360, kMinHeight = 120;

// The card's measured content height, kept for the whole run.
Id height_id() { return Id::of("queue-panel-height"); }

float row_height(const Ui& ui) { return 56 + (theme::applied().term ? css::hairline(ui) : 0); }

// The three links on the "À suivre" line, right to left: "Vider", "Partager 24 h",
// "Enregistrer".
void actions(Ui& ui, app::App& app, Rect header) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId font = kit::bold(12);
  const char* labels[] = {"Vider", "Partager 24 h", "Enregistrer"};
  float right = header.max.x - kit::kPanelMargin;
  for (std::uint64_t n = 0; n < 3; ++n) {
    const float w = css::width(ui, labels[n], font);
    const Rect r({right - w, header.min.y}, {right, header.max.y});
    right = r.min.x - 12;
    const Response resp = ui.interact(r, ui.id().with("qact").with(n), Sense::Click);
    if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const Color c = resp.hovered ? pal.primary_hover : pal.accent_text;
    css::put(ui, font, css::galley(ui, labels[n], font, c, 0, INFINITY), c, r.min.x, r.min.y,
             css::line_h(ui, font));
    css::hline(ui, c, r.min.x, r.max.x, r.max.y - 2);
    if (!resp.clicked) continue;
    if (n == 0) {
      app.clear_upcoming();
    } else if (n == 1) {
      app.share_queue();
    } else {
      const LocalDate d = local_date(app.clock->wall_ms());
      app.dialogs.save_queue = app::SaveQueue{save_queue_name(d.year, d.month, d.day)};
    }
  }
}

}  // namespace

float queue_height(std::optional<float> measured, float content_h) {
  const float m = measured.value_or(10000);
  const float capped = std::min(m, 0.6f * content_h);
  if (std::isnan(capped)) return m;
  return std::max(capped, kMinHeight);
}

std::int64_t drag_rows(float dy, float row_h) {
  return om::saturate_i64(std::round(static_cast<double>(dy) / row_h));
}

std::string save_queue_name(int year, int month, int day) {
  const char* name = month >= 1 && month <= 12 ? recap::MONTH_NAMES[month - 1] : "";
  return "File du " + std::to_string(day) + " " + name + " " + std::to_string(year);
}

LocalDate local_date(std::int64_t wall_ms) {
  // The user's own zone with its summer time, not a fixed hour east of UTC: that one names the
  // wrong day for an hour every summer night and everywhere outside Central Europe.
  const std::time_t t = static_cast<std::time_t>(std::max<std::int64_t>(wall_ms, 0) / 1000);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

void social_empty(Ui& ui, Color color, const std::vector<std::string>& lines) {
  const Rect r = css::row(ui, static_cast<float>(lines.size()) * 19.5f + 40);
  const FontId font = FontId::proportional(13);
  for (std::size_t i = 0; i < lines.size(); ++i)
    css::text_center(ui, font, color, lines[i], r.center().x,
                     r.min.y + 20 + (static_cast<float>(i) + 0.5f) * 19.5f);
}

Rect queue_h4(Ui& ui, Color color, std::string_view text) {
  const FontId font = kit::bold(12);
  const float lh = css::line_h(ui, font);
  const Rect r = css::row(ui, lh);
  css::put(ui, font, css::galley(ui, text, font, color, 0.96f, INFINITY), color, r.min.x + kit::kPanelMargin,
           r.min.y, lh);
  return r;
}

bool queue_head(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const Rect r = css::row(ui, kit::kPanelHead);
  const float cy = r.min.y + kit::kPanelHead / 2;
  const FontId font = kit::bold(15);
  const float lh = css::line_h(ui, font);
  const float top = cy - (lh + 10) / 2, bottom = top + lh + 10;
  float x = r.min.x + kit::kPanelMargin;
  const std::pair<app::QueueTab, const char*> tabs[] = {{app::QueueTab::Queue, "File d'attente"},
                                                         {app::QueueTab::Recent, "Récemment lus"}};
  for (const auto& [n, label] : tabs) {
    const float w = css::width(ui, label, font);
    const Response resp = ui.interact(Rect({x, top}, {x + w, bottom}), ui.id().with("qtab").with(static_cast<std::uint64_t>(n)),
                                      Sense::Click);
    if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const bool selected = app.chrome.queue_tab == n;
    const Color c = selected || resp.hovered ? pal.text : pal.text_secondary;
    css::put(ui, font, css::galley(ui, label, font, c, 0, INFINITY), c, x, top + 4, lh);
    if (selected) ui.painter().rect_filled(Rect({x, bottom - 2}, {x + w, bottom}), 0, pal.accent_text);
    if (resp.clicked) {
      app.chrome.queue_tab = n;
      if (n == app::QueueTab::Recent) app.load_recent();
    }
    x += w + 16;
  }
  return css::button_at(ui, "queue-close", icon::xmark, r.max.x - 32, cy, 16,
                        pal.text_secondary, pal.text, "Fermer la file d'attente")
      .clicked;
}

bool queue_row(Ui& ui, app::App& app, const models::Track& track, std::size_t index, QueueRow kind) {
  const theme::Palette& pal = app.appearance.palette;
  const bool square = theme::applied().term;
  const float px = css::hairline(ui), h = row_height(ui);
  const auto [R, row] = ui.allocate_exact_size({ui.available_width(), h}, Sense::Hover);
  if (!R.intersects(ui.clip_rect())) return false;
  const Response resp = ui.interact(R, ui.id().with("qrow").with(index), Sense::ClickAndDrag);
  const Rect I({R.min.x + kit::kPanelMargin, R.min.y}, {R.max.x - kit::kPanelMargin, R.max.y});
  const bool menu_open = css::context_menu(ui, resp, pal, [&](Ui& m) {
    widgets::track_menu(m, app, track, widgets::TrackRowOpts{});
  });
  const bool lit = resp.contains_pointer || menu_open;
  const Painter& p = ui.painter();
  if (lit) p.rect_filled(I, kit::corner(kit::kCorner), square ? pal.surface : pal.surface_hover);
  float x0 = I.min.x + 4;
  if (square) {
    p.rect_filled(Rect({I.min.x, R.max.y - px}, {I.max.x, R.max.y}), 0, lit ? pal.accent_text : pal.border);
    if (kind == QueueRow::Current) {
      p.rect_filled(Rect({I.min.x, R.min.y}, {I.min.x + 2, R.max.y}), 0, pal.primary);
      x0 += 2;
    }
  }
  const float cy = R.min.y + 28;
  const Rect cover({x0, R.min.y + 8}, {x0 + 40, R.min.y + 48});
  widgets::paint_cover_radius(ui, app, track.art(120), cover, widgets::Radius(kit::corner(kit::kCornerSmall)));

  const float E = I.max.x - 4;
  float text_right = E;
  bool removed = false;
  if (kind != QueueRow::Current) {
    float dur_right = E;
    if (kind == QueueRow::Upcoming) {
      css::icon(ui, icon::grip_vertical, pal.text_secondary.faded(0.55f), E - 10, cy, 12);
      if (lit)
        removed = css::button_at(ui, "qrm" + std::to_string(index), icon::xmark, E - 44, cy,
                                 14, pal.text_secondary, pal.text, "Retirer de la file")
                      .clicked;
      dur_right = E - 68;
    }
    // Without a duration the empty text still stands at the right edge, 12 points from the texts.
    text_right = dur_right - 12;
    if (track.durationMs) {
      const Rect d = css::text_right(ui, FontId::proportional(14), pal.text_secondary,
                                     models::duration_text(*track.durationMs), dur_right, cy);
      text_right = d.min.x - 12;
    }
  }
  const FontId title_f = kit::medium(15), artist_f = FontId::proportional(13);
  const float tl = css::line_h(ui, title_f), al = css::line_h(ui, artist_f);
  const float x = cover.max.x + 12, w = std::max(0.0f, text_right - x), top = cy - (tl + al) / 2;
  const Color title_c = kind == QueueRow::Current ? pal.accent_text : pal.text;
  css::put(ui, title_f, css::galley(ui, track.title, title_f, title_c, 0, w), title_c, x, top, tl);
  css::put(ui, artist_f, css::galley(ui, track.artist, artist_f, pal.text_secondary, 0, w),
           pal.text_secondary, x, top + tl, al);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);

  if (removed) {
    app.remove_from_queue(index);
    return false;
  }
  if (kind == QueueRow::Upcoming && resp.drag_stopped) {
    if (auto at = ui.ctx().input().pointer)
      app.move_in_queue(index, drag_rows(at->y - R.center().y, h));
    return false;
  }
  if (resp.clicked) {
    if (kind == QueueRow::Recent) return true;
    if (kind == QueueRow::Upcoming) app.play_index(index, true, 0.0);
  }
  return false;
}

void queue_body(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  queue_h4(ui, pal.text_secondary, "En cours");
  ui.add_space(8);
  if (!app.playback.queue_index) {
    social_empty(ui, pal.text_muted, {"Aucun titre en cours"});
    return;
  }
  const std::size_t p = *app.playback.queue_index, len = app.playback.queue.size();
  if (p < len) {
    const models::Track t = app.playback.queue[p];
    queue_row(ui, app, t, p, QueueRow::Current);
  }
  ui.add_space(16);
  const Rect header = queue_h4(ui, pal.text_secondary, "À suivre");
  if (p + 1 < len) actions(ui, app, header);
  ui.add_space(8);
  // A row out of view takes only its height: no copy of its track, no layout of its texts.
  const float h = row_height(ui);
  const Rect view = ui.clip_rect();
  const std::size_t end = std::min(len, app.playback.queue.size());
  for (std::size_t i = p + 1; i < end && i < app.playback.queue.size(); ++i) {
    const float top = ui.cursor().y;
    if (top > view.max.y) {  // this row and every one after it: their height at once
      ui.allocate_space({ui.available_width(), h * static_cast<float>(end - i)});
      break;
    }
    if (top + h < view.min.y) {
      ui.allocate_space({ui.available_width(), h});
      continue;
    }
    const models::Track t = app.playback.queue[i];
    queue_row(ui, app, t, i, QueueRow::Upcoming);
  }
}

void queue_recent(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  queue_h4(ui, pal.text_secondary, "Récemment lus");
  ui.add_space(8);
  const std::vector<models::Track> list = app.browsing.recent_tracks;
  if (list.empty()) {
    // "None" only once the service said so; before, its failure or the spinner.
    bool retry = false;
    if (!widgets::unanswered(ui, pal, app.loads, app::SignedInLoad::Recent, "Chargement…", retry))
      social_empty(ui, pal.text_muted, {"Aucun titre récent"});
    if (retry) app.load_recent();
    return;
  }
  for (std::size_t i = 0; i < list.size(); ++i)
    if (queue_row(ui, app, list[i], i, QueueRow::Recent)) app.play_list(list, i);
}

void queue(Context& ctx, app::App& app) {
  if (app.chrome.right_panel != app::RightPanel::Queue) return;
  const theme::Palette& pal = app.appearance.palette;
  const Rect C = ctx.screen_rect();
  const std::optional<float> measured = ctx.data_get<float>(height_id());
  const float right = C.max.x - 8, bottom = C.max.y - 98;
  const float h = queue_height(measured, C.height());
  const float tallest = queue_height(std::numeric_limits<float>::infinity(), C.height());
  const Rect rect({right - kWidth, bottom - h}, {right, bottom});
  const bool square = theme::applied().term;
  bool close = false;
  Ui probe = ctx.screen_ui();
  const float inset = square ? css::hairline(probe) : 0;
  const float got = floating(ctx, Id::of("queue-panel"), rect, square ? pal.primary : Color{},
                             pal, inset, [&](Ui& ui) {
    widgets::solid_scroll(ui, pal);
    float used = 0;
    const std::string salt = "queue-scroll-" + std::to_string(static_cast<int>(app.chrome.queue_tab));
    ui.scroll_area(ui.max_rect(), salt, [&](Ui& s) {
      s.set_spacing(0);
      const float top = s.cursor().y;
      if (queue_head(s, app)) close = true;
      if (app.chrome.queue_tab == app::QueueTab::Recent) queue_recent(s, app);
      else queue_body(s, app);
      // The padding is room below the last row, never a reason to scroll: when the rows fit
      // the tallest card and the padding does not, it takes what is left.
      const float room = tallest - 2 * inset - (s.cursor().y - top);
      s.add_space(room >= 0 ? std::min(32.0f, room) : 32);
      used = s.cursor().y - top;
    });
    return used;
  });
  // Whole points: the toolkit's scroll area floors its size, and a card a fraction shorter
  // than its content would show a scroll bar for nothing.
  const float want = std::ceil(got);
  if (std::abs(want - measured.value_or(10000)) > 0.5f) {
    ctx.data_set<float>(height_id(), want);
    ctx.request_repaint();
  }
  if (close) app.chrome.right_panel = app::RightPanel::Closed;
}

}  // namespace ui::panels
