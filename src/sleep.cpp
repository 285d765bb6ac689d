/*
 * Runs the sleep timer and the wake-up alarm from one call per frame. tick first ends or fades the
 * sleep timer, then moves the alarm's volume ramp, then compares the wall clock with the armed
 * alarm time and calls App::ring_alarm once it has come. ring_alarm picks the tracks and starts
 * the ramp that later ticks carry on. The fade and the ramp both go through output_volume and take
 * App::volume as the level to return to.
 */
#include "sleep.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app.hpp"
#include "session.hpp"
#include "textutil.hpp"

namespace sleeptimer {

namespace {

using namespace std::chrono_literals;

// One "+"? then ASCII digits, all of the text; absent on anything else or past 32 bits.
std::optional<std::uint32_t> number(std::string_view s) {
  auto v = textutil::parse_u64(s);
  // Checked before narrowing: 4294967296 would otherwise become 0 and pass as an hour.
  if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

double seconds_of(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// Minutes since midnight, 0 to 1439: "07:30" gives 7 × 60 + 30 = 450. The split is at the first
// colon, so in "07:30:00" the minutes part is "30:00", which number refuses.
std::optional<std::uint32_t> parse_hhmm(std::string_view text) {
  text = textutil::trim(text);
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto h = number(text.substr(0, colon));
  auto m = number(text.substr(colon + 1));
  if (!h || !m || *h >= 24 || *m >= 60) return std::nullopt;
  return *h * 60 + *m;
}

std::optional<std::int64_t> next_alarm_ms(const Alarm& alarm, const app::LocalTime& local,
                                          std::int64_t now_ms) {
  auto t = parse_hhmm(alarm.time);
  if (!t) return std::nullopt;
  const std::int64_t now_min = local.hour * 60 + local.minute;
  const std::int64_t at = *t;
  std::optional<std::int64_t> target;
  if (alarm.days.empty()) {
    target = at > now_min ? at : at + 1440;
  } else {
    // k = 7 is today's weekday again: with Monday alone chosen, 07:30 looked up on a Monday at
    // 08:00 fails at k = 0 (450 against 480) and is found at k = 7 (10530).
    for (int k = 0; k <= 7 && !target; ++k) {
      int wd = (local.weekday + k) % 7;
      bool day = std::find(alarm.days.begin(), alarm.days.end(), wd) != alarm.days.end();
      if (day && at + 1440 * k > now_min) target = at + 1440 * k;
    }
  }
  if (!target) return std::nullopt;
  // Taking off the seconds lands on the start of the minute: at 07:29:40 an alarm for 07:30 is
  // 60000 − 40000 = 20000 ms away.
  return now_ms + (*target - now_min) * 60000 - std::int64_t(local.second) * 1000;
}

namespace {

bool podcast(const models::Track& t) { return t.is_podcast(); }

}  // namespace

void tick(app::App& a, std::chrono::steady_clock::duration elapsed) {
  const app::Instant now = a.now();
  const audio::Snapshot snap = a.engine ? a.engine->snapshot() : audio::Snapshot{};

  const bool active = a.sleep_deadline || a.sleep_end_of_track || a.sleep_end_of_queue ||
                      a.sleep_tracks_left;
  if (active) {
    a.repaint_after(500ms);
    // A podcast episode that plays holds the timer: it neither runs down nor fades.
    const models::Track* cur = a.current();
    const bool held = a.prefs.sleep_skip_podcasts && snap.playing && cur && podcast(*cur);
    // Moving the deadline by the frame's length keeps the time left constant while held.
    if (held && a.sleep_deadline) *a.sleep_deadline += elapsed;
    const double inf = std::numeric_limits<double>::infinity();
    double left = inf;
    const double track_left = snap.duration > 0 ? snap.duration - snap.position : inf;
    if (a.sleep_deadline) {
      if (now >= *a.sleep_deadline) {
        a.clear_sleep();
        // Paused before the level goes back up, so the faded end is not followed by a burst at
        // full volume.
        if (a.engine) a.engine->set_paused(true);
        a.output_volume(a.volume);
        a.toast("Minuterie terminée, bonne nuit");
        return;
      }
      left = seconds_of(*a.sleep_deadline - now);
    } else if (a.sleep_end_of_track || a.sleep_tracks_left == 1u) {
      left = track_left;
    } else if (a.sleep_end_of_queue && a.repeat == app::Repeat::Off &&
               (!a.current() || *a.queue_index + 1 == a.queue.size())) {
      left = track_left;
    }
    // With 15 s left the output is half of a.volume. An unknown duration leaves infinity here, so
    // nothing fades.
    if (!held && left <= 30.0 && a.prefs.sleep_fade) {
      a.output_volume(a.volume * static_cast<float>(std::max(0.0, left / 30.0)));
      a.sleep_fading = true;
    } else if (a.sleep_fading) {
      a.sleep_fading = false;
      a.output_volume(a.volume);
    }
  }

  if (a.alarm_ramp) {
    const auto& r = *a.alarm_ramp;
    const double span = double(r.minutes) * 60.0;
    const double p = span > 0 ? seconds_of(now - r.start) / span : 1.0;
    // The ramp ends when the user moves the volume, when its time is up, or when nothing plays
    // after 5 % of it (9 s of a 3 minute ramp), which leaves playback time to start.
    if (a.volume != r.target || (snap.playing && p >= 1.0) || (!snap.playing && p > 0.05)) {
      // r refers into alarm_ramp and must not be used after this reset.
      a.alarm_ramp.reset();
      a.output_volume(a.volume);
    } else {
      a.output_volume(static_cast<float>(p * p) * r.target);
      a.repaint_after(500ms);
    }
  }

  if (!a.prefs.alarm.enabled || session::screenshot_mode()) return;
  const std::int64_t now_ms = a.clock->wall_ms();
  // Kept until it passes, so a change to the alarm's settings takes effect only once alarm_next_ms
  // is cleared.
  if (!a.alarm_next_ms) {
    a.alarm_next_ms = next_alarm_ms(a.prefs.alarm, a.clock->local(), now_ms);
    if (!a.alarm_next_ms) return;
  }
  if (now_ms < *a.alarm_next_ms) {
    a.repaint_after(std::chrono::milliseconds(std::clamp<std::int64_t>(*a.alarm_next_ms - now_ms, 250, 15000)));
    return;
  }
  const std::int64_t late = now_ms - *a.alarm_next_ms;
  a.alarm_next_ms.reset();  // the next frame arms the following one
  if (late >= kAlarmLateMs) return;
  a.ring_alarm();
}

}  // namespace sleeptimer

namespace app {

void App::ring_alarm() {
  const audio::Snapshot snap = engine ? engine->snapshot() : audio::Snapshot{};
  if (snap.playing) {
    toast("⏰ Réveil : la musique joue déjà");
    return;
  }
  std::vector<models::Track> tracks;
  const std::string& source = prefs.alarm.source;
  if (source.rfind("playlist:", 0) == 0) {
    const std::string id = source.substr(9);
    for (const auto& p : playlists)
      if (p.id == id) {
        tracks = p.tracks;
        break;
      }
  } else {
    tracks = liked;
  }
  std::erase_if(tracks, [](const models::Track& t) { return t.is_radio(); });
  if (tracks.empty()) {
    toast("⏰ Réveil : la playlist choisie est vide");
    return;
  }
  sleeptimer::alarm_shuffle(tracks, clock->wall_ms());
  if (prefs.alarm.ramp_min != 0) {
    // Silenced before play_list, so the first sound is not at full volume; tick raises it from
    // here.
    output_volume(0);
    alarm_ramp = AlarmRamp{now(), static_cast<float>(prefs.alarm.ramp_min), volume};
  }
  play_list(std::move(tracks), 0);
  toast("⏰ Bonjour !");
}

}  // namespace app
