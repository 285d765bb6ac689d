// The economy and the statistics: wallet, shop, battle pass, leaderboard and listening figures.
#include "service/api.hpp"
#include "service/api/internal.hpp"

#include <algorithm>
#include <limits>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace api {

// --- Economy and statistics -----------------------------------------------------------------

ApiResult<models::Economy> Api::economy() const { return get<models::Economy>("/api/economy/me"); }
ApiResult<models::Shop> Api::shop() const { return get<models::Shop>("/api/economy/shop"); }
ApiResult<models::Inventory> Api::inventory() const {
  return get<models::Inventory>("/api/economy/inventory");
}
ApiResult<Json> Api::buy_item(std::string_view item_id) const {
  // The service's reply is handed back as raw JSON, so the caller has to check its shape.
  return call("POST", "/api/economy/buy", Json{{"itemId", std::string(item_id)}});
}
ApiResult<Json> Api::claim_battle_pass(std::int64_t level) const {
  return call("POST", "/api/economy/battlepass/claim", Json{{"level", level}});
}
ApiResult<Json> Api::equip_item(std::string_view kind, std::optional<std::string> item_id) const {
  // Without an item the key is still sent, with an explicit null, rather than left out.
  Json id = item_id ? Json(std::move(*item_id)) : Json(nullptr);
  return call("POST", "/api/economy/equip", Json{{"type", std::string(kind)}, {"itemId", id}});
}
ApiResult<models::BattlePass> Api::battle_pass() const {
  return get<models::BattlePass>("/api/economy/battlepass");
}
ApiResult<models::Leaderboard> Api::leaderboard() const {
  return get<models::Leaderboard>("/api/economy/leaderboard");
}

std::optional<std::string> Api::start_play(std::string_view track_id) const {
  // Only the track's id is sent here; the fuller description goes with report_play, along with the
  // ticket obtained from this call.
  auto v = call("POST", "/api/stats/play/start",
                Json{{"track", Json{{"id", std::string(track_id)}}}});
  // The reason for a failure is dropped: the caller sees only that there is no ticket.
  if (!v.ok()) return std::nullopt;
  Json t = take(v.value(), "ticket");
  // An empty ticket counts as none, so a returned value is never empty.
  if (!t.is_string() || t.get_ref<const std::string&>().empty()) return std::nullopt;
  return t.get<std::string>();
}

std::int64_t Api::report_play(const models::Track& track, std::uint64_t listened_ms,
                              std::string_view ticket) const {
  auto v = call("POST", "/api/stats/play",
                Json{{"track", track.now_playing()},
                     {"listenedMs", listened_ms},
                     {"ticket", std::string(ticket)}});
  // A failed report gives 0, which the caller cannot tell from a play that earned nothing.
  if (!v.ok()) return 0;
  Json e = take(v.value(), "earned");
  // Must come before the signed test, because is_number_integer is true of unsigned values too and
  // would skip the range check.
  if (e.is_number_unsigned()) {
    auto u = e.get<std::uint64_t>();
    // A figure beyond the signed range becomes 0 instead of wrapping round to a negative amount.
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(u)
               : 0;
  }
  // Only signed values get this far, and a negative one is returned as it is. A fraction such as
  // 2.5, a string or a missing member ends as 0.
  if (e.is_number_integer()) return e.get<std::int64_t>();
  return 0;
}

ApiResult<models::Stats> Api::stats(std::string_view range) const {
  return get<models::Stats>("/api/stats?range=" + encode(range));
}

ApiResult<models::MonthRecap> Api::month_recap(
    std::optional<std::pair<std::int32_t, std::int32_t>> month) const {
  std::string path = "/api/stats/month-recap";
  // The pair holds the year first, then the month, written without padding: {2024, 3} gives
  // ?year=2024&month=3. With no month the query is left out and the service picks the period.
  if (month)
    path += "?year=" + std::to_string(month->first) + "&month=" + std::to_string(month->second);
  return get<models::MonthRecap>(path);
}

}  // namespace api
