// The "Thème" card: the theme tiles (the site's listed themes, or the built-in ones, and the
// custom theme last), the accent colours of the two neutral themes, and the custom-theme
// editor with its four colour fields. Also the colour field the profile editor shares.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <utility>

#include "theme/custom.hpp"
#include "theme/site.hpp"
#include "ui/fonts.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/settings/internal.hpp"
#include "ui/widgets.hpp"
#include "ui/shop.hpp"

namespace ui::settings {
namespace {

constexpr float kSwatchRadius = 6;

constexpr std::pair<const char*, const char*> kBuiltIn[] = {
    {"dark", "Sombre"},         {"light", "Clair"},          {"midnight", "Midnight"},
    {"forest", "Forêt"},        {"sunset", "Coucher"},       {"ocean", "Océan"},
    {"liquid-glass", "Liquid Ass"}, {"spt-rigel", "Rigel"},  {"spt-dracula", "Dracula"},
    {"spt-gruvbox", "Gruvbox"}, {"spt-nord", "Nord"},        {"spt-monokai", "Monokai"},
    {"spt-solarized", "Solarized"}, {"spt-tokyonight", "Tokyo Night"}};

struct Swatch {
  const char* id;
  std::uint32_t fill, border;
  bool prompt;
};
constexpr Swatch kSwatches[] = {
    {"dark", 0x121212, 0x333333, false},       {"light", 0xf5f5f5, 0xcccccc, false},
    {"midnight", 0x0a0a1a, 0x1a1a3e, false},   {"forest", 0x0d1f0d, 0x1a3a1a, false},
    {"sunset", 0x1a0a0a, 0x3a1a1a, false},     {"ocean", 0x0a1520, 0x152838, false},
    {"spt-rigel", 0x002635, 0x00e8c6, true},   {"spt-dracula", 0x282a36, 0xbd93f9, true},
    {"spt-gruvbox", 0x1d2021, 0xfabd2f, true}, {"spt-nord", 0x2e3440, 0x88c0d0, true},
    {"spt-monokai", 0x1e1f1c, 0xa6e22e, true}, {"spt-solarized", 0x002b36, 0xb58900, true},
    {"spt-tokyonight", 0x1a1b26, 0x7aa2f7, true}};

struct Accent {
  const char* id;  // nullptr: the theme's own colour
  const char* label;
  std::uint32_t colour;
};
constexpr Accent kAccents[] = {{nullptr, "Couleur du thème", 0},  {"vert", "Vert", 0x1db954},
                               {"bleu", "Bleu", 0x3b82f6},        {"violet", "Violet", 0x8b5cf6},
                               {"rose", "Rose", 0xec4899},        {"rouge", "Rouge", 0xef4444},
                               {"orange", "Orange", 0xf97316},    {"ambre", "Ambre", 0xf5a524},
                               {"cyan", "Cyan", 0x06b6d4}};

// The labels of the custom theme's colours, in theme::custom_colours' order.
constexpr const char* kFields[] = {"Couleur principale", "Fond", "Surface", "Texte"};

Color var_or(const theme::site::ThemeDef& d, const char* name, std::uint32_t fallback) {
  auto it = d.vars.find(name);
  if (it != d.vars.end())
    if (auto c = theme::parse_hex(it->second)) return *c;
  return Color::hex(fallback);
}

void paint_swatch(Ui& ui, const app::App& app, const ThemeTile& tile, Rect r) {
  const std::string_view id = tile.id;
  const theme::Palette& pal = app.appearance.palette;
  const Painter& p = ui.painter();
  const float radius = kit::corner(kSwatchRadius);
  const float px = css::hairline(ui);
  if (id == "custom") {
    p.rect(r, radius, pal.surface, Stroke{px, pal.border}, StrokeKind::Inside);
    css::icon(ui, icon::palette, pal.text_secondary, r.center().x, r.center().y, 16);
    return;
  }
  const SwatchLook look = swatch_look(id, tile.def, pal);
  if (id == "liquid-glass") {
    Painter clipped = p.with_clip_rect(r);
    pages::paint_linear(clipped, r, {{0, Color::hex(0xeef2fb)}, {1, Color::hex(0xf6eefb)}}, 135);
    pages::paint_blob(clipped, r, Color{126, 207, 180, 230}, 0.6f, 0.85f, 0.55f);
    pages::paint_blob(clipped, r, Color{230, 135, 198, 230}, 0.8f, 0.3f, 0.55f);
    pages::paint_blob(clipped, r, Color{114, 161, 242, 242}, 0.25f, 0.25f, 0.55f);
    p.rect_stroke(r, radius, Stroke{px, look.border});
    return;
  }
  p.rect(r, radius, look.fill, Stroke{px, look.border}, StrokeKind::Inside);
  if (look.prompt)
    css::text_center(ui, kit::mono_bold(14), *look.prompt, ">_", r.center().x, r.center().y);
}

// The theme list one tile at a time, in its order: a grid of tens of thousands of tiles is
// built over several frames, never all of it in one.
class TileSource {
 public:
  explicit TileSource(const std::vector<theme::site::ThemeDef>& site) : site_(&site) {
    listed_ = static_cast<std::size_t>(std::count_if(site.begin(), site.end(), [](const auto& d) { return d.listed; }));
  }
  // How many tiles there are in all.
  std::size_t size() const { return (site_->empty() ? std::size(kBuiltIn) : listed_ ? listed_ : site_->size()) + 1; }
  std::optional<ThemeTile> next() {
    const auto& site = *site_;
    while (at_ < site.size()) {
      const theme::site::ThemeDef& d = site[at_++];
      if (d.listed || !listed_) return ThemeTile{d.id, d.name, &d};
    }
    if (site.empty() && built_in_ < std::size(kBuiltIn)) {
      const auto& [id, label] = kBuiltIn[built_in_++];
      return ThemeTile{id, label};
    }
    if (std::exchange(custom_, true)) return std::nullopt;
    return ThemeTile{"custom", "Custom"};
  }

 private:
  const std::vector<theme::site::ThemeDef>* site_;
  std::size_t listed_ = 0, at_ = 0, built_in_ = 0;
  bool custom_ = false;
};

// The grid's tiles and where each sits from the block's top-left, kept while the list, the
// width and the look they are measured in stay: a site may list tens of thousands of themes,
// whose labels cannot all be measured in one frame, let alone every frame. They are measured
// and placed a share at a time, in order, over the first frames; until the last is placed the
// block's height counts the rest at the rate of the rows so far, and the frames keep coming.
// The tiles point into the list: they are kept for its revision exactly, never for a stamp
// that another list could share.
constexpr std::size_t kPlacedPerFrame = 500;

struct Grid {
  std::uint64_t revision = 0, stamp = 0;
  std::optional<TileSource> source;
  std::size_t total = 0;
  std::vector<ThemeTile> tiles;  // those placed so far
  std::vector<Rect> at;          // where each of them is
  FlowPlacer placer;
  bool placed() const { return tiles.size() == total; }
};

const Grid& kept_grid(Ui& ui, const app::App& app, const FontId& font, float tile_h) {
  const auto& site = app.appearance.site_themes;
  Id stamp = Id::of("theme-grid").with(TERMINAL_FONT ? 1u : 0u);
  const float look[3] = {ui.available_width(), ui.ctx().pixels_per_point(), tile_h};
  for (float v : look) stamp = stamp.with(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
  Grid& g = ui.ctx().data<Grid>(ui.id().with("theme-grid"));
  if (g.revision != site.revision() || g.stamp != stamp.value || !g.source) {
    g.revision = site.revision();
    g.stamp = stamp.value;
    g.source.emplace(site);
    g.total = g.source->size();
    g.tiles.clear();
    g.at.clear();
    g.placer = FlowPlacer{ui.available_width(), 12, 12};
  }
  for (std::size_t n = 0; n < kPlacedPerFrame && !g.placed(); ++n) {
    const std::optional<ThemeTile> t = g.source->next();
    if (!t) break;
    g.at.push_back(g.placer.place({std::max(css::width(ui, t->label, font), 64.0f) + 16, tile_h}));
    g.tiles.push_back(*t);
  }
  if (!g.placed()) ui.ctx().request_repaint();
  return g;
}

float grid_height(const Grid& g, float tile_h) {
  const float placed = g.placer.height();
  if (g.placed() || g.tiles.empty()) return placed;
  const float rows = std::max(1.0f, (placed + 12) / (tile_h + 12));
  const float per_row = static_cast<float>(g.tiles.size()) / rows;
  const float rest = std::ceil(static_cast<float>(g.total - g.tiles.size()) / std::max(1.0f, per_row));
  return placed + rest * (tile_h + 12);
}

void tiles(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId font = semibold(12);
  const float lh = css::line_h(ui, font);
  const float tile_h = 60 + lh + 8;
  const Grid& grid = kept_grid(ui, app, font, tile_h);
  const Vec2 origin = css::row(ui, grid_height(grid, tile_h)).min;
  // Only the tiles that meet the clip are drawn. They run in rows from the top, so both ends of
  // the span in view are found by halving.
  const Rect clip = ui.clip_rect();
  const std::vector<Rect>& at = grid.at;
  const auto first = std::partition_point(at.begin(), at.end(), [&](const Rect& t) { return t.max.y + origin.y < clip.min.y; });
  const auto last = std::partition_point(first, at.end(), [&](const Rect& t) { return t.min.y + origin.y <= clip.max.y; });
  std::optional<std::string> clicked;
  for (auto it = first; it != last; ++it) {
    const ThemeTile& tile = grid.tiles[static_cast<std::size_t>(it - at.begin())];
    const std::string_view id = tile.id;
    const Rect t = it->translate(origin);
    const Response r = ui.interact(t, ui.id().with("theme").with(id), Sense::Click);
    if (r.hovered) {
      ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
      const Color hover = id == "custom" ? pal.surface_hover
                          : tile.def     ? theme::Palette::from_vars(*tile.def).surface_hover
                                         : theme::Palette::of(id, {}).surface_hover;
      ui.painter().rect_filled(t, kit::corner(kit::kCorner), hover);
    }
    if (id == app.appearance.theme) ui.painter().rect_stroke(t.expand(2), kit::corner(kit::kCorner), Stroke{2, pal.primary}, StrokeKind::Inside);
    const Rect sw = Rect::from_center_size({t.center().x, t.min.y + 30}, {64, 44});
    paint_swatch(ui, app, tile, sw);
    css::text_center(ui, font, pal.text, tile.label, t.center().x, sw.max.y + 8 + lh / 2);
    if (r.clicked) clicked = std::string(id);
  }
  if (!clicked) return;
  if (*clicked == "custom") app.settings_page.custom_open = !app.settings_page.custom_open;
  else if (*clicked != app.appearance.theme) app.set_theme(*clicked);
}

void accents(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  ui.add_space(24);
  const FontId head_f = bold(14), note_f = plain(12);
  const float lh = css::line_h(ui, head_f);
  const Rect head = css::row(ui, lh + 12);
  const Rect h = css::put(ui, head_f, css::galley(ui, "Couleur d'accent", head_f, pal.text, 0, head.width()), pal.text,
                          head.min.x, head.min.y, lh);
  // On the heading's baseline.
  const float note_top = head.min.y + css::ascent(ui, head_f) - css::ascent(ui, note_f);
  css::put(ui, note_f,
           css::galley(ui, "Pour les thèmes Sombre et Clair ; les autres gardent la leur.", note_f, pal.text_secondary, 0,
                       std::max(0.0f, head.max.x - h.max.x - 12)),
           pal.text_secondary, h.max.x + 12, note_top, css::line_h(ui, note_f));
  const bool active = app.appearance.theme == "dark" || app.appearance.theme == "light";
  auto dim = [&](Color c) { return active ? c : kit::mix(c, pal.surface, 0.4f); };
  std::vector<Vec2> sizes(std::size(kAccents), Vec2{32, 32});
  const std::vector<Rect> at = flow(ui, sizes, 10, 10);
  const float px = css::hairline(ui);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < std::size(kAccents); ++i) {
    const Accent& a = kAccents[i];
    const Response r = ui.interact(at[i], ui.id().with("accent").with(a.label), active ? Sense::Click : Sense::Hover);
    ui.tooltip(r, a.label);
    if (r.hovered) ui.ctx().set_cursor_icon(active ? CursorIcon::PointingHand : CursorIcon::NotAllowed);
    const bool selected = a.id ? app.appearance.accent && *app.appearance.accent == a.id : !app.appearance.accent;
    const float rad = r.hovered && active ? 17.6f : 16.0f;
    const Vec2 c = at[i].center();
    const Color dot = dim(a.id ? Color::hex(a.colour) : pal.primary);
    const Painter& p = ui.painter();
    if (selected) {
      p.circle_filled(c, rad + 4, dim(pal.text));
      p.circle_filled(c, rad + 2, dim(pal.bg_elevated));
    }
    p.circle_filled(c, rad, dot);
    if (!a.id) {
      std::vector<Vec2> half;
      for (int k = 0; k <= 32; ++k) {
        const float ang = (-45.0f + 180.0f * static_cast<float>(k) / 32) * 3.14159265f / 180;
        half.push_back(c + Vec2{std::cos(ang), std::sin(ang)} * rad);
      }
      p.convex_polygon(half, dim(pal.surface_hover));
    }
    if (selected) {
      const Color inner{static_cast<std::uint8_t>(std::lround(dot.r * 0.45f)), static_cast<std::uint8_t>(std::lround(dot.g * 0.45f)),
                        static_cast<std::uint8_t>(std::lround(dot.b * 0.45f)),
                        static_cast<std::uint8_t>(std::lround(dot.a + (255 - dot.a) * 0.55f))};
      p.circle_filled(c, rad - 11, inner);
    } else {
      p.circle_stroke(c, rad - px / 2, Stroke{px, kit::mix(Color{0, 0, 0, 255}, dot, 0.18f)});
    }
    if (active && r.clicked && !selected) clicked = i;
  }
  if (clicked) {
    const Accent& a = kAccents[*clicked];
    app.set_accent(a.id ? std::optional<std::string>(a.id) : std::nullopt);
  }
}

void custom_editor(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  std::array<Color, 4> work = app.settings_page.custom_work.value_or(theme::custom_colours(app.appearance.custom_colours));
  ui.add_space(16);
  const float px = css::hairline(ui);
  const Rect sep = css::row(ui, px + 16);
  css::hline(ui, pal.border, sep.min.x, sep.max.x, sep.center().y - px / 2);
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const Rect row = css::row(ui, 44);
    css::text_mid(ui, plain(14), pal.text, kFields[i], row.min.x, row.center().y, row.width() - 60);
    color_input(ui, kFields[i], Rect::from_min_size({row.max.x - 48, row.center().y - 16}, {48, 32}), work[i]);
  }
  app.settings_page.custom_work = work;
  css::Btn apply;
  apply.label = "Appliquer";
  apply.size = 14;
  if (one_button(ui, pal, apply)) app.apply_custom_theme(work);
}

}  // namespace

void theme_section(Ui& ui, app::App& app) {
  // The site's themes not come yet, or failed: said above the tiles, which meanwhile are the
  // ones last read (or the built-in ones) and still apply.
  bool retry = false;
  if (widgets::unanswered(ui, app.appearance.palette, app.loads, app::SignedInLoad::Themes, "Chargement des thèmes du site…", retry))
    ui.add_space(12);
  if (retry) app.fetch_themes();
  tiles(ui, app);
  accents(ui, app);
  if (app.settings_page.custom_open || app.appearance.theme == "custom") custom_editor(ui, app);
}

SwatchLook swatch_look(std::string_view id, const theme::site::ThemeDef* def, const theme::Palette& pal) {
  SwatchLook look{Color::hex(0x121212), Color::hex(0x333333), std::nullopt};
  if (id == "liquid-glass") {
    look.border = Color{204, 204, 204, 204};
  } else if (const auto* s = std::find_if(std::begin(kSwatches), std::end(kSwatches), [&](const Swatch& w) { return id == w.id; });
             s != std::end(kSwatches)) {
    look = {Color::hex(s->fill), Color::hex(s->border), std::nullopt};
    // The prompt keeps the theme's own colour even where the terminal look greys the border.
    if (s->prompt) look.prompt = look.border;
  } else if (def) {
    look = {var_or(*def, "--bg", 0x121212), var_or(*def, "--primary", 0x333333), std::nullopt};
  }
  if (pal.term) look.border = pal.border;
  return look;
}

std::vector<ThemeTile> theme_list(const std::vector<theme::site::ThemeDef>& site) {
  TileSource source(site);
  std::vector<ThemeTile> out;
  out.reserve(source.size());
  while (auto t = source.next()) out.push_back(*t);
  return out;
}

bool color_input(Ui& ui, std::string_view label, Rect r, Color& color) {
  const Color before = color;
  const Rect swatch({r.min.x + 2, r.min.y + 4}, {r.max.x - 2, r.max.y - 4});
  ui.painter().rect_filled(swatch, 0, color);
  ui.painter().rect_stroke(swatch, 0, Stroke{1, Color::hex(0x767676)}, StrokeKind::Outside);
  const Response resp = ui.interact(r, ui.id().with("color").with(label), Sense::Click);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  Color edited = color;
  // The picker keeps the toolkit's dark look whatever the theme, so its frame is the dark one;
  // it opens under the field, right edges aligned, so that a field at the right stays in view.
  static const PopupFrame frame = css::menu_frame(theme::Palette::of("dark", {}));
  ui.menu_popup(resp, frame, [&](Ui& pop) { pop.color_picker("picker", edited, 220); }, PopupPlace{true, 4, false});
  color = edited;
  return color != before;
}

}  // namespace ui::settings
