#pragma once
// The home feed: the nine parts one load fetches at once (a failed part says so), the mood
// collections, the friends' activity groups and the yearly recap teaser, with the readers of
// their replies.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/revised.hpp"
#include "service/api.hpp"
#include "service/models.hpp"

namespace app {

// A mood collection of the home page.
struct Mood {
  std::string id;
  std::string name;
  std::string description;
  std::string icon;  // an icon name
  std::vector<models::Track> tracks;
};
// One friend's activity of the week.
struct FeedGroup {
  std::string friend_id;
  std::string username;
  std::string accent_color;
  std::string avatar;        // a short text drawn inside the avatar disc
  std::string avatar_image;  // a URL or a service path
  std::string kind;          // "likes", or an addition to a playlist
  std::string playlist_name;
  std::int64_t count = 0;
  std::vector<models::Track> tracks;
};

struct RecapTeaser {
  std::vector<std::string> covers;  // at most 4
  std::int64_t year = 1;
  std::int64_t total_minutes = 0;
};

// The parts of the feed, each fetched by a request of its own.
enum class HomePart { Recent, Top50, Mixes, Discover, ForYou, Memories, Moods, Feed, Teaser };

struct Home {
  std::optional<std::pair<std::int64_t, std::int64_t>> coverage;  // analysed, total
  om::Revised<std::vector<models::Track>> recent;
  om::Revised<std::vector<models::Track>> top50;
  om::Revised<std::vector<models::DailyMix>> mixes;
  om::Revised<std::vector<models::Track>> discover;
  std::vector<models::Track> for_you;
  std::vector<std::string> based_on;
  std::vector<models::Track> rediscover;
  std::vector<models::Track> year_ago;
  std::vector<Mood> moods;
  std::vector<FeedGroup> feed;  // at most 6
  std::optional<RecapTeaser> recap;
  // The parts whose request failed, with the error's message; such a part keeps what the feed
  // shown before had.
  std::map<HomePart, std::string> failed;
  const std::string* failure(HomePart p) const {
    auto it = failed.find(p);
    return it == failed.end() ? nullptr : &it->second;
  }
};

// The reply of the mood list: its moods that have tracks, in order; nothing from a reply that
// is not an object.
std::vector<Mood> parse_moods(const api::Json& reply);
// The coverage pair of the mood reply: both members integers within 64 bits, else none.
std::optional<std::pair<std::int64_t, std::int64_t>> parse_coverage(const api::Json& reply);
// The first six groups of the friends feed, in order; nothing from another shape.
std::vector<FeedGroup> parse_feed(const api::Json& reply);
// A teaser only with `season` set (present, not null, not false), `eligible` true and a
// positive integer `year`.
std::optional<RecapTeaser> parse_teaser(const api::Json& reply);

// The greeting of the local hour: "Bonjour" until 11, "Bon après-midi" until 17, "Bonsoir".
const char* greeting(int hour);

}  // namespace app
