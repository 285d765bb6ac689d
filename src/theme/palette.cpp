/*
 * Builds the palettes the interface draws with. Palette::of looks an id up among the site's
 * themes, read by from_vars, then among the built-in ones, copied by build; with_site_accent and
 * with_custom then adjust a finished palette that is passed in and returned by value. Colours that
 * come from text may be translucent, so over flattens them onto the layer they sit on. That makes
 * order matter: the background must be settled before the elevated background, and that one before
 * the surfaces, borders and texts laid on it.
 */
#include "theme/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace theme {
namespace {

using om::Color;

constexpr Color kError = Color::hex(0xE91429);
constexpr Color kAccentText = Color::hex(0x1DB954);
constexpr std::pair<Color, Color> kLiked = {Color::hex(0x450AF5), Color::hex(0x8E8EE5)};

// Rows of kBuiltIn are filled by position and the numbers share one type, so swapping two fields
// here moves colours between roles without a compile error. The first row, "dark", is also the
// fallback for unknown ids and for variables a site theme leaves out; it has to stay first.
struct BuiltIn {
  std::string_view id;
  std::uint32_t primary, primary_hover, bg, bg_elevated, surface, surface_hover, sidebar_bg,
      now_playing_bg, border, text, text_secondary, text_muted;
  std::uint32_t liked1, liked2;  // 0xFFFFFFFF: the default pair
};

// Eight hex digits, so it cannot be mistaken for one of the six-digit colours in the table.
constexpr std::uint32_t D = 0xFFFFFFFF;

// clang-format off
constexpr std::array<BuiltIn, 28> kBuiltIn = {{
  {"dark",       0x1DB954, 0x1ED760, 0x121212, 0x181818, 0x282828, 0x333333, 0x000000, 0x181818, 0x282828, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0x450AF5, 0x8E8EE5},
  {"light",      0x1DB954, 0x1ED760, 0xF5F5F5, 0xFFFFFF, 0xE8E8E8, 0xD9D9D9, 0xF0F0F0, 0xFFFFFF, 0xE0E0E0, 0x191414, 0x535353, 0x686868, D, D},
  {"ocean",      0x00BCD4, 0x26C6DA, 0x0A1520, 0x0F1E2E, 0x152838, 0x1E3548, 0x060E18, 0x0F1E2E, 0x152838, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, D, D},
  {"forest",     0x2ECC71, 0x55D98D, 0x0D1F0D, 0x142814, 0x1A3A1A, 0x245024, 0x081208, 0x142814, 0x1A3A1A, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, D, D},
  {"sunset",     0xFF6B35, 0xFF8C5A, 0x1A0A0A, 0x2A1212, 0x3A1A1A, 0x4A2525, 0x100606, 0x2A1212, 0x3A1A1A, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, D, D},
  {"midnight",   0x7C4DFF, 0x9E7CFF, 0x0A0A1A, 0x12122B, 0x1A1A3E, 0x252550, 0x06060F, 0x12122B, 0x1A1A3E, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, D, D},
  {"spt-nord",   0x88C0D0, 0x8FBCBB, 0x2E3440, 0x3B4252, 0x434C5E, 0x4C566A, 0x272C36, 0x3B4252, 0x434C5E, 0xECEFF4, 0xD8DEE9, 0xAFBCD5, 0xB48EAD, 0x88C0D0},
  {"spt-rigel",  0x00E8C6, 0x5AF2D2, 0x002635, 0x00364A, 0x004A63, 0x005C7A, 0x001E2B, 0x00364A, 0x004A63, 0xE6E6DC, 0xA9B2BA, 0xA3B3BC, 0x00E8C6, 0x7EB2DD},
  {"theme-neon", 0xFF00E5, 0xFF5CF0, 0x07000D, 0x120020, 0x1D0833, 0x2A1147, 0x050008, 0x120020, 0x2A1147, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0x00E5FF, 0xFF00E5},
  {"theme-vapor",0xFF71CE, 0xFF9BDB, 0x14081F, 0x1F0F30, 0x2C1745, 0x3A205A, 0x0D0516, 0x1F0F30, 0x2C1745, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0x01CDFE, 0xFF71CE},
  {"spt-dracula",0xBD93F9, 0xCAA8FC, 0x282A36, 0x2E303E, 0x383A4A, 0x44475A, 0x21222C, 0x2E303E, 0x44475A, 0xF8F8F2, 0xBFBFB9, 0x93A3D5, 0xFF79C6, 0xBD93F9},
  {"spt-gruvbox",0xFABD2F, 0xFCD050, 0x1D2021, 0x282828, 0x3C3836, 0x504945, 0x141617, 0x282828, 0x3C3836, 0xEBDBB2, 0xBDAE93, 0xADA095, 0xFB4934, 0xFABD2F},
  {"spt-monokai",0xA6E22E, 0xB8F044, 0x1E1F1C, 0x272822, 0x3E3D32, 0x49483E, 0x171814, 0x272822, 0x3E3D32, 0xF8F8F2, 0xCFCFC2, 0xABA794, 0xF92672, 0xA6E22E},
  {"liquid-glass",0x0A84FF,0x409CFF, 0xEAF0FB, 0xDFE7F7, 0xE2E9F6, 0xEEF2FB, 0xDDE5F3, 0xE0E8F5, 0xD3DCEF, 0x0A0B12, 0x41454F, 0x696D79, 0x0A84FF, 0xBF5AF2},
  {"theme-spring",0xFF85B3,0xFFA6C8, 0x0E1A0E, 0x16261A, 0x1F3626, 0x2A4733, 0x0A130B, 0x16261A, 0x1F3626, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0x8FD86F, 0xFF85B3},
  {"theme-summer",0xFFD23F,0xFFDD6B, 0x06182A, 0x0A2238, 0x0F304C, 0x164066, 0x03101E, 0x0A2238, 0x0F304C, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0x00C2FF, 0xFFD23F},
  {"theme-autumn",0xE8772E,0xF2904F, 0x1A0F06, 0x26170B, 0x362111, 0x472D18, 0x120A04, 0x26170B, 0x362111, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0xE8772E, 0xB8341A},
  {"theme-winter",0x7AD7F0,0xA3E4F5, 0x0A1622, 0x11202F, 0x1A2D40, 0x243C52, 0x060F18, 0x11202F, 0x1A2D40, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0x7AD7F0, 0xC8E9F5},
  {"spt-solarized",0xB58900,0xCB9A00,0x002B36, 0x073642, 0x0A4050, 0x10505F, 0x001F27, 0x073642, 0x0A4050, 0xFDF6E3, 0x9CAAAA, 0x92A8AF, 0xDC322F, 0xB58900},
  {"theme-rosegold",0xE8A0A0,0xF2B8B8,0x1C1213,0x271A1B, 0x352425, 0x443030, 0x140C0D, 0x271A1B, 0x352425, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0xE8A0A0, 0xD4AF6A},
  {"spt-tokyonight",0x7AA2F7,0x8DB0FF,0x1A1B26,0x1F2335, 0x292E42, 0x3B4261, 0x16161E, 0x1F2335, 0x292E42, 0xC0CAF5, 0xA9B1D6, 0x9AA5CE, 0xBB9AF7, 0x7AA2F7},
  {"theme-halloween",0xFF7518,0xFF9347,0x0D0614,0x160B22,0x221036, 0x321A4D, 0x08040E, 0x160B22, 0x221036, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0xFF7518, 0x7B2FF7},
  {"theme-christmas",0xE63946,0xF25561,0x0A1410,0x102019,0x173024, 0x204232, 0x060D0A, 0x102019, 0x173024, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0xE63946, 0x2A9D4A},
  {"theme-anniv-1an",0x1DB954,0x1ED760,0x121212,0x181818,0x282828, 0x333333, 0x000000, 0x181818, 0x282828, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0xF5C542, 0xFF5CA8},
  {"theme-bp-eclipse",0x1DB954,0x1ED760,0x121212,0x181818,0x282828,0x333333, 0x000000, 0x181818, 0x282828, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0x8A7DFF, 0x2A1A5E},
  {"theme-bp-prestige",0x1DB954,0x1ED760,0x121212,0x181818,0x282828,0x333333,0x000000, 0x181818, 0x282828, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0xD4AF37, 0x3A2E10},
  {"theme-bp2-obsidian",0x1DB954,0x1ED760,0x121212,0x181818,0x282828,0x333333,0x000000,0x181818, 0x282828, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0xA78BFA, 0x1E1B4B},
  {"theme-bp2-synthwave",0x1DB954,0x1ED760,0x121212,0x181818,0x282828,0x333333,0x000000,0x181818,0x282828, 0xFFFFFF, 0xB3B3B3, 0x9B9B9B, 0xFF2A6D, 0x05D9E8},
}};

// hover doubles as the accent text colour on the dark theme; light_text is the one used on the
// light theme.
struct Accent {
  std::string_view id;
  std::uint32_t primary, hover, light_text;
};
constexpr std::array<Accent, 8> kAccents = {{
  {"vert",   0x1DB954, 0x1ED760, 0x0F7A37},
  {"bleu",   0x3B82F6, 0x60A5FA, 0x1D5FD1},
  {"violet", 0x8B5CF6, 0xA78BFA, 0x6D3FE0},
  {"rose",   0xEC4899, 0xF472B6, 0xBE185D},
  {"rouge",  0xEF4444, 0xF87171, 0xC62828},
  {"orange", 0xF97316, 0xFB923C, 0xC2410C},
  {"ambre",  0xF5A524, 0xFBBF4D, 0x955900},
  {"cyan",   0x06B6D4, 0x22D3EE, 0x0E7490},
}};
// clang-format on

Palette build(const BuiltIn& t, bool term) {
  Palette p;
  p.primary = Color::hex(t.primary);
  p.primary_hover = Color::hex(t.primary_hover);
  // The same accent text for each built-in theme, whatever its primary: "ocean" has primary
  // 0x00BCD4 and still gets 0x1DB954. Palettes made by from_vars and with_custom fall back to
  // their own primary instead.
  p.accent_text = kAccentText;
  p.bg = Color::hex(t.bg);
  p.bg_elevated = Color::hex(t.bg_elevated);
  p.surface = Color::hex(t.surface);
  p.surface_hover = Color::hex(t.surface_hover);
  p.text = Color::hex(t.text);
  p.text_secondary = Color::hex(t.text_secondary);
  p.text_muted = Color::hex(t.text_muted);
  p.sidebar_bg = Color::hex(t.sidebar_bg);
  p.now_playing_bg = Color::hex(t.now_playing_bg);
  p.border = Color::hex(t.border);
  p.error = kError;
  // Only liked1 is tested, so a row must give both colours or put D in both.
  p.liked_gradient = t.liked1 == D ? kLiked : std::make_pair(Color::hex(t.liked1), Color::hex(t.liked2));
  p.term = term;
  p.glass = false;
  return p;
}

// substr stops at the end of s, so a text shorter than the prefix compares unequal and needs no
// length check.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

int rgb_sum(Color c) { return c.r + c.g + c.b; }

// c × 255 / alpha + 0.5, truncated, for a translucent colour; as stored otherwise.
Color unmultiply(Color c) {
  // Alpha 0 would divide by zero, and at 255 the channels are already the plain colour.
  if (c.a == 0 || c.a == 255) return c;
  auto u = [a = c.a](std::uint8_t v) {
    // A channel stored as 64 with alpha 128 gives 127.5 + 0.5 = 128. A channel larger than its
    // alpha would pass 255, hence the clamp before the cast.
    float x = static_cast<float>(v) * 255.0f / static_cast<float>(a) + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
  };
  return {u(c.r), u(c.g), u(c.b), c.a};
}

}  // namespace

// Flattens top onto base, always giving an opaque colour. White at half strength, stored as 128 in
// each channel with alpha 128, over #121212: the channel goes back to 255, k is 0.502, and 255 ×
// 0.502 + 18 × 0.498 rounds to 137. A fully transparent top gives the base's colour. The base's
// own alpha does not carry into the result, so callers pass a base that is already flat.
Color over(Color top, Color base) {
  if (top.a == 255) return top;
  Color t = unmultiply(top), b = unmultiply(base);
  float k = static_cast<float>(top.a) / 255.0f;
  auto mix = [k](std::uint8_t x, std::uint8_t y) {
    float v = std::round(static_cast<float>(x) * k + static_cast<float>(y) * (1.0f - k));
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return {mix(t.r, b.r), mix(t.g, b.g), mix(t.b, b.b), 255};
}

const std::vector<std::string_view>& site_accents() {
  // Built at the first call and shared afterwards. The views point at string literals in kAccents,
  // so they stay valid for the whole run, in the table's order.
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> v;
    for (const Accent& a : kAccents) v.push_back(a.id);
    return v;
  }();
  return ids;
}

Palette Palette::of(std::string_view id, const std::vector<site::ThemeDef>& site_themes) {
  // The site's themes come first, so one that carries a built-in id replaces the built-in theme.
  for (const site::ThemeDef& d : site_themes)
    if (d.id == id) return from_vars(d);
  // The terminal look follows the prefix alone. An unknown id such as "spt-x" therefore gets the
  // dark colours with the terminal flag set.
  bool term = starts_with(id, "spt-");
  for (const BuiltIn& t : kBuiltIn)
    if (t.id == id) return build(t, term);
  return build(kBuiltIn[0], term);
}

// Same lookup as of, which falls back to dark without a sign; this tells a real match from that
// fallback.
bool Palette::known(std::string_view id, const std::vector<site::ThemeDef>& site_themes) {
  for (const site::ThemeDef& d : site_themes)
    if (d.id == id) return true;
  for (const BuiltIn& t : kBuiltIn)
    if (t.id == id) return true;
  return false;
}

// Starts from the dark palette and overwrites what the theme's variables give. A variable that is
// absent or unreadable keeps the dark value, so a theme with only "--bg" still yields a complete
// palette.
Palette Palette::from_vars(const site::ThemeDef& def) {
  auto read = [&](std::string_view name) -> std::optional<Color> {
    auto it = def.vars.find(std::string(name));
    if (it == def.vars.end()) return std::nullopt;
    return site::color(it->second);
  };
  // Only a colour that was read is blended onto base; the fallback is returned as it is.
  auto onto = [&](std::string_view name, Color base, Color fallback) {
    auto c = read(name);
    return c ? over(*c, base) : fallback;
  };
  Palette dflt = build(kBuiltIn[0], false);
  Palette p = dflt;
  // Nothing lies under the background, so a translucent one is laid over the default dark grey.
  p.bg = onto("--bg", Color::hex(0x121212), dflt.bg);
  p.bg_elevated = onto("--bg-elevated", p.bg, dflt.bg_elevated);
  p.sidebar_bg = onto("--sidebar-bg", p.bg, dflt.sidebar_bg);
  p.now_playing_bg = onto("--now-playing-bg", p.bg, dflt.now_playing_bg);
  // Taken once the elevated background is final; the colours below are flattened onto it.
  const Color e = p.bg_elevated;
  p.surface = onto("--surface", e, dflt.surface);
  p.surface_hover = onto("--surface-hover", e, dflt.surface_hover);
  p.border = onto("--border", e, dflt.border);
  p.text = onto("--text", e, dflt.text);
  p.text_secondary = onto("--text-secondary", e, dflt.text_secondary);
  p.text_muted = onto("--text-muted", e, dflt.text_muted);
  p.primary = onto("--primary", e, dflt.primary);
  p.primary_hover = onto("--primary-hover", e, dflt.primary_hover);
  // Must follow the primary: without its own variable, the accent text takes the theme's primary,
  // not the dark theme's.
  p.accent_text = onto("--accent-text", e, p.primary);
  p.liked_gradient = kLiked;
  // An unreadable gradient leaves the default pair set just above.
  if (auto it = def.vars.find("--liked-gradient"); it != def.vars.end())
    if (auto g = site::gradient(it->second)) p.liked_gradient = *g;
  p.error = kError;
  p.term = def.term || starts_with(def.id, "spt-");
  p.glass = false;
  return p;
}

Palette Palette::with_site_accent(Palette p, std::string_view theme,
                                  const std::optional<std::string>& accent) {
  // Accents apply to the two plain themes only; elsewhere, or with an accent id not in the table,
  // the palette comes back unchanged.
  if (!accent || (theme != "dark" && theme != "light")) return p;
  for (const Accent& a : kAccents) {
    if (a.id != *accent) continue;
    p.primary = Color::hex(a.primary);
    p.primary_hover = Color::hex(a.hover);
    // With "bleu", the dark theme writes accent text in 0x60A5FA and the light one in the darker
    // 0x1D5FD1. The primary and hover colours are the same on both.
    p.accent_text = Color::hex(theme == "dark" ? a.hover : a.light_text);
    return p;
  }
  return p;
}

// Lays the user's colours over p key by key; a key that is missing, not a string or unreadable
// keeps the field p came with. The accent text is the exception: without its own key it becomes
// the primary, even if p had another.
Palette Palette::with_custom(Palette p, const nlohmann::json& custom) {
  auto read = [&](const char* key) -> std::optional<Color> {
    if (!custom.is_object()) return std::nullopt;
    auto it = custom.find(key);
    if (it == custom.end() || !it->is_string()) return std::nullopt;
    return site::color(it->get_ref<const std::string&>());
  };
  auto set = [&](const char* key, Color& field, Color base) {
    if (auto c = read(key)) field = over(*c, base);
  };
  // Read before "bg" overwrites p.bg: the incoming theme decides whether a translucent background
  // is laid over light or dark grey. The light theme's #F5F5F5 sums to 735 and gives the light
  // base. An opaque "bg" ignores the base.
  Color bg_base = rgb_sum(p.bg) >= 481 ? Color::hex(0xF5F5F5) : Color::hex(0x121212);
  set("bg", p.bg, bg_base);
  set("bg-elevated", p.bg_elevated, p.bg);
  set("sidebar-bg", p.sidebar_bg, p.bg);
  set("now-playing-bg", p.now_playing_bg, p.bg);
  // Copied after "bg-elevated" is applied, so the fields below blend with the user's elevated
  // background and not the theme's.
  const Color e = p.bg_elevated;
  set("surface", p.surface, e);
  set("surface-hover", p.surface_hover, e);
  set("border", p.border, e);
  set("text", p.text, e);
  set("text-secondary", p.text_secondary, e);
  set("text-muted", p.text_muted, e);
  set("primary", p.primary, e);
  set("primary-hover", p.primary_hover, e);
  // Comes after "primary", whose new value it falls back to.
  auto at = read("accent-text");
  p.accent_text = at ? over(*at, e) : p.primary;
  auto l1 = read("liked1"), l2 = read("liked2");
  // The pair changes as a whole: one colour alone is ignored, so a custom colour is not mixed with
  // the theme's other one. Both are taken as read, without flattening.
  if (l1 && l2) p.liked_gradient = {*l1, *l2};
  if (custom.is_object()) {
    // Can only switch the terminal look on; false, or a value that is not a boolean, leaves the
    // theme's own flag.
    auto t = custom.find("term");
    if (t != custom.end() && t->is_boolean() && t->get<bool>()) p.term = true;
  }
  return p;
}

namespace {
Palette& applied_palette() {
  static Palette p;
  return p;
}
}  // namespace

const Palette& applied() { return applied_palette(); }

void set_applied(const Palette& palette) { applied_palette() = palette; }

}  // namespace theme
