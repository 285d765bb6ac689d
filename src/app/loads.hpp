#pragma once
// The signed-in loads and their state (the service unreachable at start-up, or gone for a
// while): a load not answered yet is not an empty list, nor is a failed one. The views show each
// state, the user is told once, and failed loads are tried again with a growing delay until they
// succeed.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/seams.hpp"

namespace app {

enum class SignedInLoad {
  Playlists, Liked, Smart, Settings, Economy, Account, Home, Albums, Pinned, Friends, Requests, Recent, Themes
};

struct SignedInLoads {
  std::map<SignedInLoad, std::string> failed;  // with the error's message
  std::set<SignedInLoad> retrying;             // the failed ones the service's return will heal
  std::set<SignedInLoad> asked;                // started since the sign-in
  std::set<SignedInLoad> arrived;              // answered at least once since the sign-in
  std::optional<Instant> retry_at;             // the next try of every failed load
  std::chrono::milliseconds delay{0};          // the last delay waited; it doubles at each failure
  bool told = false;                           // the notice was shown for this outage
  bool has_failed(SignedInLoad k) const { return failed.count(k) > 0; }
  bool has_arrived(SignedInLoad k) const { return arrived.count(k) > 0; }
  // Asked and neither answered nor failed yet: the views show it on its way, not empty.
  bool waiting(SignedInLoad k) const { return asked.count(k) && !arrived.count(k) && !failed.count(k); }
  // The message of the load's last failure, while it has not succeeded since.
  const std::string* failure(SignedInLoad k) const {
    auto it = failed.find(k);
    return it == failed.end() ? nullptr : &it->second;
  }
};

// The merge key of a load's job: asked again while it waits, a load is one refresh.
inline std::string load_key(SignedInLoad k) { return "load-" + std::to_string(static_cast<int>(k)); }

// The delay after `previous`: 2 s first, then twice the last, at most a minute.
std::chrono::milliseconds next_retry_delay(std::chrono::milliseconds previous);

// The notice shown once when the signed-in loads cannot reach the service.
inline constexpr const char* kLoadsUnreachable =
    "Service injoignable : ta bibliothèque sera chargée dès son retour";

}  // namespace app
