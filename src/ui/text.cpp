#include "ui/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_ADVANCES_H
#include <unicode/uchar.h>
#include <hb-ft.h>
#include <hb.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace ui {

FontDefinitions FontDefinitions::defaults() {
  FontDefinitions d;
  auto add = [&](const char* key, const char* path) {
    if (auto m = platform::map_file(path)) {
      d.font_data[key] = FontData::from_static(m->data(), m->size());
      return true;
    }
    return false;
  };
  auto& prop = d.families[FontFamily::proportional()];
  auto& mono = d.families[FontFamily::monospace()];
  if (add("dejavu-sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) prop.push_back("dejavu-sans");
  if (add("dejavu-mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")) {
    mono.push_back("dejavu-mono");
    prop.push_back("dejavu-mono");
  }
  if (!prop.empty() && mono.size() < 2 && prop[0] != "dejavu-mono") mono.push_back(prop[0]);
  return d;
}

namespace {

using Clock = std::chrono::steady_clock;

// FreeType's data for a face (over 0.9 MiB for a CJK one) is needed only to look up, measure
// and rasterise what the caches do not hold yet: a face FreeType has not served for this long
// lets it go, and opens again (under a millisecond) when a new character needs it.
constexpr std::chrono::seconds kFaceIdle{2};

struct Face {
  FT_Face ft = nullptr;  // null while let go: opened again from `data`
  FontData data;
  Clock::time_point used;  // when FreeType last served it
  FontTweak tweak;
  bool scalable = true;
  float upm = 1000;
  float ascent = 0.8f, descent = -0.2f, gap = 0;  // per em
  float strike_px = 0;                             // bitmap fonts: the strike drawn from
  FT_F26Dot6 size_set = -1;                        // last size given to FreeType
  hb_font_t* hb = nullptr;                         // for sequences, made when first asked
};

// A regional indicator: two of them in a row name a country, drawn as its flag.
bool regional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// A family's faces are opened in their order as a character needs them: the fallbacks for
// scripts and emoji cost nothing until a text shows one of their characters.
struct FamilyFaces {
  std::vector<std::string> keys;
  std::size_t next_key = 0;         // the first key not opened yet
  std::vector<std::int32_t> faces;  // opened so far
  std::unordered_map<char32_t, std::pair<std::int32_t, std::uint32_t>> cmap;  // cache
  // Pairs of regional indicators to the flag glyph of the first face that has one (or none).
  std::unordered_map<std::uint64_t, std::pair<std::int32_t, std::uint32_t>> flags;
};

struct CacheEntry {
  GalleyPtr galley;
  bool used = true;
};

// Characters that take no room and paint nothing: controls, and every character Unicode says
// to draw invisibly when a face has no glyph for it (zero-width spaces and joiners, the
// bidirectional marks, embeddings and isolates, variation selectors, tags, the byte order
// mark). Looked up in the faces, they would draw as the replacement character.
bool invisible(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return true;
  return c > 0xa0 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

int largest_strike(FT_Face ft) {
  int best = 0;
  for (int i = 1; i < ft->num_fixed_sizes; ++i)
    if (ft->available_sizes[i].y_ppem > ft->available_sizes[best].y_ppem) best = i;
  return best;
}

std::uint64_t atlas_key(std::int32_t face, std::uint32_t glyph, std::int32_t px64) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(face)) << 48) ^
         (static_cast<std::uint64_t>(glyph) << 24) ^ static_cast<std::uint32_t>(px64);
}

}  // namespace

struct Fonts::Impl {
  FT_Library lib = nullptr;
  std::vector<Face> faces;
  std::map<std::string, std::int32_t> face_of_key;
  std::map<FontFamily, FamilyFaces> families;
  std::unordered_map<std::uint64_t, float> advances;  // (face, glyph) → em fraction
  std::unordered_map<std::uint64_t, AtlasGlyph> atlas;
  std::unordered_map<std::string, CacheEntry> cache;
  std::string key;  // layout's lookup key, reused
  const FontDefinitions* defs = nullptr;

  ~Impl() { clear(); if (lib) FT_Done_FreeType(lib); }

  void clear() {
    for (auto& f : faces) {
      if (f.hb) hb_font_destroy(f.hb);
      if (f.ft) FT_Done_Face(f.ft);
    }
    faces.clear();
    face_of_key.clear();
    families.clear();
    advances.clear();
    atlas.clear();
    cache.clear();
  }

  // The FreeType face of `d`, with its variations, and a bitmap face at its largest strike.
  FT_Face load(const FontData& d) {
    FT_Face ft = nullptr;
    if (!d.bytes.data || !d.bytes.size ||
        FT_New_Memory_Face(lib, d.bytes.data, static_cast<FT_Long>(d.bytes.size), static_cast<FT_Long>(d.index),
                           &ft) != 0)
      return nullptr;
    if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0) FT_Select_Size(ft, largest_strike(ft));
    if (FT_HAS_MULTIPLE_MASTERS(ft) && !d.variations.empty()) {
      FT_MM_Var* mm = nullptr;
      if (FT_Get_MM_Var(ft, &mm) == 0) {
        std::vector<FT_Fixed> coords(mm->num_axis);
        for (FT_UInt a = 0; a < mm->num_axis; ++a) {
          coords[a] = mm->axis[a].def;
          for (const auto& [tag, value] : d.variations) {
            if (tag.size() != 4) continue;
            FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
            if (mm->axis[a].tag == t)
              coords[a] = static_cast<FT_Fixed>(
                  std::clamp<double>(value * 65536.0, mm->axis[a].minimum, mm->axis[a].maximum));
          }
        }
        FT_Set_Var_Design_Coordinates(ft, mm->num_axis, coords.data());
        FT_Done_MM_Var(lib, mm);
      }
    }
    return ft;
  }

  // The face's FreeType face, opened again if it was let go.
  FT_Face ft(Face& f) {
    if (!f.ft) {
      f.ft = load(f.data);
      f.size_set = -1;
    }
    f.used = Clock::now();
    return f.ft;
  }

  // Lets go of the FreeType faces not used for kFaceIdle; the seconds until the next one may
  // go, none when every face is let go.
  std::optional<double> release_idle(Clock::time_point now) {
    std::optional<Clock::duration> next;
    bool released = false;
    for (auto& f : faces) {
      if (!f.ft) continue;
      if (now - f.used >= kFaceIdle) {
        if (f.hb) hb_font_destroy(f.hb);
        f.hb = nullptr;
        FT_Done_Face(f.ft);
        f.ft = nullptr;
        released = true;
      } else if (!next || f.used + kFaceIdle - now < *next) {
        next = f.used + kFaceIdle - now;
      }
    }
    // Most of what a face held lies among smaller blocks that stay: its pages go back only
    // when asked for.
    if (released) malloc_trim(0);
    if (!next) return std::nullopt;
    return std::chrono::duration<double>(*next).count();
  }

  std::int32_t open(const std::string& key, const FontData& given) {
    auto it = face_of_key.find(key);
    if (it != face_of_key.end()) return it->second;
    // A late face is looked up now, the first time a character needs it; one not found is
    // skipped as a face that does not open.
    const FontData* found = &given;
    if (given.late && !given.bytes.data) {
      const auto& late = given.late->get();
      found = late ? &*late : nullptr;
    }
    if (!found) return face_of_key[key] = -1;
    const FontData& d = *found;
    std::int32_t id = -1;
    if (FT_Face ft = load(d)) {
      Face f;
      f.ft = ft;
      f.data = d;
      f.used = Clock::now();
      f.tweak = d.tweak;
      f.scalable = FT_IS_SCALABLE(ft);
      if (f.scalable) {
        f.upm = ft->units_per_EM ? ft->units_per_EM : 1000;
        f.ascent = ft->ascender / f.upm;
        f.descent = ft->descender / f.upm;
        f.gap = std::max(0.0f, (ft->height - ft->ascender + ft->descender) / f.upm);
      } else if (ft->num_fixed_sizes > 0) {
        // A bitmap-only face (colour emoji): the largest strike, drawn scaled.
        const FT_Bitmap_Size& best = ft->available_sizes[largest_strike(ft)];
        f.strike_px = best.y_ppem / 64.0f;
        if (f.strike_px <= 0) f.strike_px = best.height;
        f.ascent = ft->size->metrics.ascender / 64.0f / f.strike_px;
        f.descent = ft->size->metrics.descender / 64.0f / f.strike_px;
      }
      id = static_cast<std::int32_t>(faces.size());
      faces.push_back(f);
    }
    face_of_key[key] = id;
    return id;
  }

  FamilyFaces& family(const FontDefinitions& defs, const FontFamily& fam) {
    auto it = families.find(fam);
    if (it != families.end()) return it->second;
    this->defs = &defs;
    FamilyFaces ff;
    if (auto keys = defs.families.find(fam); keys != defs.families.end()) ff.keys = keys->second;
    // The first face gives the family its line metrics.
    open_next(ff);
    return families.emplace(fam, std::move(ff)).first->second;
  }

  // Opens the family's next face that opens; false when none is left.
  bool open_next(FamilyFaces& ff) {
    while (ff.next_key < ff.keys.size()) {
      const std::string& k = ff.keys[ff.next_key++];
      auto d = defs->font_data.find(k);
      if (d == defs->font_data.end()) continue;
      if (std::int32_t id = open(k, d->second); id >= 0) {
        ff.faces.push_back(id);
        return true;
      }
    }
    return false;
  }
  // The family's i-th face, opening faces up to it; -1 past the last one.
  std::int32_t face_at(FamilyFaces& ff, std::size_t i) {
    while (i >= ff.faces.size())
      if (!open_next(ff)) return -1;
    return ff.faces[i];
  }

  std::pair<std::int32_t, std::uint32_t> lookup(FamilyFaces& ff, char32_t c) {
    auto it = ff.cmap.find(c);
    if (it != ff.cmap.end()) return it->second;
    std::pair<std::int32_t, std::uint32_t> r{-1, 0};
    for (std::int32_t i = 0, id; (id = face_at(ff, i)) >= 0; ++i) {
      FT_UInt g = FT_Get_Char_Index(ft(faces[id]), c);
      if (g) {
        r = {id, g};
        break;
      }
    }
    ff.cmap.emplace(c, r);
    return r;
  }

  // The one glyph a face's substitutions make of the pair (a flag), if a face of the family
  // has one. Colour emoji faces hold flags as ligatures of the two indicators, which only
  // shaping finds: the character map alone gives the two letters.
  std::pair<std::int32_t, std::uint32_t> flag(FamilyFaces& ff, char32_t a, char32_t b) {
    const std::uint64_t k = static_cast<std::uint64_t>(a) << 32 | b;
    if (auto it = ff.flags.find(k); it != ff.flags.end()) return it->second;
    std::pair<std::int32_t, std::uint32_t> r{-1, 0};
    for (std::int32_t i = 0, id; (id = face_at(ff, i)) >= 0; ++i) {
      Face& f = faces[id];
      FT_Face face = ft(f);
      if (!FT_Get_Char_Index(face, a) || !FT_Get_Char_Index(face, b)) continue;
      if (!f.hb) f.hb = hb_ft_font_create_referenced(face);
      hb_buffer_t* buf = hb_buffer_create();
      const std::uint32_t cps[2] = {a, b};
      hb_buffer_add_utf32(buf, cps, 2, 0, 2);
      hb_buffer_guess_segment_properties(buf);
      hb_shape(f.hb, buf, nullptr, 0);
      unsigned n = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      if (n == 1 && info[0].codepoint) r = {id, info[0].codepoint};
      hb_buffer_destroy(buf);
      if (r.first >= 0) break;
    }
    ff.flags.emplace(k, r);
    return r;
  }

  float advance(std::int32_t face, std::uint32_t glyph) {
    std::uint64_t k = (static_cast<std::uint64_t>(face) << 32) | glyph;
    auto it = advances.find(k);
    if (it != advances.end()) return it->second;
    Face& f = faces[face];
    FT_Face ftf = ft(f);
    float em = 0;
    if (f.scalable) {
      FT_Fixed a = 0;
      if (FT_Get_Advance(ftf, glyph, FT_LOAD_NO_SCALE, &a) == 0) em = a / f.upm;
    } else if (FT_Load_Glyph(ftf, glyph, FT_LOAD_COLOR) == 0) {
      em = ftf->glyph->advance.x / 64.0f / f.strike_px;
    }
    advances.emplace(k, em);
    return em;
  }
};

Fonts::Fonts() : impl_(std::make_unique<Impl>()) {
  FT_Init_FreeType(&impl_->lib);
  set_definitions(FontDefinitions::defaults());
}

Fonts::~Fonts() = default;

void Fonts::set_definitions(const FontDefinitions& defs) {
  // Glyph images stay valid only for the faces they came from: start the atlas again.
  impl_->clear();
  defs_ = defs;
  for (auto& p : pages_) {
    p.texels = AtlasPage::Texels(p.texels.size());
    p.shelf_x = p.shelf_y = p.shelf_h = 0;
    p.dirty_y0 = 0;
    p.dirty_y1 = p.size;
  }
  put_top();
}

void Fonts::reserve_top(const std::uint8_t* texels, int rows) {
  rows = std::clamp(rows, 0, AtlasPage::kSize);
  top_.assign(texels, texels + static_cast<std::size_t>(rows) * AtlasPage::kSize);
  put_top();
}

void Fonts::put_top() {
  if (top_.empty()) return;
  if (pages_.empty()) pages_.emplace_back(false);
  AtlasPage& p = pages_.front();
  const int rows = static_cast<int>(top_.size() / AtlasPage::kSize);
  std::copy(top_.begin(), top_.end(), p.texels.begin());
  p.shelf_x = p.shelf_h = 0;
  p.shelf_y = rows;
  p.dirty_y0 = std::min(p.dirty_y0, 0);
  p.dirty_y1 = std::max(p.dirty_y1, rows);
}

float Fonts::row_height(const FontId& font) {
  auto& ff = impl_->family(defs_, font.family);
  if (ff.faces.empty()) return font.size;
  const Face& f = impl_->faces[ff.faces[0]];
  return (f.ascent - f.descent + f.gap) * font.size * f.tweak.scale;
}

FontTweak Fonts::tweak(std::int32_t face) const {
  if (face < 0 || face >= static_cast<std::int32_t>(impl_->faces.size())) return {};
  return impl_->faces[face].tweak;
}

GalleyPtr Fonts::layout(const LayoutJob& job) {
  return layout(job.text, job.font, job.color, job.letter_spacing, job.break_on_newline);
}

GalleyPtr Fonts::layout_fitted(std::string_view text, const FontId& font, Color color, float letter_spacing,
                               float max_w) {
  GalleyPtr g = layout(text, font, color, letter_spacing);
  if (!std::isfinite(max_w) || max_w + kFitSlack >= g->rect.width()) return g;
  if (g->rows.empty()) return layout("…", font, color, letter_spacing);
  const float e = layout("…", font, color, letter_spacing)->rect.width();
  const auto& glyphs = g->rows[0].glyphs;
  std::size_t n = 0;
  while (n < glyphs.size() && !(glyphs[n].x + glyphs[n].advance + e > max_w + kFitSlack)) ++n;
  // The cut text is built in a buffer kept between frames: a cut title costs no allocation.
  static thread_local std::string cut;
  cut.clear();
  for (std::size_t i = 0; i < n; ++i) textutil::append_utf8(cut, glyphs[i].chr);
  cut += "…";
  return layout(cut, font, color, letter_spacing);
}

GalleyPtr Fonts::layout(std::string_view text, const FontId& font, Color color, float letter_spacing,
                        bool break_on_newline) {
  // The key is built in one buffer kept between calls: a block laid out before costs no
  // allocation, which keeps long lists scrolling without touching the heap.
  std::string& key = impl_->key;
  key.clear();
  key.append(text);
  key.push_back('\0');
  key.append(font.family.name);
  // The numbers go in as their bytes, a fixed-length tail: formatting them cost more than the
  // lookup itself.
  const int kind = static_cast<int>(font.family.kind);
  const std::uint8_t rgba[4] = {color.r, color.g, color.b, color.a};
  auto bytes = [&key](const void* p, std::size_t n) { key.append(static_cast<const char*>(p), n); };
  key.push_back('|');
  bytes(&kind, sizeof kind);
  bytes(&font.size, sizeof font.size);
  bytes(&letter_spacing, sizeof letter_spacing);
  bytes(rgba, sizeof rgba);
  key.push_back(break_on_newline ? '1' : '0');
  if (auto it = impl_->cache.find(key); it != impl_->cache.end()) {
    it->second.used = true;
    return it->second.galley;
  }
  LayoutJob job;
  job.text = std::string(text);
  job.font = font;
  job.color = color;
  job.letter_spacing = letter_spacing;
  job.break_on_newline = break_on_newline;

  auto g = std::make_shared<Galley>();
  g->text = job.text;
  g->font = job.font;
  g->color = job.color;
  g->letter_spacing = job.letter_spacing;
  auto& ff = impl_->family(defs_, job.font.family);
  float ascent = job.font.size * 0.8f, row_h = job.font.size;
  if (!ff.faces.empty()) {
    const Face& f = impl_->faces[ff.faces[0]];
    float s = job.font.size * f.tweak.scale;
    ascent = f.ascent * s;
    row_h = (f.ascent - f.descent + f.gap) * s;
  }
  auto space = impl_->lookup(ff, U' ');
  float space_w = space.first >= 0
                      ? impl_->advance(space.first, space.second) * job.font.size *
                            impl_->faces[space.first].tweak.scale
                      : job.font.size * 0.3f;

  Row row;
  float top = 0, x = 0, max_x = 0;
  row.rect = Rect({0, top}, {0, top + row_h});
  auto finish_row = [&]() {
    float right = row.glyphs.empty() ? 0 : row.glyphs.back().x + row.glyphs.back().advance;
    row.rect.max.x = right;
    max_x = std::max(max_x, right);
    g->rows.push_back(std::move(row));
    row = Row{};
  };
  const std::u32string chars = textutil::to_u32(job.text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (regional(c) && i + 1 < chars.size() && regional(chars[i + 1])) {
      if (auto [face, glyph] = impl_->flag(ff, c, chars[i + 1]); face >= 0) {
        // The flag on the first indicator; the second keeps its place in the text, drawing
        // nothing, so that cutting and wrapping still read the text whole.
        Glyph gl;
        gl.chr = c;
        gl.x = x;
        gl.ascent = ascent;
        gl.face = face;
        gl.glyph_index = glyph;
        gl.advance = impl_->advance(face, glyph) * job.font.size * impl_->faces[face].tweak.scale;
        row.glyphs.push_back(gl);
        x += gl.advance;
        Glyph second;
        second.chr = chars[i + 1];
        second.x = x;
        second.ascent = ascent;
        row.glyphs.push_back(second);
        x += job.letter_spacing;
        ++i;
        continue;
      }
    }
    if (c == U'\n' && job.break_on_newline) {
      finish_row();
      top += row_h;
      row.rect = Rect({0, top}, {0, top + row_h});
      x = 0;
      continue;
    }
    Glyph gl;
    gl.chr = c;
    gl.x = x;
    gl.ascent = ascent;
    if (c == U'\t') {
      gl.advance = 4 * space_w;
    } else if (invisible(c)) {
      gl.advance = 0;
    } else {
      auto [face, glyph] = impl_->lookup(ff, c);
      if (face < 0) std::tie(face, glyph) = impl_->lookup(ff, U'\uFFFD');
      if (face < 0 && !ff.faces.empty()) face = ff.faces[0], glyph = 0;
      if (face >= 0) {
        gl.face = face;
        gl.glyph_index = glyph;
        gl.advance = impl_->advance(face, glyph) * job.font.size * impl_->faces[face].tweak.scale;
      }
    }
    row.glyphs.push_back(gl);
    x += gl.advance + job.letter_spacing;
  }
  finish_row();
  g->rect = Rect({0, 0}, {max_x, g->rows.back().rect.max.y});
  impl_->cache.emplace(key, CacheEntry{g, true});
  return g;
}

void Fonts::end_frame() {
  for (auto it = impl_->cache.begin(); it != impl_->cache.end();) {
    if (!it->second.used) {
      it = impl_->cache.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

std::optional<double> Fonts::let_go_idle_faces(std::chrono::steady_clock::time_point now) {
  return impl_->release_idle(now);
}

bool Fonts::face_open(std::int32_t face) const {
  return face >= 0 && face < static_cast<std::int32_t>(impl_->faces.size()) && impl_->faces[face].ft;
}

const AtlasGlyph& Fonts::glyph_image(std::int32_t face, std::uint32_t glyph, float px) {
  static const AtlasGlyph kNone;
  if (face < 0 || face >= static_cast<std::int32_t>(impl_->faces.size())) return kNone;
  Face& f = impl_->faces[face];
  px *= f.tweak.scale;
  auto px64 = static_cast<std::int32_t>(std::lround(px * 64));
  if (px64 <= 0) return kNone;
  std::uint64_t k = atlas_key(face, glyph, px64);
  if (auto it = impl_->atlas.find(k); it != impl_->atlas.end()) return it->second;

  AtlasGlyph a;
  FT_Face ft = impl_->ft(f);
  bool ok;
  if (f.scalable) {
    if (f.size_set != px64) {
      FT_Set_Char_Size(ft, 0, px64, 72, 72);
      f.size_set = px64;
    }
    ok = FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR | FT_LOAD_TARGET_LIGHT) == 0 &&
         FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_LIGHT) == 0;
  } else {
    ok = FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR) == 0 &&
         (ft->glyph->format == FT_GLYPH_FORMAT_BITMAP ||
          FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) == 0);
    a.scale = f.strike_px > 0 ? px / f.strike_px : 1;
  }
  if (ok) {
    const FT_Bitmap& bm = ft->glyph->bitmap;
    int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    a.left = static_cast<float>(ft->glyph->bitmap_left);
    a.top = static_cast<float>(ft->glyph->bitmap_top);
    a.color = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
    if (w > 0 && h > 0 && w < AtlasPage::kSize - 2 && h < AtlasPage::kSize - 2) {
      // Shelf packing with one texel of padding on the last page of the glyph's kind; a new
      // page when it is full.
      AtlasPage* p = nullptr;
      for (auto it = pages_.rbegin(); it != pages_.rend() && !p; ++it)
        if (it->color == a.color) p = &*it;
      const auto new_page = [&](const AtlasPage* last) -> AtlasPage& {
        if (!a.color) return pages_.emplace_back(false);
        int side = last ? last->size * 2 : AtlasPage::kFirstColourSize;
        while (side < std::max(w, h) + 2) side *= 2;
        return pages_.emplace_back(true, std::min(side, AtlasPage::kSize));
      };
      if (!p) p = &new_page(nullptr);
      if (p->shelf_x + w + 1 > p->size) {
        p->shelf_y += p->shelf_h;
        p->shelf_x = 0;
        p->shelf_h = 0;
      }
      if (p->shelf_y + h + 1 > p->size || w + 1 > p->size) p = &new_page(p);
      a.page = static_cast<int>(p - pages_.data());
      a.x = p->shelf_x + 1;
      a.y = p->shelf_y + 1;
      a.w = w;
      a.h = h;
      p->shelf_x += w + 1;
      p->shelf_h = std::max(p->shelf_h, h + 1);
      const int n = p->channels();
      for (int yy = 0; yy < h; ++yy) {
        const std::uint8_t* src = bm.buffer + yy * bm.pitch;
        std::uint8_t* dst = &p->texels[static_cast<std::size_t>((a.y + yy) * p->size + a.x) * n];
        for (int xx = 0; xx < w; ++xx, dst += n) {
          if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
            // Premultiplied BGRA to straight RGBA: the painter blends straight alpha.
            std::uint8_t B = src[xx * 4], G = src[xx * 4 + 1], R = src[xx * 4 + 2],
                         A = src[xx * 4 + 3];
            auto un = [A](std::uint8_t c) {
              return A ? static_cast<std::uint8_t>(std::min(255, c * 255 / A)) : std::uint8_t{0};
            };
            dst[0] = un(R), dst[1] = un(G), dst[2] = un(B), dst[3] = A;
          } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            dst[0] = ((src[xx >> 3] >> (7 - (xx & 7))) & 1) ? 255 : 0;
          } else {
            dst[0] = src[xx];
          }
        }
      }
      p->dirty_y0 = std::min(p->dirty_y0, a.y);
      p->dirty_y1 = std::max(p->dirty_y1, a.y + h);
    }
  }
  return impl_->atlas.emplace(k, a).first->second;
}

}  // namespace ui
