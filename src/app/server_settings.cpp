// The account's server-side settings fetched after sign-in: look and feel and the playback
// choices the service keeps for the account win over what this machine remembered.
#include "app.hpp"

namespace app {

void App::apply_server_settings(models::ServerSettings s) {
  if (s.theme && !s.theme->empty()) theme = *s.theme;
  accent = s.accent;
  if (s.customTheme) custom_colours = api::Json(*s.customTheme);
  else custom_colours.reset();
  ui_style = s.uiStyle;
  if (s.glass) glass = *s.glass;

  shop_theme.reset();
  if (s.themeVars) shop_theme = theme::site::def_from_vars(theme, *s.themeVars);
  refresh_palette();

  if (auto eq = s.eq_gains()) {
    prefs.eq_gains.assign(eq->first.begin(), eq->first.end());
    prefs.eq_enabled = eq->second;
  }
  if (s.normalize) prefs.normalize = *s.normalize;
  if (s.quality) prefs.low_quality = *s.quality == "low";
  if (s.autoplay) prefs.autoplay = *s.autoplay;
  if (s.crossfade) prefs.crossfade = *s.crossfade;
  if (s.crossfadeDuration) prefs.crossfade_duration = static_cast<float>(*s.crossfadeDuration);
  if (s.pinnedOnly) prefs.pinned_only = *s.pinnedOnly;

  prefs.theme = theme;
  prefs.accent = accent;
  prefs.save();
  if (engine) engine->configure(engine_settings(prefs));
}

}  // namespace app
