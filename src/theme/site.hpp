#pragma once
// The colour themes that the service's web site publishes as CSS custom properties, the CSS
// colour grammar the palettes are built with, and the themes.json cache of the last list read.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/color.hpp"

namespace theme {

// Three, four, six or eight hexadecimal digits, with any number of leading '#'.
std::optional<om::Color> parse_hex(std::string_view text);

namespace site {

struct ThemeDef {
  std::string id;
  std::string name;
  std::map<std::string, std::string> vars;  // "--name" → value, bytewise order
  bool term = false;
  bool listed = false;
  bool operator==(const ThemeDef&) const = default;
};

// The most themes.json holds. What parse reads from a sheet encodes within it, and within
// kCachePerSheetByte times the sheet's length; a larger file is taken for a damaged one.
inline constexpr std::size_t kMaxCacheBytes = std::size_t{4} << 20;
inline constexpr std::size_t kCachePerSheetByte = 16;

// Every theme of the stylesheet, menu themes first in page order, then the others by id.
// Variables past the bound above are dropped like unresolvable ones, in that order.
std::vector<ThemeDef> parse(std::string_view css, std::string_view html);
// Expands var() references against vars; the outer call passes depth 0.
std::string resolve(std::string_view value, const std::map<std::string, std::string>& vars,
                    int depth);
// A CSS colour expression: hex, rgb()/rgba(), color-mix(in srgb, …), white, black, transparent.
std::optional<om::Color> color(std::string_view text);
// The first two colours of a CSS gradient expression.
std::optional<std::pair<om::Color, om::Color>> gradient(std::string_view text);
// A theme from a JSON object of variables (a shop item or the server's themeVars).
std::optional<ThemeDef> def_from_vars(std::string_view id, const nlohmann::json& value);

// themes.json: read and written as a whole; an unreadable file, or one past kMaxCacheBytes, is
// an empty list.
std::string cache_path();
std::vector<ThemeDef> load_cache();
void save_cache(const std::vector<ThemeDef>& themes);
// The file's text and its strict reader, apart from the file for tests and the fuzzer.
std::string encode_cache(const std::vector<ThemeDef>& themes);
std::optional<std::vector<ThemeDef>> decode_cache(std::string_view text, std::string* why);

}  // namespace site
}  // namespace theme
