/*
 * Decodes the service's JSON replies into typed records, and turns some of them back into JSON,
 * display text or playable tracks. Most records list their fields in a table of keys and readers
 * that decode walks: lenient readers convert or drop bad values, while strict ones refuse them and
 * fail the whole record with a French message. decode moves values out of the JSON it is given, so
 * that JSON is used up afterwards. Nested records and lists go back through the same readers.
 * Track, Lyrics and Trophy are read by hand: they keep unknown keys, work out when lines end, or
 * sort.
 */
#include "service/models.hpp"

#include <locale.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace models {

// Returns a reference into `record`, or to one shared null when the key is missing or `record` is
// not an object. Lookups can therefore be chained without checks, but the result must not outlive
// the record.
const Json& member(const Json& record, std::string_view key) {
  static const Json kNull;
  if (!record.is_object()) return kNull;
  auto it = record.find(key);
  return it == record.end() ? kNull : *it;
}

// Unlike value_str, this converts nothing: a number or a boolean gives an empty text.
std::string text_member(const Json& record, std::string_view key) {
  const Json& v = member(record, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

bool flag_member(const Json& record, std::string_view key) {
  const Json& v = member(record, key);
  return v.is_boolean() && v.get<bool>();
}

namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// Truncates toward zero, clamping to the signed range; not-a-number gives 0.
std::int64_t clamp_double(double d) {
  if (std::isnan(d)) return 0;
  // The limits are 2^63 and -2^63 written as doubles, because the largest signed 64-bit integer
  // has no exact double. Without these tests the cast below would be undefined for values out of
  // range.
  if (d >= 9223372036854775808.0) return kI64Max;
  if (d <= -9223372036854775808.0) return kI64Min;
  return static_cast<std::int64_t>(d);
}

// Names a value for an error message. Numbers and booleans show their value, while texts, arrays
// and objects show just their kind, which keeps messages short.
std::string kind_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "entier " + v.dump();
    case Json::value_t::number_float: return "nombre " + v.dump();
    case Json::value_t::string: return "texte";
    case Json::value_t::array: return "tableau";
    case Json::value_t::object: return "objet";
    default: return "valeur";
  }
}

// Reading 42 where a text is wanted gives "type invalide : entier 42, texte attendu".
std::string type_error(const Json& v, std::string_view expected) {
  std::string s = "type invalide : " + kind_name(v) + ", ";
  s += expected;
  s += " attendu";
  return s;
}

// value_str, taking a text over instead of copying it.
std::optional<std::string> take_str(Json& v) {
  if (v.is_string()) return std::move(v.get_ref<std::string&>());
  return value_str(v);
}

// An empty text counts as absent, so callers have one case to test and not two.
std::optional<std::string> take_opt_str(Json& v) {
  auto s = take_str(v);
  if (s && s->empty()) s.reset();
  return s;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
// Met by a type with a static from_json that accepts a JSON value. This is how the readers below
// recurse into nested records.
template <class T>
concept Record = requires(Json v) { T::from_json(std::move(v)); };
// A false that depends on a template parameter: the static_assert using it fires only when a
// reader is instantiated for a type it has no branch for.
template <class>
inline constexpr bool kNever = false;

// A JSON integer within T's range; floats and texts are refused.
template <class T>
std::optional<T> strict_int(const Json& v) {
  // Unsigned must be tested first, because is_number_integer is also true for unsigned values, and
  // reading one above the signed range as signed would change it. in_range compares across signs
  // correctly, so -1 is refused for an unsigned T.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (!std::in_range<T>(u)) return std::nullopt;
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (!std::in_range<T>(i)) return std::nullopt;
    return static_cast<T>(i);
  }
  return std::nullopt;
}

// One item of a lenient list, or none to drop it.
template <class T>
std::optional<T> list_item(Json& v) {
  if constexpr (std::is_same_v<T, Json>) {
    return std::move(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // A list of texts drops numbers and booleans, though a single lenient text field would convert
    // them.
    if (!v.is_string()) return std::nullopt;
    return std::move(v.get_ref<std::string&>());
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return strict_int<std::int64_t>(v);
  } else if constexpr (Record<T>) {
    auto r = T::from_json(std::move(v));
    // The reason for the failure is lost here: the caller just leaves the item out.
    if (!r.ok()) return std::nullopt;
    return std::move(r).value();
  } else {
    static_assert(kNever<T>);
  }
}

// A value that is not an array gives an empty list. Items that cannot be read are dropped and
// later ones move up: [1, "a", 2] read as integers gives [1, 2], so positions need not match the
// reply. Readable items are moved out of the array.
template <class T>
std::vector<T> take_vec(Json& v) {
  std::vector<T> out;
  if (!v.is_array()) return out;
  auto& items = v.get_ref<Json::array_t&>();
  out.reserve(items.size());
  for (auto& item : items)
    if (auto x = list_item<T>(item)) out.push_back(std::move(*x));
  return out;
}

// Field readers. Each reads one present value into the field, taking it over; a strict reader
// explains its refusal in `why`.
struct Lenient {
  template <class T>
  static bool read(Json& v, T& out, std::string&) {
    // A lenient read cannot fail, so the reason parameter is unused and the result is true. A null
    // or a value of the wrong kind still overwrites the field, with an empty text, no value, 0 or
    // an empty list.
    if constexpr (std::is_same_v<T, std::string>) {
      auto s = take_str(v);
      out = s ? std::move(*s) : std::string();
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      out = take_opt_str(v);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      out = lenient_i64(v);
    } else if constexpr (IsVector<T>::value) {
      out = take_vec<typename T::value_type>(v);
    } else {
      static_assert(kNever<T>);
    }
    return true;
  }
};

struct Strict {
  template <class T>
  static bool read(Json& v, T& out, std::string& why) {
    if constexpr (IsOptional<T>::value) {
      // Null clears an optional field. For a plain text, number, boolean or list, null is a type
      // error.
      if (v.is_null()) {
        out.reset();
        return true;
      }
      // Reads into a temporary, so a refused value leaves the optional as it was.
      typename T::value_type x{};
      if (!read(v, x, why)) return false;
      out = std::move(x);
      return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      // bool is an integral type too, so its branch has to come before the integral one. The
      // numbers 0 and 1 are refused.
      if (!v.is_boolean()) return fail(v, "booléen", why);
      out = v.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) return fail(v, "texte", why);
      out = std::move(v.get_ref<std::string&>());
    } else if constexpr (std::is_integral_v<T>) {
      auto i = strict_int<T>(v);
      if (!i) return fail(v, std::is_signed_v<T> ? "entier" : "entier positif", why);
      out = *i;
    } else if constexpr (std::is_same_v<T, double>) {
      // Integers are accepted for a double field, so 1 and 1.0 read alike.
      if (!v.is_number()) return fail(v, "nombre", why);
      out = v.get<double>();
    } else if constexpr (std::is_same_v<T, Json>) {
      out = std::move(v);
    } else if constexpr (std::is_same_v<T, JsonObject>) {
      if (!v.is_object()) return fail(v, "objet", why);
      out = std::move(v.get_ref<JsonObject&>());
    } else if constexpr (IsVector<T>::value) {
      if (!v.is_array()) return fail(v, "tableau", why);
      auto& items = v.get_ref<Json::array_t&>();
      out.clear();
      out.reserve(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        typename T::value_type x{};
        // A strict list fails as a whole at its first bad item. The index is counted from 0 and
        // put in front of the inner reason, as in "élément 2 : type invalide : texte, entier
        // attendu".
        if (!read(items[i], x, why)) {
          why = "élément " + std::to_string(i) + " : " + why;
          return false;
        }
        out.push_back(std::move(x));
      }
    } else if constexpr (Record<T>) {
      auto r = T::from_json(std::move(v));
      if (!r.ok()) {
        // The nested record's message moves up unchanged; decode then puts the key of the outer
        // field in front, so the text reads as a path from the outside in.
        why = std::move(r.error());
        return false;
      }
      out = std::move(r).value();
    } else {
      static_assert(kNever<T>);
    }
    return true;
  }

 private:
  static bool fail(const Json& v, std::string_view expected, std::string& why) {
    why = type_error(v, expected);
    return false;
  }
};

// One field of a record: its key, an optional second name, and how to read it.
template <class R>
struct Field {
  std::string_view key;
  std::string_view alias;
  // A plain function pointer, not a std::function, so the field tables can be constexpr. It
  // returns false with the reason in the string.
  bool (*read)(R&, Json&, std::string&);
};

// Splits a pointer to member into the record type and the field type, so that a table row needs to
// name nothing but the member.
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

template <auto M, class How>
constexpr Field<typename MemberOf<decltype(M)>::Record> make_field(std::string_view key,
                                                                   std::string_view alias) {
  using R = typename MemberOf<decltype(M)>::Record;
  using T = typename MemberOf<decltype(M)>::Type;
  // The lambda captures nothing, since the member `M` is a template argument. That is what lets it
  // convert to the function pointer in Field.
  return {key, alias, [](R& r, Json& v, std::string& why) {
            return How::template read<T>(v, r.*M, why);
          }};
}
template <auto M>
constexpr auto lenient(std::string_view key, std::string_view alias = {}) {
  return make_field<M, Lenient>(key, alias);
}
template <auto M>
constexpr auto strict(std::string_view key, std::string_view alias = {}) {
  return make_field<M, Strict>(key, alias);
}

// The one record decoder. An object is read key by key (exact names, unknown keys skipped,
// two names of one field fail); an array fills the fields by position; anything else fails.
// Fields not given keep the record's defaults.
template <class R, std::size_t N>
Decoded<R> decode(Json& v, std::string_view name, const Field<R> (&fields)[N]) {
  // `seen` below holds one bit per field, hence the limit of 64.
  static_assert(N <= 64);
  R r{};
  std::string why;
  if (v.is_object()) {
    std::uint64_t seen = 0;
    for (auto& [k, val] : v.get_ref<JsonObject&>()) {
      for (std::size_t i = 0; i < N; ++i) {
        const Field<R>& f = fields[i];
        if (k != f.key && (f.alias.empty() || k != f.alias)) continue;
        // Catches a record that gives both names of a field, such as "trackCount" and "count" in
        // SmartPlaylist. Without it, the one met last would silently win.
        if (seen & (std::uint64_t{1} << i))
          return om::err("champ en double : `" + std::string(f.key) + "`");
        seen |= std::uint64_t{1} << i;
        // The message names the main key even when the value came under the alias.
        if (!f.read(r, val, why)) return om::err("`" + std::string(f.key) + "` : " + why);
        break;
      }
    }
    return r;
  }
  if (v.is_array()) {
    // Item 0 fills the first table row, item 1 the second, and so on. The order of a table is
    // therefore part of the format: moving a row or adding one in the middle changes how array
    // replies are read. A shorter array is accepted and leaves the remaining fields at their
    // defaults.
    auto& items = v.get_ref<Json::array_t&>();
    if (items.size() > N)
      return om::err("longueur invalide : " + std::to_string(items.size()) + ", struct " +
                     std::string(name) + " de " + std::to_string(N) + " éléments attendu");
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!fields[i].read(r, items[i], why))
        return om::err("`" + std::string(fields[i].key) + "` : " + why);
    return r;
  }
  // Null lands here too, so a strict field holding a record must be optional to accept null.
  return om::err(type_error(v, "struct " + std::string(name)));
}

// A signed decimal integer: optional sign, then ASCII digits, in the signed 64-bit range.
std::optional<std::int64_t> parse_int(std::string_view s) {
  // from_chars does not take a leading plus, so it is removed first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || !(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) return std::nullopt;
  std::int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end pointer must reach the end of the text, so "3a" is refused and not read as 3.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A clock text of "duration" ("3:45", "1:02:03", "90") in milliseconds.
std::optional<std::int64_t> clock_ms(std::string_view s) {
  s = textutil::trim_white_space(s);
  std::int64_t total = 0;
  for (std::size_t start = 0;;) {
    std::size_t colon = s.find(':', start);
    auto piece = parse_int(textutil::trim_white_space(
        s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start)));
    // Each piece multiplies the running total by 60 and adds itself: "1:02:03" goes 1, 62, 3723
    // and ends as 3723000 ms. An empty or non-numeric piece, as in "3:", or an overflow gives no
    // value.
    if (!piece || __builtin_mul_overflow(total, 60, &total) ||
        __builtin_add_overflow(total, *piece, &total))
      return std::nullopt;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  std::int64_t ms = 0;
  if (__builtin_mul_overflow(total, 1000, &ms)) return std::nullopt;
  return ms;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Only a JSON boolean true counts; a missing key, 1 or "true" gives false.
bool extra_true(const JsonObject& extra, const char* key) {
  auto it = extra.find(key);
  return it != extra.end() && it->second.is_boolean() && it->second.get<bool>();
}

// Keys the track record takes out of its object.
enum class TrackKey { Other, Id, Title, Artist, Album, Thumbnail, ArtistId, AlbumId, DurationMs };

// Choosing by length first leaves at most two names to compare for each key. A new key must go
// under the case of its own length, or it will never match and will end up among the extra keys.
TrackKey track_key(std::string_view k) {
  switch (k.size()) {
    case 2: return k == "id" ? TrackKey::Id : TrackKey::Other;
    case 5: return k == "title" ? TrackKey::Title : k == "album" ? TrackKey::Album : TrackKey::Other;
    case 6: return k == "artist" ? TrackKey::Artist : TrackKey::Other;
    case 7: return k == "albumId" ? TrackKey::AlbumId : TrackKey::Other;
    case 8: return k == "artistId" ? TrackKey::ArtistId : TrackKey::Other;
    case 9: return k == "thumbnail" ? TrackKey::Thumbnail : TrackKey::Other;
    case 10: return k == "durationMs" ? TrackKey::DurationMs : TrackKey::Other;
    default: return TrackKey::Other;
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

constexpr std::string_view kDot = " \u00b7 ";

// The non-empty comma-separated tags, trimmed.
std::vector<std::string> tag_list(std::string_view tags) {
  std::vector<std::string> out;
  // Blank pieces disappear: "pop, ,rock" gives "pop" and "rock".
  for (auto piece : textutil::split(tags, ',')) {
    auto t = textutil::trim_white_space(piece);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

std::string upper_codec(const std::string& codec) { return textutil::upper(codec); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lenient readers.

std::optional<std::string> value_str(const Json& v) {
  // Scalars become text, so a numeric id 42 reads as "42". Null, arrays and objects give no value,
  // which callers tell apart from an empty text.
  switch (v.type()) {
    case Json::value_t::string: return v.get_ref<const std::string&>();
    case Json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float: return v.dump();
    case Json::value_t::boolean: return std::string(v.get<bool>() ? "true" : "false");
    default: return std::nullopt;
  }
}

std::string lenient_string(const Json& v) { return value_str(v).value_or(std::string()); }

std::optional<std::string> lenient_opt_string(const Json& v) {
  auto s = value_str(v);
  if (s && s->empty()) s.reset();
  return s;
}

// Checks the grammar by hand before any conversion, because strtod alone would also take leading
// spaces, hexadecimal numbers and trailing text.
std::optional<double> float_literal(std::string_view s) {
  std::size_t i = 0;
  bool neg = false;
  // Only a minus sets `neg`. The sign matters for infinity and is ignored for "nan"; for ordinary
  // numbers strtod reads it again from the text.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::string word = textutil::lower_ascii(s.substr(i));
  if (word == "inf" || word == "infinity")
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
  auto digits = [&] {
    std::size_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++n;
    return n;
  };
  std::size_t n = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    n += digits();
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." does not.
  if (n == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent needs digits of its own, so "1e" and "1e+" are refused.
    if (digits() == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // The literal is well formed; strtod in the C locale rounds it to nearest (inf on overflow).
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod needs a terminating null, which a string_view does not promise, hence the copy.
  std::string text(s);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

std::int64_t lenient_i64(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer: return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      // Values above the signed range stop at the maximum; a plain cast would turn them negative.
      return u > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: return clamp_double(v.get<double>());
    case Json::value_t::string: {
      // Numeric texts go through a double, so " 12.7 " gives 12. A text that is not a number gives
      // 0, as do booleans and null through the default case.
      auto d = float_literal(textutil::trim_white_space(v.get_ref<const std::string&>()));
      return d ? clamp_double(*d) : 0;
    }
    default: return 0;
  }
}

// Takes its argument by value because take_vec moves the items out of it. Pass a moved value to
// avoid copying a whole reply.
template <class T>
std::vector<T> lenient_vec(Json v) {
  return take_vec<T>(v);
}

// Converts numbers and booleans to text, where lenient_vec of texts would drop them. Null, arrays
// and objects inside the list are left out.
std::vector<std::string> value_str_list(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& item : v)
    if (auto s = value_str(item)) out.push_back(std::move(*s));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Tracks.

Extra::Extra(JsonObject keys) : keys_(std::make_shared<JsonObject>(std::move(keys))) {}

// Falls back on one shared empty object, so a track without extra keys needs no allocation and can
// still be searched and looped over.
const JsonObject& Extra::get() const {
  static const JsonObject none;
  return keys_ ? *keys_ : none;
}

// Copies on write: when the keys are shared with another Extra, this one gets its own copy first,
// so the change does not show in the other. Do not hold the returned reference across a copy of
// this object, as later writes through it would reach both.
JsonObject& Extra::edit() {
  if (!keys_)
    keys_ = std::make_shared<JsonObject>();
  else if (keys_.use_count() > 1)
    keys_ = std::make_shared<JsonObject>(*keys_);
  return *keys_;
}

void to_json(Json& j, const Extra& e) { j = e.get(); }

// Fails only for a value that is not an object or for a track without any identifier. The known
// keys are read leniently, and every other key moves into `extra`, from where to_value writes it
// back.
Decoded<Track> Track::from_json(Json v) {
  if (!v.is_object()) return om::err(std::string("titre attendu"));
  Track t;
  JsonObject extra;
  std::int64_t duration_ms = 0;
  for (auto& [k, val] : v.get_ref<JsonObject&>()) {
    switch (track_key(k)) {
      case TrackKey::Id: t.id = take_str(val).value_or(std::string()); break;
      case TrackKey::Title: t.title = take_str(val).value_or(std::string()); break;
      case TrackKey::Artist: t.artist = take_str(val).value_or(std::string()); break;
      case TrackKey::Album: t.album = take_opt_str(val); break;
      case TrackKey::Thumbnail: t.thumbnail = take_opt_str(val); break;
      case TrackKey::ArtistId: t.artistId = take_opt_str(val); break;
      case TrackKey::AlbumId: t.albumId = take_opt_str(val); break;
      case TrackKey::DurationMs: duration_ms = lenient_i64(val); break;
      // Keys arrive in the order of the source object, which is of the same type, so the end is
      // the right place for each new one.
      case TrackKey::Other: extra.emplace_hint(extra.end(), k, std::move(val)); break;
    }
  }
  if (!extra.empty()) t.extra = Extra(std::move(extra));
  if (t.id.empty()) {
    // "videoId" stands in for a missing or empty id. It also stays in `extra`, so to_value writes
    // both keys.
    auto it = t.extra.find("videoId");
    if (it != t.extra.end())
      if (auto s = value_str(it->second)) t.id = std::move(*s);
    if (t.id.empty()) return om::err(std::string("titre sans identifiant"));
  }
  if (duration_ms > 0) {
    // A positive "durationMs" wins. Otherwise "duration" is tried, as a number of seconds (215.5
    // gives 215500) or as a clock text ("3:45" gives 225000).
    t.durationMs = duration_ms;
  } else if (auto it = t.extra.find("duration"); it != t.extra.end()) {
    std::optional<std::int64_t> ms;
    if (it->second.is_number())
      ms = clamp_double(it->second.get<double>() * 1000.0);
    else if (it->second.is_string())
      ms = clock_ms(it->second.get_ref<const std::string&>());
    // Zero or negative lengths leave the duration absent, so a track holds either a positive
    // length or none.
    if (ms && *ms > 0) t.durationMs = ms;
  }
  return t;
}

Json Track::to_value() const {
  Json o = Json::object();
  auto& m = o.get_ref<JsonObject&>();
  m.emplace("id", id);
  m.emplace("title", title);
  m.emplace("artist", artist);
  if (album) m.emplace("album", *album);
  if (thumbnail) m.emplace("thumbnail", *thumbnail);
  if (artistId) m.emplace("artistId", *artistId);
  if (albumId) m.emplace("albumId", *albumId);
  if (durationMs) m.emplace("durationMs", *durationMs);
  // Extra keys go in last and replace a named one on a clash. from_json puts no named key in
  // `extra`, so a clash can come only from keys added later.
  for (const auto& [k, val] : extra) m.insert_or_assign(k, val);
  return o;
}

Json tracks_to_json(const std::vector<Track>& tracks) {
  Json a = Json::array();
  auto& items = a.get_ref<Json::array_t&>();
  items.reserve(tracks.size());
  for (const auto& t : tracks) items.push_back(t.to_value());
  return a;
}

std::vector<Json> track_values(const std::vector<Track>& tracks) {
  return track_values(tracks, 0, tracks.size());
}

std::vector<Json> track_values(const std::vector<Track>& tracks, std::size_t start,
                               std::size_t count) {
  std::vector<Json> out;
  if (start >= tracks.size()) return out;
  // The count is cut to what remains before the addition, so a huge `count` cannot overflow. With
  // 10 tracks, start 8 and count 5 give the last two.
  std::size_t end = start + std::min(count, tracks.size() - start);
  out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) out.push_back(tracks[i].to_value());
  return out;
}

// Either sign is enough: PodcastEpisode::as_track sets both the "isPodcast" key and the "pod:"
// prefix, so a track keeping just its id is still recognised.
bool Track::is_podcast() const { return extra_true(extra, "isPodcast") || starts_with(id, "pod:"); }
bool Track::is_local() const { return starts_with(id, "local_") || extra_true(extra, "local"); }
bool Track::is_radio() const { return extra_true(extra, "radio") || starts_with(id, "radio:"); }

bool Track::is_youtube_id() const {
  // Tests the shape alone: eleven letters, digits, dashes or underscores. Any other id of that
  // form passes too, and art_into then builds a thumbnail address from it.
  if (id.size() != 11) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

std::optional<std::string> Track::station_uuid() const {
  // The stored key wins over the id. Failing that, the six characters of "radio:" are cut off, so
  // "radio:abc" gives "abc".
  if (auto it = extra.find("stationuuid"); it != extra.end())
    if (auto s = value_str(it->second)) return s;
  if (starts_with(id, "radio:")) return id.substr(6);
  return std::nullopt;
}

std::string duration_text(std::int64_t ms) {
  std::int64_t r = std::max<std::int64_t>(ms, 0);
  // Adds half a second to round to the nearest second, capped so that the sum cannot overflow.
  r = r > kI64Max - 500 ? kI64Max : r + 500;
  std::int64_t h = r / 3600000, m = (r / 60000) % 60, s = (r / 1000) % 60;
  char buf[64];
  // Compares the rounded value, so 3599600 ms reads "1:00:00" and not "0:00", and 59600 ms reads
  // "1:00".
  if (r < 3600000)
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(m), static_cast<long long>(s));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                  static_cast<long long>(s));
  return buf;
}

// A thumbnail wins; without one, an address is built from an id of YouTube form, with the larger
// picture for sizes above 200. When it returns false, `out` keeps its old content, so callers must
// test the result.
bool Track::art_into(std::uint32_t size, std::string& out) const {
  if (thumbnail) {
    sized_art_into(*thumbnail, size, out);
    return true;
  }
  if (!is_youtube_id()) return false;
  out.assign("https://").append(kVideoThumbHost).append("/vi/").append(id).append("/");
  out.append(size > 200 ? "hqdefault" : "mqdefault").append(".jpg");
  return true;
}

std::optional<std::string> Track::art(std::uint32_t size) const {
  std::string out;
  if (!art_into(size, out)) return std::nullopt;
  return out;
}

// A smaller form than to_value: the album, the artist and album ids and the extra keys are left
// out, and the length is also given as text.
Json Track::now_playing() const {
  Json o = Json::object();
  o["id"] = id;
  o["title"] = title;
  o["artist"] = artist;
  if (thumbnail) o["thumbnail"] = *thumbnail;
  if (durationMs) {
    o["durationMs"] = *durationMs;
    o["duration"] = duration_text(*durationMs);
  }
  return o;
}

void absolute_url_into(std::string_view url, std::string& out) {
  if (starts_with(url, "http://") || starts_with(url, "https://")) {
    out.assign(url);
  } else if (starts_with(url, "//")) {
    out.assign("https://").append(url.substr(2));
  } else {
    out.assign(platform::service_origin_view());
    if (!starts_with(url, "/")) out += '/';
    out.append(url);
  }
}

std::string absolute_url(std::string_view url) {
  std::string out;
  absolute_url_into(url, out);
  return out;
}

void sized_art_into(std::string_view url, std::uint32_t size, std::string& out) {
  // The address is made absolute first, so `out` is complete at each early return below.
  absolute_url_into(url, out);
  const bool sized_host = std::any_of(kSizedImageHosts.begin(), kSizedImageHosts.end(),
                                      [&](std::string_view h) { return out.find(h) != std::string::npos; });
  if (!sized_host) return;
  const std::size_t eq = out.rfind('=');
  // Only a last "=" followed by "s" or "w" counts as a size suffix. An ending such as "?id=5" is
  // left alone, and the length test keeps a trailing "=" from being read past.
  if (eq == std::string::npos || eq + 1 >= out.size() || (out[eq + 1] != 's' && out[eq + 1] != 'w')) return;
  char n[16];
  const int len = std::snprintf(n, sizeof n, "%u", static_cast<unsigned>(size));
  // Drops the old suffix and writes a square one: "=s60" with size 226 becomes
  // "=w226-h226-l90-rj".
  out.resize(eq);
  out.append("=w").append(n, len).append("-h").append(n, len).append("-l90-rj");
}

std::string sized_art(std::string_view url, std::uint32_t size) {
  std::string out;
  sized_art_into(url, size, out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Artists, albums and collections.

Decoded<ArtistResult> ArtistResult::from_json(Json v) {
  static constexpr Field<ArtistResult> f[] = {
      lenient<&ArtistResult::artistId>("artistId", "id"),
      lenient<&ArtistResult::name>("name"),
      lenient<&ArtistResult::thumbnail>("thumbnail"),
  };
  return decode(v, "ArtistResult", f);
}

Decoded<AlbumResult> AlbumResult::from_json(Json v) {
  static constexpr Field<AlbumResult> f[] = {
      lenient<&AlbumResult::albumId>("albumId", "id"),
      lenient<&AlbumResult::name>("name"),
      lenient<&AlbumResult::artist>("artist"),
      lenient<&AlbumResult::year>("year"),
      lenient<&AlbumResult::thumbnail>("thumbnail"),
  };
  return decode(v, "AlbumResult", f);
}

// Every field is lenient, so a song or an album that cannot be read is left out and the rest of
// the page still loads.
Decoded<ArtistPage> ArtistPage::from_json(Json v) {
  static constexpr Field<ArtistPage> f[] = {
      lenient<&ArtistPage::name>("name"),
      lenient<&ArtistPage::description>("description"),
      lenient<&ArtistPage::thumbnail>("thumbnail"),
      lenient<&ArtistPage::songs>("songs"),
      lenient<&ArtistPage::albums>("albums"),
      lenient<&ArtistPage::singles>("singles"),
      lenient<&ArtistPage::similarArtists>("similarArtists"),
  };
  return decode(v, "ArtistPage", f);
}

Decoded<AlbumPage> AlbumPage::from_json(Json v) {
  static constexpr Field<AlbumPage> f[] = {
      lenient<&AlbumPage::name>("name"),
      lenient<&AlbumPage::artist>("artist"),
      lenient<&AlbumPage::year>("year"),
      lenient<&AlbumPage::thumbnail>("thumbnail"),
      lenient<&AlbumPage::tracks>("tracks"),
  };
  return decode(v, "AlbumPage", f);
}

// A bare array is not taken as the list of tracks: decode reads arrays by position, so the list
// would have to be the first item.
Decoded<Chart> Chart::from_json(Json v) {
  static constexpr Field<Chart> f[] = {lenient<&Chart::tracks>("tracks")};
  return decode(v, "Chart", f);
}

Decoded<DailyMix> DailyMix::from_json(Json v) {
  static constexpr Field<DailyMix> f[] = {
      lenient<&DailyMix::id>("id"),
      lenient<&DailyMix::name>("name"),
      lenient<&DailyMix::description>("description"),
      lenient<&DailyMix::cover>("cover"),
      lenient<&DailyMix::tracks>("tracks"),
  };
  return decode(v, "DailyMix", f);
}

Decoded<SharedCollection> SharedCollection::from_json(Json v) {
  static constexpr Field<SharedCollection> f[] = {
      lenient<&SharedCollection::name>("name"),
      lenient<&SharedCollection::description>("description"),
      lenient<&SharedCollection::cover>("cover"),
      lenient<&SharedCollection::ownerName>("ownerName"),
      lenient<&SharedCollection::tracks>("tracks"),
  };
  return decode(v, "SharedCollection", f);
}

// ---------------------------------------------------------------------------------------------
// Lyrics.

namespace {

// A number, or a text that reads whole as a floating-point literal (no trimming).
std::optional<double> lyric_time(const JsonObject& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  if (it->second.is_number()) return it->second.get<double>();
  if (it->second.is_string()) return float_literal(it->second.get_ref<const std::string&>());
  return std::nullopt;
}

// Both times are required. A part without a text is kept with an empty one. Trailing white space
// is cut here, and LyricWord::read records it apart as space_after.
std::optional<LyricPart> lyric_part(const Json& src) {
  if (!src.is_object()) return std::nullopt;
  const auto& o = src.get_ref<const JsonObject&>();
  LyricPart p;
  if (auto it = o.find("t"); it != o.end() && it->second.is_string())
    p.text = textutil::trim_white_space_end(it->second.get_ref<const std::string&>());
  auto s = lyric_time(o, "s"), e = lyric_time(o, "e");
  if (!s || !e) return std::nullopt;
  p.start = *s;
  p.end = *e;
  return p;
}

std::optional<LyricLine> lyric_line(const Json& item) {
  if (!item.is_object() || item.empty()) return std::nullopt;
  const auto& o = item.get_ref<const JsonObject&>();
  auto time = o.find("time");
  // The time must be a JSON number here; a numeric text, which lyric_time would accept for a word,
  // makes the line fail.
  if (time == o.end() || !time->second.is_number()) return std::nullopt;
  LyricLine line;
  line.time = time->second.get<double>();
  if (auto it = o.find("text"); it != o.end()) line.text = lenient_string(it->second);
  if (auto it = o.find("words"); it != o.end() && it->second.is_array()) {
    const auto& words = it->second.get_ref<const Json::array_t&>();
    // Taken from the last item as sent, even if LyricWord::read refuses that item below. Without
    // an end it is 0, which Lyrics::from_json treats as no overlap.
    if (!words.empty() && words.back().is_object())
      line.last_word_end = lyric_time(words.back().get_ref<const JsonObject&>(), "e").value_or(0.0);
    for (const auto& w : words)
      if (auto word = LyricWord::read(w)) line.words.push_back(std::move(*word));
  }
  return line;
}

// Total order of floats (negative zero before positive zero).
std::int64_t order_key(double d) {
  // Read as integers, the bits of positive doubles already sort correctly. For negative ones the
  // lower 63 bits are flipped, so that larger magnitudes come first. This gives a consistent order
  // even for not-a-number, where a plain "<" would break the sort.
  auto k = std::bit_cast<std::int64_t>(d);
  return k ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(k >> 63) >> 1);
}

// Splits at line feeds; "\r\n" counts as one; a final line feed adds no empty line.
std::vector<std::string> text_lines(std::string_view s) {
  // "a\r\n\nb\n" gives "a", an empty line and "b".
  std::vector<std::string> out;
  while (!s.empty()) {
    std::size_t nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

// A word takes its parts from a non-empty "y" array, or is itself the single part. Parts without
// valid times are dropped, and a word left with none is refused.
std::optional<LyricWord> LyricWord::read(const Json& w) {
  LyricWord word;
  const Json::array_t* sources = nullptr;
  if (w.is_object())
    if (auto it = w.find("y"); it != w.end() && it->is_array() && !it->empty())
      sources = &it->get_ref<const Json::array_t&>();
  if (sources) {
    for (const auto& src : *sources)
      if (auto p = lyric_part(src)) word.parts.push_back(std::move(*p));
  } else if (auto p = lyric_part(w)) {
    word.parts.push_back(std::move(*p));
  }
  if (word.parts.empty()) return std::nullopt;
  if (w.is_object())
    if (auto it = w.find("t"); it != w.end() && it->is_string()) {
      // The word is followed by a space when its own text ends in white space: "lo " sets the flag
      // and "hel" does not, so the display knows which words to join.
      const auto& t = it->get_ref<const std::string&>();
      word.space_after = textutil::trim_white_space_end(t).size() != t.size();
    }
  return word;
}

// Cannot fail: a value that is not an object gives empty lyrics, and bad lines are dropped one by
// one.
Decoded<Lyrics> Lyrics::from_json(Json v) {
  Lyrics l;
  if (!v.is_object()) return l;
  const auto& o = v.get_ref<const JsonObject&>();
  auto flag = [&](const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->second.is_boolean() && it->second.get<bool>();
  };
  l.aligning = flag("aligning");
  l.anchoring = flag("anchoring");
  l.refining = flag("refining");
  if (auto it = o.find("feedback"); it != o.end()) {
    // Keeps only the sign, so 5 becomes 1 and -3 becomes -1, and the value fits the small field
    // whatever was sent. Floats and texts are ignored.
    if (auto f = strict_int<std::int64_t>(it->second)) l.feedback = static_cast<std::int8_t>((*f > 0) - (*f < 0));
  }
  if (auto it = o.find("synced"); it != o.end() && it->second.is_array()) {
    for (const auto& item : it->second)
      if (auto line = lyric_line(item)) l.synced.push_back(std::move(*line));
  }
  // The end times below and the binary search in active_lines both need ascending times. The
  // stable sort keeps lines with the same time in the order sent.
  std::stable_sort(l.synced.begin(), l.synced.end(), [](const LyricLine& a, const LyricLine& b) {
    return order_key(a.time) < order_key(b.time);
  });
  const double inf = std::numeric_limits<double>::infinity();
  std::size_t j = 0;
  for (std::size_t i = 0; i < l.synced.size(); ++i) {
    LyricLine& line = l.synced[i];
    // `j` is the first line starting at least 0.3 s after line `i`. Since times ascend it never
    // has to move back, so one pass is enough. Lines at 10.0, 10.1 and 15.0 give both of the first
    // two an end of 15.0, which shows them together.
    j = std::max(j, i + 1);
    while (j < l.synced.size() && !(l.synced[j].time - line.time >= 0.3)) ++j;
    // With no later line the end is infinite, so the last line stays active.
    double next = j < l.synced.size() ? l.synced[j].time : inf;
    // If the last word runs over 0.3 s past the next line's start, the line overlaps it, by at
    // most 10 s. With the next line at 15, a last word ending at 17 gives 17, and one ending at 40
    // gives 25.
    line.end = line.last_word_end - next > 0.3 ? std::min(line.last_word_end, next + 10.0) : next;
  }
  // The plain lyrics come as one text, split into lines, or as an array of lines. They are read
  // whether or not there are synced lines.
  if (auto it = o.find("lyrics"); it != o.end()) {
    if (it->second.is_string())
      l.lyrics = text_lines(it->second.get_ref<const std::string&>());
    else if (it->second.is_array())
      l.lyrics = value_str_list(it->second);
  }
  return l;
}

std::vector<std::size_t> Lyrics::active_lines(double position) const {
  std::vector<std::size_t> out;
  if (synced.empty()) return out;
  // `c` counts the lines that have started at or before `position`, so line c - 1 is the latest
  // one.
  auto c = static_cast<std::size_t>(
      std::upper_bound(synced.begin(), synced.end(), position,
                       [](double p, const LyricLine& line) { return p < line.time; }) -
      synced.begin());
  if (c == 0) return out;
  // Overlapping lines can still be running, so this looks back over at most eight started lines
  // and keeps up to four. The bounds keep the cost small for calls made often during playback.
  for (std::size_t k = c; k > 0 && c - k < 8 && out.size() < 4; --k)
    if (synced[k - 1].end > position) out.push_back(k - 1);
  // If none of those is still running, the latest started line is given.
  if (out.empty()) return {c - 1};
  // The walk went backwards; the result is given in ascending order.
  std::reverse(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Playlists, smart playlists, library export.

Decoded<Playlist> Playlist::from_json(Json v) {
  // The flags are strict: a value their type does not accept fails the whole playlist, and a
  // lenient list of playlists then leaves it out.
  static constexpr Field<Playlist> f[] = {
      lenient<&Playlist::id>("id"),
      lenient<&Playlist::name>("name"),
      lenient<&Playlist::description>("description"),
      lenient<&Playlist::cover>("cover"),
      lenient<&Playlist::tracks>("tracks"),
      lenient<&Playlist::viewerRole>("viewerRole"),
      lenient<&Playlist::ownerName>("ownerName"),
      strict<&Playlist::private_>("private"),
      strict<&Playlist::collaborative>("collaborative"),
      strict<&Playlist::isShared>("isShared"),
      strict<&Playlist::followed>("followed"),
      lenient<&Playlist::trackCount>("trackCount"),
  };
  return decode(v, "Playlist", f);
}

// Strict throughout, so rules of the wrong type are refused and not quietly turned into different
// rules.
Decoded<SmartRules> SmartRules::from_json(Json v) {
  static constexpr Field<SmartRules> f[] = {
      strict<&SmartRules::source>("source"),
      strict<&SmartRules::artist>("artist"),
      strict<&SmartRules::minPlays>("minPlays"),
      strict<&SmartRules::playedWithinDays>("playedWithinDays"),
      strict<&SmartRules::notPlayedForDays>("notPlayedForDays"),
      strict<&SmartRules::sort>("sort"),
      strict<&SmartRules::limit>("limit"),
  };
  return decode(v, "SmartRules", f);
}

// Rules that are not set are left out and not written as null; source, sort and limit are always
// written.
Json SmartRules::to_json() const {
  Json o = Json::object();
  o["source"] = source;
  if (artist) o["artist"] = *artist;
  if (minPlays) o["minPlays"] = *minPlays;
  if (playedWithinDays) o["playedWithinDays"] = *playedWithinDays;
  if (notPlayedForDays) o["notPlayedForDays"] = *notPlayedForDays;
  o["sort"] = sort;
  o["limit"] = limit;
  return o;
}

// Gives a line such as "Historique · ≥ 5 lectures · pas écoutés depuis 30 j". Limits of zero or
// less and a blank artist are skipped, any source other than "history" reads as liked tracks, and
// the sort and limit are not mentioned.
std::string SmartRules::describe() const {
  std::vector<std::string> parts;
  parts.emplace_back(source == "history" ? "Historique" : "Titres likés");
  if (minPlays && *minPlays > 0) parts.push_back("≥ " + std::to_string(*minPlays) + " lectures");
  if (playedWithinDays && *playedWithinDays > 0)
    parts.push_back("écoutés depuis " + std::to_string(*playedWithinDays) + " j");
  if (notPlayedForDays && *notPlayedForDays > 0)
    parts.push_back("pas écoutés depuis " + std::to_string(*notPlayedForDays) + " j");
  if (artist && !textutil::trim_white_space(*artist).empty()) parts.push_back("artiste : " + *artist);
  return join(parts, kDot);
}

// Lenient except for the rules: if these cannot be read, the whole smart playlist fails.
Decoded<SmartPlaylist> SmartPlaylist::from_json(Json v) {
  static constexpr Field<SmartPlaylist> f[] = {
      lenient<&SmartPlaylist::id>("id"),
      lenient<&SmartPlaylist::name>("name"),
      lenient<&SmartPlaylist::description>("description"),
      lenient<&SmartPlaylist::trackCount>("trackCount", "count"),
      lenient<&SmartPlaylist::createdAt>("createdAt"),
      strict<&SmartPlaylist::rules>("rules"),
      lenient<&SmartPlaylist::tracks>("tracks"),
  };
  return decode(v, "SmartPlaylist", f);
}

// Every field is strict, so a wrong type fails the reply with a message naming the key.
Decoded<LibraryExport> LibraryExport::from_json(Json v) {
  static constexpr Field<LibraryExport> f[] = {
      strict<&LibraryExport::format>("format"),
      strict<&LibraryExport::status>("status"),
      strict<&LibraryExport::total>("total"),
      strict<&LibraryExport::done>("done"),
      strict<&LibraryExport::skipped>("skipped"),
      strict<&LibraryExport::size>("size"),
      strict<&LibraryExport::error>("error"),
      strict<&LibraryExport::expiresAt>("expiresAt"),
      strict<&LibraryExport::position>("position"),
  };
  return decode(v, "LibraryExport", f);
}

// ---------------------------------------------------------------------------------------------
// Account and server settings.

Decoded<User> User::from_json(Json v) {
  static constexpr Field<User> f[] = {
      lenient<&User::id>("id"),
      lenient<&User::username>("username"),
      strict<&User::isAdmin>("isAdmin"),
      strict<&User::profile>("profile"),
      strict<&User::email>("email"),
      strict<&User::hasPassword>("hasPassword"),
      strict<&User::discord>("discord"),
      strict<&User::google>("google"),
      lenient<&User::createdAt>("createdAt"),
  };
  return decode(v, "User", f);
}

Decoded<SessionData> SessionData::from_json(Json v) {
  static constexpr Field<SessionData> f[] = {
      strict<&SessionData::track>("track"),
      strict<&SessionData::time>("time"),
      lenient<&SessionData::queue>("queue"),
      strict<&SessionData::queueIndex>("queueIndex"),
      strict<&SessionData::shuffle>("shuffle"),
      lenient<&SessionData::repeat>("repeat"),
      strict<&SessionData::volume>("volume"),
  };
  return decode(v, "SessionData", f);
}

Decoded<ServerSettings> ServerSettings::from_json(Json v) {
  using S = ServerSettings;
  // One field of the wrong type fails the whole reply. An absent key keeps the field's default,
  // and unknown keys are skipped, so new settings on the service do no harm.
  static constexpr Field<S> f[] = {
      strict<&S::session>("session"),
      strict<&S::customTheme>("customTheme"),
      strict<&S::themeVars>("themeVars"),
      strict<&S::theme>("theme"),
      strict<&S::accent>("accent"),
      strict<&S::quality>("quality"),
      strict<&S::volume>("volume"),
      strict<&S::discoverable>("discoverable"),
      strict<&S::shareLikesWithFriends>("shareLikesWithFriends"),
      strict<&S::pinnedOnly>("pinnedOnly"),
      strict<&S::autoplay>("autoplay"),
      strict<&S::crossfade>("crossfade"),
      strict<&S::crossfadeDuration>("crossfadeDuration"),
      strict<&S::eq>("eq"),
      strict<&S::normalize>("normalize"),
      strict<&S::uiStyle>("uiStyle"),
      strict<&S::glass>("glass"),
      strict<&S::glassSource>("glassSource"),
      strict<&S::glassColor>("glassColor"),
      strict<&S::glassIntensity>("glassIntensity"),
      strict<&S::showChangelog>("showChangelog"),
      strict<&S::changelogSeen>("changelogSeen"),
      strict<&S::playlistFolders>("playlistFolders"),
      strict<&S::libraryOrder>("libraryOrder"),
  };
  return decode(v, "ServerSettings", f);
}

std::optional<std::pair<std::array<float, 5>, bool>> ServerSettings::eq_gains() const {
  // No value means that no equalizer setting was sent, which differs from one with flat gains.
  if (!eq || eq->is_null()) return std::nullopt;
  std::pair<std::array<float, 5>, bool> out{{0.f, 0.f, 0.f, 0.f, 0.f}, false};
  if (eq->is_object()) {
    if (auto it = eq->find("gains"); it != eq->end() && it->is_array()) {
      // Reads at most five gains. Missing ones and those that are not numbers stay at 0: [3, "x",
      // -2] gives 3, 0, -2, 0, 0.
      for (std::size_t i = 0; i < 5 && i < it->size(); ++i)
        if ((*it)[i].is_number()) out.first[i] = static_cast<float>((*it)[i].get<double>());
    }
    if (auto it = eq->find("enabled"); it != eq->end() && it->is_boolean()) out.second = it->get<bool>();
  } else if (eq->is_array()) {
    // From an array, only its being non-empty is used, as the on state; the gains stay at 0.
    out.second = !eq->empty();
  }
  return out;
}

Decoded<SubsonicAccess> SubsonicAccess::from_json(Json v) {
  static constexpr Field<SubsonicAccess> f[] = {
      strict<&SubsonicAccess::enabled>("enabled"),
      lenient<&SubsonicAccess::serverUrl>("serverUrl"),
      lenient<&SubsonicAccess::username>("username"),
      lenient<&SubsonicAccess::password>("password"),
  };
  return decode(v, "SubsonicAccess", f);
}

// ---------------------------------------------------------------------------------------------
// Friends and profiles.

Decoded<FriendNowPlaying> FriendNowPlaying::from_json(Json v) {
  static constexpr Field<FriendNowPlaying> f[] = {
      strict<&FriendNowPlaying::track>("track"),
      lenient<&FriendNowPlaying::positionMs>("positionMs"),
      strict<&FriendNowPlaying::playing>("playing"),
  };
  return decode(v, "FriendNowPlaying", f);
}

Decoded<FriendSession> FriendSession::from_json(Json v) {
  static constexpr Field<FriendSession> f[] = {
      strict<&FriendSession::role>("role"),
      lenient<&FriendSession::hostName>("hostName"),
      lenient<&FriendSession::listenerCount>("listenerCount"),
  };
  return decode(v, "FriendSession", f);
}

Decoded<Friend> Friend::from_json(Json v) {
  static constexpr Field<Friend> f[] = {
      lenient<&Friend::id>("id"),
      lenient<&Friend::username>("username"),
      strict<&Friend::profile>("profile"),
      strict<&Friend::online>("online"),
      strict<&Friend::listening>("listening"),
      strict<&Friend::nowPlaying>("nowPlaying"),
      strict<&Friend::lastTrack>("lastTrack"),
      strict<&Friend::session>("session"),
      lenient<&Friend::sharedGuildCount>("sharedGuildCount"),
  };
  return decode(v, "Friend", f);
}

Decoded<PendingRequest> PendingRequest::from_json(Json v) {
  static constexpr Field<PendingRequest> f[] = {
      lenient<&PendingRequest::id>("id"),
      lenient<&PendingRequest::username>("username"),
      strict<&PendingRequest::profile>("profile"),
  };
  return decode(v, "PendingRequest", f);
}

Decoded<UserProfile> UserProfile::from_json(Json v) {
  static constexpr Field<UserProfile> f[] = {
      lenient<&UserProfile::id>("id"),
      lenient<&UserProfile::username>("username"),
      strict<&UserProfile::profile>("profile"),
      lenient<&UserProfile::playlists>("playlists"),
      strict<&UserProfile::isFriend>("isFriend"),
      strict<&UserProfile::friendStatus>("friendStatus"),
      lenient<&UserProfile::followers>("followers"),
      lenient<&UserProfile::following>("following"),
      strict<&UserProfile::isAdmin>("isAdmin"),
      lenient<&UserProfile::createdAt>("createdAt"),
      lenient<&UserProfile::friendsCount>("friendsCount"),
      strict<&UserProfile::discord>("discord"),
      lenient<&UserProfile::importedTracks>("importedTracks"),
  };
  return decode(v, "UserProfile", f);
}

namespace {
std::optional<std::string> profile_text(const Json& profile, const char* key) {
  // The profile is raw JSON that may hold any kind of value, so its type is checked again at each
  // lookup.
  if (!profile.is_object()) return std::nullopt;
  auto it = profile.find(key);
  if (it == profile.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
}  // namespace

// An empty colour is returned as it is, whereas UserProfile::bio turns an empty text into no
// value.
std::optional<std::string> Friend::accent() const { return profile_text(profile, "accentColor"); }
std::optional<std::string> UserProfile::accent() const { return profile_text(profile, "accentColor"); }

std::optional<std::string> UserProfile::bio() const {
  auto b = profile_text(profile, "bio");
  if (b && b->empty()) b.reset();
  return b;
}

// Expects an object with a "trophies" array and gives an empty list for anything else; there is no
// error result.
std::vector<Trophy> Trophy::list(const Json& v) {
  std::vector<Trophy> out;
  if (!v.is_object()) return out;
  auto it = v.find("trophies");
  if (it == v.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    // An item that is not an object still adds a trophy with default fields, so the count matches
    // the reply.
    Trophy t;
    if (item.is_object()) {
      auto text = [&](const char* key) {
        auto k = item.find(key);
        return k != item.end() && k->is_string() ? k->get<std::string>() : std::string();
      };
      t.name = text("name");
      t.description = text("description");
      t.icon = text("icon");
      if (auto k = item.find("unlockedAt"); k != item.end()) t.unlockedAt = lenient_i64(*k);
      if (auto p = item.find("progress"); p != item.end() && p->is_object()) {
        if (auto k = p->find("value"); k != p->end()) t.progress = lenient_i64(*k);
        if (auto k = p->find("goal"); k != p->end()) t.goal = lenient_i64(*k);
      }
    }
    out.push_back(std::move(t));
  }
  auto ratio = [](const Trophy& t) {
    // A goal of zero or less gives 0, which avoids a division by zero and puts such a trophy
    // behind those with progress.
    return t.goal > 0 ? static_cast<double>(t.progress) / static_cast<double>(t.goal) : 0.0;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Trophy& a, const Trophy& b) {
    // The latest unlocked come first. Between equal unlock times the one nearer its goal leads, so
    // 8 of 10 comes before 3 of 10. Further ties keep the reply's order.
    if (a.unlockedAt != b.unlockedAt) return a.unlockedAt > b.unlockedAt;
    return ratio(a) > ratio(b);
  });
  return out;
}

// ---------------------------------------------------------------------------------------------
// Radio and podcasts.

Decoded<RadioStation> RadioStation::from_json(Json v) {
  using S = RadioStation;
  static constexpr Field<S> f[] = {
      lenient<&S::uuid>("uuid"),       lenient<&S::name>("name"),
      lenient<&S::url>("url"),         lenient<&S::favicon>("favicon"),
      lenient<&S::tags>("tags"),       lenient<&S::country>("country"),
      lenient<&S::countryCode>("countryCode"), lenient<&S::language>("language"),
      lenient<&S::codec>("codec"),     lenient<&S::bitrate>("bitrate"),
      lenient<&S::votes>("votes"),     lenient<&S::clickCount>("clickCount"),
      lenient<&S::homepage>("homepage"),
  };
  return decode(v, "RadioStation", f);
}

// Builds a track that is_radio and station_uuid recognise, both from the extra keys and from the
// "radio:" id. "radioMeta" reads like "France · MP3 · 128 kbps", and the artist line joins the
// country and the first tag, like "France · jazz". No duration is set.
Track RadioStation::as_track() const {
  Track t;
  t.extra.emplace("radio", true);
  t.extra.emplace("stationuuid", uuid);
  std::vector<std::string> line;
  if (!country.empty()) line.push_back(country);
  if (auto c = upper_codec(codec); !c.empty()) line.push_back(std::move(c));
  if (bitrate > 0) line.push_back(std::to_string(bitrate) + " kbps");
  t.extra.emplace("radioMeta", join(line, kDot));
  std::vector<std::string> artist;
  if (!country.empty()) artist.push_back(country);
  auto tags_ = tag_list(tags);
  if (!tags_.empty()) artist.push_back(tags_.front());
  t.id = "radio:" + uuid;
  t.title = name;
  t.artist = join(artist, kDot);
  t.thumbnail = favicon;
  return t;
}

// Like "MP3 · 128 kbps · jazz, blues": at most two tags, and no country. An empty codec or a
// bitrate of 0 is skipped, so no stray separator appears.
std::string RadioStation::meta() const {
  std::vector<std::string> parts;
  if (auto c = upper_codec(codec); !c.empty()) parts.push_back(std::move(c));
  if (bitrate > 0) parts.push_back(std::to_string(bitrate) + " kbps");
  auto tags_ = tag_list(tags);
  if (tags_.size() > 2) tags_.resize(2);
  if (!tags_.empty()) parts.push_back(join(tags_, ", "));
  return join(parts, kDot);
}

Decoded<RadioCountry> RadioCountry::from_json(Json v) {
  static constexpr Field<RadioCountry> f[] = {
      lenient<&RadioCountry::name>("name"),
      lenient<&RadioCountry::code>("code"),
      lenient<&RadioCountry::stationCount>("stationCount"),
  };
  return decode(v, "RadioCountry", f);
}

std::string RadioCountry::flag() const {
  auto c = textutil::trim_white_space(code);
  auto letter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
  // Anything but two ASCII letters shows a radio symbol in place of a flag.
  if (c.size() != 2 || !letter(c[0]) || !letter(c[1])) return "\U0001F4FB";
  std::string out;
  for (char ch : c) {
    // Clearing bit 0x20 gives the upper-case letter. "F" is 70, and 70 + 127397 is U+1F1EB; two
    // such symbols in a row are displayed as a flag.
    char32_t cp = static_cast<char32_t>(ch & ~0x20) + 127397;  // regional indicator
    // Regional indicators all lie above U+FFFF, so the four-byte UTF-8 form fits each of them.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

Decoded<Podcast> Podcast::from_json(Json v) {
  static constexpr Field<Podcast> f[] = {
      lenient<&Podcast::id>("id"),
      lenient<&Podcast::title>("title"),
      lenient<&Podcast::author>("author"),
      lenient<&Podcast::artwork>("artwork"),
      lenient<&Podcast::provider>("provider"),
      lenient<&Podcast::providers>("providers"),
      strict<&Podcast::playable>("playable"),
      lenient<&Podcast::feedUrl>("feedUrl"),
      lenient<&Podcast::spotifyUrl>("spotifyUrl"),
      lenient<&Podcast::youtubePlaylistId>("youtubePlaylistId"),
  };
  return decode(v, "Podcast", f);
}

Decoded<PodcastEpisode> PodcastEpisode::from_json(Json v) {
  static constexpr Field<PodcastEpisode> f[] = {
      lenient<&PodcastEpisode::title>("title"),
      lenient<&PodcastEpisode::audioUrl>("audioUrl"),
      lenient<&PodcastEpisode::pubDate>("pubDate"),
      lenient<&PodcastEpisode::durationMs>("durationMs"),
      lenient<&PodcastEpisode::image>("image"),
      lenient<&PodcastEpisode::adSegments>("adSegments"),
      lenient<&PodcastEpisode::chaptersUrl>("chaptersUrl"),
  };
  return decode(v, "PodcastEpisode", f);
}

std::optional<Track> PodcastEpisode::as_track(const Podcast& show) const {
  // An episode without an audio address cannot be played, so it gives no track.
  if (!audioUrl || audioUrl->empty()) return std::nullopt;
  Track t;
  t.extra.emplace("isPodcast", true);
  t.extra.emplace("audioUrl", *audioUrl);
  t.extra.emplace("podcastTitle", show.title);
  if (chaptersUrl) t.extra.emplace("chaptersUrl", *chaptersUrl);
  // The audio address doubles as the identity, so the id changes if the episode's file moves.
  t.id = "pod:" + *audioUrl;
  t.title = title;
  t.artist = show.title;
  // The episode's own image comes first, then the show's artwork; both may be absent.
  t.thumbnail = image ? image : show.artwork;
  // An unknown length of 0 stays absent, as in Track::from_json.
  if (durationMs > 0) t.durationMs = durationMs;
  return t;
}

Decoded<PodcastToken> PodcastToken::from_json(Json v) {
  static constexpr Field<PodcastToken> f[] = {lenient<&PodcastToken::token>("token")};
  return decode(v, "PodcastToken", f);
}

// ---------------------------------------------------------------------------------------------
// Shop and wallet.

Decoded<ShopItem> ShopItem::from_json(Json v) {
  using S = ShopItem;
  static constexpr Field<S> f[] = {
      lenient<&S::id>("id"),
      lenient<&S::type>("type"),
      lenient<&S::name>("name"),
      lenient<&S::price>("price"),
      lenient<&S::desc>("desc"),
      strict<&S::seasonal>("seasonal"),
      strict<&S::inSeason>("inSeason"),
      strict<&S::limited>("limited"),
      lenient<&S::event>("event"),
      lenient<&S::availableUntil>("availableUntil"),
      lenient<&S::passSeason>("passSeason"),
      strict<&S::exclusive>("exclusive"),
      strict<&S::owned>("owned"),
      strict<&S::equipped>("equipped"),
      strict<&S::affordable>("affordable"),
      strict<&S::dynamic>("dynamic"),
      lenient<&S::term>("term"),
      strict<&S::vars>("vars"),
      strict<&S::grad>("grad"),
  };
  return decode(v, "ShopItem", f);
}

Decoded<ShopEvent> ShopEvent::from_json(Json v) {
  static constexpr Field<ShopEvent> f[] = {
      lenient<&ShopEvent::id>("id"),
      lenient<&ShopEvent::name>("name"),
      lenient<&ShopEvent::desc>("desc"),
      lenient<&ShopEvent::endsAt>("endsAt"),
  };
  return decode(v, "ShopEvent", f);
}

// Items and events are lenient lists, so one that cannot be read disappears from the shop without
// failing it.
Decoded<Shop> Shop::from_json(Json v) {
  static constexpr Field<Shop> f[] = {
      lenient<&Shop::balance>("balance"),
      lenient<&Shop::items>("items"),
      lenient<&Shop::events>("events"),
  };
  return decode(v, "Shop", f);
}

Decoded<Inventory> Inventory::from_json(Json v) {
  static constexpr Field<Inventory> f[] = {lenient<&Inventory::items>("items")};
  return decode(v, "Inventory", f);
}

// Keys are matched exactly, so "total_earned" keeps its underscore among the camel-case names.
Decoded<Economy> Economy::from_json(Json v) {
  static constexpr Field<Economy> f[] = {
      lenient<&Economy::balance>("balance"),
      lenient<&Economy::total_earned>("total_earned"),
      lenient<&Economy::level>("level"),
      lenient<&Economy::xp>("xp"),
      lenient<&Economy::intoLevel>("intoLevel"),
      lenient<&Economy::levelSpan>("levelSpan"),
      strict<&Economy::dailyAvailable>("dailyAvailable"),
      lenient<&Economy::dailyBonus>("dailyBonus"),
      lenient<&Economy::listenBankMs>("listenBankMs"),
      lenient<&Economy::owned>("owned"),
  };
  return decode(v, "Economy", f);
}

// ---------------------------------------------------------------------------------------------
// Battle pass and leaderboard.

Decoded<BattlePassReward> BattlePassReward::from_json(Json v) {
  static constexpr Field<BattlePassReward> f[] = {
      lenient<&BattlePassReward::id>("id"),
      lenient<&BattlePassReward::type>("type"),
      lenient<&BattlePassReward::name>("name"),
  };
  return decode(v, "BattlePassReward", f);
}

// All fields are strict, so one wrong type refuses the tier. BattlePass reads its tiers leniently
// and then leaves that tier out.
Decoded<BattlePassTier> BattlePassTier::from_json(Json v) {
  static constexpr Field<BattlePassTier> f[] = {
      strict<&BattlePassTier::level>("level"),
      strict<&BattlePassTier::reward>("reward"),
      strict<&BattlePassTier::reached>("reached"),
      strict<&BattlePassTier::claimed>("claimed"),
      strict<&BattlePassTier::claimable>("claimable"),
  };
  return decode(v, "BattlePassTier", f);
}

Decoded<BattlePass> BattlePass::from_json(Json v) {
  static constexpr Field<BattlePass> f[] = {
      lenient<&BattlePass::id>("id"),
      lenient<&BattlePass::name>("name"),
      lenient<&BattlePass::price>("price"),
      lenient<&BattlePass::startedAt>("startedAt"),
      strict<&BattlePass::owned>("owned"),
      lenient<&BattlePass::balance>("balance"),
      lenient<&BattlePass::level>("level"),
      lenient<&BattlePass::intoLevel>("intoLevel"),
      lenient<&BattlePass::levelSpan>("levelSpan"),
      lenient<&BattlePass::xp>("xp"),
      lenient<&BattlePass::tiers>("tiers"),
  };
  return decode(v, "BattlePass", f);
}

Decoded<LeaderboardRow> LeaderboardRow::from_json(Json v) {
  using R = LeaderboardRow;
  static constexpr Field<R> f[] = {
      lenient<&R::rank>("rank"),
      lenient<&R::id>("id"),
      lenient<&R::username>("username"),
      lenient<&R::level>("level"),
      lenient<&R::xp>("xp"),
      strict<&R::isSelf>("isSelf"),
      lenient<&R::avatar>("avatar"),
      lenient<&R::avatarImage>("avatarImage"),
      lenient<&R::accentColor>("accentColor"),
      lenient<&R::frame>("frame"),
      lenient<&R::badge>("badge"),
      lenient<&R::nameStyle>("nameStyle"),
  };
  return decode(v, "LeaderboardRow", f);
}

Decoded<LeaderboardMe> LeaderboardMe::from_json(Json v) {
  static constexpr Field<LeaderboardMe> f[] = {
      lenient<&LeaderboardMe::rank>("rank"),
      lenient<&LeaderboardMe::xp>("xp"),
      lenient<&LeaderboardMe::level>("level"),
  };
  return decode(v, "LeaderboardMe", f);
}

Decoded<LeaderboardSeason> LeaderboardSeason::from_json(Json v) {
  static constexpr Field<LeaderboardSeason> f[] = {
      lenient<&LeaderboardSeason::id>("id"),
      lenient<&LeaderboardSeason::name>("name"),
  };
  return decode(v, "LeaderboardSeason", f);
}

// Rows of "top" that cannot be read are dropped, while a refused season or own entry fails the
// whole leaderboard.
Decoded<Leaderboard> Leaderboard::from_json(Json v) {
  static constexpr Field<Leaderboard> f[] = {
      strict<&Leaderboard::season>("season"),
      lenient<&Leaderboard::top>("top"),
      strict<&Leaderboard::me>("me"),
      lenient<&Leaderboard::total>("total"),
  };
  return decode(v, "Leaderboard", f);
}

// ---------------------------------------------------------------------------------------------
// Dislikes.

Decoded<DislikeTrack> DislikeTrack::from_json(Json v) {
  static constexpr Field<DislikeTrack> f[] = {
      lenient<&DislikeTrack::id>("id"),
      lenient<&DislikeTrack::title>("title"),
      lenient<&DislikeTrack::artist>("artist"),
      lenient<&DislikeTrack::thumbnail>("thumbnail"),
  };
  return decode(v, "DislikeTrack", f);
}

// The entry must be an object, or an array with at most the name in it. A bare text is refused,
// and a lenient list then drops it.
Decoded<DislikeArtist> DislikeArtist::from_json(Json v) {
  static constexpr Field<DislikeArtist> f[] = {lenient<&DislikeArtist::name>("name")};
  return decode(v, "DislikeArtist", f);
}

Decoded<Dislikes> Dislikes::from_json(Json v) {
  static constexpr Field<Dislikes> f[] = {
      lenient<&Dislikes::tracks>("tracks"),
      lenient<&Dislikes::artists>("artists"),
  };
  return decode(v, "Dislikes", f);
}

// ---------------------------------------------------------------------------------------------
// Listening statistics.

Decoded<StatsTrack> StatsTrack::from_json(Json v) {
  static constexpr Field<StatsTrack> f[] = {
      lenient<&StatsTrack::id>("id"),
      lenient<&StatsTrack::title>("title"),
      lenient<&StatsTrack::artist>("artist"),
      lenient<&StatsTrack::thumbnail>("thumbnail"),
      lenient<&StatsTrack::count>("count"),
      lenient<&StatsTrack::ms>("ms"),
  };
  return decode(v, "StatsTrack", f);
}

Decoded<StatsArtist> StatsArtist::from_json(Json v) {
  static constexpr Field<StatsArtist> f[] = {
      lenient<&StatsArtist::artist>("artist"),
      lenient<&StatsArtist::thumbnail>("thumbnail"),
      lenient<&StatsArtist::count>("count"),
      lenient<&StatsArtist::ms>("ms"),
  };
  return decode(v, "StatsArtist", f);
}

Decoded<Stats> Stats::from_json(Json v) {
  static constexpr Field<Stats> f[] = {
      lenient<&Stats::range>("range"),
      lenient<&Stats::totalPlays>("totalPlays"),
      lenient<&Stats::totalMs>("totalMs"),
      lenient<&Stats::totalMinutes>("totalMinutes"),
      lenient<&Stats::uniqueTracks>("uniqueTracks"),
      lenient<&Stats::uniqueArtists>("uniqueArtists"),
      lenient<&Stats::since>("since"),
      lenient<&Stats::topTracks>("topTracks"),
      lenient<&Stats::topArtists>("topArtists"),
      lenient<&Stats::byHour>("byHour"),
      lenient<&Stats::byWeekday>("byWeekday"),
  };
  return decode(v, "Stats", f);
}

// ---------------------------------------------------------------------------------------------
// Monthly recap.

Decoded<RecapTrack> RecapTrack::from_json(Json v) {
  static constexpr Field<RecapTrack> f[] = {
      strict<&RecapTrack::id>("id"),
      strict<&RecapTrack::title>("title"),
      strict<&RecapTrack::artist>("artist"),
      strict<&RecapTrack::thumbnail>("thumbnail"),
      strict<&RecapTrack::count>("count"),
  };
  return decode(v, "RecapTrack", f);
}

// Copies only these four fields; the track has no duration, album or extra keys.
Track RecapTrack::track() const {
  Track t;
  t.id = id;
  t.title = title;
  t.artist = artist;
  t.thumbnail = thumbnail;
  return t;
}

Decoded<RecapArtist> RecapArtist::from_json(Json v) {
  static constexpr Field<RecapArtist> f[] = {
      strict<&RecapArtist::artist>("artist"),
      strict<&RecapArtist::thumbnail>("thumbnail"),
      strict<&RecapArtist::minutes>("minutes"),
  };
  return decode(v, "RecapArtist", f);
}

Decoded<RecapDiscoveries> RecapDiscoveries::from_json(Json v) {
  static constexpr Field<RecapDiscoveries> f[] = {
      strict<&RecapDiscoveries::count>("count"),
      strict<&RecapDiscoveries::top>("top"),
  };
  return decode(v, "RecapDiscoveries", f);
}

Decoded<RecapDay> RecapDay::from_json(Json v) {
  static constexpr Field<RecapDay> f[] = {
      strict<&RecapDay::day>("day"),
      strict<&RecapDay::minutes>("minutes"),
  };
  return decode(v, "RecapDay", f);
}

// Strict down to its nested records, unlike the listening statistics: one wrong type inside a
// track fails the whole recap, with a message such as "`topTracks` : élément 0 : `count` : ..."
// pointing at it. Missing keys still keep their defaults.
Decoded<MonthRecap> MonthRecap::from_json(Json v) {
  using M = MonthRecap;
  static constexpr Field<M> f[] = {
      strict<&M::year>("year"),
      strict<&M::month>("month"),
      strict<&M::monthName>("monthName"),
      strict<&M::isLatest>("isLatest"),
      strict<&M::eligible>("eligible"),
      strict<&M::totalMinutes>("totalMinutes"),
      strict<&M::totalPlays>("totalPlays"),
      strict<&M::uniqueArtists>("uniqueArtists"),
      strict<&M::changePct>("changePct"),
      strict<&M::topTracks>("topTracks"),
      strict<&M::topArtists>("topArtists"),
      strict<&M::discoveries>("discoveries"),
      strict<&M::busiestDay>("busiestDay"),
  };
  return decode(v, "MonthRecap", f);
}

// The list item types the records read, and the records read as whole-reply lists.
template std::vector<Json> lenient_vec<Json>(Json);
// lenient_vec is defined in this file, so code elsewhere can link against it only for the item
// types instantiated here. A new item type needs its own line, and a branch in list_item if it is
// not a record.
template std::vector<std::string> lenient_vec<std::string>(Json);
template std::vector<std::int64_t> lenient_vec<std::int64_t>(Json);
template std::vector<Track> lenient_vec<Track>(Json);
template std::vector<Playlist> lenient_vec<Playlist>(Json);
template std::vector<AlbumResult> lenient_vec<AlbumResult>(Json);
template std::vector<ArtistResult> lenient_vec<ArtistResult>(Json);
template std::vector<StatsTrack> lenient_vec<StatsTrack>(Json);
template std::vector<StatsArtist> lenient_vec<StatsArtist>(Json);
template std::vector<DislikeTrack> lenient_vec<DislikeTrack>(Json);
template std::vector<DislikeArtist> lenient_vec<DislikeArtist>(Json);
template std::vector<BattlePassTier> lenient_vec<BattlePassTier>(Json);
template std::vector<LeaderboardRow> lenient_vec<LeaderboardRow>(Json);
template std::vector<ShopItem> lenient_vec<ShopItem>(Json);
template std::vector<ShopEvent> lenient_vec<ShopEvent>(Json);
template std::vector<PendingRequest> lenient_vec<PendingRequest>(Json);
template std::vector<Podcast> lenient_vec<Podcast>(Json);
template std::vector<RadioCountry> lenient_vec<RadioCountry>(Json);
template std::vector<RadioStation> lenient_vec<RadioStation>(Json);
template std::vector<SmartPlaylist> lenient_vec<SmartPlaylist>(Json);
template std::vector<PodcastEpisode> lenient_vec<PodcastEpisode>(Json);
template std::vector<Friend> lenient_vec<Friend>(Json);
template std::vector<DailyMix> lenient_vec<DailyMix>(Json);

}  // namespace models
