/*
 * Turns loosely typed JSON replies into display records, and formats dates, ages and Base64 text,
 * keeping no state between calls. The parsers check the type of a member before reading it, so a
 * missing or mistyped one becomes an empty or default field and not an error. parse_about also
 * decides, from the attempt number and the time passed in, whether to ask again later. today and
 * relative_time both get their dates from date_of. fold_accents lower-cases first and strips
 * accents second, since its fold table lists lower-case letters alone.
 */
#include "service/library.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "base/saturate.hpp"
#include "base/applog.hpp"

namespace library {
namespace {

using Json = nlohmann::json;

// Returns a pointer into `obj`, valid only while that value lives unchanged. Null stands for a
// missing key, a value that is not a text, or an `obj` that is not an object.
const std::string* str_at(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}
std::string str_or_empty(const Json& obj, const char* key) {
  const std::string* s = str_at(obj, key);
  return s ? *s : std::string();
}
// Only the JSON boolean true counts: 1 and "true" give false.
bool is_true(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// The year of a date text: its first four characters when they are four ASCII digits.
std::string year_of(const Json& obj, const char* key) {
  const std::string* s = str_at(obj, key);
  if (!s || s->size() < 4) return {};
  // The size check above keeps these four reads in range. The cast is needed because isdigit is
  // undefined for negative char values, which UTF-8 bytes can be.
  for (int i = 0; i < 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>((*s)[i]))) return {};
  return s->substr(0, 4);
}

// The declared size must equal the number of rows: extra rows fail to compile, and missing ones
// would leave null codes for country_name to compare against.
constexpr std::array<std::pair<const char*, const char*>, 49> kCountries = {{
    {"FR", "France"},         {"BE", "Belgique"},       {"CH", "Suisse"},
    {"CA", "Canada"},         {"US", "États-Unis"},     {"GB", "Royaume-Uni"},
    {"IE", "Irlande"},        {"DE", "Allemagne"},      {"AT", "Autriche"},
    {"NL", "Pays-Bas"},       {"LU", "Luxembourg"},     {"ES", "Espagne"},
    {"PT", "Portugal"},       {"IT", "Italie"},         {"GR", "Grèce"},
    {"SE", "Suède"},          {"NO", "Norvège"},        {"DK", "Danemark"},
    {"FI", "Finlande"},       {"IS", "Islande"},        {"PL", "Pologne"},
    {"CZ", "Tchéquie"},       {"RO", "Roumanie"},       {"HU", "Hongrie"},
    {"UA", "Ukraine"},        {"RU", "Russie"},         {"TR", "Turquie"},
    {"IL", "Israël"},         {"MA", "Maroc"},          {"DZ", "Algérie"},
    {"TN", "Tunisie"},        {"SN", "Sénégal"},        {"CI", "Côte d'Ivoire"},
    {"CD", "Congo-Kinshasa"}, {"NG", "Nigeria"},        {"ZA", "Afrique du Sud"},
    {"AU", "Australie"},      {"NZ", "Nouvelle-Zélande"}, {"JP", "Japon"},
    {"KR", "Corée du Sud"},   {"CN", "Chine"},          {"IN", "Inde"},
    {"BR", "Brésil"},         {"AR", "Argentine"},      {"MX", "Mexique"},
    {"CO", "Colombie"},       {"PR", "Porto Rico"},     {"CU", "Cuba"},
    {"JM", "Jamaïque"},
}};

// The match is exact and case-sensitive: "FR" gives "France", while "fr" or an unlisted code comes
// back as it was.
std::string country_name(const std::string& code) {
  if (code.size() != 2) return code;
  for (const auto& [c, name] : kCountries)
    if (code == c) return name;
  return code;
}

constexpr std::array<const char*, 12> kMonths = {"janv.", "févr.", "mars", "avr.",
                                                 "mai",   "juin",  "juil.", "août",
                                                 "sept.", "oct.",  "nov.", "déc."};

// True at or past the end, or where the byte is not a UTF-8 continuation byte (10xxxxxx), so a cut
// there splits no character.
bool boundary(std::string_view s, std::size_t pos) {
  return pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xc0) != 0x80;
}

// An unsigned decimal number, an optional leading "+" allowed.
std::optional<unsigned> read_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // The sum has no overflow check. date_label passes two characters, so the value stays at or
    // below 99; a caller with longer texts would need one.
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

// Takes the month from bytes 5-6 and the day from bytes 8-9, so "2024-03-05T10:00" gives "5 mars".
// The year and the separators are not looked at.
std::string date_label(const Json& entry) {
  const std::string* s = str_at(entry, "date");
  if (!s || s->size() < 10) return {};
  for (std::size_t p : {5, 7, 8, 10})
    if (!boundary(*s, p)) return {};
  auto month = read_unsigned(std::string_view(*s).substr(5, 2));
  auto day = read_unsigned(std::string_view(*s).substr(8, 2));
  if (!month || !day || *month < 1 || *month > 12) return {};
  return std::to_string(*day) + " " + kMonths[*month - 1];
}

// Expects a character already in lower case. What is not listed, such as "œ", passes unchanged.
char32_t fold(char32_t c) {
  switch (c) {
    case 0xe0: case 0xe1: case 0xe2: case 0xe3: case 0xe4: case 0xe5: case 0x101:
      return 'a';
    case 0xe7: case 0x107: case 0x10d:
      return 'c';
    case 0xe8: case 0xe9: case 0xea: case 0xeb: case 0x113: case 0x119: case 0x11b:
      return 'e';
    case 0xec: case 0xed: case 0xee: case 0xef: case 0x12b:
      return 'i';
    case 0xf1: case 0x144: case 0x148:
      return 'n';
    case 0xf2: case 0xf3: case 0xf4: case 0xf5: case 0xf6: case 0x14d:
      return 'o';
    case 0xf9: case 0xfa: case 0xfb: case 0xfc: case 0x16b: case 0x16f:
      return 'u';
    case 0xfd: case 0xff:
      return 'y';
    case 0x161:
      return 's';
    case 0x17e:
      return 'z';
    default:
      return c;
  }
}

void append_utf8(std::string& out, char32_t c) {
  char buf[4];
  std::int32_t n = 0;
  UBool err = false;
  // Four bytes hold the longest UTF-8 sequence. A value that is no valid code point, such as a
  // lone surrogate, sets `err` and adds nothing.
  U8_APPEND(buf, n, 4, static_cast<UChar32>(c), err);
  if (!err) out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

ArtistAbout parse_about(const Json& reply, std::uint32_t attempt,
                        std::chrono::steady_clock::time_point now) {
  ArtistAbout a;
  a.loaded = true;
  a.requested = true;
  a.attempt = attempt;
  if (!reply.is_object()) return a;
  if (is_true(reply, "pending")) {
    // Attempts up to 8 ask for another request five seconds from `now`. From attempt 9 on, the
    // record comes back loaded but neither pending nor with a retry time, which ends the polling.
    if (attempt <= 8) {
      a.pending = true;
      a.retry_at = now + std::chrono::seconds(5);
    }
    return a;
  }
  if (!is_true(reply, "found")) return a;
  // The facts keep this order: type, country, years. Any non-empty type other than "Person" is
  // shown as a group.
  if (const std::string* t = str_at(reply, "type"); t && !t->empty())
    a.facts.push_back(*t == "Person" ? "Artiste solo" : "Groupe");
  if (const std::string* c = str_at(reply, "country"); c && !c->empty())
    a.facts.push_back(country_name(*c));
  const std::string begin = year_of(reply, "begin");
  const std::string end = year_of(reply, "end");
  // A begin of "1990-05" alone gives "depuis 1990"; with an end in 2001 it gives "1990 – 2001". An
  // end without a begin adds no fact.
  if (!begin.empty())
    a.facts.push_back(end.empty() ? applog::fill("depuis {}", {begin})
                                  : applog::fill("{} – {}", {begin, end}));
  if (auto g = reply.find("genres"); g != reply.end() && g->is_array())
    for (const auto& e : *g)
      if (e.is_string()) a.genres.push_back(e.get<std::string>());
  a.bio = str_or_empty(reply, "bio");
  if (const std::string* w = str_at(reply, "wikipediaUrl"); w && w->starts_with("https://"))
    a.wikipedia = *w;
  if (auto r = reply.find("releases"); r != reply.end() && r->is_array())
    for (const auto& e : *r) {
      // An item that is not an object still adds an empty release, so the list keeps the reply's
      // length and order.
      Release rel;
      if (e.is_object()) {
        rel.year = year_of(e, "date");
        rel.title = str_or_empty(e, "title");
        rel.kind = str_or_empty(e, "type");
      }
      a.releases.push_back(std::move(rel));
    }
  return a;
}

Changelog Changelog::parse(const Json& reply, std::string_view title, bool read_truncated) {
  Changelog c;
  c.title = std::string(title);
  if (!reply.is_object()) return c;
  c.head = str_or_empty(reply, "head");
  if (auto e = reply.find("entries"); e != reply.end() && e->is_array())
    for (const auto& item : *e) {
      // As with releases, a malformed item stays in the list as an empty entry.
      ChangelogEntry entry;
      if (item.is_object()) {
        entry.kind = str_or_empty(item, "kind");
        entry.area = str_or_empty(item, "area");
        entry.title = str_or_empty(item, "title");
        entry.date = date_label(item);
      }
      c.entries.push_back(std::move(entry));
    }
  c.truncated = read_truncated && is_true(reply, "truncated");
  return c;
}

void Concerts::place(Concerts& s, const std::optional<Json>& reply) {
  // Cleared before the checks, so a missing or malformed reply leaves no saved city while the
  // other fields keep their values.
  s.saved_city.reset();
  if (!reply || !reply->is_object()) return;
  std::int64_t radius = 100;
  if (auto r = reply->find("radiusKm"); r != reply->end()) {
    // The JSON library stores parsed non-negative integers as unsigned, so they are handled here.
    // A value above the signed range, like a float or a text, leaves the radius at 100.
    if (r->is_number_unsigned()) {
      auto u = r->get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        radius = static_cast<std::int64_t>(u);
    } else if (r->is_number_integer() && r->get<std::int64_t>() >= 0) {
      radius = r->get<std::int64_t>();  // a negative radius means nothing: 100
    }
  }
  s.city = str_or_empty(*reply, "city");
  s.country = str_or_empty(*reply, "country");
  s.radius_text = std::to_string(radius);
  // Set even when the city is empty: absent means no usable reply, empty means a reply without a
  // city.
  s.saved_city = s.city;
  s.radius_km = radius;
}

std::string fold_accents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < n) {
    const std::int32_t start = i;
    UChar32 c;
    // Moves `i` past the whole sequence and gives a negative value for malformed bytes, hence
    // `start` to copy them from.
    U8_NEXT(text.data(), i, n, c);
    if (c < 0) {  // not UTF-8: the bytes pass unchanged
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    // The full lower-case mapping of this one character (it may give several).
    UChar src[2];
    std::int32_t len = 0;
    U16_APPEND_UNSAFE(src, len, c);
    UChar low[8];
    UErrorCode st = U_ZERO_ERROR;
    std::int32_t m = u_strToLower(low, 8, src, len, "", &st);
    // If the mapping fails, the character is folded as it stands and not lost.
    if (U_FAILURE(st) || m > 8) {
      append_utf8(out, fold(static_cast<char32_t>(c)));
      continue;
    }
    // Folds each mapped character in turn: "É" becomes "é" and then "e".
    for (std::int32_t k = 0; k < m;) {
      UChar32 lc;
      U16_NEXT(low, k, m, lc);
      append_utf8(out, fold(static_cast<char32_t>(lc)));
    }
  }
  return out;
}

std::string date_of(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds > 0 ? unix_seconds / 86400 : 0;
  // Days since 1970-01-01 to a proleptic Gregorian date.
  days += 719468;
  // An era is 400 years, or 146097 days, counted from 0000-03-01, which the added 719468 makes day
  // 0. Years start in March here, so the leap day comes last. For 86400 seconds, day 719469 gives
  // era 4, year 1969, day-of-year 307, then 2 January 1970.
  const std::int64_t era = days / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return buf;
}

std::string today() {
  using namespace std::chrono;
  return date_of(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlpha[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Packs three bytes into 24 bits and writes them as four groups of six.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlpha[v >> 18 & 63];
    out += kAlpha[v >> 12 & 63];
    out += kAlpha[v >> 6 & 63];
    out += kAlpha[v & 63];
  }
  // One or two bytes may be left over: "M" gives "TQ==" and "Ma" gives "TWE=".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlpha[v >> 18 & 63];
    out += kAlpha[v >> 12 & 63];
    out += rest == 2 ? kAlpha[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

// Rounds halves away from zero into a signed 64-bit count, saturating; not-a-number gives 0.
std::int64_t round_count(double v) { return om::saturate_i64(std::round(v)); }

}  // namespace

std::string relative_time(std::int64_t stamp_ms, std::int64_t now_ms) {
  if (stamp_ms < 1) return {};
  // Each unit is rounded from the one before: 1410 minutes give 23.5, so 24 hours, shown as "il y
  // a 1 j". A stamp in the future gives a negative count and reads "à l'instant".
  const std::int64_t m = round_count((static_cast<double>(now_ms) - static_cast<double>(stamp_ms)) / 60000);
  if (m < 1) return "à l'instant";
  if (m <= 59) return "il y a " + std::to_string(m) + " min";
  const std::int64_t h = round_count(static_cast<double>(m) / 60);
  if (h <= 23) return "il y a " + std::to_string(h) + " h";
  const std::int64_t d = round_count(static_cast<double>(h) / 24);
  if (d <= 29) return "il y a " + std::to_string(d) + " j";
  const std::string iso = date_of(stamp_ms / 1000);  // YYYY-MM-DD
  // Searching for the first dash copes with years of more than four digits.
  const auto dash = iso.find('-');
  return iso.substr(dash + 4, 2) + "/" + iso.substr(dash + 1, 2) + "/" + iso.substr(0, dash);
}

}  // namespace library
