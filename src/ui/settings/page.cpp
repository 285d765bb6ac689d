// The "Paramètres" page: its header, then the section cards in their fixed order, each an
// inset column with a title row and the section's own controls on a surface-coloured card.
// Cards shown only under a condition (disliked items, concert alerts, the music archive) take
// no space while hidden.
#include <cmath>
#include <functional>

#include "ui/kit/metrics.hpp"
#include "ui/settings/internal.hpp"
#include "ui/kit/icons.hpp"

namespace ui::settings {
namespace {

// A card's inner margin (less in the terminal look), the room below its title, the gap below it.
constexpr float kCardPad = 24, kCardPadSquare = 16, kTitleGap = 12, kCardGap = 20;

float round32(float v) { return std::isfinite(v) ? std::round(v * 32) / 32 : v; }

// One card: the background is painted first at the height the content took in the previous
// frame, so that it lies behind what follows; a change of height asks for another frame.
void card(Ui& ui, const theme::Palette& pal, std::string_view title, std::string_view icon,
          const std::function<void(Ui&)>& body) {
  Context cx = ui.ctx();
  const Rect outer(Vec2{round32(ui.cursor().x), round32(ui.cursor().y)},
                   Vec2{round32(ui.max_rect().max.x), round32(ui.max_rect().max.y)});
  const float pad = pal.term ? kCardPadSquare : kCardPad;
  const float line = theme::applied().term ? css::hairline(ui) : 0;
  const float inset = pad + line;
  const Id id = ui.id().with("settings").with(title);
  float& last_h = cx.data<float>(id.with("card-h"), 0.0f);
  if (last_h > 0) {
    const Rect bg(outer.min, {outer.max.x, outer.min.y + last_h});
    ui.painter().rect(bg, kit::corner(kit::kCornerCard), pal.surface, line > 0 ? Stroke{line, pal.border} : Stroke{}, StrokeKind::Inside);
  }
  Ui inner(cx, id, Rect({outer.min.x + inset, outer.min.y + inset}, {outer.max.x - inset, outer.max.y}), ui.painter());
  inner.set_spacing(0);
  const FontId title_f = bold(18);
  const float lh = css::line_h(inner, title_f);
  const Rect head = css::row(inner, lh + kTitleGap);
  float x = head.min.x;
  if (!icon.empty()) {
    x += css::icon_left(inner, icon, pal.primary, head.min.x, head.min.y + lh / 2, 18);
    x += css::width(inner, " ", title_f);
  }
  css::put(inner, title_f, css::galley(inner, title, title_f, pal.text, 0, std::max(0.0f, head.max.x - x)), pal.text, x,
           head.min.y, lh);
  body(inner);
  const float h = inner.cursor().y + inset - outer.min.y;
  if (std::abs(h - last_h) > 0.01f) {
    last_h = h;
    cx.request_repaint();
  }
  ui.allocate_space({outer.width(), h});
  ui.add_space(kCardGap);
}

}  // namespace

void show(Ui& ui, app::App& app) {
  ui.set_spacing(0);
  app.load_account();
  app.load_concerts();
  const theme::Palette pal = app.appearance.palette;
  auto section = [&](std::string_view title, std::string_view icon, void (*body)(Ui&, app::App&)) {
    card(ui, pal, title, icon, [&](Ui& in) { body(in, app); });
  };

  const FontId head_f = bold(24);
  const float lh = css::line_h(ui, head_f);
  const Rect head = css::row(ui, lh);
  css::put(ui, head_f, css::galley(ui, "Paramètres", head_f, pal.text, 0, head.width()), pal.text, head.min.x,
           head.min.y, lh);

  section("Thème", "", theme_section);
  section("Style de l'interface", icon::gamepad, style_section);
  section("Mode transparent", icon::droplet, glass_section);
  if (dislikes_shown(app)) section("Suggestions écartées", icon::ban, dislikes_section);
  section("Qualité audio", icon::wave_square, quality_section);
  section("Niveau sonore", icon::volume_high, loudness_section);
  section("Égaliseur", icon::sliders, eq_section);
  section("Confidentialité", icon::user_shield, privacy_section);
  section("Webhooks", icon::plug, webhooks);
  if (app.settings_page.concerts_configured) section("Concerts près de chez vous", icon::ticket, concerts_section);
  section("Mini-lecteur flottant", icon::window_restore, mini_player_section);
  section("Nouveautés", icon::bullhorn, whats_new_section);
  section("Artistes épinglés", icon::thumbtack, pinned_section);
  section("Importer un son", icon::file_audio, uploads_section);
  section("Télécharger l'application", icon::mobile_screen_button, downloads_section);
  card(ui, pal, "Compte Discord", icon::discord, [&](Ui& in) {
    describe(in, pal,
             "Liez votre compte Discord pour afficher votre @username sur votre profil et recevoir des suggestions "
             "d'amis basées sur vos serveurs en commun.");
    linked(in, app, Account::Discord);
  });
  card(ui, pal, "Compte Google", icon::google, [&](Ui& in) {
    describe(in, pal, "Liez votre compte Google pour vous connecter rapidement sans mot de passe.");
    linked(in, app, Account::Google);
  });
  section("Importer depuis vos plateformes", icon::cloud_arrow_down, platform_section);
  section("Nettoyer la bibliothèque", icon::screwdriver_wrench, cleanup_section);
  section("Import / Export", "", transfer_section);
  // Whether the archive card shows at all is the poll's answer: poll first, every frame.
  app.poll_library_export();
  if (archive_shown(app)) section("Télécharger toute ma musique", icon::file_zipper, archive_section);
  section("Flux podcast RSS", icon::podcast, podcast_section);
  section("Écouter sur iPhone (Subsonic)", icon::mobile_screen, subsonic_section);
  section("Cache audio", "", cache_section);
  section("Compte", "", account_section);
  section("Sécurité", icon::shield_halved, security_section);
  section("Légal", icon::scale_balanced, legal_section);
  section("Onmira Tavrel", icon::bolt, about_section);
}

}  // namespace ui::settings
