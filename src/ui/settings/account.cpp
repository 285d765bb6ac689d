// The account-side cards: uploaded sounds, the other apps, the image cache, the account's
// identity and dialogs, its login sessions, the legal texts and the about card with its
// switches, updates and logs folder.
#include "applog.hpp"
#include "platform.hpp"
#include "ui/settings/internal.hpp"
#include "updater.hpp"

namespace ui::settings {

std::string shown_email(const std::optional<std::string>& email) {
  if (!email || email->empty() || email->ends_with(".local") || email->ends_with(".invalid")) return "Aucune";
  return *email;
}

void uploads_section(Ui& ui, app::App& app) {
  describe(ui, app.palette,
           "Ajoutez un fichier audio (mp3, opus, wav, flac, m4a, aac, ogg) à la bibliothèque commune. Le son devient "
           "accessible à tout le monde via la recherche. Refusé si un son avec le même titre + auteur ou le même "
           "contenu existe déjà.");
  if (one_button(ui, app.palette, button("\xEF\x81\xA7", "Importer un audio", true, 32))) {
    app.open_local_form(std::nullopt);
  }
  // UPLOADS-LIST: the count line and ui::settings::local_tracks over the account's uploaded
  // tracks, once App holds them.
}

void downloads_section(Ui& ui, app::App& app) {
  describe(ui, app.palette, "Toutes les applications Onmira (Android, Windows…).");
  if (one_button(ui, app.palette, button("\xEF\x80\x99", "Voir les téléchargements", true, 32))) {
    app.open_downloads();
  }
}

void cache_section(Ui& ui, app::App& app) {
  describe(ui, app.palette, "Les morceaux écoutés sont mis en cache pour une lecture plus rapide");
  if (one_button(ui, app.palette, button("\xEF\x94\x9A", "Vider le cache", false))) app.clear_cache();
}

void account_section(Ui& ui, app::App& app) {
  if (!app.user) return;
  const theme::Palette& pal = app.palette;
  const models::User& u = *app.user;
  const float px = css::hairline(ui);
  const FontId label_f = prop(14), value_f = semibold(14);
  const std::pair<const char*, std::string> rows[] = {
      {"Nom d'utilisateur", u.username}, {"Email", shown_email(u.email)}, {"Rôle", u.isAdmin ? "Administrateur" : "Utilisateur"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const float h = css::line_h(ui, label_f) + 24;
    const Rect row = css::row(ui, h + (i < 2 ? px : 0));
    const float cy = row.min.y + h / 2;
    const Rect l = css::text_mid(ui, label_f, pal.text_secondary, rows[i].first, row.min.x, cy, row.width());
    const float vw = std::max(0.0f, row.max.x - l.max.x - 16);
    const GalleyPtr g = css::galley(ui, rows[i].second, value_f, pal.text, 0, vw);
    css::put(ui, value_f, g, pal.text, row.max.x - g->rect.width(), cy - css::line_h(ui, value_f) / 2, css::line_h(ui, value_f));
    if (i < 2) css::hline(ui, pal.border, row.min.x, row.max.x, row.max.y - px);
  }
  ui.add_space(16);
  // OMID: App::omid_exclusive once the account loads read it; until then the account is not
  // managed only through OM'ID.
  const bool omid = false;
  const bool has_password = u.hasPassword.value_or(true);
  std::vector<css::Btn> list;
  if (!omid) list.push_back(button("\xEF\x82\x84", has_password ? "Changer le mot de passe" : "Créer un mot de passe", false));
  list.push_back(button("\xEF\x80\x87", "Changer le pseudo", false));
  if (!omid) list.push_back(button("\xEF\x83\xA0", "Changer l'email", false));
  if (auto i = buttons(ui, pal, list)) {
    const std::string& label = list[*i].label;
    if (label == "Changer le pseudo") app.open_dialog(account::ChangeUsername{});
    else if (label == "Changer l'email") app.open_dialog(account::ChangeEmail{});
    else app.open_dialog(account::ChangePassword{});
  }
  if (omid) {
    ui.add_space(10);
    describe(ui, pal,
             "Mot de passe, adresse mail, clés d'accès, double authentification et appareils connectés se gèrent dans "
             "votre compte OM'ID.");
  }
  ui.add_space(12);
  css::Btn del = button("\xEF\x87\xB8", "Supprimer mon compte", false);
  del.colors = std::array<Color, 3>{Color::hex(0xff5555), Color::hex(0xffffff), pal.border};
  if (one_button(ui, pal, del)) {
    app.open_dialog(account::DeleteAccount{});
  }
}

void security_section(Ui& ui, app::App& app) {
  describe(ui, app.palette,
           "Les appareils connectés à votre compte. Fermez ceux que vous ne reconnaissez pas : ils devront se "
           "reconnecter.");
  // SESSIONS: the login sessions of App (each with its device tile, label, "Cette session" pill,
  // detail line and "Déconnecter cet appareil"), and "Déconnecter tous les autres appareils",
  // once App loads them. Not loaded: nothing more.
}

void legal_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.palette;
  const Span spans[] = {{prop(14), "Conditions d'utilisation", 1, pal.primary},
                        {prop(14), " \xC2\xA0\xC2\xB7\xC2\xA0 ", 0, pal.text_secondary},
                        {prop(14), "Politique de confidentialité", 2, pal.primary}};
  if (auto link = rich(ui, spans, false)) {
    if (*link == 1) app.open_legal("Conditions d'utilisation", "/tos");
    if (*link == 2) app.open_legal("Politique de confidentialité", "/privacy");
  }
  ui.add_space(16);
}

void about_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.palette;
  describe(ui, pal,
           applog::fill("{}, version {} : la version légère et rapide de Onmira pour {}.", {"Onmira Tavrel", "1.1.0", "Linux"}));
  if (toggle(ui, pal, app.prefs.discord_presence, "Afficher l'écoute en cours sur Discord"))
    app.set_discord_presence(!app.prefs.discord_presence);
  ui.add_space(14);
  if (toggle(ui, pal, app.prefs.autoplay, "Lecture automatique à la fin de la file")) app.set_autoplay(!app.prefs.autoplay);
  ui.add_space(16);
  describe(ui, pal, "Les mises à jour arrivent par le gestionnaire de paquets du système.");
  const bool installed = updater::installed();
  const bool ready = std::holds_alternative<updater::state::Ready>(app.updates.state);
  std::vector<css::Btn> list;
  if (installed)
    list.push_back(ready ? button("\xEF\x8B\xB1", "Redémarrer et installer", true, 32)
                         : button("\xEF\x8B\xB1", "Rechercher une mise à jour", false));
  list.push_back(button("\xEF\x81\xBC", "Ouvrir le dossier des journaux", false));
  const auto clicked = buttons(ui, pal, list);
  if (!clicked) return;
  if (installed && *clicked == 0) {
    if (!ready) {
      app.check_updates();
    } else if (app.launch_installer(true)) {
      app.quit_requested = true;
      if (app.window) app.window->command(app::WindowCmd::Close);
    }
    return;
  }
  platform::open_folder(platform::join(platform::private_dir(platform::xdg("XDG_DATA_HOME", ".local/share")), "logs"));
}

}  // namespace ui::settings
