/*
 * Stops playback after a delay, at a clock time, after some tracks or at the end of the queue, and
 * starts it again when the alarm is due. The App setters clear the previous timer and fill one
 * stop mode in App::sleep, which status_text describes and tick reads every frame. For a deadline
 * tick pauses the engine itself; for the track and queue modes it just works out the fade.
 * Deadlines run on the steady clock, the alarm on the wall clock. Fade and ramp go through
 * output_volume and leave sound.volume, the level to return to, untouched.
 */
#include "app/sleep.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/app.hpp"
#include "service/session.hpp"
#include "base/textutil.hpp"

namespace app::sleep {

namespace {

using namespace std::chrono_literals;

// One "+"? then ASCII digits, all of the text; absent on anything else or past 32 bits.
std::optional<std::uint32_t> number(std::string_view s) {
  auto v = textutil::parse_u64(s);
  // Without the range test the cast would wrap: 4294967297 would turn into 1 and pass as an hour.
  if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

double seconds_of(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// " 7:05 " gives 7 * 60 + 5 = 425. "24:00" is refused, and so is "7:05:00", because everything
// after the first colon must be one number.
std::optional<std::uint32_t> parse_hhmm(std::string_view text) {
  text = textutil::trim_white_space(text);
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto h = number(text.substr(0, colon));
  auto m = number(text.substr(colon + 1));
  if (!h || !m || *h >= 24 || *m >= 60) return std::nullopt;
  return *h * 60 + *m;
}

std::optional<std::int64_t> next_alarm_ms(const session::Alarm& alarm,
                                          const om::LocalTime& local, std::int64_t now_ms) {
  auto t = parse_hhmm(alarm.time);
  if (!t) return std::nullopt;
  const std::int64_t now_min = local.hour * 60 + local.minute;
  const std::int64_t at = *t;
  std::optional<std::int64_t> target;
  if (alarm.days.empty()) {
    // Strictly later than the current minute, so an alarm rearmed within the minute it rang in
    // goes to the next day instead of ringing twice.
    target = at > now_min ? at : at + 1440;
  } else {
    // Runs to 7, not 6, to reach the same weekday next week: with today alone chosen, 07:00 set
    // and 08:00 now, k = 0 gives 420, not above 480, and k = 7 gives 10500.
    for (int k = 0; k <= 7 && !target; ++k) {
      int wd = (local.weekday + k) % 7;
      bool day = std::find(alarm.days.begin(), alarm.days.end(), wd) != alarm.days.end();
      if (day && at + 1440 * k > now_min) target = at + 1440 * k;
    }
  }
  if (!target) return std::nullopt;
  // Minutes count from today's midnight. At 22:30:15 an alarm at 07:00 has target 1860, 510
  // minutes after 1350, so 30600000 ms less 15000 ms are added.
  return now_ms + (*target - now_min) * 60000 - std::int64_t(local.second) * 1000;
}

namespace {

bool podcast(const models::Track& t) { return t.is_podcast(); }

}  // namespace

std::string status_text(const State& s, std::chrono::steady_clock::time_point now,
                        const om::LocalTime& local) {
  if (s.deadline) {
    // Whole seconds, truncated: a fresh 60-minute timer already reads 59:59.
    const std::int64_t r =
        *s.deadline > now ? std::chrono::duration_cast<std::chrono::seconds>(*s.deadline - now).count() : 0;
    char left[32];
    if (r < 3600)
      std::snprintf(left, sizeof left, "%lld:%02lld", static_cast<long long>(r / 60),
                    static_cast<long long>(r % 60));
    else
      std::snprintf(left, sizeof left, "%lld h %02lld min", static_cast<long long>(r / 3600),
                    static_cast<long long>(r / 60 % 60));
    const std::int64_t day = local.hour * 3600 + local.minute * 60 + local.second;
    // The modulo wraps past midnight: at 23:50:30 with 1200 s left, 87030 / 60 = 1450, which
    // becomes 10 and reads 00:10.
    const std::int64_t end = (day + r) / 60 % 1440;
    char out[96];
    std::snprintf(out, sizeof out, "Arrêt dans %s (%02lld:%02lld)", left,
                  static_cast<long long>(end / 60), static_cast<long long>(end % 60));
    return out;
  }
  // A count of 1 falls through to the same text as end_of_track.
  if (s.tracks_left && *s.tracks_left >= 2) return "Arrêt dans " + std::to_string(*s.tracks_left) + " titres";
  if (s.tracks_left || s.end_of_track) return "Arrêt à la fin du titre";
  if (s.end_of_queue) return "Arrêt à la fin de la file";
  return "Désactivée";
}

void tick(app::App& a, std::chrono::steady_clock::duration elapsed) {
  const app::Instant now = a.now();
  const audio::Snapshot snap = a.engine ? a.engine->snapshot() : audio::Snapshot{};
  State& s = a.sleep;

  if (s.active()) {
    // Asks for another frame, so the countdown and the fade advance even when nothing else
    // redraws.
    a.repaint_after(500ms);
    // A podcast episode that plays holds the timer: it neither runs down nor fades.
    const models::Track* cur = a.current();
    const bool held = a.prefs.sleep_skip_podcasts && snap.playing && cur && podcast(*cur);
    // Pushing the deadline by the frame's own length keeps the time left constant.
    if (held && s.deadline) *s.deadline += elapsed;
    const double inf = std::numeric_limits<double>::infinity();
    double left = inf;
    // An unknown duration counts as endless, so it starts no fade.
    const double track_left = snap.duration > 0 ? snap.duration - snap.position : inf;
    if (s.deadline) {
      if (now >= *s.deadline) {
        a.clear_sleep();
        // Paused before the volume goes back up, so the fade does not end in a burst of full
        // sound.
        if (a.engine) a.engine->set_paused(true);
        a.output_volume(a.sound.volume);
        a.toast("Minuterie terminée, bonne nuit");
        return;
      }
      left = seconds_of(*s.deadline - now);
    } else if (s.end_of_track || s.tracks_left == 1u) {
      left = track_left;
    } else if (s.end_of_queue && a.playback.repeat == app::Repeat::Off &&
               (!a.playback.queue_index || *a.playback.queue_index + 1 >= a.playback.queue.size())) {
      left = track_left;
    }
    if (!held && left <= 30.0 && a.prefs.sleep_fade) {
      // Linear over the last 30 s: with 15 s left, half the user's volume.
      a.output_volume(a.sound.volume * static_cast<float>(std::max(0.0, left / 30.0)));
      s.fading = true;
    } else if (s.fading) {
      s.fading = false;
      a.output_volume(a.sound.volume);
    }
  }

  if (s.alarm_ramp) {
    const auto& r = *s.alarm_ramp;
    const double span = double(r.minutes) * 60.0;
    const double p = span > 0 ? seconds_of(now - r.start) / span : 1.0;
    // The ramp ends when the user moves the volume, when its time is up, or when nothing plays
    // after 5% of it, which gives a 10-minute ramp 30 s to start playing.
    if (a.sound.volume != r.target || (snap.playing && p >= 1.0) || (!snap.playing && p > 0.05)) {
      s.alarm_ramp.reset();
      a.output_volume(a.sound.volume);
    } else {
      // Squared for a gentle start: halfway through, a quarter of the target.
      a.output_volume(static_cast<float>(p * p) * r.target);
      a.repaint_after(500ms);
    }
  }

  if (!a.prefs.alarm.enabled || session::screenshot_mode()) return;
  const std::int64_t now_ms = a.clock->wall_ms();
  if (!s.alarm_next_ms) {
    s.alarm_next_ms = next_alarm_ms(a.prefs.alarm, a.clock->local(), now_ms);
    if (!s.alarm_next_ms) return;
  }
  if (now_ms < *s.alarm_next_ms) {
    // Looks again after at most 15 s however far off the alarm is, and no sooner than 250 ms.
    a.repaint_after(std::chrono::milliseconds(std::clamp<std::int64_t>(*s.alarm_next_ms - now_ms, 250, 15000)));
    return;
  }
  const std::int64_t late = now_ms - *s.alarm_next_ms;
  s.alarm_next_ms.reset();  // the next frame arms the following one
  // The schedule is already reset, so a dropped alarm moves on too. Five minutes late still rings;
  // twenty, 1200000 ms, does not.
  if (late >= kAlarmLateMs) return;
  a.ring_alarm();
}

}  // namespace app::sleep

namespace app {

namespace {

// The modes that count tracks need one playing; false after saying so.
bool has_track(App& a) {
  if (a.current()) return true;
  a.toast("Lancez un titre avant d'activer cette minuterie");
  return false;
}

}  // namespace

std::string App::sleep_status() const { return sleep::status_text(sleep, now(), clock->local()); }

void App::set_sleep_timer(std::optional<std::uint64_t> minutes) {
  clear_sleep();
  if (!minutes) {
    toast("Minuterie annulée");
    return;
  }
  sleep.deadline = now() + std::chrono::minutes(*minutes);
  sleep.minutes = minutes;
  toast("Minuterie activée pour " + std::to_string(*minutes) + " min");
}

void App::set_sleep_clock() {
  const auto target = sleep::parse_hhmm(prefs.sleep_clock);
  // Parsed before clear_sleep, so an unreadable time leaves a running timer alone.
  if (!target) {
    toast("Choisissez une heure");
    return;
  }
  const om::LocalTime t = clock->local();
  clear_sleep();
  // At 22:00:00 for 06:30, 23400 - 79200 = -55800, plus 86400 gives 30600 s, or 8 h 30.
  std::int64_t delta = std::int64_t(*target) * 60 - (t.hour * 3600 + t.minute * 60 + t.second);
  // The current minute itself means the same time tomorrow.
  if (delta <= 0) delta += 86400;
  sleep.deadline = now() + std::chrono::seconds(delta);
  prefs.save();
  toast("La lecture s'arrêtera à " + prefs.sleep_clock);
}

void App::set_sleep_count(std::uint32_t n) {
  // Checked before clear_sleep, so a refusal keeps the timer already running.
  if (!has_track(*this)) return;
  clear_sleep();
  const std::uint32_t count = std::max<std::uint32_t>(n, 1);
  sleep.tracks_left = count;
  toast("La lecture s'arrêtera après " + std::to_string(count) + " titre" + (count >= 2 ? "s" : "") +
        ", celui-ci compris");
}

void App::choose_sleep_count(std::uint32_t n) {
  prefs.sleep_count = n;
  prefs.save();
}

// tick reads this preference each frame, so switching it off during a fade restores the volume on
// the next one.
void App::set_sleep_fade(bool on) {
  prefs.sleep_fade = on;
  prefs.save();
}

void App::set_sleep_skip_podcasts(bool on) {
  prefs.sleep_skip_podcasts = on;
  prefs.save();
}

// Changes the text in memory; set_sleep_clock saves it once it parses.
void App::edit_sleep_clock(std::string text) { prefs.sleep_clock = std::move(text); }

void App::sleep_at_track_end() {
  if (!has_track(*this)) return;
  clear_sleep();
  sleep.end_of_track = true;
  toast("La lecture s'arrêtera à la fin du titre");
}

void App::sleep_at_queue_end() {
  if (!has_track(*this)) return;
  clear_sleep();
  sleep.end_of_queue = true;
  toast("La lecture s'arrêtera à la fin de la file");
}

void App::set_alarm(session::Alarm alarm) {
  // An identical record keeps the computed schedule and writes nothing.
  if (alarm == prefs.alarm) return;
  prefs.alarm = std::move(alarm);
  // The schedule follows the new record from the next frame.
  sleep.alarm_next_ms.reset();
  prefs.save();
}

void App::ring_alarm() {
  const audio::Snapshot snap = engine ? engine->snapshot() : audio::Snapshot{};
  if (snap.playing) {
    toast("⏰ Réveil : la musique joue déjà");
    return;
  }
  std::vector<models::Track> tracks;
  const std::string& source = prefs.alarm.source;
  if (source.rfind("playlist:", 0) == 0) {
    // 9 is the length of "playlist:". An id that matches no playlist leaves tracks empty and ends
    // in the toast below.
    const std::string id = source.substr(9);
    for (const auto& p : library.playlists)
      if (p.id == id) {
        tracks = p.tracks;
        break;
      }
  } else {
    tracks = library.liked;
  }
  // Removed before the empty test, so a list of radios alone counts as empty.
  std::erase_if(tracks, [](const models::Track& t) { return t.is_radio(); });
  if (tracks.empty()) {
    toast("⏰ Réveil : la playlist choisie est vide");
    return;
  }
  sleep::alarm_shuffle(tracks, clock->wall_ms());
  if (prefs.alarm.ramp_min != 0) {
    // Silenced before play_list, so the first notes are not heard at full volume; tick then raises
    // it towards the volume recorded here.
    output_volume(0);
    sleep.alarm_ramp = sleep::AlarmRamp{now(), static_cast<float>(prefs.alarm.ramp_min), sound.volume};
  }
  play_list(std::move(tracks), 0);
  toast("⏰ Bonjour !");
}

}  // namespace app
