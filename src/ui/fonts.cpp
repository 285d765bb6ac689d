/*
 * Builds the set of font faces and named families the interface draws with. Each family is an
 * ordered list of keys into font_data, where earlier faces are tried first. look_up_fonts starts
 * background fc-match runs for the leading system faces, and install_fonts waits for those
 * answers, hands build_fonts a loader that defers the other system faces, then stores the result
 * in BASE_FONTS and gives it to the toolkit. set_terminal_font derives its variant from that
 * stored copy, so it does nothing until install_fonts has run. The icon functions at the end are
 * independent of this and turn a name from an embedded table into UTF-8 text.
 */
#include "ui/fonts.hpp"
#include "ui/gui.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <vector>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/res.hpp"
#include "base/textutil.hpp"

namespace ui {

BaseFonts BASE_FONTS;
bool TERMINAL_FONT = false;

namespace {
constexpr const char* kTarget = "onmira_tavrel::theme";

struct Query {
  std::string pattern;
  float wght = 400;
  bool align = false;
};

// Parses a decimal number with an optional plus sign, rejecting empty text, other characters and
// values above max. The bound is tested after each digit, so with the 32-bit limits used here the
// 64-bit accumulator cannot overflow: "65536" against 65535 fails on its last digit.
std::optional<std::uint32_t> read_u(std::string_view s, std::uint64_t max) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Maps a font key to its fc-match pattern, its wght axis value and whether its baseline needs
// aligning. Keys outside the table and the "mono-next-" family give nothing, which the loaders
// treat as not found.
std::optional<Query> query_for(const std::string& key) {
  // Fontconfig's weight scale differs from the wght axis, so entries carry both: weight=80 goes
  // with 400, weight=200 with 700. A charset lists the code points the face should cover.
  static const std::map<std::string, Query> table = {
      {"segoe", {"sans-serif:weight=80", 400, false}},
      {"segoe-semibold", {"sans-serif:weight=180", 600, false}},
      {"segoe-bold", {"sans-serif:weight=200", 700, false}},
      {"segoe-symbol", {"sans-serif:charset=266b 2713 25b6", 400, true}},
      {"segoe-emoji", {"emoji:charset=1f336", 400, true}},
      {"consolas", {"monospace", 400, false}},
      {"cjk", {"sans-serif:lang=ja:weight=80", 400, true}},
      {"cjk-bold", {"sans-serif:lang=ja:weight=200", 700, true}},
  };
  if (auto it = table.find(key); it != table.end()) return it->second;
  // The weight is read back from the key itself. "mono-next-500" asks for weight=80 with wght 500,
  // while "mono-next-800" asks for weight=200 with wght capped at 700. An unreadable number counts
  // as 400.
  if (key.starts_with("mono-next-")) {
    auto dash = key.rfind('-');
    std::uint32_t w = read_u(std::string_view(key).substr(dash + 1), 65535).value_or(400);
    return Query{applog::fill("monospace:lang=ru:weight={}", {w < 600 ? "80" : "200"}),
                 static_cast<float>(std::min<std::uint32_t>(w, 700)), true};
  }
  return std::nullopt;
}

std::optional<std::string> run_fc_match(const Query& q) {
  return platform::run_output({"fc-match", "-f", "%{file}|%{index}", q.pattern});
}

// Adds the face that fc-match named in `out`.
bool add_face(FontDefinitions& defs, const std::string& key, const Query& q,
              const std::optional<std::string>& out) {
  if (!out || !textutil::valid_utf8(*out)) return false;
  // The output is "path|index". Splitting at the last bar keeps a path that itself contains a bar
  // whole.
  auto bar = out->rfind('|');
  if (bar == std::string::npos) return false;
  std::string path = out->substr(0, bar);
  // The index picks one face inside a collection file; an unreadable one falls back to face 0.
  std::uint32_t index =
      read_u(textutil::trim(std::string_view(*out).substr(bar + 1)), 0xffffffffULL).value_or(0);
  struct stat st;
  // fc-match prints its nearest match, so the path is checked to be an existing regular file
  // before it is mapped.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto bytes = platform::map_file(path);
  if (!bytes) return false;
  FontData d = FontData::from_static(bytes->data(), bytes->size());
  d.index = index;
  d.variations = {{"wght", q.wght}};
  if (q.align) align_baseline(d);
  applog::debug(kTarget, applog::fill("Police {} : {}", {key, path}));
  defs.font_data[key] = std::move(d);
  return true;
}

// A missing resource gives an empty FontData, so the caller still stores an entry under the key.
FontData embedded(const char* path) {
  auto b = res::get(path);
  if (!b) return {};
  return FontData::from_static(b->data, b->size);
}

// Font files store their numbers big-endian; assembling them byte by byte also avoids unaligned
// reads.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

bool load_face(FontDefinitions& defs, const std::string& key) {
  auto q = query_for(key);
  if (!q) return false;
  return add_face(defs, key, *q, run_fc_match(*q));
}

// Walks the font's table directory to the head and hhea tables and sets the vertical tweak from
// their metrics. Each offset is checked against the data size before it is read, and any failed
// check returns with the tweak unchanged.
void align_baseline(FontData& data) {
  const std::uint8_t* b = data.bytes.data;
  std::size_t n = data.bytes.size;
  if (!b) return;
  std::size_t dir = 0;
  // A collection starts with "ttcf" and holds the offset of a table directory at byte 12; a plain
  // font has its directory at offset 0.
  if (n >= 16 && std::equal(b, b + 4, "ttcf")) dir = be32(b + 12);
  if (dir + 12 > n) return;
  std::size_t tables = be16(b + dir + 4);
  std::optional<std::size_t> head, hhea;
  for (std::size_t i = 0; i < tables; ++i) {
    // The directory has a 12-byte header, with the table count at byte 4, followed by 16-byte
    // records: the tag comes first and the table's offset is at byte 8.
    std::size_t rec = dir + 12 + i * 16;
    if (rec + 16 > n) return;
    std::size_t off = be32(b + rec + 8);
    if (std::equal(b + rec, b + rec + 4, "head")) head = off;
    if (std::equal(b + rec, b + rec + 4, "hhea")) hhea = off;
  }
  if (!head || !hhea || *head + 20 > n || *hhea + 10 > n) return;
  float upm = be16(b + *head + 18);
  // A zero units-per-em would divide by zero below.
  if (upm <= 0) return;
  // Ascent, descent and line gap are signed 16-bit values, and descent is normally negative, hence
  // the cast before the conversion to float.
  float asc = static_cast<std::int16_t>(be16(b + *hhea + 4));
  float desc = static_cast<std::int16_t>(be16(b + *hhea + 6));
  float gap = static_cast<std::int16_t>(be16(b + *hhea + 8));
  // Half the line height minus the ascent, in em units, plus a fixed 0.385. With 1000 units per
  // em, ascent 800, descent -200 and gap 0 this gives 0.5 + 0.385 - 0.8 = 0.085.
  data.tweak.y_offset_factor = 0.5f * (asc - desc + gap) / upm + 0.385f - asc / upm;
}

FontDefinitions build_fonts(
    const FontDefinitions& toolkit_defaults,
    const std::function<bool(FontDefinitions&, const std::string&)>& load) {
  FontDefinitions defs = toolkit_defaults;
  // Copied before the families are rewritten, because the toolkit's own proportional faces close
  // each family built here.
  const std::vector<std::string> D = toolkit_defaults.families.count(FontFamily::proportional())
                                         ? toolkit_defaults.families.at(FontFamily::proportional())
                                         : std::vector<std::string>{};
  bool segoe = load(defs, "segoe");
  bool semibold = load(defs, "segoe-semibold");
  bool bold = load(defs, "segoe-bold");
  bool symbol = load(defs, "segoe-symbol");
  bool emoji = load(defs, "segoe-emoji");
  defs.font_data["fa-solid"] = embedded("fonts/fa-solid-900.ttf");
  defs.font_data["fa-regular"] = embedded("fonts/fa-regular-400.ttf");
  defs.font_data["fa-brands"] = embedded("fonts/fa-brands-400.ttf");
  bool consolas = load(defs, "consolas");
  bool cjk = load(defs, "cjk");
  bool cjk_bold = load(defs, "cjk-bold");

  const char* windir = std::getenv("WINDIR");
  std::string cascadia = platform::join(platform::join(windir ? windir : "C:\\Windows", "Fonts"),
                                        "CascadiaCode.ttf");
  std::map<int, std::string> mono;
  for (int w : {400, 500, 600, 700, 800}) {
    std::string key = "mono-next-" + std::to_string(w);
    // One font file serves all five weights and only the wght variation differs between the keys.
    // The system lookup is the alternative when that file cannot be mapped.
    if (auto m = platform::map_file(cascadia)) {
      FontData d = FontData::from_static(m->data(), m->size());
      d.variations = {{"wght", static_cast<float>(std::min(w, 700))}};
      align_baseline(d);
      defs.font_data[key] = d;
      mono[w] = key;
    } else if (load(defs, key)) {
      mono[w] = key;
    }
  }

  // The shared fallback order is emoji, symbols, CJK, then the toolkit's faces. Only faces the
  // loader reported as found are listed, since a key in a family needs its entry in font_data.
  std::vector<std::string> F;
  if (emoji) F.push_back("segoe-emoji");
  if (symbol) F.push_back("segoe-symbol");
  if (cjk) F.push_back("cjk");
  auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto tail = cat(F, D);
  auto& fam = defs.families;
  std::vector<std::string> prop = segoe ? std::vector<std::string>{"segoe"} : std::vector<std::string>{};
  prop = cat(prop, tail);
  fam[FontFamily::proportional()] = prop;
  fam[FontFamily::named("semibold")] = semibold ? cat({"segoe-semibold"}, tail) : prop;
  std::vector<std::string> b;
  // "bold" steps down to semibold and then regular. "black" below skips the semibold step, and
  // both are left with just the fallbacks when no system face was found.
  if (bold) b = {"segoe-bold"};
  else if (semibold) b = {"segoe-semibold"};
  else if (segoe) b = {"segoe"};
  fam[FontFamily::named("bold")] = cat(b, tail);
  std::vector<std::string> k;
  if (bold) k = {"segoe-bold"};
  else if (segoe) k = {"segoe"};
  fam[FontFamily::named("black")] = cat(k, tail);
  fam[FontFamily::named("medium")] = prop;
  fam[FontFamily::named("icons")] = cat({"fa-solid", "fa-regular", "fa-brands"}, D);
  fam[FontFamily::named("icons-regular")] = cat({"fa-regular", "fa-solid", "fa-brands"}, D);
  const std::pair<const char*, int> jb[] = {{"jb-mono", 400}, {"jb-mono-medium", 500},
                                            {"jb-mono-semibold", 600}, {"jb-mono-bold", 700},
                                            {"jb-mono-xbold", 800}};
  for (auto [name, w] : jb) {
    std::vector<std::string> l = {name};
    // The system monospace face of the same weight comes right behind the embedded one, ahead of
    // the emoji and symbol faces. terminal_variant relies on these monospace keys being together
    // at the front.
    if (mono.count(w)) l.push_back(mono[w]);
    fam[FontFamily::named(name)] = cat(l, tail);
  }
  fam[FontFamily::named("consolas")] = cat({consolas ? "consolas" : "jb-mono"}, tail);
  defs.font_data["jb-mono"] = embedded("fonts/JetBrainsMono-Regular.ttf");
  defs.font_data["jb-mono-medium"] = embedded("fonts/JetBrainsMono-Medium.ttf");
  defs.font_data["jb-mono-semibold"] = embedded("fonts/JetBrainsMono-SemiBold.ttf");
  defs.font_data["jb-mono-bold"] = embedded("fonts/JetBrainsMono-Bold.ttf");
  defs.font_data["jb-mono-xbold"] = embedded("fonts/JetBrainsMono-ExtraBold.ttf");
  // Heavy families try the bold CJK face first. It goes directly before "cjk", so the regular face
  // remains the fallback and the rest of the order is unchanged.
  if (cjk && cjk_bold)
    for (const char* f : {"semibold", "bold", "black", "jb-mono-semibold", "jb-mono-bold",
                          "jb-mono-xbold"}) {
      auto& l = fam[FontFamily::named(f)];
      auto it = std::find(l.begin(), l.end(), "cjk");
      if (it != l.end()) l.insert(it, "cjk-bold");
    }
  return defs;
}

namespace {

// The faces that head a family give it its line metrics, so the first frame needs them: their
// fc-match run at once, side by side. The fallbacks (symbols, emoji, CJK, the monospace faces
// behind JetBrains Mono) are looked up the first time a character needs one, which most
// sessions never do.
using Answers = std::map<std::string, std::shared_future<std::optional<std::string>>>;
// The function-local static starts the four lookups on the first call, each on its own thread, and
// later calls return the same futures. Each key listed must be known to query_for, because its
// result is dereferenced without a test.
const Answers& head_faces() {
  static const Answers answers = [] {
    Answers a;
    for (const char* key : {"segoe", "segoe-semibold", "segoe-bold", "consolas"}) {
      Query q = *query_for(key);
      a[key] = std::async(std::launch::async, [q] { return run_fc_match(q); }).share();
    }
    return a;
  }();
  return answers;
}

}  // namespace

void look_up_fonts() { (void)head_faces(); }

void install_fonts(const Context& ctx) {
  auto t0 = std::chrono::steady_clock::now();
  const Answers& answers = head_faces();
  auto load = [&](FontDefinitions& defs, const std::string& key) {
    auto q = query_for(key);
    if (!q) return false;
    // get() blocks until that lookup has finished, so calling look_up_fonts earlier shortens the
    // wait here. A shared_future can be read again if install_fonts runs a second time.
    if (auto it = answers.find(key); it != answers.end()) return add_face(defs, key, *q, it->second.get());
    // The closure runs after this function may have returned, so it owns copies of the key and the
    // query. It loads into a scratch FontDefinitions and passes on just that face.
    defs.font_data[key] = FontData::found_later([key, q = *q]() -> std::optional<FontData> {
      FontDefinitions one;
      if (!add_face(one, key, q, run_fc_match(q))) return std::nullopt;
      return one.font_data[key];
    });
    return true;  // counted as found: a fallback that finds nothing is skipped when opened
  };
  FontDefinitions defs = build_fonts(FontDefinitions::defaults(), load);
  {
    // The lock covers only the store; the toolkit call below happens outside it.
    std::lock_guard<std::mutex> l(BASE_FONTS.m);
    BASE_FONTS.defs = defs;
  }
  TERMINAL_FONT = false;
  ctx.set_fonts(defs);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  applog::debug(kTarget, applog::fill("Polices chargées en {} ms", {std::to_string(ms.count())}));
}

// Puts the monospace faces of the matching weight in front of the five text families. The original
// faces stay behind them as fallbacks.
FontDefinitions terminal_variant(const FontDefinitions& base, bool term) {
  FontDefinitions d = base;
  if (!term) return d;
  const std::pair<FontFamily, const char*> pairs[] = {
      {FontFamily::proportional(), "jb-mono"},
      {FontFamily::named("medium"), "jb-mono-medium"},
      {FontFamily::named("semibold"), "jb-mono-semibold"},
      {FontFamily::named("bold"), "jb-mono-bold"},
      {FontFamily::named("black"), "jb-mono-xbold"},
  };
  for (const auto& [target, source] : pairs) {
    auto t = d.families.find(target);
    auto s = d.families.find(FontFamily::named(source));
    if (t == d.families.end() || s == d.families.end()) continue;
    std::vector<std::string> lead;
    for (const auto& k : s->second) {
      // Stops at the first key without "mono", so the shared fallbacks are not inserted twice.
      // From "jb-mono-bold", "mono-next-700", "segoe-emoji" the first two are taken.
      if (k.find("mono") == std::string::npos) break;
      lead.push_back(k);
    }
    t->second.insert(t->second.begin(), lead.begin(), lead.end());
  }
  return d;
}

void set_terminal_font(const Context& ctx, bool term) {
  FontDefinitions copy;
  {
    std::lock_guard<std::mutex> l(BASE_FONTS.m);
    if (!BASE_FONTS.defs) return;
    // Working on a copy of the base keeps repeated switches from stacking monospace faces, and
    // turning the look off restores the plain families.
    copy = *BASE_FONTS.defs;
  }
  TERMINAL_FONT = term;
  ctx.set_fonts(terminal_variant(copy, term));
}

namespace {

// One line of the name table: "name hex" (an optional "+" before the hex digits).
std::optional<char32_t> fa_code(std::string_view hex) {
  if (!hex.empty() && hex[0] == '+') hex.remove_prefix(1);
  // Eight hex digits fill 32 bits exactly, so the loop below cannot overflow.
  if (hex.empty() || hex.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : hex) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  // Surrogates and values past the last Unicode code point have no valid UTF-8 form.
  if (v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return std::nullopt;
  return static_cast<char32_t>(v);
}

}  // namespace

// Returns nothing both for an unknown name and for a name whose first line has an unreadable code.
std::optional<char32_t> fa(std::string_view name) {
  // Views ask for glyphs by name every frame: the table is read once into a map, the first
  // line of a name deciding.
  static const std::map<std::string, std::optional<char32_t>, std::less<>> names = [] {
    std::map<std::string, std::optional<char32_t>, std::less<>> m;
    auto table = res::get("fonts/fa-names.txt");
    if (!table) return m;
    std::string_view t = table->view();
    std::size_t i = 0;
    while (i < t.size()) {
      std::size_t e = t.find('\n', i);
      if (e == std::string_view::npos) e = t.size();
      std::string_view line = t.substr(i, e - i);
      // A leftover carriage return would count as a bad hex digit and void the entry.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      i = e + 1;
      auto sp = line.find(' ');
      if (sp == std::string_view::npos) continue;
      // emplace keeps the existing entry on a duplicate, even when that entry holds no code point.
      // The transparent comparator lets the lookup below take a string_view without building a
      // string.
      m.emplace(std::string(line.substr(0, sp)), fa_code(line.substr(sp + 1)));
    }
    return m;
  }();
  auto it = names.find(name);
  return it == names.end() ? std::nullopt : it->second;
}

std::string fa_glyph(std::string_view name) {
  auto c = fa(name);
  return c ? glyph(*c) : std::string();
}

std::string glyph(char32_t cp) {
  std::string s;
  textutil::append_utf8(s, cp);
  return s;
}

FontFamily bold() { return FontFamily::named("bold"); }

}  // namespace ui
