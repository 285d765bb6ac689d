// The text engine's glyph atlas against the system's real faces: coverage and colour glyphs
// land on pages of their own kind, a fallback face late in a family still draws, and one
// found late is looked up only when a character first needs it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.hpp"
#include "ui/text.hpp"

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr const char* kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The face and glyph image of each drawn glyph of a one-row text.
struct Drawn {
  const ui::Glyph* glyph;
  const ui::AtlasGlyph* image;
};

std::vector<Drawn> draw(ui::Fonts& fonts, const ui::GalleyPtr& g, float px) {
  std::vector<Drawn> out;
  for (const auto& gl : g->rows.at(0).glyphs)
    if (gl.face >= 0) out.push_back({&gl, &fonts.glyph_image(gl.face, gl.glyph_index, px)});
  return out;
}

int coverage_sum(const ui::AtlasPage& p, const ui::AtlasGlyph& a) {
  int sum = 0;
  for (int y = a.y; y < a.y + a.h; ++y)
    for (int x = a.x; x < a.x + a.w; ++x)
      sum += p.texels[(static_cast<std::size_t>(y) * p.size + x) * p.channels() +
                      (p.channels() - 1)];
  return sum;
}

TEST(TextAtlas, CoverageGlyphsOnOneChannelPagesAndEmojiOnColourOnes) {
  auto sans = platform::map_file(kSans);
  auto emoji = platform::map_file(kEmoji);
  if (!sans || !emoji) GTEST_SKIP() << "DejaVu Sans or Noto Color Emoji missing";
  ui::FontDefinitions defs;
  defs.font_data["sans"] = ui::FontData::from_static(sans->data(), sans->size());
  defs.font_data["emoji"] = ui::FontData::from_static(emoji->data(), emoji->size());
  // The emoji face comes last: nothing before a character it alone has needs it.
  defs.families[ui::FontFamily::proportional()] = {"sans", "emoji"};
  ui::Fonts fonts;
  fonts.set_definitions(defs);
  const auto font = ui::FontId::proportional(16);

  const auto latin_text = fonts.layout("Ae", font, {});
  const auto mixed_text = fonts.layout("x\U0001F336z", font, {});
  auto latin = draw(fonts, latin_text, 16);
  ASSERT_EQ(latin.size(), 2u);
  auto mixed = draw(fonts, mixed_text, 16);
  ASSERT_EQ(mixed.size(), 3u);
  const auto& pages = fonts.pages();

  const ui::AtlasGlyph& pepper = *mixed[1].image;
  ASSERT_GE(pepper.page, 0) << "the late emoji face drew nothing";
  EXPECT_NE(mixed[1].glyph->face, mixed[0].glyph->face);
  EXPECT_TRUE(pepper.color);
  EXPECT_TRUE(pages[pepper.page].color);
  EXPECT_EQ(pages[pepper.page].channels(), 4);
  EXPECT_GT(coverage_sum(pages[pepper.page], pepper), 0);

  // Letters before and after the emoji share one coverage page, a byte a texel.
  for (const auto& d : {latin[0], latin[1], mixed[0], mixed[2]}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(d.glyph->chr)));
    ASSERT_GE(d.image->page, 0);
    EXPECT_FALSE(d.image->color);
    EXPECT_EQ(d.image->page, latin[0].image->page);
    EXPECT_EQ(pages[d.image->page].channels(), 1);
    EXPECT_EQ(pages[d.image->page].texels.size(),
              static_cast<std::size_t>(ui::AtlasPage::kSize) * ui::AtlasPage::kSize);
    EXPECT_GT(coverage_sum(pages[d.image->page], *d.image), d.image->w * d.image->h * 20);
  }
  // Glyphs packed on one page do not overlap.
  const auto& a = *latin[0].image;
  const auto& z = *mixed[2].image;
  EXPECT_TRUE(a.x + a.w <= z.x || z.x + z.w <= a.x || a.y + a.h <= z.y || z.y + z.h <= a.y);
}

// A fallback found late is looked up the first time a character falls through to it, once for
// every later layout and set of definitions; one that finds nothing is passed over.
TEST(TextFaces, LateFallbackIsLookedUpOnFirstNeedOnly) {
  auto sans = platform::map_file(kSans);
  auto emoji = platform::map_file(kEmoji);
  if (!sans || !emoji) GTEST_SKIP() << "DejaVu Sans or Noto Color Emoji missing";
  int lookups = 0, missing_lookups = 0;
  ui::FontDefinitions defs;
  defs.font_data["sans"] = ui::FontData::from_static(sans->data(), sans->size());
  defs.font_data["missing"] = ui::FontData::found_later([&]() -> std::optional<ui::FontData> {
    ++missing_lookups;
    return std::nullopt;
  });
  defs.font_data["emoji"] = ui::FontData::found_later([&]() -> std::optional<ui::FontData> {
    ++lookups;
    return ui::FontData::from_static(emoji->data(), emoji->size());
  });
  defs.families[ui::FontFamily::proportional()] = {"sans", "missing", "emoji"};
  ui::Fonts fonts;
  fonts.set_definitions(defs);
  const auto font = ui::FontId::proportional(16);

  const auto latin = fonts.layout("Écoute", font, {});
  EXPECT_EQ(lookups + missing_lookups, 0) << "Latin text looked a fallback up";
  const auto sans_face = latin->rows.at(0).glyphs.at(0).face;

  const auto mixed_text = fonts.layout("x\U0001F336", font, {});
  const auto mixed = draw(fonts, mixed_text, 16);
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(missing_lookups, 1);
  EXPECT_NE(mixed[1].glyph->face, sans_face);
  ASSERT_GE(mixed[1].image->page, 0) << "the late face drew nothing";
  EXPECT_TRUE(mixed[1].image->color);

  fonts.set_definitions(defs);  // as the terminal switch does
  const auto again_text = fonts.layout("\U0001F336", font, {});
  const auto again = draw(fonts, again_text, 16);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0].image->color);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(missing_lookups, 1);
}


// What a glyph image holds: its place against the pen and its texels.
struct Bitmap {
  int w, h;
  float left, top, scale;
  std::vector<std::uint8_t> texels;
  bool operator==(const Bitmap&) const = default;
};

Bitmap bitmap(ui::Fonts& fonts, const ui::AtlasGlyph& a) {
  Bitmap b{a.w, a.h, a.left, a.top, a.scale, {}};
  if (a.page < 0) return b;
  const ui::AtlasPage& p = fonts.pages()[a.page];
  for (int y = a.y; y < a.y + a.h; ++y) {
    const auto* row = &p.texels[(static_cast<std::size_t>(y) * p.size + a.x) * p.channels()];
    b.texels.insert(b.texels.end(), row, row + a.w * p.channels());
  }
  return b;
}

TEST(TextFaces, AFaceLetGoOpensAgainForANewCharacterAndDrawsAsAFreshOne) {
  auto sans = platform::map_file(kSans);
  auto cjk = platform::map_file(kCjk);
  auto emoji = platform::map_file(kEmoji);
  if (!sans || !cjk || !emoji) GTEST_SKIP() << "DejaVu Sans, Noto Sans CJK or Noto Color Emoji missing";
  ui::FontDefinitions defs;
  defs.font_data["sans"] = ui::FontData::from_static(sans->data(), sans->size());
  defs.font_data["cjk"] = ui::FontData::from_static(cjk->data(), cjk->size());
  defs.font_data["emoji"] = ui::FontData::from_static(emoji->data(), emoji->size());
  defs.families[ui::FontFamily::proportional()] = {"sans", "cjk", "emoji"};
  const auto font = ui::FontId::proportional(16);
  const ui::Color white{255, 255, 255, 255};
  ui::Fonts fonts;
  fonts.set_definitions(defs);
  const auto first = draw(fonts, fonts.layout("a夜🎤", font, white), 16);
  ASSERT_EQ(first.size(), 3u);
  const std::int32_t faces[] = {first[0].glyph->face, first[1].glyph->face, first[2].glyph->face};
  for (auto f : faces) EXPECT_TRUE(fonts.face_open(f));

  // Served within the idle time, the faces stay; past it they go, and nothing is left to wait for.
  const auto now = std::chrono::steady_clock::now();
  const auto wait = fonts.let_go_idle_faces(now + std::chrono::seconds(1));
  ASSERT_TRUE(wait);
  EXPECT_GT(*wait, 0.5);
  EXPECT_LE(*wait, 1.0);
  for (auto f : faces) EXPECT_TRUE(fonts.face_open(f));
  EXPECT_FALSE(fonts.let_go_idle_faces(now + std::chrono::seconds(3)));
  for (auto f : faces) EXPECT_FALSE(fonts.face_open(f));

  // What the caches hold needs no face: the same text and its glyphs come back as they were.
  const auto again = draw(fonts, fonts.layout("a夜🎤", font, white), 16);
  ASSERT_EQ(again.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(again[i].image, first[i].image);
  for (auto f : faces) EXPECT_FALSE(fonts.face_open(f));

  // New characters open their faces again, at the size asked for (the size drawn before they
  // went) and the emoji at its strike: they draw as in an engine that never let its faces go.
  ui::Fonts fresh;
  fresh.set_definitions(defs);
  const std::string text = "b駆🎶";
  const auto g = fonts.layout(text, font, white), h = fresh.layout(text, font, white);
  const auto reopened = draw(fonts, g, 16), expected = draw(fresh, h, 16);
  ASSERT_EQ(reopened.size(), 3u);
  ASSERT_EQ(expected.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(fonts.face_open(reopened[i].glyph->face));
    EXPECT_EQ(reopened[i].glyph->advance, expected[i].glyph->advance);
    EXPECT_EQ(bitmap(fonts, *reopened[i].image), bitmap(fresh, *expected[i].image));
    EXPECT_GT(reopened[i].image->w, 0);
  }
  EXPECT_EQ(fonts.row_height(font), fresh.row_height(font));
}

}  // namespace
