// The privacy card (two account switches) and the webhooks card: how deliveries are signed,
// the registered webhooks with their actions, and the form that adds one.
#include "ui/dialogs.hpp"
#include "ui/kit/icons.hpp"
#include "ui/settings/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::settings {
namespace {

constexpr std::string_view kActions[] = {"Tester", "Nouvelle clé", "Supprimer"};

// One webhook: its address (struck through while disabled), the events with the key hint and
// the delivery status below, and its three actions at the right, under an id of its own so
// that two hooks of one address keep apart.
void webhook_row(Ui& ui, app::App& app, const ::account::Webhook& w) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId url_f = plain(14), small_f = plain(12), action_f = semibold(14);
  const float px = css::hairline(ui);
  float b = 8;
  for (std::string_view l : kActions) b += css::width(ui, l, action_f);
  const float t = std::max(0.0f, ui.available_width() - b - 12);
  const float lh = css::line_h(ui, url_f), sh = css::line_h(ui, small_f);
  const float h = css::paragraph(ui, url_f, pal.text, w.url, 4, 0, 0, t, lh, false);
  const Rect row = css::row(ui, h + 10 + 2 * sh + 10 + px);
  const Color url_c = w.enabled ? pal.text : pal.text_secondary;
  css::paragraph(ui, url_f, url_c, w.url, 4, row.min.x, row.min.y + 10, t, lh, true);
  // A disabled hook's address is struck through its first line.
  if (!w.enabled)
    css::hline(ui, pal.text_secondary, row.min.x, row.min.x + std::min(css::width(ui, w.url, url_f), t),
               row.min.y + 10 + lh / 2);
  const float y2 = row.min.y + 10 + h;
  for (const std::string* line : {&w.summary, &w.status}) {
    const float y = line == &w.summary ? y2 : y2 + sh;
    css::put(ui, small_f, css::galley(ui, *line, small_f, pal.text_secondary, 0, t), pal.text_secondary, row.min.x, y, sh);
  }
  ui.painter().rect_filled(Rect({row.min.x, row.max.y - px}, {row.max.x, row.max.y}), 0, Color{15, 15, 15, 15});

  Context cx = ui.ctx();
  Ui scope(cx, ui.id().with("webhook").with(w.id), ui.max_rect(), ui.painter());
  const float cy = row.center().y;
  float x = row.max.x - b;
  bool clicked[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const Response r = dialogs::text_button(scope, pal, kActions[i], x, cy);
    clicked[i] = r.clicked;
    x = r.rect.max.x + 4;
  }
  if (clicked[0]) app.test_webhook(w.id);
  if (clicked[1]) app.open_dialog(::account::RenewWebhookSecret{w.id});
  if (clicked[2]) app.open_dialog(::account::DeleteWebhook{w.id});
}

// The add form on one row: the address, the two event checks and "Ajouter".
void add_form(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  css::Btn add = button(icon::plus, "Ajouter", true, 16);
  add.pad = {16, 8};
  const Vec2 bs = add.measure(ui);
  const float w1 = css::width(ui, "Titre lancé", plain(14)), w2 = css::width(ui, "Titre liké", plain(14));
  const float ih = dialogs::input_h(ui);
  const Rect row = css::row(ui, std::max(ih, bs.y));
  const float cy = row.center().y;
  // At least 60 wide: in a narrow card the field stays a field rather than a negative width.
  const float fw = std::max(60.0f, row.width() - bs.x - (w1 + 19) - (w2 + 19) - 30);
  const Rect field = Rect::from_min_size({row.min.x, cy - ih / 2}, {fw, ih});
  dialogs::input(ui, pal, field, "webhook-url", "https://example.com/hook/onmira", app.account.webhook_url);
  const float r1 = small_check(ui, pal.text, "Titre lancé", app.account.event_track_started, field.max.x + 10, cy);
  small_check(ui, pal.text, "Titre liké", app.account.event_track_liked, r1 + 10, cy);
  if (add.paint(ui, pal, Rect::from_min_size({row.max.x - bs.x, cy - bs.y / 2}, bs)).clicked) app.add_webhook();
}

}  // namespace

void privacy_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal,
           "Désactivé, on ne vous trouve qu'en tapant votre nom d'utilisateur exact. Chaque playlist se montre ou se "
           "cache pour vos amis depuis son menu ⋯.");
  if (toggle(ui, pal, app.account_settings.discoverable, "Apparaître dans la recherche d'amis")) app.set_discoverable(!app.account_settings.discoverable);
  ui.add_space(14);
  if (toggle(ui, pal, app.account_settings.share_likes, "Montrer mes likes à mes amis (fil « Cette semaine chez vos amis »)"))
    app.set_share_likes(!app.account_settings.share_likes);
}

void webhooks(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId mono = FontId::named(14, "consolas");
  const Span spans[] = {
      {plain(14),
       "Prévenez un autre service (Home Assistant, OBS, un bot…) quand vous lancez ou likez un titre. Chaque envoi est "
       "un POST JSON signé : en-tête ",
       0, pal.text_secondary},
      {mono, "X-Onmira-Signature", 0, pal.text_secondary},
      {plain(14), ", HMAC-SHA256 de « ", 0, pal.text_secondary},
      {mono, "X-Onmira-Timestamp", 0, pal.text_secondary},
      {plain(14), ".corps » avec la clé du webhook. Adresses HTTPS publiques uniquement.", 0, pal.text_secondary}};
  rich(ui, spans, false);
  ui.add_space(16);
  // On its way or failed, the list's place says so; "none" only for an answered empty list.
  bool retry = false;
  const std::vector<::account::Webhook>* list = app.account.webhooks.value();
  if (widgets::unsettled(ui, pal, app.account.webhooks, "Chargement des webhooks…", retry)) {
    ui.add_space(10);
  } else if (list->empty()) {
    describe(ui, pal, "Aucun webhook.");
  } else {
    for (const ::account::Webhook& w : *list) webhook_row(ui, app, w);
    ui.add_space(10);
  }
  if (retry) app.refresh_webhooks();
  add_form(ui, app);
}

}  // namespace ui::settings
