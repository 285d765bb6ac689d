#pragma once
// The profiles the client shows: the public profiles fetched for the profile page, their
// trophies and playlists, and the profile editor's pending values.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/api.hpp"
#include "app/msg.hpp"
#include "service/models.hpp"
#include "base/result.hpp"
#include "base/color.hpp"

namespace app {

// The editor's values between frames; nothing is sent until it is saved.
struct ProfileForm {
  std::string avatar;  // an emoji, empty for none
  std::string bio;
  om::Color accent;
  bool operator==(const ProfileForm&) const = default;
};

struct Profiles {
  std::map<std::string, Loadable<models::UserProfile>> pages;  // by user id
  // In display order. A failed fetch keeps a list that came before; without one it is told.
  std::map<std::string, Loadable<std::vector<models::Trophy>>> trophies;
  std::map<std::string, Loadable<std::vector<models::Playlist>>> playlists;
  // The ids whose trophies and playlists were asked for during the current visit.
  std::set<std::string> extras_asked;
  std::optional<ProfileForm> form;
  // What the last save stored, until the reload that follows it lands: a form still holding
  // these values then takes the reloaded profile's.
  std::optional<ProfileForm> saved;
  // Saves answered so far: the reload of an earlier save may land after a later save's, with
  // the profile as it was before that one, so only the reload of the last save is kept.
  std::uint64_t saves = 0;
};

inline constexpr om::Color kDefaultAccent{0x1D, 0xB9, 0x54, 255};

// The editor's values of a `profile` object as the service sends it: the emoji, the
// biography and the accent colour (#1DB954 when it is missing or does not read).
ProfileForm form_of(const api::Json& profile);
// The profile-save body: the emoji, the accent as "#rrggbb" (alpha dropped) and the biography.
api::Json profile_save_body(const ProfileForm& form);
// The avatar upload body of an image file: its centred square at 256 × 256 as a quality-85
// JPEG in a data URL; the French reason otherwise (unreadable, over 10 MiB, not an image).
om::Result<api::Json, std::string> avatar_upload_body(const std::string& path);
inline constexpr std::uint64_t kMaxAvatarBytes = 10'485'760;

}  // namespace app
