// The privacy card (two account switches) and the webhooks card: how deliveries are signed,
// the registered webhooks with their actions, and the form that adds one.
#include "ui/settings/internal.hpp"

namespace ui::settings {

void privacy_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.palette;
  describe(ui, pal,
           "Désactivé, on ne vous trouve qu'en tapant votre nom d'utilisateur exact. Chaque playlist se montre ou se "
           "cache pour vos amis depuis son menu ⋯.");
  if (toggle(ui, pal, app.discoverable, "Apparaître dans la recherche d'amis")) app.set_discoverable(!app.discoverable);
  ui.add_space(14);
  if (toggle(ui, pal, app.share_likes, "Montrer mes likes à mes amis (fil « Cette semaine chez vos amis »)"))
    app.set_share_likes(!app.share_likes);
}

void webhooks(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.palette;
  const FontId mono = FontId::named(14, "consolas");
  const Span spans[] = {
      {prop(14),
       "Prévenez un autre service (Home Assistant, OBS, un bot…) quand vous lancez ou likez un titre. Chaque envoi est "
       "un POST JSON signé : en-tête ",
       0, pal.text_secondary},
      {mono, "X-Onmira-Signature", 0, pal.text_secondary},
      {prop(14), ", HMAC-SHA256 de « ", 0, pal.text_secondary},
      {mono, "X-Onmira-Timestamp", 0, pal.text_secondary},
      {prop(14), ".corps » avec la clé du webhook. Adresses HTTPS publiques uniquement.", 0, pal.text_secondary}};
  rich(ui, spans, false);
  ui.add_space(16);
  // WEBHOOKS: the list of App's webhooks (rows with "Tester", "Nouvelle clé" and "Supprimer")
  // and the add form ("webhook-url", the two event checks, "Ajouter" calling App::add_webhook),
  // once the account's webhooks exist. Until then the list area stays empty.
  ui.add_space(10);
}

}  // namespace ui::settings
