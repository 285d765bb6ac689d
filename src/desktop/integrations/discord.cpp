// The Discord presence: the thread "discord" and our client of the desktop application's
// local IPC socket.
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "base/saturate.hpp"
#include "service/api.hpp"
#include "base/applog.hpp"
#include "desktop/integrations.hpp"
#include "desktop/integrations/discord_ipc.hpp"
#include "base/platform.hpp"
#include "base/strictjson.hpp"

namespace integrations {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The client's Discord application; its "onmira_logo" asset is the fallback image.
constexpr const char* kDefaultAppId = "1187453622319857734";

std::int64_t trunc_ms(double seconds) { return om::saturate_i64(seconds * 1000.0); }

// The event name of a reply; empty when it has none (Discord sends null for a plain answer).
std::string evt(const models::Json& j) {
  if (!j.is_object()) return {};
  auto it = j.find("evt");
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so "é", two bytes
// long, counts as one.
std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// A variable that is set but empty counts as unset, so the result is never an empty id.
std::string discord_app_id() {
  const char* v = std::getenv("ONMIRA_DISCORD_APP");
  return v && *v ? v : kDefaultAppId;
}

// `since` is the seconds elapsed since `info` was received, and `now_ms` must be the wall time of
// that same instant. With position 30, since 5, duration 200 and now_ms 1000000 while playing, pos
// is 35, the start 965000 and the end 1165000.
Activity build_activity(const PresenceInfo& info, double since, std::int64_t now_ms) {
  Activity a;
  const models::Track& t = info.track;
  double pos = info.position;
  if (info.playing) pos += since;
  // The elapsed time can run past the end of the track when no newer state arrives. A duration of
  // zero or less sets no limit here and gives no end below.
  if (info.duration > 0) pos = std::min(pos, info.duration);
  a.details = t.title;
  // Discord refuses texts shorter than two characters. Two spaces bring even an empty title to
  // that length; `large_text` may reuse the padded title.
  if (chars(a.details) < 2) a.details += "  ";
  a.state = chars(t.artist) < 2 ? std::string("Onmira") : t.artist;
  a.large_image = t.art(512).value_or("onmira_logo");
  a.large_text = t.album ? *t.album : a.details;
  a.small_image = info.playing ? "play" : "pause";
  a.small_text = info.playing ? "En lecture" : "En pause";
  if (t.is_youtube_id())
    a.button = {"Écouter sur Onmira", std::string(platform::kWebOrigin) + "/?play=" + api::encode(t.id)};
  // A paused track carries no timestamps, so Discord shows no running timer for it.
  if (info.playing) {
    const std::int64_t start = om::saturating_sub(std::max<std::int64_t>(now_ms, 0), trunc_ms(pos));
    a.start_ms = start;
    if (info.duration > 0) a.end_ms = om::saturating_add(start, trunc_ms(info.duration));
  }
  return a;
}

models::Json activity_json(const Activity& a) {
  models::Json j{{"details", a.details},
                 {"state", a.state},
                 {"assets",
                  {{"large_image", a.large_image},
                   {"large_text", a.large_text},
                   {"small_image", a.small_image},
                   {"small_text", a.small_text}}}};
  // The end is nested under the start: an end without a start is not sent. Absent groups are left
  // out of the object rather than sent as null.
  if (a.start_ms) {
    j["timestamps"] = {{"start", *a.start_ms}};
    if (a.end_ms) j["timestamps"]["end"] = *a.end_ms;
  }
  if (a.button) j["buttons"] = models::Json::array({{{"label", a.button->first}, {"url", a.button->second}}});
  return j;
}

bool DiscordIpc::write_frame(std::uint32_t op, const std::string& body) {
  return fd_ >= 0 && discord_ipc::send_all(fd_, discord_ipc::encode_frame(op, body));
}

std::optional<std::pair<std::uint32_t, std::string>> DiscordIpc::read_frame() {
  if (fd_ < 0) return std::nullopt;
  auto m = discord_ipc::read_frame(fd_);
  if (!m) return std::nullopt;
  return std::pair{m->opcode, std::move(m->payload)};
}

// Success means that the handshake was answered by a READY event. Every failure after the socket
// opened closes it again, so `fd_` is valid only after a true result.
bool DiscordIpc::connect() {
  close();
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  fd_ = discord_ipc::connect_socket(discord_ipc::socket_folders(run ? run : ""));
  if (fd_ < 0) return false;
  // The socket is blocking; without these limits a Discord that stops answering would hold the
  // presence thread forever. The five seconds apply to each receive or send, not to the whole
  // exchange.
  timeval tv{5, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (!write_frame(discord_ipc::Handshake, api::to_body({{"v", 1}, {"client_id", app_id_}})))
    return close(), false;
  auto reply = read_frame();
  if (!reply || reply->first != discord_ipc::Frame) return close(), false;
  auto j = strictjson::parse_lenient(reply->second);
  if (evt(j) != "READY") return close(), false;
  return true;
}

// Sends one request and waits for its answer, so requests never overlap on the socket. The next
// frame read is taken as the answer, and any opcode other than Frame counts as failure.
bool DiscordIpc::command(const models::Json& args) {
  models::Json msg{{"cmd", "SET_ACTIVITY"}, {"args", args}, {"nonce", std::to_string(++nonce_)}};
  if (!write_frame(discord_ipc::Frame, api::to_body(msg))) return false;
  auto reply = read_frame();
  if (!reply || reply->first != discord_ipc::Frame) return false;
  auto j = strictjson::parse_lenient(reply->second);
  return j.is_object() && evt(j) != "ERROR";
}

bool DiscordIpc::set_activity(const Activity& a) {
  return command({{"pid", static_cast<std::int64_t>(::getpid())}, {"activity", activity_json(a)}});
}

// The same command without an "activity" member, which removes what this process was showing.
bool DiscordIpc::clear_activity() { return command({{"pid", static_cast<std::int64_t>(::getpid())}}); }

void DiscordIpc::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Resetting the descriptor makes a second close a no-op; `connect` and the presence loop both
    // rely on calling this in any state.
    fd_ = -1;
  }
}

namespace {

// Keeps only the latest state: `current` is what should be shown, and `dirty` says that it has not
// been delivered yet. The loop ends when the channel is closed.
void presence_loop(channel::Receiver<std::optional<PresenceInfo>> rx, Discord::Timing t) {
  const std::string app_id = discord_app_id();
  auto ipc = std::make_unique<DiscordIpc>(app_id);
  std::optional<PresenceInfo> current;
  Clock::time_point received = Clock::now();
  bool dirty = false, connected = false;
  // Dated one refresh back, so that a first update need not wait as if something had just been
  // sent.
  Clock::time_point last_push = Clock::now() - t.refresh;
  Clock::time_point next_connect = Clock::now();

  auto wall_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };

  for (;;) {
    // The next moment with work to do: a change waits for the push gap, an unchanged track for the
    // refresh, and both wait for the next attempt while disconnected. No deadline means that only
    // a message or the closing of the channel matters.
    std::optional<Clock::time_point> until;
    if (dirty) until = connected ? last_push + t.push_gap : next_connect;
    else if (current) until = connected ? last_push + t.refresh : next_connect;

    // The outer optional says whether a message came, the inner one whether there is anything to
    // show: a received empty value asks for the presence to be cleared.
    std::optional<std::optional<PresenceInfo>> msg;
    if (!until) {
      while (!msg && !rx.closed()) msg = rx.recv_timeout(1h);
    } else {
      auto left = *until - Clock::now();
      msg = left > Clock::duration::zero() ? rx.recv_timeout(left) : rx.try_recv();
    }
    if (msg) {
      current = std::move(*msg);
      // `position` is taken as true at this moment; the time elapsed since is added when the
      // activity is built.
      received = Clock::now();
      dirty = true;
      // Going back to the wait lets a burst collapse: messages already queued replace each other
      // before anything is sent.
      continue;
    }
    if (rx.closed()) {
      if (connected) ipc->clear_activity();
      ipc->close();
      return;
    }
    const auto now = Clock::now();
    if (!dirty && !current) continue;
    // With no connection there is nothing displayed to remove, so a clear is dropped instead of
    // opening a socket for it.
    if (!connected && !current) {
      dirty = false;
      continue;
    }
    if (!connected) {
      if (now < next_connect) continue;
      if (!ipc->connect()) {
        next_connect = now + t.retry;
        dirty = true;
        continue;
      }
      applog::info(kLogTarget, "Discord : connecté");
      connected = true;
    } else if (now - last_push < t.push_gap) {
      // `dirty` is left as it was, so a change held back here is sent once the gap has passed.
      continue;
    }
    // Both clocks are read together, after the connection's handshake: the elapsed time and the
    // wall time it is subtracted from must be of the same instant, or the start shifts by the
    // time the handshake took.
    const auto at = Clock::now();
    const std::int64_t wall = wall_ms();
    // A refresh rebuilds the activity without moving its start: 60 s later both the wall time and
    // the position have grown by 60 s, until the position reaches the duration.
    bool ok = current ? ipc->set_activity(build_activity(
                            *current, std::chrono::duration<double>(at - received).count(), wall))
                      : ipc->clear_activity();
    last_push = Clock::now();
    if (ok) {
      dirty = false;
    } else {
      applog::info(kLogTarget, "Discord : connexion perdue, nouvel essai dans 15 s");
      ipc->close();
      ipc = std::make_unique<DiscordIpc>(app_id);
      // `dirty` stays true after a failure, so the current track is sent again as soon as a new
      // connection succeeds.
      next_connect = Clock::now() + t.retry;
      connected = false;
    }
  }
}

}  // namespace

std::optional<PresenceTx> Discord::start() { return start(Timing{}); }

// The thread is detached and owns the receiver, so nobody joins it: closing the channel is what
// stops it. The result is absent when the thread could not be created.
std::optional<PresenceTx> Discord::start(Timing timing) {
  auto [tx, rx] = channel::make<std::optional<PresenceInfo>>();
  try {
    std::thread t([rx = std::move(rx), timing]() mutable {
      pthread_setname_np(pthread_self(), "discord");
      presence_loop(std::move(rx), timing);
    });
    t.detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  // A structured binding is not moved implicitly on return, hence the explicit move.
  return std::move(tx);
}

}  // namespace integrations
