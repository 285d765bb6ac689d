// Rankings: the leaderboard rows (medal or rank, avatar with its frame, the name in its style
// with its badge, level and XP) and the cards of past seasons with the viewer's result, the
// season's rewards and its final ranking, unfolded past the first ten on demand. The history
// is kept as the service's raw JSON and read again every frame with forgiving readers.
#include <cmath>

#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/shop/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::shop {

// A ranked player's avatar, a disc.
constexpr float kAvatar = 44;

using namespace internal;

namespace {

// A season's name is drawn whole: lines enough for any name a season is given.
constexpr int kNameLines = 6;

// Gives a pointer into obj, so it lives only as long as obj does. Null covers both a value that is
// not an object and an absent key; a key holding JSON null still gives a pointer, so callers test
// the type as well.
const api::Json* member(const api::Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Only a real JSON true counts: an absent key, the number 1 or the string "true" all read as
// false.
bool history_bool(const api::Json& obj, std::string_view key) {
  const api::Json* v = member(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

// The name styles row() hands to gradient_name; any other id is replaced by an empty style there.
bool styled_name(std::string_view s) {
  return s == "name-bp-nebula" || s == "name-bp2-aurora" || s == "name-anniv-gold" || s == "name-bp2-synthwave";
}

// The first character is cut by its UTF-8 lead byte, so an accented letter is not split: "é"
// starts with 0xC3 and takes two bytes, an emoji starting with 0xF0 takes four. The min keeps a
// name that ends in mid-character within bounds.
std::string initial(std::string_view name) {
  if (name.empty()) return "?";
  std::size_t n = 1;
  const auto c = static_cast<unsigned char>(name[0]);
  if (c >= 0xF0) n = 4;
  else if (c >= 0xE0) n = 3;
  else if (c >= 0xC0) n = 2;
  return textutil::upper(name.substr(0, std::min(n, name.size())));
}

void row(Ui& ui, app::App& app, const models::LeaderboardRow& lr) {
  const theme::Palette& pal = app.appearance.palette;
  // The 64 units are reserved before the visibility test, so rows scrolled out of view still count
  // in the layout and the scroll height does not jump.
  const Rect r = css::row(ui, 64);
  if (!r.intersects(ui.clip_rect())) return;
  const bool link = !lr.id.empty();
  // The rank is joined to the player's id, so rows without an id still get different widget ids as
  // long as their ranks differ.
  const Response resp = ui.interact(r, ui.make_id("lb-row").with(lr.id + "#" + std::to_string(lr.rank)),
                                    link ? Sense::Click : Sense::Hover);
  // A row without an id has no profile to open: it is drawn paler, senses hovering only and gets
  // neither the hover fill nor the hand.
  const float o = link ? 1.0f : 0.7f;
  const float cy = r.center().y, x0 = r.min.x, x1 = r.max.x;
  ui.painter().rect_filled(r, kit::corner(kit::kCorner), link && resp.hovered ? pal.surface_hover : pal.bg_elevated);
  if (lr.isSelf) ui.painter().rect_stroke(r, kit::corner(kit::kCorner), Stroke{1, pal.primary}, StrokeKind::Inside);
  if (lr.rank >= 4) {
    css::text_center(ui, black(15), pal.text_secondary.faded(o), std::to_string(lr.rank), x0 + 28, cy);
  } else {
    static constexpr std::uint32_t kMedals[3] = {0xffd23f, 0xc0c0c0, 0xcd7f32};
    // Rank 1 gives index 0, rank 3 index 2. A rank of 0 or less also lands in this branch, and the
    // clamp keeps it inside the table, on the first medal.
    const auto k = static_cast<std::size_t>(std::clamp<std::int64_t>(lr.rank - 1, 0, 2));
    css::icon(ui, icon::trophy, Color::hex(kMedals[k]).faded(o), x0 + 28, cy, 18);
  }
  const Vec2 ac{x0 + 78, cy};
  if (lr.frame && !lr.frame->empty()) {
    pages::frame_ring(ui.painter(), *lr.frame, ac, 22, ui.ctx().input().time, o);
    // This frame is drawn from the clock, so another repaint is requested within 0.08 s; otherwise
    // it would stand still until some input came.
    if (*lr.frame == "frame-bp2-pulse") ui.ctx().request_repaint_after(0.08);
  }
  // The accent disc goes down first: it is the ground for the letter, and what shows until a
  // picture can be drawn. An accent that does not parse falls back to the palette's primary.
  ui.painter().circle_filled(ac, 22, theme::parse_hex(lr.accentColor).value_or(pal.primary).faded(o));
  bool pictured = false;
  if (lr.avatarImage && !lr.avatarImage->empty()) {
    // An empty handle means there is no texture to draw this frame; pictured then stays false and
    // the letter is drawn. The lookup is made again on the next frame.
    if (TextureHandle t = widgets::cover_texture(ui, app, models::absolute_url(*lr.avatarImage), 44)) {
      ui.painter().image_rounded(t->id, Rect::from_center_size(ac, {kAvatar, kAvatar}), CornerRadius(kAvatar / 2),
                                 widgets::square_crop(t->size()), Color{255, 255, 255, 255}.faded(o));
      pictured = true;
    }
  }
  if (!pictured) {
    // The row's own avatar text wins over the first letter of the name.
    const std::string letter = lr.avatar && !lr.avatar->empty() ? *lr.avatar : initial(lr.username);
    css::text_center(ui, black(16), Color::hex(0x000000).faded(o), letter, ac.x, ac.y);
  }
  const std::string xp = group_thousands(lr.xp) + " XP";
  // The XP is laid out before the name because its left edge decides how wide the name column may
  // be.
  const Rect xr = css::text_right(ui, black(16), pal.accent_text.faded(o), xp, x1 - 14, cy);
  const float tx = x0 + 114;
  const float name_w = std::max(0.0f, xr.min.x - 14 - tx);
  const FontId nf = bold(16), lf = plain(12);
  const float nlh = css::line_h(ui, nf), llh = css::line_h(ui, lf);
  // Name and level are centred in the row as one block of two lines.
  const float top = cy - (nlh + llh) / 2;
  const std::string_view style = lr.nameStyle && styled_name(*lr.nameStyle) ? std::string_view(*lr.nameStyle) : "";
  // A name longer than its column is cut with "…" so the badge and the XP stay readable.
  std::string name = lr.username;
  // The badge's centre sits 15.9 past the name and half its size is 5.6, so it ends 21.5 past the
  // name, inside the 24 kept for it.
  const float badge_room = lr.badge && !lr.badge->empty() ? 24.0f : 0.0f;
  if (css::width(ui, name, nf) > name_w - badge_room)
    name = css::galley(ui, name, nf, pal.text, 0, std::max(0.0f, name_w - badge_room))->text;
  // The rectangle returned is that of the drawn name; its right edge places the badge.
  const Rect nr = gradient_name(ui, nf, name, style, tx, top, tx, name_w, o, pal.text);
  if (lr.badge && !lr.badge->empty()) {
    const pages::Badge b = pages::badge_style(*lr.badge);
    css::icon(ui, b.glyph, b.color.faded(o), nr.max.x + 15.9f, top + nlh / 2 + 0.6f, 11.2f);
  }
  css::put_on(ui.painter(), ui, lf, "Niveau " + std::to_string(lr.level), pal.text_secondary.faded(o), tx, top + nlh);
  if (link && resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  if (link && resp.clicked) app.navigate(app::Page::profile(lr.id));
}

}  // namespace

// Numbers are accepted as text, so an id sent as 12 reads "12". Booleans, null, arrays and objects
// give an empty string, like an absent key.
std::string history_text(const api::Json& obj, std::string_view key) {
  const api::Json* v = member(obj, key);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return v->dump();
  return {};
}

// Zero stands for an absent key, a wrong type, a fraction such as 12.5 and a number too large, so
// callers cannot tell these from a real 0.
std::int64_t history_int(const api::Json& obj, std::string_view key) {
  const api::Json* v = member(obj, key);
  if (!v) return 0;
  // Unsigned values are tested first because the integer test below accepts them too, and would
  // turn one above INT64_MAX into a negative number.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : 0;
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return 0;
}

// This string is what expanded_season remembers and what seeds the card's widget ids. Only strings
// count: a numeric id is passed over in favour of the name.
std::string season_key(const api::Json& s) {
  const api::Json* id = member(s, "id");
  if (id && id->is_string()) return id->get<std::string>();
  const api::Json* name = member(s, "name");
  if (name && name->is_string()) return name->get<std::string>();
  return {};
}

// Entries that fail to parse are dropped and the others keep their order, so the result can be
// shorter than the JSON array. season() takes its row counts from this list, for measuring and
// painting alike.
std::vector<models::LeaderboardRow> season_top(const api::Json& s) {
  std::vector<models::LeaderboardRow> out;
  const api::Json* top = member(s, "top");
  if (!top || !top->is_array()) return out;
  for (const api::Json& e : *top) {
    auto r = models::LeaderboardRow::from_json(e);
    if (r.ok()) out.push_back(std::move(r).value());
  }
  return out;
}

int reward_columns(float available) {
  // Cells are 64 wide with 8 between them, so k cells need 72k - 8. A width of 352 gives 360 / 72
  // = 5 columns.
  const float k = std::floor((available + 8) / 72);
  // Written as a negation so that NaN also ends up at one column. The cap below comes before the
  // cast, since converting a float beyond the range of int is undefined.
  if (!(k >= 1)) return 1;
  return k > 1e6f ? 1000000 : static_cast<int>(k);
}

std::string season_line(const api::Json& s) {
  const std::string start = pages::fr_date(history_text(s, "startedAt"));
  const std::string end = pages::fr_date(history_text(s, "endedAt"));
  // Without a start date the line speaks of the end alone.
  const std::string dates = !start.empty() ? applog::fill("Du {} au {}", {start, end})
                                           : applog::fill("Terminée le {}", {end});
  const std::int64_t total = history_int(s, "total");
  // French keeps the singular for 0 and 1: "1 auditeur classé", then "2 auditeurs classés".
  const std::string plural = total >= 2 ? "s" : "";
  return applog::fill("{} • {} auditeur{} classé{}", {dates, std::to_string(total), plural, plural});
}

// Gaps go between rows only: ten rows take 10 * 64 + 9 * 8 = 712. content_h in season() counts the
// same way, so a change here belongs there too.
void rows(Ui& ui, app::App& app, const std::vector<models::LeaderboardRow>& list, std::size_t n) {
  for (std::size_t i = 0; i < std::min(n, list.size()); ++i) {
    if (i > 0) ui.add_space(8);
    row(ui, app, list[i]);
  }
}

namespace {

void tiles(Ui& ui, const theme::Palette& pal, const api::Json& me) {
  const float l12 = css::line_h(ui, bold(12)), l20 = css::line_h(ui, bold(20)), lp = css::line_h(ui, plain(12));
  // This height and the 14 after it are repeated in season()'s content_h; both must change
  // together or the card's frame no longer fits its content.
  const Rect row = css::row(ui, 20 + l12 + 2 + l20 + 2 + lp);
  ui.add_space(14);
  const std::int64_t rank = history_int(me, "rank");
  const bool owned = history_bool(me, "passOwned");
  const std::int64_t claimed = history_int(me, "claimed");
  struct Tile {
    std::string label, value, detail;
  };
  // An empty value is a signal: the loop below draws a check mark in its place, which is how an
  // owned pass is shown.
  const Tile t[3] = {
      {"Votre rang", rank >= 1 ? "#" + std::to_string(rank) : "Aucun",
       rank >= 1 ? "sur " + std::to_string(history_int(me, "total")) : "non classé"},
      {"Niveau", std::to_string(history_int(me, "level")), group_thousands(history_int(me, "xp")) + " XP"},
      {"Pass", owned ? "" : "Non",
       owned ? std::to_string(claimed) + " récompense" + (claimed >= 2 ? "s" : "") : "non acheté"},
  };
  // Two gaps of 10 come off before the split: a row 320 wide gives three tiles of 100.
  const float w = (row.width() - 20) / 3;
  for (int i = 0; i < 3; ++i) {
    const Rect tr = Rect::from_min_size({row.min.x + i * (w + 10), row.min.y}, {w, row.height()});
    ui.painter().rect_filled(tr, kit::corner(kit::kCorner), pal.surface);
    const float x = tr.min.x + 12, tw = std::max(0.0f, w - 24);
    float y = tr.min.y + 10;
    css::paragraph(ui, bold(12), pal.text_secondary, t[i].label, 1, x, y, tw, l12, true);
    y += l12 + 2;
    if (t[i].value.empty())
      css::icon_left(ui, icon::check, pal.text, x, y + l20 / 2, 20);
    else
      css::paragraph(ui, bold(20), pal.text, t[i].value, 1, x, y, tw, l20, true);
    y += l20 + 2;
    css::paragraph(ui, plain(12), pal.text_secondary, t[i].detail, 1, x, y, tw, lp, true);
  }
}

// The list must be a non-empty array, which season() checks before calling. With no entries the
// row count would be 0 and the grid's height negative.
void rewards(Ui& ui, app::App& app, const api::Json& list) {
  const theme::Palette& pal = app.appearance.palette;
  const int k = reward_columns(ui.available_width());
  const auto n = static_cast<int>(list.size());
  // Division rounded up: 7 rewards in 5 columns make 11 / 5 = 2 rows, 104 high with the gap.
  const int rows_n = (n + k - 1) / k;
  const Rect grid = css::row(ui, static_cast<float>(rows_n - 1) * 8 + 48.0f * static_cast<float>(rows_n));
  ui.add_space(14);
  for (int i = 0; i < n; ++i) {
    const api::Json& rw = list[static_cast<std::size_t>(i)];
    models::ShopItem it;
    it.id = history_text(rw, "id");
    it.type = history_text(rw, "type");
    it.name = history_text(rw, "name");
    const bool owned = history_bool(rw, "owned");
    // Steps of 72 and 56 are the cell plus its gap of 8. With 5 columns, index 6 falls in column 1
    // of row 1, at (72, 56).
    const Rect cell = Rect::from_min_size(grid.min + Vec2(static_cast<float>(i % k) * 72, static_cast<float>(i / k) * 56), {64, 48});
    if (!cell.intersects(ui.clip_rect())) continue;
    preview(ui, app, it, cell, owned ? 1.0f : 0.45f, 32);
    if (owned) {
      const Vec2 c = cell.max - Vec2(11, 11);
      ui.painter().circle_filled(c, 8, pal.primary);
      css::icon(ui, icon::check, Color::hex(0xffffff), c.x, c.y, 10);
    }
    // The position serves as id, so the same item listed twice still has two separate tooltips.
    const Response hr = ui.interact(cell, ui.make_id("reward").with(static_cast<std::uint64_t>(i)), Sense::Hover);
    ui.tooltip(hr, it.name + (owned ? " : obtenu" : ""));
  }
}

}  // namespace

// Works in three passes: measure the whole card, paint its frame, then lay the content over it in
// a child Ui. The parent's cursor is moved by hand at the end.
void season(Ui& ui, app::App& app, const api::Json& s) {
  const theme::Palette& pal = app.appearance.palette;
  const float p = px(ui);
  const float inset = 18 + p;
  const std::string key = season_key(s);
  const Vec2 top = ui.cursor();
  const float outer_w = ui.available_width();
  const float inner_w = std::max(0.0f, outer_w - 2 * inset);
  const std::vector<models::LeaderboardRow> ranked = season_top(s);
  const api::Json* me = member(s, "me");
  const api::Json* rw = member(s, "rewards");
  const bool has_rewards = rw && rw->is_array() && !rw->empty();
  // One key is held for the whole page, so unfolding a season folds the one that was open.
  const std::optional<std::string>& open = app.shop.expanded_season;
  const bool unfolded = open && *open == key;

  // Measured first, so the frame goes under the content. The name wraps left of the date line,
  // drawn whole however narrow the window.
  const FontId tf = bold(18.72f);
  const float tlh = css::line_h(ui, tf);
  const std::string line = season_line(s);
  const std::string name = history_text(s, "name");
  const float tx = css::icon_w(ui, icon::medal, 18.72f) + css::width(ui, " ", tf);
  const float line_w = css::width(ui, line, plain(13));
  // The name gets at most half the card, and no more than the date line leaves, but at least 40.
  // With 600 inside, a line of 300 and an icon of 30, that is min(300, 258) = 258.
  const float name_w = std::max(40.0f, std::min(inner_w / 2, inner_w - line_w - 12 - tx));
  // Measuring only. The floor of one line keeps the title row's height when the name is empty.
  const float name_h = std::max(tlh, css::paragraph(ui, tf, pal.text, name, kNameLines, 0, 0, name_w, tlh, false));
  const float title_row = name_h + 14;
  // Must add up exactly what is painted below, branch by branch, since the frame is drawn from
  // this sum before the content exists.
  auto content_h = [&](float w) {
    float h = title_row;
    if (me && me->is_object())
      h += 20 + css::line_h(ui, bold(12)) + 2 + css::line_h(ui, bold(20)) + 2 + css::line_h(ui, plain(12)) + 14;
    else
      h += css::line_h(ui, plain(14)) + 16;
    if (has_rewards) {
      const int k = reward_columns(w);
      const int rn = (static_cast<int>(rw->size()) + k - 1) / k;
      h += static_cast<float>(rn - 1) * 8 + 48.0f * static_cast<float>(rn) + 14;
    }
    const std::size_t shown = std::min<std::size_t>(ranked.size(), 10);
    // The test for zero matters: shown is unsigned, and 0 - 1 would wrap to a huge number.
    if (shown) h += 64.0f * static_cast<float>(shown) + 8.0f * static_cast<float>(shown - 1);
    if (ranked.size() > 10) {
      h += 14 + css::line_h(ui, bold(14)) + 8;
      // Each further row costs 8 + 64, so 25 ranked players add 15 * 72 = 1080 when unfolded.
      if (unfolded) h += 8.0f * static_cast<float>(ranked.size() - 10) + 64.0f * static_cast<float>(ranked.size() - 10);
    }
    return h;
  };
  const float ch = content_h(inner_w);
  const Rect card({top.x, top.y}, {top.x + outer_w, top.y + ch + 2 * inset});
  ui.painter().rect_filled(card, kit::corner(kit::kCornerCard), pal.bg_elevated);
  ui.painter().rect_stroke(card, kit::corner(kit::kCornerCard), Stroke{p, pal.border}, StrokeKind::Inside);

  // The child's height is practically unlimited; the card's size comes from the measurement alone.
  // The key in its id keeps "more" and the reward cells of one season apart from those of the
  // next.
  Ui in = ui.child(Rect({top.x + inset, top.y + inset}, {top.x + inset + inner_w, top.y + 1e7f}), "season" + key);
  // The measured sum holds only the explicit gaps, so the automatic spacing between items is
  // turned off.
  in.set_spacing(0);
  const Rect tr = css::row(in, title_row);
  css::icon_left(in, icon::medal, pal.text, tr.min.x, tr.min.y + tlh / 2, 18.72f);
  css::text_right(in, plain(13), pal.text_secondary, line, tr.max.x, tr.min.y + tlh / 2 + 1.9f);
  css::paragraph(in, tf, pal.text, name, kNameLines, tr.min.x + tx, tr.min.y, name_w, tlh, true);

  if (me && me->is_object()) {
    tiles(in, pal, *me);
  } else {
    const Rect r = css::row(in, css::line_h(in, plain(14)) + 16);
    sub(in, pal, {{Run::Plain, "Vous n'avez pas participé à cette saison."}}, true, r.min.x, r.min.y, r.width());
  }
  if (has_rewards) rewards(in, app, *rw);
  rows(in, app, ranked, 10);
  if (ranked.size() > 10) {
    in.add_space(14);
    const FontId bf = bold(14);
    const Rect t = css::row(in, css::line_h(in, bf) + 8);
    const Response resp = in.interact(t, in.make_id("more"), Sense::Click);
    const Vec2 c{t.min.x + 5, t.center().y};
    // The triangle points down when unfolded and right when folded.
    if (unfolded)
      in.painter().convex_polygon({{c.x - 4, c.y - 2}, {c.x + 4, c.y - 2}, {c.x, c.y + 3.5f}}, pal.accent_text);
    else
      in.painter().convex_polygon({{c.x - 2, c.y - 4}, {c.x + 3.5f, c.y}, {c.x - 2, c.y + 4}}, pal.accent_text);
    css::text_mid(in, bf, pal.accent_text,
                  applog::fill("Voir le classement complet ({} premiers sur {})",
                               {std::to_string(ranked.size()), std::to_string(history_int(s, "total"))}),
                  t.min.x + 16, t.center().y, std::max(0.0f, t.width() - 16));
    if (resp.hovered) in.ctx().set_cursor_icon(CursorIcon::PointingHand);
    if (unfolded) {
      for (std::size_t i = 10; i < ranked.size(); ++i) {
        in.add_space(8);
        row(in, app, ranked[i]);
      }
    }
    // The click is stored after painting. This frame keeps the value of unfolded it was measured
    // with, and the new height appears on the next one.
    if (resp.clicked) {
      if (unfolded) app.shop.expanded_season.reset();
      else app.shop.expanded_season = key;
    }
  }
  // The parent continues from the bottom of the measured card, with 20 before whatever follows.
  ui.set_cursor({top.x, card.max.y});
  ui.add_space(20);
}


}  // namespace ui::shop
