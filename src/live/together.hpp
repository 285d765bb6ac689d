#pragma once
// Listen-together sessions over the "listen-along" channel: the user follows a friend (a
// listener) or is followed (a host); listeners play what the host plays, in step; in jam mode
// listeners propose tracks and the host's queue takes the most wanted one next.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "service/api.hpp"
#include "base/clock.hpp"
#include "live/devices.hpp"
#include "service/models.hpp"

namespace together {

enum class Role : std::uint8_t { None = 0, Host = 1, Listener = 2 };

inline constexpr const char* kUnavailable = "Connexion à la session indisponible";

// A user as the channel names one: id and name.
struct Member {
  std::string id;
  std::string name;
  bool operator==(const Member&) const = default;
};
// `id` and `username` when they are texts, else empty.
Member member_from(const api::Json& v);

// The host's playback as this listener last applied it.
struct HostState {
  std::optional<models::Track> track;
  om::Instant updated_at{};
  double current_time = 0;  // at updated_at, delivery delay included
  double rate = 1.0;        // 0.2 to 2.0
  bool is_playing = false;
  // The host's track is one this listener would not play: its position says nothing of what
  // plays here, and only a change of track is worth telling again.
  bool refused = false;
  // A relayed host state; `wall_ms` is this client's wall clock, `now` its monotonic one.
  static HostState read(const api::Json& v, std::int64_t wall_ms, om::Instant now);
  // Where the host is now, by the monotonic clock.
  double position_at(om::Instant now) const;
};

// The last now-playing report: what played, when, where and whether it played.
struct NowPlayingReport {
  std::string track_id;
  om::Instant at{};
  double position = 0;
  bool playing = false;
};

struct Suggestion {
  models::Track track;
  std::int64_t votes = 0;
  bool voted = false;
};
// The items of a "suggestions" array that carry a decodable track, in order.
std::vector<Suggestion> read_suggestions(const api::Json& v);

// The object that carries a track on the channel.
api::Json payload(const models::Track& t);
// A jam slot: a queue entry placed by the jam, marked in its extra keys.
inline constexpr const char* kJamSlot = "_jamSlot";
bool is_jam_slot(const models::Track& t);

struct Together {
  std::optional<devices::Outbox> out;
  std::optional<Member> host;
  std::vector<Member> listeners;
  std::vector<Suggestion> suggestions;
  std::optional<std::string> requester;
  std::set<std::string> consumed;
  std::optional<HostState> host_state;
  std::optional<NowPlayingReport> reported;
  // The listener's own queue and index, kept when a host track first replaces them and given
  // back when the session ends.
  std::optional<std::pair<std::vector<models::Track>, std::optional<std::size_t>>> saved;
  std::optional<std::pair<std::string, om::Instant>> pending_follow;
  std::optional<om::Instant> last_resync;
  std::optional<om::Instant> last_broadcast;
  Role role = Role::None;
  bool connected = false;
  bool jam = false;
  bool implicit = false;
  bool applying = false;
  bool just_switched = false;

  // Queues the value while the channel is up; false (and nothing kept) otherwise.
  bool send(const api::Json& v);
  // The user follows a host and no host state is being applied: playback is the host's.
  bool follows_host() const { return role == Role::Listener && !applying; }
};

// What a listener may play of the host's tracks.
bool source_allowed(const models::Track& t);

// The host's queue rules of the jam. Each returns whether it changed the queue.
// Keeps the first unconsumed suggestion (jam on) whose source a listener could take from the
// host right after the current entry as the one slot.
bool jam_sync(std::vector<models::Track>& queue, std::size_t current, const Together& t);
// At the end of a hosted session: every slot goes except the one playing; the index follows.
void drop_jam_slots(std::vector<models::Track>& queue, std::optional<std::size_t>& current);

}  // namespace together
