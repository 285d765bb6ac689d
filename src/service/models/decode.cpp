// The decoding helpers: lenient readers, the members of records read as they come, and the
// list instances every record family reads.
#include "service/models/internal.hpp"

#include <locale.h>

#include <cmath>
#include <cstdlib>

#include "base/textutil.hpp"

namespace models {

// The returned reference points into the record, or to one static null shared by every miss, so it
// must not outlive the record; a further lookup on a missing member simply yields null again.
const Json& member(const Json& record, std::string_view key) {
  static const Json kNull;
  if (!record.is_object()) return kNull;
  auto it = record.find(key);
  return it == record.end() ? kNull : *it;
}

std::string text_member(const Json& record, std::string_view key) {
  const Json& v = member(record, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// A text "true" or the number 1 counts as false, because nothing but a JSON boolean is accepted.
bool flag_member(const Json& record, std::string_view key) {
  const Json& v = member(record, key);
  return v.is_boolean() && v.get<bool>();
}

namespace {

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

}  // namespace

// A text, list or object is named by kind alone while a number is spelled out: 42 with "texte"
// expected gives "type invalide : entier 42, texte attendu".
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

// An empty text becomes none, so callers see one form of absence whether the value was "", null, a
// list or an object.
std::optional<std::string> take_opt_str(Json& v) {
  auto s = take_str(v);
  if (s && s->empty()) s.reset();
  return s;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Lenient readers.

std::optional<std::string> value_str(const Json& v) {
  // Integers are split by signedness so that a value above the int64 maximum prints in full; null,
  // lists and objects have no text form and give none.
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

// Checks the whole grammar by hand before strtod_l converts, since strtod_l alone would also take
// hexadecimal text or stop quietly at trailing characters. "-.5e3" has a sign, no digit before the
// dot, one after it and one in the exponent, so it gives -500; ".", "1e" and "0x10" give none.
// Blanks are refused too, which is why lenient_i64 trims first.
std::optional<double> float_literal(std::string_view s) {
  std::size_t i = 0;
  bool neg = false;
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
  if (n == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // The literal is well formed; strtod in the C locale rounds it to nearest (inf on overflow).
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod_l needs a terminated string, which a string_view does not promise; the copy still holds
  // the sign skipped above.
  std::string text(s);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

std::int64_t lenient_i64(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer: return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      // A value above the int64 maximum is clamped, since a plain cast would turn it negative.
      auto u = v.get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: return om::saturate_i64(v.get<double>());
    case Json::value_t::string: {
      auto d = float_literal(textutil::trim_white_space(v.get_ref<const std::string&>()));
      return d ? om::saturate_i64(*d) : 0;
    }
    default: return 0;
  }
}

// Taking the Json by value gives take_vec an object of its own to move texts and records out of,
// so a caller that passes a copy keeps its value intact.
template <class T>
std::vector<T> lenient_vec(Json v) {
  return take_vec<T>(v);
}

template <class T>
std::optional<T> lenient_item(Json v) {
  return list_item<T>(v);
}

// More forgiving than list_item for texts: numbers and booleans are turned into text, so [1, null,
// "a"] gives "1" and "a".
std::vector<std::string> value_str_list(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& item : v)
    if (auto s = value_str(item)) out.push_back(std::move(*s));
  return out;
}

// The list item types the records read, and the records read as whole-reply lists.
#define OM_LIST_TYPES(X) \
  X(Json) \
  X(std::string) \
  X(std::int64_t) \
  X(Track) \
  X(Playlist) \
  X(AlbumResult) \
  X(ArtistResult) \
  X(StatsTrack) \
  X(StatsArtist) \
  X(DislikeTrack) \
  X(DislikeArtist) \
  X(BattlePassTier) \
  X(LeaderboardRow) \
  X(ShopItem) \
  X(ShopEvent) \
  X(PendingRequest) \
  X(Podcast) \
  X(RadioCountry) \
  X(RadioStation) \
  X(SmartPlaylist) \
  X(PodcastEpisode) \
  X(Friend) \
  X(DailyMix)
// The template bodies live in this file, so other files link against these explicit instances; a
// new item type used with lenient_vec or lenient_item elsewhere must join the list above.
#define OM_LIST_INSTANCES(T)                     \
  template std::vector<T> lenient_vec<T>(Json); \
  template std::optional<T> lenient_item<T>(Json);
OM_LIST_TYPES(OM_LIST_INSTANCES)
#undef OM_LIST_INSTANCES
#undef OM_LIST_TYPES

}  // namespace models
