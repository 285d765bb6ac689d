#pragma once
// The signed-in loads that failed (the service unreachable at start-up, or gone for a while):
// a failed load is not an empty list. The views show it failed, the user is told once, and the
// loads are tried again with a growing delay until they succeed.
#include <chrono>
#include <optional>
#include <set>

#include "app/seams.hpp"

namespace app {

enum class SignedInLoad { Playlists, Liked, Smart, Settings, Economy };

struct SignedInLoads {
  std::set<SignedInLoad> failed;
  std::optional<Instant> retry_at;        // the next try of every failed load
  std::chrono::milliseconds delay{0};      // the last delay waited; it doubles at each failure
  bool told = false;                       // the notice was shown for this outage
  bool has_failed(SignedInLoad k) const { return failed.count(k) > 0; }
};

// The delay after `previous`: 2 s first, then twice the last, at most a minute.
std::chrono::milliseconds next_retry_delay(std::chrono::milliseconds previous);

// The notice shown once when the signed-in loads cannot reach the service.
inline constexpr const char* kLoadsUnreachable =
    "Service injoignable : ta bibliothèque sera chargée dès son retour";

}  // namespace app
