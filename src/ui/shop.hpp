#pragma once
// The shop: its page (catalogue, inventory, battle pass, leaderboard, past seasons), the
// widgets its tabs share, the item previews with the decoration dialog and the theme try-on bar,
// and the cosmetic painters that draw frames, badges, banners, name styles and the coin
// wherever a user is shown (the painters sit in ui::pages, where the profile and the recap
// banner meet them).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::pages {

// ---- Cosmetic painters: procedural, keyed by fixed identifiers; an unknown one falls back.

// The painters' opacity as a byte, A = ⌊clamp(alpha × 255)⌋: a colour takes it through
// kit::fade (255 keeps it, 0 clears it).
std::uint8_t alpha_byte(float alpha);

// One gradient stop: its position (0..1) and an unmultiplied colour.
struct Stop {
  float pos = 0;
  Color color;
};
// The three stops (0, a), (m, b), (1, c) of a theme swatch, from 0xRRGGBB colours.
std::vector<Stop> theme_swatch(std::uint32_t a, float m, std::uint32_t b, std::uint32_t c);
// The colour at t of a stop list (never empty), premultiplied.
Color stop_color(const std::vector<Stop>& stops, float t);
// The rectangle filled with a linear gradient at the CSS angle (0° bottom to top, 90° left to
// right), as one mesh of 25 × 9 vertices.
void paint_linear(const Painter& p, Rect r, const std::vector<Stop>& stops, float degrees);
Mesh linear_mesh(Rect r, const std::vector<Stop>& stops, float degrees);
// A soft radial blob: the colour at rect.min + (fx, fy) × size, transparent at scale × the
// distance to the farthest corner. Not clipped by itself.
void paint_blob(const Painter& p, Rect r, Color c, float fx, float fy, float scale);
Mesh blob_mesh(Rect r, Color c, float fx, float fy, float scale);

// The avatar frame as a ring of this radius; `time` (seconds) moves the animated ones.
void frame_ring(const Painter& p, std::string_view id, Vec2 centre, float radius, double time,
                float alpha);
// What a frame draws: the halo (colour, strength, blur; strength 0 for none) and its rings.
struct FrameLook {
  Color halo;
  float strength = 0, blur = 0;
  struct Ring {
    float grow = 0;  // added to the radius
    float width = 0;
    Color color;
  };
  std::vector<Ring> rings;
  bool rainbow = false;
};
FrameLook frame_look(std::string_view id, double time);
// The rainbow frame's segment colour (0..35) at this opacity.
Color rainbow_segment(int i, float alpha);

// A badge's icon glyph and colour.
struct Badge {
  std::string glyph;
  Color color;
};
Badge badge_style(std::string_view id);

// The banner over the rectangle (clipped to it); false, with nothing painted, for an unknown id.
bool paint_banner(const Painter& p, Rect r, std::string_view id, float alpha);

// The coin picture as a size × size square centred on the point.
void paint_coin(Ui& ui, Vec2 centre, float size);

// The corner-arc outline of the rectangle (corner radius 12, 7 points per corner) paired with
// each point rotated by the angle (radians) about the centre.
std::vector<std::pair<Vec2, Vec2>> rotated_round_rect(Rect r, float angle);

}  // namespace ui::pages

namespace ui::shop {

// The text in a name style, its top-left at (x, y); the gradient runs from `origin` over
// `width`. Unknown styles draw it in the fallback colour. Returns the text's rectangle.
Rect gradient_name(Ui& ui, const FontId& font, std::string_view text, std::string_view style,
                   float x, float y, float origin, float width, float alpha, Color fallback);
// The colour of a name style at slice centre `cx` (absent for an unknown style).
std::optional<Color> name_color(std::string_view style, float cx, float origin, float width,
                                double time);

// ---- Widgets the shop's tabs share.

// A run of rich text: plain, emphasised, a link, or the coin (its text unused).
enum class Run : std::uint8_t { Plain, Strong, Link, Coin };
struct Segment {
  Run style = Run::Plain;
  std::string text;
};
// One part of a button label.
struct Part {
  enum class Kind : std::uint8_t { Icon, Coin, Text };
  Kind kind = Kind::Text;
  std::string text;  // the glyph or the words
  float size = 0;    // the coin's size
  static Part icon(std::string g) { return {Kind::Icon, std::move(g), 0}; }
  static Part coin(float s) { return {Kind::Coin, {}, s}; }
  static Part words(std::string t) { return {Kind::Text, std::move(t), 0}; }
};
struct Tag {
  std::string glyph, label;
  bool gold = false;
  bool operator==(const Tag&) const = default;
};

// The head of a tab: icon, title, subtitle and the coin balance pill. True when the
// subtitle's link was clicked.
bool head(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view title,
          const std::vector<Segment>& segments, bool show_balance, std::int64_t balance);
struct SubResult {
  bool clicked = false;
  float height = 0;
};
// Rich text wrapped by words at the width; measures only when `paint` is false.
SubResult sub(Ui& ui, const theme::Palette& pal, const std::vector<Segment>& segments, bool paint,
              float left, float top, float width);
void section_title(Ui& ui, Color icon_color, Color text_color, std::string_view icon,
                   std::string_view text);
// A small pill with an optional icon; returns its width.
float tag(Ui& ui, std::string_view icon, std::string_view label, Color bg, float x, float y,
          Color text_color);
// A check line in place of a button that was used.
void done(Ui& ui, Color icon_color, Color text_color, std::string_view text);
bool coin_button(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float gap,
                 float opacity, const std::vector<Part>& parts, bool bold, bool enabled);
bool daily_button(Ui& ui, const theme::Palette& pal, std::string_view id,
                  const std::vector<Part>& parts, float opacity);
float button_h(const Ui& ui, bool coin);
float items_w(const Ui& ui, const std::vector<Part>& parts, const FontId& font, float gap,
              float letter_spacing);
std::vector<Tag> tags_of(const models::ShopItem& item, bool inventory);
// The end of a limited event ("2025-03-01T18:30…") in seconds since 1970 (UTC), and the
// countdown text at `now`; empty when the date cannot be read.
std::optional<std::int64_t> event_end(std::string_view ends_at);
std::string countdown(std::string_view ends_at, std::int64_t now);

// ---- The page.

// The shop page body, drawn by the page frame while the current page is the shop.
void page(Ui& ui, app::App& app);

// ---- Catalogue and inventory grid.

struct Columns {
  int n = 1;
  float width = 0;
};
// Cards at least 200 wide with 16-point gaps.
Columns columns(float available);
using Items = std::vector<const models::ShopItem*>;
// The items of an event, and those of a kind (the catalogue leaves limited items to events).
Items event_items(const models::Shop& shop, std::string_view event);
Items kind_items(const std::vector<models::ShopItem>& items, std::string_view kind, bool catalogue);
void grid(Ui& ui, app::App& app, const Items& items, bool inventory);
// The catalogue's and the inventory's sections, each a heading over its grid.
void catalog(Ui& ui, app::App& app);
void inventory(Ui& ui, app::App& app);

// ---- Previews.

// A theme swatch colour from its variable: a string holding exactly six hexadecimal digits
// after trimming and leading "#" characters.
std::optional<std::uint32_t> swatch_hex(const api::Json& value);
std::vector<pages::Stop> swatch_stops(const models::ShopItem& item);
void preview(Ui& ui, const app::App& app, const models::ShopItem& item, Rect r, float opacity,
             float size);
// The floating try-on bar of a previewed theme, and the decoration dialog; both drawn by the
// dialog layer while their slot holds an item.
void theme_bar(Context& ctx, app::App& app);
void deco_modal(Context& ctx, app::App& app);

// ---- Battle pass.

void pass(Ui& ui, app::App& app);
int pass_columns(float available);
// The filled fraction of the level bar.
float pass_fill(std::int64_t into, std::int64_t span);

// ---- Leaderboard and past seasons.

void rows(Ui& ui, app::App& app, const std::vector<models::LeaderboardRow>& rows, std::size_t n);
void season(Ui& ui, app::App& app, const api::Json& season);
// The text of a key of a history object: strings and numbers; anything else is empty.
std::string history_text(const api::Json& obj, std::string_view key);
std::int64_t history_int(const api::Json& obj, std::string_view key);
// The card key of a season: its text id, else its text name, else empty.
std::string season_key(const api::Json& season);
std::vector<models::LeaderboardRow> season_top(const api::Json& season);
// The columns of a season's reward grid.
int reward_columns(float available);
// "Du 1 mars 2025 au 31 mars 2025 • 2 auditeurs classés" and its forms.
std::string season_line(const api::Json& season);

}  // namespace ui::shop
