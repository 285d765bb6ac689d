/*
 * Keeps the shop's slots in step with answers that may arrive out of order, and turns some service
 * replies into toast texts or theme variables. Each apply method compares the answer's request
 * number with its slot's mark, and on success replaces the slot and raises the mark. Catalogue and
 * battle pass answers also refresh the account figures, under the economy mark, so whichever of
 * the three requests was numbered last decides the balance.
 */
#include "app/economy.hpp"

#include <utility>

namespace app {

namespace {

// Stores the answer when it is newer than the slot's; the mark follows.
template <class Slot, class T>
bool newer(Slot& slot, std::uint64_t& mark, Stamped<T>& s) {
  // Numbers start at 1 and marks at 0, so a slot's first answer passes. With the mark at 5, answer
  // 4 is dropped and its value is left unmoved.
  if (s.seq <= mark) return false;
  mark = s.seq;
  slot = std::move(s.value);
  return true;
}

}  // namespace

bool Shop::apply_catalogue(Stamped<models::Shop> s) {
  // Copied first, because newer() moves the value out.
  const std::int64_t balance = s.value.balance;
  const std::uint64_t seq = s.seq;
  if (!newer(catalogue, marks.catalogue, s)) return false;
  // The two marks are compared separately: with catalogue at 3 and economy at 5, answer 4 replaces
  // the catalogue but leaves the balance alone. Without a loaded economy there is nothing to
  // patch, and its mark stays put so that a full answer can still land.
  if (economy && seq > marks.economy) {
    economy->balance = balance;
    marks.economy = seq;
  }
  return true;
}

bool Shop::apply_economy(Stamped<models::Economy> s) { return newer(economy, marks.economy, s); }

bool Shop::apply_inventory(Stamped<std::vector<models::ShopItem>> s) {
  return newer(inventory, marks.inventory, s);
}

bool Shop::apply_battle_pass(Stamped<models::BattlePass> s) {
  // This reference must not be read after newer(), which empties what it points to.
  const models::BattlePass& p = s.value;
  const std::int64_t balance = p.balance, level = p.level, xp = p.xp;
  const std::uint64_t seq = s.seq;
  if (!newer(battle_pass, marks.battle_pass, s)) return false;
  if (economy && seq > marks.economy) {
    economy->balance = balance;
    economy->level = level;
    economy->xp = xp;
    marks.economy = seq;
  }
  return true;
}

bool Shop::apply_leaderboard(Stamped<models::Leaderboard> s) {
  return newer(leaderboard, marks.leaderboard, s);
}

bool Shop::apply_history(Stamped<std::optional<api::Json>> s) {
  if (s.seq <= marks.history) return false;
  marks.history = s.seq;
  // A failed request is stored as JSON null, so the slot is filled and opening the tab does not
  // ask again.
  pass_history = s.value ? std::move(*s.value) : api::Json(nullptr);
  return true;
}

void Shop::reset_account() {
  catalogue = std::nullopt;
  economy.reset();
  inventory = std::nullopt;
  battle_pass.reset();
  leaderboard.reset();
  // The marks and the counter are kept: numbering goes on, and an answer at or below a mark is
  // still refused after sign-out.
  failures = {};
  daily_pending = 0;
}

std::string purchase_refusal(std::string_view code) {
  if (code == "insufficient_funds") return "Pas assez de OM'Coins";
  if (code == "already_owned") return "Tu possèdes déjà cet article";
  if (code == "out_of_season") return "Cet article n'est disponible que pendant sa saison";
  if (code == "event_over") return "Cette édition limitée n'est plus en vente";
  if (code == "unknown_item") return "Article introuvable";
  // Other codes are shown as received, which lets a plain error message through.
  return std::string(code);
}

std::string daily_claimed(const api::Json& reply) {
  if (reply.is_object()) {
    auto it = reply.find("earned");
    if (it != reply.end() && it->is_number_integer()) {
      // An unsigned value past the signed range still counts as earned coins.
      const bool positive = it->is_number_unsigned() ? it->get<std::uint64_t>() >= 1
                                                     : it->get<std::int64_t>() >= 1;
      // An "earned" of 25 gives "+25 OM'Coins : …"; zero, negative, fractional or missing amounts
      // fall through to the plain text.
      if (positive) return "+" + it->dump() + " OM'Coins : bonus du jour récupéré";
    }
  }
  return "Bonus du jour récupéré";
}

std::optional<api::Json> shop_theme_object(const models::ShopItem& item) {
  if (!item.vars) return std::nullopt;
  api::Json obj = api::Json::object();
  for (const auto& [k, v] : item.vars->get()) obj[k] = v;
  // Set after the copy, so it overrides a "term" among the variables; otherwise that one is kept.
  if (item.term && (*item.term == "1" || *item.term == "true")) obj["term"] = true;
  return obj;
}

}  // namespace app
