// The account-side cards: uploaded sounds, the other apps, the image cache, the account's
// identity and dialogs, its login sessions, the legal texts and the about card with its
// switches, updates and logs folder.
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/settings/internal.hpp"
#include "ui/widgets.hpp"
#include "desktop/updater.hpp"

namespace ui::settings {

// The pill that marks the session in use.
constexpr float kSessionPillRadius = 10;

std::string shown_email(const std::optional<std::string>& email) {
  if (!email || email->empty() || email->ends_with(".local") || email->ends_with(".invalid")) return "Aucune";
  return *email;
}

void uploads_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette,
           "Ajoutez un fichier audio (mp3, opus, wav, flac, m4a, aac, ogg) à la bibliothèque commune. Le son devient "
           "accessible à tout le monde via la recherche. Refusé si un son avec le même titre + auteur ou le même "
           "contenu existe déjà.");
  if (one_button(ui, app.appearance.palette, button(icon::plus, "Importer un audio", true, 32))) {
    app.open_local_form(std::nullopt);
  }
  // On its way or failed, the place of the list says so.
  ui.add_space(16);
  bool retry = false;
  const bool unsettled = widgets::unsettled(ui, app.appearance.palette, app.account.local_tracks, "Chargement…", retry);
  // Acted on before the early return: a list still unsettled leaves the function on the next line,
  // and the click would be lost.
  if (retry) app.refresh_local_tracks();
  if (unsettled) return;
  // The pointer is used below without a null test, so nothing that reads it may move above the
  // unsettled check.
  const std::vector<models::Track>* tracks = app.account.local_tracks.value();
  const FontId f = plain(13);
  if (tracks->empty()) {
    css::block_text(ui, f, app.appearance.palette.text_secondary, "Aucun son importé pour le moment.");
    return;
  }
  const std::size_t n = tracks->size();
  // One suffix serves both words: 1 gives "1 son importé", 3 gives "3 sons importés". Zero never
  // gets here, since the empty list has returned.
  const char* s = n == 1 ? "" : "s";
  css::block_text(ui, f, app.appearance.palette.text_secondary,
                  applog::fill("{} son{} importé{} dans la bibliothèque commune.", {std::to_string(n), s, s}));
  ui.add_space(8);
  // The block is reserved at the height computed for n rows, then the list is drawn inside that
  // same rectangle. The height helper and the row drawing therefore have to agree on the row size.
  const Rect area = css::row(ui, local_tracks_height(n));
  ui.scroll_area(area, "local-imports", [&](Ui& in) { local_tracks(in, *tracks, app); });
}

void downloads_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette, "Toutes les applications Onmira (Android, Windows…).");
  if (one_button(ui, app.appearance.palette, button(icon::download, "Voir les téléchargements", true, 32))) {
    app.open_downloads();
  }
}

void cache_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette, "Les morceaux écoutés sont mis en cache pour une lecture plus rapide");
  if (one_button(ui, app.appearance.palette, button(icon::broom, "Vider le cache", false))) app.clear_cache();
}

void account_section(Ui& ui, app::App& app) {
  // With nobody signed in the card stays empty; everything below reads the user through a
  // reference taken from this optional.
  if (!app.login.user) return;
  const theme::Palette& pal = app.appearance.palette;
  const models::User& u = *app.login.user;
  const float px = css::hairline(ui);
  const FontId label_f = plain(14), value_f = semibold(14);
  const std::pair<const char*, std::string> rows[] = {
      {"Nom d'utilisateur", u.username}, {"Email", shown_email(u.email)}, {"Rôle", u.isAdmin ? "Administrateur" : "Utilisateur"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const float h = css::line_h(ui, label_f) + 24;
    // The hairline is added to the first two rows only, on top of the text height h. Since cy is
    // computed from h alone, the text stays centred in its own space and the separator sits below
    // it.
    const Rect row = css::row(ui, h + (i < 2 ? px : 0));
    const float cy = row.min.y + h / 2;
    const Rect l = css::text_mid(ui, label_f, pal.text_secondary, rows[i].first, row.min.x, cy, row.width());
    // The value gets what the label leaves, less a 16-point gap, and never a negative width. It is
    // laid out first so that its real width can be subtracted from the right edge to align it.
    const float vw = std::max(0.0f, row.max.x - l.max.x - 16);
    const GalleyPtr g = css::galley(ui, rows[i].second, value_f, pal.text, 0, vw);
    css::put(ui, value_f, g, pal.text, row.max.x - g->rect.width(), cy - css::line_h(ui, value_f) / 2, css::line_h(ui, value_f));
    if (i < 2) css::hline(ui, pal.border, row.min.x, row.max.x, row.max.y - px);
  }
  ui.add_space(16);
  // Accounts managed by the single-sign-on service change their password and e-mail there.
  const bool omid = app.account.exclusive;
  // An account that does not say whether it has a password is treated as having one, so the button
  // reads "Changer" and not "Créer".
  const bool has_password = u.hasPassword.value_or(true);
  std::vector<css::Btn> list;
  if (!omid) list.push_back(button(icon::key, has_password ? "Changer le mot de passe" : "Créer un mot de passe", false));
  list.push_back(button(icon::user, "Changer le pseudo", false));
  if (!omid) list.push_back(button(icon::envelope, "Changer l'email", false));
  if (auto i = buttons(ui, pal, list)) {
    // The choice is made by label because the index depends on which buttons were added: index 0
    // is the password button normally, but the username button when omid is set. The texts
    // compared here must stay identical to those pushed above. The password button has two
    // possible labels, so it is the final else.
    const std::string& label = list[*i].label;
    if (label == "Changer le pseudo") app.open_dialog(::account::ChangeUsername{});
    else if (label == "Changer l'email") app.open_dialog(::account::ChangeEmail{});
    else app.open_dialog(::account::ChangePassword{});
  }
  if (omid) {
    ui.add_space(10);
    describe(ui, pal,
             "Mot de passe, adresse mail, clés d'accès, double authentification et appareils connectés se gèrent dans "
             "votre compte OM'ID.");
  }
  ui.add_space(12);
  css::Btn del = button(icon::trash, "Supprimer mon compte", false);
  del.colors = std::array<Color, 3>{Color::hex(0xff5555), Color::hex(0xffffff), pal.border};
  if (one_button(ui, pal, del)) {
    app.open_dialog(::account::DeleteAccount{});
  }
}

void security_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette,
           "Les appareils connectés à votre compte. Fermez ceux que vous ne reconnaissez pas : ils devront se "
           "reconnecter.");
  const theme::Palette& pal = app.appearance.palette;
  bool retry = false;
  const bool unsettled = widgets::unsettled(ui, pal, app.account.sessions, "Chargement des sessions…", retry);
  if (retry) app.refresh_sessions();
  if (unsettled) return;
  const Color quiet = kit::mix(Color{0, 0, 0, 0}, pal.text_secondary, 0.3f);
  const std::vector<::account::AuthSession>& list = *app.account.sessions.value();
  if (list.empty()) {
    css::block_text(ui, plain(14), quiet, "Aucune session.");
    ui.add_space(16);
    return;
  }
  const float px = css::hairline(ui);
  const FontId label_f = semibold(14), detail_f = plain(12), pill_f = bold(11);
  const float lh = css::line_h(ui, label_f), dlh = css::line_h(ui, detail_f);
  // Clicks are only noted while the rows are drawn, and acted on after the loop, so the whole list
  // is laid out before a dialog opens. `others` becomes true once a session other than the current
  // one is met.
  std::optional<std::string> revoke;
  bool others = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ::account::AuthSession& s = list[i];
    const bool last = i + 1 == list.size();
    const float x0 = ui.cursor().x, right = ui.max_rect().max.x;
    // Text starts after the 36-point tile and a 12-point gap. The 44 points held back on the right
    // keep it clear of the disconnect button, and the clamp covers a very narrow window.
    const float tx = x0 + 36 + 12, dw = std::max(0.0f, right - tx - 44);
    // Measuring pass: the row's height must be known before the row is allocated. The painting
    // call further down uses the same font, width and line height; change one and the text no
    // longer fits its row.
    const float dh = css::paragraph(ui, detail_f, pal.text_secondary, s.detail, 1000, 0, 0, dw, dlh, false);
    const float block = lh + 2 + dh;
    // The taller of tile and text decides, plus 10 points above and below. With a text block of 35
    // the row is 36 + 20 = 56; with one of 50 it is 70. Each row but the last adds its separator.
    const Rect row = css::row(ui, std::max(36.0f, block) + 20 + (last ? 0 : px));
    const Rect tile = Rect::from_min_size({row.min.x, row.min.y + 10}, {36, 36});
    ui.painter().rect_filled(tile, kit::corner(kit::kCorner), pal.surface_hover);  // set off the card's surface
    css::icon(ui, s.mobile ? icon::mobile_screen : icon::desktop, pal.text_secondary, tile.center().x, tile.center().y, 16);
    // Centred on the tile; a detail wrapped taller than the tile starts level with its top
    // rather than climbing over the row above.
    const float top = std::max(tile.min.y, tile.center().y - block / 2);
    // The label's width is capped 200 points short of the row, which leaves room for the pill that
    // follows it and for the button at the far right.
    const Rect label = css::put(ui, label_f, css::galley(ui, s.label, label_f, pal.text, 0, std::max(0.0f, row.width() - 200)),
                                pal.text, tx, top, lh);
    if (s.current) {
      // The pill is its text plus 8 points at each side and 2 above and below, and is then centred
      // on the label's line.
      const float pw = css::width(ui, "Cette session", pill_f) + 16, ph = css::line_h(ui, pill_f) + 4;
      const Rect pill = Rect::from_min_size({label.max.x + 8, top + (lh - ph) / 2}, {pw, ph});
      ui.painter().rect_filled(pill, kit::corner(kSessionPillRadius), pal.primary);
      css::text_center(ui, pill_f, pal.bg, "Cette session", pill.center().x, pill.center().y);
    }
    css::paragraph(ui, detail_f, pal.text_secondary, s.detail, 1000, tx, top + lh + 2, dw, dlh, true);
    if (!last) css::hline(ui, pal.border, row.min.x, row.max.x, row.max.y - px);
    // The current session gets no disconnect button and does not count as another device. The
    // separator is drawn before this line because the jump skips the rest of the row.
    if (s.current) continue;
    others = true;
    // The widget id carries the session's sid, so each button keeps its own identity even when the
    // list changes order between frames.
    if (css::button_at(ui, "revoke-" + s.sid, icon::right_from_bracket, row.max.x - 32, tile.center().y, 16, pal.text_secondary,
                       pal.text, "Déconnecter cet appareil")
            .clicked)
      revoke = s.sid;
  }
  if (revoke) app.open_dialog(::account::RevokeSession{*revoke});
  // With only the current session listed there is nothing else to disconnect, so the button for
  // the others is left out.
  if (!others) return;
  ui.add_space(12);
  if (one_button(ui, pal, button(icon::right_from_bracket, "Déconnecter tous les autres appareils", false)))
    app.open_dialog(::account::RevokeOtherSessions{});
}

void legal_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  // The third value is the link number returned on a click: 1 and 2 are matched below, and 0 makes
  // the separator plain text.
  const Span spans[] = {{plain(14), "Conditions d'utilisation", 1, pal.primary},
                        {plain(14), " \xC2\xA0\xC2\xB7\xC2\xA0 ", 0, pal.text_secondary},
                        {plain(14), "Politique de confidentialité", 2, pal.primary}};
  if (auto link = rich(ui, spans, false)) {
    if (*link == 1) app.open_legal("Conditions d'utilisation", "/tos");
    if (*link == 2) app.open_legal("Politique de confidentialité", "/privacy");
  }
  ui.add_space(16);
}

void about_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal,
           applog::fill("{}, version {} : la version légère et rapide de Onmira pour {}.", {"Onmira Tavrel", OM_VERSION, "Linux"}));
  if (toggle(ui, pal, app.prefs.discord_presence, "Afficher l'écoute en cours sur Discord"))
    app.set_discord_presence(!app.prefs.discord_presence);
  ui.add_space(14);
  if (toggle(ui, pal, app.prefs.autoplay, "Lecture automatique à la fin de la file")) app.set_autoplay(!app.prefs.autoplay);
  ui.add_space(16);
  describe(ui, pal, "Les mises à jour arrivent par le gestionnaire de paquets du système.");
  const bool installed = updater::installed();
  // Read once, so the button's label and the action its click takes agree within the frame.
  const bool ready = std::holds_alternative<updater::state::Ready>(app.updates.state);
  std::vector<css::Btn> list;
  if (installed)
    list.push_back(ready ? button(icon::rotate, "Redémarrer et installer", true, 32)
                         : button(icon::rotate, "Rechercher une mise à jour", false));
  list.push_back(button(icon::folder_open, "Ouvrir le dossier des journaux", false));
  const auto clicked = buttons(ui, pal, list);
  if (!clicked) return;
  // The update button exists only when `installed` is true, and is then index 0. Otherwise index 0
  // is the logs button, which is why the index alone is not enough.
  if (installed && *clicked == 0) {
    if (!ready) {
      app.check_updates();
    } else if (app.launch_installer(true)) {
      // Quitting is requested only once the installer has reported a successful launch; if it
      // fails, the application keeps running.
      app.request_quit();
    }
    return;
  }
  // Reached only for the logs button, at index 1 when the update button is present and 0 when it
  // is not.
  platform::open_folder(platform::join(platform::private_dir(platform::xdg("XDG_DATA_HOME", ".local/share")), "logs"));
}

}  // namespace ui::settings
