// Four cards of local and account switches: concert alerts around a city, the floating mini
// player, the what's-new window after updates and the pinned-artists-only mode.
#include "base/applog.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/settings/internal.hpp"
#include "ui/sleep.hpp"

namespace ui::settings {
namespace {

// Value and label pairs: the code goes into the account settings, the label is what the user
// reads. The list is a function-local static, so it is built once and the reference handed to both
// dropdown_w and select stays valid from frame to frame.
const std::vector<std::pair<std::string, std::string>>& countries() {
  static const std::vector<std::pair<std::string, std::string>> list = {
      {"FR", "France"},  {"BE", "Belgique"},     {"CH", "Suisse"},   {"LU", "Luxembourg"},
      {"CA", "Canada"},  {"DE", "Allemagne"},    {"ES", "Espagne"},  {"IT", "Italie"},
      {"GB", "Royaume-Uni"}, {"NL", "Pays-Bas"}, {"US", "États-Unis"}};
  return list;
}

const std::vector<std::pair<std::string, std::string>>& radii() {
  static const std::vector<std::pair<std::string, std::string>> list = {
      {"25", "25 km"}, {"50", "50 km"}, {"100", "100 km"}, {"200", "200 km"}};
  return list;
}

// Width of a dropdown from its widest label, plus 44 points around it. Measuring the whole list
// rather than the current choice keeps the box from changing size when another option is picked.
// The 13.333 font has to match the size given to select.
float dropdown_w(const Ui& ui, const std::vector<std::pair<std::string, std::string>>& options) {
  float w = 0;
  for (const auto& o : options) w = std::max(w, css::width(ui, o.second, plain(13.333f)));
  return w + 44;
}

}  // namespace

void concerts_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal,
           "Les dates de vos artistes épinglés autour de votre ville arrivent dans les notifications (vérifié chaque "
           "jour, via Ticketmaster). Laissez la ville vide pour ne plus rien recevoir.");
  css::Btn save = button("", "Enregistrer", false);
  const Vec2 bs = save.measure(ui);
  const float ih = dialogs::input_h(ui);
  const float px = css::hairline(ui);
  const float dh = css::line_h(ui, plain(13.333f)) + 20 + 2 * px;
  // The row must be tall enough for both the button and the input. The controls are then centred
  // on cy, so their different heights still line up.
  const Rect row = css::row(ui, std::max(bs.y, ih));
  const float cy = row.center().y;
  // Laid out from the right edge inwards with gaps of 10, and the city takes what remains. In a
  // row 600 wide with a button of 110, a radius list of 90 and a country list of 140, the button
  // starts at 490, the radius spans 390 to 480, the country 240 to 380 and the city 0 to 230.
  const Rect btn = Rect::from_min_size({row.max.x - bs.x, cy - bs.y / 2}, bs);
  const float rw = dropdown_w(ui, radii()), cw = dropdown_w(ui, countries());
  const Rect radius_r({btn.min.x - 10 - rw, cy - dh / 2}, {btn.min.x - 10, cy + dh / 2});
  const Rect country_r({radius_r.min.x - 10 - cw, cy - dh / 2}, {radius_r.min.x - 10, cy + dh / 2});
  // In a narrow row the country list may start left of the row itself; the max then gives the city
  // field a width of zero instead of a negative one.
  const Rect city_r({row.min.x, cy - ih / 2}, {std::max(row.min.x, country_r.min.x - 10), cy + ih / 2});
  dialogs::input(ui, pal, city_r, "concerts-city", "Votre ville", app.account_settings.concerts.city);
  const float rad = kit::corner(kit::kCorner);
  // A pick changes the edited value in the account settings at once, but this card calls
  // save_concerts only when the button is clicked.
  if (auto v = sleep::select(ui, pal, country_r, "concerts-country", 13.333f, app.account_settings.concerts.country, countries(), rad,
                             pal.surface_hover))
    app.account_settings.concerts.country = *v;
  if (auto v = sleep::select(ui, pal, radius_r, "concerts-radius", 13.333f, app.account_settings.concerts.radius_text, radii(), rad,
                             pal.surface_hover))
    app.account_settings.concerts.radius_text = *v;
  if (save.paint(ui, pal, btn).clicked) app.save_concerts();
  // Built from saved_city and radius_km, not from the fields edited above, so the sentence does
  // not follow the user's typing.
  const std::string status =
      app.account_settings.concerts.saved_city ? applog::fill("Alertes actives autour de {} ({} km).",
                                            {*app.account_settings.concerts.saved_city, std::to_string(app.account_settings.concerts.radius_km)})
                              : std::string("Aucune ville choisie.");
  describe(ui, pal, status);
}

void mini_player_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette,
           "Une petite fenêtre toujours visible, au-dessus des autres applications, pour voir le titre en cours et "
           "piloter la lecture. Elle s'ouvre avec le bouton qui apparaît en haut de la vue en cours.");
  // The toggle only reports the click; the flip is made here, by passing the opposite of the
  // current preference to the setter.
  if (toggle(ui, app.appearance.palette, app.prefs.mini_player, "Activer le mini-lecteur sur cet appareil"))
    app.set_mini_player_pref(!app.prefs.mini_player);
}

void whats_new_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette, "Après chaque mise à jour de Onmira, une fenêtre résume ce qui a été ajouté ou corrigé.");
  if (toggle(ui, app.appearance.palette, app.account_settings.show_changelog, "Afficher les nouveautés après une mise à jour"))
    app.set_show_changelog(!app.account_settings.show_changelog);
  ui.add_space(14);
  if (one_button(ui, app.appearance.palette, button(icon::list, "Voir les nouveautés", false))) app.open_changelog();
}

void pinned_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette, "Écoutez uniquement la musique de vos artistes favoris");
  if (toggle(ui, app.appearance.palette, app.prefs.pinned_only, "Mode artistes épinglés uniquement"))
    app.set_pinned_only(!app.prefs.pinned_only);
}

}  // namespace ui::settings
