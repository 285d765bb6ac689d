#pragma once
// Strict JSON for the client's own files: a duplicate key, a comment, a trailing comma or text
// after the value is an error, unlike the lenient reading of service replies. Both readings
// refuse nesting past kMaxDepth.
#include <nlohmann/json.hpp>

#include <cstddef>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strictjson {

// The deepest nesting of arrays and objects any reader of outside JSON accepts. Copying,
// comparing and writing a value recurse once per level, so a value nested a hundred thousand
// deep would overflow the stack wherever it goes; the readers refuse it before building it.
inline constexpr std::size_t kMaxDepth = 256;

// The lenient reading of service replies, channel messages and other outside text (what
// nlohmann::json::parse accepts without exceptions): a discarded value when the text is not
// JSON or nests deeper than kMaxDepth (then `too_deep`, when given, is set).
nlohmann::json parse_lenient(std::string_view text, bool* too_deep = nullptr);
// The compact text of the value parse_lenient reads, written as the text is read, without the
// tree (which costs many times the text: eight times for an array of small numbers). Members
// keep their order, a repeated key comes as often as it is given, and a number with a fraction
// or an exponent is written as given. Never longer than the text. Absent where parse_lenient
// gives a discarded value (`too_deep` as there).
std::optional<std::string> compact_lenient(std::string_view text, bool* too_deep = nullptr);
// Where the lenient reading refuses a text that is not JSON: the line and column (from 1) of
// the byte it stopped at, past the end for a text cut short. Absent for JSON, and for a text
// refused only for its depth.
struct Place {
  std::size_t line = 1, column = 1;
};
std::optional<Place> invalid_at(std::string_view text);
// What parse_lenient would build of the text, in bytes, counted without building it: each
// value's node, the heap part of long strings, object members' tree nodes and keys, and the
// slack of growing arrays. Absent when parse_lenient would give a discarded value; past
// `limit` the count stops, and the result is then above `limit`.
std::optional<std::size_t> tree_size(std::string_view text, std::size_t limit);

// The value, or absent when the text is not exactly one strict JSON value (white space around it
// allowed).
std::optional<nlohmann::ordered_json> parse(std::string_view text);

// Adds a member the object does not hold yet, at its end, without the search the ordered
// object's own insertion makes for every key (which costs quadratic time over a large object).
void append_member(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value);

// parse for files that tolerate some repeated keys. A repeated key is allowed (the last one wins)
// when `allow` accepts it, given the path of keys from the top to its object (the top object's
// path is empty) and the key. Any other repeat fails the whole parse.
using KeyPath = std::vector<std::string>;
using AllowRepeat = std::function<bool(const KeyPath& path, const std::string& key)>;
std::optional<nlohmann::ordered_json> parse_with(std::string_view text, const AllowRepeat& allow);

// The members of a top-level object, read one by one so that a file whose value is broken in
// one place still gives the others: each value is its raw text, left for the caller to parse
// (a value nobody reads is never parsed). Reading stops at the first break in the object's own
// structure (a truncated file, a missing comma); a number or word that runs to the very end of
// the text is left out, since it may be a shortened one. `whole` tells that the object was read
// to its closing brace with only white space after it. An object or array the text ends inside
// is no item, but stays as `cut`, its text to the end, for a reader that can keep the part of
// it before the cut (elements_before_break). A byte-order mark before the object is passed
// over. Absent when the text does not open with an object.
struct Member {
  std::string key;
  std::string_view value;
};
struct Members {
  std::vector<Member> items;
  bool whole = false;
  std::optional<Member> cut;
};
std::optional<Members> members(std::string_view text);
// members for an object too large to stand whole as a list: each member is handed to `each` as
// it is read, in order (the cut one is not). `whole` as for members; absent when the text does
// not open with an object.
std::optional<bool> each_member(std::string_view text, const std::function<void(Member&&)>& each);

// A record's members: those of an object, or the elements of an array paired in order with
// the record's keys (a missing trailing value is a missing key). Absent for any other text, and
// for an array with more values than the record has keys.
std::optional<Members> record(std::string_view text, std::span<const char* const> keys);

// The elements of a top-level array as their raw texts, in order, for a list read one element
// at a time (each parsed into a tree of its own and dropped before the next, so the list never
// stands whole as one tree). Only the array's own structure is read, as for `members`: an
// element's text is left for the caller to parse, and callers that need the whole text to be
// JSON check it first. As for the parsers, a byte-order mark before the array is passed over
// and the text ends at a NUL byte.
// Absent when the text is not one array with only white space after it.
std::optional<std::vector<std::string_view>> elements(std::string_view text);
// The same for a list that keeps what it can: the elements before the first break in the
// array's own structure (the text cut short, a missing comma), a bare word that runs to the very
// end of the text left out as in `members`. A NUL byte outside strings ends the text; one inside
// a string is no break, only a flaw of that element that its parse finds, so the elements after
// it stay. `whole` tells that the array was read to its closing bracket with only white space
// after it. Absent when the text does not open with an array.
struct Elements {
  std::vector<std::string_view> items;
  bool whole = false;
};
std::optional<Elements> elements_before_break(std::string_view text);

// A single-precision number as the JSON number whose shortest decimal form reads back to the
// same float (0.8 stays 0.8, 1200 is written 1200.0); infinities are written as the largest
// float of their sign and NaN as 0, so what is written always reads back.
nlohmann::ordered_json from_float(float v);

// Readers used by strict decoders; each gives absent on a value of the wrong kind or range
// (as_float clamps a number beyond float range to the largest float of its sign).
std::optional<float> as_float(const nlohmann::ordered_json& v);
std::optional<bool> as_bool(const nlohmann::ordered_json& v);
std::optional<std::string> as_string(const nlohmann::ordered_json& v);
std::optional<long long> as_int(const nlohmann::ordered_json& v, long long lo, long long hi);

// Pretty form: two-space indent, "key": value, empty containers as [] and {}, no final line
// break. Invalid UTF-8 in strings is replaced, never a failure.
std::string dump_pretty(const nlohmann::ordered_json& v);
// Compact form, same string handling.
std::string dump_compact(const nlohmann::ordered_json& v);

// Reads a record member by member: a value of the wrong kind spoils that member alone (it keeps
// its default, or a number is bounded) and is named in `flaws` as prefix + key. A key given more
// than once takes the last of its values that reads well, as JSON readers keep the last; it is
// named when a later value had to be passed over. Unknown keys are skipped unread. A record not
// read to its end (Members::whole false) is named as prefix + "…", or "fin du fichier" at the top.
class Decoder {
 public:
  Decoder(const Members& m, std::vector<std::string>& flaws, std::string prefix = "");

  // The keys given, once each, in the order they first appear.
  const std::vector<std::string>& keys() const { return order_; }
  bool has(const std::string& key) const { return found_.count(key) > 0; }
  void flaw(const std::string& key) { flaws_.push_back(prefix_ + key); }
  std::vector<std::string>& flaws() { return flaws_; }
  const std::string& prefix() const { return prefix_; }

  // The last of the key's values, as raw text, that `read` (text → optional<T>) takes.
  template <class T, class F>
  void take(const std::string& key, T& out, F read) {
    auto it = found_.find(key);
    if (it == found_.end()) return;
    const auto& texts = it->second;
    for (auto t = texts.rbegin(); t != texts.rend(); ++t) {
      if (auto v = read(*t)) {
        out = std::move(*v);
        if (t != texts.rbegin()) flaw(key);
        return;
      }
    }
    flaw(key);
  }
  // As take, `read` being given the parsed value.
  template <class T, class F>
  void field(const std::string& key, T& out, F read) {
    take(key, out, [&](std::string_view text) -> std::optional<T> {
      auto doc = parse(text);
      if (!doc) return std::nullopt;
      return read(*doc);
    });
  }
  void b(const std::string& k, bool& out) { field(k, out, as_bool); }
  void s(const std::string& k, std::string& out) { field(k, out, as_string); }
  // Any JSON number.
  void d(const std::string& k, double& out);
  // A number outside [lo, hi] is brought to the nearer bound, and named.
  void f(const std::string& k, float& out, float lo = -kFloatMax, float hi = kFloatMax);
  template <class I>
  void i(const std::string& k, I& out, long long lo, long long hi) {
    bool bounded = false;
    field(k, out, [&](const nlohmann::ordered_json& v) -> std::optional<I> {
      auto n = bounded_int(v, lo, hi, bounded);
      if (!n) return std::nullopt;
      return static_cast<I>(*n);
    });
    if (bounded) flaw(k);
  }

  static std::optional<float> bounded_float(const nlohmann::ordered_json& v, float lo, float hi, bool& bounded);
  // Integers only (no fraction); beyond the 64-bit range they count as its ends.
  static std::optional<long long> bounded_int(const nlohmann::ordered_json& v, long long lo, long long hi,
                                              bool& bounded);

 private:
  static constexpr float kFloatMax = std::numeric_limits<float>::max();
  std::vector<std::string>& flaws_;
  std::string prefix_;
  std::map<std::string, std::vector<std::string_view>> found_;
  std::vector<std::string> order_;
};

}  // namespace strictjson
