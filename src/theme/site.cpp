#include "theme/site.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/strictjson.hpp"
#include "base/textutil.hpp"

namespace theme {
namespace {

constexpr std::string_view kLog = "onmira_tavrel::theme::site";

using textutil::trim_white_space;

// Straight (not premultiplied) channels, as the colour grammar yields them.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

om::Color to_color(Rgba c) {
  if (c.a == 255) return {c.r, c.g, c.b, 255};
  return om::Color::unmultiplied(c.r, c.g, c.b, c.a);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Rounds half away from zero into 0..255; NaN gives 0.
std::uint8_t channel(float v) {
  if (!(v == v)) return 0;
  float r = std::round(v);
  if (r <= 0.0f) return 0;
  if (r >= 255.0f) return 255;
  return static_cast<std::uint8_t>(r);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Rgba> hex_straight(std::string_view text) {
  std::string_view s = trim_white_space(text);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 3 && s.size() != 4 && s.size() != 6 && s.size() != 8) return std::nullopt;
  int d[8];
  for (std::size_t i = 0; i < s.size(); ++i) {
    d[i] = hex_digit(s[i]);
    if (d[i] < 0) return std::nullopt;
  }
  std::uint8_t ch[4] = {0, 0, 0, 255};
  if (s.size() <= 4) {
    for (std::size_t i = 0; i < s.size(); ++i) ch[i] = static_cast<std::uint8_t>(d[i] * 17);
  } else {
    for (std::size_t i = 0; i < s.size() / 2; ++i)
      ch[i] = static_cast<std::uint8_t>(d[2 * i] * 16 + d[2 * i + 1]);
  }
  return Rgba{ch[0], ch[1], ch[2], ch[3]};
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent.
std::optional<float> number(std::string_view s) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::size_t start = i, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  bool exp_neg = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_neg = s[i++] == '-';
    std::size_t e = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == e) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::string_view body = s.substr(start);
  // from_chars rejects a fraction without leading digit only in some forms; give it "0" first.
  std::string buf = body.front() == '.' ? "0" + std::string(body) : std::string(body);
  double v = 0;
  auto [p, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), v);
  if (ec == std::errc::result_out_of_range)
    v = exp_neg ? 0.0 : HUGE_VAL;
  else if (ec != std::errc() || p != buf.data() + buf.size())
    return std::nullopt;
  return static_cast<float>(neg ? -v : v);
}

std::optional<Rgba> color_straight(std::string_view text, int depth);

// color-mix(in srgb, A [p%], B [q%])
std::optional<Rgba> color_mix(std::string_view l, int depth) {
  if (!ends_with(l, ")") || l.size() <= 11) return std::nullopt;
  std::string_view inner = trim_white_space(l.substr(10, l.size() - 11));
  if (!starts_with(inner, "in srgb")) return std::nullopt;
  std::string_view rest = trim_white_space(inner.substr(7));
  if (!starts_with(rest, ",")) return std::nullopt;
  rest.remove_prefix(1);
  int par = 0;
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '(') ++par;
    else if (rest[i] == ')') --par;
    else if (rest[i] == ',' && par == 0) {
      cut = i;
      break;
    }
  }
  if (cut == std::string_view::npos || cut + 1 >= rest.size()) return std::nullopt;
  struct Operand {
    Rgba c;
    std::optional<float> pct;
  };
  auto operand = [depth](std::string_view op) -> std::optional<Operand> {
    op = trim_white_space(op);
    std::size_t sp = op.rfind(' ');
    std::string_view col = op;
    std::optional<float> pct;
    if (sp != std::string_view::npos && ends_with(op, "%") && sp + 1 < op.size()) {
      col = op.substr(0, sp);
      std::string_view num = op.substr(sp + 1);
      while (ends_with(num, "%")) num.remove_suffix(1);
      pct = number(num);
    }
    auto c = color_straight(col, depth + 1);
    if (!c) return std::nullopt;
    return Operand{*c, pct};
  };
  auto a = operand(rest.substr(0, cut));
  if (!a) return std::nullopt;
  auto b = operand(rest.substr(cut + 1));
  if (!b) return std::nullopt;
  float t = a->pct ? *a->pct / 100.0f : b->pct ? 1.0f - *b->pct / 100.0f : 0.5f;
  if (!(t == t)) t = 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  auto mix = [t](std::uint8_t x, std::uint8_t y) {
    return channel(static_cast<float>(x) * t + static_cast<float>(y) * (1.0f - t));
  };
  return Rgba{mix(a->c.r, b->c.r), mix(a->c.g, b->c.g), mix(a->c.b, b->c.b), mix(a->c.a, b->c.a)};
}

// rgb(…) and rgba(…), commas or spaces, optional "/ alpha".
std::optional<Rgba> rgb_function(std::string_view after_prefix) {
  std::string_view s = trim_white_space(after_prefix);
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return std::nullopt;
  std::string_view inner = s.substr(1, s.size() - 2);
  std::optional<std::string_view> slash_alpha;
  if (std::size_t sl = inner.find('/'); sl != std::string_view::npos) {
    slash_alpha = trim_white_space(inner.substr(sl + 1));
    inner = inner.substr(0, sl);
  }
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || inner[i] == ',' || inner[i] == ' ') {
      std::string_view p = trim_white_space(inner.substr(from, i - from));
      if (!p.empty()) pieces.push_back(p);
      from = i + 1;
    }
  }
  if (pieces.size() < 3) return std::nullopt;
  std::uint8_t ch[3];
  for (int i = 0; i < 3; ++i) {
    std::string_view p = pieces[i];
    bool pct = ends_with(p, "%");
    auto v = number(pct ? p.substr(0, p.size() - 1) : p);
    if (!v) return std::nullopt;
    ch[i] = channel(pct ? *v * 2.55f : *v);
  }
  std::uint8_t a = 255;
  std::optional<std::string_view> alpha = slash_alpha;
  if (!alpha && pieces.size() > 3) alpha = pieces[3];
  if (alpha) {
    bool pct = ends_with(*alpha, "%");
    auto v = number(pct ? alpha->substr(0, alpha->size() - 1) : *alpha);
    if (v) a = channel((pct ? *v / 100.0f : *v) * 255.0f);
  }
  return Rgba{ch[0], ch[1], ch[2], a};
}

std::optional<Rgba> color_straight(std::string_view text, int depth) {
  // Nested color-mix() is legal CSS; a bound keeps hostile nesting from exhausting the stack.
  if (depth > 64) return std::nullopt;
  std::string_view t = trim_white_space(text);
  if (t.empty()) return std::nullopt;
  if (t.front() == '#') return hex_straight(t.substr(1));
  std::string l = textutil::lower_ascii(t);
  if (starts_with(l, "color-mix(")) return color_mix(l, depth);
  if (starts_with(l, "rgba")) return rgb_function(std::string_view(l).substr(4));
  if (starts_with(l, "rgb")) return rgb_function(std::string_view(l).substr(3));
  if (l == "white") return Rgba{255, 255, 255, 255};
  if (l == "black") return Rgba{0, 0, 0, 255};
  if (l == "transparent") return Rgba{0, 0, 0, 0};
  return std::nullopt;
}

// ---- stylesheet scan ----

std::string strip_comments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t a = s.find("/*", pos);
    if (a == std::string_view::npos) {
      out.append(s.substr(pos));
      break;
    }
    out.append(s.substr(pos, a - pos));
    // Searching from the opening itself makes "/*/" a whole comment.
    std::size_t b = s.find("*/", a + 1);
    if (b == std::string_view::npos) break;
    pos = b + 2;
  }
  return out;
}

// The theme a selector part names: [data-theme="X"] or html[data-theme="X"].
std::optional<std::string_view> designated(std::string_view part) {
  if (starts_with(part, "html")) part.remove_prefix(4);
  constexpr std::string_view open = "[data-theme=\"";
  if (!starts_with(part, open) || !ends_with(part, "\"]")) return std::nullopt;
  if (part.size() < open.size() + 2) return std::nullopt;
  std::string_view id = part.substr(open.size(), part.size() - open.size() - 2);
  if (id.empty() || id.find(' ') != std::string_view::npos) return std::nullopt;
  return id;
}

using Vars = std::map<std::string, std::string>;

// The theme rules of a stylesheet, over its text without comments. Each declaration is held
// once however many themes its rule names, so a selector list of a thousand themes costs a
// thousand indices rather than a thousand copies of its body.
struct Decl {
  std::string_view name, value;
};
struct Rule {
  std::size_t from, to;  // its declarations, decls[from, to)
  long cost;             // their bytes, what folding them into a theme costs
};
struct Sheet {
  std::vector<Decl> decls;
  std::vector<Rule> rules;
  std::map<std::string, std::vector<std::size_t>, std::less<>> themes;  // id → its rules in order
};

void take_rule(std::string_view selector, std::string_view body, Sheet& out) {
  std::vector<std::string_view> themes;
  for (std::string_view part : textutil::split(selector, ',')) {
    if (auto id = designated(trim_white_space(part))) themes.push_back(*id);
  }
  if (themes.empty()) return;
  Rule rule{out.decls.size(), out.decls.size(), 0};
  for (std::string_view piece : textutil::split(body, ';')) {
    std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim_white_space(piece.substr(0, colon));
    std::string_view value = trim_white_space(piece.substr(colon + 1));
    if (name.size() < 2 || !starts_with(name, "--") || value.empty() ||
        value.find('{') != std::string_view::npos)
      continue;
    out.decls.push_back({name, value});
    rule.cost += static_cast<long>(name.size() + value.size() + 1);
  }
  rule.to = out.decls.size();
  out.rules.push_back(rule);
  for (std::string_view id : themes) {
    auto it = out.themes.find(id);
    if (it == out.themes.end()) it = out.themes.emplace(std::string(id), std::vector<std::size_t>()).first;
    it->second.push_back(out.rules.size() - 1);
  }
}

// The views in the result point into `clean`, which must outlive it.
Sheet scan_stylesheet(std::string_view clean) {
  Sheet out;
  std::string_view s = clean;
  std::size_t sel = 0, i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '}') {
      sel = ++i;
      continue;
    }
    if (c != '{') {
      ++i;
      continue;
    }
    std::string_view selector = trim_white_space(s.substr(sel, i - sel));
    std::size_t j = i + 1;
    if (starts_with(selector, "@")) {
      for (int depth = 1; j < s.size() && depth > 0; ++j) {
        if (s[j] == '{') ++depth;
        else if (s[j] == '}') --depth;
      }
    } else {
      std::size_t close = s.find('}', j);
      std::size_t end = close == std::string_view::npos ? s.size() : close;
      take_rule(selector, s.substr(j, end - j), out);
      j = close == std::string_view::npos ? s.size() : close + 1;
    }
    i = sel = j;
  }
  return out;
}

struct MenuOption {
  std::string id, name;
};

std::vector<MenuOption> scan_menu(std::string_view html) {
  std::vector<MenuOption> out;
  std::set<std::string, std::less<>> ids;
  constexpr std::string_view marker = "class=\"theme-option";
  constexpr std::string_view end_button = "</button>";
  constexpr std::string_view attr = "data-theme=\"";
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = html.find(marker, pos);
    if (at == std::string_view::npos) break;
    std::size_t end = html.find(end_button, at);
    std::string_view seg = html.substr(at, end == std::string_view::npos ? std::string_view::npos
                                                                          : end - at);
    pos = end == std::string_view::npos ? html.size() : end;
    std::size_t a = seg.find(attr);
    if (a == std::string_view::npos) continue;
    std::size_t q = seg.find('"', a + attr.size());
    if (q == std::string_view::npos) continue;
    std::string_view id = trim_white_space(seg.substr(a + attr.size(), q - a - attr.size()));
    if (id.empty() || id == "custom" || ids.contains(id)) continue;
    std::size_t sp = seg.find("<span>");
    if (sp == std::string_view::npos) continue;
    std::size_t sp_end = seg.find("</span>", sp + 6);
    if (sp_end == std::string_view::npos) continue;
    std::string_view name = trim_white_space(seg.substr(sp + 6, sp_end - sp - 6));
    if (name.empty()) continue;
    ids.emplace(id);
    out.push_back({std::string(id), std::string(name)});
  }
  return out;
}

std::string derived_name(std::string_view id) {
  std::string_view rest = id;
  while (starts_with(rest, "theme-")) rest.remove_prefix(6);
  while (starts_with(rest, "spt-")) rest.remove_prefix(4);
  if (rest.empty()) return std::string(id);
  std::string s(rest);
  std::replace(s.begin(), s.end(), '-', ' ');
  std::replace(s.begin(), s.end(), '_', ' ');
  std::size_t first = 1;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c >= 0xf0) first = 4;
  else if (c >= 0xe0) first = 3;
  else if (c >= 0xc0) first = 2;
  first = std::min(first, s.size());
  return textutil::upper(std::string_view(s).substr(0, first)) + s.substr(first);
}

// Resolution is recursive and a hostile stylesheet can make it grow exponentially; past this
// much work the value is given up (and then dropped like an unresolvable one).
constexpr long kResolveBudget = 1L << 20;

// `find` gives the value of a variable by name, or nothing.
template <class Find>
bool resolve_into(std::string_view value, const Find& find, int depth, long& budget,
                  std::string& out) {
  if (--budget < 0) return false;
  if (depth > 8 || value.find("var(") == std::string_view::npos) {
    budget -= static_cast<long>(value.size());
    out.append(value);
    return budget >= 0;
  }
  std::size_t pos = 0;
  for (;;) {
    std::size_t a = value.find("var(", pos);
    if (a == std::string_view::npos) {
      out.append(value.substr(pos));
      break;
    }
    out.append(value.substr(pos, a - pos));
    std::size_t close = value.find(')', a + 4);
    if (close == std::string_view::npos) {
      out.append(value.substr(a));
      break;
    }
    std::string_view inner = value.substr(a + 4, close - a - 4);
    std::size_t comma = inner.find(',');
    if (std::optional<std::string_view> found = find(trim_white_space(inner.substr(0, comma)))) {
      if (!resolve_into(*found, find, depth + 1, budget, out)) return false;
    } else if (comma != std::string_view::npos) {
      if (!resolve_into(trim_white_space(inner.substr(comma + 1)), find, depth + 1, budget, out))
        return false;
    }
    pos = close + 1;
  }
  budget -= static_cast<long>(value.size());
  return budget >= 0;
}

// ---- the bound on one reading ----

// The bytes a text takes in themes.json as a JSON string, quotes and escapes included; each
// byte of a text that is not UTF-8 is counted as the replacement character it is written as.
long json_text_size(std::string_view s) {
  long n = static_cast<long>(s.size()) + 2;
  bool high = false;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') n += 1;
    else if (c < 0x20) n += c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' ? 1 : 5;
    else if (c >= 0x80) high = true;
  }
  if (high && !textutil::valid_utf8(s))
    for (unsigned char c : s) n += c >= 0x80 ? 2 : 0;
  return n;
}

// {"id":…,"name":…,"vars":{…},"term":false,"listed":false} and the comma after it.
long theme_frame_size(std::string_view id, std::string_view name) {
  return json_text_size(id) + json_text_size(name) + 54;
}

// "--":"x", the smallest variable there is.
constexpr long kSmallestVariable = 9;

// What one reading of a stylesheet may produce and spend. var() substitution can grow
// exponentially and a selector list or the dark base multiplies declarations by the number of
// themes, so both are bounded over the whole reading rather than per value: the output, counted
// as the bytes themes.json will take, to a small multiple of the sheet's length and never past
// the cache's bound; the work of folding, copying and substituting to the sheet's length plus
// twice the output. What passes either is dropped like an unresolvable value.
struct Budget {
  long output;
  long work;

  explicit Budget(std::size_t sheet_length) {
    const std::size_t bound = std::min(site::kMaxCacheBytes, site::kCachePerSheetByte * sheet_length);
    output = static_cast<long>(bound) - 2;  // the array's brackets
    work = static_cast<long>(sheet_length + 2 * bound);
  }
};

using Own = std::map<std::string_view, std::string_view>;

// A theme's declarations over its rules in sheet order, the later winning; false, and nothing
// folded, when the budget cannot pay for them.
bool fold(const Sheet& sheet, const std::vector<std::size_t>& rules, Budget& budget, Own& out) {
  long cost = 0;
  for (std::size_t r : rules) cost += sheet.rules[r].cost;
  if (cost > budget.work) return false;
  budget.work -= cost;
  for (std::size_t r : rules)
    for (std::size_t d = sheet.rules[r].from; d < sheet.rules[r].to; ++d)
      out.insert_or_assign(sheet.decls[d].name, sheet.decls[d].value);
  return true;
}

// One theme's variables: the base under its own declarations, each resolved over both (its own
// first), dropping what stays unresolved and what the budget cannot hold. The base is read in
// place for every theme, never copied into it.
void build_vars(const Own& own, const Own& base, Budget& budget, Vars& out) {
  auto find = [&](std::string_view name) -> std::optional<std::string_view> {
    if (auto it = own.find(name); it != own.end()) return it->second;
    if (auto it = base.find(name); it != base.end()) return it->second;
    return std::nullopt;
  };
  auto a = own.begin();
  auto b = base.begin();
  while (a != own.end() || b != base.end()) {
    if (budget.work <= 0 || budget.output < kSmallestVariable) return;
    std::string_view name, value;
    if (b == base.end() || (a != own.end() && a->first <= b->first)) {
      if (b != base.end() && b->first == a->first) ++b;
      name = a->first;
      value = a->second;
      ++a;
    } else {
      name = b->first;
      value = b->second;
      ++b;
    }
    budget.work -= static_cast<long>(name.size() + value.size());
    std::string r;
    if (value.find("var(") == std::string_view::npos) {
      r = value;
    } else {
      const long given = std::min(kResolveBudget, budget.work);
      long left = given;
      const bool ok = resolve_into(value, find, 0, left, r);
      budget.work -= given - left;
      if (!ok || r.find("var(") != std::string::npos) continue;
    }
    if (r.empty()) continue;
    const long cost = json_text_size(name) + json_text_size(r) + 2;
    if (cost > budget.output) continue;
    budget.output -= cost;
    out.emplace_hint(out.end(), std::string(name), std::move(r));
  }
}

}  // namespace

std::optional<om::Color> parse_hex(std::string_view text) {
  auto c = hex_straight(text);
  if (!c) return std::nullopt;
  return to_color(*c);
}

namespace site {

std::optional<om::Color> color(std::string_view text) {
  auto c = color_straight(text, 0);
  if (!c) return std::nullopt;
  return to_color(*c);
}

std::optional<std::pair<om::Color, om::Color>> gradient(std::string_view text) {
  std::size_t open = text.find('(');
  if (open == std::string_view::npos || !ends_with(text, ")") || open + 1 >= text.size())
    return std::nullopt;
  std::string_view inner = text.substr(open + 1, text.size() - open - 2);
  std::vector<om::Color> found;
  for (std::string_view piece : textutil::split(inner, ',')) {
    std::string_view p = trim_white_space(piece);
    if (p.empty()) continue;
    auto c = color(p);
    if (!c) {
      std::size_t sp = p.find_first_of(" \t\n\r\f\v");
      if (sp != std::string_view::npos) c = color(p.substr(0, sp));
    }
    if (c) found.push_back(*c);
    if (found.size() == 2) return std::make_pair(found[0], found[1]);
  }
  return std::nullopt;
}

std::string resolve(std::string_view value, const Vars& vars, int depth) {
  long budget = kResolveBudget;
  std::string out;
  auto find = [&vars](std::string_view name) -> std::optional<std::string_view> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  if (!resolve_into(value, find, depth, budget, out)) return std::string(value);
  return out;
}

std::vector<ThemeDef> parse(std::string_view css, std::string_view html) {
  const std::string clean = strip_comments(css);
  const Sheet sheet = scan_stylesheet(clean);
  std::vector<ThemeDef> out;
  if (sheet.themes.empty()) return out;
  Budget budget(css.size());
  // The list first, each theme's frame taken from the budget before any variable: past the
  // bound themes lose variables, and only a sheet of more themes than the bound holds loses
  // themes.
  std::vector<const std::vector<std::size_t>*> rules_of;
  auto add = [&](const std::string& id, std::string name, bool listed, const std::vector<std::size_t>& rules) {
    const long frame = theme_frame_size(id, name);
    if (frame > budget.output) return;
    budget.output -= frame;
    out.push_back({id, std::move(name), {}, false, listed});
    rules_of.push_back(&rules);
  };
  std::set<std::string, std::less<>> menu;
  for (auto& opt : scan_menu(html)) {
    auto it = sheet.themes.find(opt.id);
    if (it == sheet.themes.end()) continue;
    menu.insert(opt.id);
    add(opt.id, opt.name, true, it->second);
  }
  for (auto& [id, rules] : sheet.themes) {
    if (!menu.contains(id)) add(id, derived_name(id), false, rules);
  }
  Own base;
  auto dark = sheet.themes.find("dark");
  const bool has_dark = dark != sheet.themes.end();
  if (has_dark) fold(sheet, dark->second, budget, base);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (has_dark && rules_of[i] == &dark->second) {
      build_vars(base, base, budget, out[i].vars);
      continue;
    }
    Own own;
    if (fold(sheet, *rules_of[i], budget, own)) build_vars(own, base, budget, out[i].vars);
  }
  return out;
}

std::optional<ThemeDef> def_from_vars(std::string_view id, const nlohmann::json& value) {
  const nlohmann::json* source = &value;
  if (value.is_object()) {
    if (auto it = value.find("vars"); it != value.end()) source = &*it;
  }
  if (!source->is_object()) return std::nullopt;
  ThemeDef def;
  def.id = std::string(id);
  // nlohmann::json keeps object keys in bytewise order, the order the later key wins in.
  for (auto it = source->begin(); it != source->end(); ++it) {
    if (!it->is_string()) continue;
    const std::string& v = it->get_ref<const std::string&>();
    if (trim_white_space(v).empty()) continue;
    const std::string& key = it.key();
    std::string name = key.size() >= 2 && starts_with(key, "--") ? key : "--" + key;
    def.vars[name] = v;
  }
  if (def.vars.empty()) return std::nullopt;
  auto l1 = def.vars.find("--liked1"), l2 = def.vars.find("--liked2");
  if (l1 != def.vars.end() && l2 != def.vars.end())
    def.vars["--liked-gradient"] =
        applog::fill("linear-gradient(135deg, {}, {})", {l1->second, l2->second});
  if (value.is_object()) {
    if (auto t = value.find("term"); t != value.end() && t->is_boolean()) def.term = t->get<bool>();
  }
  return def;
}

// ---- themes.json ----

std::string cache_path() { return platform::join(platform::config_dir(), "themes.json"); }

std::string encode_cache(const std::vector<ThemeDef>& themes) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const ThemeDef& d : themes) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["id"] = d.id;
    o["name"] = d.name;
    nlohmann::ordered_json vars = nlohmann::ordered_json::object();
    // Names come once each, in order, from the map.
    for (auto& [k, v] : d.vars) strictjson::append_member(vars, k, v);
    o["vars"] = std::move(vars);
    o["term"] = d.term;
    o["listed"] = d.listed;
    arr.push_back(std::move(o));
  }
  return strictjson::dump_compact(arr);
}

std::optional<std::vector<ThemeDef>> decode_cache(std::string_view text, std::string* why) {
  auto fail = [why](std::string msg) -> std::optional<std::vector<ThemeDef>> {
    if (why) *why = std::move(msg);
    return std::nullopt;
  };
  auto doc = strictjson::parse(text);
  if (!doc) return fail("JSON invalide");
  if (!doc->is_array()) return fail("un tableau est attendu");
  std::vector<ThemeDef> out;
  for (std::size_t i = 0; i < doc->size(); ++i) {
    const auto& el = (*doc)[i];
    std::string at = applog::fill("thème {}", {std::to_string(i)});
    if (!el.is_object()) return fail(at + " : un objet est attendu");
    ThemeDef d;
    bool has_id = false, has_name = false, has_vars = false;
    for (auto it = el.begin(); it != el.end(); ++it) {
      const std::string& k = it.key();
      if (k == "id" || k == "name") {
        if (!it->is_string()) return fail(at + " : « " + k + " » doit être un texte");
        (k == "id" ? d.id : d.name) = it->get<std::string>();
        (k == "id" ? has_id : has_name) = true;
      } else if (k == "vars") {
        if (!it->is_object()) return fail(at + " : « vars » doit être un objet");
        for (auto v = it->begin(); v != it->end(); ++v) {
          if (!v->is_string()) return fail(at + " : la variable « " + v.key() + " » doit être un texte");
          // The file holds them in order: each goes at the end in constant time.
          d.vars.emplace_hint(d.vars.end(), v.key(), v->get<std::string>());
        }
        has_vars = true;
      } else if (k == "term" || k == "listed") {
        if (!it->is_boolean()) return fail(at + " : « " + k + " » doit être un booléen");
        (k == "term" ? d.term : d.listed) = it->get<bool>();
      }
    }
    if (!has_id) return fail(at + " : « id » manquant");
    if (!has_name) return fail(at + " : « name » manquant");
    if (!has_vars) return fail(at + " : « vars » manquant");
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<ThemeDef> load_cache() {
  std::string path = cache_path();
  auto damaged = [&path](const std::string& why) {
    applog::warn(kLog, applog::fill("Cache des thèmes illisible ({}): {}", {path, why}));
    return std::vector<ThemeDef>();
  };
  // Read on the UI thread before the first frame: a file larger than any reading of a sheet
  // writes is not read at all. One that grows past it while read is refused by the reader's cap.
  std::error_code ec;
  if (auto size = std::filesystem::file_size(path, ec); !ec && size > kMaxCacheBytes)
    return damaged(applog::fill("plus de {} octets", {std::to_string(kMaxCacheBytes)}));
  auto text = stored::read(path, kMaxCacheBytes).bytes;
  if (!text) return {};
  std::string why;
  auto list = decode_cache(*text, &why);
  if (!list) return damaged(why);
  return std::move(*list);
}

void save_cache(const std::vector<ThemeDef>& themes) {
  std::string text = encode_cache(themes);
  // Written aside and renamed like every stored file: a cut write never costs the list.
  if (!platform::write_atomic(cache_path(), text))
    applog::warn(kLog, applog::fill("Cache des thèmes non écrit : {}", {stored::reason(errno)}));
}

}  // namespace site
}  // namespace theme
