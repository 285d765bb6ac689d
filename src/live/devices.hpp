#pragma once
// The live channels to the service and the remote devices. The service keeps two WebSocket
// channels with a signed-in client: "devices", over which the user's own players see and drive
// one another, and "listen-along" (listen-together sessions, see together.hpp). Each channel
// runs on a thread of its own that never touches the central state: the UI thread queues
// outgoing texts in an Outbox, the thread posts every incoming message, and the connection's
// opening and end, as callbacks that the tick runs in arrival order.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/api.hpp"
#include "audio/mod.hpp"
#include "base/clock.hpp"
#include "service/models.hpp"

namespace devices {

inline constexpr const char* kLogTarget = "onmira_tavrel::devices";
inline constexpr const char* kDevicesChannel = "devices";
inline constexpr const char* kTogetherChannel = "listen-along";
inline constexpr const char* kOwnName = "Onmira Tavrel";
// Texts waiting for a channel that is down are kept up to this many; past it the oldest state
// report gives way first (a newer one says more), then the oldest text.
inline constexpr std::size_t kOutboxMax = 256;

// What came in and waits for the UI thread is kept up to this many; past it the channel thread
// reads nothing more until the UI has caught up, so a flood waits in the socket, not in memory.
inline constexpr std::size_t kArrivalsMax = 256;

// The queues between the UI thread and one channel thread: texts going out, and what came in
// (the connection's opening and end, and every message) in arrival order.
struct OutboxState {
  struct Item {
    std::string text;
    bool replaceable = false;
  };
  struct Arrival {
    enum class Kind : std::uint8_t { Open, Message, Close };
    Kind kind = Kind::Message;
    api::Json value;
    std::string superseding;  // the message's type when a newer one of it makes it stale
  };
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Item> items;
  bool sender_alive = true;
  std::atomic<bool> thread_alive{false};
  std::deque<Arrival> arrivals;
  std::condition_variable room;  // the UI thread took arrivals
  bool drain_posted = false;     // a message that will take the arrivals is on its way
};

// The UI side's sending end. Move-only; dropping it ends the channel thread once what is queued
// has gone out (or the connection is down).
class Outbox {
 public:
  Outbox();
  Outbox(Outbox&&) noexcept = default;
  Outbox& operator=(Outbox&& o) noexcept;
  Outbox(const Outbox&) = delete;
  ~Outbox();
  // Queues one text; `replaceable` marks a state report that a later one makes stale.
  void push(std::string text, bool replaceable = false);
  // The channel's thread is running (false once it ended, or when it never started).
  bool thread_alive() const;
  std::size_t size() const;
  const std::shared_ptr<OutboxState>& state() const { return s_; }

 private:
  void release();
  std::shared_ptr<OutboxState> s_;
};

// The channel thread's receiving end.
class Inbox {
 public:
  explicit Inbox(std::shared_ptr<OutboxState> s) : s_(std::move(s)) {}
  // The oldest text waiting, left in the queue until `pop`.
  std::optional<std::string> peek() const;
  void pop();
  bool sender_gone() const;
  // Waits until the sending end is gone or the time passed; true when it is gone.
  bool wait_gone(std::chrono::milliseconds d) const;

 private:
  std::shared_ptr<OutboxState> s_;
};

// On the UI thread, which takes what came in one by one: the oldest arrival, or none once all
// are taken (the next arrival then wakes it again).
std::optional<OutboxState::Arrival> take_arrival(OutboxState& q);
// Whether arrivals still wait after the UI thread stopped taking them (it wakes itself again);
// when none do, the next arrival wakes it.
bool arrivals_left(OutboxState& q);

// The channel's address: the service origin's host under ws (an http origin, only a local test
// one) or wss, then /ws/<channel>?token=<encoded token>. In screenshot mode OM_DEBUG_WS, when
// set, replaces it with "<value>/ws/<channel>" and no token.
std::string channel_url(std::string_view channel, std::string_view token);
// The handshake's own headers.
std::vector<std::pair<std::string, std::string>> channel_headers();

// What one channel thread holds.
struct ChannelSetup {
  std::string name;
  std::string token;
  std::shared_ptr<OutboxState> queue;
  // Run on the channel thread when something came in and the UI thread is not already on its
  // way to take it: it posts the taking to the UI thread.
  std::function<void()> wake;
  audio::Repaint repaint;
  // The message types of which only the newest waiting one matters (it carries the whole
  // state, so an older one still waiting is dropped when a newer arrives).
  std::vector<std::string> superseding;
  std::chrono::milliseconds retry{3000};
};
// Starts the channel's thread (named after it) and returns at once; a thread that cannot start
// leaves the outbox marked as having none, so the next sign-in opens the channel again.
void open_socket(ChannelSetup setup);
// The thread's body: connects, sends what is queued, posts what arrives, reconnects after the
// retry pause, and returns once the sending end is gone (or the URL is not valid).
void run(ChannelSetup setup);

// ---------------------------------------------------------------------------------------------
// Remote devices.

// One other player of the user.
struct RemoteDevice {
  std::optional<models::Track> track;
  std::string id;
  std::string name = "Appareil";
  std::string kind = "browser";
  om::Instant updated_at{};
  double current_time = 0;  // seconds, at updated_at
  double duration = 0;      // 0: unknown
  float volume = 0.8f;
  bool is_playing = false;

  // A device object of the channel ("deviceId" required, as a text), with its state keys.
  static std::optional<RemoteDevice> from_value(const api::Json& v, om::Instant now);
  // The state keys of a device object or of a "device-state" message.
  void apply_state(const api::Json& v, om::Instant now);
  // The position now, by the clock while playing, never past a known duration.
  double position_now(om::Instant now) const;
};

struct Devices {
  std::optional<Outbox> out;
  std::string own_name;
  std::vector<RemoteDevice> devices;  // never this client
  std::optional<std::string> own_id;
  std::optional<std::string> controlled_id;  // the remote device this client drives
  std::optional<om::Instant> last_report;   // absent: a report is due
  std::uint64_t debug_second = 0;
  bool connected = false;

  // Queues the value as compact JSON; dropped while no channel exists.
  void send(const api::Json& v);
  const RemoteDevice* controlled() const;
  RemoteDevice* controlled();
};

// The snapshot the player views show for a driven device: loaded and ready, its clock position.
audio::Snapshot device_snapshot(const RemoteDevice& d, om::Instant now);

// The TV pairing dialog's state.
struct TvPairing {
  std::string code;
  std::string error;
};
inline constexpr const char* kBadTvCode = "Le code doit contenir 8 caractères.";
// The code trimmed and upper-cased, and whether it is 8 ASCII letters or digits.
std::pair<std::string, bool> normalise_tv_code(std::string_view code);

}  // namespace devices
