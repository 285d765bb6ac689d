#include "base/strictjson.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>
#include <set>
#include <vector>

namespace strictjson {
namespace {

using json = nlohmann::ordered_json;

// Rejects an object that names one key twice; the normal parse keeps the last silently.
class DuplicateCheck : public nlohmann::json_sax<json> {
 public:
  DuplicateCheck() = default;
  explicit DuplicateCheck(const AllowRepeat* allow) : allow_(allow) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(true); }
  bool key(string_t& k) override {
    Frame& f = frames_.back();
    f.key = k;
    if (f.keys.insert(k).second) return true;
    if (allow_) {
      KeyPath path;
      for (std::size_t i = 0; i + 1 < frames_.size(); ++i)
        if (frames_[i].object) path.push_back(frames_[i].key);
      if ((*allow_)(path, k)) return true;
    }
    return false;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return enter(false); }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string key;  // the key whose value is being read
  };
  bool enter(bool object) {
    if (frames_.size() >= kMaxDepth) return false;
    frames_.push_back({object, {}, {}});
    return true;
  }

  const AllowRepeat* allow_ = nullptr;
  std::vector<Frame> frames_;
};

// The text as the lenient readings give it to the parser: each run of white space between
// tokens is cut to its first character. The value is the same, and the parser's error text,
// which holds everything read since the last string, number or literal, cannot be made to
// grow with a flood of blanks (escaped, a line break takes eight bytes there).
class Quieted {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  Quieted(const char* at, const char* end) : at_(at), end_(end) {}
  // Where the iterator stands in the text it reads.
  const char* raw() const { return at_; }
  static std::pair<Quieted, Quieted> over(std::string_view s) {
    const char* end = s.data() + s.size();
    return {Quieted(s.data(), end), Quieted(end, end)};
  }
  const char& operator*() const { return *at_; }
  Quieted& operator++() {
    const char c = *at_++;
    if (in_string_) {
      if (escaped_)
        escaped_ = false;
      else if (c == '\\')
        escaped_ = true;
      else if (c == '"')
        in_string_ = false;
    } else if (c == '"') {
      in_string_ = true;
    } else if (blank(c)) {
      while (at_ != end_ && blank(*at_)) ++at_;
    }
    return *this;
  }
  Quieted operator++(int) {
    Quieted before = *this;
    ++*this;
    return before;
  }
  bool operator==(const Quieted& o) const { return at_ == o.at_; }

 private:
  static bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  const char* at_;
  const char* end_;
  bool in_string_ = false;
  bool escaped_ = false;
};

// Counts what the tree of a text would take (see tree_size).
class SizeCounter : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit SizeCounter(std::size_t limit) : limit_(limit) {}
  std::size_t bytes = 0;
  bool too_deep = false;
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& s) override { return value() && text(s.size()); }
  bool binary(binary_t& b) override { return value() && text(b.size()); }
  bool start_object(std::size_t) override { return enter() && value() && add(48); }
  bool key(string_t& k) override { return add(64) && text(k.size()); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter() && value() && add(24); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool add(std::size_t n) {
    bytes += n;
    return bytes <= limit_;
  }
  bool value() { return add(32); }  // the node, and as much again for its array's growth
  bool text(std::size_t n) { return add(n > 15 ? 32 + n + 1 : 0); }
  bool enter() {
    too_deep = ++depth_ > kMaxDepth;
    return !too_deep;
  }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t limit_;
  std::size_t depth_ = 0;
};

// The tree builder of nlohmann's own parse, stopped at the first level past kMaxDepth.
class BoundedDom : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
  using Dom = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

 public:
  explicit BoundedDom(nlohmann::json& out) : Dom(out, false) {}
  bool start_object(std::size_t n) { return enter() && Dom::start_object(n); }
  bool start_array(std::size_t n) { return enter() && Dom::start_array(n); }
  bool end_object() {
    --depth_;
    return Dom::end_object();
  }
  bool end_array() {
    --depth_;
    return Dom::end_array();
  }
  bool too_deep = false;

 private:
  bool enter() {
    too_deep = ++depth_ > kMaxDepth;
    return !too_deep;
  }
  std::size_t depth_ = 0;
};

// Writes the compact text of what it reads (see compact_lenient).
class CompactWriter : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}
  bool too_deep = false;
  bool null() override { return word("null"); }
  bool boolean(bool v) override { return word(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return number(v); }
  bool number_unsigned(number_unsigned_t v) override { return number(v); }
  // The lexer's own text of the number: valid JSON, and no longer than it was given.
  bool number_float(number_float_t, const string_t& s) override { return word(s); }
  bool string(string_t& s) override {
    comma();
    quote(s);
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open('{'); }
  bool key(string_t& k) override {
    if (!first_) out_ += ',';
    first_ = false;
    quote(k);
    out_ += ':';
    after_key_ = true;
    return true;
  }
  bool end_object() override { return close('}'); }
  bool start_array(std::size_t) override { return open('['); }
  bool end_array() override { return close(']'); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // The comma before a value, but for the first of its container and a member's value.
  void comma() {
    if (after_key_) after_key_ = false;
    else if (!first_) out_ += ',';
    first_ = false;
  }
  bool word(std::string_view w) {
    comma();
    out_ += w;
    return true;
  }
  template <class N>
  bool number(N v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return word(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  }
  // As nlohmann's writer quotes a valid UTF-8 string (the lexer took no other).
  void quote(const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    for (const char c : s) {
      const auto u = static_cast<unsigned char>(c);
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          if (u < 0x20) {
            out_ += "\\u00";
            out_ += kHex[u >> 4];
            out_ += kHex[u & 15];
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }
  bool open(char c) {
    if (++depth_ > kMaxDepth) {
      too_deep = true;
      return false;
    }
    comma();
    out_ += c;
    first_ = true;
    return true;
  }
  bool close(char c) {
    --depth_;
    out_ += c;
    first_ = false;
    return true;
  }
  std::string& out_;
  std::size_t depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

// The tree of a text already known to name no key twice in one object: each member is
// appended (append_member), so building takes time in proportion to the text.
class AppendingDom : public nlohmann::json_sax<json> {
 public:
  explicit AppendingDom(json& root) : root_(root) {}
  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& k) override {
    json& object = *open_.back();
    append_member(object, std::move(k), nullptr);
    member_ = &object.get_ref<json::object_t&>().back().second;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Where a value read now goes: the top, the next element of the open array, or the member
  // whose key was just read. A container only grows while it is the innermost open one, so
  // the addresses kept of the open ones stay valid.
  json* place(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<json::array_t&>();
      elements.push_back(std::move(v));
      return &elements.back();
    }
    *member_ = std::move(v);
    return member_;
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json v) {
    open_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  json& root_;
  std::vector<json*> open_;
  json* member_ = nullptr;
};

}  // namespace

void append_member(json& object, std::string key, json value) {
  // The ordered map is a vector of its members underneath.
  auto& members = static_cast<json::object_t::Container&>(object.get_ref<json::object_t&>());
  members.emplace_back(std::move(key), std::move(value));
}

nlohmann::json parse_lenient(std::string_view text, bool* too_deep) {
  nlohmann::json v;
  BoundedDom dom(v);
  const auto [first, last] = Quieted::over(text);
  const bool ok =
      nlohmann::json::sax_parse(first, last, &dom, nlohmann::detail::input_format_t::json, true, false);
  if (too_deep) *too_deep = dom.too_deep;
  if (!ok || dom.is_errored()) return nlohmann::json(nlohmann::json::value_t::discarded);
  return v;
}

std::optional<std::string> compact_lenient(std::string_view text, bool* too_deep) {
  std::string out;
  out.reserve(text.size());
  CompactWriter writer(out);
  const auto [first, last] = Quieted::over(text);
  const bool ok =
      nlohmann::json::sax_parse(first, last, &writer, nlohmann::detail::input_format_t::json, true, false);
  if (too_deep) *too_deep = writer.too_deep;
  if (!ok) return std::nullopt;
  return out;
}

std::optional<Place> invalid_at(std::string_view text) {
  // Counts nothing; notes how far the parser read when it gave up.
  struct Stop : nlohmann::json_sax<nlohmann::json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth <= kMaxDepth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return ++depth <= kMaxDepth; }
    bool end_array() override { return --depth, true; }
    bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) override {
      read = at;
      return false;
    }
    std::size_t depth = 0;
    std::optional<std::size_t> read;
  } stop;
  const auto [first, last] = Quieted::over(text);
  if (nlohmann::json::sax_parse(first, last, &stop, nlohmann::detail::input_format_t::json, true, false) ||
      !stop.read)
    return std::nullopt;
  // The parser counts the characters it took from the quieted text, the refused one included:
  // walk as far again to find that character in the text itself.
  auto it = first;
  for (std::size_t n = 1; n < *stop.read && !(it == last); ++n) ++it;
  const char* at = it.raw();
  Place p;
  for (const char* c = text.data(); c < at; ++c) {
    if (*c == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

std::optional<std::size_t> tree_size(std::string_view text, std::size_t limit) {
  SizeCounter count(limit);
  const auto [first, last] = Quieted::over(text);
  if (nlohmann::json::sax_parse(first, last, &count, nlohmann::detail::input_format_t::json, true, false))
    return count.bytes;
  if (count.bytes > limit) return count.bytes;
  return std::nullopt;
}

std::optional<json> parse(std::string_view text) {
  DuplicateCheck check;
  if (!json::sax_parse(text, &check, nlohmann::detail::input_format_t::json, true, false))
    return std::nullopt;
  // No key repeats: the members can be appended unsearched.
  json v;
  AppendingDom dom(v);
  if (!json::sax_parse(text, &dom, nlohmann::detail::input_format_t::json, true, false))
    return std::nullopt;
  return v;
}

std::optional<json> parse_with(std::string_view text, const AllowRepeat& allow) {
  DuplicateCheck check(&allow);
  if (!json::sax_parse(text, &check, nlohmann::detail::input_format_t::json, true, false))
    return std::nullopt;
  json v = json::parse(text, nullptr, false, false);  // a repeated key keeps its last value
  if (v.is_discarded()) return std::nullopt;
  return v;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Lexical scanning only: finds where a value ends without checking what it holds.
class Scan {
 public:
  // `nul_ends`: a NUL byte outside strings ends the text, as the parsers take it; inside a
  // string it is one more byte of that string.
  explicit Scan(std::string_view t, bool nul_ends = false) : t_(t), nul_ends_(nul_ends) {}
  std::size_t at() const { return i_; }
  bool done() const { return i_ >= t_.size() || (nul_ends_ && t_[i_] == '\0'); }
  char peek() const { return done() ? '\0' : t_[i_]; }
  void skip_blank() {
    while (!done() && blank(t_[i_])) ++i_;
  }
  void bump() { ++i_; }
  // Past a string whose opening quote is at the cursor; false when it never closes.
  bool string() {
    for (++i_; i_ < t_.size(); ++i_) {
      if (t_[i_] == '\\') ++i_;
      else if (t_[i_] == '"') {
        ++i_;
        return true;
      }
    }
    return false;
  }
  // Past one value (string, object, array or bare word); false when the text ends inside it.
  // Brackets are counted, not matched: the parse of the value's text judges the rest.
  bool value() {
    const char c = peek();
    if (c == '"') return string();
    if (c == '{' || c == '[') {
      std::size_t depth = 0;
      while (!done()) {
        const char d = t_[i_];
        if (d == '"') {
          if (!string()) return false;
          continue;
        }
        ++i_;
        if (d == '{' || d == '[') ++depth;
        else if ((d == '}' || d == ']') && --depth == 0) return true;
      }
      return false;
    }
    const std::size_t start = i_;
    while (!done() && !blank(t_[i_]) && t_[i_] != ',' && t_[i_] != '}' && t_[i_] != ']') ++i_;
    return i_ > start;
  }

 private:
  std::string_view t_;
  bool nul_ends_;
  std::size_t i_ = 0;
};

}  // namespace

namespace {

// The text of a quoted key; false when it is no JSON string. A key of plain printable ASCII,
// as track ids and setting names are, is its bytes between the quotes.
bool key_text(std::string_view quoted, std::string& out) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (std::all_of(inner.begin(), inner.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != '"'; })) {
    out.assign(inner);
    return true;
  }
  auto key = parse(quoted);
  if (!key || !key->is_string()) return false;
  out = key->get<std::string>();
  return true;
}

// The reading of members and each_member: false when the text does not open with an object.
bool read_members(std::string_view text, const std::function<void(Member&&)>& each, bool& whole,
                  std::optional<Member>* cut) {
  whole = false;
  // Some editors open a UTF-8 file with a byte-order mark; the parsers pass over it too.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Scan s(text);
  s.skip_blank();
  if (s.peek() != '{') return false;
  s.bump();
  s.skip_blank();
  if (s.peek() == '}') {
    s.bump();
    s.skip_blank();
    whole = s.done();
    return true;
  }
  while (true) {
    s.skip_blank();
    if (s.peek() != '"') return true;
    const std::size_t k0 = s.at();
    if (!s.string()) return true;
    std::string key;
    if (!key_text(text.substr(k0, s.at() - k0), key)) return true;
    s.skip_blank();
    if (s.peek() != ':') return true;
    s.bump();
    s.skip_blank();
    const std::size_t v0 = s.at();
    const bool closes = s.peek() == '"' || s.peek() == '{' || s.peek() == '[';
    const bool nests = s.peek() == '{' || s.peek() == '[';
    if (!s.value()) {
      if (nests && cut) *cut = Member{std::move(key), text.substr(v0)};
      return true;
    }
    const std::string_view value = text.substr(v0, s.at() - v0);
    // A bare word that runs to the end of the text may be a shortened one (12 of 1200).
    if (!closes && s.done()) return true;
    each(Member{std::move(key), value});
    s.skip_blank();
    const char next = s.peek();
    if (next != ',' && next != '}') return true;
    s.bump();
    if (next == '}') {
      s.skip_blank();
      whole = s.done();
      return true;
    }
  }
}

}  // namespace

std::optional<Members> members(std::string_view text) {
  Members out;
  if (!read_members(text, [&](Member&& m) { out.items.push_back(std::move(m)); }, out.whole, &out.cut))
    return std::nullopt;
  return out;
}

std::optional<bool> each_member(std::string_view text, const std::function<void(Member&&)>& each) {
  bool whole = false;
  if (!read_members(text, each, whole, nullptr)) return std::nullopt;
  return whole;
}

std::optional<Elements> elements_before_break(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A NUL byte outside strings ends the text, as for the parsers. One inside a string only
  // spoils its element, which the element's own parse refuses: the elements after it stay.
  Scan s(text, true);
  s.skip_blank();
  if (s.peek() != '[') return std::nullopt;
  s.bump();
  Elements out;
  s.skip_blank();
  if (s.peek() == ']') {
    s.bump();
  } else {
    while (true) {
      s.skip_blank();
      const std::size_t v0 = s.at();
      const bool closes = s.peek() == '"' || s.peek() == '{' || s.peek() == '[';
      if (!s.value() || (!closes && s.done())) return out;
      out.items.push_back(text.substr(v0, s.at() - v0));
      s.skip_blank();
      const char next = s.peek();
      if (next != ',' && next != ']') return out;
      s.bump();
      if (next == ']') break;
    }
  }
  s.skip_blank();
  out.whole = s.done();
  return out;
}

std::optional<std::vector<std::string_view>> elements(std::string_view text) {
  // The parsers take a NUL byte for the end of the text, inside a string too.
  auto list = elements_before_break(text.substr(0, text.find('\0')));
  if (!list || !list->whole) return std::nullopt;
  return std::move(list->items);
}

std::optional<Members> record(std::string_view text, std::span<const char* const> keys) {
  if (auto m = members(text)) return m;
  auto values = elements(text);
  if (!values || values->size() > keys.size()) return std::nullopt;
  Members out;
  out.whole = true;
  for (std::size_t i = 0; i < values->size(); ++i) out.items.push_back({keys[i], (*values)[i]});
  return out;
}

Decoder::Decoder(const Members& m, std::vector<std::string>& flaws, std::string prefix)
    : flaws_(flaws), prefix_(std::move(prefix)) {
  for (const auto& mem : m.items) {
    auto& texts = found_[mem.key];
    if (texts.empty()) order_.push_back(mem.key);
    texts.push_back(mem.value);
  }
  if (!m.whole) flaws_.push_back(prefix_.empty() ? "fin du fichier" : prefix_ + "…");
}

void Decoder::d(const std::string& k, double& out) {
  field(k, out, [](const json& v) -> std::optional<double> {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
  });
}

void Decoder::f(const std::string& k, float& out, float lo, float hi) {
  bool bounded = false;
  field(k, out, [&](const json& v) { return bounded_float(v, lo, hi, bounded); });
  if (bounded) flaw(k);
}

std::optional<float> Decoder::bounded_float(const json& v, float lo, float hi, bool& bounded) {
  auto x = as_float(v);
  if (!x) return std::nullopt;
  const float c = std::clamp(*x, lo, hi);
  bounded |= c != *x;
  return c;
}

std::optional<long long> Decoder::bounded_int(const json& v, long long lo, long long hi, bool& bounded) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long n;
  if (v.is_number_unsigned())
    n = v.get<unsigned long long>() > static_cast<unsigned long long>(kMax) ? kMax
                                                                          : static_cast<long long>(v.get<unsigned long long>());
  else if (v.is_number_integer())
    n = v.get<long long>();
  else
    return std::nullopt;
  const long long c = std::clamp(n, lo, hi);
  bounded |= c != n;
  return c;
}

json from_float(float v) {
  // JSON has no literal for these: the nearest value the reader accepts stands in.
  if (std::isnan(v)) return json(0.0);
  if (std::isinf(v)) v = std::copysign(std::numeric_limits<float>::max(), v);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  *r.ptr = 0;
  return json(std::strtod(buf, nullptr));
}

std::optional<float> as_float(const json& v) {
  if (!v.is_number()) return std::nullopt;
  // A number past float range is clamped: as infinity it could not be written back.
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v.get<double>(), -kMax, kMax));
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

std::string dump_pretty(const json& v) { return v.dump(2, ' ', false, json::error_handler_t::replace); }
std::string dump_compact(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace strictjson
