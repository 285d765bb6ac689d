#pragma once
// The look the user chose: the theme, the accent, the interface style, the transparent mode,
// and the palette built from all of them with the site's and the shop's theme definitions.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/color.hpp"
#include "base/revised.hpp"
#include "theme/palette.hpp"
#include "theme/site.hpp"

namespace app {

struct Glass {
  bool on = false;
  std::string source = "cover";  // "cover", "cover-color" or "color"
  std::optional<om::Color> color;
  float motion = 100;  // percent; 0 freezes the field
  // A slider or colour-field edit waits to be sent until the pointer is up.
  bool pending = false;
};

struct Appearance {
  // Replaced whole (the cache at start, a fetched list); views keep what they build of it for
  // as long as its revision stays.
  om::Revised<std::vector<theme::site::ThemeDef>> site_themes;
  std::string theme;
  std::optional<std::string> accent;
  // A shop theme's variables; used only while its id is the chosen theme.
  std::optional<theme::site::ThemeDef> shop_theme;
  std::optional<nlohmann::json> custom_colours;  // the account's "customTheme"
  std::optional<std::string> ui_style;
  Glass glass;
  theme::Palette palette;

  // Builds `palette` again from the choices above.
  void rebuild_palette();
};

}  // namespace app
