/*
 * Checks how a Palette is put together from its sources: a built-in id, a site theme of the same
 * id, a bare set of variables, a site accent and a user's JSON colours. The tests feed small
 * inputs to the Palette functions and compare single fields with literal colours, or with another
 * palette where a value must stay unchanged. Many of them depend on the order in which translucent
 * colours are laid over their bases, which theme::over does and the last test checks alone. The
 * tests share only an empty list of site themes.
 */
#include <gtest/gtest.h>

#include "theme/palette.hpp"

using theme::Palette;
using om::Color;

namespace {

// With no site theme to match, Palette::of has to fall back on its built-in ids.
std::vector<theme::site::ThemeDef> none;

TEST(Palette, BuiltInIdsAreExactAndCaseSensitive) {
  struct Case {
    const char* id;
    std::uint32_t primary, bg, text;
    bool term;
  } cases[] = {
      {"dark", 0x1DB954, 0x121212, 0xFFFFFF, false},
      {"Dark", 0x1DB954, 0x121212, 0xFFFFFF, false},        // unknown: dark, no terminal look
      {"spt-unknown", 0x1DB954, 0x121212, 0xFFFFFF, true},  // unknown spt-: dark colours, terminal
      {"ocean", 0x00BCD4, 0x0A1520, 0xFFFFFF, false},
      {"light", 0x1DB954, 0xF5F5F5, 0x191414, false},
      {"spt-nord", 0x88C0D0, 0x2E3440, 0xECEFF4, true},
      {"liquid-glass", 0x0A84FF, 0xEAF0FB, 0x0A0B12, false},
      {"theme-bp2-synthwave", 0x1DB954, 0x121212, 0xFFFFFF, false},
  };
  for (const auto& c : cases) {
    // Names the id in a failure message, as the expectations below are the same for the whole
    // table.
    SCOPED_TRACE(c.id);
    Palette p = Palette::of(c.id, none);
    EXPECT_EQ(p.primary, Color::hex(c.primary));
    EXPECT_EQ(p.bg, Color::hex(c.bg));
    EXPECT_EQ(p.text, Color::hex(c.text));
    EXPECT_EQ(p.term, c.term);
    EXPECT_EQ(p.accent_text, Color::hex(0x1DB954));  // never the theme's own primary
    EXPECT_EQ(p.error, Color::hex(0xE91429));
    EXPECT_FALSE(p.glass);
  }
}

TEST(Palette, LikedGradients) {
  EXPECT_EQ(Palette::of("ocean", none).liked_gradient,
            std::make_pair(Color::hex(0x450AF5), Color::hex(0x8E8EE5)));
  // This id has the dark colours in the table above, yet a gradient of its own, so the gradient is
  // chosen by id and not by colours.
  EXPECT_EQ(Palette::of("theme-bp2-synthwave", none).liked_gradient,
            std::make_pair(Color::hex(0xFF2A6D), Color::hex(0x05D9E8)));
  EXPECT_EQ(Palette::of("spt-dracula", none).liked_gradient,
            std::make_pair(Color::hex(0xFF79C6), Color::hex(0xBD93F9)));
}

TEST(Palette, SiteThemeReplacesBuiltIn) {
  theme::site::ThemeDef d{"dark", "Sombre", {{"--bg", "#000000"}, {"--primary", "#ff0000"}}};
  Palette p = Palette::of("dark", {d});
  EXPECT_EQ(p.bg, Color::hex(0x000000));
  EXPECT_EQ(p.primary, Color::hex(0xFF0000));
  EXPECT_EQ(p.accent_text, Color::hex(0xFF0000));  // follows primary when not given
  // Not given by the theme, so it keeps the dark default and is not derived from the new black
  // background.
  EXPECT_EQ(p.bg_elevated, Color::hex(0x181818));
}

TEST(Palette, FromVarsCompositesOntoItsBases) {
  // The bases form a chain: bg goes over a fixed dark colour, bg_elevated over the finished bg,
  // and text over the finished bg_elevated. Compositing them in another order would change the two
  // later results.
  theme::site::ThemeDef d{"x", "", {{"--bg", "rgba(255, 255, 255, 0.5)"},
                                    {"--bg-elevated", "rgba(0,0,0,0)"},
                                    {"--text", "transparent"},
                                    {"--liked-gradient", "linear-gradient(90deg, #010203, #040506)"},
                                    {"--surface", "nonsense"}}};
  Palette p = Palette::from_vars(d);
  // Half-transparent white over #121212: 255×(128/255) + 18×(127/255) ≈ 137.
  EXPECT_EQ(p.bg, Color::rgb(137, 137, 137));
  EXPECT_EQ(p.bg_elevated, p.bg);       // fully transparent composites to its base
  EXPECT_EQ(p.text, p.bg_elevated);     // text composites onto bg_elevated
  EXPECT_EQ(p.surface, Color::hex(0x282828));  // unreadable: the default
  EXPECT_EQ(p.liked_gradient, std::make_pair(Color::hex(0x010203), Color::hex(0x040506)));
  // The terminal look comes from either the "spt-" prefix of the id or the definition's own flag;
  // this id has neither.
  EXPECT_FALSE(p.term);
  EXPECT_TRUE(Palette::from_vars({"spt-x", "", {}}).term);
  EXPECT_TRUE(Palette::from_vars({"x", "", {}, true}).term);
  // No variables at all: the dark colours.
  Palette empty = Palette::from_vars({"x", "", {}});
  Palette dark = Palette::of("dark", none);
  EXPECT_EQ(empty.bg, dark.bg);
  EXPECT_EQ(empty.primary, dark.primary);
  EXPECT_EQ(empty.accent_text, dark.primary);
}

TEST(Palette, SiteAccentOnlyOnBaseThemes) {
  auto ocean = Palette::of("ocean", none);
  // "bleu" is a known accent, as the light case below shows, so it is the theme id that leaves the
  // palette unchanged here.
  EXPECT_EQ(Palette::with_site_accent(ocean, "ocean", "bleu"), ocean);
  auto light = Palette::with_site_accent(Palette::of("light", none), "light", "bleu");
  EXPECT_EQ(light.primary, Color::hex(0x3B82F6));
  EXPECT_EQ(light.primary_hover, Color::hex(0x60A5FA));
  // Text in the accent colour has its own shade: on the light theme it differs from primary.
  EXPECT_EQ(light.accent_text, Color::hex(0x1D5FD1));
  auto dark = Palette::with_site_accent(Palette::of("dark", none), "dark", "ambre");
  EXPECT_EQ(dark.accent_text, Color::hex(0xFBBF4D));
  auto d0 = Palette::of("dark", none);
  // An unknown accent name, no accent, and an id in the wrong case each leave the palette as it
  // was.
  EXPECT_EQ(Palette::with_site_accent(d0, "dark", "jaune"), d0);
  EXPECT_EQ(Palette::with_site_accent(d0, "dark", std::nullopt), d0);
  EXPECT_EQ(Palette::with_site_accent(d0, "Dark", "bleu"), d0);
}

TEST(Palette, CustomColours) {
  // Light background: 245 × 3 = 735, past the threshold, and half black (alpha 128) over 245
  // leaves 245 × 127/255 ≈ 122. Dark background: 18 × 3 = 54, below it, and 18 × 127/255 ≈ 9.
  nlohmann::json half_black = {{"bg", "rgba(0,0,0,0.5)"}};
  // The base for "bg" follows the incoming background's brightness (sum ≥ 481: light).
  EXPECT_EQ(Palette::with_custom(Palette::of("light", none), half_black).bg, Color::rgb(122, 122, 122));
  EXPECT_EQ(Palette::with_custom(Palette::of("dark", none), half_black).bg, Color::rgb(9, 9, 9));

  Palette nord = Palette::of("spt-nord", none);
  // Most entries here must have no effect, each for a different reason; only surface is a usable
  // colour, and accent_text changes because of the rule checked below.
  nlohmann::json c = {{"liked1", "#111111"}, {"term", false}, {"primary", 5}, {"text", "#zzz"},
                      {"surface", "#ff000080"}};
  Palette p = Palette::with_custom(nord, c);
  EXPECT_EQ(p.liked_gradient, nord.liked_gradient);  // liked1 alone changes nothing
  EXPECT_TRUE(p.term);                               // false never clears it
  EXPECT_EQ(p.primary, nord.primary);                // non-string values are ignored
  EXPECT_EQ(p.text, nord.text);                      // unreadable strings too
  EXPECT_EQ(p.accent_text, nord.primary);            // always replaced: primary without a key
  // The half-transparent red is laid over the incoming palette's bg_elevated, so the stored
  // surface is opaque.
  EXPECT_EQ(p.surface, theme::over(*theme::parse_hex("#ff000080"), nord.bg_elevated));

  nlohmann::json both = {{"liked1", "#111"}, {"liked2", "#22222280"}, {"accent-text", "#abcdef"},
                         {"term", true}};
  Palette q = Palette::with_custom(Palette::of("dark", none), both);
  // With both ends given the gradient is replaced; the short form "#111" doubles each digit.
  EXPECT_EQ(q.liked_gradient.first, Color::hex(0x111111));
  EXPECT_EQ(q.liked_gradient.second, *theme::parse_hex("#22222280"));  // kept translucent
  EXPECT_EQ(q.accent_text, Color::hex(0xABCDEF));
  EXPECT_TRUE(q.term);
}

TEST(Palette, Over) {
  // The first argument is the top colour and the second its base: a fully transparent top gives
  // the base, and an opaque top hides even an empty base.
  EXPECT_EQ(theme::over(Color::transparent(), Color::hex(0x121212)), Color::hex(0x121212));
  EXPECT_EQ(theme::over(Color::hex(0x336699), Color{0, 0, 0, 0}), Color::hex(0x336699));
  // Alpha 0 with channels set: the channels are used as stored, at weight 0.
  EXPECT_EQ(theme::over(Color{200, 0, 0, 0}, Color::hex(0x101010)), Color::hex(0x101010));
  // A translucent base is unmultiplied first, and the result is opaque.
  EXPECT_EQ(theme::over(Color{0, 0, 0, 0}, Color{64, 64, 64, 128}), Color::rgb(128, 128, 128));
}

}  // namespace
