#pragma once
// The colours every view paints with, from a built-in theme or a site theme, refined by the
// site accent and the user's custom colours.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theme/site.hpp"
#include "base/color.hpp"

namespace theme {

struct Palette {
  om::Color primary, primary_hover, accent_text, bg, bg_elevated, surface, surface_hover, text,
      text_secondary, text_muted, sidebar_bg, now_playing_bg, border, error;
  std::pair<om::Color, om::Color> liked_gradient;
  bool term = false;   // terminal look: square corners, monospace fonts
  bool glass = false;  // translucent variant

  static Palette of(std::string_view id, const std::vector<site::ThemeDef>& site_themes);
  static Palette from_vars(const site::ThemeDef& def);
  // Whether `of` has a palette of that id rather than falling back to the default one.
  static bool known(std::string_view id, const std::vector<site::ThemeDef>& site_themes);
  static Palette with_site_accent(Palette p, std::string_view theme,
                                  const std::optional<std::string>& accent);
  static Palette with_custom(Palette p, const nlohmann::json& custom);

  bool operator==(const Palette&) const = default;
};

// The top colour composited onto the base; always opaque.
om::Color over(om::Color top, om::Color base);

// The eight accent ids the site offers for the two base themes.
const std::vector<std::string_view>& site_accents();

// The palette the toolkit was last styled with: drawing code that is handed no palette reads
// its look from it (the terminal look's square corners, outlines and upper-case labels).
const Palette& applied();
// Takes the palette as the applied one without restyling the toolkit.
void set_applied(const Palette& palette);

}  // namespace theme
