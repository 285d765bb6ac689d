/*
 * Turns a JSON value into a C++ record by walking a constexpr table of fields. A from_json builds
 * its table with lenient or strict, which bind a member pointer to a reader branch chosen from the
 * member's type at compile time; decode then matches keys or positions and calls that reader on
 * the record. Strict and list_item call from_json again for nested records, so decoding recurses
 * along the same path. Values are moved out as they are read, so the Json handed in should be
 * treated as spent, even after a failure.
 */
#pragma once
// The one table-driven record decoder and the readers it is built of, shared by the record
// families' files.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/saturate.hpp"
#include "service/models.hpp"

namespace models {

inline constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::string_view kDot = " \u00b7 ";

std::string type_error(const Json& v, std::string_view expected);
// value_str, taking a text over instead of copying it.
std::optional<std::string> take_str(Json& v);
std::optional<std::string> take_opt_str(Json& v);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<Shared<T>> : std::true_type {};
// A type with a static from_json taking a Json counts as a record, which is how list_item and
// Strict recognise nested ones.
template <class T>
concept Record = requires(Json v) { T::from_json(std::move(v)); };
// Depends on the template argument so that the static_assert in a final else fires only when an
// unsupported type is actually used.
template <class>
inline constexpr bool kNever = false;

// A JSON integer within T's range; floats and texts are refused.
template <class T>
std::optional<T> strict_int(const Json& v) {
  // is_number_integer is also true for unsigned values, so the unsigned case comes first;
  // otherwise a number above the int64 maximum would be read as negative. With T a signed 8-bit
  // integer, 127 passes and 300 gives none.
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
    if (!v.is_string()) return std::nullopt;
    return std::move(v.get_ref<std::string&>());
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return strict_int<std::int64_t>(v);
  } else if constexpr (Record<T>) {
    // A record that fails to decode is dropped with its error text, so one bad entry does not cost
    // the list.
    auto r = T::from_json(std::move(v));
    if (!r.ok()) return std::nullopt;
    return std::move(r).value();
  } else {
    static_assert(kNever<T>);
  }
}

// Anything but an array gives an empty list. Dropped items leave no gap: for integers, [1, "x", 3]
// becomes [1, 3].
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
  // Returns true for every supported type and leaves why alone. A present but unusable value still
  // overwrites the field: null puts 0 in an integer and an empty text in a string, so the record's
  // default survives only when the key is absent.
  template <class T>
  static bool read(Json& v, T& out, std::string& why) {
    if constexpr (std::is_same_v<T, std::string>) {
      auto s = take_str(v);
      out = s ? std::move(*s) : std::string();
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      out = take_opt_str(v);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      out = lenient_i64(v);
    } else if constexpr (IsVector<T>::value) {
      out = take_vec<typename T::value_type>(v);
    } else if constexpr (IsShared<T>::value) {
      typename T::value_type x{};
      read(v, x, why);
      out = T(std::move(x));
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
      // Null is handled before the inner type is read, since a text or number would refuse it; it
      // also clears a default the optional may have had.
      if (v.is_null()) {
        out.reset();
        return true;
      }
      typename T::value_type x{};
      if (!read(v, x, why)) return false;
      out = std::move(x);
      return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      // bool is an integral type in C++, so this branch must stay ahead of the integer one.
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
      // Integers are accepted too, so 3 reads as 3.0; the text "3" is not.
      if (!v.is_number()) return fail(v, "nombre", why);
      out = v.get<double>();
    } else if constexpr (std::is_same_v<T, Json>) {
      out = std::move(v);
    } else if constexpr (IsShared<T>::value) {
      typename T::value_type x{};
      if (!read(v, x, why)) return false;
      out = T(std::move(x));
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
        // One bad item fails the whole list, unlike in take_vec, and its index, counted from 0,
        // goes before the reason. Items already stored stay in out, but decode then returns the
        // error instead of the record.
        if (!read(items[i], x, why)) {
          why = "élément " + std::to_string(i) + " : " + why;
          return false;
        }
        out.push_back(std::move(x));
      }
    } else if constexpr (Record<T>) {
      auto r = T::from_json(std::move(v));
      if (!r.ok()) {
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
  // The names are views, not copies, so they must outlive the table, as string literals do.
  std::string_view key;
  std::string_view alias;
  bool (*read)(R&, Json&, std::string&);
};

// Splits a member pointer type into its record and the member's type, so a table entry needs to
// name only the member.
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
  // M is a template argument rather than a capture, which lets this lambda convert to the plain
  // function pointer Field holds.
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
  // seen below has one bit per field, and shifting a 64-bit value by 64 or more would be
  // undefined.
  static_assert(N <= 64);
  R r{};
  std::string why;
  if (v.is_object()) {
    std::uint64_t seen = 0;
    for (auto& [k, val] : v.get_ref<JsonObject&>()) {
      for (std::size_t i = 0; i < N; ++i) {
        const Field<R>& f = fields[i];
        if (k != f.key && (f.alias.empty() || k != f.alias)) continue;
        // Key and alias share bit i, so an object giving both is refused whichever comes first;
        // field 2, for instance, uses mask 4.
        if (seen & (std::uint64_t{1} << i))
          return om::err("champ en double : `" + std::string(f.key) + "`");
        seen |= std::uint64_t{1} << i;
        if (!f.read(r, val, why)) return om::err("`" + std::string(f.key) + "` : " + why);
        break;
      }
    }
    // The bits of seen are not checked for completeness: a missing strict key keeps its default
    // just as a missing lenient one does.
    return r;
  }
  if (v.is_array()) {
    auto& items = v.get_ref<Json::array_t&>();
    if (items.size() > N)
      return om::err("longueur invalide : " + std::to_string(items.size()) + ", struct " +
                     std::string(name) + " de " + std::to_string(N) + " éléments attendu");
    // Item i feeds fields[i], so the order of a table is part of the accepted format. A shorter
    // array leaves the remaining fields at their defaults.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!fields[i].read(r, items[i], why))
        return om::err("`" + std::string(fields[i].key) + "` : " + why);
    return r;
  }
  return om::err(type_error(v, "struct " + std::string(name)));
}

}  // namespace models
