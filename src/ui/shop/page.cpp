// The shop page: a strip of five tabs and the selected tab under it: the catalogue with the
// daily bonus and the limited-time events, the owned items, the battle pass, the current
// leaderboard and the past seasons. Each tab shows a loading line until its data arrives.
#include <chrono>

#include "base/applog.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/listen.hpp"
#include "ui/shop/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::shop {

// A tab of the shop's strip: its corners (its shape, kept by the square look), inner margins
// and icon gap; the gap between two tabs, and the room below the strip.
constexpr float kTabRadius = 17, kTabPadX = 16, kTabPadY = 8, kTabIconGap = 8;
// The same gap separates two tabs side by side and two lines of tabs when the strip wraps.
constexpr float kTabGap = 8, kStripBelow = 20;

using namespace internal;

namespace {

// The label is both the drawn text and the seed of the tab's interaction id in tab_strip, so two
// tabs must not share one.
struct TabDef {
  const char* label;
  const char* icon;
};
// The position in this array is cast straight to app::ShopTab in tab_strip, so the order here has
// to follow that enum's values. The drawing loop also counts to a literal 5, which has to follow
// the size of the array.
constexpr TabDef kTabs[5] = {{"Boutique", icon::store},
                             {"Inventaire", icon::box_open},
                             {"Battle Pass", icon::medal},
                             {"Classement", icon::ranking_star},
                             {"Saisons passées", icon::clock_rotate_left}};

// Works in two passes: the first places the tabs relative to (0, 0) and finds the height they
// need, the second moves them to the reserved row, then draws them and senses clicks. The height
// must be known before the row can be taken.
void tab_strip(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId f = bold(14);
  const float th = css::line_h(ui, f) + 2 * kTabPadY;
  // Tabs that do not fit the width go on to another line rather than off the page.
  const float avail = ui.available_width();
  std::vector<Rect> at;
  float x = 0, y = 0;
  for (const TabDef& t : kTabs) {
    const float w = css::icon_w(ui, t.icon, 14) + kTabIconGap + css::width(ui, t.label, f) + 2 * kTabPadX;
    // The x > 0 test keeps a tab wider than the page on the line it is on, instead of leaving an
    // empty line above it. With 300 available and tabs 120 wide, the second starts at 128 and the
    // third would end at 376, so it goes to x = 0 on the next line.
    if (x > 0 && x + w > avail) {
      x = 0;
      y += th + kTabGap;
    }
    at.push_back(Rect::from_min_size({x, y}, {w, th}));
    x += w + kTabGap;
  }
  // After the loop y is the top of the last line, so y + th is the bottom of the tabs. The room
  // below the strip is part of the row.
  const Rect row = css::row(ui, y + th + kStripBelow);
  std::optional<app::ShopTab> clicked;
  for (std::uint8_t i = 0; i < 5; ++i) {
    const Rect r = at[i].translate(row.min);
    const Response resp = ui.interact(r, ui.make_id("shop-tab").with(kTabs[i].label), Sense::Click);
    const auto tab = static_cast<app::ShopTab>(i);
    const bool selected = app.shop.tab == tab;
    if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    ui.painter().rect_filled(r, CornerRadius(kTabRadius), selected ? pal.primary : pal.surface);
    const Color c = selected ? Color::hex(0xffffff) : resp.hovered ? pal.text : pal.text_secondary;
    const float iw = css::icon_left(ui, kTabs[i].icon, c, r.min.x + kTabPadX, r.center().y, 14);
    css::text_mid(ui, f, c, kTabs[i].label, r.min.x + kTabPadX + iw + kTabIconGap, r.center().y, INFINITY);
    // Only remembered here and applied after the loop, so that all five tabs are compared with the
    // same selection while they are drawn.
    if (resp.clicked) clicked = tab;
  }
  if (clicked) app.set_shop_tab(*clicked);
}

// Whole seconds, truncated (1999 ms gives 1), as countdown takes them beside an event's endsAt.
std::int64_t now_seconds(const app::App& app) { return app.clock->wall_ms() / 1000; }

// The header's height with a one-line description: title line, 4 between, description line, 14
// below. event_card uses it as the least height and grows past it when the description wraps.
float event_header_h(const Ui& ui) {
  return css::line_h(ui, bold(18.7f)) + 4 + css::line_h(ui, plain(14)) + 14;
}

// Measures first, paints second: the description and the grid give the card's height, the
// background and border are painted at that height, and the content is then drawn over them
// through a child Ui. Whatever is added to the content must also be added to the measured height,
// or it runs out of the card.
void event_card(Ui& ui, app::App& app, const models::ShopEvent& ev, const Items& items) {
  const theme::Palette& pal = app.appearance.palette;
  const float p = px(ui);
  // The border is stroked inside the card's edge, so its thickness is added to the margin of 18.
  const float inset = 18 + p;
  const Vec2 top = ui.cursor();
  const float outer_w = ui.available_width();
  const float inner_w = std::max(0.0f, outer_w - 2 * inset);
  // The card's height comes first so that its background lies under the content.
  const float desc_lh = css::line_h(ui, plain(14));
  // With false as the last argument the paragraph is only measured. The drawing call further down
  // must keep the same font, width and line height, or the text no longer fits the height reserved
  // here.
  const float desc_h = css::paragraph(ui, plain(14), pal.text_secondary, ev.desc, kWhole, 0, 0,
                                      std::max(40.0f, inner_w - 200), desc_lh, false);
  const float header = std::max(event_header_h(ui), css::line_h(ui, bold(18.7f)) + 4 + desc_h + 14);
  // The child exists before the card's height is known, because grid_height works from the
  // available width and needs the narrower one inside the margins. Its bottom is put 1e7 units
  // down so that it does not limit the content.
  Ui inner = ui.child(Rect({top.x + inset, top.y + inset}, {top.x + inset + inner_w, top.y + 1e7f}),
                      "event-" + ev.id);
  const float grid_h = grid_height(inner, app, items, false);
  const Rect card({top.x, top.y}, {top.x + outer_w, top.y + inset + header + grid_h + inset});
  // An opaque mix of 95% of the elevated background and 5% of kGold (245, 197, 66): 0.05 × 245 =
  // 12.25, 0.05 × 197 = 9.85 and 0.05 × 66 = 3.3. A red channel of 20 becomes 19 + 12.25 = 31.25,
  // rounded to 31.
  const Color bg{static_cast<std::uint8_t>(std::clamp(std::lround(0.95 * pal.bg_elevated.r + 12.25), 0L, 255L)),
                 static_cast<std::uint8_t>(std::clamp(std::lround(0.95 * pal.bg_elevated.g + 9.85), 0L, 255L)),
                 static_cast<std::uint8_t>(std::clamp(std::lround(0.95 * pal.bg_elevated.b + 3.3), 0L, 255L)), 255};
  ui.painter().rect_filled(card, kit::corner(kit::kCornerCard), bg);
  ui.painter().rect_stroke(card, kit::corner(kit::kCornerCard), Stroke{p, Color{98, 79, 26, 102}}, StrokeKind::Inside);

  // The card's height counts no gap between the header and the grid, so the child must not insert
  // one.
  inner.set_spacing(0);
  const Rect hr = css::row(inner, header);
  const float tlh = css::line_h(inner, bold(18.7f));
  // The icon, name, tag and countdown are all centred on the title line, not on the whole header,
  // which also holds the description.
  const float cy = hr.min.y + tlh / 2;
  const float iw = css::icon_left(inner, icon::cake_candles, pal.text, hr.min.x, cy, 18.7f);
  const std::string left = countdown(ev.endsAt, now_seconds(app));
  const FontId cf = black(13);
  const float cw = css::width(inner, left, cf);
  // The countdown is aligned to the right edge, and its left end is needed before the name is
  // drawn because it limits the name's width.
  const float count_x = hr.max.x - cw;
  const float name_x = hr.min.x + iw + 10;
  // The name leaves room for the tag and the countdown.
  const float tag_w = css::width(inner, "Édition limitée", bold(11)) + 16;
  // Taken off are 30 for the hourglass before the countdown, the tag, and the 10 between name and
  // tag. With count_x 600, name_x 40 and a tag of 100, the name may take 420. It keeps at least 40
  // on a narrow page.
  const float name_max = std::max(40.0f, count_x - 30 - tag_w - 10 - name_x);
  const Rect nr = css::text_mid(inner, bold(18.7f), pal.text, ev.name, name_x, cy, name_max);
  tag(inner, "", "Édition limitée", Color{54, 43, 15, 56}, nr.max.x + 10, cy - 9.3f, kGold);
  if (!left.empty()) css::text_mid(inner, cf, kGold, left, count_x, cy, INFINITY);
  css::icon_left(inner, icon::hourglass_half, kGold, count_x - css::width(inner, " ", cf) - 5 - css::icon_w(inner, icon::hourglass_half, 13), cy, 13);
  css::paragraph(inner, plain(14), pal.text_secondary, ev.desc, kWhole, hr.min.x, hr.min.y + tlh + 4,
                 std::max(40.0f, inner_w - 200), desc_lh, true);
  grid(inner, app, items, false);
  // The content moved the child's cursor, so the page's own is set to the card's bottom edge here;
  // what follows would otherwise start from the old position.
  ui.set_cursor({top.x, card.max.y});
}

// A recorded failure counts only while no catalogue is held; once there is one, it is shown
// whatever the failure slot says. The retry button of the notice starts the load again, and the
// other tabs that load a slot follow the same pattern.
void boutique(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  if (!app.shop.catalogue) {
    if (const auto& failure = app.shop.failures.catalogue) {
      if (widgets::failed_notice(ui, pal, "Boutique indisponible", *failure)) app.load_catalogue();
      return;
    }
    listen::loading(ui, pal, "Chargement de la boutique…");
    return;
  }
  const models::Shop& shop = **app.shop.catalogue;
  head(ui, pal, icon::store, "Boutique",
       {{Run::Plain, "Gagnez 5 "}, {Run::Strong, "OM'Coins"}, {Run::Coin, ""},
        {Run::Plain, "par minute d'écoute, puis dépensez-les ici."}},
       true, shop.balance);
  const auto& eco = app.shop.economy;
  // Filled in by widgets::unanswered, and read only when that call has put its own line in the
  // place of the bonus button.
  bool retry = false;
  // Whether the bonus is taken is known only once the account's coins have come.
  if (!eco && widgets::unanswered(ui, pal, app.loads, app::SignedInLoad::Economy, "Chargement du bonus quotidien…", retry)) {
    ui.add_space(28);
    if (retry) app.load_economy();
  } else if (eco && eco->dailyAvailable) {
    // The coin is a drawn part, so the sentence is cut around it: a bonus of 25 gives the words
    // "Récupérer le bonus quotidien (+25", the coin, then the closing bracket.
    const std::vector<Part> parts = {Part::icon(icon::gift),
                                     Part::words(applog::fill("Récupérer le bonus quotidien (+{}", {std::to_string(eco->dailyBonus)})),
                                     Part::coin(24), Part::words(")")};
    if (daily_button(ui, pal, "daily", parts, 1)) app.claim_daily();
  } else {
    done(ui, pal.accent_text, pal.text_secondary, "Bonus quotidien récupéré, revenez demain !");
  }
  // The qualifier is needed because the new variable hides the function of the same name from its
  // own declaration onwards.
  const Sections& sections = internal::sections(ui, app, false);
  for (const models::ShopEvent& ev : shop.events) {
    const auto items = sections.events.find(ev.id);
    // An event without items in the catalogue gets no card at all, not an empty one.
    if (items == sections.events.end()) continue;
    event_card(ui, app, ev, items->second);
    ui.add_space(32);
  }
  catalog(ui, app);
}

void inventory_tab(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  if (!app.shop.inventory) {
    if (const auto& failure = app.shop.failures.inventory) {
      if (widgets::failed_notice(ui, pal, "Inventaire indisponible", *failure)) app.load_inventory();
      return;
    }
    listen::loading(ui, pal, "Chargement de l'inventaire…");
    return;
  }
  head(ui, pal, icon::box_open, "Inventaire",
       {{Run::Plain, "Tout ce que vous possédez. Équipez vos thèmes et décorations ici."}}, false, 0);
  inventory(ui, app);
}

void rank_tab(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  if (!app.shop.leaderboard) {
    if (const auto& failure = app.shop.failures.leaderboard) {
      if (widgets::failed_notice(ui, pal, "Classement indisponible", *failure)) app.load_leaderboard();
      return;
    }
    listen::loading(ui, pal, "Chargement du classement…");
    return;
  }
  const models::Leaderboard& lb = *app.shop.leaderboard;
  const std::string title = lb.season ? "Classement : " + lb.season->name : "Classement";
  // The click on the link is kept until the end of the function, since lb refers into app.shop and
  // the rest of the tab still reads it.
  const bool link = head(ui, pal, icon::ranking_star, title,
                         {{Run::Plain, "Les plus gros auditeurs de la saison : l'XP se gagne au temps d'écoute, à chaque "
                              "minute écoutée. Elle repart de zéro à chaque saison. "},
                          {Run::Link, "Classements des saisons passées"}},
                         false, 0);
  // The same height is reserved for either sentence below, so the list starts at the same place
  // with or without a rank.
  const Rect r = css::row(ui, css::line_h(ui, plain(14)) + 16);
  if (lb.me) {
    sub(ui, pal,
        {{Run::Plain, "Votre rang : "},
         {Run::Strong, "#" + std::to_string(lb.me->rank)},
         {Run::Plain, applog::fill(" sur {}, niveau {} ({} XP)",
                          {std::to_string(lb.total), std::to_string(lb.me->level), group_thousands(lb.me->xp)})}},
        true, r.min.x, r.min.y, r.width());
  } else {
    sub(ui, pal, {{Run::Plain, "Écoutez de la musique pour entrer au classement."}}, true, r.min.x, r.min.y, r.width());
  }
  if (lb.top.empty())
    lists::empty(ui, app, icon::music, "Personne au classement", "Écoutez de la musique pour gagner de l'XP !");
  rows(ui, app, lb.top, lb.top.size());
  if (link) app.set_shop_tab(app::ShopTab::Seasons);
}

// Differs from the other tabs: an empty slot means loading, and a failure is reported only when
// the slot holds a JSON null. The head is therefore drawn above the failure notice too.
void seasons_tab(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  if (!app.shop.pass_history) {
    listen::loading(ui, pal, "Chargement de l'historique…");
    return;
  }
  const api::Json& h = *app.shop.pass_history;
  // The type and the key are both checked before the const [] is used, which must not be given an
  // absent key. Anything else becomes null, which history_text then gets for both fields.
  const api::Json current = h.is_object() && h.contains("current") ? h["current"] : api::Json(nullptr);
  const std::string date = pages::fr_date(history_text(current, "startedAt"));
  const std::string name = history_text(current, "name");
  // Without a current season the sentence about it would read "En cours : ."; it is left out.
  if (name.empty())
    head(ui, pal, icon::clock_rotate_left, "Saisons passées",
         {{Run::Plain, "Le classement final de chaque saison du Battle Pass."}}, false, 0);
  else
    head(ui, pal, icon::clock_rotate_left, "Saisons passées",
         {{Run::Plain, "Le classement final de chaque saison du Battle Pass. En cours : "},
          {Run::Strong, name},
          {Run::Plain, date.empty() ? std::string(".") : ", depuis le " + date + "."}},
         false, 0);
  // Points into h to avoid copying the list, and stays null when the key is absent; that case ends
  // in the empty state, like an empty list or a value that is not an array.
  const api::Json* seasons = h.is_object() && h.contains("seasons") ? &h["seasons"] : nullptr;
  if (const auto& failure = app.shop.failures.history; failure && h.is_null()) {
    if (widgets::failed_notice(ui, pal, "Historique indisponible", *failure)) app.load_pass_history();
  } else if (seasons && seasons->is_array() && !seasons->empty()) {
    for (const api::Json& s : *seasons) season(ui, app, s);
  } else {
    lists::empty(ui, app, icon::hourglass_start, "Aucune saison terminée",
          "Le classement final de la saison en cours apparaîtra ici à sa fin.");
  }
}

}  // namespace

void page(Ui& outer, app::App& app) {
  // The page area's frame is the page's only margin; the child keeps the page's spacing its own.
  const Vec2 at = outer.cursor();
  Ui ui = outer.child(Rect(at, outer.max_rect().max), "shop-page");
  ui.set_spacing(0);
  ui.add_space(8);
  tab_strip(ui, app);
  // Read after tab_strip, which may just have handled a click on another tab.
  switch (app.shop.tab) {
    case app::ShopTab::Inventory: inventory_tab(ui, app); break;
    case app::ShopTab::Pass: pass(ui, app); break;
    case app::ShopTab::Ranking: rank_tab(ui, app); break;
    case app::ShopTab::Seasons: seasons_tab(ui, app); break;
    case app::ShopTab::Boutique: boutique(ui, app); break;
  }
  ui.add_space(40);
  // The tabs were laid out in the child, so the outer Ui is told the height they used: a start at
  // 100 and an end at 900 allocate 800. The 40 added just before is part of it.
  outer.allocate_space({outer.available_width(), ui.cursor().y - at.y});
}

}  // namespace ui::shop
