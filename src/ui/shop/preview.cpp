// Seeing an item before buying or equipping it: the small preview painter of every card, tier
// and season reward; the decoration dialog that shows the user's own profile card wearing a
// frame, badge, name style or banner; and the floating bar of a theme tried on the whole window.
#include <cmath>

#include "base/textutil.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/panels.hpp"
#include "ui/shop/internal.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/modal.hpp"

namespace ui::shop {

using namespace internal;

namespace {

// The values go to pages::theme_swatch in the order they stand here: a colour, a fraction, then
// two more colours.
struct Swatch {
  std::string_view id;
  std::uint32_t a;
  float m;
  std::uint32_t b, c;
};
// Looked up by id in swatch_stops for items that do not bring their own colours. A theme missing
// from this table is still drawn, with the default colours given there.
constexpr Swatch kSwatches[] = {
    {"theme-neon", 0x07000d, 0.55f, 0xff00e5, 0x00e5ff},
    {"theme-vapor", 0x01cdfe, 0.5f, 0xb967ff, 0xff71ce},
    {"theme-spring", 0x0e1a0e, 0.55f, 0x8fd86f, 0xff85b3},
    {"theme-summer", 0x00c2ff, 0.45f, 0x06182a, 0xffd23f},
    {"theme-autumn", 0x1a0f06, 0.5f, 0xb8341a, 0xe8772e},
    {"theme-winter", 0x0a1622, 0.6f, 0x7ad7f0, 0xc8e9f5},
    {"theme-rosegold", 0x1c1213, 0.6f, 0xe8a0a0, 0xd4af6a},
    {"theme-halloween", 0x0d0614, 0.45f, 0x7b2ff7, 0xff7518},
    {"theme-christmas", 0x2a9d4a, 0.5f, 0x0a1410, 0xe63946},
    {"theme-anniv-1an", 0x120a1f, 0.5f, 0x6a1b9a, 0xf5c542},
    {"theme-bp-eclipse", 0x070611, 0.55f, 0x8a7dff, 0x2979ff},
    {"theme-bp-prestige", 0x0c0a06, 0.6f, 0xd4af37, 0xfff3c0},
    {"theme-bp2-obsidian", 0x050507, 0.5f, 0x16161e, 0xa78bfa},
    {"theme-bp2-synthwave", 0x0d0221, 0.55f, 0xff2a6d, 0x05d9e8},
};

// The swatch as one 25 × 7 mesh with the 135° gradient from the top-left corner.
void swatch(const Painter& p, Rect r, const std::vector<pages::Stop>& stops, float o) {
  // The opacity is applied to the stops once, so each vertex below only has to interpolate between
  // colours that are already faded.
  std::vector<pages::Stop> faded = stops;
  for (pages::Stop& s : faded) s.color = s.color.faded(o);
  Mesh m;
  const float w = r.width(), h = r.height();
  for (int j = 0; j <= 6; ++j)
    for (int i = 0; i <= 24; ++i) {
      const Vec2 pt{r.min.x + i * w / 24, r.min.y + j * h / 6};
      // The position along the diagonal: 0 at the top-left corner, 1 at the bottom-right. In a
      // rectangle of 240 × 60 the centre gives (120 + 30) / 300 = 0.5. The floor of 1 under the
      // divisor avoids dividing by zero in an empty rectangle.
      const float t = std::clamp(((pt.x - r.min.x) + (pt.y - r.min.y)) / std::max(w + h, 1.0f), 0.0f, 1.0f);
      m.vertices.push_back({pt, {}, pages::stop_color(faded, t)});
    }
  for (std::uint32_t j = 0; j < 6; ++j)
    for (std::uint32_t i = 0; i < 24; ++i) {
      // Vertices are stored line by line, 25 to a line, so k + 25 is the one right below k. The
      // first cell of the second line has k = 25 and gives the triangles 25, 26, 51 and 25, 51,
      // 50. Changing the grid means changing these numbers and both pairs of loops.
      const std::uint32_t k = j * 25 + i;
      m.indices.insert(m.indices.end(), {k, k + 1, k + 26, k, k + 26, k + 25});
    }
  p.mesh(m);
}

// Rounds the square meshes against the card colour at the corners.
void mask_corners(const Painter& p, Rect r, Color c) {
  // Each corner is covered by a shape made of the corner point and nine points on a quarter circle
  // of this radius. It paints over what is there instead of cutting it, so c has to be the colour
  // around the rectangle.
  const float rad = 8;
  const Vec2 corner[4] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
  const Vec2 centre[4] = {r.min + Vec2(rad, rad), {r.max.x - rad, r.min.y + rad}, r.max - Vec2(rad, rad),
                          {r.min.x + rad, r.max.y - rad}};
  // Angles turn clockwise on screen because y grows downwards: the top-left arc starts at π, left
  // of its centre, and ends a quarter turn later straight above it. The order matches corner and
  // centre: top-left, top-right, bottom-right, bottom-left.
  const float start[4] = {std::numbers::pi_v<float>, -std::numbers::pi_v<float> / 2, 0,
                          std::numbers::pi_v<float> / 2};
  for (int k = 0; k < 4; ++k) {
    std::vector<Vec2> pts{corner[k]};
    for (int j = 0; j <= 8; ++j) {
      const float a = start[k] + j * (std::numbers::pi_v<float> / 2) / 8;
      pts.push_back(centre[k] + Vec2(std::cos(a), std::sin(a)) * rad);
    }
    p.convex_polygon(pts, c);
  }
}

std::string price_text(std::int64_t price) { return group_thousands(price); }

// A seasonal item can be bought only in its season, others at any time, and an owned one not
// again. deco_modal spells out the opposite condition itself, so a change here has to be made
// there too.
bool item_buyable(const models::ShopItem& it) { return !it.owned && (!it.seasonal || it.inSeason); }

}  // namespace

// Reads a colour written as six hex digits, in either case, with or without leading # signs:
// "#1DB954" gives 0x1db954. Short forms such as "#fff", other lengths, other characters and values
// that are not strings give nullopt, which leaves the choice of a default to the caller.
std::optional<std::uint32_t> swatch_hex(const api::Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view s = textutil::trim(value.get_ref<const std::string&>());
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 6) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    // Six digits reach at most 0xffffff, so the value cannot overflow.
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// Picks the colours from the first source that applies: the item's own variables if it is dynamic,
// then the table by id, then fixed defaults. The result therefore never depends on the id being
// known.
std::vector<pages::Stop> swatch_stops(const models::ShopItem& it) {
  if (it.dynamic && it.vars) {
    // A missing key and an unreadable value both fall back to the default, each colour on its own,
    // so one bad value does not discard the others.
    auto var = [&](const char* k, std::uint32_t dflt) {
      auto f = it.vars->get().find(k);
      if (f == it.vars->get().end()) return dflt;
      return swatch_hex(f->second).value_or(dflt);
    };
    return pages::theme_swatch(var("bg", 0x111111), 0.55f, var("surface", 0x222222), var("primary", 0x1db954));
  }
  for (const Swatch& s : kSwatches)
    if (s.id == it.id) return pages::theme_swatch(s.a, s.m, s.b, s.c);
  return pages::theme_swatch(0x111111, 0.55f, 0x222222, 0x1db954);
}

// Draws the item inside r at opacity o. size is the diameter of the frame preview, and anything
// under 56 also switches name, emoji and badge to their smaller sizes; tier_card passes exactly 56
// and gets the large ones. A type none of the branches knows leaves just the plain background.
void preview(Ui& ui, const app::App& app, const models::ShopItem& it, Rect r, float o, float size) {
  const theme::Palette& pal = app.appearance.palette;
  // The Ui's own painter is swapped for a clipped one because the css helpers and gradient_name
  // are given the Ui, not a painter. It is put back on the last line, so an early return in
  // between would leave the caller's Ui clipped to r.
  const Painter saved = ui.painter();
  ui.painter_mut() = saved.with_clip_rect(r);
  const Painter& p = ui.painter();
  const bool small = size / 56 < 1;
  p.rect_filled(r, kit::corner(kit::kCorner), pal.surface.faded(o));
  if (it.type == "nameStyle") {
    const FontId f = black(small ? 13 : 22);
    const float w = css::width(ui, "Pseudo", f), h = css::line_h(ui, f);
    const float x = r.center().x - w / 2, y = r.center().y - h / 2;
    gradient_name(ui, f, "Pseudo", it.id, x, y, x, w, o, pal.text);
  } else if (it.type == "banner") {
    if (!pages::paint_banner(p, r, it.id, o)) p.rect_filled(r, kit::corner(kit::kCorner), pal.surface.faded(o));
  } else if (it.type == "frame") {
    const Vec2 c = r.center();
    const float rad = size / 2;
    // The ring goes first and the disc over it, so the disc covers the middle. The ring gets the
    // current time, which is what moves an animated frame.
    pages::frame_ring(p, it.id, c, rad, ui.ctx().input().time, o);
    p.circle_filled(c, rad, pal.bg_elevated.faded(o));
    // Asks for a new frame in 0.08 s, about 12 a second, so that the ring keeps moving without any
    // input. Other frames ask for none.
    if (it.id == "frame-bp2-pulse") ui.ctx().request_repaint_after(0.08);
    css::text_center(ui, plain(small ? 14 : 22), pal.text.faded(o), "🎧", c.x, c.y);
  } else if (it.type == "badge") {
    const pages::Badge b = pages::badge_style(it.id);
    css::icon(ui, b.glyph, b.color.faded(o), r.center().x, r.center().y, small ? 20 : 30);
  } else if (it.type == "theme") {
    swatch(p, r, swatch_stops(it), o);
  }
  // Meshes and clipping are rectangular, so rounding is painted on last, over the finished
  // preview, in the colour of an elevated card.
  if (!square()) mask_corners(p, r, pal.bg_elevated);
  ui.painter_mut() = saved;
}

// ---------------------------------------------------------------------------------------------
// The theme try-on bar.

void theme_bar(Context& ctx, app::App& app) {
  // Runs in two steps: it measures every piece to get the bar's rectangle, which the area needs up
  // front, then draws the pieces at the same distances.
  if (!app.shop.theme_preview) return;
  // A copy, so that item.id stays valid through buy_theme and end_theme_preview whatever they do
  // to the slot.
  const models::ShopItem item = *app.shop.theme_preview;
  const theme::Palette& pal = app.appearance.palette;
  // Used only to measure text and buttons before the area has a Ui of its own.
  Ui probe = ctx.screen_ui();
  const bool buy = item_buyable(item);
  const FontId f14 = plain(14), b14 = bold(14);
  const float e = css::icon_w(probe, icon::eye, 14);
  const float sp = css::width(probe, " ", f14);
  const float a = css::width(probe, "Aperçu du thème ", f14);
  const float n = css::width(probe, item.name, b14);
  css::Btn close;
  close.label = "Fermer";
  close.secondary = true;
  close.pad = {24, 10};
  const Vec2 fsz = close.measure(probe);
  const std::vector<Part> price = {Part::coin(24), Part::words(price_text(item.price))};
  const std::string state = item.owned ? "Possédé" : "Hors saison";
  // The middle part is either the price button, its content plus 66, or the state text plus 32 for
  // the lock or check mark and the gaps around it.
  const float st = buy ? items_w(probe, price, bold(pal.term ? 12 : 14), 4, pal.term ? 1 : 0) + 66
                       : css::width(probe, state, plain(13)) + 32;
  // Follows the steps of x in the drawing code: margin of 20, eye, space, label, name, 16, the
  // middle part, 8, the close button and a margin of 10. A change to one of them must be made in
  // both places.
  const float w = 20 + e + sp + a + n + 16 + st + 8 + fsz.x + 10;
  // At least 46 for the buy button plus 6 above and below. A close button 36 high gives 46 + 12 =
  // 58, one 44 high gives 52 + 12 = 64.
  const float h = std::max(fsz.y + 8, 46.0f) + 12;
  const Rect screen = ctx.screen_rect();
  const Rect bar = Rect::from_min_size({screen.center().x - w / 2, screen.max.y - 106 - h}, {w, h});
  // Set while the area is drawn and acted on after it, so the preview is not ended in the middle
  // of its own drawing.
  bool bought = false, closed = false;
  ctx.area(Id::of("theme-preview-bar"), bar, [&](Ui& ui) {
    (void)ui.interact(bar, Id::of("theme-preview-bar").with("sense"), Sense::Click);
    const float rad = std::floor(h / 2);
    ui.painter().shadow(bar, CornerRadius(rad), Shadow{{0, 12}, 68, 0, Color{0, 0, 0, 128}});
    ui.painter().rect_filled(bar, CornerRadius(rad), pal.bg_elevated);
    ui.painter().rect_stroke(bar, CornerRadius(rad), Stroke{css::hairline(ui), pal.primary}, StrokeKind::Inside);
    const float cy = bar.center().y;
    float x = bar.min.x + 20;
    css::icon_left(ui, icon::eye, pal.text, x, cy, 14);
    x += e + sp;
    css::text_mid(ui, f14, pal.text, "Aperçu du thème ", x, cy, INFINITY);
    x += a;
    css::text_mid(ui, b14, pal.text, item.name, x, cy, INFINITY);
    x += n + 16;
    if (buy) {
      const float bh = std::max(fsz.y, 46.0f);
      bought = coin_button(ui, pal, Rect::from_min_size({x, cy - bh / 2}, {st, bh}), "tpb-buy", 4, 1, price, true, true);
    } else {
      x += 6;
      const float iw = css::icon_left(ui, item.owned ? icon::check : icon::lock, pal.text_secondary, x, cy, 13);
      css::text_mid(ui, plain(13), pal.text_secondary, state, x + iw + 6, cy, INFINITY);
    }
    const Rect fr = Rect::from_min_size({bar.max.x - 10 - fsz.x, cy - fsz.y / 2}, fsz);
    closed = close.paint(ui, pal, fr).clicked;
  }, Context::AreaStyle{true, 80, true});
  // A purchase wins over closing in the same frame. Escape ends the try-on just as the close
  // button does.
  if (bought) {
    app.buy_theme(item.id);
  } else if (closed || ctx.input().key_pressed(Key::Escape)) {
    app.end_theme_preview();
  }
}

// ---------------------------------------------------------------------------------------------
// The decoration dialog.

void deco_modal(Context& ctx, app::App& app) {
  if (!app.shop.deco_preview) return;
  // The item is taken out of the slot for the length of the frame and put back on the last line if
  // the dialog stays open. The dialog thus closes by simply not being put back.
  models::ShopItem item = std::move(*app.shop.deco_preview);
  // Moving out of an optional leaves it engaged with a moved-from item, so it has to be emptied
  // explicitly.
  app.shop.deco_preview.reset();
  const theme::Palette pal = app.appearance.palette;
  const std::string user_id = app.login.user ? app.login.user->id : std::string();
  const std::string user_name = app.login.user ? app.login.user->username : std::string();
  bool closed = false, bought = false;
  const std::string title = "Aperçu : " + item.name;
  const kit::ModalSpec spec{.id = "deco-preview", .width = 352, .title = title, .title_gap = 4,
                            .title_icon = icon::eye};
  const kit::ModalReply reply = kit::modal(ctx, pal, spec, [&](Ui& ui) {
    css::block_text(ui, plain(13), pal.text_secondary, "Voici comment cet objet apparaîtra sur ton profil.");
    ui.add_space(16);

    const FontId nf = black(item.type == "nameStyle" ? 22 : 17);
    const float nlh = css::line_h(ui, nf);
    // 139 is the strip of 90, the avatar's lower half of 37 and a gap of 12; the name's line and
    // 18 below it complete the card.
    const Rect card = css::row(ui, 139 + nlh + 18);
    ui.painter().rect_filled(card, kit::corner(kit::kCornerCard), pal.bg_elevated);
    const Rect strip({card.min.x, card.min.y}, {card.max.x, card.min.y + 90});
    {
      // The strip keeps the card's rounded top.
      const Painter clip = ui.painter().with_clip_rect(strip);
      const bool painted = item.type == "banner" && pages::paint_banner(clip, strip, item.id, 1);
      if (!painted) clip.rect_filled(strip, CornerRadius(0), pal.surface);
      // The rectangle reaches 40 below the strip, so its lower corners fall outside the clip and
      // only the upper two are rounded.
      if (!square()) mask_corners(clip, Rect(strip.min, {strip.max.x, strip.max.y + 40}), pal.bg_elevated);
    }
    css::border(ui, card, kit::corner(kit::kCornerCard), pal.border);
    // The avatar's centre lies on the strip's lower edge, so half of it overlaps the banner.
    const Vec2 ac{card.center().x, card.min.y + 90};
    if (item.type == "frame") pages::frame_ring(ui.painter(), item.id, ac, 37, ui.ctx().input().time, 1);
    if (item.id == "frame-bp2-pulse") ui.ctx().request_repaint_after(0.08);
    // A radius of 37 under an avatar of 68 leaves a rim of 3 in the card's colour between picture
    // and strip or ring.
    ui.painter().circle_filled(ac, 37, pal.bg_elevated);
    panels::avatar(ui, app, user_id, user_name, 1, Rect::from_center_size(ac, {68, 68}));
    const float w = css::width(ui, user_name, nf);
    const bool badge = item.type == "badge";
    // A badge is 12 wide and centred 16 past the name, so it ends 22 after it. Counting those 22
    // centres name and badge together.
    const float block = badge ? w + 22 : w;
    const float nx = card.center().x - block / 2;
    const float ny = ac.y + 37 + 12;
    gradient_name(ui, nf, user_name, item.type == "nameStyle" ? std::string_view(item.id) : std::string_view(),
                  nx, ny, nx, w, 1, pal.text);
    if (badge) {
      const pages::Badge b = pages::badge_style(item.id);
      css::icon(ui, b.glyph, b.color, nx + w + 16, ny + nlh / 2, 12);
    }
    if (item.owned || (item.seasonal && !item.inSeason)) {
      // The state shown where the price would be: a button that does nothing.
      const auto clicked = kit::foot(ui, pal, {{"Fermer", kit::ButtonRole::Secondary},
                                               {item.owned ? "Possédé" : "Hors saison", kit::ButtonRole::Secondary,
                                                item.owned ? icon::check : icon::lock}});
      // Index 0 is "Fermer". A click on the state button gives 1 and no click gives an empty
      // optional; neither equals 0, so both leave the dialog open.
      closed = clicked == 0u;
    } else {
      const kit::FootRow row = kit::foot_row(ui, pal, std::vector<kit::FootButton>{{"Fermer", kit::ButtonRole::Secondary}});
      closed = row.clicked.has_value();
      const std::vector<Part> price = {Part::coin(18), Part::words(price_text(item.price))};
      const float bw = items_w(ui, price, bold(pal.term ? 12 : 14), 6, pal.term ? 1 : 0) + 66;
      const float bh = button_h(ui, true);
      // Right-aligned in the space the foot row leaves free, with the same 66 around the price as
      // in the theme bar.
      bought = coin_button(ui, pal, Rect::from_min_size({row.free.max.x - bw, row.free.center().y - bh / 2}, {bw, bh}),
                           "dpm-buy", 6, 1, price, true, true);
    }
  });
  if (reply.close) closed = true;
  // Checked before the item is put back, so buying closes the dialog even if nothing else asked
  // for it.
  if (bought) {
    app.buy_item(item.id);
    return;
  }
  if (!closed) app.shop.deco_preview = std::move(item);
}

}  // namespace ui::shop
