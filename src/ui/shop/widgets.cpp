// The small widgets the shop's tabs share: the tab head with its balance pill, the rich-text
// subtitle that wraps by words around links and the coin, section titles, tags, the "done"
// line, the coin buttons, and the readers behind the item tags and the event countdown.
#include <cmath>

#include "base/textutil.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/shop/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::shop {

// The balance pill beside a heading, 50 high, and a tag on a card: their rounding is their
// shape, which the square look keeps.
constexpr float kBalanceRadius = 25;
constexpr float kTagRadius = 9;

using namespace internal;

// One routine measures and paints, so both passes wrap alike provided they get the same segments
// and width. It reserves no layout space: callers make the room. Links are only sensed when
// painting, so clicked stays false in a measuring pass.
SubResult sub(Ui& ui, const theme::Palette& pal, const std::vector<Segment>& segments, bool paint,
              float left, float top, float width) {
  const FontId plain = kit::plain(14), strong = bold(14);
  const float space = css::width(ui, " ", plain);
  const float lh = css::line_h(ui, plain);
  float x = 0, y = 0;
  bool clicked = false;
  // Whether a space separates the next unit from the last one: words of one segment always;
  // across segments only where a segment's text ends or starts with one, so that "l'" and
  // "XP" or a name and the comma after it stay together.
  bool gap = false, spaced_end = false;
  // Places a unit of this width: its space, a new line when it would run over.
  auto place = [&](float w) {
    // The space is counted before the overflow test. With a width of 100, a pen at 80, a space of
    // 4 and a word of 20, the sum is 104 and the word moves to the next line, where the space is
    // dropped.
    if (x > 0 && gap) x += space;
    gap = true;
    // At the start of a line nothing wraps, so a word wider than the column stays there and runs
    // over instead of leaving an empty line. The 0.05 absorbs rounding when the text fits exactly.
    if (x > 0 && x + w > width + 0.05f) {
      x = 0;
      y += lh;
    }
    const float at = x;
    x += w;
    return at;
  };
  for (const Segment& s : segments) {
    // A coin takes a line of its own, 24 high. It closes a line already begun and leaves x at 0,
    // so what follows starts beneath it.
    if (s.style == Run::Coin) {
      if (x > 0) {
        x = 0;
        y += lh;
      }
      if (paint) pages::paint_coin(ui, {left + 12, top + y + 12}, 24);
      y += 24;
      continue;
    }
    // Decides the space before this segment's first unit only; place() sets gap back to true for
    // the words after it.
    gap = spaced_end || (!s.text.empty() && s.text.front() == ' ');
    spaced_end = !s.text.empty() && s.text.back() == ' ';
    if (s.style == Run::Link) {
      const float w = css::width(ui, s.text, strong);
      // A link is placed as one unit, so it is not broken across lines even when its text holds
      // spaces.
      const float at = place(w);
      const Rect r({left + at, top + y}, {left + at + w, top + y + lh});
      if (paint) {
        Response resp = ui.interact(r, ui.make_id("shop-link").with(s.text), Sense::Click);
        css::put_on(ui.painter(), ui, strong, s.text, pal.accent_text, r.min.x, r.min.y);
        if (resp.hovered) {
          ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
          ui.painter().rect_filled(Rect({r.min.x, r.max.y - 2.5f - px(ui)}, {r.max.x, r.max.y - 2.5f}), 0,
                                   pal.accent_text);
        }
        clicked = clicked || resp.clicked;
      }
      continue;
    }
    const FontId& f = s.style == Run::Strong ? strong : plain;
    const Color c = s.style == Run::Strong ? pal.text : pal.text_secondary;
    std::size_t i = 0;
    const std::string_view text = s.text;
    // Words split at spaces; a segment's leading or trailing space only joins it to the next.
    while (i <= text.size()) {
      std::size_t j = text.find(' ', i);
      if (j == std::string_view::npos) j = text.size();
      const std::string_view word = text.substr(i, j - i);
      if (!word.empty()) {
        const float w = css::width(ui, word, f);
        const float at = place(w);
        if (paint) css::put_on(ui.painter(), ui, f, word, c, left + at, top + y);
      }
      i = j + 1;
    }
  }
  // y is the top of the current line, so the last line is added only if something stands on it.
  // Text ending on a coin already has its height in y.
  return {clicked, y + (x > 0 ? lh : 0)};
}

// Returns whether a link in the subtitle was clicked. Title and subtitle are measured before the
// row is reserved, then painted with the same widths.
bool head(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view title,
          const std::vector<Segment>& segments, bool show_balance, std::int64_t balance) {
  const FontId tf = black(28), bf = black(18);
  const std::string btext = show_balance ? group_thousands(balance) : std::string();
  // From the left: padding 18, coin 30, gap 8, the number, padding 18. The fixed offsets used when
  // painting follow from this: the coin's centre at 18 + 15 = 33 and the number at 18 + 30 + 8 =
  // 56.
  const float pill_w = show_balance ? 18 + 30 + 8 + css::width(ui, btext, bf) + 18 : 0;
  // Title and subtitle both keep clear of the pill and a gap of 16, over their whole height.
  const float reserve = show_balance ? pill_w + 16 : 0;
  const float text_w = std::max(0.0f, ui.available_width() - reserve);
  const float tlh = css::line_h(ui, tf);
  const float title_dx = css::icon_w(ui, icon, 28) + css::width(ui, " ", tf);
  const float title_w = std::max(0.0f, text_w - title_dx);
  // A title that wraps pushes the subtitle down by its further lines.
  const float title_h = css::paragraph(ui, tf, pal.text, title, kWhole, 0, 0, title_w, tlh, false);
  const SubResult measured = sub(ui, pal, segments, false, 0, 0, text_w);
  // The row is at least as high as the pill, so a short heading does not let it hang over what
  // comes next. The 18 is the space below.
  const float h = std::max(title_h + 4 + measured.height, show_balance ? 50.0f : 0.0f) + 18;
  const Rect row = css::row(ui, h);
  css::icon_left(ui, icon, pal.text, row.min.x, row.min.y + tlh / 2, 28);
  css::paragraph(ui, tf, pal.text, title, kWhole, row.min.x + title_dx, row.min.y, title_w, tlh, true);
  const SubResult painted = sub(ui, pal, segments, true, row.min.x, row.min.y + title_h + 4, text_w);
  if (show_balance) {
    const Rect pill({row.max.x - pill_w, row.min.y}, {row.max.x, row.min.y + 50});
    ui.painter().rect_filled(pill, CornerRadius(kBalanceRadius), pal.surface);
    pages::paint_coin(ui, {pill.min.x + 33, pill.min.y + 25}, 30);
    // No width limit is needed, as the pill was sized from this very text.
    css::text_mid(ui, bf, pal.text, btext, pill.min.x + 56, pill.center().y, INFINITY);
  }
  return painted.clicked;
}

void section_title(Ui& ui, Color icon_color, Color text_color, std::string_view icon,
                   std::string_view text) {
  const FontId f = black(18);
  const float lh = css::line_h(ui, f);
  const float dx = css::icon_w(ui, icon, 18) + 10;
  const float w = std::max(0.0f, ui.available_width() - dx);
  // The first paragraph call only measures, so a title that wraps makes the row higher; the
  // second, with the same width, paints it. The icon stays level with the first line.
  const Rect row = css::row(ui, css::paragraph(ui, f, text_color, text, kWhole, 0, 0, w, lh, false) + 14);
  css::icon_left(ui, icon, icon_color, row.min.x, row.min.y + lh / 2, 18);
  css::paragraph(ui, f, text_color, text, kWhole, row.min.x + dx, row.min.y, w, lh, true);
}

// Draws at the given point without reserving layout space, and returns its width so the caller can
// place something beside it.
float tag(Ui& ui, std::string_view icon, std::string_view label, Color bg, float x, float y,
          Color text_color) {
  const FontId f = bold(11);
  const float lead = icon.empty() ? 0 : css::icon_w(ui, icon, 11) + css::width(ui, " ", f);
  // The 16 is a padding of 8 on each side; icon and label both start from the left one.
  const float w = lead + css::width(ui, label, f) + 16;
  const float h = css::line_h(ui, f) + 4;
  const Rect r = Rect::from_min_size({x, y}, {w, h});
  ui.painter().rect_filled(r, CornerRadius(kTagRadius), bg);
  if (!icon.empty()) css::icon_left(ui, icon, text_color, x + 8, r.center().y, 11);
  css::text_mid(ui, f, text_color, label, x + 8 + lead, r.center().y, INFINITY);
  return w;
}

void done(Ui& ui, Color icon_color, Color text_color, std::string_view text) {
  const float lh = css::line_h(ui, plain(16));
  const Rect row = css::row(ui, lh + 28);
  // Centred on the line part of the row, not on its full height: the other 28 is space below.
  const float cy = row.min.y + lh / 2;
  const float iw = css::icon_left(ui, icon::circle_check, icon_color, row.min.x, cy, 14);
  css::text_mid(ui, semibold(14), text_color, text, row.min.x + iw + 8, cy,
                std::max(0.0f, row.width() - iw - 8));
}

namespace {
// The gap before part i: none before the first, nor before words that open on closing
// punctuation, which stays against what it closes ("(+50 🪙)", not "(+50 🪙 )").
float gap_before(const std::vector<Part>& parts, std::size_t i, float gap) {
  if (i == 0) return 0;
  const Part& p = parts[i];
  // Only the first byte is compared and the listed marks are all ASCII, so a part opening on an
  // accented letter or an emoji keeps its gap.
  if (p.kind == Part::Kind::Text && !p.text.empty() && std::string_view(")]},.;:!?").find(p.text[0]) != std::string_view::npos)
    return 0;
  return gap;
}
}  // namespace

// Must advance exactly as the pen in coin_button does, or the content is no longer centred. With a
// gap of 8, a text of 40, a coin of 18 and a ")" of 5 make 40 + 8 + 18 + 0 + 5 = 71.
float items_w(const Ui& ui, const std::vector<Part>& parts, const FontId& font, float gap,
              float letter_spacing) {
  float w = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    w += gap_before(parts, i, gap);
    switch (p.kind) {
      case Part::Kind::Icon: w += css::icon_w(ui, p.text, font.size) + letter_spacing; break;
      case Part::Kind::Coin: w += p.size; break;
      case Part::Kind::Text: {
        // Letter spacing above 0 also stands for capitals here: coin_button sets both together,
        // and capitals have other widths.
        const std::string t = letter_spacing > 0 ? textutil::upper(p.text) : p.text;
        w += css::galley(ui, t, font, Color{}, letter_spacing, INFINITY)->rect.width() + letter_spacing;
        break;
      }
    }
  }
  return w;
}

bool coin_button(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float gap,
                 float opacity, const std::vector<Part>& parts, bool is_bold, bool enabled) {
  // A disabled button senses hovering only and shows no hover look; the return value is tied to
  // enabled as well.
  const Response resp = ui.interact(r, ui.make_id("cb").with(id), enabled ? Sense::Click : Sense::Hover);
  const bool hovered = enabled && resp.hovered;
  const bool sq = pal.term;
  const FontId font = is_bold ? bold(sq ? 12 : 14) : semibold(sq ? 12 : 14);
  const float spacing = sq ? 1.0f : 0.0f;
  Color fill, text, outline = Color::transparent();
  // Four looks, from square or rounded and bold or not. The square bold one is an outline that
  // fills on hover, so its text changes to the background colour to stay readable.
  if (!sq && is_bold) {
    fill = hovered ? pal.primary_hover : pal.primary;
    text = Color::hex(0x000000);
  } else if (!sq) {
    fill = hovered ? pal.surface_hover : pal.surface;
    text = pal.text;
  } else if (is_bold) {
    fill = hovered ? pal.primary : Color::transparent();
    text = hovered ? pal.bg : pal.accent_text;
    outline = pal.primary;
  } else {
    fill = hovered ? pal.surface_hover : pal.surface;
    text = hovered ? pal.accent_text : pal.text;
    outline = hovered ? pal.accent_text : pal.border;
  }
  // Fading comes after the choice of colours, so normal and hovered looks are dimmed by the same
  // factor.
  fill = fill.faded(opacity);
  text = text.faded(opacity);
  outline = outline.faded(opacity);
  ui.painter().rect_filled(r, CornerRadius(sq ? 0 : kit::kCornerButton), fill);
  if (sq && outline.a) ui.painter().rect_stroke(r, 0, Stroke{px(ui), outline}, StrokeKind::Inside);
  const float total = items_w(ui, parts, font, gap, spacing);
  // Starts the parts so that they are centred together: in a button 200 wide, a total of 120
  // begins 40 from the left edge.
  float pen = r.center().x - total / 2;
  const float cy = r.center().y;
  const float lh = css::line_h(ui, font);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    pen += gap_before(parts, i, gap);
    switch (p.kind) {
      case Part::Kind::Icon:
        pen += css::icon_left(ui, p.text, text, pen, cy, font.size) + spacing;
        break;
      case Part::Kind::Coin:
        pages::paint_coin(ui, {pen + p.size / 2, cy}, p.size);
        pen += p.size;
        break;
      case Part::Kind::Text: {
        const std::string t = sq ? textutil::upper(p.text) : p.text;
        GalleyPtr g = css::galley(ui, t, font, text, spacing, INFINITY);
        css::put(ui, font, g, text, pen, cy - lh / 2, lh);
        pen += g->rect.width() + spacing;
        break;
      }
    }
  }
  if (hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return enabled && resp.clicked;
}

// The button is as wide as its parts, not as the row. Font, gap and letter spacing are worked out
// here as coin_button does, since the width depends on them.
bool daily_button(Ui& ui, const theme::Palette& pal, std::string_view id,
                  const std::vector<Part>& parts, float opacity) {
  const FontId font = bold(pal.term ? 12 : 14);
  const float spacing = pal.term ? 1.0f : 0.0f;
  const float p = square() ? px(ui) : 0;
  // A content line of 24 with 10 above and below makes 44; the square look adds one pixel line on
  // each side. The row keeps 28 more beneath the button.
  const float h = 2 * (10 + p) + 24;
  const float w = items_w(ui, parts, font, 8, spacing) + 2 * (32 + p);
  const Rect row = css::row(ui, h + 28);
  return coin_button(ui, pal, Rect::from_min_size(row.min, {w, h}), id, 8, opacity, parts, true, true);
}

float button_h(const Ui& ui, bool coin) {
  const float lh = css::line_h(ui, bold(square() ? 12 : 14));
  const float pad = square() ? 2 * (10 + px(ui)) : 20;
  // A coin is 18 high and may exceed the text: with a line of 17 and a padding of 20, a button
  // with a coin is 38 high and one without is 37.
  return (coin ? std::max(lh, 18.0f) : lh) + pad;
}

// The inventory tells which pass an item came from, the shop whether it is seasonal; the limited
// tag shows in both. The order of the pushes is the order of the tags.
std::vector<Tag> tags_of(const models::ShopItem& item, bool inventory) {
  std::vector<Tag> out;
  if (inventory && item.exclusive) {
    const std::string_view season = item.passSeason;
    // "season-" is 7 characters, so "season-3" gives "Battle Pass S3". Shorter strings are fine,
    // as substr cuts at the end; any other value gives the label without a number.
    const bool numbered = season.substr(0, 7) == "season-";
    out.push_back({icon::medal, numbered ? "Battle Pass S" + std::string(season.substr(7)) : "Battle Pass", false});
  }
  if (!inventory && item.seasonal)
    out.push_back({icon::snowflake, item.inSeason ? "Saison" : "Saison • à venir", false});
  if (item.limited) out.push_back({icon::hourglass_half, "Édition limitée", true});
  return out;
}

// ---------------------------------------------------------------------------------------------
// The event countdown.

namespace {

// Reads one number at a fixed place: bytes 6 to 7 of "2024-05-17" give 5. A sign may lead it, but
// a lone sign, any other character or a string that ends too early gives nullopt.
std::optional<std::int64_t> piece(std::string_view s, std::size_t from, std::size_t to) {
  // Bytes from..to, counted from 1.
  if (s.size() < to) return std::nullopt;
  std::string_view t = s.substr(from - 1, to - from + 1);
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Division in C++ rounds towards zero, so negative years are shifted to round down: year -1
  // gives -400 / 400 = era -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Months run from 0 for March to 11 for February, and (153 * month + 2) / 5 gives the days
  // before each: April is 155 / 5 = 31.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and the epoch. For
  // 1970-01-01: era 4, year 369, day 306, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

// Seconds since the epoch, with the written time counted as UTC. The date is required; an hour or
// minute that cannot be read counts as 0, and nothing after the minutes is read.
// "1970-01-02T03:04" gives 86400 + 10800 + 240 = 97440.
std::optional<std::int64_t> event_end(std::string_view s) {
  auto y = piece(s, 1, 4), mo = piece(s, 6, 7), d = piece(s, 9, 10);
  if (!y || !mo || !d) return std::nullopt;
  const std::int64_t h = piece(s, 12, 13).value_or(0), mi = piece(s, 15, 16).value_or(0);
  return days_from_civil(*y, *mo, *d) * 86400 + h * 3600 + mi * 60;
}

// now is in seconds since the epoch, like the end it is compared with. A date that cannot be read
// gives an empty string, which differs from "terminé" for an event that is over.
std::string countdown(std::string_view ends_at, std::int64_t now) {
  const auto end = event_end(ends_at);
  if (!end) return {};
  const std::int64_t d = *end - now;
  if (d <= 0) return "terminé";
  // Hours are rounded up, so the last second still reads 1 h and 3601 s read 2 h.
  const std::int64_t hours = (d + 3599) / 3600;
  // 169200 s are 47 hours. One second more rounds up to 48 hours, and (48 + 23) / 24 = 2 days, so
  // the plural "jours" is right from the first value it is used with.
  if (d <= 169200) return "plus que " + std::to_string(hours) + " h";
  return "plus que " + std::to_string((hours + 23) / 24) + " jours";
}


}  // namespace ui::shop
