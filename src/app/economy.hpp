#pragma once
// The coin economy as the client knows it: the shop catalogue, the user's coin account, the
// owned items, the battle pass, the leaderboard, the past seasons and the shop's open previews.
// Held by App as `App::shop`; changed on the UI thread only, by the economy actions and the
// answers of their jobs.
//
// Every service read that carries economy data takes a number from one shared counter just
// before its request leaves, and its answer is applied only when it is newer than what the slot
// already shows: jobs run side by side (a purchase's reload, a claim's reload, a page load), and
// a slow older answer must never put an older balance back over a newer one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/revised.hpp"
#include "service/api.hpp"
#include "service/models.hpp"

namespace app {

// A service answer with the number its request was sent under.
template <class T>
struct Stamped {
  std::uint64_t seq = 0;
  T value;
};

// The shop page's tabs, in the order of its tab strip: Boutique, Inventaire, Battle Pass,
// Classement, Saisons passées.
enum class ShopTab : std::uint8_t { Boutique, Inventory, Pass, Ranking, Seasons };

struct Shop {
  ShopTab tab = ShopTab::Boutique;
  // Both count their changes: the page splits and measures their items once per answer.
  om::Revised<std::optional<models::Shop>> catalogue;
  std::optional<models::Economy> economy;
  om::Revised<std::optional<std::vector<models::ShopItem>>> inventory;
  std::optional<models::BattlePass> battle_pass;
  std::optional<models::Leaderboard> leaderboard;
  // The raw past-seasons reply; JSON null after a failed request.
  std::optional<api::Json> pass_history;
  // The message of the last failed load of a slot still empty, shown in its place.
  struct Failures {
    std::optional<std::string> catalogue, inventory, battle_pass, leaderboard, history;
  } failures;

  // The theme tried on from the grid (its bar is open while present) and the theme to go back
  // to when the try-on is dismissed; the decoration shown by its dialog.
  std::optional<models::ShopItem> theme_preview;
  std::optional<std::string> theme_restore;
  std::optional<models::ShopItem> deco_preview;
  // The card key of the past season whose whole ranking is unfolded.
  std::optional<std::string> expanded_season;

  // Jobs of the daily claim still to answer (the claim and its reload): the claim button does
  // nothing while any is out.
  int daily_pending = 0;

  // The request counter shared with the jobs, and the number of the answer each slot shows.
  // The balance, level and XP of `economy` also change with catalogue and pass answers: the
  // economy mark follows whichever of them was newest.
  std::shared_ptr<std::atomic<std::uint64_t>> counter = std::make_shared<std::atomic<std::uint64_t>>(0);
  struct Marks {
    std::uint64_t catalogue = 0, economy = 0, inventory = 0, battle_pass = 0, leaderboard = 0,
                  history = 0;
  } marks;

  // The next request number; called on the job thread right before sending.
  static std::uint64_t take(const std::shared_ptr<std::atomic<std::uint64_t>>& counter) {
    return counter->fetch_add(1) + 1;
  }

  // Answers, applied when newer than the slot's; false when dropped as older.
  bool apply_catalogue(Stamped<models::Shop> s);
  bool apply_economy(Stamped<models::Economy> s);
  bool apply_inventory(Stamped<std::vector<models::ShopItem>> s);
  bool apply_battle_pass(Stamped<models::BattlePass> s);
  bool apply_leaderboard(Stamped<models::Leaderboard> s);
  bool apply_history(Stamped<std::optional<api::Json>> s);

  // Sign-out: the account's data goes; the tab, the past seasons and the previews stay.
  void reset_account();
};

// The toast of a refused purchase, from the service's error code.
std::string purchase_refusal(std::string_view code);
// The toast of a successful daily claim, from its reply.
std::string daily_claimed(const api::Json& reply);
// The variables object handed to the site-theme reader for a shop theme item: a copy of its
// `vars`, with "term": true when its `term` is "1" or "true". Absent without `vars`.
std::optional<api::Json> shop_theme_object(const models::ShopItem& item);

}  // namespace app
