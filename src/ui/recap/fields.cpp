// The recap story's field readers and French formatting: every value comes straight out of the
// recap document and every unreadable one gives its fixed fallback, so no slide ever fails.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/saturate.hpp"
#include "service/account.hpp"
#include "ui/recap.hpp"
#include "ui/widgets.hpp"

namespace ui::recap {
namespace {

// The buffer is this large because "%.1f" writes every digit of a number, and the largest doubles
// have more than 300 before the point.
std::string one_decimal(double x) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.1f", x);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string day_text(std::int64_t day) { return day == 1 ? "1er" : std::to_string(day); }

// A whole signed decimal: one optional sign, then digits only, in range.
std::optional<std::int64_t> whole(std::string_view s) {
  // from_chars reads a minus sign but not a plus, so the plus is removed here. A minus after it is
  // refused, or "+-5" would read as -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Reading must end exactly at the text's end: "05T14:05" is refused and not taken as 5.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// The view points into the document's own string, so it must not outlive the value or a change to
// it.
std::string_view st(const api::Json& v, std::string_view key) {
  if (!v.is_object()) return {};
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

double num(const api::Json& v, std::string_view key) {
  if (!v.is_object()) return 0;
  auto it = v.find(key);
  if (it == v.end() || !it->is_number()) return 0;
  return it->get<double>();
}

std::string fmt(const api::Json& v) {
  const double x = v.is_number() ? v.get<double>() : 0.0;
  // The tolerance lets a value such as 3.0000000001, whole but for calculation noise, print as "3"
  // and not "3,0".
  if (std::fabs(x - std::trunc(x)) > 1e-9) return one_decimal(x);
  return group_thousands(om::saturate_i64(x));
}

std::string duration_label(double minutes) {
  // Rounded before the hour is split off, so 59.6 becomes 60 and prints "1 h", not "60 min". 125
  // gives "2 h 05".
  const std::int64_t n = om::saturate_i64(std::round(minutes));
  if (n < 60) return std::to_string(n) + " min";
  const std::int64_t h = n / 60, m = n % 60;
  if (m == 0) return std::to_string(h) + " h";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld h %02lld", static_cast<long long>(h), static_cast<long long>(m));
  return buf;
}

// The pieces between hyphens that are whole numbers: year, month and day.
std::string french_date(std::string_view text) {
  std::vector<std::int64_t> n;
  std::size_t from = 0;
  while (true) {
    const auto dash = text.find('-', from);
    // A piece that is not a whole number is skipped and the search goes on. "2024-03-05" collects
    // 2024, 3 and 5, and the last two make "5 mars".
    if (auto v = whole(text.substr(from, dash == std::string_view::npos ? text.npos : dash - from)))
      n.push_back(*v);
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  if (n.size() < 3 || n[1] < 1 || n[2] < 1) return {};
  // The test for 12 keeps the index inside MONTH_NAMES; the lower bound was checked just above.
  const std::string month = n[1] <= 12 ? MONTH_NAMES[static_cast<std::size_t>(n[1] - 1)] : "";
  return day_text(n[2]) + " " + month;
}

// Cuts the text of fr_datetime by position: day at 0, month at 3, five characters of time at 11.
// "05/03/2024 14:05" becomes "5 mars, à 14 h 05". A change to that text's layout must be followed
// here.
std::string french_datetime(const api::Json& v) {
  const auto ms = ::account::to_ms(v);
  if (!ms) return {};
  const std::string t = ::account::fr_datetime(*ms);
  const auto two = [&](std::size_t at) -> std::int64_t {
    // Gives -1 for a text that is too short; substr would throw if it started past the end.
    if (at + 2 > t.size()) return -1;
    return whole(std::string_view(t).substr(at, 2)).value_or(-1);
  };
  const std::int64_t day = std::max<std::int64_t>(two(0), 0), month = two(3) - 1;
  std::string time = t.size() >= 16 ? t.substr(11, 5) : std::string();
  std::string clock;
  for (char c : time) clock += c == ':' ? std::string(" h ") : std::string(1, c);
  const std::string name = month >= 0 && month <= 11 ? MONTH_NAMES[static_cast<std::size_t>(month)] : "";
  return day_text(day) + " " + name + ", à " + clock;
}

std::string decimal(double x) {
  // to_chars would write "inf" or "nan" for these, which are no decimal text.
  if (!std::isfinite(x)) return "0";
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

Color hex(std::string_view text, std::uint32_t fallback) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint32_t v = fallback;
  bool ok = !text.empty();
  std::uint64_t acc = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) {
      ok = false;
      break;
    }
    acc = acc * 16 + static_cast<std::uint64_t>(d);
    // Tested after each digit, so the loop stops long before the 64-bit sum could overflow.
    // Leading zeros add nothing and may be any number.
    if (acc > 0xFFFFFFFFull) {
      ok = false;
      break;
    }
  }
  if (ok) v = static_cast<std::uint32_t>(acc);
  // Each cast keeps the low byte of its shift, so digits above the low 24 bits are dropped and the
  // result is opaque. "#fff" is the number 0x000FFF: red 0, green 15, blue 255.
  return Color{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}

}  // namespace ui::recap
