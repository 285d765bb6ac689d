#pragma once
// The client's own text path: font definitions (families as ordered lists of faces with
// fallback), FreeType faces, one-line layout into shared immutable blocks, and a glyph atlas
// rasterised at the exact pixel size on demand. ImGui's font atlas holds 16-bit code points
// only, so it serves ImGui's internal widgets and nothing else.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/heap.hpp"
#include "ui/color.hpp"
#include "ui/geom.hpp"

namespace ui {

// Font bytes used in place: embedded data, a mapped file, or owned bytes kept alive by `keep`.
struct FontBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::shared_ptr<const void> keep;
  bool operator==(const FontBytes& o) const { return data == o.data && size == o.size; }
};

struct FontTweak {
  float scale = 1.0f;            // multiplies the requested size
  float y_offset_factor = 0.0f;  // moves the glyphs down by this fraction of the size
  float y_offset = 0.0f;         // and by this many points
  bool operator==(const FontTweak&) const = default;
};

struct LateFace;

struct FontData {
  FontBytes bytes;
  std::uint32_t index = 0;  // face inside a collection
  FontTweak tweak;
  std::vector<std::pair<std::string, float>> variations;  // axis tag ("wght") → value
  // A face found only when a character first needs it: `bytes` stay empty and the face is
  // what `late` finds then.
  std::shared_ptr<LateFace> late;
  static FontData from_static(const void* data, std::size_t size) {
    FontData d;
    d.bytes.data = static_cast<const std::uint8_t*>(data);
    d.bytes.size = size;
    return d;
  }
  static FontData found_later(std::function<std::optional<FontData>()> find);
  bool operator==(const FontData&) const = default;
};

// The lookup of a late face: run once, on its first use (from any thread), its answer kept
// by every copy of the definitions that holds it.
struct LateFace {
  explicit LateFace(std::function<std::optional<FontData>()> f) : find_(std::move(f)) {}
  const std::optional<FontData>& get() {
    std::call_once(once_, [this] {
      face_ = find_();
      find_ = nullptr;
    });
    return face_;
  }

 private:
  std::once_flag once_;
  std::function<std::optional<FontData>()> find_;
  std::optional<FontData> face_;
};

inline FontData FontData::found_later(std::function<std::optional<FontData>()> find) {
  FontData d;
  d.late = std::make_shared<LateFace>(std::move(find));
  return d;
}

struct FontFamily {
  enum class Kind { Proportional, Monospace, Name };
  Kind kind = Kind::Proportional;
  std::string name;
  static FontFamily proportional() { return {Kind::Proportional, {}}; }
  static FontFamily monospace() { return {Kind::Monospace, {}}; }
  static FontFamily named(std::string n) { return {Kind::Name, std::move(n)}; }
  auto operator<=>(const FontFamily&) const = default;
};

struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  std::map<FontFamily, std::vector<std::string>> families;
  // The toolkit's own faces: DejaVu Sans and DejaVu Sans Mono when the system has them.
  static FontDefinitions defaults();
  bool operator==(const FontDefinitions&) const = default;
};

struct FontId {
  float size = 14.0f;
  FontFamily family;
  FontId() = default;
  FontId(float s, FontFamily f) : size(s), family(std::move(f)) {}
  static FontId proportional(float s) { return {s, FontFamily::proportional()}; }
  static FontId monospace(float s) { return {s, FontFamily::monospace()}; }
  static FontId named(float s, std::string n) { return {s, FontFamily::named(std::move(n))}; }
  bool operator==(const FontId&) const = default;
};

struct Glyph {
  char32_t chr = 0;
  float x = 0;        // left edge, relative to the block
  float advance = 0;  // advance width, letter spacing excluded
  float ascent = 0;   // from the row's top to its baseline
  std::int32_t face = -1;  // engine face, -1 for a glyph that paints nothing
  std::uint32_t glyph_index = 0;
};

struct Row {
  Rect rect;  // relative to the block
  std::vector<Glyph> glyphs;
};

// A laid-out text block; immutable once built and shared between frames.
struct Galley {
  std::string text;
  FontId font;
  Color color;
  float letter_spacing = 0;
  Rect rect;
  std::vector<Row> rows;
  // From the block's top to the baseline of its first row.
  float first_baseline() const {
    if (rows.empty()) return 0;
    if (rows[0].glyphs.empty()) return rows[0].rect.min.y;
    return rows[0].rect.min.y + rows[0].glyphs[0].ascent;
  }
  Vec2 size() const { return rect.size(); }
};
using GalleyPtr = std::shared_ptr<const Galley>;

// A text this much wider than its room still fits: rounding must not cut a text that was
// measured to fit.
inline constexpr float kFitSlack = 0.05f;

struct LayoutJob {
  std::string text;
  FontId font;
  Color color{255, 255, 255, 255};
  float letter_spacing = 0;
  bool break_on_newline = false;  // when false a line feed is a glyph that paints nothing
};

// A placed glyph image in the atlas, in physical pixels.
struct AtlasGlyph {
  int page = -1;
  int x = 0, y = 0, w = 0, h = 0;  // texels
  float left = 0, top = 0;         // bitmap offset from the pen position (top is up)
  float scale = 1;                 // bitmap fonts drawn at another size than their strike
  bool color = false;              // colour bitmap (emoji): not tinted
};

// Coverage pages hold one byte a texel (drawn as the alpha of a white texel); colour bitmaps
// (emoji) go to RGBA pages of their own, so text alone costs a quarter of the memory.
// A page starts at zero without being written, so it holds memory only for the rows in use;
// the driver's copy of it is whole from the start, so pages are small (a page of 512 rows holds
// several times the text of a full page of the client) and more come when one is full. Colour
// pages, four bytes a texel for the few emoji a page shows, start at 64 × 64, and each next one
// is twice the side of the last (at least the glyph's, at most 512).
struct AtlasPage {
  static constexpr int kSize = 512;
  static constexpr int kFirstColourSize = 64;
  using Texels = std::vector<std::uint8_t, heap::ZeroedAllocator<std::uint8_t>>;
  explicit AtlasPage(bool colour = false, int side = kSize)
      : color(colour), size(side), texels(static_cast<std::size_t>(side) * side * channels()), dirty_y0(side) {}
  int channels() const { return color ? 4 : 1; }
  bool color;
  int size;  // texels a side
  Texels texels;
  int dirty_y0, dirty_y1 = 0;  // rows to upload
  std::uint64_t texture = 0;
  int shelf_y = 0, shelf_h = 0, shelf_x = 0;
};

// The text engine: faces, layout and the glyph atlas. UI thread only.
class Fonts {
 public:
  Fonts();
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  void set_definitions(const FontDefinitions& defs);
  const FontDefinitions& definitions() const { return defs_; }

  GalleyPtr layout(const LayoutJob& job);
  GalleyPtr layout(std::string_view text, const FontId& font, Color color, float letter_spacing = 0,
                   bool break_on_newline = false);
  // One line no wider than max_w: a text that does not fit is cut and ends with "…".
  GalleyPtr layout_fitted(std::string_view text, const FontId& font, Color color, float letter_spacing,
                          float max_w);
  // Height of a row of this font: the first face's ascent + descent + line gap.
  float row_height(const FontId& font);

  // The atlas image of a glyph at this pixel size, rasterised on first use.
  const AtlasGlyph& glyph_image(std::int32_t face, std::uint32_t glyph_index, float px);
  FontTweak tweak(std::int32_t face) const;
  std::vector<AtlasPage>& pages() { return pages_; }
  // Puts a picture of the page's width (`rows` rows of coverage) at the top of the first
  // coverage page, kept there when the atlas starts again: glyphs are packed below it.
  void reserve_top(const std::uint8_t* texels, int rows);

  // Forgets laid-out blocks not asked for since the previous call (once per frame).
  void end_frame();
  // Lets go of FreeType's data for the faces it has not served for two seconds (they open
  // again when a character not seen yet needs them); the seconds until the next face may go,
  // none when no face is open.
  std::optional<double> let_go_idle_faces(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // Whether the face holds its FreeType data now.
  bool face_open(std::int32_t face) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  FontDefinitions defs_;
  std::vector<AtlasPage> pages_;
  std::vector<std::uint8_t> top_;  // reserve_top's rows
  void put_top();
};

}  // namespace ui
