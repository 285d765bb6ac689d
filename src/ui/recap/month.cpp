// The monthly recap modal, drawn over every page while App::recaps.month is present: a spinner
// while the month loads, the failure with its message, or the month's figures in a scroll area
// under a header that steps to the month before or after. The view reads a copy of the state and
// returns what the user asked for; the dispatcher applies it once the frame is drawn.
#include "ui/recap/month.hpp"

#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "ui/fonts.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"
#include "ui/kit/modal.hpp"

namespace ui::recap::month {
namespace {

constexpr float kWidth = 460;
// Kept between the dialog and the window's top and bottom edges.
constexpr float kScreenMargin = 16;
using kit::bold;
const FontId kBody = FontId::proportional(14);

// A cover of the recap at the size the rows show it.
std::optional<std::string> art(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  return models::sized_art(*url, 80);
}

std::string s_if(bool plural) { return plural ? "s" : ""; }

// A left-aligned line cut to the width.
void line(Ui& ui, const FontId& f, Color c, std::string_view text) {
  const Rect r = css::row(ui, css::line_h(ui, f));
  css::put(ui, f, css::galley(ui, text, f, c, 0, r.width()), c, r.min.x, r.min.y, r.height());
}

// A line centred in the width.
void centred(Ui& ui, const FontId& f, Color c, std::string_view text) {
  const Rect r = css::row(ui, css::line_h(ui, f));
  // The text is cut to the row before its width is measured, so a long line fills the row and does
  // not start left of it.
  GalleyPtr g = css::galley(ui, text, f, c, 0, r.width());
  css::put(ui, f, g, c, r.center().x - g->rect.width() / 2, r.min.y, r.height());
}

void wrapped(Ui& ui, Color c, std::string_view text) { css::block_text(ui, kBody, c, text); }

// Draws the two arrows around the month's title. A click only writes the wanted month into req;
// show() opens it after the frame. body() repeats this height formula to size the scroll area, so
// change both together.
void header(Ui& ui, const theme::Palette& pal, const models::MonthRecap& r, Request& req) {
  const FontId small = bold(11), big = bold(20);
  const float h = std::max(32.0f, css::line_h(ui, small) + css::line_h(ui, big));
  const Rect row = css::row(ui, h);
  const float cy = row.center().y;
  const Response prev = css::button_at(ui, "month-prev", icon::chevron_left, row.min.x + 16, cy, 14, pal.text,
                                       widgets::brighten(pal.text), "Mois précédent");
  // The title starts 40 points in and ends 40 before the right edge, clear of the arrows centred
  // 16 from either side.
  const float x = row.min.x + 40, top = cy - (css::line_h(ui, small) + css::line_h(ui, big)) / 2;
  css::put(ui, small, css::galley(ui, "RÉCAP DU MOIS", small, pal.accent_text, 0, INFINITY), pal.accent_text, x,
           top, css::line_h(ui, small));
  const std::string title = applog::fill("{} {}", {r.monthName, std::to_string(r.year)});
  css::put(ui, big, css::galley(ui, title, big, pal.text, 0, row.max.x - 40 - x), pal.text, x,
           top + css::line_h(ui, small), css::line_h(ui, big));
  // The latest month gets a faded icon in place of a button, so there is nothing to click towards
  // a later month.
  if (r.isLatest) {
    css::icon(ui, icon::chevron_right, pal.text.faded(0.35f), row.max.x - 16, cy, 14);
  } else if (css::button_at(ui, "month-next", icon::chevron_right, row.max.x - 16, cy, 14, pal.text,
                            widgets::brighten(pal.text), "Mois suivant")
                 .clicked) {
    req.period = app::month_step(r.year, r.month, +1);
  }
  if (prev.clicked) req.period = app::month_step(r.year, r.month, -1);
}

void heading(Ui& ui, const theme::Palette& pal, std::string_view text) {
  ui.add_space(12);
  line(ui, bold(15), pal.text, text);
  ui.add_space(4);
}

// The scrolled part of a ready month: totals, top tracks, artists, discoveries and busiest day. It
// changes nothing in the app; a clicked track is reported through req.play.
void months_body(Ui& ui, const app::App& app, const theme::Palette& pal, const models::MonthRecap& r,
                 Request& req) {
  centred(ui, bold(40), pal.accent_text, group_thousands(r.totalMinutes));
  centred(ui, bold(14), pal.text, "minutes d'écoute");
  centred(ui, kBody, pal.text_secondary, plays_line(r.totalPlays, r.uniqueArtists));
  // No comparison, no line. A change of 0 takes the same colour as a rise.
  if (r.changePct) centred(ui, kBody, *r.changePct >= 0 ? pal.primary : pal.error, change_line(*r.changePct));

  heading(ui, pal, "Ton top 5");
  const FontId title_f = bold(14);
  // Rows outside the body's clip only take their room, so a long reply costs what a short one does.
  const Rect clip = ui.clip_rect();
  // Tests the place the next row would take and, when it is out of view, moves the cursor on by
  // its height and spacing. The height given must equal the one the loop passes to css::row (52
  // and 44), or the content would shift as rows scroll in and out.
  auto hidden = [&](float h) {
    const Rect r = Rect::from_min_size(ui.cursor(), {ui.available_width(), h});
    if (r.intersects(clip)) return false;
    ui.add_space(h + ui.spacing());
    return true;
  };
  for (std::size_t i = 0; i < r.topTracks.size(); ++i) {
    if (hidden(52)) continue;
    const auto& t = r.topTracks[i];
    const Rect row = css::row(ui, 52);
    const Response resp = ui.interact(row, ui.id().with("month-track").with(i), Sense::Click);
    if (resp.hovered) {
      ui.painter().rect_filled(row, kit::corner(kit::kCornerRow), pal.surface_hover);
      ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    }
    // An index into topTracks; show() builds its queue in the same order, so the two agree.
    if (resp.clicked) req.play = i;
    const float cy = row.center().y;
    css::text_center(ui, bold(14), pal.text_secondary, std::to_string(i + 1), row.min.x + 12, cy);
    widgets::paint_cover_radius(ui, app, art(t.thumbnail), Rect::from_min_size({row.min.x + 28, cy - 20}, {40, 40}),
                                widgets::Radius(kit::corner(kit::kCornerSmall)));
    // French takes the plural from two on: "0 écoute", "1 écoute", "2 écoutes".
    const std::string plays = applog::fill("{} écoute{}", {std::to_string(t.count), s_if(t.count >= 2)});
    // Drawn before the title because its left edge decides how much width title and artist get.
    const Rect right = css::text_right(ui, kBody, pal.text_secondary, plays, row.max.x - 8, cy);
    // 80 is the cover's offset of 28, its 40 points and a gap of 12. The clamp covers a play count
    // that leaves the text no room.
    const float tx = row.min.x + 80, tw = std::max(0.0f, right.min.x - 12 - tx);
    const float lt = css::line_h(ui, title_f), la = css::line_h(ui, kBody), top = cy - (lt + la) / 2;
    css::put(ui, title_f, css::galley(ui, t.title, title_f, pal.text, 0, tw), pal.text, tx, top, lt);
    css::put(ui, kBody, css::galley(ui, t.artist, kBody, pal.text_secondary, 0, tw), pal.text_secondary, tx,
             top + lt, la);
  }

  heading(ui, pal, "Tes artistes");
  for (const auto& a : r.topArtists) {
    if (hidden(44)) continue;
    const Rect row = css::row(ui, 44);
    const float cy = row.center().y;
    widgets::paint_cover_radius(ui, app, art(a.thumbnail), Rect::from_min_size({row.min.x + 4, cy - 16}, {32, 32}),
                                widgets::Radius(kit::kCornerRound));
    const Rect right = css::text_right(ui, kBody, pal.text_secondary, std::to_string(a.minutes) + " min",
                                       row.max.x - 8, cy);
    css::text_mid(ui, title_f, pal.text, a.artist, row.min.x + 48, cy, std::max(0.0f, right.min.x - 12 - row.min.x - 48));
  }

  if (r.discoveries.count > 0) {
    heading(ui, pal, "Découvertes");
    wrapped(ui, pal.text_secondary, discoveries_line(r.discoveries));
  }
  if (r.busiestDay) {
    ui.add_space(12);
    wrapped(ui, pal.text_secondary, busiest_line(*r.busiestDay, r.monthName));
  }
}

// The footer's buttons: "Fermer", and "Écouter mon top" at its right when there is a top.
std::vector<kit::FootButton> footer_buttons(bool can_play) {
  std::vector<kit::FootButton> row;
  if (can_play) row.push_back({"Écouter mon top", kit::ButtonRole::Primary, icon::play});
  // "Fermer" must stay last: footer() recognises it by being the final index.
  row.push_back({"Fermer", kit::ButtonRole::Secondary});
  return row;
}

void footer(Ui& ui, const theme::Palette& pal, const app::Loadable<models::MonthRecap>& state, Request& req) {
  const models::MonthRecap* r = state.value();
  // Requires at least one track, which makes the 0 that footer() stores in req.play a valid index.
  const bool can_play = r && r->eligible && !r->topTracks.empty();
  auto row = footer_buttons(can_play);
  // A month that did not come is asked again from here.
  if (state.is_failed()) row.insert(row.begin(), kit::FootButton{"Réessayer", kit::ButtonRole::Primary});
  const auto clicked = kit::foot(ui, pal, row, 12);
  // The last button closes; another one means retry after a failure and play otherwise. After a
  // failure the row is "Réessayer", "Fermer": index 0 retries, and index 1 closes since 1 + 1
  // equals the size of 2.
  if (clicked && *clicked + 1 == row.size()) req.close = true;
  else if (clicked && state.is_failed()) req.retry = true;
  else if (clicked) req.play = 0;
}

}  // namespace

std::string plays_line(std::int64_t plays, std::int64_t artists) {
  return applog::fill("{} titres écoutés jusqu'au bout, {} artiste{}",
                      {std::to_string(plays), std::to_string(artists), s_if(artists >= 2)});
}

std::string change_line(std::int64_t pct) {
  // Only the plus is added by hand, as to_string already writes the minus: 12 gives "+12 %", -8
  // gives "-8 %", 0 gives "+0 %".
  return applog::fill("{}{} % par rapport au mois d'avant", {pct >= 0 ? "+" : "", std::to_string(pct)});
}

// "nouvel artiste" for one, "nouveaux artistes" for any other count: the plural of "nouvel" is
// "nouveaux", not "nouvels".
std::string discoveries_line(const models::RecapDiscoveries& d) {
  std::string names;
  for (const auto& a : d.top) names += (names.empty() ? "" : ", ") + a.artist;
  const bool one = d.count == 1;
  return applog::fill("{} {} ce mois-ci, dont {}.",
                      {std::to_string(d.count), one ? "nouvel artiste" : "nouveaux artistes", names});
}

std::string busiest_line(const models::RecapDay& day, const std::string& month_name) {
  std::string length;
  // From an hour up the minutes are split, with the second part padded to two digits: 125 gives "2
  // h 05", 120 gives "2 h", and 59 stays "59 min".
  if (day.minutes >= 60) {
    const std::int64_t h = day.minutes / 60, m = day.minutes % 60;
    char buf[48];
    if (m) std::snprintf(buf, sizeof buf, "%lld h %02lld", static_cast<long long>(h), static_cast<long long>(m));
    else std::snprintf(buf, sizeof buf, "%lld h", static_cast<long long>(h));
    length = buf;
  } else {
    length = std::to_string(day.minutes) + " min";
  }
  return applog::fill("Ton jour le plus musical : le {} {}, {} d'écoute.",
                      {day.day == 1 ? "1er" : std::to_string(day.day), textutil::lower(month_name), length});
}

std::string not_eligible_line(const models::MonthRecap& r) {
  return applog::fill("Pas assez d'écoutes en {} {} pour un récap. Il en faut au moins cinq.",
                      {textutil::lower(r.monthName), std::to_string(r.year)});
}

// Draws the loading, ready or failed state and then the footer, so the dialog can be closed in
// each of them. It returns the user's wish and leaves the app unchanged.
Request body(Ui& ui, const app::App& app, const app::Loadable<models::MonthRecap>& state) {
  const theme::Palette& pal = app.appearance.palette;
  Request req;
  // The room computed below counts only explicit gaps, so automatic spacing must be off.
  ui.set_spacing(0);
  if (state.is_loading()) {
    ui.add_space(30);
    const Rect r = css::row(ui, 24);
    kit::spinner(ui, pal.text_secondary, r.center(), 24);
    ui.add_space(30);
  } else if (const models::MonthRecap* r = state.value()) {
    header(ui, pal, *r, req);
    ui.add_space(10);
    if (r->eligible) {
      // At most 440 high, and less in a short window: the whole dialog stays on screen.
      float footer_h = 0;
      // Measured with the play button included, even when the month has no top, so that the
      // tallest possible footer is reserved.
      for (const kit::FootButton& b : footer_buttons(true)) footer_h = std::max(footer_h, kit::foot_button_size(ui, b).y);
      const float header_h = std::max(32.0f, css::line_h(ui, bold(11)) + css::line_h(ui, bold(20)));
      // What the window leaves after the modal's padding and margin at both ends, the header, its
      // 10-point gap, the footer's 12 and the footer. If those take 200, a 500-point window gives
      // 300, a 900-point one is held to 440 and a 250-point one is raised to 120.
      const float room = ui.ctx().screen_rect().height() - 2 * (kit::kModalPad + kScreenMargin) - header_h - 10 - 12 - footer_h;
      dialogs::scroll(ui, pal, "month-recap-body", std::clamp(room, 120.0f, 440.0f),
                      [&](Ui& in) { months_body(in, app, pal, *r, req); });
    } else {
      wrapped(ui, pal.text_secondary, not_eligible_line(*r));
    }
  } else {
    line(ui, bold(18), pal.text, "Récap du mois");
    ui.add_space(6);
    // Neither loading nor holding a value, the state has failed here, so its message can be
    // dereferenced.
    wrapped(ui, pal.text_secondary,
            applog::fill("Impossible de charger le récap du mois : {}", {*state.failure()}));
  }
  footer(ui, pal, state, req);
  return req;
}

// Draws the modal and then applies at most one request, in the order play, other month, retry,
// close. Applying it inside the drawing callback could replace the state that body() is still
// reading.
void show(Context& ctx, app::App& app) {
  if (!app.recaps.month) return;
  // Read in place: what the body asks for is applied only after it is drawn.
  const app::Loadable<models::MonthRecap>& state = *app.recaps.month;
  Request req;
  const kit::ModalReply reply =
      kit::modal(ctx, app.appearance.palette, {.id = "month-recap", .width = kWidth}, [&](Ui& ui) { req = body(ui, app, state); });
  // The modal's own close and the "Fermer" button take the same path from here.
  if (reply.close) req.close = true;
  if (req.play && state.is_ready()) {
    // The tracks are built before the recap is closed because state refers into app.recaps.month;
    // don't read state after close_month_recap().
    std::vector<models::Track> tracks;
    for (const auto& t : state.value()->topTracks) tracks.push_back(t.track());
    app.close_month_recap();
    // The bound is checked against the list just built, so an index outside it closes the recap
    // without starting playback.
    if (*req.play < tracks.size()) app.play_list(std::move(tracks), *req.play);
  } else if (req.period) {
    app.open_month_recap(req.period);
  } else if (req.retry) {
    // A failed state holds no month, so the retry uses the one remembered from the last request.
    app.open_month_recap(app.recaps.month_asked);
  } else if (req.close) {
    app.close_month_recap();
  }
}

}  // namespace ui::recap::month
