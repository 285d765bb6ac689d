/*
 * Turns JSON into the shop, wallet, battle pass and leaderboard records. Every function follows
 * the same two steps: a compile-time table ties keys to members, then decode receives the JSON,
 * the record's name and that table and gives back the record or an error. No state is shared
 * between calls, so they can run in any order. Composite records such as the shop or the
 * leaderboard list only their own keys; the items, tiers and rows inside them have tables of their
 * own.
 */
#include "service/models/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Shop and wallet.

Decoded<ShopItem> ShopItem::from_json(Json v) {
  using S = ShopItem;
  // The template argument is the member written to and the quoted text is the key read, so
  // renaming a member leaves the JSON format alone while editing the text changes it. Being static
  // constexpr, the table is built at compile time and not again on each call. The flags go through
  // strict, the plain texts and the price through lenient; a new key needs one of the two picked
  // deliberately.
  static constexpr Field<S> f[] = {
      lenient<&S::id>("id"),
      lenient<&S::type>("type"),
      lenient<&S::name>("name"),
      lenient<&S::price>("price"),
      lenient<&S::desc>("desc"),
      strict<&S::seasonal>("seasonal"),
      strict<&S::inSeason>("inSeason"),
      strict<&S::limited>("limited"),
      lenient<&S::event>("event"),
      lenient<&S::availableUntil>("availableUntil"),
      lenient<&S::passSeason>("passSeason"),
      strict<&S::exclusive>("exclusive"),
      strict<&S::owned>("owned"),
      strict<&S::equipped>("equipped"),
      strict<&S::affordable>("affordable"),
      strict<&S::dynamic>("dynamic"),
      lenient<&S::term>("term"),
      strict<&S::vars>("vars"),
      strict<&S::grad>("grad"),
  };
  return decode(v, "ShopItem", f);
}

Decoded<ShopEvent> ShopEvent::from_json(Json v) {
  static constexpr Field<ShopEvent> f[] = {
      lenient<&ShopEvent::id>("id"),
      lenient<&ShopEvent::name>("name"),
      lenient<&ShopEvent::desc>("desc"),
      lenient<&ShopEvent::endsAt>("endsAt"),
  };
  return decode(v, "ShopEvent", f);
}

Decoded<Shop> Shop::from_json(Json v) {
  // The keys of an item or an event are listed in the ShopItem and ShopEvent tables, so a new item
  // key belongs there and not here.
  static constexpr Field<Shop> f[] = {
      lenient<&Shop::balance>("balance"),
      lenient<&Shop::items>("items"),
      lenient<&Shop::events>("events"),
  };
  return decode(v, "Shop", f);
}

Decoded<Inventory> Inventory::from_json(Json v) {
  static constexpr Field<Inventory> f[] = {lenient<&Inventory::items>("items")};
  return decode(v, "Inventory", f);
}

Decoded<Economy> Economy::from_json(Json v) {
  // total_earned is the one key spelled with an underscore among camel-case neighbours such as
  // intoLevel. Evening out the spelling would make the table look for a different key.
  static constexpr Field<Economy> f[] = {
      lenient<&Economy::balance>("balance"),
      lenient<&Economy::total_earned>("total_earned"),
      lenient<&Economy::level>("level"),
      lenient<&Economy::xp>("xp"),
      lenient<&Economy::intoLevel>("intoLevel"),
      lenient<&Economy::levelSpan>("levelSpan"),
      strict<&Economy::dailyAvailable>("dailyAvailable"),
      lenient<&Economy::dailyBonus>("dailyBonus"),
      lenient<&Economy::listenBankMs>("listenBankMs"),
      lenient<&Economy::owned>("owned"),
  };
  return decode(v, "Economy", f);
}

// ---------------------------------------------------------------------------------------------
// Battle pass and leaderboard.

Decoded<BattlePassReward> BattlePassReward::from_json(Json v) {
  static constexpr Field<BattlePassReward> f[] = {
      lenient<&BattlePassReward::id>("id"),
      lenient<&BattlePassReward::type>("type"),
      lenient<&BattlePassReward::name>("name"),
  };
  return decode(v, "BattlePassReward", f);
}

Decoded<BattlePassTier> BattlePassTier::from_json(Json v) {
  // All five entries are strict, level included, although level is lenient in the economy, battle
  // pass and leaderboard tables. Copying a line from one of those would change how a tier is read.
  static constexpr Field<BattlePassTier> f[] = {
      strict<&BattlePassTier::level>("level"),
      strict<&BattlePassTier::reward>("reward"),
      strict<&BattlePassTier::reached>("reached"),
      strict<&BattlePassTier::claimed>("claimed"),
      strict<&BattlePassTier::claimable>("claimable"),
  };
  return decode(v, "BattlePassTier", f);
}

Decoded<BattlePass> BattlePass::from_json(Json v) {
  // balance, level, intoLevel, levelSpan and xp use the same keys as the Economy table but are
  // read afresh from this object; nothing here carries them over from one record to the other.
  static constexpr Field<BattlePass> f[] = {
      lenient<&BattlePass::id>("id"),
      lenient<&BattlePass::name>("name"),
      lenient<&BattlePass::price>("price"),
      lenient<&BattlePass::startedAt>("startedAt"),
      strict<&BattlePass::owned>("owned"),
      lenient<&BattlePass::balance>("balance"),
      lenient<&BattlePass::level>("level"),
      lenient<&BattlePass::intoLevel>("intoLevel"),
      lenient<&BattlePass::levelSpan>("levelSpan"),
      lenient<&BattlePass::xp>("xp"),
      lenient<&BattlePass::tiers>("tiers"),
  };
  return decode(v, "BattlePass", f);
}

Decoded<LeaderboardRow> LeaderboardRow::from_json(Json v) {
  using R = LeaderboardRow;
  static constexpr Field<R> f[] = {
      lenient<&R::rank>("rank"),
      lenient<&R::id>("id"),
      lenient<&R::username>("username"),
      lenient<&R::level>("level"),
      lenient<&R::xp>("xp"),
      strict<&R::isSelf>("isSelf"),
      lenient<&R::avatar>("avatar"),
      lenient<&R::avatarImage>("avatarImage"),
      lenient<&R::accentColor>("accentColor"),
      lenient<&R::frame>("frame"),
      lenient<&R::badge>("badge"),
      lenient<&R::nameStyle>("nameStyle"),
  };
  return decode(v, "LeaderboardRow", f);
}

Decoded<LeaderboardMe> LeaderboardMe::from_json(Json v) {
  static constexpr Field<LeaderboardMe> f[] = {
      lenient<&LeaderboardMe::rank>("rank"),
      lenient<&LeaderboardMe::xp>("xp"),
      lenient<&LeaderboardMe::level>("level"),
  };
  return decode(v, "LeaderboardMe", f);
}

Decoded<LeaderboardSeason> LeaderboardSeason::from_json(Json v) {
  static constexpr Field<LeaderboardSeason> f[] = {
      lenient<&LeaderboardSeason::id>("id"),
      lenient<&LeaderboardSeason::name>("name"),
  };
  return decode(v, "LeaderboardSeason", f);
}

Decoded<Leaderboard> Leaderboard::from_json(Json v) {
  // The two optional records, season and me, go through strict, whereas the optional texts of a
  // row go through lenient.
  static constexpr Field<Leaderboard> f[] = {
      strict<&Leaderboard::season>("season"),
      lenient<&Leaderboard::top>("top"),
      strict<&Leaderboard::me>("me"),
      lenient<&Leaderboard::total>("total"),
  };
  return decode(v, "Leaderboard", f);
}

}  // namespace models
