// The battle-pass tab: the season's head with the balance, the level badge and XP bar, the
// pass purchase (or its "débloqué" line), and one card per tier with its reward preview and
// the claim button, the claimed mark or what is still missing.
#include <cmath>

#include "base/applog.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/listen.hpp"
#include "ui/shop/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::shop {

// The level badge keeps its radius in the square look; the progress bar beside it has round ends.
constexpr float kLevelRadius = 13;
// Half of this is the radius of the track's ends and the largest radius of the fill's ends in
// level_row.
constexpr float kBarH = 12;

using namespace internal;

namespace {

// A reward as a shop item, for the preview painter.
models::ShopItem reward_item(const models::BattlePassReward& r) {
  // Only the id, type and name come from the reward. The other fields, price and ownership among
  // them, keep their defaults and say nothing about the reward.
  models::ShopItem it;
  it.id = r.id;
  it.type = r.type;
  it.name = r.name;
  return it;
}

// Height of the last element of a tier card: the claim button with its padding and hairline above
// and below, or a single line of status text. tier_height reserves it and tier_card sizes the
// button with it.
float status_h(const Ui& ui, bool claimable) {
  if (claimable) return css::line_h(ui, bold(square() ? 12 : 14)) + 2 * (10 + px(ui));
  return css::line_h(ui, bold(13));
}

// Adds up, from top to bottom, what tier_card draws: level line, 10, a preview of 70, 10, the name
// on at most 4 lines, 10 and the status, between two margins. The two functions must change
// together, or the name and the status overlap.
float tier_height(const Ui& ui, const models::BattlePassTier& t, float inner) {
  const float pad = 14 + px(ui);
  // css::paragraph takes a mutable Ui even when it only measures, as it does here with false as
  // its last argument.
  Ui& u = const_cast<Ui&>(ui);
  const float name = css::paragraph(u, bold(14), Color{}, t.reward.name, 4, 0, 0, inner,
                                    css::line_h(ui, bold(14)), false);
  return pad + css::line_h(ui, black(12)) + 10 + 70 + 10 + name + 10 + status_h(ui, t.claimable) + pad;
}

void level_row(Ui& ui, const theme::Palette& pal, const models::BattlePass& bp) {
  const FontId lf = black(14);
  const float lh = css::line_h(ui, lf);
  // The badge takes lh + 8 of this, which leaves 22 of room under it.
  const Rect row = css::row(ui, lh + 30);
  const std::string lvl = "Niv. " + std::to_string(bp.level);
  const Rect badge = Rect::from_min_size(row.min, {css::width(ui, lvl, lf) + 24, lh + 8});
  ui.painter().rect_filled(badge, CornerRadius(kLevelRadius), pal.surface);
  css::text_center(ui, lf, pal.text, lvl, badge.center().x, badge.center().y);
  const std::string xp = group_thousands(bp.intoLevel) + " / " + group_thousands(bp.levelSpan) + " XP";
  const FontId xf = plain(12);
  const float xw = css::width(ui, xp, xf);
  const float cy = row.min.y + (lh + 8) / 2;
  const float left = badge.max.x + 12;
  // The bar gets what the badge, the XP text and two gaps of 12 leave. With a badge of 80 and a
  // text of 120, a row of 800 leaves 576, cut to 480, and a row of 300 leaves 76.
  const float bw = std::clamp(row.width() - badge.width() - xw - 24, 40.0f, 480.0f);
  const Rect bar({left, cy - kBarH / 2}, {left + bw, cy + kBarH / 2});
  ui.painter().rect_filled(bar, CornerRadius(kBarH / 2), pal.surface);
  const float f = pass_fill(bp.intoLevel, bp.levelSpan);
  if (f > 0) {
    const float x = bar.min.x + f * bar.width();
    // A short fill gets smaller ends so that it does not stick out past x. At 1% of a bar of 480
    // the fill is 4.8 wide and the radius is 2.4 instead of 6; the two circles then coincide and
    // the mesh between them has no width.
    const float r = std::min((x - bar.min.x) / 2, kBarH / 2);
    ui.painter().circle_filled({bar.min.x + r, cy}, r, pal.primary);
    ui.painter().circle_filled({x - r, cy}, r, pal.primary_hover);
    Mesh m;
    // The left vertices have the colour of the left circle and the right ones that of the right
    // circle, so the gradient joins both ends without a seam.
    m.vertices = {{{bar.min.x + r, bar.min.y}, {}, pal.primary},
                  {{x - r, bar.min.y}, {}, pal.primary_hover},
                  {{x - r, bar.max.y}, {}, pal.primary_hover},
                  {{bar.min.x + r, bar.max.y}, {}, pal.primary}};
    m.indices = {0, 1, 2, 0, 2, 3};
    ui.painter().mesh(m);
  }
  css::text_mid(ui, xf, pal.text_secondary, xp, bar.max.x + 12, cy, INFINITY);
}

// Draws one tier in a rectangle that pass has made as tall as the tallest card of its row. The
// level, preview and name are placed from the top, the button or status from the bottom, so
// statuses line up across a row.
void tier_card(Ui& ui, app::App& app, const models::BattlePass& bp, const models::BattlePassTier& t,
               Rect r) {
  const theme::Palette& pal = app.appearance.palette;
  const float p = px(ui);
  // Claimable is tested first, then claimed; a tier that is neither is the faintest. The factor is
  // handed to almost everything drawn in the card, preview included.
  const float o = t.claimable ? 1.0f : t.claimed ? 0.85f : 0.6f;
  ui.painter().rect_filled(r, kit::corner(kit::kCornerCard), pal.bg_elevated.faded(o));
  if (t.claimable) {
    ui.painter().rect_stroke(r, kit::corner(kit::kCornerCard), Stroke{p, pal.accent_text.faded(o)}, StrokeKind::Inside);
    // The second outline lies one hairline further in, with a corner smaller by 1 to follow the
    // first.
    ui.painter().rect_stroke(r.shrink(p), kit::corner(kit::kCornerCard - 1), Stroke{1, pal.primary}, StrokeKind::Inside);
  } else {
    ui.painter().rect_stroke(r, kit::corner(kit::kCornerCard), Stroke{p, pal.border.faded(o)}, StrokeKind::Inside);
  }
  const Rect in = r.shrink(14 + p);
  const std::string lvl = "Niv. " + std::to_string(t.level);
  const FontId lf = black(12);
  GalleyPtr g = css::galley(ui, lvl, lf, pal.text_secondary.faded(o), 0.72f, INFINITY);
  css::put(ui, lf, g, pal.text_secondary.faded(o), r.center().x - g->rect.width() / 2, in.min.y,
           css::line_h(ui, lf));
  // From 10 to 80 under the level line: the 70 that tier_height counts. The name starts 80 below
  // the preview's top, which leaves the 10 between them.
  const Rect prev({in.min.x, in.min.y + css::line_h(ui, lf) + 10}, {in.max.x, in.min.y + css::line_h(ui, lf) + 80});
  preview(ui, app, reward_item(t.reward), prev, o, 56);
  // The name is cut to the lines the card counts, so it never runs over the button.
  const FontId nf = bold(14);
  const float nlh = css::line_h(ui, nf);
  const auto lines = css::wrap_lines(ui, t.reward.name, nf, in.width());
  for (std::size_t k = 0; k < std::min<std::size_t>(lines.size(), 4); ++k) {
    std::string line = lines[k];
    // Only a name that was really cut gets the ellipsis: of six lines four are drawn and the
    // fourth ends in "…", while a name of exactly four lines is left as it is.
    if (k == 3 && lines.size() > 4) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      line += "…";
    }
    GalleyPtr lg = css::galley(ui, line, nf, pal.text.faded(o), 0, in.width());
    css::put(ui, nf, lg, pal.text.faded(o), r.center().x - lg->rect.width() / 2,
             prev.min.y + 80 + static_cast<float>(k) * nlh, nlh);
  }
  if (t.claimable) {
    const float bh = status_h(ui, true);
    const Rect br({in.min.x, in.max.y - bh}, in.max);
    // The level makes the button's id distinct from those of the other tiers' buttons.
    if (coin_button(ui, pal, br, "claim" + std::to_string(t.level), 6, 1, {Part::words("Récupérer")}, true, true))
      app.claim_battle_pass(t.level);
    return;
  }
  std::string icon, text;
  Color c = pal.text_secondary.faded(o);
  if (t.claimed) {
    icon = icon::check;
    text = "Récupéré";
    c = pal.accent_text.faded(o);
  } else if (!bp.owned && t.reached) {
    // Reached after the claimed case, so this is a tier whose level is met while the pass itself
    // has not been bought. The remaining cases show the tier's level instead.
    icon = icon::lock;
    text = "Pass requis";
  } else {
    text = lvl;
  }
  const FontId sf = bold(13);
  const float space = css::width(ui, " ", sf);
  // The icon's width includes a space, so icon and text are centred as one block; without an icon
  // the text is centred alone.
  const float iw = icon.empty() ? 0 : css::icon_w(ui, icon, 13) + space;
  const float tw = css::width(ui, text, sf);
  const float cy = in.max.y - css::line_h(ui, sf) / 2;
  float x = r.center().x - (iw + tw) / 2;
  if (!icon.empty()) css::icon_left(ui, icon, c, x, cy, 13);
  css::text_mid(ui, sf, c, text, x + iw, cy, INFINITY);
}

}  // namespace

// n columns of at least 160 with gaps of 16 need 176n - 16, hence the 16 added before dividing. An
// available width of 700 gives 716 / 176 = 4.07, so 4 columns.
int pass_columns(float available) {
  const float k = std::floor((available + 16) / 176);
  // Written as a negation so that NaN also gives 1, since every comparison with NaN is false. The
  // result is never 0, which pass relies on as a divisor and as its loop step.
  if (!(k >= 1)) return 1;
  // Converting a float beyond the range of int is undefined, so the value is capped before the
  // cast.
  return k > 1e6f ? 1000000 : static_cast<int>(k);
}

// The filled share, rounded to whole percents: 333 of 1000 is 33.3%, drawn as 0.33. A span below 2
// counts as 1, which rules out a division by zero, and XP beyond the span fills the bar without
// overflowing it.
float pass_fill(std::int64_t into, std::int64_t span) {
  const float d = span >= 2 ? static_cast<float>(span) : 1.0f;
  const float pct = std::clamp(std::round(static_cast<float>(into) / d * 100.0f), 0.0f, 100.0f);
  return pct / 100.0f;
}

void pass(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  if (!app.shop.battle_pass) {
    if (const auto& failure = app.shop.failures.battle_pass) {
      if (widgets::failed_notice(ui, pal, "Battle Pass indisponible", *failure)) app.load_battle_pass();
      return;
    }
    listen::loading(ui, pal, "Chargement du Battle Pass…");
    return;
  }
  // A copy: the purchase reloads the slot, which must not change under this frame.
  const models::BattlePass bp = *app.shop.battle_pass;
  const std::string date = bp.startedAt ? pages::fr_date(*bp.startedAt) : std::string();
  const bool link = head(ui, pal, icon::medal, bp.name,
                         {{Run::Plain, "Gagnez de l'"},
                          {Run::Strong, "XP"},
                          {Run::Plain, " en écoutant pour monter de niveau et débloquer des récompenses "},
                          {Run::Strong, "exclusives"},
                          {Run::Plain, date.empty() ? std::string(". ") : applog::fill(". Saison commencée le {}. ", {date})},
                          {Run::Link, "Saisons passées"}},
                         true, bp.balance);
  level_row(ui, pal, bp);
  if (bp.owned) {
    done(ui, pal.accent_text, pal.text_secondary, "Battle Pass débloqué");
  } else if (daily_button(ui, pal, "buy-pass",
                          {Part::coin(24), Part::words("Débloquer le Pass : " + group_thousands(bp.price))},
                          bp.balance < bp.price ? 0.55f : 1.0f)) {
    app.buy_battle_pass();
  }
  if (!bp.tiers.empty()) {
    const float w = ui.available_width();
    const int k = pass_columns(w);
    // The width left after the gaps, shared equally: 700 with 4 columns gives (700 - 48) / 4 =
    // 163.
    const float c = (w - static_cast<float>(k - 1) * 16) / static_cast<float>(k);
    // Must equal the inner width tier_card gets from shrinking its rectangle, or names wrap
    // differently when measured and when drawn.
    const float inner = c - 2 * (14 + px(ui));
    for (std::size_t i = 0; i < bp.tiers.size(); i += static_cast<std::size_t>(k)) {
      if (i > 0) ui.add_space(16);
      const std::size_t end = std::min(bp.tiers.size(), i + static_cast<std::size_t>(k));
      float h = 0;
      for (std::size_t j = i; j < end; ++j) h = std::max(h, tier_height(ui, bp.tiers[j], inner));
      const Rect row = css::row(ui, h);
      // Skipped only after css::row has taken the height, so rows out of sight still count in the
      // page's length and the scroll position holds.
      if (!row.intersects(ui.clip_rect())) continue;
      for (std::size_t j = i; j < end; ++j) {
        const float x = row.min.x + static_cast<float>(j - i) * (c + 16);
        tier_card(ui, app, bp, bp.tiers[j], Rect({x, row.min.y}, {x + c, row.max.y}));
      }
    }
  }
  if (link) app.set_shop_tab(app::ShopTab::Seasons);
}

}  // namespace ui::shop
