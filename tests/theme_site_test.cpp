/*
 * Tests the reading of site themes from the smallest piece up: single colours and gradients, var()
 * references, whole stylesheets joined with the menu's HTML, one theme given as JSON, and the
 * cache file. A sheet becomes a list of ThemeDef with merged and resolved variables; that list is
 * what gets saved and must come back equal. Tests on the ThemeCache fixture write themes.json
 * under its config directory, while the others work on strings in memory. Several sheets are made
 * large or self-multiplying to check that the limits drop variables without leaving wrong values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/test_env.hpp"
#include "theme/site.hpp"

using theme::site::ThemeDef;
using om::Color;

namespace {

// Builds an expected colour from straight channels, as the tables write them; Color::unmultiplied
// turns them into the stored form. The casts do not clamp, so arguments must lie in 0 to 255. It
// returns an optional to match what the parsers return.
std::optional<Color> straight(int r, int g, int b, int a) {
  return Color::unmultiplied(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                             static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a));
}

// Channels out of range are clamped and exponents are read: "rgb(300, -4, 1e1)" gives 255, 0, 10.
// An alpha of 50% or .5 is 127.5, rounded to 128. An unreadable channel refuses the whole colour,
// but an unreadable alpha counts as opaque.
TEST(SiteColour, Grammar) {
  // In color-mix a share given on one side leaves the rest to the other: 25% red gives 255 × 0.25
  // ≈ 64 red and 191 blue; with no share both get half; 150% is cut to 100%. Channels are mixed
  // without weighting by alpha, so half red with transparent gives red 128 at alpha 128, not red
  // 255. Nested mixes round at each level: white and black give 128, and mixing that with black
  // gives 64.
  struct Case {
    const char* text;
    // Empty when the text must be refused.
    std::optional<Color> want;
  } cases[] = {
      {"#1db954", Color::hex(0x1DB954)},
      {"  RGB(29, 185, 84)  ", Color::hex(0x1DB954)},
      {"rgb(29 185 84 / 50%)", straight(29, 185, 84, 128)},
      {"rgba(0,0,0,.5)", straight(0, 0, 0, 128)},
      {"rgb(100%, 0%, 0%)", Color::hex(0xFF0000)},
      {"rgb(300, -4, 1e1)", Color::rgb(255, 0, 10)},
      {"rgb(1,2)", std::nullopt},
      {"rgb(1,2,x)", std::nullopt},
      {"rgb 1,2,3", std::nullopt},
      {"rgba(0 0 0 / x)", Color::rgb(0, 0, 0)},
      {"White", Color::hex(0xFFFFFF)},
      {"black", Color::hex(0x000000)},
      {"transparent", Color::transparent()},
      {"red", std::nullopt},
      {"hsl(0, 100%, 50%)", std::nullopt},
      {"1db954", std::nullopt},  // hex needs its '#' here
      {"", std::nullopt},
      {"color-mix(in srgb, #ff0000 25%, #0000ff)", straight(64, 0, 191, 255)},
      {"color-mix(in srgb, #ff0000, #0000ff 25%)", straight(191, 0, 64, 255)},
      {"color-mix(in srgb, #f00, #00f)", straight(128, 0, 128, 255)},
      {"color-mix(in srgb, #f00 150%, #00f)", Color::hex(0xFF0000)},
      {"color-mix(in oklab, #f00, #00f)", std::nullopt},
      {"color-mix(in srgb #f00, #00f)", std::nullopt},
      {"color-mix(in srgb, #f00)", std::nullopt},
      {"color-mix(in srgb, #f00, nope)", std::nullopt},
      {"color-mix(in srgb, rgb(255, 0, 0) 50%, transparent)", straight(128, 0, 0, 128)},
      {"color-mix(in srgb, color-mix(in srgb, #fff, #000), #000)", straight(64, 64, 64, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(theme::site::color(c.text), c.want);
  }
}

// Looser than color(): the '#' may be missing or doubled, and blanks around the digits are
// dropped. Three or four digits are doubled and the fourth is alpha; six and eight are taken as
// they are; other lengths are refused. "éé" is four bytes in UTF-8, a valid length, so it is
// refused for its characters and not for its size.
TEST(SiteColour, ParseHex) {
  struct Case {
    const char* text;
    std::optional<Color> want;
  } cases[] = {
      {" 1DB954 ", Color::hex(0x1DB954)},  {"#1db954", Color::hex(0x1DB954)},
      {"##abc", Color::hex(0xAABBCC)},     {"abcd", straight(0xAA, 0xBB, 0xCC, 0xDD)},
      {"#12345", std::nullopt},            {"#", std::nullopt},
      {"#1234567", std::nullopt},          {"#gggggg", std::nullopt},
      {"#ff000080", straight(255, 0, 0, 128)}, {"#éé", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(theme::parse_hex(c.text), c.want);
  }
}

TEST(SiteColour, Gradient) {
  using P = std::optional<std::pair<Color, Color>>;
  // Stop positions after a colour, such as "100%", are ignored; only the two colours are kept.
  EXPECT_EQ(theme::site::gradient("linear-gradient(135deg, #450af5, #8e8ee5 100%)"),
            P(std::make_pair(Color::hex(0x450AF5), Color::hex(0x8E8EE5))));
  EXPECT_EQ(theme::site::gradient("linear-gradient(to right, white 0%, rgb(0 0 0))"),
            P(std::make_pair(Color::hex(0xFFFFFF), Color::hex(0x000000))));
  EXPECT_EQ(theme::site::gradient("linear-gradient(135deg, #450af5)"), std::nullopt);
  // Two colours but no direction before them: this form is refused, as is the one above with a
  // direction and a single colour.
  EXPECT_EQ(theme::site::gradient("linear-gradient(rgb(1,2,3), #fff)"), std::nullopt);
  EXPECT_EQ(theme::site::gradient("linear-gradient("), std::nullopt);
  EXPECT_EQ(theme::site::gradient("#fff, #000"), std::nullopt);
}

TEST(SiteThemes, Resolve) {
  // --a reaches its value through --b, while --x and --y refer to each other and have no value at
  // the end.
  std::map<std::string, std::string> v = {{"--a", "var(--b)"}, {"--b", "#fff"},
                                          {"--x", "var(--y)"}, {"--y", "var(--x)"}};
  EXPECT_EQ(theme::site::resolve("var(--b)", v, 0), "#fff");
  EXPECT_EQ(theme::site::resolve("var(--a)", v, 0), "#fff");
  // A cycle must end, and the "var(" left in the text is the sign by which the caller knows that
  // the value is unusable.
  EXPECT_NE(theme::site::resolve("var(--x)", v, 0).find("var("), std::string::npos);
  EXPECT_EQ(theme::site::resolve("var(--none, #111)", v, 0), "#111");
  // An unknown name without a fallback becomes nothing and leaves the text around it as it was,
  // including the blank in the next case.
  EXPECT_EQ(theme::site::resolve("var(--none)", v, 0), "");
  EXPECT_EQ(theme::site::resolve("1px solid var(--none)", v, 0), "1px solid ");
  // The first ')' ends the reference: the fallback's parenthesis comes from after it.
  EXPECT_EQ(theme::site::resolve("var(--none, rgb(1, 2, 3))", v, 0), "rgb(1, 2, 3)");
  // A reference without its closing parenthesis is plain text.
  EXPECT_EQ(theme::site::resolve("var(--b", v, 0), "var(--b");
  // The last argument counts nesting. Callers start at 0; at 9 a reference is returned unresolved
  // even though --b is known.
  EXPECT_EQ(theme::site::resolve("var(--b)", v, 9), "var(--b)");
}

TEST(SiteThemes, ResolveGivesUpOnExplosiveReferences) {
  std::map<std::string, std::string> v;
  std::string many;
  // The variable names itself sixteen times, so each level multiplies the text by 16, and eight
  // levels would reach 16^8, over four billion references. Limiting the depth alone would not be
  // enough; the total work has to be limited too.
  for (int i = 0; i < 16; ++i) many += "var(--n)";
  v["--n"] = many;
  std::string r = theme::site::resolve("var(--n)", v, 0);
  EXPECT_NE(r.find("var("), std::string::npos);  // left unresolved, so the variable is dropped
}

// Each rule tries one case. Only a bare attribute selector or one on html defines a theme, so the
// ".card" and "body" rules must add nothing. "sea" shares a rule with "ocean" through a selector
// list. The rose-gold rule mixes an ordinary property, an empty value, a name made of dashes alone
// and a stray brace. The last comment is not closed, so it hides the rest of the sheet.
const char* kCss = R"css(
@import url("fonts.css");
/* the base theme */
:root { --bg: #000; }
[data-theme="dark"] { --bg: #121212; --primary: #1db954; --ring: var(--primary); }
html[data-theme="ocean"], [data-theme="sea"] { --bg: #0a1520; --primary: var(--accent, #00bcd4); }
[data-theme="ocean"] .card { --bg: red; }
body[data-theme="body"] { --bg: #111; }
@media (prefers-color-scheme: light) { [data-theme="light"] { --bg: #fff; } }
@font-face { font-family: X; }
[data-theme="theme-rose-gold"] { color: red; --a: 1px; --b: ; -- : 2; --c: x{ }
[data-theme="spt-tokyo_night"] {}
[data-theme="bad id"] { --bg: #fff; }
[data-theme="loop"] { --p: var(--q); --q: var(--p); }
/* unclosed comment [data-theme="hidden"] { --bg: #fff; }
)css";

// The menu gives names and order but defines no themes: "custom" and "nowhere" have no rule in the
// sheet and must not appear. The second "ocean" button must not rename the first, and the blank
// label of "loop" counts as no label.
const char* kHtml = R"html(
<div class="menu">
  <button class="theme-option active" data-theme="ocean"><i></i><span> Océan </span></button>
  <button class="theme-option" data-theme="custom"><span>Perso</span></button>
  <button class="theme-option" data-theme="ocean"><span>Encore</span></button>
  <button class="theme-option" data-theme="nowhere"><span>Absent</span></button>
  <button class="theme-option" data-theme="loop"><span> </span></button>
  <button class="theme-option" data-theme="dark"><span>Sombre</span></button>
</div>)html";

TEST(SiteThemes, ParseStylesheetAndMenu) {
  // Both inputs are needed at once, since a theme's name, place in the list and listed flag depend
  // on whether the menu has it.
  auto list = theme::site::parse(kCss, kHtml);
  std::vector<std::string> ids;
  for (auto& d : list) ids.push_back(d.id);
  // Menu order first, then the rest by id; "light" hid in a media query, "bad id" has a space,
  // "hidden" sits in an unclosed comment.
  EXPECT_EQ(ids, (std::vector<std::string>{"ocean", "dark", "loop", "sea", "spt-tokyo_night",
                                           "theme-rose-gold"}));
  const ThemeDef& ocean = list[0];
  EXPECT_EQ(ocean.name, "Océan");
  EXPECT_TRUE(ocean.listed);
  EXPECT_FALSE(ocean.term);
  EXPECT_EQ(ocean.vars.at("--bg"), "#0a1520");
  // --accent is not defined in the sheet, so the fallback inside var() is used.
  EXPECT_EQ(ocean.vars.at("--primary"), "#00bcd4");
  EXPECT_EQ(ocean.vars.at("--ring"), "#00bcd4");  // base references resolve over the merge
  EXPECT_EQ(list[1].name, "Sombre");
  EXPECT_EQ(list[1].vars.at("--ring"), "#1db954");
  const ThemeDef& loop = list[2];
  // Its button has a blank label, so it is treated as absent from the menu: it is sorted with the
  // unlisted themes and its name is made from the id.
  EXPECT_FALSE(loop.listed);
  EXPECT_EQ(loop.name, "Loop");
  // --p and --q refer to each other, so neither can be resolved and both are dropped.
  EXPECT_EQ(loop.vars.count("--p"), 0u);
  // The three are --bg, --primary and --ring, taken over from the "dark" rule, which serves as the
  // base of the other themes; the ":root" rule does not.
  EXPECT_EQ(loop.vars.size(), 3u);  // only the base variables survive
  EXPECT_EQ(list[3].vars.at("--bg"), "#0a1520");
  // A derived name loses the "spt-" or "theme-" prefix, has its underscores and hyphens turned
  // into blanks, and starts with a capital.
  EXPECT_EQ(list[4].name, "Tokyo night");
  EXPECT_EQ(list[4].vars.size(), 3u);  // an empty rule still lists the theme with the base
  const ThemeDef& rose = list[5];
  EXPECT_EQ(rose.name, "Rose gold");
  EXPECT_EQ(rose.vars.at("--a"), "1px");
  // The blank before the colon belongs to neither name nor value, so the name is exactly two
  // dashes.
  EXPECT_EQ(rose.vars.at("--"), "2");
  // An empty value is dropped, and so is --c below, whose value contains a brace.
  EXPECT_EQ(rose.vars.count("--b"), 0u);
  EXPECT_EQ(rose.vars.count("--c"), 0u);
}

// As in CSS, the last declaration of a variable wins: later in its rule, in a later rule, in
// the other selector form, and a theme's own over the base; references resolve to the winner.
const char* kRedeclared = R"css(
[data-theme="dark"] { --bg: #111111; --ring: var(--primary); --primary: #222222; --bg: #333333; }
[data-theme="ocean"] { --bg: #444444; --bg: #555555; --edge: #000001; }
html[data-theme="ocean"] { --primary: #666666; --bg: #777777; }
[data-theme="dark"], [data-theme="ocean"] { --edge: #000002; }
[data-theme="dark"] { --primary: #888888; }
)css";

// Used on both a freshly parsed list and one read back from the cache. It is a void function
// because gtest's ASSERT macros return without a value; such an assertion leaves only this helper,
// not the calling test.
void expect_last_declarations(const std::vector<ThemeDef>& list) {
  ASSERT_EQ(list.size(), 2u);
  // Themes are found by id, so the checks do not depend on the order of the list.
  const ThemeDef& dark = list[0].id == "dark" ? list[0] : list[1];
  const ThemeDef& ocean = list[0].id == "ocean" ? list[0] : list[1];
  // For dark, --bg goes from #111111 to #333333 within one rule, and --primary from #222222 to
  // #888888 in a later one. --ring was written before either --primary but still gets the final
  // value.
  EXPECT_EQ(dark.vars, (std::map<std::string, std::string>{
                           {"--bg", "#333333"}, {"--edge", "#000002"}, {"--primary", "#888888"}, {"--ring", "#888888"}}));
  // For ocean, --bg passes through #444444 and #555555 to #777777 in the html form. --ring comes
  // from dark, but its reference is resolved after the merge, so it follows ocean's own --primary,
  // #666666.
  EXPECT_EQ(ocean.vars, (std::map<std::string, std::string>{
                            {"--bg", "#777777"}, {"--edge", "#000002"}, {"--primary", "#666666"}, {"--ring", "#666666"}}));
}

TEST(SiteThemes, TheLastDeclarationWins) {
  expect_last_declarations(theme::site::parse(kRedeclared, ""));
}

TEST(SiteThemes, StylesheetEdges) {
  // Variables on ":root" alone do not make a theme.
  EXPECT_TRUE(theme::site::parse(":root { --bg: #000; }", "").empty());
  // A rule right after an import line without braces is read as part of the at-rule.
  EXPECT_TRUE(theme::site::parse("@import 'x.css';\n[data-theme=\"a\"] { --bg: #000; }", "").empty());
  // "/*/" is a whole comment.
  auto l = theme::site::parse("/*/ [data-theme=\"a\"] { --bg: #000; }", "");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].vars.at("--bg"), "#000");
  // Nested braces end a body at the first '}'.
  l = theme::site::parse("[data-theme=\"a\"] { --x: 1; { --y: 2; } --z: 3; }", "");
  ASSERT_EQ(l.size(), 1u);
  // The first '}' is the one after --y, so that inner block spoils --y while --x before it is
  // kept.
  EXPECT_EQ(l[0].vars.count("--y"), 0u);
  EXPECT_EQ(l[0].vars.at("--x"), "1");
}

// Prefixes are removed repeatedly, so "theme-theme-x" becomes "X", but an id that is nothing but a
// prefix is kept whole, as its name would be empty. Capitals follow Unicode and can grow: "ß"
// becomes "SS" and "é" becomes "É", which handling single bytes would get wrong.
TEST(SiteThemes, DerivedNames) {
  struct Case {
    const char* id;
    const char* name;
  } cases[] = {{"theme-theme-x", "X"}, {"spt-", "spt-"}, {"theme-", "theme-"},
               {"ßeta", "SSeta"},      {"éclair_noir", "Éclair noir"}};
  for (auto& c : cases) {
    std::string css = std::string("[data-theme=\"") + c.id + "\"] { --bg: #000; }";
    auto l = theme::site::parse(css, "");
    ASSERT_EQ(l.size(), 1u) << c.id;
    EXPECT_EQ(l[0].name, c.name);
  }
}

// Names without leading dashes get them, and values that are not strings or are blank are left
// out. With both liked colours present a --liked-gradient is added at 135 degrees, and the two
// source variables stay.
TEST(SiteThemes, DefFromVars) {
  auto d = theme::site::def_from_vars(
      "theme-x", nlohmann::json::parse(
                     R"({"vars": {"bg": "#000", "--liked1": "#111", "--liked2": "#222",
                         "n": 3, "blank": "  "}, "term": true})"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->id, "theme-x");
  // The name is left empty here; it is not derived from the id as in parse().
  EXPECT_EQ(d->name, "");
  EXPECT_TRUE(d->term);
  EXPECT_FALSE(d->listed);
  std::map<std::string, std::string> want = {{"--bg", "#000"},
                                             {"--liked1", "#111"},
                                             {"--liked2", "#222"},
                                             {"--liked-gradient", "linear-gradient(135deg, #111, #222)"}};
  EXPECT_EQ(d->vars, want);
  // No theme results when no usable variable is left, when "vars" is not an object, or when the
  // JSON itself is not one.
  EXPECT_FALSE(theme::site::def_from_vars("x", nlohmann::json::parse(R"({"vars": {"bg": " "}})")));
  EXPECT_FALSE(theme::site::def_from_vars("x", nlohmann::json::parse(R"({"vars": [1]})")));
  EXPECT_FALSE(theme::site::def_from_vars("x", nlohmann::json::parse(R"("#fff")")));
  // Without "vars" the object itself holds the variables; its "term" is read, not a variable.
  auto flat = theme::site::def_from_vars("y", nlohmann::json::parse(R"({"--bg": " #fff ", "bg": "#000", "term": true})"));
  ASSERT_TRUE(flat);
  // Both keys end up as "--bg". nlohmann::json goes through an object in key order, and '-' comes
  // before 'b', so the value of "bg" is written last and wins.
  EXPECT_EQ(flat->vars, (std::map<std::string, std::string>{{"--bg", "#000"}}));  // "bg" sorts later
  EXPECT_TRUE(flat->term);
}

// Gives the tests below a config_dir() in which themes.json is written and read.
class ThemeCache : public testing_support::TestEnv {};

// Compares the file byte for byte: fields in a fixed order, no blanks, quotes escaped and accented
// letters written as plain UTF-8. Variables come out sorted by name, since they are held in a
// std::map, although --b is given first here.
TEST_F(ThemeCache, RoundTripsAndWritesTheExactForm) {
  std::vector<ThemeDef> list = {{"ocean", "Océan \"bleu\"", {{"--b", "2"}, {"--a", "1"}}, false, true},
                                {"spt-x", "X", {}, true, false}};
  theme::site::save_cache(list);
  EXPECT_EQ(testing_support::read_all(config_dir() + "/themes.json"),
            R"([{"id":"ocean","name":"Océan \"bleu\"","vars":{"--a":"1","--b":"2"},"term":false,"listed":true},)"
            R"({"id":"spt-x","name":"X","vars":{},"term":true,"listed":false}])");
  EXPECT_EQ(theme::site::load_cache(), list);
}

TEST_F(ThemeCache, KeepsTheLastDeclarations) {
  // Values are already resolved when they are saved, so the cache needs neither the sheet nor the
  // base theme to give the same result.
  theme::site::save_cache(theme::site::parse(kRedeclared, ""));
  expect_last_declarations(theme::site::load_cache());
}

// Everything adopted from a sheet: ids, names, variable names and values.
std::size_t adopted_bytes(const std::vector<ThemeDef>& list) {
  std::size_t n = 0;
  for (const ThemeDef& d : list) {
    n += d.id.size() + d.name.size();
    for (auto& [k, v] : d.vars) n += k.size() + v.size();
  }
  return n;
}

// A sheet of custom properties, one in ten a reference, another theme redefining one in a
// hundred: read, cached and read back, every value kept the one it should be. Thirty thousand
// are kept whole; three hundred thousand (a 6 MB sheet) are kept up to the cache's bound, the
// menu's theme first.
TEST_F(ThemeCache, AHugeSheetRoundTrips) {
  for (std::size_t count : {std::size_t{30000}, std::size_t{300000}}) {
    SCOPED_TRACE(count);
    // Variables whose number ends in 9 refer to the one before them; the others get a six-digit
    // colour made from their number, so --v8 is #100008 and --v9 must resolve to the same.
    std::string css = "[data-theme=\"dark\"] {";
    for (std::size_t i = 0; i < count; ++i)
      css += i % 10 == 9 ? " --v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ");"
                         : " --v" + std::to_string(i) + ": #" + std::to_string(100000 + i % 900000) + ";";
    css += " }\n[data-theme=\"ocean\"] {";
    // Ocean redefines numbers 8, 108, 208 and so on, which are the targets of references 9, 109,
    // 209. Those references come from dark and must follow ocean's value after the merge.
    for (std::size_t i = 8; i < count; i += 100) css += " --v" + std::to_string(i) + ": #0a1520;";
    // Written after much higher numbers, so its value is right only if declarations are matched by
    // name and not by position.
    css += " --v1: #0b1520; }";
    const auto list = theme::site::parse(css, R"(<button class="theme-option" data-theme="ocean"><span>Océan</span></button>)");
    ASSERT_EQ(list.size(), 2u);
    const ThemeDef& ocean = list[0];
    const ThemeDef& dark = list[1];
    ASSERT_EQ(ocean.id, "ocean");
    // The value dark must hold for variable i, with a reference replaced by the number it points
    // to: own(19) and own(18) both give #100018.
    auto own = [](std::size_t i) { return "#" + std::to_string(100000 + (i % 10 == 9 ? i - 1 : i) % 900000); };
    for (auto& [k, v] : dark.vars) ASSERT_EQ(v, own(std::stoul(k.substr(3)))) << k;
    for (auto& [k, v] : ocean.vars) {
      const std::size_t i = std::stoul(k.substr(3));
      // The number whose declaration decides the value: for 109 it is 108, which ocean redefines,
      // so #0a1520 is expected; for 19 it is 18, which ocean leaves alone, so dark's colour is.
      const std::size_t from = i % 10 == 9 ? i - 1 : i;
      ASSERT_EQ(v, i == 1 ? "#0b1520" : from % 100 == 8 ? "#0a1520" : own(i)) << k;
    }
    if (count == 30000) {
      EXPECT_EQ(dark.vars.size(), count);
      EXPECT_EQ(ocean.vars.size(), count);
    } else {
      // Ocean comes first because the menu lists it, so it must keep more than half of its
      // variables even when not everything fits. The size of dark is left unchecked in this case.
      EXPECT_GT(ocean.vars.size(), count / 2);
    }
    theme::site::save_cache(list);
    EXPECT_LE(testing_support::read_all(config_dir() + "/themes.json").size(), theme::site::kMaxCacheBytes);
    // The limit has already been applied by parse(), so saving must not cut the list any further.
    EXPECT_EQ(theme::site::load_cache(), list);
  }
}

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Sheets that expand: var() references nested to grow exponentially, a dark base merged into
// hundreds of small themes, a selector list naming hundreds of themes for one long body. What is
// adopted and cached stays within a small multiple of the sheet, every theme is still listed,
// and each value kept is the one the sheet gives.
TEST_F(ThemeCache, ExpandingSheetsStayInProportion) {
  struct Case {
    const char* what;
    std::string css;
    // The ids in the order parse() must return them, none missing even when variables were
    // dropped.
    std::vector<std::string> ids;
    // The final value of a variable in a theme, computed from the way the sheet was built and not
    // from the parser's output.
    std::function<std::string(const std::string& id, const std::string& var)> value;
  };
  std::vector<Case> cases;
  {
    // --z has 100 characters, --y holds it ten times (1,000) and --x holds that nine times
    // (9,000). The sixty --p variables would then take 540,000 characters, from a sheet of less
    // than 1,500 bytes.
    Case c{"var() growth", "[data-theme=\"dark\"] { --z: " + std::string(100, 'z') + "; --y: " +
                               repeated("var(--z)", 10) + "; --x: " + repeated("var(--y)", 9) + ";",
           {"dark"}, nullptr};
    for (int i = 0; i < 60; ++i) c.css += " --p" + std::to_string(i) + ": var(--x);";
    c.css += " }";
    c.value = [](const std::string&, const std::string& var) {
      return std::string(var == "--z" ? 100 : var == "--y" ? 1000 : 9000, 'z');
    };
    cases.push_back(std::move(c));
  }
  {
    Case c{"dark merged into every theme", "[data-theme=\"dark\"] {", {"dark"}, nullptr};
    // Merging these 300 variables into dark and 300 small themes would give 90,300 entries from
    // only 600 declarations.
    for (int i = 0; i < 300; ++i) c.css += " --d" + std::to_string(i) + ": #" + std::to_string(100000 + i) + ";";
    c.css += " }\n";
    std::vector<std::string> ids;
    for (int i = 0; i < 300; ++i) {
      c.css += "[data-theme=\"t" + std::to_string(i) + "\"] { --d" + std::to_string(i) + ": #ffffff; }\n";
      ids.push_back("t" + std::to_string(i));
    }
    // With no menu parse() orders themes by id as text, where "t10" comes before "t2", so the
    // expected ids are sorted the same way; "dark" still comes first.
    std::sort(ids.begin(), ids.end());
    c.ids.insert(c.ids.end(), ids.begin(), ids.end());
    c.value = [](const std::string& id, const std::string& var) {
      const std::string n = var.substr(3);
      // Theme tN overrides only --dN; for the other variables it has dark's colour.
      return id == "t" + n ? std::string("#ffffff") : "#" + std::to_string(100000 + std::stoi(n));
    };
    cases.push_back(std::move(c));
  }
  {
    Case c{"one selector list for every theme", "", {}, nullptr};
    // Two hundred selectors share one body of two hundred variables, which makes 40,000 entries
    // from 200 declarations. There is no dark theme here, so nothing is merged in.
    for (int i = 0; i < 200; ++i) {
      c.css += (i ? ", " : "") + std::string("[data-theme=\"s") + std::to_string(i) + "\"]";
      c.ids.push_back("s" + std::to_string(i));
    }
    std::sort(c.ids.begin(), c.ids.end());
    c.css += " {";
    for (int i = 0; i < 200; ++i) c.css += " --c" + std::to_string(i) + ": #" + std::to_string(100000 + i) + ";";
    c.css += " }";
    c.value = [](const std::string&, const std::string& var) { return "#" + std::to_string(100000 + std::stoi(var.substr(3))); };
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The limit grows with the length of the sheet, so a short sheet that expands a lot is held to
    // a small size, well before a fixed maximum would apply.
    const std::size_t bound = theme::site::kCachePerSheetByte * c.css.size();
    const auto list = theme::site::parse(c.css, "");
    std::vector<std::string> ids;
    for (const ThemeDef& d : list) ids.push_back(d.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_LE(adopted_bytes(list), bound);
    // Without this, a parser that dropped every variable would pass, as the loop below would have
    // nothing to compare.
    ASSERT_FALSE(list.front().vars.empty());
    for (const ThemeDef& d : list)
      for (auto& [k, v] : d.vars) ASSERT_EQ(v, c.value(d.id, k)) << d.id << " " << k;
    theme::site::save_cache(list);
    // The file is held to the same bound as the adopted text, although JSON adds quotes, field
    // names and escapes to it.
    EXPECT_LE(testing_support::read_all(config_dir() + "/themes.json").size(), bound);
    EXPECT_EQ(theme::site::load_cache(), list);
  }
}

// A themes.json past the bound is taken for a damaged one: nothing of it is read, and the file
// stays as it is; one of exactly the bound is read.
TEST_F(ThemeCache, AFileLargerThanTheBoundIsDamaged) {
  const std::string path = config_dir() + "/themes.json";
  const std::string one = R"([{"id":"ocean","name":"Océan","vars":{"--bg":"#0a1520"},"term":false,"listed":true}])";
  for (std::size_t size : {theme::site::kMaxCacheBytes, theme::site::kMaxCacheBytes + 1}) {
    SCOPED_TRACE(size);
    // Padded with blanks, which JSON allows after the value. Both files therefore hold the same
    // valid theme, and only the size can make the second one be refused.
    testing_support::write_all(path, one + std::string(size - one.size(), ' '));
    EXPECT_EQ(theme::site::load_cache().size(), size > theme::site::kMaxCacheBytes ? 0u : 1u);
    // Reading must not rewrite, shorten or remove the file, even when it is refused.
    EXPECT_EQ(testing_support::read_all(path).size(), size);
  }
}

// An entry needs id, name and vars, in whatever order; unknown fields are passed over, and term
// and listed may be missing. Wrong types, a repeated key, text after the array and a cut-off array
// make the whole cache unreadable, rather than losing a single entry.
TEST_F(ThemeCache, StrictReading) {
  struct Case {
    const char* text;
    std::size_t count;  // SIZE_MAX: unreadable
  } cases[] = {
      {"[]", 0},
      {" [ {\"vars\":{},\"name\":\"N\",\"id\":\"a\",\"extra\":[1]} ] \r\n", 1},
      {"{}", SIZE_MAX},
      {"[{\"id\":\"a\",\"vars\":{}}]", SIZE_MAX},
      {"[{\"id\":\"a\",\"name\":\"N\",\"vars\":{\"--x\":1}}]", SIZE_MAX},
      {"[{\"id\":\"a\",\"id\":\"b\",\"name\":\"N\",\"vars\":{}}]", SIZE_MAX},
      {"[{\"id\":\"a\",\"name\":\"N\",\"vars\":{},\"term\":\"yes\"}]", SIZE_MAX},
      {"[] x", SIZE_MAX},
      {"[{\"id\":\"a\",\"name\":\"N\",\"vars\":{}}", SIZE_MAX},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    auto r = theme::site::decode_cache(c.text, &why);
    if (c.count == SIZE_MAX) {
      EXPECT_FALSE(r);
      // A refusal must also give a reason through the second argument.
      EXPECT_FALSE(why.empty());
    } else {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->size(), c.count);
    }
  }
  // Missing file: empty, silently; a broken one: empty too.
  EXPECT_TRUE(theme::site::load_cache().empty());
  // This is valid JSON, but the entry has neither name nor vars, so the refusal comes from the
  // checks on its content.
  testing_support::write_all(config_dir() + "/themes.json", "[{\"id\":\"a\"}]");
  EXPECT_TRUE(theme::site::load_cache().empty());
}

}  // namespace
