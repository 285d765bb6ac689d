// Appearance actions: theme, accent and style choices, the site's themes and the palette.
#include <utility>

#include "app/app.hpp"
#include "base/applog.hpp"

namespace app {

namespace {

// The translucent variant: dark glass backgrounds. A light theme's dark text would vanish on
// them, so it takes the dark theme's text colours; other themes keep their own.
void make_glass(theme::Palette& p) {
  p.glass = true;
  if (p.bg.r + p.bg.g + p.bg.b >= 481) {
    const theme::Palette dark = theme::Palette::of("dark", {});
    p.text = dark.text;
    p.text_secondary = dark.text_secondary;
    p.text_muted = dark.text_muted;
  }
  p.bg = {14, 14, 20, 255};
  p.bg_elevated = {7, 7, 10, 117};
  p.surface = {26, 26, 31, 128};
  p.surface_hover = {43, 43, 50, 153};
  p.sidebar_bg = {3, 3, 4, 107};
  p.now_playing_bg = {5, 5, 8, 140};
  p.border = {31, 31, 31, 31};
}

}  // namespace

void App::set_theme(std::string id) {
  appearance.theme = std::move(id);
  prefs.theme = appearance.theme;
  prefs.save();
  refresh_palette();
  save_setting(api::Json{{"theme", appearance.theme}});
}

void App::set_accent(std::optional<std::string> id) {
  appearance.accent = std::move(id);
  prefs.accent = appearance.accent;
  prefs.save();
  refresh_palette();
  const auto& accent = appearance.accent;
  save_setting(api::Json{{"accent", accent ? api::Json(*accent) : api::Json(nullptr)}});
}

void App::set_ui_style(std::string style) {
  save_setting(api::Json{{"uiStyle", style}});
  appearance.ui_style = std::move(style);
}

void App::fetch_themes() {
  loads.asked.insert(SignedInLoad::Themes);
  using Themes = api::ApiResult<std::vector<theme::site::ThemeDef>>;
  run<Themes>(
      [](const Handles& h) -> Themes {
        auto css = h.api->get_text("/styles.css");
        if (!css.ok()) return om::err(std::move(css.error()));
        auto page = h.api->get_text("/");
        return theme::site::parse(css.value(), page.ok() ? page.value() : std::string());
      },
      [](App& app, Themes r) {
        if (!r.ok()) {
          applog::warn(kLogTarget, applog::fill("styles.css illisible : {}", {r.error().message}));
          // Signed out there is nothing to retry with: the sign-in asks again.
          if (!app.login.user) {
            app.loads.failed[SignedInLoad::Themes] = r.error().message;
            return;
          }
          return app.load_failed(SignedInLoad::Themes, r.error());
        }
        app.load_done(SignedInLoad::Themes);
        app.adopt_site_themes(std::move(r).value());
      });
}

void App::adopt_site_themes(std::vector<theme::site::ThemeDef> themes) {
  if (themes.empty()) {
    applog::info(kLogTarget, "Aucun thème lu sur le site, palettes du binaire conservées");
    return;
  }
  applog::info(kLogTarget, applog::fill("{} thèmes relus sur le site", {std::to_string(themes.size())}));
  theme::site::save_cache(themes);
  appearance.site_themes = std::move(themes);
  refresh_palette();
}

void Appearance::rebuild_palette() {
  theme::Palette p = shop_theme && shop_theme->id == theme
                         ? theme::Palette::from_vars(*shop_theme)
                         : theme::Palette::of(theme, site_themes);
  p = theme::Palette::with_site_accent(p, theme, accent);
  if (theme == "custom" && custom_colours) p = theme::Palette::with_custom(p, *custom_colours);
  if (glass.on) make_glass(p);
  palette = p;
}

void App::refresh_palette() {
  appearance.rebuild_palette();
  if (toolkit) toolkit->restyle(appearance.palette);
}

void App::load_settings_extras() {
  run<api::ApiResult<models::Dislikes>>([](const Handles& h) { return h.api->dislikes(); }, &App::set_dislikes);
  // Asked until had: not while on its way, again after a failure.
  if (account_settings.podcast_token.is_not_asked() || account_settings.podcast_token.is_failed()) {
    account_settings.podcast_token = Loadable<std::string>::loading();
    run<api::ApiResult<models::PodcastToken>>(
        [](const Handles& h) { return h.api->podcast_token(); },
        [](App& app, api::ApiResult<models::PodcastToken> r) {
          app.account_settings.podcast_token = r ? Loadable<std::string>::ready(std::move(r.value().token))
                                : Loadable<std::string>::failed(std::move(r.error().message));
        });
  }
  if (account_settings.subsonic.is_not_asked() || account_settings.subsonic.is_failed()) {
    // A failure leaves it unknown (the card says why) rather than offering new credentials
    // over ones that may still work; the next opening asks again.
    account_settings.subsonic = Loadable<models::SubsonicAccess>::loading();
    run<api::ApiResult<models::SubsonicAccess>>(
        [](const Handles& h) { return h.api->subsonic_access(); },
        [](App& app, api::ApiResult<models::SubsonicAccess> r) {
          app.account_settings.subsonic = Loadable<models::SubsonicAccess>::from(std::move(r));
        });
  }
}

}  // namespace app
