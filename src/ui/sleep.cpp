// The sleep timer and alarm popover: presets, end of track or queue, a clock time, a number of
// tracks, the fade and podcast options and the cancel row; then the alarm with its time, days,
// source and volume ramp. The alarm is edited on a copy that is stored, when it changed, at the
// end of the frame. Also the drop-down select other views share.
#include "ui/kit/color.hpp"
#include "ui/sleep.hpp"

#include <algorithm>
#include <cstdio>

#include "app/sleep.hpp"
#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/toggle.hpp"
#include "ui/kit/type.hpp"

namespace ui::sleep {

namespace {

// An option's tick box, and the button that cancels a running timer.
constexpr float kTickRadius = 2;
constexpr float kCancelRadius = 10;

// The width every row of the popover is built on: two buttons of 122 and a gap of 8 make 252.
constexpr float kWidth = 252;

// Built on the first call and kept for the life of the program, so the reference stays valid.
const FontId& font13() {
  static const FontId f = FontId::proportional(13);
  return f;
}

// A row label: proportional 13 points in text secondary, vertically centred.
void label(Ui& ui, const theme::Palette& pal, std::string_view text, Rect row, float max_w = 44) {
  // The default width of 44 ends 8 points before the fields, which start 52 from the row's left.
  css::text_mid(ui, font13(), pal.text_secondary, text, row.min.x, row.center().y, max_w);
}

// The number a list pick gives, 3 when it is none.
std::uint32_t picked_number(const std::string& v) {
  // A number too large for 32 bits also gives 3, so the cast cannot wrap. "0" is a valid number
  // and stays 0, which the alarm's immediate ramp relies on.
  auto n = textutil::parse_u64(v);
  return n && *n <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*n) : 3;
}

}  // namespace

// Toggles the day: a day that is present is removed with all its duplicates, an absent one is
// appended. The list is therefore in the order of the clicks, not of the week.
void click_day(std::vector<std::uint8_t>& days, std::uint8_t day) {
  if (std::find(days.begin(), days.end(), day) != days.end()) std::erase(days, day);
  else days.push_back(day);
}

// Brings a typed time to the two-digit form. The parser gives minutes since midnight, so 425
// becomes "07:05"; text it cannot read becomes 07:30 and replaces what was typed.
std::string tidy_time(std::string_view text) {
  auto m = app::sleep::parse_hhmm(text);
  if (!m) return "07:30";
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02u:%02u", *m / 60, *m % 60);
  return buf;
}

// Takes its room from the layout and returns it, so that the caller can set the moon or the
// alarm's switch at the right end. The subtitle is 40 points narrower than the row to stay clear
// of them.
Rect head(Ui& ui, Color title_color, Color subtitle_color, std::string_view title, std::string_view subtitle) {
  const FontId tf = kit::bold(14), sf = FontId::proportional(12);
  const float th = css::line_h(ui, tf), sh = css::line_h(ui, sf);
  const Rect r = ui.allocate_space({kWidth, th + 3 + sh});
  css::text_mid(ui, tf, title_color, title, r.min.x, r.min.y + th / 2, kWidth);
  css::text_mid(ui, sf, subtitle_color, subtitle, r.min.x, r.min.y + th + 3 + sh / 2, kWidth - 40);
  return r;
}

// Draws into the rectangle it is given and takes no layout space, so the caller reserves the row
// first. Without an icon the text is centred; with one, both are centred as a group, on one line
// if they fit and on two if not. `active` changes the border only. True in the frame of the click.
bool button(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, std::string_view icon,
            std::string_view text, float radius, bool active) {
  const Response resp = ui.interact(r, ui.id().with("slp").with(id), Sense::Click);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  ui.painter().rect_filled(r, CornerRadius(radius), pal.surface_hover);
  ui.painter().rect_stroke(r, CornerRadius(radius), Stroke{css::hairline(ui), resp.hovered || active ? pal.accent_text : pal.border});
  const Vec2 c = r.center();
  if (icon.empty()) {
    css::text_center(ui, font13(), pal.text, text, c.x, c.y);
    return resp.clicked;
  }
  const float iw = css::icon_w(ui, icon, 13), sp = css::width(ui, " ", font13()), lw = css::width(ui, text, font13());
  // Ten points stay free on each side, so a button 122 wide has 102 for its content. `body` uses
  // the same 102 to choose the row's height; the two have to change together.
  if (iw + sp + lw <= r.width() - 20) {
    const float x = c.x - (iw + sp + lw) / 2;
    css::icon_left(ui, icon, pal.text, x, c.y, 13);
    css::text_mid(ui, font13(), pal.text, text, x + iw + sp, c.y, lw + 1);
    return resp.clicked;
  }
  // Split at the last space: the icon and the first part, then the rest.
  const std::size_t cut = text.rfind(' ');
  // "Fin de la file" splits into "Fin de la" and "file". A text without a space stays whole on a
  // single line, even when it is too wide.
  const std::string_view first = cut == std::string_view::npos ? text : text.substr(0, cut);
  const std::string_view rest = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  const float lh = css::line_h(ui, font13());
  const int lines = rest.empty() ? 1 : 2;
  // The centre of the first line, with the block as a whole centred in the button: for two lines
  // of 16 it is 8 above the middle, and the second line is 8 below.
  const float y1 = c.y - lines * lh / 2 + lh / 2;
  const float fw = css::width(ui, first, font13());
  const float x = c.x - (iw + sp + fw) / 2;
  css::icon_left(ui, icon, pal.text, x, y1, 13);
  css::text_mid(ui, font13(), pal.text, first, x + iw + sp, y1, fw + 1);
  if (!rest.empty()) css::text_center(ui, font13(), pal.text, rest, c.x, y1 + lh);
  return resp.clicked;
}

// Only reports the click; the caller flips the setting and passes the new state in the next frame.
// The text is also the widget's id, so two options in one view need different texts.
bool opt_line(Ui& ui, const theme::Palette& pal, std::string_view text, bool ticked) {
  ui.add_space(10);
  const float lh = css::line_h(ui, font13());
  const std::size_t lines = css::wrap_lines(ui, text, font13(), 228).size();
  // Three lines at most are given room, the same limit the paragraph below is drawn with. The
  // least height of 16 keeps the 14-point box inside a row whose single line is lower than that.
  const float h = std::max(static_cast<float>(std::min<std::size_t>(lines, 3)) * lh, 16.0f);
  const Rect row = ui.allocate_space({kWidth, h});
  const Response resp = ui.interact(row, ui.id().with("opt").with(text), Sense::Click);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  const Rect box = Rect::from_center_size({row.min.x + 8, row.center().y}, {14, 14});
  const Painter& p = ui.painter();
  if (ticked) {
    p.rect_filled(box, CornerRadius(kTickRadius), pal.primary);
    const Color c = pal.primary;
    // Weighted brightness on a scale of 0 to 255000, as the weights add up to 1000. It picks a
    // tick that stands out from the theme's colour: a yellow of 255, 255, 0 gives 225930 and a
    // black tick, a blue of 0, 0, 255 gives 29070 and a white one.
    const long luma = 299L * c.r + 587L * c.g + 114L * c.b;
    const Color mark = luma >= 151000 ? Color{0, 0, 0, 255} : Color{255, 255, 255, 255};
    const Vec2 o = box.center();
    p.line({{o.x - 4, o.y + 0.2f}, {o.x - 1.2f, o.y + 3}, {o.x + 4.2f, o.y - 3.4f}}, Stroke{2, mark});
  } else {
    p.rect(box, CornerRadius(kTickRadius), Color{255, 255, 255, 255}, Stroke{css::hairline(ui), Color::hex(0x767676)});
  }
  // Measured from the row's centre and not from its top, so that a single line stays level with
  // the box when the row is higher than the line.
  const float top = row.center().y - std::min<float>(static_cast<float>(lines), 3) * lh / 2;
  css::paragraph(ui, font13(), pal.text_secondary, text, 3, row.min.x + 24, top, 228, lh, true);
  return resp.clicked;
}

// Edits the caller's string in place. The right 30 points are kept from the input for the clock
// icon.
void time_field(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, std::string& text) {
  ui.painter().rect(r, CornerRadius(kit::kCorner), pal.surface_hover, Stroke{css::hairline(ui), pal.border});
  css::icon_font(ui, icon::clock, FontId::named(14, "icons-regular"), pal.text, r.max.x - 16, r.center().y);
  css::Input in;
  in.font = font13();
  in.key = std::string(id);
  in.text_color = pal.text;
  in.placeholder_color = pal.text_muted;
  const Response resp = in.show(ui, Rect({r.min.x + 9, r.min.y}, {r.max.x - 30, r.max.y}), text);
  // Tidied only when the field is left: doing it at each key would replace a half-typed time with
  // 07:30. Until then the caller gets the raw text and must accept an unfinished time.
  if (resp.lost_focus) text = tidy_time(text);
}

// Draws the popover from top to bottom and acts on each click on the spot, so later rows read the
// state that earlier ones have already changed. The sleep timer's rows call the app directly; the
// alarm's rows change a local copy that is handed over once, in the last statement.
void body(Ui& ui, app::App& app, const theme::Palette& pal) {
  ui.set_spacing(0);
  const float x = ui.cursor().x, right = x + kWidth;
  const float px = css::hairline(ui);
  // Each call moves the layout cursor down by the gap and the height, so the order of the calls is
  // the order on screen.
  auto row = [&](float gap, float h) {
    ui.add_space(gap);
    return ui.allocate_space({kWidth, h});
  };

  const Rect h1 = head(ui, pal.text, pal.text_secondary, "Minuterie de sommeil", app.sleep_status());
  const float moon = css::icon_w(ui, icon::moon, 20);
  css::icon(ui, icon::moon, pal.accent_text, h1.max.x - moon / 2, h1.center().y, 20);

  static constexpr std::pair<std::uint64_t, const char*> kPresets[2][2] = {{{15, "15 min"}, {30, "30 min"}},
                                                                          {{45, "45 min"}, {60, "1 h"}}};
  for (int line = 0; line < 2; ++line) {
    const Rect r = row(line == 0 ? 14 : 8, 38);
    for (int i = 0; i < 2; ++i) {
      const auto [minutes, text] = kPresets[line][i];
      // The second column starts at 130, which is the 122 of a button and the gap of 8.
      const Rect b({x + 130.0f * i, r.min.y}, {x + 130.0f * i + 122, r.max.y});
      if (button(ui, pal, b, text, "", text, 10, app.sleep.minutes == minutes)) app.set_sleep_timer(minutes);
    }
  }

  const float lh = css::line_h(ui, font13());
  // The longer of the two labels decides for both buttons, so they keep one height. When it does
  // not fit on a line, the row grows to two text lines with 16 points of padding and both borders.
  const bool tall = css::icon_w(ui, icon::list, 13) + css::width(ui, " Fin de la file", font13()) > 102;
  const Rect ends = row(8, tall ? 2 * lh + 16 + 2 * px : 38);
  if (button(ui, pal, Rect({x, ends.min.y}, {x + 122, ends.max.y}), "track", icon::music, "Fin du titre", 10,
             app.sleep.end_of_track))
    app.sleep_at_track_end();
  if (button(ui, pal, Rect({x + 130, ends.min.y}, {right, ends.max.y}), "queue", icon::list, "Fin de la file", 10,
             app.sleep.end_of_queue))
    app.sleep_at_queue_end();

  // Shared by the clock row and the count row, so that their fields end at the same place.
  const float set_w = css::width(ui, "Régler", font13()) + 24 + 2 * px;
  const Rect clock = row(10, 34);
  label(ui, pal, "À", clock);
  // The field works on a copy, and the app hears of an edit only when the text differs from the
  // stored one. This comes before the button below, so a click in the same frame finds the edit
  // already handed over.
  std::string clock_text = app.prefs.sleep_clock;
  time_field(ui, pal, Rect({x + 52, clock.min.y}, {right - set_w - 8, clock.max.y}), "sleep-clock", clock_text);
  if (clock_text != app.prefs.sleep_clock) app.edit_sleep_clock(std::move(clock_text));
  if (button(ui, pal, Rect({right - set_w, clock.min.y}, {right, clock.max.y}), "clock-set", "", "Régler", 8, false))
    app.set_sleep_clock();

  const Rect count = row(10, 34);
  label(ui, pal, "Après", count);
  std::vector<std::pair<std::string, std::string>> counts;
  for (int n : {2, 3, 5, 10}) counts.emplace_back(std::to_string(n), std::to_string(n) + " titres");
  // Picking a number only tells the app the choice; the button beside it starts the count, with
  // the number read from the preferences after the pick. A stored count outside the list shows an
  // empty field.
  if (auto v = select(ui, pal, Rect({x + 52, count.min.y}, {right - set_w - 8, count.max.y}), "sleep-count", 13,
                      std::to_string(app.prefs.sleep_count), counts, 8, pal.surface_hover))
    app.choose_sleep_count(picked_number(*v));
  // Lit whenever a count is present, even if it has come down to zero.
  if (button(ui, pal, Rect({right - set_w, count.min.y}, {right, count.max.y}), "count-set", "", "Régler", 8,
             app.sleep.tracks_left.has_value()))
    app.set_sleep_count(app.prefs.sleep_count);

  if (opt_line(ui, pal, "Fondu progressif jusqu'au silence", app.prefs.sleep_fade))
    app.set_sleep_fade(!app.prefs.sleep_fade);
  if (opt_line(ui, pal, "Ignorer les podcasts", app.prefs.sleep_skip_podcasts))
    app.set_sleep_skip_podcasts(!app.prefs.sleep_skip_podcasts);

  // Asked after the buttons above have acted, so the row follows a timer that was started or
  // changed in this frame.
  if (app.sleep.active()) {
    const Rect r = row(9, 38);
    const Response resp = ui.interact(r, ui.id().with("slp").with("sleep-cancel"), Sense::Click);
    if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    ui.painter().rect(r, CornerRadius(kCancelRadius), Color{20, 6, 6, 20}, Stroke{px, pal.border});
    const Color red = Color::hex(0xff8e8e);
    // The leading space is the gap between the icon and the words, so it is part of the measured
    // width.
    const std::string text = " Annuler la minuterie";
    const float iw = css::icon_w(ui, icon::xmark, 13), tw = css::width(ui, text, font13());
    const float left = r.center().x - (iw + tw) / 2;
    css::icon_left(ui, icon::xmark, red, left, r.center().y, 13);
    css::text_mid(ui, font13(), red, text, left + iw, r.center().y, tw + 1);
    if (resp.clicked) app.set_sleep_timer(std::nullopt);  // clears and says "Minuterie annulée"
  }

  const Rect sep = row(16, px);
  ui.painter().rect_filled(sep, 0, pal.border);

  // Made anew from the preferences in each frame. An edit that does not reach `set_alarm` at the
  // end is lost in the next one.
  session::Alarm alarm = app.prefs.alarm;
  ui.add_space(14);
  // Drawn before the switch is handled, so the subtitle follows a flip one frame later.
  const Rect h2 = head(ui, pal.text, pal.text_secondary, "Réveil", alarm.enabled ? "Réveil à " + alarm.time : "Désactivé");
  if (kit::switch_at(ui, pal, Rect({h2.max.x - 38, h2.center().y - 11}, {h2.max.x, h2.center().y + 11}), "alarm", alarm.enabled))
    alarm.enabled = !alarm.enabled;

  const Rect at = row(16, 34);
  label(ui, pal, "À", at);
  time_field(ui, pal, Rect({x + 52, at.min.y}, {right, at.max.y}), "alarm-time", alarm.time);

  const Rect chips = row(10, 30);
  // Seven chips and six gaps of 4 fill the row: (252 - 24) / 7 is about 32.57, and the last chip
  // ends at 252.
  const float cw = (kWidth - 24) / 7;
  for (int i = 0; i < 7; ++i) {
    const auto [day, letter] = kDays[i];
    const Rect c({x + i * (cw + 4), chips.min.y}, {x + i * (cw + 4) + cw, chips.max.y});
    // The id is made from the day's number and not from its letter, since days that share a letter
    // would otherwise share their clicks.
    const Response resp = ui.interact(c, ui.id().with("day").with(std::uint64_t(day)), Sense::Click);
    if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const bool on = std::find(alarm.days.begin(), alarm.days.end(), day) != alarm.days.end();
    const Color fill = on ? kit::mix(pal.surface_hover, pal.accent_text, 0.82f) : pal.surface_hover;
    ui.painter().rect(c, CornerRadius(kit::kCorner), fill, Stroke{px, on ? pal.accent_text : pal.border});
    css::text_center(ui, FontId::proportional(12), on ? pal.text : pal.text_secondary, letter, c.center().x, c.center().y);
    if (resp.clicked) click_day(alarm.days, day);
  }

  const Rect src = row(10, 34);
  label(ui, pal, "Lire", src);
  // Values are "liked" or "playlist:" followed by the id; the playlist's name is only shown. If
  // the stored playlist is not in the library, no option matches: the field is blank and the
  // source stays as it is until another is picked.
  std::vector<std::pair<std::string, std::string>> sources{{"liked", "Titres likés"}};
  for (const auto& p : app.library.playlists) sources.emplace_back("playlist:" + p.id, p.name);
  if (auto v = select(ui, pal, Rect({x + 52, src.min.y}, {right, src.max.y}), "alarm-source", 13, alarm.source, sources, 8,
                      pal.surface_hover))
    alarm.source = *v;

  const Rect ramp = row(10, 34);
  label(ui, pal, "Montée", ramp, 51);  // 48 cuts it in the kit's font
  const std::vector<std::pair<std::string, std::string>> ramps{
      {"0", "Immédiate"}, {"1", "1 min"}, {"3", "3 min"}, {"5", "5 min"}, {"10", "10 min"}};
  if (auto v = select(ui, pal, Rect({x + 52, ramp.min.y}, {right, ramp.max.y}), "alarm-ramp", 13,
                      std::to_string(alarm.ramp_min), ramps, 8, pal.surface_hover))
    alarm.ramp_min = picked_number(*v);

  ui.add_space(10);
  const FontId note = FontId::proportional(11);
  const std::string text = "Gardez Onmira Tavrel ouvert sur cet appareil. Sans jour choisi, le réveil sonne tous les jours.";
  // The paragraph is drawn at the cursor first and its measured height is reserved after, because
  // the number of lines is not known before. Without that step the popover would end above the
  // note.
  const float nh = css::paragraph(ui, note, pal.text_secondary, text, 5, x, ui.cursor().y, kWidth, css::line_h(ui, note), true);
  ui.allocate_space({kWidth, nh});

  // Called in each frame, also while the time is being typed: the copy starts from the stored
  // alarm, so the unfinished text has to be stored to survive to the next frame.
  app.set_alarm(std::move(alarm));  // stores and saves only what changed
}

// Shows the text of the option whose value equals `current` and opens the list on a click. The
// picked value is returned only in the frame of the pick and is not stored here, so the caller has
// to keep it; in other frames the result is empty. Picking the current value again returns it too.
std::optional<std::string> select(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float size,
                                  std::string_view current,
                                  const std::vector<std::pair<std::string, std::string>>& options, float radius,
                                  Color fill) {
  const Response field = ui.interact(r, ui.id().with("select").with(id), Sense::Click);
  Context cx = ui.ctx();
  if (field.hovered) cx.set_cursor_icon(CursorIcon::PointingHand);
  const Painter& p = ui.painter();
  p.rect_filled(r, CornerRadius(radius), fill);
  p.rect_stroke(r, CornerRadius(radius), Stroke{css::hairline(ui), field.hovered ? pal.accent_text : pal.border});

  // Stays empty when no option has the current value; with duplicate values the first one gives
  // the text.
  std::string_view label;
  for (const auto& [value, text] : options)
    if (value == current) {
      label = text;
      break;
    }
  const float cy = r.center().y;
  // The text starts 12 points in and stops 22 before the right edge, clear of the arrow, which
  // spans 15 to 7 points from it.
  css::text_mid(ui, FontId::proportional(size), pal.text, label, r.min.x + 12, cy, r.width() - 34);
  p.line({{r.max.x - 15, cy - 2}, {r.max.x - 11, cy + 2}, {r.max.x - 7, cy - 2}}, Stroke{1.4f, pal.text});

  // The list's function writes to this local by reference, so it has to run within the
  // `menu_popup` call, before the return.
  std::optional<std::string> picked;
  ui.menu_popup(
      field, css::menu_frame(pal),
      [&](Ui& list) {
        list.set_spacing(0);
        const float w = r.width() - 8;
        const float row_h = 12 + css::line_h(list, FontId::proportional(14));
        // The list grows with its options up to 320 points and scrolls beyond that: with rows of
        // 29, eleven take 319 and fit, while twelve would need 348.
        const float h = std::min(row_h * static_cast<float>(options.size()), 320.0f);
        const Rect area = list.allocate_space({w, h});
        list.scroll_area(area, "select-list", [&](Ui& rows) {
          rows.set_spacing(0);
          for (const auto& [value, text] : options)
            if (css::menu_row(rows, pal, "", text, 10, 6, w, value == current ? pal.accent_text : pal.text_secondary)) {
              // The value is copied into the result, and the loop goes on, so the remaining rows
              // are still drawn in the frame that closes the popup.
              picked = value;
              cx.close_popup();
            }
        });
      },
      PopupPlace{false, 2});
  return picked;
}

}  // namespace ui::sleep
