// The "Paramètres" page: its header, then the section cards in their fixed order, each an
// inset column with a title row and the section's own controls on a surface-coloured card.
// Cards shown only under a condition (disliked items, concert alerts, the music archive) take
// no space while hidden.
#include <cmath>
#include <functional>

#include "ui/settings/internal.hpp"

namespace ui::settings {
namespace {

float round32(float v) { return std::isfinite(v) ? std::round(v * 32) / 32 : v; }

// One card: the background is painted first at the height the content took in the previous
// frame, so that it lies behind what follows; a change of height asks for another frame.
void card(Ui& ui, const theme::Palette& pal, std::string_view title, std::string_view icon,
          const std::function<void(Ui&)>& body) {
  Context cx = ui.ctx();
  const Rect outer(Vec2{round32(ui.cursor().x), round32(ui.cursor().y)},
                   Vec2{round32(ui.max_rect().max.x), round32(ui.max_rect().max.y)});
  const float pad = pal.term ? 16 : 24;
  const float line = theme::applied().term ? css::hairline(ui) : 0;
  const float inset = pad + line;
  const Id id = ui.id().with("settings").with(title);
  float& last_h = cx.data<float>(id.with("card-h"), 0.0f);
  if (last_h > 0) {
    const Rect bg(outer.min, {outer.max.x, outer.min.y + last_h});
    ui.painter().rect(bg, sq(12), pal.surface, line > 0 ? Stroke{line, pal.border} : Stroke{}, StrokeKind::Inside);
  }
  Ui inner(cx, id, Rect({outer.min.x + inset, outer.min.y + inset}, {outer.max.x - inset, outer.max.y}), ui.painter());
  inner.set_spacing(0);
  const FontId title_f = bold(18);
  const float lh = css::line_h(inner, title_f);
  const Rect head = css::row(inner, lh + 12);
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
  ui.add_space(20);
}

}  // namespace

void show(Ui& ui, app::App& app) {
  ui.set_spacing(0);
  app.load_account();
  app.load_concerts();
  const theme::Palette pal = app.palette;
  auto section = [&](std::string_view title, std::string_view icon, void (*body)(Ui&, app::App&)) {
    card(ui, pal, title, icon, [&](Ui& in) { body(in, app); });
  };

  const FontId head_f = bold(24);
  const float lh = css::line_h(ui, head_f);
  const Rect head = css::row(ui, lh);
  css::put(ui, head_f, css::galley(ui, "Paramètres", head_f, pal.text, 0, head.width()), pal.text, head.min.x,
           head.min.y, lh);

  section("Thème", "", theme_section);
  section("Style de l'interface", "\xEF\x84\x9B", style_section);
  section("Mode transparent", "\xEF\x81\x83", glass_section);
  if (dislikes_shown(app)) section("Suggestions écartées", "\xEF\x81\x9E", dislikes_section);
  section("Qualité audio", "\xEF\xA0\xBE", quality_section);
  bool audio = false;
  card(ui, pal, "Niveau sonore", "\xEF\x80\xA8", [&](Ui& in) { audio |= loudness_section(in, app); });
  card(ui, pal, "Égaliseur", "\xEF\x87\x9E", [&](Ui& in) { audio |= eq_section(in, app); });
  if (audio) app.apply_eq();
  section("Confidentialité", "\xEF\x94\x85", privacy_section);
  section("Webhooks", "\xEF\x87\xA6", webhooks);
  if (app.settings_page.concerts_configured) section("Concerts près de chez vous", "\xEF\x85\x85", concerts_section);
  section("Mini-lecteur flottant", "\xEF\x8B\x92", mini_player_section);
  section("Nouveautés", "\xEF\x82\xA1", whats_new_section);
  section("Artistes épinglés", "\xEF\x82\x8D", pinned_section);
  section("Importer un son", "\xEF\x87\x87", uploads_section);
  section("Télécharger l'application", "\xEF\x8F\x8D", downloads_section);
  card(ui, pal, "Compte Discord", "\xEF\x8E\x92", [&](Ui& in) {
    describe(in, pal,
             "Liez votre compte Discord pour afficher votre @username sur votre profil et recevoir des suggestions "
             "d'amis basées sur vos serveurs en commun.");
    linked(in, app, Account::Discord);
  });
  card(ui, pal, "Compte Google", "\xEF\x86\xA0", [&](Ui& in) {
    describe(in, pal, "Liez votre compte Google pour vous connecter rapidement sans mot de passe.");
    linked(in, app, Account::Google);
  });
  section("Importer depuis vos plateformes", "\xEF\x83\xAD", platform_section);
  section("Nettoyer la bibliothèque", "\xEF\x9F\x99", cleanup_section);
  section("Import / Export", "", transfer_section);
  // Whether the archive card shows at all is the poll's answer: poll first, every frame.
  app.poll_library_export();
  if (archive_shown(app)) section("Télécharger toute ma musique", "\xEF\x87\x86", archive_section);
  section("Flux podcast RSS", "\xEF\x8B\x8E", podcast_section);
  section("Écouter sur iPhone (Subsonic)", "\xEF\x8F\x8F", subsonic_section);
  section("Cache audio", "", cache_section);
  section("Compte", "", account_section);
  section("Sécurité", "\xEF\x8F\xAD", security_section);
  section("Légal", "\xEF\x89\x8E", legal_section);
  section("Onmira Tavrel", "\xEF\x83\xA7", about_section);
}

}  // namespace ui::settings
