// Keeping a session in step: the listener applies every host state and corrects its position
// when it drifts too far; the host broadcasts its playback on every change and as a heartbeat;
// every client reports what it plays over HTTP whenever that changes.
#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/applog.hpp"
#include "service/session.hpp"
#include "live/together.hpp"
#include "live/devices/ws.hpp"
#include "base/platform.hpp"

namespace together {

namespace {

double number_or(const api::Json& v, const char* key, double fallback) {
  if (!v.is_object()) return fallback;
  auto it = v.find(key);
  return it != v.end() && it->is_number() ? it->get<double>() : fallback;
}

double seconds_since(om::Instant from, om::Instant now) {
  return now > from ? std::chrono::duration<double>(now - from).count() : 0.0;
}

// Loopback, private, link-local and unspecified addresses, and the local host names.
bool private_host(const std::string& host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  unsigned char a[16];
  if (inet_pton(AF_INET, host.c_str(), a) == 1) {
    return a[0] == 127 || a[0] == 10 || a[0] == 0 || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) ||
           (a[0] == 100 && (a[1] & 0xc0) == 64);
  }
  if (inet_pton(AF_INET6, host.c_str(), a) == 1) {
    static const unsigned char loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char zero[16] = {};
    return std::equal(a, a + 16, loop) || std::equal(a, a + 16, zero) || (a[0] & 0xfe) == 0xfc ||
           (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) ||
           (std::all_of(a, a + 10, [](unsigned char c) { return c == 0; }) && a[10] == 0xff &&
            a[11] == 0xff && private_host(std::to_string(a[12]) + "." + std::to_string(a[13]) + "." +
                                          std::to_string(a[14]) + "." + std::to_string(a[15])));
  }
  return false;
}

}  // namespace

HostState HostState::read(const api::Json& v, std::int64_t wall_ms, om::Instant now) {
  HostState s;
  double rate = number_or(v, "rate", 0.0);
  if (v.is_object())
    if (auto p = v.find("isPlaying"); p != v.end() && p->is_boolean()) s.is_playing = p->get<bool>();
  const double wall = static_cast<double>(std::max<std::int64_t>(wall_ms, 0));
  const double updated = number_or(v, "updatedAt", 0.0);
  if (v.is_object())
    if (auto t = v.find("track"); t != v.end())
      if (auto d = models::Track::from_json(*t); d.ok()) s.track = std::move(d).value();
  // No track has a place before its start: a negative one would be sought again and again.
  s.current_time = std::max(number_or(v, "currentTime", 0.0), 0.0);
  s.rate = rate >= 0.2 && rate <= 2.0 ? rate : 1.0;
  if (s.is_playing) {
    const double lag = (wall - updated) / 1000.0;
    if (lag >= 0 && lag < 1.5) s.current_time += lag * s.rate;
  }
  s.updated_at = now;
  return s;
}

double HostState::position_at(om::Instant now) const {
  return current_time + (is_playing ? seconds_since(updated_at, now) * rate : 0.0);
}

// What a listener may play of the host's: service tracks, and audio addresses only over https
// on a public host (the service fetches them for us; a private one would reach inside its
// network or ours), unless the service origin itself is such a host.
bool source_allowed(const models::Track& t) {
  std::optional<std::string> source;
  if (auto a = t.extra.find("audioUrl"); a != t.extra.end()) source = models::value_str(a->second);
  if (!source && t.id.starts_with("pod:")) source = t.id.substr(4);
  if (!source || source->empty()) return true;
  std::string lower = *source;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!lower.starts_with("https://")) return false;
  auto target = devices::ws::parse_url(*source);
  if (!target) return false;
  if (!private_host(target->host)) return true;
  auto origin = devices::ws::parse_url(platform::service_origin());
  return origin && private_host(origin->host);
}

}  // namespace together

