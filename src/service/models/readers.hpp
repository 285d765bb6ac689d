#pragma once
// What every record is: a decoded value or the text of its refusal, and the lenient readers
// the records and their callers read outside JSON with.
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace models {

using Json = nlohmann::json;
using JsonObject = Json::object_t;

// A value a record carries as the service gave it (its raw JSON). Copies share one value: a
// record is copied freely (into rows, panels, every frame), and a copy must not walk outside
// JSON of any size or shape. A change unshares the value first.
template <class T>
class Shared {
 public:
  using value_type = T;
  Shared() = default;
  Shared(T v) : v_(std::make_shared<T>(std::move(v))) {}
  const T& get() const {
    static const T none{};
    return v_ ? *v_ : none;
  }
  operator const T&() const { return get(); }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  // The value to change, no longer shared with any copy.
  T& edit() {
    if (!v_) v_ = std::make_shared<T>();
    else if (v_.use_count() > 1) v_ = std::make_shared<T>(*v_);
    return *v_;
  }
  // Whether both are one value, not two equal ones.
  bool shares(const Shared& o) const { return v_ && v_ == o.v_; }
  bool operator==(const Shared& o) const { return v_ == o.v_ || get() == o.get(); }
  template <class U>
    requires(!std::is_same_v<U, Shared>)
  friend bool operator==(const Shared& a, const U& b) {
    return a.get() == b;
  }

 private:
  std::shared_ptr<T> v_;
};
using RawJson = Shared<Json>;
template <class T>
void to_json(Json& j, const Shared<T>& s) {
  j = s.get();
}

// A decoded record, or the text of why the value is not one (for the log only).
template <class T>
using Decoded = om::Result<T, std::string>;

// ---------------------------------------------------------------------------------------------
// Lenient readers: pure, never fail, never log.

// Text of a text, integer, float (shortest round-trip form, 3.0 stays "3.0") or boolean;
// none for null, arrays and objects. An empty text stays an empty text.
std::optional<std::string> value_str(const Json& v);
// value_str, or "" when it gives none.
std::string lenient_string(const Json& v);
// value_str, with the empty text as none (blanks are kept).
std::optional<std::string> lenient_opt_string(const Json& v);
// Integers as they are (saturating), floats truncated toward zero and clamped, texts read as a
// decimal floating-point literal after trimming Unicode white space; anything else 0.
std::int64_t lenient_i64(const Json& v);
// The list of a key: a non-array is empty; items the item type does not accept are dropped
// (texts keep only JSON texts, integers only JSON integers in the signed range, records only
// the items their reader accepts). Instances exist for every list the records hold and for the
// records the service sends as whole-reply lists.
template <class T>
std::vector<T> lenient_vec(Json v);
// One item of such a list, or none when the item type does not accept it (a list read one
// item at a time).
template <class T>
std::optional<T> lenient_item(Json v);
// The texts value_str gives for the items of an array, items giving none left out.
std::vector<std::string> value_str_list(const Json& v);

// Members of records read as they come (the console's and the tickets' JSON): the member, or
// null when the record is no object or lacks it; its text when it is a JSON text, else empty;
// whether it is the boolean true.
const Json& member(const Json& record, std::string_view key);
std::string text_member(const Json& record, std::string_view key);
bool flag_member(const Json& record, std::string_view key);

// A decimal floating-point literal read whole ("+"/"-", digits with an optional point and
// exponent, or inf/infinity/nan in any case); none for anything else, blanks included.
std::optional<double> float_literal(std::string_view s);

}  // namespace models
