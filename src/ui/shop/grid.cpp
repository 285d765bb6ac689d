// The item grid of the catalogue and the inventory: which items each lists, in which sections,
// and the cards themselves with their preview, texts, tags and the one button whose label and
// action follow the item's state. Rows outside the visible clip are measured, not painted, so a
// catalogue of hundreds of items stays cheap.
#include <bit>

#include "app/app.hpp"
#include "theme/palette.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/shop/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::shop {

using namespace internal;

namespace {

struct Kind {
  const char* type;
  const char* title;
  const char* icon;
};
constexpr Kind kKinds[5] = {{"theme", "Thèmes", icon::palette},
                            {"frame", "Cadres d'avatar", icon::circle_notch},
                            {"badge", "Badges", icon::certificate},
                            {"nameStyle", "Styles de pseudo", icon::font},
                            {"banner", "Bannières de profil", icon::image}};

bool buyable(const models::ShopItem& it, bool inventory) {
  return !inventory && !it.owned && (!it.seasonal || it.inSeason);
}

float card_height(const Ui& ui, const models::ShopItem& it, bool inventory, float inner) {
  Ui& u = const_cast<Ui&>(ui);  // measuring only: nothing is painted
  float h = css::paragraph(u, bold(15), Color{}, it.name, 4, 0, 0, inner, css::line_h(ui, bold(15)), false);
  if (!it.desc.empty())
    h += css::paragraph(u, plain(12), Color{}, it.desc, 4, 0, 0, inner, css::line_h(ui, plain(12)), false) + 2;
  if (!tags_of(it, inventory).empty()) h += css::line_h(ui, bold(11)) + 4 + 8;
  h += 2 * (14 + px(ui)) + 84 + 12 + 12;
  return h + button_h(ui, buyable(it, inventory));
}

// The row heights of the grid at this width.
std::vector<float> row_heights(const Ui& ui, const Items& items, bool inventory, const Columns& c) {
  const float inner = c.width - 2 * (14 + px(ui));
  std::vector<float> out;
  for (std::size_t i = 0; i < items.size(); i += static_cast<std::size_t>(c.n)) {
    float h = 0;
    for (std::size_t j = i; j < std::min(items.size(), i + static_cast<std::size_t>(c.n)); ++j)
      h = std::max(h, card_height(ui, *items[j], inventory, inner));
    out.push_back(h);
  }
  return out;
}

// The row heights of a grid, kept while what they are measured from stays: the catalogue and
// inventory answers (each has its own number), each item's texts and flags by their sizes, the
// width and the look. Measuring every card's texts each frame would cost a long catalogue more
// than drawing the few cards in view.
const std::vector<float>& kept_row_heights(const Ui& ui, const app::App& app, const Items& items, bool inventory,
                                           const Columns& c) {
  struct Kept {
    std::uint64_t stamp = 0;
    std::vector<float> heights;
  };
  Id stamp = Id::of("shop-rows").with(app.shop.marks.catalogue).with(app.shop.marks.inventory).with(items.size());
  for (const models::ShopItem* it : items)
    stamp = stamp.with((it->name.size() << 32) ^ (it->desc.size() << 12) ^ (it->passSeason.size() << 5) ^
                       static_cast<std::size_t>(it->seasonal | (it->inSeason << 1) | (it->limited << 2) |
                                                (it->exclusive << 3) | (it->owned << 4)));
  float look[3] = {c.width, ui.ctx().pixels_per_point(), css::line_h(ui, bold(15))};
  for (float v : look) stamp = stamp.with(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
  stamp = stamp.with(static_cast<std::uint64_t>(c.n)).with(inventory ? 1u : 0u).with(theme::applied().term ? 1u : 0u);
  const models::ShopItem& first = *items.front();
  Kept& k = ui.ctx().data<Kept>(ui.id().with("shop-grid-rows").with(first.type).with(first.event).with(inventory ? 1u : 0u));
  if (k.stamp != stamp.value || k.heights.empty()) {
    k.stamp = stamp.value;
    k.heights = row_heights(ui, items, inventory, c);
  }
  return k.heights;
}

struct Button {
  std::vector<Part> parts;
  bool bold = false;
  float opacity = 1;
  bool enabled = false;
};

Button button_of(const models::ShopItem& it, bool inventory) {
  if (inventory) {
    if (it.equipped && it.type == "theme") return {{Part::icon(icon::check), Part::words("Équipé")}, false, 1, false};
    if (it.equipped) return {{Part::icon(icon::xmark), Part::words("Retirer")}, false, 1, true};
    return {{Part::words("Équiper")}, true, 1, true};
  }
  if (it.owned) return {{Part::icon(icon::check), Part::words("Possédé")}, false, 1, false};
  if (it.seasonal && !it.inSeason) return {{Part::icon(icon::lock), Part::words("Hors saison")}, false, 1, false};
  return {{Part::coin(18), Part::words(group_thousands(it.price))}, true, it.affordable ? 1.0f : 0.55f, true};
}

void card(Ui& ui, app::App& app, const models::ShopItem& it, bool inventory, Rect r0, float btn_h) {
  const theme::Palette& pal = app.appearance.palette;
  const float p = px(ui);
  const Response hover = ui.interact(r0, ui.make_id("card").with(it.id), Sense::Hover);
  const bool lifted = hover.contains_pointer;
  const Rect r = lifted ? r0.translate({0, -3}) : r0;
  const bool selected = inventory ? it.equipped : it.owned;
  ui.painter().rect_filled(r, kit::corner(kit::kCornerCard), pal.bg_elevated);
  Color edge = pal.border;
  if (lifted || selected)
    edge = pal.accent_text;
  else if (!inventory && it.limited) {
    edge = kit::mix(pal.border, kGold, 0.55f);
  }
  ui.painter().rect_stroke(r, kit::corner(kit::kCornerCard), Stroke{p, edge}, StrokeKind::Inside);
  if (selected) ui.painter().rect_stroke(r.shrink(p), kit::corner(kit::kCornerCard - 1), Stroke{1, pal.primary}, StrokeKind::Inside);

  const Rect in = r.shrink(14 + p);
  const Rect prev({in.min.x, in.min.y}, {in.max.x, in.min.y + 84});
  preview(ui, app, it, prev, 1, 56);
  const Response pr = ui.interact(prev, ui.make_id("prev").with(it.id), Sense::Click);
  if (pr.hovered) {
    ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    ui.painter().rect_filled(prev, kit::corner(kit::kCorner), Color{0, 0, 0, 140});
    const FontId f = bold(12);
    const float gw = css::icon_w(ui, icon::eye, 12), tw = css::width(ui, "Aperçu", f);
    const float x = prev.center().x - (gw + 6 + tw) / 2;
    css::icon_left(ui, icon::eye, Color::hex(0xffffff), x, prev.center().y, 12);
    css::text_mid(ui, f, Color::hex(0xffffff), "Aperçu", x + gw + 6, prev.center().y, INFINITY);
  }

  float y = prev.max.y + 12;
  const float nlh = css::line_h(ui, bold(15));
  y += css::paragraph(ui, bold(15), pal.text, it.name, 4, in.min.x, y, in.width(), nlh, true);
  if (!it.desc.empty()) {
    y += 2;
    y += css::paragraph(ui, plain(12), pal.text_secondary, it.desc, 4, in.min.x, y, in.width(),
                        css::line_h(ui, plain(12)), true);
  }
  const std::vector<Tag> tags = tags_of(it, inventory);
  if (!tags.empty()) {
    y += 8;
    float x = in.min.x;
    for (const Tag& t : tags) {
      const Color bg = (t.gold ? kGold : pal.primary).faded(0.22f);
      x += tag(ui, t.glyph, t.label, bg, x, y, t.gold ? kGold : pal.accent_text) + 6;
    }
  }

  const Button b = button_of(it, inventory);
  const Rect br({in.min.x, in.max.y - btn_h}, {in.max.x, in.max.y});
  const bool clicked = coin_button(ui, pal, br, it.id, 6, b.opacity, b.parts, b.bold, b.enabled);
  if (pr.clicked) app.preview_item(it, inventory);
  if (!clicked) return;
  if (!inventory)
    app.buy_item(it.id);
  else if (it.equipped)
    app.equip_item(it.type, std::nullopt);
  else
    app.equip_item(it.type, it.id);
}

}  // namespace

Columns columns(float available) {
  const int n = std::max(1, static_cast<int>(std::floor((available + 16) / 216)));
  return {n, (available - 16.0f * static_cast<float>(n - 1)) / static_cast<float>(n)};
}

Items event_items(const models::Shop& shop, std::string_view event) {
  Items out;
  for (const models::ShopItem& it : shop.items)
    if (it.event == event) out.push_back(&it);
  return out;
}

Items kind_items(const std::vector<models::ShopItem>& items, std::string_view kind, bool catalogue) {
  Items out;
  for (const models::ShopItem& it : items)
    if (it.type == kind && !(catalogue && it.limited)) out.push_back(&it);
  return out;
}

namespace internal {

float grid_height(const Ui& ui, const app::App& app, const Items& items, bool inventory) {
  if (items.empty()) return 0;
  const auto& hs = kept_row_heights(ui, app, items, inventory, columns(ui.available_width()));
  float h = 16.0f * static_cast<float>(hs.size() - 1);
  for (float v : hs) h += v;
  return h;
}

}  // namespace internal

void grid(Ui& ui, app::App& app, const Items& items, bool inventory) {
  if (items.empty()) return;
  const Columns c = columns(ui.available_width());
  const std::vector<float>& hs = kept_row_heights(ui, app, items, inventory, c);
  for (std::size_t row = 0; row < hs.size(); ++row) {
    if (row > 0) ui.add_space(16);
    // A row out of view only takes its room.
    const Rect r = Rect::from_min_size(ui.cursor(), {ui.available_width(), hs[row]});
    if (!r.intersects(ui.clip_rect()) || !ui.clip_rect().is_positive()) {
      ui.add_space(hs[row] + ui.spacing());
      continue;
    }
    css::row(ui, hs[row]);
    const std::size_t first = row * static_cast<std::size_t>(c.n);
    const std::size_t last = std::min(items.size(), first + static_cast<std::size_t>(c.n));
    for (std::size_t j = first; j < last; ++j) {
      const float x = r.min.x + static_cast<float>(j - first) * (c.width + 16);
      card(ui, app, *items[j], inventory, Rect({x, r.min.y}, {x + c.width, r.max.y}),
           button_h(ui, buyable(*items[j], inventory)));
    }
  }
}

void catalog(Ui& ui, app::App& app, const models::Shop& shop) {
  const theme::Palette& pal = app.appearance.palette;
  for (const Kind& k : kKinds) {
    const Items items = kind_items(shop.items, k.type, true);
    if (items.empty()) continue;
    section_title(ui, pal.accent_text, pal.text, k.icon, k.title);
    grid(ui, app, items, false);
    ui.add_space(32);
  }
}

void inventory(Ui& ui, app::App& app, const std::vector<models::ShopItem>& items) {
  const theme::Palette& pal = app.appearance.palette;
  if (items.empty()) {
    lists::empty(ui, app, icon::box_open, "Inventaire vide",
          "Achetez des articles dans la Boutique ou débloquez-en via le Battle Pass.");
    return;
  }
  for (const Kind& k : kKinds) {
    const Items list = kind_items(items, k.type, false);
    if (list.empty()) continue;
    section_title(ui, pal.accent_text, pal.text, k.icon, k.title);
    grid(ui, app, list, true);
    ui.add_space(32);
  }
}

}  // namespace ui::shop
