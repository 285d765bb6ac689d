// sources: src/service/models/decode.cpp src/service/models/tracks.cpp src/service/models/lyrics.cpp src/service/models/playlists.cpp src/service/models/users.cpp src/service/models/radio.cpp src/service/models/shop.cpp src/service/models/listening.cpp src/base/strictjson.cpp src/base/applog.cpp src/base/platform.cpp src/base/stored.cpp src/base/files.cpp src/base/textutil.cpp
// A service reply is outside bytes: read as the client reads a reply body, then as each record
// the service answers with, any bytes give a record or a refusal, never a crash, a list read
// element by element is the list read whole, and a track the reader accepts reads back the same
// from the JSON it is written as.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/strictjson.hpp"
#include "service/models.hpp"

namespace {

template <class... T>
void read_all(const models::Json& v) {
  ((void)T::from_json(v), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const models::Json v = strictjson::parse_lenient(s);
  if (v.is_discarded()) return 0;
  using namespace models;
  read_all<ArtistResult, AlbumResult, ArtistPage, AlbumPage, Chart, DailyMix, SharedCollection, Lyrics,
           Playlist, SmartRules, SmartPlaylist, LibraryExport, User, SessionData, ServerSettings,
           SubsonicAccess, FriendNowPlaying, FriendSession, Friend, PendingRequest, UserProfile,
           RadioStation, RadioCountry, Podcast, PodcastEpisode, PodcastToken, ShopItem, ShopEvent, Shop,
           Inventory, Economy, BattlePassReward, BattlePassTier, BattlePass, LeaderboardRow,
           LeaderboardMe, LeaderboardSeason, Leaderboard, DislikeTrack, DislikeArtist, Dislikes,
           StatsTrack, StatsArtist, Stats, RecapTrack, RecapArtist, RecapDiscoveries, RecapDay,
           MonthRecap>(v);
  // List replies are read one element at a time from the texts `elements` finds: over any text
  // the whole reading accepts, those are exactly the array's elements.
  const auto items = strictjson::elements(s);
  if (items.has_value() != v.is_array()) __builtin_trap();
  for (std::size_t i = 0; items && i < items->size(); ++i)
    if (i >= v.size() || strictjson::parse_lenient((*items)[i]) != v[i]) __builtin_trap();
  if (items && items->size() != v.size()) __builtin_trap();
  for (const Track& t : lenient_vec<Track>(v)) {
    const Track copy = t;
    auto back = Track::from_json(copy.to_value());
    if (!back.ok() || !(back.value() == t)) __builtin_trap();
  }
  return 0;
}
