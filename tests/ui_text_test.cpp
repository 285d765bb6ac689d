// The text engine's glyph atlas against the system's real faces: coverage and colour glyphs
// land on pages of their own kind, a fallback face late in a family still draws, and one
// found late is looked up only when a character first needs it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/platform.hpp"
#include "ui/text.hpp"

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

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

}  // namespace
