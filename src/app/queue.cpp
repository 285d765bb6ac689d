// The play queue and the transport actions that drive the engine.
#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

using namespace std::chrono_literals;

// JSON has no literal for NaN or infinity, so a seek time that is not finite goes out as null.
api::Json number_or_null(double v) { return std::isfinite(v) ? api::Json(v) : api::Json(nullptr); }

}  // namespace

// Off and a value outside the enum both come out as "off". The three names read back to the same
// modes through repeat_from.
const char* repeat_name(Repeat r) {
  switch (r) {
    case Repeat::All: return "all";
    case Repeat::One: return "one";
    default: return "off";
  }
}

Repeat repeat_from(std::string_view text) {
  if (text == "all" || text == "1") return Repeat::All;
  if (text == "one" || text == "2") return Repeat::One;
  return Repeat::Off;
}

// Works from the last entry down to index 1, swapping each with an entry at or below it, so one
// seed and one length give one permutation. The loop test handles an empty or one-entry list:
// neither 0 nor 1 is above 1, so nothing is touched.
void shuffle_seeded(std::vector<models::Track>& list, std::uint64_t seed) {
  // A zero state would stay zero through every xorshift step, so the lowest bit is forced on.
  // Seeds 4 and 5 therefore give the same order.
  std::uint64_t state = seed | 1;
  for (std::size_t i = list.size(); i-- > 1;) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The modulus is i + 1 rather than i so that an entry may also stay where it is.
    std::size_t j = static_cast<std::size_t>(state % (i + 1));
    std::swap(list[i], list[j]);
  }
}

// When the random source fails the list is still shuffled, but from seed 0, so lists of equal
// length then get the same permutation.
void shuffle_vec(std::vector<models::Track>& list) {
  std::uint64_t seed = 0;
  if (!os_random(&seed, sizeof seed)) seed = 0;
  shuffle_seeded(list, seed);
}

const models::Track* App::current() const { return playback.current(); }

// True (after the toast) when the listener may not touch playback.
#define LISTENER_GUARD()                                         \
  if (remote.together.follows_host()) {                          \
    toast(kListenerToast);                                       \
    return;                                                      \
  }

// Replaces the whole queue and starts it at the given entry. An empty list returns before the
// listener check, so it neither changes playback nor shows the toast.
void App::play_list(std::vector<models::Track> list, std::size_t start) {
  if (list.empty()) return;
  LISTENER_GUARD();
  // An autoplay request still under way in next() compares this number and drops its suggestions
  // when the queue was replaced.
  ++playback.queue_gen;
  playback.queue = std::move(list);
  playback.unshuffled.reset();
  // The list is not empty here, so size - 1 cannot wrap; a start of 9 in a list of 4 becomes 3.
  std::size_t s = std::min(start, playback.queue.size() - 1);
  if (playback.shuffle) {
    // The order is saved before entries are moved about, since toggle_shuffle_local restores it
    // later. The chosen track then goes in front and only the others are shuffled: starting at C
    // in A B C D gives C, then A, B and D in random order.
    playback.unshuffled = playback.queue;
    auto& q = playback.queue.edit();
    models::Track first = std::move(q[s]);
    q.erase(q.begin() + static_cast<std::ptrdiff_t>(s));
    shuffle_vec(q);
    q.insert(q.begin(), std::move(first));
    s = 0;
  }
  play_index(s, true, 0);
}

void App::play_shuffled(std::vector<models::Track> list) {
  if (list.empty()) return;
  std::uint32_t r = 0;
  if (!os_random(&r, sizeof r)) r = 0;
  std::size_t start = r % list.size();
  // play_list reads this flag, so it is set first; the random start then becomes the front entry
  // of the shuffled queue.
  playback.shuffle = true;
  play_list(std::move(list), start);
}

namespace {

// The play's ticket, asked once more a second later when the first ask gets none.
void ask_play_ticket(App& app, std::string id, bool again) {
  // The two jobs are built once and either run now or after a second. The flag `again` is true on
  // the second ask, which ends the retries: a play that gets no ticket twice keeps none, and
  // submit_reward then reports nothing for it.
  std::function<std::optional<std::string>(const Handles&)> ask = [id](const Handles& h) { return h.api->start_play(id); };
  std::function<void(App&, std::optional<std::string>)> keep = [id, again](App& app, std::optional<std::string> got) {
    if (!got) {
      if (!again) ask_play_ticket(app, id, true);
      return;
    }
    // Another track may have started while the answer was on its way, so a ticket is kept only
    // when the current report is for the track it was asked for.
    if (app.playback.play_report && app.playback.play_report->track.id == id) app.playback.play_report->ticket = *got;
  };
  if (again) app.run_later<std::optional<std::string>>(1s, std::move(ask), std::move(keep));
  else app.run<std::optional<std::string>>(std::move(ask), std::move(keep));
}

}  // namespace

// The other actions that start a track come through here, so this is where the previous play is
// reported, the index moves and the engine loads. An index past the end leaves everything as it
// was.
void App::play_index(std::size_t i, bool play, double start) {
  LISTENER_GUARD();
  if (i >= playback.queue.size()) return;
  models::Track t = playback.queue[i];
  // The finished play has to be handed over before the new report overwrites play_report further
  // down.
  submit_reward();
  playback.queue_index = i;
  float fade = prefs.crossfade ? std::clamp(prefs.crossfade_duration, 1.0f, 12.0f) : 0.0f;
  // std::clamp returns a NaN unchanged because its comparisons are all false, so a NaN duration is
  // replaced by one second here. A fade of 0 stands for crossfade switched off.
  if (std::isnan(fade)) fade = 1.0f;
  if (engine) {
    engine->set_crossfade(std::min(fade, 12.0f));
    // Milliseconds become seconds, so 215000 gives 215.0; a track without a duration passes 0.
    double known = t.durationMs ? double(*t.durationMs) / 1000.0 : 0.0;
    engine->load(api::Api::stream_url(t, low_quality()), api->token(), play, start, known);
  }
  lyrics.tools.instrumental = false;
  applog::info(kLogTarget, applog::fill("Lecture : {} - {}", {t.artist, t.title}));
  // A listener neither counts plays nor fetches lyrics here: following the host fetches them.
  if (remote.together.role == Role::Listener) return;
  if (t.is_youtube_id() && !t.is_local() && !session::screenshot_mode()) {
    ask_play_ticket(*this, t.id, false);
  }
  if (chrome.right_panel == RightPanel::NowPlaying) fetch_lyrics(t);
  // The track is moved into the report, so this has to follow the uses of t above. The report
  // starts without a ticket and with no time listened; ask_play_ticket fills in the ticket when it
  // arrives.
  playback.play_report = PlayReport{std::move(t), std::nullopt, Duration::zero()};
  mark_changed();
}

// Closes the play being counted and sends it with its ticket. The report is taken out first, so
// calling this twice for one play sends it at most once.
void App::submit_reward(bool last) {
  std::optional<PlayReport> r = std::move(playback.play_report);
  // Moving from an optional leaves it holding a moved-from value, so it is emptied explicitly.
  playback.play_report.reset();
  // Without a ticket, or with less than a second listened (999 ms, say), the play is dropped
  // without a request.
  if (!r || !r->ticket || r->listened < 1s) return;
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(r->listened).count();
  // The coins earned, then the account as it stands after them (also when nothing came).
  struct Rewarded {
    std::int64_t earned = 0;
    Stamped<api::ApiResult<models::Economy>> economy;
  };
  // Sign-out clears the shared client's token right after asking: the last report carries its own.
  std::shared_ptr<api::Api> own;
  if (last) {
    own = api::Api::create();
    own->set_token(api->token());
  }
  spawn(answer_job<Rewarded>(
            [track = std::move(r->track), ticket = *r->ticket, ms, c = shop.counter, own](const Handles& h) {
              const api::Api& to = own ? *own : *h.api;
              const std::int64_t earned = to.report_play(track, static_cast<std::uint64_t>(ms), ticket);
              // The sequence number is taken after the play is reported and before the account is
              // asked for, and travels with that answer to apply_economy.
              const std::uint64_t seq = Shop::take(c);
              return Rewarded{earned, {seq, to.economy()}};
            },
            [](App& app, Rewarded r) {
              if (r.earned >= 1) app.toast(applog::fill("+{} OM'Coins gagnés", {std::to_string(r.earned)}));
              if (r.economy.value.ok())
                app.shop.apply_economy({r.economy.seq, std::move(r.economy.value).value()});
            }),
        false, {}, JobTurn{.first = last});
}

void App::play_next(models::Track track) {
  LISTENER_GUARD();
  // The slot after the current entry, held within the queue: index 2 of 5 entries gives 3, and a
  // stale index past the end gives the end. Without a current entry the track goes to the front
  // and starts at once.
  std::size_t p = playback.queue_index ? std::min(*playback.queue_index + 1, playback.queue.size()) : 0;
  // Kept in the saved order too, so that switching shuffle off neither loses it.
  if (playback.unshuffled) playback.unshuffled->push_back(track);
  playback.queue.edit().insert(playback.queue.begin() + static_cast<std::ptrdiff_t>(p), std::move(track));
  if (playback.queue_index)
    toast("Lu juste après");
  else
    play_index(p, true, 0);
  mark_changed();
}

void App::enqueue(models::Track track) {
  LISTENER_GUARD();
  // The saved order gets a copy, so this comes before the track is moved into the queue.
  if (playback.unshuffled) playback.unshuffled->push_back(track);
  playback.queue.push_back(std::move(track));
  if (playback.queue_index)
    toast("Ajouté à la file d'attente");
  else
    play_index(playback.queue.size() - 1, true, 0);
  mark_changed();
}

namespace {

// Ends the sleep timer with the track paused at its beginning, ready for the next press of play.
// Pausing before seeking keeps the start of the track from being heard.
void sleep_stop(App& a, const char* text) {
  a.clear_sleep();
  a.output_volume(a.sound.volume);
  if (a.engine) a.engine->set_paused(true);
  a.toast(text);
  if (a.engine) a.engine->seek(0);
}

}  // namespace

// A manual skip goes to the remote first and passes over the sleep timer and repeat-one; the
// automatic call at the end of a track honours both. The two paths then share the choice of the
// following entry: the next one, the first under repeat-all, or suggestions from autoplay.
void App::next(bool automatic) {
  std::size_t n = 0;
  if (!automatic) {
    if (remote_command("next", nullptr)) return;
    LISTENER_GUARD();
    if (!playback.queue_index) return;
    n = *playback.queue_index + 1;
  } else {
    // A listener's own track end does nothing, and without the toast, since nobody pressed
    // anything.
    if (remote.together.role == Role::Listener || !playback.queue_index) return;
    const std::size_t c = *playback.queue_index;
    n = c + 1;
    const bool at_end = n >= playback.queue.size();
    // The index may lie past the end of the queue, so it is checked before the entry is read.
    const bool skip = c < playback.queue.size() && playback.queue[c].is_podcast() && prefs.sleep_skip_podcasts;
    if (sleep.end_of_track) return sleep_stop(*this, "Fin du titre, bonne nuit");
    // A count of 1 means the track that just ended was the last one allowed. Starting from 3, the
    // first two endings leave 2 and 1, and the third stops. A podcast exempted by the preference
    // neither stops playback nor lowers the count.
    if (sleep.tracks_left && *sleep.tracks_left == 1 && !skip)
      return sleep_stop(*this, "Fin du titre, bonne nuit");
    if (at_end && playback.repeat == Repeat::Off && sleep.end_of_queue)
      return sleep_stop(*this, "Fin de la file, bonne nuit");
    if (sleep.tracks_left && !skip) sleep.tracks_left = std::max<std::uint32_t>(*sleep.tracks_left - 1, 1);
    // Comes after the sleep checks, so each repetition of a single track counts towards the timer
    // too.
    if (playback.repeat == Repeat::One) return play_index(c, true, 0);
  }
  const std::size_t len = playback.queue.size();
  if (n < len) return play_index(n, true, 0);
  if (len > 0 && playback.repeat == Repeat::All) return play_index(0, true, 0);
  if (prefs.autoplay && !playback.autoplay_pending) {
    // Set until the answer arrives, so further calls at the end of the queue do not ask again.
    playback.autoplay_pending = true;
    std::vector<std::string> seeds, exclude;
    // Up to five seeds, taken backwards from the end: a queue of 7 gives entries 6, 5, 4, 3 and 2.
    for (std::size_t k = 0; k < len && k < 5; ++k) seeds.push_back(playback.queue[len - 1 - k].id);
    for (const auto& t : playback.queue) exclude.push_back(t.id);
    const std::uint64_t gen = playback.queue_gen;
    run<std::vector<models::Track>>(
        [seeds, exclude](const Handles& h) {
          // A failure counts as no suggestion.
          auto r = h.api->autoplay(seeds, exclude);
          return r.ok() ? std::move(r).value() : std::vector<models::Track>{};
        },
        [gen](App& app, std::vector<models::Track> tracks) {
          // Cleared before the generation check; otherwise an answer for a replaced queue would
          // block autoplay from then on.
          app.playback.autoplay_pending = false;
          // The user replaced the queue meanwhile: these suggestions were for the old one.
          if (gen != app.playback.queue_gen) return;
          // Tracks may have been queued while the request was running, so the exclusion is applied
          // again to the queue as it is now.
          std::erase_if(tracks, [&](const models::Track& t) {
            return std::any_of(app.playback.queue.begin(), app.playback.queue.end(),
                               [&](const models::Track& q) { return q.id == t.id; });
          });
          if (app.prefs.pinned_only) {
            // Only suggestions whose whole artist name equals a pinned one, ignoring case, are
            // kept; with no pinned artist none remain.
            std::erase_if(tracks, [&](const models::Track& t) {
              const std::string artist = textutil::lower(t.artist);
              return std::none_of(app.library.pinned_artists.begin(), app.library.pinned_artists.end(),
                                  [&](const models::ArtistResult& a) {
                                    return textutil::lower(a.name) == artist;
                                  });
            });
          }
          if (tracks.empty()) {
            if (app.engine) app.engine->set_paused(true);
            return;
          }
          // The length before appending is the index of the first suggestion: a queue of 5
          // continues at index 5.
          const std::size_t first = app.playback.queue.size();
          // Kept in the saved order too, as play_next and enqueue do, so shuffle off keeps them.
          if (app.playback.unshuffled) app.playback.unshuffled->insert(app.playback.unshuffled->end(), tracks.begin(), tracks.end());
          for (auto& t : tracks) app.playback.queue.push_back(std::move(t));
          app.play_index(first, true, 0);
        });
    return;
  }
  // Nothing follows, so playback that ran out is paused and rewound. A manual skip that finds
  // nothing leaves the current track playing.
  if (automatic && engine) {
    engine->set_paused(true);
    engine->seek(0);
  }
}

void App::previous_local() {
  LISTENER_GUARD();
  if (!playback.queue_index) return;
  // More than three seconds in, the press restarts the track; at 3.0 or earlier it goes to the
  // entry before. The first entry has none before it and is restarted.
  const double pos = engine ? engine->snapshot().position : 0.0;
  if (pos > 3.0) {
    if (engine) engine->seek(0);
  } else if (*playback.queue_index > 0) {
    play_index(*playback.queue_index - 1, true, 0);
  } else if (engine) {
    engine->seek(0);
  }
}

void App::previous() {
  if (!remote_command("prev", nullptr)) previous_local();
}

void App::seek(double t) {
  if (remote_command("seek", api::Json{{"time", number_or_null(t)}})) return;
  LISTENER_GUARD();
  if (engine) engine->seek(t);
  mark_changed();
}

// Only remembers the position while the user drags; the engine is not moved until release_seek.
void App::preview_seek(double t) { playback.pending_seek = t; }

void App::release_seek(bool seek_there) {
  // The pending value is cleared whether or not the seek is carried out, so a cancelled drag
  // leaves nothing behind.
  const std::optional<double> to = std::exchange(playback.pending_seek, std::nullopt);
  if (seek_there && to) seek(*to);
}

void App::toggle_play() {
  if (!remote_command("toggle", nullptr)) toggle_play_local();
}

void App::toggle_play_local() {
  if (!playback.queue_index) return;
  LISTENER_GUARD();
  if (!engine) return;
  // After an engine error there is nothing to resume, so the entry is loaded again from its start.
  if (engine->snapshot().status.kind == audio::Status::Kind::Error) return play_index(*playback.queue_index, true, 0);
  if (engine->paused()) {
    engine->set_paused(false);
  } else {
    engine->set_paused(true);
    mark_changed();
  }
}

// Reorders the queue around the current track without loading anything, so playback goes on
// undisturbed. The queue generation stays the same, so suggestions already asked for are still
// accepted.
void App::toggle_shuffle_local() {
  LISTENER_GUARD();
  playback.shuffle = !playback.shuffle;
  // An index at or past the end (a restored session that no longer fits) has no entry to
  // keep in front: only the flag changes.
  if (!playback.queue_index || *playback.queue_index >= playback.queue.size()) return;
  if (playback.shuffle) {
    playback.unshuffled = playback.queue;
    auto& q = playback.queue.edit();
    models::Track c = std::move(q[*playback.queue_index]);
    q.erase(q.begin() + static_cast<std::ptrdiff_t>(*playback.queue_index));
    shuffle_vec(q);
    q.insert(q.begin(), std::move(c));
    playback.queue_index = 0;
  } else if (playback.unshuffled) {
    std::vector<models::Track> order = std::move(*playback.unshuffled);
    playback.unshuffled.reset();
    // This refers into the queue that is replaced below, so the search has to finish first.
    const std::string& id = playback.queue[*playback.queue_index].id;
    auto it = std::find_if(order.begin(), order.end(), [&](const models::Track& t) { return t.id == id; });
    // The current track is found by id, at its first occurrence if it appears more than once; when
    // it is absent the index falls to 0. With C playing from the saved order A B C D, the index
    // becomes 2.
    playback.queue_index = it == order.end() ? 0 : static_cast<std::size_t>(it - order.begin());
    playback.queue = std::move(order);
  }
  mark_changed();
}

void App::toggle_shuffle() {
  if (!remote_command("shuffle", nullptr)) toggle_shuffle_local();
}

void App::step_repeat() {
  if (remote_command("repeat", nullptr)) return;
  // Cycles off, all, one and back to off.
  playback.repeat = playback.repeat == Repeat::Off ? Repeat::All : playback.repeat == Repeat::All ? Repeat::One : Repeat::Off;
  mark_changed();
}

void App::move_in_queue(std::size_t i, std::int64_t offset) {
  // Only entries after the current one can move, and none can be moved to or before it, so
  // queue_index stays right without adjustment.
  const std::size_t lo = playback.queue_index ? *playback.queue_index + 1 : 0;
  const std::size_t len = playback.queue.size();
  if (i < lo || i >= len || offset == 0) return;
  // The target is held to the upcoming part: with index 2 current, moving entry 5 by -10 puts it
  // at 3.
  const std::int64_t to = std::clamp<std::int64_t>(static_cast<std::int64_t>(i) + offset,
                                                   static_cast<std::int64_t>(lo),
                                                   static_cast<std::int64_t>(len) - 1);
  auto& q = playback.queue.edit();
  models::Track t = std::move(q[i]);
  q.erase(q.begin() + static_cast<std::ptrdiff_t>(i));
  // The target counts positions in the finished list, so it needs no correction for the removal;
  // the last position equals the shortened list's end, where insertion is valid.
  q.insert(q.begin() + to, std::move(t));
  mark_changed();
}

}  // namespace app

namespace app {

namespace {

// The saved unshuffled order keeps as many entries of each track as the queue still holds,
// the first ones, so that switching shuffle off never brings a removed track back.
void keep_in_step(std::optional<std::vector<models::Track>>& unshuffled,
                  const std::vector<models::Track>& queue) {
  if (!unshuffled) return;
  // The keys are views of the ids in the queue, which is not changed while the map lives.
  std::map<std::string_view, std::size_t> left;
  for (const auto& t : queue) ++left[t.id];
  std::vector<models::Track> kept;
  kept.reserve(queue.size());
  for (auto& t : *unshuffled) {
    auto it = left.find(t.id);
    // Counting per id handles duplicates: with A once in the queue and A B A in the saved order,
    // the first A is kept and the second dropped.
    if (it == left.end() || it->second == 0) continue;
    --it->second;
    kept.push_back(std::move(t));
  }
  *unshuffled = std::move(kept);
}

}  // namespace

void App::clear_upcoming() {
  if (!playback.queue_index || *playback.queue_index >= playback.queue.size()) return;
  // The check above puts the index inside the queue, so this can only shorten it; the current
  // track and those already played stay.
  playback.queue.edit().resize(*playback.queue_index + 1);
  keep_in_step(playback.unshuffled, playback.queue);
  toast("File vidée");
  mark_changed();
}

void App::remove_from_queue(std::size_t i) {
  // The current entry cannot be removed, as the index would then point at a track that is not the
  // one loaded.
  if (i >= playback.queue.size() || playback.queue_index == i) return;
  playback.queue.edit().erase(playback.queue.begin() + static_cast<std::ptrdiff_t>(i));
  // Removing an earlier entry shifts the current one down: with index 4, removing entry 1 gives 3.
  if (playback.queue_index && i < *playback.queue_index) --*playback.queue_index;
  keep_in_step(playback.unshuffled, playback.queue);
  mark_changed();
}

}  // namespace app
