/*
 * Declares the plain value records that hold decoded shop, wallet, battle pass and leaderboard
 * data. Each starts from zero, false or empty defaults, is filled by its static from_json, and
 * compares member by member. Inner records come before the ones that embed them by value, since
 * those need the complete type: rewards sit inside tiers, tiers inside a battle pass, rows inside
 * a leaderboard. A field added to an inner record therefore also takes part in comparing the outer
 * ones.
 */
#pragma once
// The shop and the wallet, the battle pass and the leaderboard.
#include "service/models/readers.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Shop and wallet.

struct ShopItem {
  std::string id;
  std::string type;  // "nameStyle", "banner", "frame", "badge", "theme"
  std::string name;
  // Numbers and flags need the explicit default, as they would otherwise hold garbage when nothing
  // fills them; texts and vectors start empty by themselves.
  std::int64_t price = 0;
  std::string desc;
  bool seasonal = false;
  bool inSeason = false;
  bool limited = false;
  std::string event;
  std::string availableUntil;
  std::string passSeason;
  bool exclusive = false;
  bool owned = false;
  bool equipped = false;
  bool affordable = false;
  bool dynamic = false;
  // The optional keeps an absent text apart from an empty one, which the plain strings above
  // cannot do.
  std::optional<std::string> term;
  std::optional<Shared<JsonObject>> vars;
  std::optional<RawJson> grad;
  static Decoded<ShopItem> from_json(Json v);
  // Defaulted, so members are compared in declaration order up to the first difference. A new
  // member needs an equality of its own, or this operator becomes deleted.
  bool operator==(const ShopItem&) const = default;
};

struct ShopEvent {
  std::string id;
  std::string name;
  std::string desc;
  std::string endsAt;
  static Decoded<ShopEvent> from_json(Json v);
  bool operator==(const ShopEvent&) const = default;
};

struct Shop {
  std::int64_t balance = 0;
  std::vector<ShopItem> items;
  std::vector<ShopEvent> events;
  static Decoded<Shop> from_json(Json v);
  bool operator==(const Shop&) const = default;
};

struct Inventory {
  std::vector<ShopItem> items;
  static Decoded<Inventory> from_json(Json v);
  bool operator==(const Inventory&) const = default;
};

struct Economy {
  std::int64_t balance = 0;
  std::int64_t total_earned = 0;
  std::int64_t level = 0;
  std::int64_t xp = 0;
  std::int64_t intoLevel = 0;
  std::int64_t levelSpan = 0;
  bool dailyAvailable = false;
  std::int64_t dailyBonus = 0;
  std::int64_t listenBankMs = 0;
  // Plain texts, unlike Inventory::items, which holds whole ShopItem records.
  std::vector<std::string> owned;
  static Decoded<Economy> from_json(Json v);
  bool operator==(const Economy&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Battle pass and leaderboard.

struct BattlePassReward {
  std::string id;
  std::string type;
  std::string name;
  static Decoded<BattlePassReward> from_json(Json v);
  bool operator==(const BattlePassReward&) const = default;
};

struct BattlePassTier {
  std::int64_t level = 0;
  // Held by value, so a reward that was never filled shows as three empty texts and not as absent.
  BattlePassReward reward;
  bool reached = false;
  bool claimed = false;
  bool claimable = false;
  static Decoded<BattlePassTier> from_json(Json v);
  bool operator==(const BattlePassTier&) const = default;
};

struct BattlePass {
  std::string id;
  std::string name;
  std::int64_t price = 0;
  std::optional<std::string> startedAt;
  bool owned = false;
  std::int64_t balance = 0;
  std::int64_t level = 0;
  std::int64_t intoLevel = 0;
  std::int64_t levelSpan = 0;
  std::int64_t xp = 0;
  std::vector<BattlePassTier> tiers;
  static Decoded<BattlePass> from_json(Json v);
  bool operator==(const BattlePass&) const = default;
};

struct LeaderboardRow {
  std::int64_t rank = 0;
  std::string id;
  std::string username;
  std::int64_t level = 0;
  std::int64_t xp = 0;
  bool isSelf = false;
  std::optional<std::string> avatar;
  std::optional<std::string> avatarImage;
  // Not optional, unlike the avatar, frame, badge and name style around it: with no colour given
  // it is simply empty.
  std::string accentColor;
  std::optional<std::string> frame;
  std::optional<std::string> badge;
  std::optional<std::string> nameStyle;
  static Decoded<LeaderboardRow> from_json(Json v);
  bool operator==(const LeaderboardRow&) const = default;
};

struct LeaderboardMe {
  std::int64_t rank = 0;
  std::int64_t xp = 0;
  std::int64_t level = 0;
  static Decoded<LeaderboardMe> from_json(Json v);
  bool operator==(const LeaderboardMe&) const = default;
};

struct LeaderboardSeason {
  std::string id;
  std::string name;
  static Decoded<LeaderboardSeason> from_json(Json v);
  bool operator==(const LeaderboardSeason&) const = default;
};

struct Leaderboard {
  std::optional<LeaderboardSeason> season;
  std::vector<LeaderboardRow> top;
  // An empty optional means there is no such record, which differs from a present one whose rank
  // is 0.
  std::optional<LeaderboardMe> me;
  std::int64_t total = 0;
  static Decoded<Leaderboard> from_json(Json v);
  bool operator==(const Leaderboard&) const = default;
};

}  // namespace models
