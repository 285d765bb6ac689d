/*
 * Decodes accounts, sessions, server settings, friends and profiles, and draws a few derived
 * values out of their looser JSON parts. Most records pass a key table to decode. The equaliser,
 * the accent colour, the bio and the trophies are instead read by hand, with a type check before
 * each text, flag or gain is taken, so an unexpected shape gives a default or nothing and not an
 * exception. The accessors work on an already decoded record and leave it unchanged, while the
 * trophy list is built straight from a JSON answer.
 */
#include "service/models/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Account and server settings.

Decoded<User> User::from_json(Json v) {
  // The member pointer carries the member's type into the reader, so changing that type in the
  // struct also changes how its key is read, with no edit here.
  static constexpr Field<User> f[] = {
      lenient<&User::id>("id"),
      lenient<&User::username>("username"),
      strict<&User::isAdmin>("isAdmin"),
      strict<&User::profile>("profile"),
      strict<&User::email>("email"),
      strict<&User::hasPassword>("hasPassword"),
      strict<&User::discord>("discord"),
      strict<&User::google>("google"),
      lenient<&User::createdAt>("createdAt"),
  };
  return decode(v, "User", f);
}

Decoded<SessionData> SessionData::from_json(Json v) {
  // queue and repeat are the only lenient entries; the position, index, shuffle and volume are
  // strict like the track.
  static constexpr Field<SessionData> f[] = {
      strict<&SessionData::track>("track"),
      strict<&SessionData::time>("time"),
      lenient<&SessionData::queue>("queue"),
      strict<&SessionData::queueIndex>("queueIndex"),
      strict<&SessionData::shuffle>("shuffle"),
      lenient<&SessionData::repeat>("repeat"),
      strict<&SessionData::volume>("volume"),
  };
  return decode(v, "SessionData", f);
}

Decoded<ServerSettings> ServerSettings::from_json(Json v) {
  using S = ServerSettings;
  // Every entry is strict, so a line copied from a table that mixes both readers needs a second
  // look before it goes in here.
  static constexpr Field<S> f[] = {
      strict<&S::session>("session"),
      strict<&S::customTheme>("customTheme"),
      strict<&S::themeVars>("themeVars"),
      strict<&S::theme>("theme"),
      strict<&S::accent>("accent"),
      strict<&S::quality>("quality"),
      strict<&S::volume>("volume"),
      strict<&S::discoverable>("discoverable"),
      strict<&S::shareLikesWithFriends>("shareLikesWithFriends"),
      strict<&S::pinnedOnly>("pinnedOnly"),
      strict<&S::autoplay>("autoplay"),
      strict<&S::crossfade>("crossfade"),
      strict<&S::crossfadeDuration>("crossfadeDuration"),
      strict<&S::eq>("eq"),
      strict<&S::normalize>("normalize"),
      strict<&S::uiStyle>("uiStyle"),
      strict<&S::glass>("glass"),
      strict<&S::glassSource>("glassSource"),
      strict<&S::glassColor>("glassColor"),
      strict<&S::glassIntensity>("glassIntensity"),
      strict<&S::showChangelog>("showChangelog"),
      strict<&S::changelogSeen>("changelogSeen"),
      strict<&S::playlistFolders>("playlistFolders"),
      strict<&S::libraryOrder>("libraryOrder"),
  };
  return decode(v, "ServerSettings", f);
}

std::optional<std::pair<std::array<float, 5>, bool>> ServerSettings::eq_gains() const {
  // An absent key and an explicit null both mean nothing was stored. Any other value gives a
  // result, so callers can tell no setting from a flat, disabled one.
  if (!eq || eq->is_null()) return std::nullopt;
  std::pair<std::array<float, 5>, bool> out{{0.f, 0.f, 0.f, 0.f, 0.f}, false};
  if (eq->is_object()) {
    if (auto it = eq->find("gains"); it != eq->end() && it->is_array()) {
      // Reads at most five gains and leaves the rest at zero, so shorter and longer arrays both
      // work. An entry that is not a number keeps its zero without shifting the others: [3, "x",
      // -2] gives 3, 0, -2, 0, 0.
      for (std::size_t i = 0; i < 5 && i < it->size(); ++i)
        if ((*it)[i].is_number()) out.first[i] = static_cast<float>((*it)[i].get<double>());
    }
    // Read apart from the gains, so either key may be missing. Without a boolean here the gains
    // are still returned, marked as off.
    if (auto it = eq->find("enabled"); it != eq->end() && it->is_boolean()) out.second = it->get<bool>();
  } else if (eq->is_array()) {
    // For a bare array only its being non-empty counts, as the on flag; its values are not read
    // and the gains stay zero. A text or a number reaches neither branch and gives zeros and off.
    out.second = !eq->empty();
  }
  return out;
}

Decoded<SubsonicAccess> SubsonicAccess::from_json(Json v) {
  static constexpr Field<SubsonicAccess> f[] = {
      strict<&SubsonicAccess::enabled>("enabled"),
      lenient<&SubsonicAccess::serverUrl>("serverUrl"),
      lenient<&SubsonicAccess::username>("username"),
      lenient<&SubsonicAccess::password>("password"),
  };
  return decode(v, "SubsonicAccess", f);
}

// ---------------------------------------------------------------------------------------------
// Friends and profiles.

Decoded<FriendNowPlaying> FriendNowPlaying::from_json(Json v) {
  static constexpr Field<FriendNowPlaying> f[] = {
      strict<&FriendNowPlaying::track>("track"),
      lenient<&FriendNowPlaying::positionMs>("positionMs"),
      strict<&FriendNowPlaying::playing>("playing"),
  };
  return decode(v, "FriendNowPlaying", f);
}

Decoded<FriendSession> FriendSession::from_json(Json v) {
  static constexpr Field<FriendSession> f[] = {
      strict<&FriendSession::role>("role"),
      lenient<&FriendSession::hostName>("hostName"),
      lenient<&FriendSession::listenerCount>("listenerCount"),
  };
  return decode(v, "FriendSession", f);
}

Decoded<Friend> Friend::from_json(Json v) {
  static constexpr Field<Friend> f[] = {
      lenient<&Friend::id>("id"),
      lenient<&Friend::username>("username"),
      strict<&Friend::profile>("profile"),
      strict<&Friend::online>("online"),
      strict<&Friend::listening>("listening"),
      strict<&Friend::nowPlaying>("nowPlaying"),
      strict<&Friend::lastTrack>("lastTrack"),
      strict<&Friend::session>("session"),
      lenient<&Friend::sharedGuildCount>("sharedGuildCount"),
  };
  return decode(v, "Friend", f);
}

Decoded<PendingRequest> PendingRequest::from_json(Json v) {
  static constexpr Field<PendingRequest> f[] = {
      lenient<&PendingRequest::id>("id"),
      lenient<&PendingRequest::username>("username"),
      strict<&PendingRequest::profile>("profile"),
  };
  return decode(v, "PendingRequest", f);
}

Decoded<UserProfile> UserProfile::from_json(Json v) {
  // The accent colour and the bio have no entry because they are not keys of this object; accent
  // and bio look them up inside profile when asked.
  static constexpr Field<UserProfile> f[] = {
      lenient<&UserProfile::id>("id"),
      lenient<&UserProfile::username>("username"),
      strict<&UserProfile::profile>("profile"),
      lenient<&UserProfile::playlists>("playlists"),
      strict<&UserProfile::isFriend>("isFriend"),
      strict<&UserProfile::friendStatus>("friendStatus"),
      lenient<&UserProfile::followers>("followers"),
      lenient<&UserProfile::following>("following"),
      strict<&UserProfile::isAdmin>("isAdmin"),
      lenient<&UserProfile::createdAt>("createdAt"),
      lenient<&UserProfile::friendsCount>("friendsCount"),
      strict<&UserProfile::discord>("discord"),
      lenient<&UserProfile::importedTracks>("importedTracks"),
  };
  return decode(v, "UserProfile", f);
}

namespace {
// Gives nullopt when the profile is not an object, lacks the key or holds something other than a
// text there. The object test comes first because find is meant for objects. An empty text is
// returned as it is, and the caller decides what it means.
std::optional<std::string> profile_text(const Json& profile, const char* key) {
  if (!profile.is_object()) return std::nullopt;
  auto it = profile.find(key);
  if (it == profile.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
}  // namespace

std::optional<std::string> Friend::accent() const { return profile_text(profile, "accentColor"); }
std::optional<std::string> UserProfile::accent() const { return profile_text(profile, "accentColor"); }

std::optional<std::string> UserProfile::bio() const {
  auto b = profile_text(profile, "bio");
  // An empty bio is turned into none, so callers need a single test. accent does not do this and
  // can return an empty text.
  if (b && b->empty()) b.reset();
  return b;
}

// Builds the list from the "trophies" array of an answer and sorts it for display. An answer of
// another shape gives an empty list, so a caller cannot tell a malformed answer from one without
// trophies.
std::vector<Trophy> Trophy::list(const Json& v) {
  std::vector<Trophy> out;
  if (!v.is_object()) return out;
  auto it = v.find("trophies");
  if (it == v.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    Trophy t;
    // An entry that is not an object is not skipped: it is still added with its default values, so
    // the list is as long as the array.
    if (item.is_object()) {
      auto text = [&](const char* key) {
        auto k = item.find(key);
        return k != item.end() && k->is_string() ? k->get<std::string>() : std::string();
      };
      t.name = text("name");
      t.description = text("description");
      t.icon = text("icon");
      if (auto k = item.find("unlockedAt"); k != item.end()) t.unlockedAt = lenient_i64(*k);
      if (auto p = item.find("progress"); p != item.end() && p->is_object()) {
        // value and goal are read separately, so one of them missing leaves just that member at
        // its default.
        if (auto k = p->find("value"); k != p->end()) t.progress = lenient_i64(*k);
        if (auto k = p->find("goal"); k != p->end()) t.goal = lenient_i64(*k);
      }
    }
    out.push_back(std::move(t));
  }
  auto ratio = [](const Trophy& t) {
    // Dividing as doubles keeps fractions that integers would drop, so 1 of 4 is 0.25. The goal
    // test also avoids 0/0, whose NaN would break the ordering the sort relies on.
    return t.goal > 0 ? static_cast<double>(t.progress) / static_cast<double>(t.goal) : 0.0;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Trophy& a, const Trophy& b) {
    // The larger unlockedAt goes first, so the latest unlock leads. Equal times fall back to the
    // ratio, where 5 of 10 comes before 1 of 4. The sort is stable, so full ties keep the order of
    // the array.
    if (a.unlockedAt != b.unlockedAt) return a.unlockedAt > b.unlockedAt;
    return ratio(a) > ratio(b);
  });
  return out;
}

}  // namespace models
