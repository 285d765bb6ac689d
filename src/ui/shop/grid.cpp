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
// The order here is the order of the sections on the page, and the index is also the one used for
// Sections::kinds. type is compared with the item's type, so it must match the service's spelling
// exactly.
constexpr Kind kKinds[5] = {{"theme", "Thèmes", icon::palette},
                            {"frame", "Cadres d'avatar", icon::circle_notch},
                            {"badge", "Badges", icon::certificate},
                            {"nameStyle", "Styles de pseudo", icon::font},
                            {"banner", "Bannières de profil", icon::image}};

// Decides the height given to a card's button, not whether the player can pay. It is true exactly
// where button_of falls through to the price, and the two must change together.
bool buyable(const models::ShopItem& it, bool inventory) {
  return !inventory && !it.owned && (!it.seasonal || it.inSeason);
}

// Adds up what card() will paint: padding and border on both sides, the 84-point preview, 12 below
// it, name, description, tags, 12 above the button, and the button itself. Each font, gap and
// width must equal the one used there, or texts run into the button.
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
  // A row is as tall as its tallest card. c.n must be at least 1 or this loop would not advance;
  // columns() guarantees it.
  for (std::size_t i = 0; i < items.size(); i += static_cast<std::size_t>(c.n)) {
    float h = 0;
    for (std::size_t j = i; j < std::min(items.size(), i + static_cast<std::size_t>(c.n)); ++j)
      h = std::max(h, card_height(ui, *items[j], inventory, inner));
    out.push_back(h);
  }
  return out;
}

// A grid's rows: their heights and where each begins below the grid's top (the 16-point gaps
// counted, the Ui's spacing not).
struct Rows {
  std::uint64_t stamp = 0;
  std::vector<float> heights, tops;
  // No gap follows the last row: heights of 200 and 220 give tops 0 and 216 and a total of 436.
  float height() const { return heights.empty() ? 0 : tops.back() + heights.back(); }
};

// The rows of a grid, kept while what they are measured from stays: the list its items come
// from (by its revision: the catalogue and the inventory change only by a new answer), which
// of its sections it is, the width and the look. Measuring every card's texts each frame would
// cost a long catalogue more than drawing the few cards in view.
const Rows& kept_rows(const Ui& ui, const app::App& app, const Items& items, bool inventory, const Columns& c) {
  // items must not be empty, since the first item goes into both the stamp and the storage key;
  // the callers test for that. The reference points into the context's stored data, not to a copy.
  const std::uint64_t revision = inventory ? app.shop.inventory.revision() : app.shop.catalogue.revision();
  Id stamp = Id::of("shop-rows").with(revision).with(items.size()).with(reinterpret_cast<std::uintptr_t>(items.front()));
  // Floats enter the stamp by their bits, so that a change of a fraction of a point is noticed
  // too; converting them to integers would hide it. The line height of the name's font is there to
  // catch a change of font.
  float look[3] = {c.width, ui.ctx().pixels_per_point(), css::line_h(ui, bold(15))};
  for (float v : look) stamp = stamp.with(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
  stamp = stamp.with(static_cast<std::uint64_t>(c.n)).with(inventory ? 1u : 0u).with(theme::applied().term ? 1u : 0u);
  const models::ShopItem& first = *items.front();
  // The slot depends on the type and event of the first item, so different sections keep their own
  // rows. In one shared slot they would overwrite each other and be measured again every frame.
  Rows& k = ui.ctx().data<Rows>(ui.id().with("shop-grid-rows").with(first.type).with(first.event).with(inventory ? 1u : 0u));
  if (k.stamp != stamp.value || k.heights.empty()) {
    k.stamp = stamp.value;
    k.heights = row_heights(ui, items, inventory, c);
    k.tops.resize(k.heights.size());
    float y = 0;
    for (std::size_t i = 0; i < k.heights.size(); ++i) {
      k.tops[i] = y;
      y += k.heights[i] + 16;
    }
  }
  return k;
}

// The opacity is separate from enabled: a button can look dim and still take clicks.
struct Button {
  std::vector<Part> parts;
  bool bold = false;
  float opacity = 1;
  bool enabled = false;
};

// The order of the tests decides between states that hold together: an owned item out of season
// reads as owned, not as locked.
Button button_of(const models::ShopItem& it, bool inventory) {
  if (inventory) {
    // An equipped theme offers no removal. Its button is disabled, and the way to leave it is to
    // equip another theme; the other types get a remove button instead.
    if (it.equipped && it.type == "theme") return {{Part::icon(icon::check), Part::words("Équipé")}, false, 1, false};
    if (it.equipped) return {{Part::icon(icon::xmark), Part::words("Retirer")}, false, 1, true};
    return {{Part::words("Équiper")}, true, 1, true};
  }
  if (it.owned) return {{Part::icon(icon::check), Part::words("Possédé")}, false, 1, false};
  if (it.seasonal && !it.inSeason) return {{Part::icon(icon::lock), Part::words("Hors saison")}, false, 1, false};
  // A price out of reach is dimmed to 0.55 but stays enabled, so the click still arrives at
  // buy_item.
  return {{Part::coin(18), Part::words(group_thousands(it.price))}, true, it.affordable ? 1.0f : 0.55f, true};
}

void card(Ui& ui, app::App& app, const models::ShopItem& it, bool inventory, Rect r0, float btn_h) {
  const theme::Palette& pal = app.appearance.palette;
  const float p = px(ui);
  // Hover is tested on r0, the place before the lift. Testing the lifted card would make it
  // flicker at its bottom edge: up by 3, out from under the pointer, down, and up again.
  const Response hover = ui.interact(r0, ui.make_id("card").with(it.id), Sense::Hover);
  const bool lifted = hover.contains_pointer;
  const Rect r = lifted ? r0.translate({0, -3}) : r0;
  const bool selected = inventory ? it.equipped : it.owned;
  ui.painter().rect_filled(r, kit::corner(kit::kCornerCard), pal.bg_elevated);
  Color edge = pal.border;
  // Hover and ownership take precedence over the gold tint, so a limited item that is owned or
  // pointed at shows the accent edge.
  if (lifted || selected)
    edge = pal.accent_text;
  else if (!inventory && it.limited) {
    edge = kit::mix(pal.border, kGold, 0.55f);
  }
  ui.painter().rect_stroke(r, kit::corner(kit::kCornerCard), Stroke{p, edge}, StrokeKind::Inside);
  if (selected) ui.painter().rect_stroke(r.shrink(p), kit::corner(kit::kCornerCard - 1), Stroke{1, pal.primary}, StrokeKind::Inside);

  // The same inset that row_heights uses for its inner width; the texts wrap as measured only
  // while the two agree.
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
  // Anchored to the bottom of the card, not placed after the tags, so buttons of equal height line
  // up across a row even when one card has fewer lines.
  const Rect br({in.min.x, in.max.y - btn_h}, {in.max.x, in.max.y});
  const bool clicked = coin_button(ui, pal, br, it.id, 6, b.opacity, b.parts, b.bold, b.enabled);
  // Clicks are acted on once the whole card is painted, so no painting in this function follows a
  // change made by these calls.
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
  // The largest n for which n cards of at least 200 and the 16-point gaps between them fit. At 900
  // wide, 916 / 216 gives 4 columns of 213 each. Below that minimum there is still one column, as
  // wide as the space.
  const int n = std::max(1, static_cast<int>(std::floor((available + 16) / 216)));
  return {n, (available - 16.0f * static_cast<float>(n - 1)) / static_cast<float>(n)};
}

// The result points into shop.items and is good only while that list stays as it is; the same
// holds for kind_items with its own list.
Items event_items(const models::Shop& shop, std::string_view event) {
  Items out;
  for (const models::ShopItem& it : shop.items)
    if (it.event == event) out.push_back(&it);
  return out;
}

// Limited items are left out of the catalogue's kinds but kept in the inventory, where an owned
// one must still be found and equipped.
Items kind_items(const std::vector<models::ShopItem>& items, std::string_view kind, bool catalogue) {
  Items out;
  for (const models::ShopItem& it : items)
    if (it.type == kind && !(catalogue && it.limited)) out.push_back(&it);
  return out;
}

namespace internal {

const Sections& sections(const Ui& ui, const app::App& app, bool inventory) {
  // Stands in while no answer has arrived, so items can be a reference without copying a list.
  static const std::vector<models::ShopItem> none;
  const std::vector<models::ShopItem>& items =
      inventory ? (*app.shop.inventory ? **app.shop.inventory : none)
                : (*app.shop.catalogue ? (*app.shop.catalogue)->items : none);
  const std::uint64_t revision = inventory ? app.shop.inventory.revision() : app.shop.catalogue.revision();
  Sections& s = ui.ctx().data<Sections>(Id::of("shop-sections").with(inventory ? 1u : 0u));
  // The kept lists hold pointers into the current answer. A new revision replaces the whole struct
  // first, so no pointer into the former list remains and no item is listed twice.
  if (s.revision != revision) {
    s = Sections{.revision = revision};
    for (std::size_t k = 0; k < std::size(kKinds); ++k) s.kinds[k] = kind_items(items, kKinds[k].type, !inventory);
    if (!inventory)
      for (const models::ShopItem& it : items) s.events[it.event].push_back(&it);
  }
  return s;
}

// Leaves out the Ui's spacing, which grid() adds once per row when it moves the cursor. Call it
// with the width the grid will be drawn at, since the number of columns depends on it.
float grid_height(const Ui& ui, const app::App& app, const Items& items, bool inventory) {
  if (items.empty()) return 0;
  return kept_rows(ui, app, items, inventory, columns(ui.available_width())).height();
}

}  // namespace internal

// Paints the cards in view and then moves the cursor past the whole grid, so the space taken is
// the same however little of it is visible.
void grid(Ui& ui, app::App& app, const Items& items, bool inventory) {
  if (items.empty()) return;
  const Columns c = columns(ui.available_width());
  const Rows& rows = kept_rows(ui, app, items, inventory, c);
  const std::vector<float>& hs = rows.heights;
  const std::size_t n = hs.size();
  const Vec2 at = ui.cursor();
  const float spacing = ui.spacing();
  auto top = [&](std::size_t row) { return at.y + rows.tops[row] + spacing * static_cast<float>(row); };
  // Only the rows in view are visited: those above the clip are passed over by their tops,
  // and the walk stops at the first below it; the others only take their room.
  const Rect clip = ui.clip_rect();
  if (clip.is_positive()) {
    std::size_t row = 0, count = n;
    // Binary search for the first row whose bottom is not above the clip; it works because the
    // bottoms increase from row to row. Among 100 rows it takes about seven steps. If all rows lie
    // above, row ends at n and the next loop does nothing.
    while (count > 0) {
      const std::size_t half = count / 2;
      if (top(row + half) + hs[row + half] < clip.min.y) {
        row += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    for (; row < n && top(row) <= clip.max.y; ++row) {
      // The rows passed over did not move the cursor, so it is set for each row explicitly.
      ui.set_cursor({at.x, top(row)});
      const Rect r = Rect::from_min_size(ui.cursor(), {ui.available_width(), hs[row]});
      if (!r.intersects(clip)) continue;
      css::row(ui, hs[row]);
      const std::size_t first = row * static_cast<std::size_t>(c.n);
      // The last row may be short: ten items in four columns leave items 8 and 9 for row 2.
      const std::size_t last = std::min(items.size(), first + static_cast<std::size_t>(c.n));
      for (std::size_t j = first; j < last; ++j) {
        const float x = r.min.x + static_cast<float>(j - first) * (c.width + 16);
        // Every card gets the full height of its row but the button height of its own state.
        card(ui, app, *items[j], inventory, Rect({x, r.min.y}, {x + c.width, r.max.y}),
             button_h(ui, buyable(*items[j], inventory)));
      }
    }
  }
  ui.set_cursor({at.x, top(n - 1) + hs[n - 1] + spacing});
}

void catalog(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const Sections& s = internal::sections(ui, app, false);
  for (std::size_t k = 0; k < std::size(kKinds); ++k) {
    if (s.kinds[k].empty()) continue;
    section_title(ui, pal.accent_text, pal.text, kKinds[k].icon, kKinds[k].title);
    grid(ui, app, s.kinds[k], false);
    ui.add_space(32);
  }
}

void inventory(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  // The first test covers an answer not yet there and protects the second, which looks inside it.
  // Both cases show the same empty message.
  if (!*app.shop.inventory || (*app.shop.inventory)->empty()) {
    lists::empty(ui, app, icon::box_open, "Inventaire vide",
          "Achetez des articles dans la Boutique ou débloquez-en via le Battle Pass.");
    return;
  }
  const Sections& s = internal::sections(ui, app, true);
  for (std::size_t k = 0; k < std::size(kKinds); ++k) {
    if (s.kinds[k].empty()) continue;
    section_title(ui, pal.accent_text, pal.text, kKinds[k].icon, kKinds[k].title);
    grid(ui, app, s.kinds[k], true);
    ui.add_space(32);
  }
}

}  // namespace ui::shop
