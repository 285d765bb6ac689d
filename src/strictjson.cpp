/*
 * Parses JSON without exceptions, refusing what a lenient reader would let through, and converts
 * single values with a type check that answers absent instead of throwing. parse reads the text
 * twice: once as events to find repeated keys, then again to build the value.
 */
#include "strictjson.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

namespace strictjson {
namespace {

using json = nlohmann::ordered_json;

// Rejects an object that names one key twice; the normal parse keeps the last silently.
class DuplicateCheck : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    // One key set per open object, so only keys of the same object clash: {"a":{"a":1}} passes,
    // {"a":1,"a":2} does not.
    keys_.emplace_back();
    return true;
  }
  // Returning false at a repeated key stops sax_parse, which then reports failure.
  bool key(string_t& k) override { return keys_.back().insert(k).second; }
  bool end_object() override {
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  std::vector<std::set<std::string>> keys_;
};

}  // namespace

std::optional<json> parse(std::string_view text) {
  DuplicateCheck check;
  if (!json::sax_parse(text, &check, nlohmann::detail::input_format_t::json, true, false))
    return std::nullopt;
  json v = json::parse(text, nullptr, false, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// Goes through the shortest decimal text that reads back as the same float, so 0.8f is stored as
// 0.8 and not as 0.800000011920929. JSON has no infinity or NaN; these become null.
json from_float(float v) {
  if (!std::isfinite(v)) return json(nullptr);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  *r.ptr = 0;
  return json(std::strtod(buf, nullptr));
}

std::optional<float> as_float(const json& v) {
  if (!v.is_number()) return std::nullopt;
  return static_cast<float>(v.get<double>());
}

std::optional<bool> as_bool(const json& v) {
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

std::optional<std::string> as_string(const json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<long long> as_int(const json& v, long long lo, long long hi) {
  // Tested first because is_number_integer is true for unsigned values too; a value above the
  // signed maximum must be refused before the cast. A float such as 3.0 is absent.
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    long long s = static_cast<long long>(u);
    if (s < lo || s > hi) return std::nullopt;
    return s;
  }
  if (v.is_number_integer()) {
    long long s = v.get<long long>();
    if (s < lo || s > hi) return std::nullopt;
    return s;
  }
  return std::nullopt;
}

// The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
std::string dump_pretty(const json& v) { return v.dump(2, ' ', false, json::error_handler_t::replace); }
std::string dump_compact(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace strictjson
