/*
 * Turns lyrics JSON into timed lines in time order, and finds the lines sounding at a position.
 * Reading goes down from from_json through lyric_line and LyricWord::read to lyric_part, and each
 * level drops an item it cannot read instead of failing the whole. The lines are sorted before
 * their ends are computed, because an end comes from a later line's start. active_lines relies on
 * that same order for its binary search.
 */
#include "service/models/internal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"

namespace models {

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

std::optional<LyricPart> lyric_part(const Json& src) {
  if (!src.is_object()) return std::nullopt;
  const auto& o = src.get_ref<const JsonObject&>();
  LyricPart p;
  if (auto it = o.find("t"); it != o.end() && it->second.is_string())
    p.text = textutil::trim_white_space_end(it->second.get_ref<const std::string&>());
  auto s = lyric_time(o, "s"), e = lyric_time(o, "e");
  // Both times are required, but the text is not: a part without a readable "t" is kept with an
  // empty text.
  if (!s || !e) return std::nullopt;
  p.start = *s;
  p.end = *e;
  return p;
}

std::optional<LyricLine> lyric_line(const Json& item) {
  if (!item.is_object() || item.empty()) return std::nullopt;
  const auto& o = item.get_ref<const JsonObject&>();
  auto time = o.find("time");
  // Stricter than lyric_time: a line's time must be a JSON number, so the text "12.5" drops the
  // line, though it would do for a word.
  if (time == o.end() || !time->second.is_number()) return std::nullopt;
  LyricLine line;
  line.time = time->second.get<double>();
  if (auto it = o.find("text"); it != o.end()) line.text = lenient_string(it->second);
  if (auto it = o.find("words"); it != o.end() && it->second.is_array()) {
    // The end is taken from the last raw item, so it counts even when LyricWord::read then drops
    // that item. Without a readable "e" it is 0.0, which cannot prolong a line whose successor
    // starts at zero or later.
    const auto& words = it->second.get_ref<const Json::array_t&>();
    if (!words.empty() && words.back().is_object())
      line.last_word_end = lyric_time(words.back().get_ref<const JsonObject&>(), "e").value_or(0.0);
    for (const auto& w : words)
      if (auto word = LyricWord::read(w)) line.words.push_back(std::move(*word));
  }
  return line;
}

// Total order of floats (negative zero before positive zero).
std::int64_t order_key(double d) {
  // For a negative number the shift gives a mask of every bit but the sign, and the XOR then
  // reverses the order of magnitudes, so -2.0 sorts before -1.0. Negative zero becomes -1 and
  // positive zero 0. Unlike a plain < on doubles, the key stays a valid sort order even with NaN.
  auto k = std::bit_cast<std::int64_t>(d);
  return k ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(k >> 63) >> 1);
}

// Splits at line feeds; "\r\n" counts as one; a final line feed adds no empty line.
std::vector<std::string> text_lines(std::string_view s) {
  std::vector<std::string> out;
  while (!s.empty()) {
    std::size_t nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    // Only a carriage return right before a line feed goes: "a\r\n\nb" gives "a", "" and "b",
    // while one at the end of an unterminated last line stays.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

std::optional<LyricWord> LyricWord::read(const Json& w) {
  LyricWord word;
  const Json::array_t* sources = nullptr;
  // A non-empty "y" array replaces the item's own times. If none of its entries can be read the
  // word is dropped, with no return to the item's own "s" and "e".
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
      // The parts have lost their trailing white space, so the gap before the next word is
      // recorded here: "la " is longer than its trimmed form and sets the flag.
      const auto& t = it->get_ref<const std::string&>();
      word.space_after = textutil::trim_white_space_end(t).size() != t.size();
    }
  return word;
}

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
    // Keeps only the sign, which fits the narrow type whatever the size: 5 gives 1, -3 gives -1.
    if (auto f = strict_int<std::int64_t>(it->second)) l.feedback = static_cast<std::int8_t>((*f > 0) - (*f < 0));
  }
  if (auto it = o.find("synced"); it != o.end() && it->second.is_array()) {
    for (const auto& item : it->second)
      if (auto line = lyric_line(item)) l.synced.push_back(std::move(*line));
  }
  // Stable, so lines with the same time keep the order they came in.
  std::stable_sort(l.synced.begin(), l.synced.end(), [](const LyricLine& a, const LyricLine& b) {
    return order_key(a.time) < order_key(b.time);
  });
  const double inf = std::numeric_limits<double>::infinity();
  std::size_t j = 0;
  for (std::size_t i = 0; i < l.synced.size(); ++i) {
    LyricLine& line = l.synced[i];
    // j is the first later line starting at least 0.3 s after this one, so near-simultaneous lines
    // share an end. With times 10.0, 10.1 and 12.0, the first two both end at 12.0 and the last at
    // infinity. As times ascend, j never has to move back. The negated test also steps over a NaN
    // time.
    j = std::max(j, i + 1);
    while (j < l.synced.size() && !(l.synced[j].time - line.time >= 0.3)) ++j;
    double next = j < l.synced.size() ? l.synced[j].time : inf;
    // A line whose last word runs over may overlap the next, by at most 10 s. With next at 12.0, a
    // last word ending at 15.0 gives 15.0, one at 40.0 gives 22.0, and one at 12.2 is within the
    // 0.3 tolerance and gives 12.0.
    line.end = line.last_word_end - next > 0.3 ? std::min(line.last_word_end, next + 10.0) : next;
  }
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
  // c is the number of lines that start at or before the position, so c - 1 is the latest one
  // started.
  auto c = static_cast<std::size_t>(
      std::upper_bound(synced.begin(), synced.end(), position,
                       [](double p, const LyricLine& line) { return p < line.time; }) -
      synced.begin());
  if (c == 0) return out;
  // Walks back from the latest started line through eight lines at most, so a long-held line
  // further back is not found. Indices are gathered latest first, hence the reverse below.
  for (std::size_t k = c; k > 0 && c - k < 8 && out.size() < 4; --k)
    if (synced[k - 1].end > position) out.push_back(k - 1);
  // When no line looked at ends after the position, as with hand-filled lines whose end stayed 0,
  // the latest started line stands in.
  if (out.empty()) return {c - 1};
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace models
