/*
 * Scans, cuts, converts and parses text that callers pass as views, with no state kept between
 * calls. The UTF-8 routines rest on one pair of helpers: seq_len validates the sequence at an
 * offset and gives its length, and decode_at turns a sequence already accepted into a code point.
 * Loops advance by that length, or by one byte where it is 0, so they move on even through broken
 * input. The trimming, cutting and splitting functions return views into the caller's buffer,
 * which must outlive them; the others build new strings or values.
 */
#include "base/textutil.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace textutil {
namespace {
// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
std::size_t seq_len(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned cp;
  if ((c & 0xe0) == 0xc0) len = 2, cp = c & 0x1f;
  else if ((c & 0xf0) == 0xe0) len = 3, cp = c & 0x0f;
  else if ((c & 0xf8) == 0xf0) len = 4, cp = c & 0x07;
  else return 0;
  // A sequence cut off by the end of the text is invalid; this check also keeps the loop below
  // from reading past the view.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3f);
  }
  // The bit pattern alone is not enough. Overlong forms are refused (C0 80 would decode to 0,
  // which fits in one byte), as are surrogates (ED A0 80 gives U+D800) and values above U+10FFFF.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
    return 0;
  return len;
}

// The code point of the valid sequence of n bytes at s[i].
char32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
  // Nothing is checked here: n must be the non-zero result of seq_len for the same offset, since
  // it picks the mask for the lead byte and how many bytes are read.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (n == 1) return c;
  char32_t cp = c & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return cp;
}
}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

std::string_view trim_white_space_end(std::string_view s) {
  for (;;) {
    if (s.empty()) return s;
    // Walks back over at most three continuation bytes to find where the last character may start.
    // For a text ending in U+3000 (E3 80 80), b stops at E3, three bytes from the end.
    std::size_t b = s.size() - 1;
    while (b > 0 && s.size() - b < 4 && (static_cast<unsigned char>(s[b]) & 0xc0) == 0x80) --b;
    std::size_t n = seq_len(s, b);
    // The sequence must reach exactly to the end of the text. A broken tail gives n = 0, or a
    // length that does not match, and trimming stops there with those bytes kept.
    if (n != s.size() - b || !is_white_space(decode_at(s, b, n))) return s;
    s.remove_suffix(n);
  }
}

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = seq_len(s, 0);
    if (!n || !is_white_space(decode_at(s, 0, n))) break;
    s.remove_prefix(n);
  }
  return trim_white_space_end(s);
}

namespace {

// Pure ASCII text is converted byte by byte and never reaches ICU. Other text takes the ICU path,
// where the result may differ in length from the input.
std::string change_case(std::string_view s, bool up) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  if (ascii) {
    out.assign(s);
    for (char& c : out) {
      if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!up && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // The root locale keeps the result independent of the user's language: "i" becomes "I" even on a
  // Turkish system.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (up)
    u.toUpper(icu::Locale::getRoot());
  else
    u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string upper(std::string_view s) { return change_case(s, true); }
std::string lower(std::string_view s) { return change_case(s, false); }

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = seq_len(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = seq_len(s, i);
    if (!n) {
      // One replacement for each rejected byte, not for each broken run: E2 82 followed by "x"
      // gives two U+FFFD and then "x". The result can thus grow to three times the input size.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view cut_utf8(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // s[end] is the first byte left out, in range because the text is longer than max_bytes. If it
  // is a continuation byte, the cut falls inside a character and moves back to its lead byte: "é"
  // (C3 A9) cut at 1 gives an empty view.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xc0) == 0x80) --end;
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\n\r\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string lower_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  for (;;) {
    auto j = s.find(sep, i);
    // The last piece is pushed even when empty, so the result has one more piece than there are
    // separators: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
    if (j == std::string_view::npos) {
      out.push_back(s.substr(i));
      return out;
    }
    out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
}

}  // namespace textutil

namespace textutil {

// The caller must keep i below s.size(), as the byte at i is read without a check. i grows by at
// least one, which is what ends the loop in to_u32.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const std::size_t n = seq_len(s, i);
  const char32_t c = n ? decode_at(s, i, n) : U'\uFFFD';
  i += n ? n : 1;
  return c;
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += next_code_point(s, i);
  return out;
}

// The inverse of decode_at: the range of c sets the number of bytes, so no overlong form is
// written. U+20AC gives E2 82 AC. c is expected to be a Unicode scalar value; surrogates and
// larger values are not filtered here.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, as unsigned arithmetic would wrap silently. With v =
    // 1844674407370955161, a next digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers
    // the limit to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<double> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view body = s;
  if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);
  std::string low = lower_ascii(body);
  if (low == "inf" || low == "infinity" || low == "nan") {
    double v = low == "nan" ? NAN : INFINITY;
    return s[0] == '-' ? -v : v;
  }
  // Digits, one point, then an optional exponent: nothing strtod would read otherwise.
  bool digits = false, point = false;
  std::size_t i = 0;
  for (; i < body.size(); ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == '.' && !point) point = true;
    else break;
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "e5" do
  // not.
  if (!digits) return std::nullopt;
  if (i < body.size()) {
    if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    if (i == body.size()) return std::nullopt;
    for (; i < body.size(); ++i)
      if (body[i] < '0' || body[i] > '9') return std::nullopt;
  }
  // strtod needs a terminated string, which a view does not promise. The copy is taken from s, not
  // body, so that the sign is kept.
  std::string t(s);
  return std::strtod(t.c_str(), nullptr);
}

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Decodes in a single pass, so output is never decoded again: "%2541" gives "%41", not "A". A "+"
// stays a plus sign.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

namespace {
bool secret_key(std::string_view key) {
  const std::string k = lower_ascii(key);
  // The words match anywhere in the key, so "api_key" and "AccessToken" count, and so does
  // "monkey".
  for (const char* word : {"token", "key", "password", "passwd", "secret"})
    if (k.find(word) != std::string::npos) return true;
  return false;
}
bool key_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}
// Where a value ends: white space, a quote, a comma, a semicolon, a closing bracket or "&".
bool value_end(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == ',' ||
         c == ';' || c == ')' || c == ']' || c == '}' || c == '&';
}
}  // namespace

std::string redact_secrets(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // An address: its query and fragment go, up to the end of the address.
    if (s.compare(i, 7, "http://") == 0 || s.compare(i, 8, "https://") == 0) {
      std::size_t end = i;
      while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != '"' &&
             s[end] != '\'')
        ++end;
      std::string_view url = s.substr(i, end - i);
      // The cut is the first of "?" or "#". Without either, it is npos and the whole address is
      // copied. Moving i to the end of the address keeps the rules below from seeing its text.
      const std::size_t cut = url.find_first_of("?#");
      out += url.substr(0, cut);
      if (cut != std::string_view::npos) out += "?…";
      i = end;
      continue;
    }
    // "Bearer <token>".
    if ((s[i] == 'B' || s[i] == 'b') && lower_ascii(s.substr(i, 7)) == "bearer " &&
        (i == 0 || !key_char(s[i - 1]))) {
      out += s.substr(i, 7);
      i += 7;
      while (i < s.size() && !value_end(s[i])) ++i;
      out += "…";
      continue;
    }
    // "<secret key>=<value>" or "<secret key>: <value>", the key maybe quoted.
    if ((s[i] == '=' || s[i] == ':') && i > 0) {
      // The key has already been copied to out by the time its separator is met, so it is looked
      // up backwards in s and only the value is replaced: "token=abc&x=1" becomes "token=…&x=1".
      std::size_t k = i;
      if (k > 0 && (s[k - 1] == '"' || s[k - 1] == '\'')) --k;
      std::size_t start = k;
      while (start > 0 && key_char(s[start - 1])) --start;
      if (start < k && secret_key(s.substr(start, k - start))) {
        out += s[i++];
        while (i < s.size() && s[i] == ' ') out += s[i++];
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) out += s[i++];
        std::size_t v = i;
        while (i < s.size() && !value_end(s[i])) ++i;
        // An empty value gets no mark, so "key=" stays as it is.
        if (i > v) out += "…";
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace textutil
