// The play queue, transport, volume, equaliser, quality, versions, the mini player and the
// playback steps of the tick, over a fake clock and engine and a real HTTP server.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/app.hpp"
#include "dj/console/mod.hpp"
#include "audio/engine.hpp"
#include "support/app_fakes.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using namespace testing_support::queues;
using namespace std::chrono_literals;
using app::App;
using app::Repeat;
using app::Role;
using models::Track;

namespace {

// Exercises playback control on the app with a fake engine, a clock moved by hand and a window
// that records its commands. A test calls the app or runs tick, then compares the engine's
// recorded loads, seeks and flags with the queue state. Playback does not progress by itself: the
// test sets the position, status or ended flag before the tick that must notice it. Where an
// answer matters, answered is read before the action and settle waits for that count plus the
// answers expected. The shared route gives a play start its ticket.
class Queue : public ServedApp {
 protected:
  void routes() override {
    srv.on("POST", "/api/stats/play/start", [](const Request&) { return Reply::json(R"({"ticket":"t1"})"); });
  }
};

}  // namespace

TEST(Shuffle, XorshiftFisherYates) {
  auto l = list({"a", "b", "c", "d", "e"});
  auto k = l;
  app::shuffle_seeded(l, 42);
  app::shuffle_seeded(k, 42);
  EXPECT_EQ(l, k);  // the same seed, the same order
  // Comparing the sorted ids shows that the shuffle only reorders: no track is lost or doubled.
  std::vector<std::string> sorted;
  for (auto& t : l) sorted.push_back(t.id);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // Eight entries have 40,320 orders, so two seeds giving the same one is unlikely. The seeds are
  // fixed, so the outcome does not vary between runs.
  auto other = list({"a", "b", "c", "d", "e", "f", "g", "h"});
  auto again = other;
  app::shuffle_seeded(other, 1);
  app::shuffle_seeded(again, 2);
  EXPECT_NE(ids(other), ids(again));
  std::vector<Track> one = list({"x"}), none;
  // Lists of one and zero entries have nothing to swap; a loop bound computed as size - 1 would
  // wrap around on the empty one.
  app::shuffle_vec(one);
  app::shuffle_vec(none);
  EXPECT_EQ(ids(one), "x");
}

TEST_F(Queue, PlayListClampsTheStartAndShufflesAroundIt) {
  // An empty list is ignored: nothing is loaded.
  a->play_list({}, 0);
  EXPECT_TRUE(engine->loads.empty());
  // A start past the end is clamped to the last entry: 7 in a list of three becomes index 2, "c".
  a->play_list(list({"a", "b", "c"}), 7);
  EXPECT_EQ(a->playback.queue_index, 2u);
  EXPECT_EQ(engine->last_id(), "c");
  EXPECT_TRUE(engine->loads.back().play);

  a->playback.shuffle = true;
  // With shuffle already on, the chosen track C moves to the front and becomes index 0, while the
  // given order is kept in unshuffled for later.
  a->play_list(list({"A", "B", "C", "D"}), 2);
  EXPECT_EQ(a->playback.queue.front().id, "C");
  EXPECT_EQ(a->playback.queue_index, 0u);
  EXPECT_EQ(ids(*a->playback.unshuffled), "A,B,C,D");
  // Switching shuffle off restores the saved order and looks the current track up in it: C is at 2
  // again. The saved copy is then dropped, which marks the queue as unshuffled.
  a->toggle_shuffle_local();
  EXPECT_EQ(ids(a->playback.queue), "A,B,C,D");
  EXPECT_EQ(a->playback.queue_index, 2u);
  EXPECT_FALSE(a->playback.unshuffled);
}

TEST_F(Queue, ShuffleKeepsEveryTrackAddedOrNot) {
  a->play_list(list({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), 3);
  a->toggle_shuffle_local();
  EXPECT_EQ(a->playback.queue.front().id, "4");
  EXPECT_EQ(a->playback.queue.size(), 10u);
  // Tracks added while shuffled stay when shuffle goes off: nothing is lost.
  a->enqueue(tr("x"));
  a->play_next(tr("y"));
  EXPECT_EQ(a->current_toast()->text, "Lu juste après");
  EXPECT_EQ(a->playback.queue[1].id, "y");
  // Makes y current, so that switching shuffle off has to find an added track in the restored
  // order.
  a->play_index(1, true, 0);  // y plays
  a->toggle_shuffle_local();
  EXPECT_EQ(a->playback.queue.size(), 12u);
  // The tracks added while shuffled follow the ten original ones in the order they were added,
  // although y sat second in the shuffled queue. y is therefore the twelfth entry, index 11.
  EXPECT_EQ(ids(a->playback.queue), "1,2,3,4,5,6,7,8,9,10,x,y");
  EXPECT_EQ(a->playback.queue_index, 11u);
}

TEST_F(Queue, NextAndPreviousAtTheEnds) {
  struct Case {
    Repeat repeat;
    bool automatic;
    std::size_t from;
    std::optional<std::size_t> to;  // the entry loaded, or none
    bool paused_at_start;           // the engine paused and sought to 0
  };
  // At the last entry with repeat off, a manual next does nothing while an automatic one pauses at
  // the start. Repeat all wraps from 2 to 0 both ways. Repeat one reloads entry 1 only when the
  // track ended by itself; a manual next still moves on to 2.
  const Case cases[] = {
      {Repeat::Off, false, 0, 1, false}, {Repeat::Off, true, 0, 1, false},
      {Repeat::Off, false, 2, {}, false}, {Repeat::Off, true, 2, {}, true},
      {Repeat::All, false, 2, 0, false}, {Repeat::All, true, 2, 0, false},
      {Repeat::One, true, 1, 1, false},  {Repeat::One, false, 1, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << app::repeat_name(c.repeat) << " auto=" << c.automatic << " from=" << c.from);
    // The list is started with repeat off and the mode is set afterwards, so only the call to next
    // sees the mode under test.
    a->playback.repeat = Repeat::Off;
    a->play_list(list({"a", "b", "c"}), c.from);
    a->playback.repeat = c.repeat;
    // The load count is remembered and the seeks are cleared, so the checks see only what next
    // did.
    const std::size_t loads = engine->loads.size();
    engine->seeks.clear();
    a->next(c.automatic);
    if (c.to) {
      ASSERT_EQ(engine->loads.size(), loads + 1);
      EXPECT_EQ(a->playback.queue_index, *c.to);
    } else {
      EXPECT_EQ(engine->loads.size(), loads);
      EXPECT_EQ(a->playback.queue_index, c.from);
    }
    // This works in both directions: a case that expects no pause fails if the engine was paused
    // with a single seek to 0.
    EXPECT_EQ(c.paused_at_start, engine->is_paused && engine->seeks == std::vector<double>{0});
  }

  // Previous: after 3 s restarts, at 3 s exactly goes back, at the first entry restarts.
  a->play_list(list({"a", "b"}), 1);
  engine->snap.position = 3.01;
  a->previous_local();
  EXPECT_EQ(engine->seeks.back(), 0);
  EXPECT_EQ(a->playback.queue_index, 1u);
  engine->snap.position = 3.0;
  a->previous_local();
  EXPECT_EQ(a->playback.queue_index, 0u);
  engine->seeks.clear();
  a->previous_local();
  EXPECT_EQ(engine->seeks, std::vector<double>{0});
}

TEST_F(Queue, SleepStopsAfterNTracksAndSkipsPodcasts) {
  a->play_list({tr("a"), tr("pod:x"), tr("b"), tr("c"), tr("d")}, 0);
  a->prefs.sleep_skip_podcasts = true;
  // The count falls as a track ends, and playback stops when the last counted one does: a leaves
  // 2, the podcast changes nothing, b leaves 1, and the end of c stops it.
  a->sleep.tracks_left = 3;
  a->next(true);  // a ended
  EXPECT_EQ(a->sleep.tracks_left, 2u);
  a->next(true);  // the podcast ended: not counted
  EXPECT_EQ(a->sleep.tracks_left, 2u);
  a->next(true);  // b ended
  EXPECT_EQ(a->sleep.tracks_left, 1u);
  ASSERT_EQ(engine->last_id(), "c");
  // A fade may have lowered the engine's output. Stopping must put it back to the user's 0.6, or
  // the next play would start at the faded level.
  a->sound.volume = 0.6f;
  a->sleep.fading = true;
  a->next(true);  // c ended: stop
  EXPECT_EQ(a->current_toast()->text, "Fin du titre, bonne nuit");
  EXPECT_FALSE(a->sleep.tracks_left);
  EXPECT_TRUE(engine->is_paused);
  EXPECT_FLOAT_EQ(engine->out_volume, 0.6f);
  // The stop leaves c current, at index 3 with the podcast counted as an entry; d is not loaded.
  EXPECT_EQ(a->playback.queue_index, 3u);

  // End of queue with repeat all wraps; with repeat off it stops.
  a->play_list(list({"a", "b"}), 1);
  // The wrap under repeat all does not use this flag up: it is still set when repeat goes off, and
  // the next end of the queue then stops playback.
  a->sleep.end_of_queue = true;
  a->playback.repeat = Repeat::All;
  a->next(true);
  EXPECT_EQ(a->playback.queue_index, 0u);
  a->playback.repeat = Repeat::Off;
  a->play_index(1, true, 0);
  a->next(true);
  EXPECT_EQ(a->current_toast()->text, "Fin de la file, bonne nuit");
}

TEST_F(Queue, ListenerGuardAndRemoteRouting) {
  a->play_list(list({"a", "b"}), 0);
  a->remote.together.role = Role::Listener;
  // The load count is taken once the role is set; play_list, next and seek must all leave it and
  // the queue unchanged.
  const std::size_t loads = engine->loads.size();
  a->play_list(list({"x"}), 0);
  a->next(false);
  a->seek(10);
  EXPECT_EQ(a->current_toast()->text, app::kListenerToast);
  EXPECT_EQ(engine->loads.size(), loads);
  EXPECT_EQ(ids(a->playback.queue), "a,b");
  // While applying is set the guard lets the call through, although the role is still Listener.
  a->remote.together.applying = true;
  a->play_index(1, true, 0);
  EXPECT_EQ(a->playback.queue_index, 1u);

  // A controlled device takes the transport; the local queue stays.
  a->remote.together.role = Role::None;
  a->remote.together.applying = false;
  a->remote.devices.out.emplace();
  // Reads the outgoing messages from the sender's own state, so no connection to a device is
  // needed.
  devices::Inbox drx(a->remote.devices.out->state());
  // Takes the oldest message. If none is waiting it returns JSON null, so a missing command fails
  // the comparison.
  auto take = [&] {
    auto text = drx.peek();
    drx.pop();
    return api::Json::parse(text.value_or("null"));
  };
  a->remote.devices.controlled_id = "tv";
  a->next(false);
  // JSON has no NaN, so the time is written as null; the seek command is still sent.
  a->seek(std::nan(""));
  a->set_volume(0.5f);
  a->toggle_play();
  EXPECT_EQ(a->playback.queue_index, 1u);
  // The JSON library sorts object keys by default, so the whole text can be compared.
  EXPECT_EQ(take().dump(), R"({"args":null,"command":"next","target":"tv","type":"command"})");
  EXPECT_EQ(take().dump(), R"({"args":{"time":null},"command":"seek","target":"tv","type":"command"})");
  EXPECT_EQ(take().dump(), R"({"args":{"volume":0.5},"command":"volume","target":"tv","type":"command"})");
  EXPECT_EQ(take()["command"], "toggle");
  // The 0.5 went to the controlled device only; the local volume keeps its value.
  EXPECT_FLOAT_EQ(a->sound.volume, 0.8f);
  a->play_list(list({"z"}), 0);  // still local
  EXPECT_EQ(engine->last_id(), "z");
}

TEST_F(Queue, PlayNextEnqueueAndMove) {
  a->play_next(tr("a"));  // nothing current: plays at 0
  EXPECT_EQ(a->playback.queue_index, 0u);
  a->enqueue(tr("b"));
  EXPECT_EQ(a->current_toast()->text, "Ajouté à la file d'attente");
  a->enqueue(tr("c"));
  a->enqueue(tr("d"));
  a->move_in_queue(0, 2);  // the current entry cannot move
  EXPECT_EQ(ids(a->playback.queue), "a,b,c,d");
  // The second argument is an offset and the result is clamped: +100 puts b at the end, and -100
  // brings it back to index 1, just after the current entry and never before it.
  a->move_in_queue(1, 100);
  EXPECT_EQ(ids(a->playback.queue), "a,c,d,b");
  a->move_in_queue(3, -100);
  EXPECT_EQ(ids(a->playback.queue), "a,b,c,d");
  EXPECT_TRUE(a->playback.state_changed_at);
}

TEST_F(Queue, ToggleReloadsAFailedTrackAndPausesOrResumes) {
  a->toggle_play_local();  // nothing current
  EXPECT_TRUE(engine->loads.empty());
  a->play_list(list({"a"}), 0);
  // Starting the list has already marked the state as changed, so the mark is cleared to see what
  // the toggle does by itself.
  a->playback.state_changed_at.reset();
  a->toggle_play_local();
  EXPECT_TRUE(engine->is_paused);
  EXPECT_TRUE(a->playback.state_changed_at);
  a->playback.state_changed_at.reset();
  a->toggle_play_local();
  EXPECT_FALSE(engine->is_paused);
  EXPECT_FALSE(a->playback.state_changed_at);  // resuming is not a change
  // With a failed track there is nothing to pause or resume, so the toggle loads it again: the
  // second load after the one from play_list.
  engine->snap.status = audio::Status::failed("Flux illisible");
  a->toggle_play_local();
  EXPECT_EQ(engine->loads.size(), 2u);
}

TEST_F(Queue, AutoplayOnceAndDroppedForAReplacedQueue) {
  srv.on("POST", "/api/radio/autoplay", [](const Request&) {
    // "a" is already in the queue and must be filtered out of the answer; only n1 and n2 are
    // appended.
    return Reply::json(R"({"tracks":[{"id":"a"},{"id":"n1","artist":"Épi"},{"id":"n2","artist":"x"}]})");
  });
  a->prefs.autoplay = true;
  a->play_list(list({"a", "b", "c", "d", "e", "f"}), 5);
  const int before = answered();
  a->next(true);
  a->next(true);  // a second end of queue: no second request
  settle(before + 1);
  ASSERT_EQ(requests("/api/radio/autoplay").size(), 1u);
  const auto sent = models::Json::parse(requests("/api/radio/autoplay")[0].body);
  // The seeds run backwards from the current track and stop at five, so "a" is missing. The
  // exclusion list holds the whole queue in its own order.
  EXPECT_EQ(sent["seeds"].dump(), R"(["f","e","d","c","b"])");
  EXPECT_EQ(sent["exclude"].dump(), R"(["a","b","c","d","e","f"])");
  EXPECT_EQ(ids(a->playback.queue), "a,b,c,d,e,f,n1,n2");
  // The queue had ended at index 5, so the first appended track, n1 at index 6, starts playing.
  EXPECT_EQ(a->playback.queue_index, 6u);
  EXPECT_FALSE(a->playback.autoplay_pending);

  // Pinned artists only: compared in lower case.
  a->prefs.pinned_only = true;
  models::ArtistResult pin;
  // The first letter is not ASCII, so lowering only ASCII letters would leave "É" and "é"
  // different and n1 would not be added.
  pin.name = "ÉPI";
  a->library.pinned_artists = {pin};
  a->play_list(list({"z"}), 0);
  int n = answered();
  a->next(true);
  settle(n + 1);
  EXPECT_EQ(ids(a->playback.queue), "z,n1");

  // The user starts another list before the answer: it is dropped.
  a->prefs.pinned_only = false;
  n = answered();
  // Makes the last entry current again, so the next call reaches the end of the queue and sends a
  // new request.
  a->play_index(1, true, 0);
  a->next(true);
  a->play_list(list({"other"}), 0);
  settle(n + 1);
  EXPECT_EQ(ids(a->playback.queue), "other");
  // The flag is cleared even though the answer was dropped. If it stayed set, the next end of
  // queue would send no request.
  EXPECT_FALSE(a->playback.autoplay_pending);
}

TEST_F(Queue, PlayReportTicketAndReward) {
  srv.on("POST", "/api/stats/play", [](const Request&) { return Reply::json(R"({"earned":3})"); });
  const int n = answered();
  // The first track sends a play start and the local one does not, so one more answer is awaited
  // at each of the two steps.
  a->play_list({tr("dQw4w9WgXcQ"), tr("local_1")}, 0);
  settle(n + 1);
  ASSERT_TRUE(a->playback.play_report);
  EXPECT_EQ(a->playback.play_report->ticket, "t1");
  EXPECT_EQ(requests("/api/stats/play/start")[0].body, R"({"track":{"id":"dQw4w9WgXcQ"}})");
  // The clock stands still in this test, so the listened time is set by hand; the report sends it
  // in milliseconds.
  a->playback.play_report->listened = 1500ms;
  const int m = answered();
  a->next(false);  // the local file is not reported, but the finished play is
  settle(m + 1);
  ASSERT_EQ(requests("/api/stats/play").size(), 1u);
  EXPECT_NE(requests("/api/stats/play")[0].body.find(R"("listenedMs":1500)"), std::string::npos);
  EXPECT_EQ(a->current_toast()->text, "+3 OM'Coins gagnés");
  EXPECT_EQ(requests("/api/stats/play/start").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The playback steps of the tick

TEST_F(Queue, TickAdvancesCrossfadesAndSkipsFailures) {
  a->prefs.crossfade = true;
  // The duration is limited before it reaches the engine: 20 s becomes 12.
  a->prefs.crossfade_duration = 20;
  a->play_list(list({"a", "b", "c"}), 0);
  EXPECT_FLOAT_EQ(engine->crossfade, 12.0f);
  // ready makes the engine offer a crossfade and ended reports a finished track. With both set,
  // the crossfade comes first and the tick leaves ended untouched.
  engine->ready = true;
  engine->ended = true;
  a->tick();
  EXPECT_EQ(engine->crossfade_requests, 1);
  EXPECT_EQ(a->playback.queue_index, 1u);
  EXPECT_TRUE(engine->ended);  // not asked in a crossfade frame

  // No crossfade into a stream or with repeat one; the end of track advances instead.
  a->playback.queue.edit()[2].extra["radio"] = true;
  // With the crossfade ruled out, this tick uses the ended flag left over from the previous one
  // and advances from 1 to 2.
  a->tick();
  EXPECT_EQ(engine->crossfade_requests, 1);
  EXPECT_EQ(a->playback.queue_index, 2u);
  engine->ready = false;

  // Five failing tracks: three skipped, then it stays on the fourth.
  a->play_list(list({"1", "2", "3", "4", "5"}), 0);
  // The failures move the index 0, 1, 2, 3. After three skips in a row the fourth and fifth ticks
  // change nothing, so a service that is down does not run through the whole queue.
  for (int k = 0; k < 5; ++k) {
    engine->snap.status = audio::Status::failed("Piste illisible");
    a->tick();
  }
  EXPECT_EQ(a->playback.queue_index, 3u);
  EXPECT_EQ(engine->stops, 3);
  EXPECT_EQ(a->playback.play_failures, 3u);
  // A track that really plays resets the count, so later failures may be skipped again.
  engine->play(5.5, 100);
  a->tick();
  EXPECT_EQ(a->playback.play_failures, 0u);
}

TEST_F(Queue, TickSavesTheSessionAndCountsListening) {
  models::User u;
  u.id = "u";
  a->login.user = u;
  a->play_list(list({"dQw4w9WgXcQ"}), 0);
  engine->play(1, 200);
  a->tick();
  // A change is saved after a pause, not at once: 1 s later the mark is still there, and at 1.6 s
  // the tick saves and clears it.
  clock->advance(1s);
  a->tick();
  EXPECT_TRUE(a->playback.state_changed_at);
  clock->advance(600ms);
  a->tick();
  EXPECT_FALSE(a->playback.state_changed_at);
  // 1.6 s counted; a frame of 10 s counts 2 s.
  clock->advance(10s);
  a->tick();
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(a->playback.play_report->listened).count(), 3600);
  // While playing, saved again after 30 s.
  const std::size_t saves = requests("/api/settings").size() + 1;  // one still in flight
  clock->advance(31s);
  a->tick();
  // The save time is that of this tick, so it is the step of 31 s that caused the save.
  EXPECT_GE(a->tick_times.last_session_save, clock->t);
  (void)saves;
  // A track that failed counts as playing and waits for nothing, yet none of it is heard.
  const app::Duration heard = a->playback.play_report->listened;
  engine->snap.status = audio::Status::failed("Format audio non pris en charge");
  clock->advance(1s);
  a->tick();
  EXPECT_EQ(a->playback.play_report->listened, heard);
}

TEST_F(Queue, MediaControlCommands) {
  auto [rtx, rrx] = channel::make<integrations::Remote>();
  a->desktop.remote_rx = std::move(rrx);
  a->play_list(list({"a", "b"}), 0);
  engine->play(12, 100);
  using K = integrations::Remote::Kind;
  // The position is 12 s, so going back 30 s is clamped to 0, which is the first of the two seeks
  // expected below.
  rtx.send({K::SeekBy, -30});
  rtx.send({K::Pause});
  rtx.send({K::Play});  // paused: resumes
  rtx.send({K::Play});  // playing: nothing
  rtx.send({K::Next});
  rtx.send({K::SeekTo, 42});
  rtx.send({K::Show});
  rtx.send({K::Quit});
  // One tick handles all eight commands in the order sent: the seek to 42 comes after Next and so
  // applies to b.
  a->tick();
  EXPECT_EQ(engine->seeks, (std::vector<double>{0, 42}));
  EXPECT_FALSE(engine->is_paused);
  EXPECT_EQ(a->playback.queue_index, 1u);
  EXPECT_TRUE(a->chrome.quit_requested);
  EXPECT_EQ(window.commands.back(), app::WindowCmd::Close);
  EXPECT_EQ(window.commands[0], app::WindowCmd::Show);
}

TEST_F(Queue, PresenceIsSentByTheRules) {
  // The payload is itself optional: no message at all means nothing to report, while a message
  // without a value asks for the presence to be cleared.
  auto [ptx, prx] = channel::make<std::optional<integrations::PresenceInfo>>();
  a->desktop.presence_tx = ptx;
  a->tick();  // nothing plays: nothing sent
  EXPECT_FALSE(prx.try_recv());
  a->play_list(list({"a"}), 0);
  engine->play(3, 100);
  a->tick();
  auto first = prx.try_recv();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->track.id, "a");
  engine->snap.position = 9;  // one bucket on
  a->tick();
  EXPECT_FALSE(prx.try_recv());
  // The distance is measured from the last position sent, 3 s, not from the last tick. From 9 s
  // alone this would be only one bucket.
  engine->snap.position = 10.5;  // two buckets
  a->tick();
  EXPECT_TRUE(prx.try_recv());
  a->playback.queue.clear();
  a->tick();
  // Emptying the queue must send a message, but one without a track; both levels are checked in
  // turn.
  auto cleared = prx.try_recv();
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(*cleared);
}

// ---------------------------------------------------------------------------------------------
// Volume, equaliser, quality

TEST_F(Queue, VolumeIsClampedAndForgetsTheMute) {
  // The level remembered from a mute must go once a volume is set, or a later unmute would jump
  // back to 0.4.
  a->sound.muted_volume = 0.4f;
  a->set_volume(1.7f);
  EXPECT_FLOAT_EQ(a->sound.volume, 1.0f);
  EXPECT_FLOAT_EQ(engine->out_volume, 1.0f);
  EXPECT_FLOAT_EQ(a->prefs.volume, 1.0f);
  EXPECT_FALSE(a->sound.muted_volume);
  a->set_volume(-0.2f);
  EXPECT_FLOAT_EQ(a->sound.volume, 0.0f);
}

TEST_F(Queue, EqualiserChangesAreSavedOnce) {
  a->prefs.eq_enabled = true;
  // The gain of 15 is limited to 12 for the engine only; the stored preference and the request
  // body keep 15.
  a->prefs.eq_gains = {15, 0, 0, 0, -3};
  // Ten changes 100 ms apart: each one puts the save off again, so none is sent during the loop.
  for (int k = 0; k < 10; ++k) {
    a->apply_eq();
    clock->advance(100ms);
    a->tick();
  }
  EXPECT_FLOAT_EQ(engine->eq->second[0], 12.0f);
  EXPECT_TRUE(requests("/api/settings").empty());
  // The requested repaint makes a tick run after the delay even if nothing else redraws the
  // window.
  EXPECT_EQ(window.repaints.back(), 650ms);
  // The last change was already 100 ms old; with these 500 ms it is 600 ms old, and a single
  // request goes out.
  clock->advance(500ms);
  const int n = answered();
  a->tick();
  settle(n + 1);
  auto puts = requests("/api/settings");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, R"({"eq":{"enabled":true,"gains":[15.0,0.0,0.0,0.0,-3.0]},"normalize":false})");
  EXPECT_FALSE(a->sound.eq_save_at);
}

// A clock that moves one second at every reading: the speed test's two readings are 1 s apart.
struct StepClock final : om::Clock {
  // now() is const but has to count its readings, hence mutable; atomic keeps the count correct if
  // a worker thread reads the clock too.
  mutable std::atomic<int> n{0};
  app::Instant now() const override { return app::Instant(std::chrono::hours(1000)) + std::chrono::seconds(n++); }
  std::int64_t wall_ms() const override { return 0; }
  om::LocalTime local() const override { return {}; }
};

TEST_F(Queue, QualityThresholds) {
  auto step = std::make_shared<StepClock>();
  app::Services s = services();
  s.clock = step;
  // The app receives its clock when it is built, so it is made again with the stepping one.
  a = make(std::nullopt, std::move(s));
  struct Case {
    std::size_t bytes;
    bool low;
  };
  // 320 kbit/s is low; exactly 350 is not (the test is strictly below); 64,000 is not.
  for (const Case& c : {Case{40000, true}, Case{43750, false}, Case{8000000, false}}) {
    SCOPED_TRACE(c.bytes);
    srv.on("GET", "/api/speedtest", [c](const Request&) { return Reply::text(std::string(c.bytes, 'x')); });
    a->sound.measured_kbps.reset();
    // The flag follows the measured rate only while the quality is "auto", so each case sets it
    // again.
    a->sound.quality = "auto";
    const int n = answered();
    a->measure_quality();
    settle(n + 1);
    ASSERT_TRUE(a->sound.measured_kbps);
    // The two readings are 1 s apart, so the rate is just bytes × 8 / 1000: 43,750 bytes give
    // exactly 350.
    EXPECT_DOUBLE_EQ(*a->sound.measured_kbps, double(c.bytes) * 8 / 1000);
    EXPECT_EQ(a->prefs.low_quality, c.low);
  }
  // Another quality chosen while measuring: the rate is kept, the flag left alone.
  a->sound.measured_kbps.reset();
  a->prefs.low_quality = false;
  int n = answered();
  a->measure_quality();
  // The quality changes after the request was sent, so the answer has to check the current choice,
  // not the one in force at the start.
  a->sound.quality = "high";
  settle(n + 1);
  EXPECT_TRUE(a->sound.measured_kbps);
  EXPECT_FALSE(a->prefs.low_quality);

  srv.on("GET", "/api/speedtest", [](const Request&) { return Reply::json("{}", 500); });
  // The old rate and the low flag are set first, to show that the failed test leaves neither
  // behind.
  a->sound.measured_kbps = 20;
  a->prefs.low_quality = true;
  n = answered();
  a->set_quality("auto");  // forgets the rate and measures anew
  settle(n + 2);
  EXPECT_FALSE(a->sound.measured_kbps);
  EXPECT_FALSE(a->prefs.low_quality);  // a failed test: full quality
  EXPECT_EQ(a->current_toast()->text, "Qualité auto");
  a->set_quality("low");
  EXPECT_TRUE(a->prefs.low_quality);
  EXPECT_EQ(a->current_toast()->text, "Qualité compressée");
  a->set_quality("high");
  EXPECT_EQ(a->current_toast()->text, "Qualité standard");
  // An unknown name is stored as given but treated as "auto", both for the flag and for the toast.
  a->set_quality("weird");
  EXPECT_FALSE(a->prefs.low_quality);
  EXPECT_EQ(a->current_toast()->text, "Qualité auto");
  EXPECT_EQ(a->sound.quality, "weird");
}

// ---------------------------------------------------------------------------------------------
// Versions, mini player, DJ entry

TEST_F(Queue, VersionPickerDropsAnswersForAnotherTrack) {
  srv.on("GET", "/api/versions/A", [](const Request&) {
    Reply r = Reply::json(R"({"candidates":[{"id":"A2"}]})");
    // The delay makes the answer for A arrive after the picker has moved on to B.
    r.delay_ms = 200;
    return r;
  });
  // The second candidate has no id and is left out; the valid one is still shown.
  srv.on("GET", "/api/versions/B", [](const Request&) { return Reply::json(R"({"candidates":[{"id":"B2"},{"x":1}]})"); });
  const int n = answered();
  a->open_version_picker(tr("A"));
  a->open_version_picker(tr("B"));
  // Waits for both answers, so the late one for A has really arrived before the picker is checked.
  settle(n + 2);
  ASSERT_TRUE(a->dialogs.versions);
  EXPECT_EQ(a->dialogs.versions->track.id, "B");
  ASSERT_TRUE(a->dialogs.versions->versions.is_ready());
  EXPECT_EQ(ids(*a->dialogs.versions->versions.value()), "B2");
  EXPECT_NE(requests("/api/versions/B")[0].query.find("title=Titre%20B&artist=Artiste"), std::string::npos);
}

TEST_F(Queue, ChosenVersionReplacesTheQueueOnceAccepted) {
  srv.on("PUT", "/api/versions/a:b", [](const Request&) { return Reply::json("{}"); });
  srv.on("GET", "/api/track-info/c1", [](const Request&) { return Reply::json(R"({"id":"c1","title":"V"})"); });
  std::vector<Track> forty;
  for (int k = 0; k < 40; ++k) forty.push_back(tr(std::to_string(k)));
  a->play_list(forty, 3);
  a->dialogs.versions = app::VersionPicker{tr("a:b"), {}};
  int n = answered();
  // The picker closes at once, but the forty tracks give way to c1 only after the answer.
  a->choose_version("a:b", tr("c1"));
  EXPECT_FALSE(a->dialogs.versions);
  EXPECT_FALSE(a->current_toast());  // not before the service took it
  settle(n + 1);
  EXPECT_EQ(ids(a->playback.queue), "c1");
  EXPECT_EQ(a->current_toast()->text, "Version choisie, lecture relancée");
  EXPECT_EQ(requests("/api/versions/a:b")[0].body, R"({"candidateId":"c1"})");
  // The route matches the decoded id, while the request itself carries the colon as %3A, so an id
  // cannot alter the path.
  EXPECT_EQ(requests("/api/versions/a:b")[0].target, "/api/versions/a%3Ab");

  // Refused: its message; details missing: "Titre introuvable".
  srv.on("PUT", "/api/versions/x", [](const Request&) { return Reply::json(R"({"error":"Refusé"})", 400); });
  n = answered();
  // A refusal shows the service's message alone. Missing track details, below, put "Titre
  // introuvable : " in front of it.
  a->choose_version("x", tr("c1"));
  settle(n + 1);
  EXPECT_EQ(a->current_toast()->text, "Refusé");
  srv.on("GET", "/api/track-info/c1", [](const Request&) { return Reply::json(R"({"error":"Absent"})", 404); });
  n = answered();
  a->choose_version("a:b", tr("c1"));
  settle(n + 1);
  EXPECT_EQ(a->current_toast()->text, "Titre introuvable : Absent");
  EXPECT_EQ(ids(a->playback.queue), "c1");
}

TEST_F(Queue, MiniPlayerSavesTheWindowOnce) {
  window.known = {std::pair<float, float>{1600, 1000}, true};
  a->chrome.fullscreen = true;
  a->enter_mini_player();
  EXPECT_EQ(a->chrome.mini_saved_size, (std::pair<float, float>{1600, 1000}));
  EXPECT_EQ(a->chrome.mini_saved_maximized, true);
  EXPECT_FALSE(a->chrome.fullscreen);
  // The order matters: the window leaves the maximised state first, and the minimum is lowered
  // before the size is set, because 320x400 could be held back by a larger minimum.
  EXPECT_EQ(window.viewport, (std::vector<std::string>{"not maximized", "min 260x340", "size 320x400", "on top"}));
  window.known = {std::pair<float, float>{320, 400}, false};
  // A second call while the mini player is on must not save 320x400 as the full window's size.
  // mini_saved_maximized having a value is what marks the mini player as on.
  a->enter_mini_player();
  EXPECT_EQ(a->chrome.mini_saved_size, (std::pair<float, float>{1600, 1000}));
  a->chrome.mini_saved_maximized.reset();
  // If the window's size is unknown, 1200x800 and not maximised are saved instead.
  window.known = {};
  a->enter_mini_player();
  EXPECT_EQ(a->chrome.mini_saved_size, (std::pair<float, float>{1200, 800}));
  EXPECT_EQ(a->chrome.mini_saved_maximized, false);
}

// The window's geometry as it closes is what the next start opens with.
TEST_F(Queue, WindowGeometrySavedOnClose) {
  // Values of 1 cannot be mistaken for the real size, so the sizes read back must come from this
  // save.
  a->prefs.window_width = a->prefs.window_height = 1;
  window.known = {std::pair<float, float>{1280, 720}, false};
  a->save_window_geometry();
  // The inner size, so the next start does not grow by the frame's size.
  session::Prefs stored = session::Prefs::load();
  EXPECT_EQ(stored.window_width, 1280);
  EXPECT_EQ(stored.window_height, 720);
  EXPECT_FALSE(stored.maximized);

  window.known = {std::pair<float, float>{1920, 1080}, true};
  a->save_window_geometry();
  stored = session::Prefs::load();
  EXPECT_TRUE(stored.maximized);
  EXPECT_EQ(stored.window_width, 1280);  // the last unmaximised size stays

  // The mini player has shrunk the window: the full window's size, at least the minimum.
  a->chrome.mini_saved_size = {700, 500};
  a->chrome.mini_saved_maximized = false;
  window.known = {std::pair<float, float>{320, 400}, false};
  // The 320x400 on screen is ignored while the mini player is on. The saved 700x500 is below the
  // minimum, so 820x540 is stored.
  a->save_window_geometry();
  stored = session::Prefs::load();
  EXPECT_EQ(stored.window_width, 820);
  EXPECT_EQ(stored.window_height, 540);
  EXPECT_FALSE(stored.maximized);

  // Without the mini player the window's own size counts again: the width of 100 is raised to 820,
  // and the old maximised flag is overwritten.
  a->chrome.mini_saved_maximized.reset();
  a->prefs.maximized = true;
  window.known = {std::pair<float, float>{100, 600}, false};
  a->save_window_geometry();
  stored = session::Prefs::load();
  EXPECT_FALSE(stored.maximized);
  EXPECT_EQ(stored.window_width, 820);
}

TEST_F(Queue, DjEntryPausesLocalPlayback) {
  a->play_list(list({"a"}), 0);
  a->open_dj();
  EXPECT_TRUE(engine->is_paused);
  ASSERT_TRUE(a->dj);
  EXPECT_TRUE(a->dj->open);
  // Kept only to compare addresses; the app still owns the object.
  dj::Dj* first = a->dj.get();
  a->dj->close();
  a->open_dj();  // paused: nothing resumes; the same DJ state opens again
  EXPECT_TRUE(engine->is_paused);
  EXPECT_EQ(a->dj.get(), first);
  EXPECT_TRUE(a->dj->open);
}

TEST(EngineSeam, WritesTheControlBlock) {
  // The callbacks do nothing, so nothing is decoded or played and only the control block changes.
  auto engine = audio::Engine::create([] {}, [](std::shared_ptr<audio::Ring>, std::shared_ptr<audio::Parker>, audio::Repaint) {});
  auto p = app::playback_of(engine);
  p->set_paused(false);
  EXPECT_FALSE(engine->ring()->paused);
  EXPECT_FALSE(p->paused());
  p->set_volume(0.3f);
  p->set_crossfade(6);
  p->request_crossfade();
  // The volume is left at its default here. configure writes every setting, so that 0.8 replaces
  // the 0.3 set before, and a caller must set s.volume to keep its own.
  app::EngineSettings s;
  s.speed = 1.5f;
  s.bass = 2;
  s.eq_enabled = true;
  s.eq_gains = {1, 2, 3, 4, 5};
  p->configure(s);
  EXPECT_FLOAT_EQ(engine->ring()->volume, 0.8f);  // the configured volume wins
  EXPECT_FLOAT_EQ(engine->ring()->crossfade, 6.0f);
  // chain is how the crossfade request appears in the engine.
  EXPECT_TRUE(engine->chain);
  EXPECT_FLOAT_EQ(engine->ring()->speed, 1.5f);
  EXPECT_EQ(engine->ring()->bass, 2u);
  EXPECT_TRUE(engine->ring()->eq_enabled);
  EXPECT_FLOAT_EQ(engine->ring()->eq_gains[4], 5.0f);
}

TEST_F(Queue, SignOutClearsThePresenceAndTheMiniPlayer) {
  auto [ptx, prx] = channel::make<std::optional<integrations::PresenceInfo>>();
  a->desktop.presence_tx = ptx;
  a->chrome.mini_saved_maximized = true;
  a->play_list(list({"a"}), 0);
  a->logout();
  // logout sends the message itself, with no tick needed: a message is there, and it holds no
  // track.
  auto got = prx.try_recv();
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
  EXPECT_FALSE(a->chrome.mini_saved_maximized);
  EXPECT_FALSE(a->playback.queue_index);
}

// "Vider" and the remove button, with shuffle off and on: the saved unshuffled order loses
// the same tracks, so switching shuffle off never brings a removed one back.
TEST_F(Queue, ClearingAndRemovingKeepTheUnshuffledOrderInStep) {
  for (bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled);
    a->playback.shuffle = false;
    a->play_list(list({"a", "b", "c", "d", "e", "f"}), 2);  // history a, b; current c
    if (shuffled) a->toggle_shuffle_local();               // c first, the rest mixed
    // The current entry is at 2 without shuffle and at 0 with it, so the steps below use the index
    // and not a fixed number.
    const std::size_t p = *a->playback.queue_index;
    const std::string current = a->playback.queue[p].id;
    ASSERT_EQ(current, "c");

    // Removing: the current entry stays; an entry before it moves the index down.
    a->playback.state_changed_at.reset();
    a->remove_from_queue(p);
    EXPECT_EQ(a->playback.queue.size(), 6u);
    // The shuffled order is not known in advance, so the id of the last entry is noted before it
    // is removed.
    const std::string gone = a->playback.queue.back().id;
    a->remove_from_queue(a->playback.queue.size() - 1);
    EXPECT_EQ(a->playback.queue.size(), 5u);
    EXPECT_TRUE(a->playback.state_changed_at);
    a->remove_from_queue(99);  // past the end: nothing
    EXPECT_EQ(a->playback.queue.size(), 5u);
    if (!shuffled) {
      // Removing a moves the index from 2 to 1, so it still points at c.
      a->remove_from_queue(0);
      EXPECT_EQ(ids(a->playback.queue), "b,c,d,e");
      EXPECT_EQ(a->playback.queue_index, 1u);
    }

    if (shuffled) {
      // Restoring the order must not bring the removed track back; c is found again wherever it
      // stands.
      a->toggle_shuffle_local();
      EXPECT_EQ(a->playback.queue.size(), 5u);
      EXPECT_EQ(ids(a->playback.queue).find(gone), std::string::npos) << ids(a->playback.queue);
      EXPECT_EQ(a->playback.queue[*a->playback.queue_index].id, "c");
      // Shuffle goes on again, so that the clearing below also runs on a shuffled queue.
      a->toggle_shuffle_local();
    }

    // "Vider": history and current stay, every upcoming entry goes.
    const std::size_t q = *a->playback.queue_index;
    a->clear_upcoming();
    // Without shuffle the index is 1 and b, c remain; with shuffle it is 0 and only c does.
    EXPECT_EQ(a->playback.queue.size(), q + 1);
    EXPECT_EQ(a->playback.queue.back().id, "c");
    EXPECT_EQ(a->current_toast()->text, "File vidée");
    if (shuffled) {
      // a and b came after c in the shuffled queue, so they counted as upcoming and must be gone
      // from the saved order too.
      a->toggle_shuffle_local();
      EXPECT_EQ(ids(a->playback.queue), "c");  // shuffling put c first: nothing else survived
    }
  }
}
