// The font set: families built over whatever system faces were found, baseline alignment from
// a face's own tables, the terminal switch, the icon-name table and the embedded faces.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/res.hpp"
#include "base/textutil.hpp"
#include "support/test_env.hpp"
#include "ui/fonts.hpp"
#include "ui/gui.hpp"

namespace {

using ui::FontDefinitions;
using ui::FontFamily;
using Keys = std::vector<std::string>;

// The face data is a single byte, because the tests using this set compare lists of font keys and
// draw nothing. The monospace family names a key with no data behind it, so a test can see that
// build_fonts leaves that family as it was.
FontDefinitions toolkit_defaults() {
  FontDefinitions d;
  d.font_data["tk-sans"] = ui::FontData::from_static("x", 1);
  d.families[FontFamily::proportional()] = {"tk-sans"};
  d.families[FontFamily::monospace()] = {"tk-mono"};
  return d;
}

// A loader that "finds" only the listed keys.
auto finds(std::set<std::string> found) {
  // The set is captured by value, so the loader stays valid after finds() returns. It follows the
  // loader contract: on true the key's data is already in defs, on false defs is untouched.
  return [found](FontDefinitions& defs, const std::string& key) {
    if (!found.count(key)) return false;
    defs.font_data[key] = ui::FontData::from_static("y", 1);
    return true;
  };
}

// Returns a copy, and an empty list for a missing family. A wrong build therefore shows up as a
// failed comparison rather than an exception.
Keys fam(const FontDefinitions& d, const FontFamily& f) {
  auto it = d.families.find(f);
  return it == d.families.end() ? Keys{} : it->second;
}
Keys named(const FontDefinitions& d, const char* n) { return fam(d, FontFamily::named(n)); }

// With no system face, the weight families all shrink to the toolkit's own sans. "consolas"
// borrows the embedded jb-mono, and the two icon families differ only in whether the solid or the
// regular face is asked first.
TEST(Fonts, FamiliesWithoutAnySystemFace) {
  auto d = ui::build_fonts(toolkit_defaults(), finds({}));
  EXPECT_EQ(fam(d, FontFamily::proportional()), Keys{"tk-sans"});
  EXPECT_EQ(named(d, "bold"), Keys{"tk-sans"});
  EXPECT_EQ(named(d, "black"), Keys{"tk-sans"});
  EXPECT_EQ(named(d, "semibold"), Keys{"tk-sans"});
  EXPECT_EQ(named(d, "medium"), Keys{"tk-sans"});
  EXPECT_EQ(named(d, "jb-mono"), (Keys{"jb-mono", "tk-sans"}));
  EXPECT_EQ(named(d, "jb-mono-xbold"), (Keys{"jb-mono-xbold", "tk-sans"}));
  EXPECT_EQ(named(d, "consolas"), (Keys{"jb-mono", "tk-sans"}));
  EXPECT_EQ(named(d, "icons"), (Keys{"fa-solid", "fa-regular", "fa-brands", "tk-sans"}));
  EXPECT_EQ(named(d, "icons-regular"), (Keys{"fa-regular", "fa-solid", "fa-brands", "tk-sans"}));
  EXPECT_EQ(fam(d, FontFamily::monospace()), Keys{"tk-mono"});
  for (const char* k : {"fa-solid", "fa-regular", "fa-brands", "jb-mono", "jb-mono-medium",
                        "jb-mono-semibold", "jb-mono-bold", "jb-mono-xbold"}) {
    // The assertion must come before at(), which throws on a missing key. The size limit on the
    // next line tells a real embedded face from the one-byte entries registered by
    // toolkit_defaults and finds.
    ASSERT_TRUE(d.font_data.count(k)) << k;
    EXPECT_GT(d.font_data.at(k).bytes.size, 10000u) << k;
  }
}

TEST(Fonts, FamiliesWithSomeSystemFaces) {
  auto only_segoe = ui::build_fonts(toolkit_defaults(), finds({"segoe"}));
  // Without a semibold face the family equals the whole proportional list, fallbacks included, and
  // not just its first key.
  EXPECT_EQ(named(only_segoe, "semibold"), fam(only_segoe, FontFamily::proportional()));
  EXPECT_EQ(named(only_segoe, "bold"), (Keys{"segoe", "tk-sans"}));
  EXPECT_EQ(named(only_segoe, "black"), (Keys{"segoe", "tk-sans"}));

  auto all = ui::build_fonts(
      toolkit_defaults(),
      finds({"segoe", "segoe-semibold", "segoe-bold", "segoe-symbol", "segoe-emoji", "consolas",
             "cjk", "cjk-bold", "mono-next-400", "mono-next-700"}));
  // The fallback tail shared by the regular-weight families. Order matters because keys are listed
  // by priority, with the toolkit's sans as the last resort.
  Keys F = {"segoe-emoji", "segoe-symbol", "cjk", "tk-sans"};
  // head is taken by value, so each call appends the tail to its own copy and F and Fb can be
  // reused.
  auto with = [](Keys head, const Keys& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // The tail for heavy families puts cjk-bold ahead of cjk: the bold face is preferred, and the
  // regular one still follows it.
  Keys Fb = {"segoe-emoji", "segoe-symbol", "cjk-bold", "cjk", "tk-sans"};
  EXPECT_EQ(fam(all, FontFamily::proportional()), with({"segoe"}, F));
  EXPECT_EQ(named(all, "semibold"), with({"segoe-semibold"}, Fb));
  EXPECT_EQ(named(all, "bold"), with({"segoe-bold"}, Fb));
  EXPECT_EQ(named(all, "black"), with({"segoe-bold"}, Fb));
  EXPECT_EQ(named(all, "medium"), with({"segoe"}, F));
  // The mono-next faces follow only the weight they match: 400 goes behind jb-mono and 700 behind
  // jb-mono-bold, while jb-mono-medium gets none and goes straight to the tail.
  EXPECT_EQ(named(all, "jb-mono"), with({"jb-mono", "mono-next-400"}, F));
  EXPECT_EQ(named(all, "jb-mono-medium"), with({"jb-mono-medium"}, F));
  EXPECT_EQ(named(all, "jb-mono-bold"), with({"jb-mono-bold", "mono-next-700"}, Fb));
  EXPECT_EQ(named(all, "consolas"), with({"consolas"}, F));

  auto cjk_only = ui::build_fonts(toolkit_defaults(), finds({"segoe", "cjk"}));
  // cjk-bold was not found here, so no family may name it: a listed key would have no font data
  // behind it. Bold then goes from segoe directly to the regular cjk face.
  for (const auto& [f, keys] : cjk_only.families)
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "cjk-bold"), 0);
  EXPECT_EQ(named(cjk_only, "bold"), (Keys{"segoe", "cjk", "tk-sans"}));
}

// A minimal sfnt: a table directory with "head" and "hhea".
std::string sfnt(int upm, int asc, int desc, int gap, bool collection) {
  // Big-endian, as sfnt files require. Masking after the shift also encodes negative values in
  // two's complement: -200 becomes the bytes FF 38.
  auto be16 = [](std::string& s, int v) {
    s += static_cast<char>((v >> 8) & 0xff);
    s += static_cast<char>(v & 0xff);
  };
  auto be32 = [](std::string& s, std::uint32_t v) {
    for (int sh : {24, 16, 8, 0}) s += static_cast<char>((v >> sh) & 0xff);
  };
  std::string s;
  // Offset of the table directory: 0 for a plain font, 16 when a collection header comes first.
  std::uint32_t dir = 0;
  if (collection) {
    s += "ttcf";
    be32(s, 0x00010000);
    be32(s, 1);
    // The collection header is four fields of four bytes (tag, version, face count, this offset),
    // so the directory starts at byte 16.
    be32(s, 16);  // first face's directory
    dir = 16;
  }
  // The directory is a 12-byte header plus two 16-byte records. A plain font has head at 44 and
  // hhea at 44 + 54 = 98; in a collection both move up by 16, since table offsets count from the
  // start of the file and not from the face.
  std::uint32_t head = dir + 12 + 2 * 16, hhea = head + 54;
  be32(s, 0x00010000);
  be16(s, 2);
  be16(s, 0);
  be16(s, 0);
  be16(s, 0);
  s += "head";
  // Each record is tag, checksum, offset, length. The checksums are left at zero, so this data
  // suits only a reader that does not verify them.
  be32(s, 0);
  be32(s, head);
  be32(s, 54);
  s += "hhea";
  be32(s, 0);
  be32(s, hhea);
  be32(s, 36);
  s.resize(head, '\0');
  std::string h(54, '\0');
  // Units per em sits at byte 18 of the head table; the rest of the table stays zero.
  h[18] = static_cast<char>(upm >> 8);
  h[19] = static_cast<char>(upm & 0xff);
  s += h;
  std::string hh;
  // hhea starts with a four-byte version, which puts ascent, descent and line gap at bytes 4, 6
  // and 8. The resize below pads the table to the 36 bytes its record declares.
  be32(hh, 0x00010000);
  be16(hh, asc);
  be16(hh, desc);
  be16(hh, gap);
  hh.resize(36, '\0');
  s += hh;
  return s;
}

TEST(Fonts, AlignBaseline) {
  for (bool ttc : {false, true}) {
    // The plain font and the collection carry the same metrics and must give the same offset,
    // which shows that the collection's directory offset is followed. The string is declared
    // before the font data made from its bytes and so outlives it.
    std::string b = sfnt(1000, 800, -200, 0, ttc);
    auto d = ui::FontData::from_static(b.data(), b.size());
    ui::align_baseline(d);
    EXPECT_NEAR(d.tweak.y_offset_factor, 0.085f, 1e-6) << ttc;
  }
  // Missing tables or bytes cut short leave the face alone.
  std::string b = sfnt(1000, 800, -200, 0, false);
  // 60 bytes keep the whole 44-byte directory but only 16 bytes of head, so the record is found
  // while units per em, at byte 18, is cut off.
  auto cut = ui::FontData::from_static(b.data(), 60);
  // A non-zero starting value tells "left alone" apart from "reset to zero".
  cut.tweak.y_offset_factor = 0.5f;
  ui::align_baseline(cut);
  EXPECT_FLOAT_EQ(cut.tweak.y_offset_factor, 0.5f);
  std::string junk = "not a font at all";
  auto j = ui::FontData::from_static(junk.data(), junk.size());
  ui::align_baseline(j);
  EXPECT_FLOAT_EQ(j.tweak.y_offset_factor, 0);
}

// Names are looked up without the "fa-" prefix. An unknown name, an empty one or a brand gives no
// value instead of a default glyph.
TEST(Fonts, IconNames) {
  struct Case {
    const char* name;
    std::optional<char32_t> cp;
  } cases[] = {{"trophy", 0xF091}, {"heart", 0xF004}, {"star", 0xF005},   {"play", 0xF04B},
               {"headphones", 0xF025}, {"compact-disc", 0xF51F}, {"crown", 0xF521},
               {"medal", 0xF5A2}, {"award", 0xF559}, {"gem", 0xF3A5}, {"fire", 0xF06D},
               {"bolt", 0xF0E7}, {"fa-trophy", std::nullopt}, {"", std::nullopt},
               {"github", std::nullopt} /* a brand */};
  for (const auto& c : cases) EXPECT_EQ(ui::fa(c.name), c.cp) << c.name;
  auto table = res::get("fonts/fa-names.txt");
  ASSERT_TRUE(table);
  // Counts the newlines of the embedded table, so adding or removing an icon name means changing
  // this number too.
  EXPECT_EQ(std::count(table->view().begin(), table->view().end(), '\n'), 1354);
  EXPECT_EQ(ui::fa_glyph("trophy"), "\uF091");
  EXPECT_EQ(ui::bold(), FontFamily::named("bold"));
}

// Every icon the views name, in the kit's icon header or through the icon-name table, is in one
// of the icon faces the program carries: a code point of a non-free icon would draw a
// replacement box.
TEST(Fonts, EveryIconCodePointIsInTheCarriedFaces) {
  FT_Library ft;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  std::vector<FT_Face> faces;
  for (const char* name : {"fonts/fa-solid-900.ttf", "fonts/fa-regular-400.ttf", "fonts/fa-brands-400.ttf"}) {
    auto blob = res::get(name);
    ASSERT_TRUE(blob) << name;
    FT_Face f;
    // FreeType reads from this memory without copying it, so the bytes must stay valid until
    // FT_Done_Face below, although blob itself goes out of scope at each turn.
    ASSERT_EQ(FT_New_Memory_Face(ft, blob->data, static_cast<FT_Long>(blob->size), 0, &f), 0) << name;
    faces.push_back(f);
  }
  auto carried = [&](char32_t cp) {
    // Glyph index 0 is FreeType's answer for a character the face lacks. One face having the icon
    // is enough.
    return std::any_of(faces.begin(), faces.end(), [&](FT_Face f) { return FT_Get_Char_Index(f, cp) != 0; });
  };
  std::map<char32_t, std::string> used;  // code point → where it was seen
  // Matches the header's source text, where the escape is still a backslash, a "u" and four hex
  // digits. An icon declared in another form is not picked up by this scan.
  const std::regex escape(R"re(inline constexpr const char\* (\w+) = "\\u([0-9A-Fa-f]{4})";)re");
  const std::string header = testing_support::read_all(std::string(OM_SOURCE_DIR) + "/src/ui/kit/icons.hpp");
  for (std::sregex_iterator it(header.begin(), header.end(), escape), end; it != end; ++it)
    used.emplace(static_cast<char32_t>(std::stoul((*it)[2], nullptr, 16)), "icon::" + std::string((*it)[1]));
  // Without this check, a changed declaration style would leave the scan empty and the loop at the
  // end would have fewer icons to test without anyone noticing.
  EXPECT_GT(used.size(), 100u);  // the scan found the kit's icons
  auto table = res::get("fonts/fa-names.txt");
  ASSERT_TRUE(table);
  std::istringstream lines{std::string(table->view())};
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find(' '));
    // The code point comes from ui::fa, so the lookup the views use is tested along with the
    // table. emplace keeps the first entry, so an icon already seen in the header is reported
    // under its header name.
    if (auto cp = ui::fa(name)) used.emplace(*cp, "fa-names.txt: " + name);
  }
  for (const auto& [cp, where] : used)
    EXPECT_TRUE(carried(cp)) << std::hex << "U+" << static_cast<unsigned>(cp) << " (" << where << ")";
  // Faces are released before the library that owns them.
  for (FT_Face f : faces) FT_Done_Face(f);
  FT_Done_FreeType(ft);
}

TEST(Fonts, InstalledFacesDrawEveryFamily) {
  auto ctx = ui::Context::headless({400, 300}, 1);
  ui::install_fonts(ctx);
  struct Case {
    const char* family;
    const char* text;
  } cases[] = {{"", "Écoute"},        {"bold", "Écoute"},       {"semibold", "Écoute"},
               {"black", "Écoute"},   {"medium", "Écoute"},     {"jb-mono", "0O1l…€"},
               {"jb-mono-bold", "«x» cœur Œuvre"}, {"consolas", "mono"},   {"icons", "\uF091\uF001"},
               {"icons-regular", "\uF004"}, {"icons", "\uF09B"} /* github, a brand */,
               // Japanese, Chinese and Korean titles through the "cjk" fallback (fonts-noto-cjk).
               {"", "夜に駆ける"}, {"", "晴天"}, {"", "봄날"}, {"bold", "東京"}};
  for (const auto& c : cases) {
    // An empty family name in the table means the proportional family.
    ui::FontId f(14, *c.family ? FontFamily::named(c.family) : FontFamily::proportional());
    auto g = ctx.layout_no_wrap(c.text, f, {255, 255, 255, 255});
    ASSERT_EQ(g->rows.size(), 1u);
    for (const auto& gl : g->rows[0].glyphs) {
      // Three separate failures are checked: no face chosen at all, a face chosen whose glyph 0 is
      // the missing-character box, and a glyph that takes no room.
      EXPECT_GE(gl.face, 0) << c.family << " U+" << std::hex << static_cast<unsigned>(gl.chr);
      EXPECT_NE(gl.glyph_index, 0u) << c.family << " U+" << std::hex << static_cast<unsigned>(gl.chr);
      EXPECT_GT(gl.advance, 0) << c.family;
    }
  }
}

TEST(Fonts, ZeroWidthAndBidiControlsPaintNothing) {
  auto ctx = ui::Context::headless({400, 300}, 1);
  ui::install_fonts(ctx);
  const ui::FontId f(14, FontFamily::proportional());
  // The width of the bare pair is the reference. The same pair with a control in between must
  // measure exactly the same, so no tolerance is given.
  const float plain = ctx.layout_no_wrap("AB", f, {255, 255, 255, 255})->rows[0].rect.width();
  // Zero-width space, non-joiner, joiner, word joiner, byte order mark, soft hyphen; the
  // bidirectional marks, embeddings, overrides and isolates; a variation selector, a tag, a C1
  // control.
  for (char32_t c : {0x200bu, 0x200cu, 0x200du, 0x2060u, 0xfeffu, 0xadu, 0x200eu, 0x200fu, 0x61cu,
                     0x202au, 0x202bu, 0x202cu, 0x202du, 0x202eu, 0x2066u, 0x2067u, 0x2068u,
                     0x2069u, 0xfe00u, 0xe0041u, 0x85u}) {
    std::string text = "A";
    textutil::append_utf8(text, c);
    text += "B";
    auto g = ctx.layout_no_wrap(text, f, {255, 255, 255, 255});
    // The control keeps its own entry in the row, so glyphs still match the characters of the text
    // one for one; it has no face and no advance.
    ASSERT_EQ(g->rows[0].glyphs.size(), 3u);
    const auto& gl = g->rows[0].glyphs[1];
    EXPECT_EQ(gl.face, -1) << "U+" << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(gl.advance, 0) << "U+" << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(g->rows[0].rect.width(), plain) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

// Colour emoji from the system's emoji face: a night city, and a country's two regional
// indicators drawn as one flag (a ligature only shaping finds), not as two letters; the
// second indicator keeps its place in the text and draws nothing.
TEST(Fonts, EmojiAndFlagsComeFromTheColourFace) {
  auto ctx = ui::Context::headless({400, 300}, 1);
  ui::install_fonts(ctx);
  auto colour = [&](const ui::Glyph& gl, float size) {
    // The face is tested first because -1 marks a glyph that draws nothing and is no index to pass
    // to glyph_image.
    return gl.face >= 0 && ctx.fonts().glyph_image(gl.face, gl.glyph_index, size).color;
  };
  for (const char* family : {"", "bold", "semibold"}) {
    const ui::FontId f(30, *family ? FontFamily::named(family) : FontFamily::proportional());
    auto night = ctx.layout_no_wrap("東京の夜 \U0001F303", f, {255, 255, 255, 255});
    EXPECT_TRUE(colour(night->rows[0].glyphs.back(), 30)) << family;

    auto flag = ctx.layout_no_wrap("\U0001F1EB\U0001F1F7 France", f, {255, 255, 255, 255});
    const auto& g = flag->rows[0].glyphs;
    // The checks below read the first three glyphs: the flag, the silent second indicator and the
    // space.
    ASSERT_GE(g.size(), 3u);
    EXPECT_TRUE(colour(g[0], 30)) << family;
    EXPECT_EQ(g[1].chr, U'\U0001F1F7');
    EXPECT_EQ(g[1].face, -1);
    EXPECT_FLOAT_EQ(g[1].advance, 0);
    EXPECT_EQ(flag->text, "\U0001F1EB\U0001F1F7 France");
    // The flag is one emoji wide, with the space after it before the name.
    EXPECT_LT(g[0].advance, 2 * 30);
    EXPECT_GT(g[2].x, g[0].x + g[0].advance - 0.01f);
  }
}

TEST(Fonts, TerminalSwitchRoundTrip) {
  auto ctx = ui::Context::headless({400, 300}, 1);
  {
    // BASE_FONTS is shared by the whole process, so an earlier test may have filled it. The block
    // releases the mutex before the calls below, as a std::mutex cannot be locked twice by one
    // thread.
    std::lock_guard<std::mutex> l(ui::BASE_FONTS.m);
    ui::BASE_FONTS.defs.reset();
  }
  ui::TERMINAL_FONT = false;
  // With no base set stored there is nothing to derive a terminal variant from, so even the flag
  // must stay false.
  ui::set_terminal_font(ctx, true);  // before install_fonts: nothing
  EXPECT_FALSE(ui::TERMINAL_FONT);

  ui::install_fonts(ctx);
  // A copy, not a reference: it has to keep the original set while the switch replaces the
  // context's definitions.
  const FontDefinitions base = ctx.fonts_definitions();
  ui::set_terminal_font(ctx, true);
  EXPECT_TRUE(ui::TERMINAL_FONT);
  const auto& term = ctx.fonts_definitions();
  auto prop = fam(term, FontFamily::proportional());
  ASSERT_FALSE(prop.empty());
  EXPECT_EQ(prop[0], "jb-mono");
  EXPECT_EQ(named(term, "bold")[0], "jb-mono-bold");
  EXPECT_EQ(named(term, "black")[0], "jb-mono-xbold");
  // Repeated switching must start from the base set each time. If a variant were built on a
  // variant, mono keys would pile up and the final comparison would fail.
  for (int i = 0; i < 2; ++i) {
    ui::set_terminal_font(ctx, false);
    ui::set_terminal_font(ctx, true);
  }
  ui::set_terminal_font(ctx, false);
  EXPECT_FALSE(ui::TERMINAL_FONT);
  EXPECT_EQ(ctx.fonts_definitions(), base);
}

TEST(Fonts, TerminalVariantMovesLeadingMonoKeys) {
  FontDefinitions d;
  d.families[FontFamily::proportional()] = {"segoe", "tk"};
  // Only the unbroken run of mono keys at the front is moved: jb-mono and mono-next-400 are taken,
  // segoe-emoji ends the run, and x-mono behind it stays out of the proportional list.
  d.families[FontFamily::named("jb-mono")] = {"jb-mono", "mono-next-400", "segoe-emoji", "x-mono"};
  d.families[FontFamily::named("bold")] = {"segoe-bold"};
  auto t = ui::terminal_variant(d, true);
  EXPECT_EQ(fam(t, FontFamily::proportional()), (Keys{"jb-mono", "mono-next-400", "segoe", "tk"}));
  EXPECT_EQ(named(t, "bold"), Keys{"segoe-bold"});  // no "jb-mono-bold" family: skipped
  EXPECT_EQ(ui::terminal_variant(d, false), d);
}

}  // namespace
