// The shop and reward actions: loads of the economy slots, the daily bonus, battle-pass claims
// and purchase, item purchases and equips with their delayed reloads, the shop themes and their
// try-on, and the listening reward of a finished play.
//
// Loads fail silently (the slot keeps what it showed); an action ends in exactly one toast.
// The reload after an action is its own job, asked with the action and due a fixed delay later
// instead of waiting for it; the answers' request numbers keep an older reply from replacing a
// newer one whichever arrives first.
#include <chrono>
#include <utility>

#include "app/app.hpp"
#include "base/applog.hpp"

namespace app {

using namespace std::chrono_literals;

namespace {

using Counter = std::shared_ptr<std::atomic<std::uint64_t>>;
template <class T>
using Answer = Stamped<api::ApiResult<T>>;

// One numbered service read on the job thread.
template <class T, class Call>
Answer<T> ask(const Counter& c, Call&& call) {
  const std::uint64_t seq = Shop::take(c);
  return Answer<T>{seq, call()};
}

// A successful answer goes to its slot; a failure changes nothing, but a refused session still
// signs out.
template <class T>
void settle(App& app, Answer<T>& a, bool (Shop::*apply)(Stamped<T>),
            std::optional<std::string> Shop::Failures::*failure = nullptr) {
  if (!a.value.ok()) {
    if (a.value.error().status == 401) app.session_expired();
    // A slot that has nothing to show says why in its place.
    else if (failure) app.shop.failures.*failure = a.value.error().message;
    return;
  }
  if (failure) (app.shop.failures.*failure).reset();
  (app.shop.*apply)(Stamped<T>{a.seq, std::move(a.value).value()});
}

Answer<std::vector<models::ShopItem>> ask_inventory(const Counter& c, const api::Api& api) {
  const std::uint64_t seq = Shop::take(c);
  auto r = api.inventory();
  if (!r.ok()) return {seq, om::err(std::move(r.error()))};
  return {seq, std::move(r).value().items};
}

// What a reload after an action brings back, each part numbered when it was asked.
struct Reload {
  std::optional<Answer<models::Economy>> economy;
  std::optional<Answer<models::Shop>> catalogue;
  std::optional<Answer<std::vector<models::ShopItem>>> inventory;
  std::optional<Answer<models::BattlePass>> battle_pass;
};

void settle(App& app, Reload& r) {
  if (r.economy) settle(app, *r.economy, &Shop::apply_economy);
  if (r.catalogue) settle(app, *r.catalogue, &Shop::apply_catalogue);
  if (r.inventory) settle(app, *r.inventory, &Shop::apply_inventory);
  if (r.battle_pass) settle(app, *r.battle_pass, &Shop::apply_battle_pass);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loads.

void App::load_economy() {
  loads.asked.insert(SignedInLoad::Economy);
  Counter c = shop.counter;
  run<Answer<models::Economy>>(
      [c](const Handles& h) { return ask<models::Economy>(c, [&] { return h.api->economy(); }); },
      [](App& app, Answer<models::Economy> a) {
        // The coins and level of the bar: an unreachable service is tried again.
        if (!a.value.ok()) return app.load_failed(SignedInLoad::Economy, a.value.error());
        app.load_done(SignedInLoad::Economy);
        settle(app, a, &Shop::apply_economy);
      });
}

void App::load_catalogue() {
  shop.failures.catalogue.reset();  // asked again: the tab waits instead of showing the old failure
  Counter c = shop.counter;
  run<Answer<models::Shop>>(
      [c](const Handles& h) { return ask<models::Shop>(c, [&] { return h.api->shop(); }); },
      [](App& app, Answer<models::Shop> a) { settle(app, a, &Shop::apply_catalogue, &Shop::Failures::catalogue); });
}

void App::load_inventory() {
  shop.failures.inventory.reset();  // asked again: the tab waits instead of showing the old failure
  Counter c = shop.counter;
  run<Answer<std::vector<models::ShopItem>>>(
      [c](const Handles& h) { return ask_inventory(c, *h.api); },
      [](App& app, Answer<std::vector<models::ShopItem>> a) {
        settle(app, a, &Shop::apply_inventory, &Shop::Failures::inventory);
      });
}

void App::load_battle_pass() {
  shop.failures.battle_pass.reset();  // asked again: the tab waits instead of showing the old failure
  Counter c = shop.counter;
  run<Answer<models::BattlePass>>(
      [c](const Handles& h) {
        return ask<models::BattlePass>(c, [&] { return h.api->battle_pass(); });
      },
      [](App& app, Answer<models::BattlePass> a) { settle(app, a, &Shop::apply_battle_pass, &Shop::Failures::battle_pass); });
}

void App::load_leaderboard() {
  shop.failures.leaderboard.reset();  // asked again: the tab waits instead of showing the old failure
  Counter c = shop.counter;
  run<Answer<models::Leaderboard>>(
      [c](const Handles& h) {
        return ask<models::Leaderboard>(c, [&] { return h.api->leaderboard(); });
      },
      [](App& app, Answer<models::Leaderboard> a) { settle(app, a, &Shop::apply_leaderboard, &Shop::Failures::leaderboard); });
}

void App::load_pass_history() {
  // Asked again after a failure: the tab waits, rather than read the failure's null as no season.
  if (shop.failures.history) {
    shop.failures.history.reset();
    if (shop.pass_history && shop.pass_history->is_null()) shop.pass_history.reset();
  }
  Counter c = shop.counter;
  using History = std::pair<Stamped<std::optional<api::Json>>, std::optional<std::string>>;
  run<History>(
      [c](const Handles& h) {
        const std::uint64_t seq = Shop::take(c);
        auto r = h.api->call("GET", "/api/economy/battlepass/history");
        if (!r.ok()) return History{{seq, std::nullopt}, r.error().message};
        return History{{seq, std::optional<api::Json>(std::move(r).value())}, std::nullopt};
      },
      [](App& app, History s) {
        // A failure is told in the tab's place rather than read as no season at all.
        if (app.shop.apply_history(std::move(s.first))) app.shop.failures.history = std::move(s.second);
      });
}

void App::set_shop_tab(ShopTab tab) {
  shop.tab = tab;
  switch (tab) {
    case ShopTab::Inventory:
      if (!shop.inventory) load_inventory();
      break;
    case ShopTab::Pass:
      if (!shop.battle_pass) load_battle_pass();
      break;
    case ShopTab::Ranking:
      if (!shop.leaderboard) load_leaderboard();
      break;
    case ShopTab::Seasons:
      if (!shop.pass_history) load_pass_history();
      break;
    case ShopTab::Boutique:
      break;
  }
}

void App::refresh_shop() {
  load_catalogue();
  load_economy();
  switch (shop.tab) {
    case ShopTab::Inventory: load_inventory(); break;
    case ShopTab::Pass: load_battle_pass(); break;
    case ShopTab::Ranking: load_leaderboard(); break;
    case ShopTab::Seasons: load_pass_history(); break;
    case ShopTab::Boutique: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Actions.

void App::claim_daily() {
  // The claim and its reload both answer before the button takes a click again.
  if (shop.daily_pending > 0) return;
  shop.daily_pending = 2;
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("POST", "/api/economy/daily"); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (app.shop.daily_pending > 0) --app.shop.daily_pending;
        if (r.ok()) app.toast(daily_claimed(r.value()));
        else app.toast_error(std::move(r.error().message));
      });
  Counter c = shop.counter;
  run_later<Answer<models::Economy>>(
      700ms,
      [c](const Handles& h) {
        return ask<models::Economy>(c, [&] { return h.api->economy(); });
      },
      [](App& app, Answer<models::Economy> a) {
        if (app.shop.daily_pending > 0) --app.shop.daily_pending;
        settle(app, a, &Shop::apply_economy);
      });
}

void App::claim_battle_pass(std::int64_t level) {
  spawn([level](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->claim_battle_pass(level), toast_answer("Récompense récupérée"));
  });
  Counter c = shop.counter;
  run_later<Reload>(
      700ms,
      [c](const Handles& h) {
        Reload r;
        r.battle_pass = ask<models::BattlePass>(c, [&] { return h.api->battle_pass(); });
        r.economy = ask<models::Economy>(c, [&] { return h.api->economy(); });
        return r;
      },
      [](App& app, Reload r) { settle(app, r); });
}

void App::buy_battle_pass() {
  spawn([](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->call("POST", "/api/economy/battlepass/buy"), toast_answer("Battle Pass débloqué"));
  });
  load_battle_pass();
}

void App::buy_item(const std::string& id) {
  spawn([id](const Handles& h) -> Msg::Apply {
    auto r = h.api->buy_item(id);
    return r.ok() ? toast_answer("Article acheté") : toast_answer(purchase_refusal(r.error().message), true);
  });
  after_shop_change();
}

void App::buy_theme(const std::string& id) {
  // The try-on stays on screen until the service answers: bought, it becomes the saved theme;
  // refused, the theme in use before the try-on comes back, so a refused purchase never leaves
  // an unbought theme saved as the user's choice under "Thème appliqué".
  shop.theme_preview.reset();
  run<api::ApiResult<api::Json>>(
      [id](const Handles& h) { return h.api->buy_item(id); },
      [id](App& app, api::ApiResult<api::Json> r) {
        if (r.ok()) {
          app.toast("Article acheté");
          app.equip_item("theme", id);
          return;
        }
        app.restore_theme();
        app.toast_error(purchase_refusal(r.error().message));
      });
  after_shop_change();
}

void App::equip_item(const std::string& kind, std::optional<std::string> id) {
  if (kind == "theme") {
    const std::string theme_id = id ? *id : "dark";
    adopt_shop_theme_vars(theme_id);
    if (theme_available(theme_id)) {
      // The applied theme is not rolled back any more.
      shop.theme_restore.reset();
      shop.theme_preview.reset();
      set_theme(theme_id);
      toast("Thème appliqué");
    } else {
      // An id no palette knows would silently become the default look: the theme in use stays.
      end_theme_preview();
      toast("Ce thème n'est pas disponible");
    }
    after_shop_change();
    return;
  }
  const bool removing = !id;
  spawn([kind, id = std::move(id), removing](const Handles& h) -> Msg::Apply {
    return toast_or(h.api->equip_item(kind, id), toast_answer(removing ? "Décoration retirée" : "Décoration équipée"));
  });
  after_shop_change();
}

void App::after_shop_change() {
  Counter c = shop.counter;
  run_later<Reload>(
      800ms,
      [c](const Handles& h) {
        Reload r;
        r.economy = ask<models::Economy>(c, [&] { return h.api->economy(); });
        r.catalogue = ask<models::Shop>(c, [&] { return h.api->shop(); });
        r.inventory = ask_inventory(c, *h.api);
        return r;
      },
      [](App& app, Reload r) { settle(app, r); });
}

// ---------------------------------------------------------------------------------------------
// Shop themes.

void App::adopt_shop_theme_vars(const std::string& id) {
  const models::ShopItem* found = nullptr;
  auto look = [&](const std::vector<models::ShopItem>& items) {
    for (const models::ShopItem& it : items)
      if (!found && it.id == id && it.vars) found = &it;
  };
  if (shop.catalogue) look((*shop.catalogue)->items);
  if (shop.inventory) look(**shop.inventory);
  if (!found) return;
  auto obj = shop_theme_object(*found);
  if (!obj) return;
  if (auto def = theme::site::def_from_vars(id, *obj)) appearance.shop_theme = std::move(*def);
}

bool App::theme_available(const std::string& id) const {
  const auto& shop_theme = appearance.shop_theme;
  if (id == "dark" || (shop_theme && shop_theme->id == id)) return true;
  return theme::Palette::known(id, appearance.site_themes);
}

void App::preview_item(models::ShopItem item, bool from_inventory) {
  if (from_inventory) item.owned = true;
  if (item.type != "theme") {
    shop.deco_preview = std::move(item);
    return;
  }
  if (!shop.theme_restore) shop.theme_restore = appearance.theme;
  adopt_shop_theme_vars(item.id);
  appearance.theme = item.id;
  refresh_palette();
  shop.theme_preview = std::move(item);
}

void App::restore_theme() {
  if (!shop.theme_restore) return;
  std::string back = std::move(*shop.theme_restore);
  shop.theme_restore.reset();
  adopt_shop_theme_vars(back);
  appearance.theme = std::move(back);
  refresh_palette();
}

void App::end_theme_preview() {
  shop.theme_preview.reset();
  restore_theme();
}

}  // namespace app
