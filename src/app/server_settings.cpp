// The account's server-side settings as they arrive after sign-in.
#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "service/session.hpp"

namespace app {

void App::apply_server_settings(models::ServerSettings s) {
  // Look and feel.
  if (s.theme && !s.theme->empty()) appearance.theme = *s.theme;
  appearance.accent = s.accent;
  if (s.customTheme)
    appearance.custom_colours = api::Json(*s.customTheme);
  else
    appearance.custom_colours.reset();
  appearance.ui_style = s.uiStyle;
  if (s.glass) appearance.glass.on = *s.glass;
  appearance.glass.source = s.glassSource && (*s.glassSource == "color" || *s.glassSource == "cover-color")
                     ? *s.glassSource
                     : std::string("cover");
  appearance.glass.color = s.glassColor ? theme::parse_hex(*s.glassColor) : std::nullopt;
  double intensity = s.glassIntensity.value_or(100.0);
  if (std::isnan(intensity)) intensity = 100.0;
  appearance.glass.motion = static_cast<float>(std::clamp(intensity, 0.0, 200.0));
  account_settings.show_changelog = s.showChangelog.value_or(true);
  account_settings.seen_changelog = s.changelogSeen.value_or(std::string());

  // Site theme.
  appearance.shop_theme = s.themeVars ? theme::site::def_from_vars(appearance.theme, *s.themeVars) : std::nullopt;
  refresh_palette();

  // Playback and library settings: an absent key keeps the current value.
  if (auto eq = s.eq_gains()) {
    prefs.eq_gains.assign(eq->first.begin(), eq->first.end());
    prefs.eq_enabled = eq->second;
  }
  if (s.normalize) prefs.normalize = *s.normalize;
  if (s.quality) {
    sound.quality = *s.quality;
    if (*s.quality == "auto") measure_quality();
    // With "auto" the flag follows a measurement already made in this run (it runs once), so
    // the stored flag never contradicts the quality actually streamed.
    prefs.low_quality = low_quality();
  }
  if (s.autoplay) prefs.autoplay = *s.autoplay;
  if (s.crossfade) prefs.crossfade = *s.crossfade;
  if (s.crossfadeDuration) prefs.crossfade_duration = static_cast<float>(*s.crossfadeDuration);
  if (s.pinnedOnly) prefs.pinned_only = *s.pinnedOnly;
  if (s.discoverable) account_settings.discoverable = *s.discoverable;
  if (s.shareLikesWithFriends) account_settings.share_likes = *s.shareLikesWithFriends;
  if (s.libraryOrder) account_settings.library_order = *s.libraryOrder;
  // Folders: an array is read back, any other value empties the list, no key keeps it.
  if (s.playlistFolders)
    library.folders = s.playlistFolders->is_array() ? parse_folders(*s.playlistFolders)
                                            : std::vector<PlaylistFolder>{};

  prefs.theme = appearance.theme;
  prefs.accent = appearance.accent;
  prefs.save();
  if (engine) {
    const EngineSettings e = engine_settings(prefs);
    engine->set_eq(e.eq_enabled, e.eq_gains, e.normalize);
  }

  // Session restore, only while nothing is loaded.
  if (!playback.queue_index && s.session && s.session->track) {
    const models::SessionData& saved = *s.session;
    std::vector<models::Track> q = saved.queue;
    const std::string& id = saved.track->id;
    std::size_t idx = static_cast<std::size_t>(
        std::clamp<std::int64_t>(saved.queueIndex, 0, static_cast<std::int64_t>(q.size())));
    if (!(idx < q.size() && q[idx].id == id)) {
      auto it = std::find_if(q.begin(), q.end(), [&](const models::Track& t) { return t.id == id; });
      if (it != q.end()) {
        idx = static_cast<std::size_t>(it - q.begin());
      } else {
        q.insert(q.begin(), *saved.track);
        idx = 0;
      }
    }
    ++playback.queue_gen;
    playback.queue = std::move(q);
    playback.unshuffled.reset();
    playback.shuffle = saved.shuffle;
    playback.repeat = repeat_from(saved.repeat);
    play_index(idx, false, std::max(0.0, std::isnan(saved.time) ? 0.0 : saved.time));
  }
}

}  // namespace app
