/*
 * Checks the App through fakes for its clock, window, engine and incoming links, and the rules
 * behind its tick as plain tables of inputs and results. Background jobs and links only leave
 * messages; the App changes when tick() applies them on the calling thread, so tests wait for the
 * repaint a job requests, tick, then look. Each message carries an account generation, and one
 * from an earlier account is dropped. Timed behaviour is tested by advancing the fake clock
 * between ticks, since a tick also drives toasts, the sleep timer and the alarm.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/app.hpp"
#include "base/platform.hpp"
#include "app/sleep.hpp"
#include "support/app_fakes.hpp"
#include "support/test_env.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
using app::App;
using app::Msg;
using app::Page;
using Kind = app::Page::Kind;

namespace {

using AppTest = AppHarness;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pages and navigation

TEST(Page, EqualityAndDebugText) {
  EXPECT_EQ(Page::artist("a"), Page::artist("a"));
  EXPECT_NE(Page::artist("a"), Page::artist("b"));
  EXPECT_NE(Page::artist("a"), Page::album("a"));
  // Home carries no id, so the one given is discarded; were it kept, two Home pages could compare
  // as different.
  EXPECT_EQ(Page(Kind::Home, "ignored"), Page::home());
  EXPECT_EQ(Page(Kind::Top50).debug(), "Top50");
  EXPECT_EQ(Page::profile("a\"b").debug(), R"(Profile("a\"b"))");
  EXPECT_EQ(Page::shared("friend:x/1").debug(), R"(Shared("friend:x/1"))");
  EXPECT_EQ(Page::mix("a\\b\n\t\x01" "é").debug(), "Mix(\"a\\\\b\\n\\t\\u{1}é\")");
  int with_id = 0;
  // The loop covers all the kinds only while Admin is the last enumerator. A new kind that carries
  // an id changes the total below.
  for (int k = 0; k <= static_cast<int>(Kind::Admin); ++k)
    with_id += Page::carries_id(static_cast<Kind>(k));
  EXPECT_EQ(with_id, 8);
  EXPECT_STREQ(Page::name(Kind::Admin), "Admin");
}

TEST_F(AppTest, NavigationHistoryAndForward) {
  auto a = make();
  a->navigation.list_filter = {"list", "abc"};
  a->navigate(Page::home());  // the current page: nothing at all
  EXPECT_TRUE(a->navigation.history.empty());
  EXPECT_EQ(a->navigation.list_filter.second, "abc");

  a->navigate(Page::artist("1"));
  a->navigate(Page::artist("2"));
  // History holds the pages left behind, oldest first, and not the current one.
  EXPECT_EQ(a->navigation.history, (std::vector<Page>{Page::home(), Page::artist("1")}));
  // A real move clears the list filter, unlike the move to the current page above.
  EXPECT_TRUE(a->navigation.list_filter.second.empty());

  // A→B→C, back twice, then D: forward is emptied and history is [A].
  a->back();
  a->back();
  EXPECT_EQ(a->navigation.page, Page::home());
  // Forward is a stack whose next page is at the back: going back from artist 2 pushed it first,
  // then artist 1 went on top.
  EXPECT_EQ(a->navigation.forward, (std::vector<Page>{Page::artist("2"), Page::artist("1")}));
  a->navigate(Page(Kind::Stats));
  EXPECT_TRUE(a->navigation.forward.empty());
  EXPECT_EQ(a->navigation.history, std::vector<Page>{Page::home()});

  // Back then forward returns to the same page with the same history length.
  a->back();
  a->go_forward();
  EXPECT_EQ(a->navigation.page, Page(Kind::Stats));
  EXPECT_EQ(a->navigation.history.size(), 1u);
  a->go_forward();  // nothing ahead
  EXPECT_EQ(a->navigation.page, Page(Kind::Stats));

  a->navigation.history.clear();
  a->back();  // nothing behind
  EXPECT_EQ(a->navigation.page, Page(Kind::Stats));

  // Sixty moves leave sixty pages behind: Stats, then albums 0 to 58. The oldest ten are dropped,
  // which leaves albums 9 to 58, fifty entries.
  for (int i = 0; i < 60; ++i) a->navigate(Page::album(std::to_string(i)));
  ASSERT_EQ(a->navigation.history.size(), app::kHistoryMax);
  EXPECT_EQ(a->navigation.history.front(), Page::album("9"));
  EXPECT_EQ(a->navigation.history.back(), Page::album("58"));
}

// ---------------------------------------------------------------------------------------------
// Loadable, random codes, toasts

TEST(Loadable, StatesFromResults) {
  // A local error type is enough: the conversion takes the text from its `message`.
  struct E {
    std::string message;
  };
  auto ok = app::Loadable<int>::from(om::Result<int, E>(5));
  auto bad = app::Loadable<int>::from(om::Result<int, E>(om::err(E{"Serveur injoignable"})));
  EXPECT_TRUE(app::Loadable<int>().is_loading());
  ASSERT_TRUE(ok.is_ready());
  EXPECT_EQ(*ok.value(), 5);
  ASSERT_TRUE(bad.is_failed());
  EXPECT_EQ(*bad.failure(), "Serveur injoignable");
  // A failed load has no value, so value() is null and must be checked before it is dereferenced.
  EXPECT_EQ(bad.value(), nullptr);
}

// Forty-eight digits are 24 random bytes at two digits each.
TEST(RandomCode, FortyEightHexDigitsOrAnError) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto c = app::random_code();
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c->size(), 48u);
    for (char ch : *c) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << *c;
    seen.insert(*c);
  }
  EXPECT_EQ(seen.size(), 20u);
  // Byte i is i * 17, so the code starts 0x00, 0x11, 0x22, 0x33. The leading zeros must survive,
  // or the text would become shorter and shift.
  auto fixed = app::random_code_from([](unsigned char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 17);
    return true;
  });
  EXPECT_EQ(fixed.value().substr(0, 8), "00112233");
  // A source that fails gives an error, never a code built from a buffer that was not filled.
  auto failed = app::random_code_from([](unsigned char*, std::size_t) { return false; });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), app::kRandomFailed);
}

// The second toast starts its own lifetime. It is still there after 3.9 s, when the first would
// have been 4.9 s old, and gone after 4.1 s.
TEST_F(AppTest, ToastReplacesAndExpires) {
  auto a = make();
  a->toast("un");
  clock->advance(1s);
  a->toast("deux");
  EXPECT_EQ(a->current_toast()->text, "deux");
  clock->advance(3900ms);
  a->tick();
  ASSERT_TRUE(a->current_toast());
  clock->advance(200ms);
  a->tick();
  EXPECT_FALSE(a->current_toast());

  // An empty toast message shows nothing; a non-empty one replaces the toast.
  a->tx.send(Msg{a->login.account_gen, app::toast_answer("")});
  a->tick();
  EXPECT_FALSE(a->current_toast());
  a->tx.send(Msg{a->login.account_gen, app::toast_answer("Erreur : x")});
  a->tick();
  EXPECT_EQ(a->current_toast()->text, "Erreur : x");
}

// ---------------------------------------------------------------------------------------------
// Jobs and messages

TEST_F(AppTest, JobsReportOnceAndApplyOnTheUiThread) {
  auto a = make();
  // The lambdas write to these locals by reference, which holds because the test waits for the job
  // and ticks before it returns.
  std::thread::id job_thread, apply_thread;
  // The first function works on a job thread with only the handles; the second receives its result
  // and the App, and runs inside tick().
  a->run<int>(
      [&](const app::Handles& h) {
        EXPECT_TRUE(h.api);
        job_thread = std::this_thread::get_id();
        return 41;
      },
      [&](App& s, int v) {
        apply_thread = std::this_thread::get_id();
        s.browsing.search.gen = static_cast<std::uint64_t>(v + 1);
      });
  // A finished job asks for a repaint, which is the signal that its answer is waiting to be
  // applied.
  wait_repaints(1);
  EXPECT_EQ(a->browsing.search.gen, 0u);  // nothing happens before the tick
  a->tick();
  EXPECT_EQ(a->browsing.search.gen, 42u);
  EXPECT_NE(job_thread, std::this_thread::get_id());
  EXPECT_EQ(apply_thread, std::this_thread::get_id());
  a->tick();  // a one-shot callback runs once
  EXPECT_EQ(a->browsing.search.gen, 42u);
}

TEST_F(AppTest, AJobThatThrowsIsAFailureForItsCallerNeverTheEnd) {
  auto a = make();
  // A result-returning job: its caller receives the error.
  std::optional<api::ApiError> got;
  // The exception is caught on the job thread and turned into a failed result of the type the
  // caller expects, so the callback still runs and can leave its waiting state.
  a->run<api::ApiResult<int>>([](const app::Handles&) -> api::ApiResult<int> { throw std::bad_alloc(); },
                              [&](App&, api::ApiResult<int> r) {
                                if (!r.ok()) got = r.error();
                              });
  wait_repaints(1);
  a->tick();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->message, "Opération impossible : mémoire insuffisante");
  // Any other job: one notice.
  a->spawn([](const app::Handles&) -> app::Msg::Apply { throw std::runtime_error("boom"); });
  // The count includes the first job's repaint, hence two.
  wait_repaints(2);
  a->tick();
  ASSERT_TRUE(a->current_toast());
  EXPECT_EQ(a->current_toast()->text, "Opération impossible : erreur interne");
}

TEST_F(AppTest, AnswersFromAnEarlierAccountAreDropped) {
  auto a = make();
  // The gate holds the first job until the account has changed, so the order does not depend on
  // thread timing.
  std::promise<void> go;
  auto gate = go.get_future().share();
  // The job belongs to the generation current when it was spawned, not to the one current when it
  // finishes.
  a->spawn([gate](const app::Handles&) -> Msg::Apply {
    gate.wait();
    return app::toast_answer("ancien compte");
  });
  a->new_account_generation();  // a logout while the job runs
  a->spawn([](const app::Handles&) -> Msg::Apply { return app::toast_answer("nouveau compte"); });
  go.set_value();
  // The outdated answer also arrives and asks for its repaint; it is discarded only in the tick.
  wait_repaints(2);
  a->tick();
  ASSERT_TRUE(a->current_toast());
  EXPECT_EQ(a->current_toast()->text, "nouveau compte");
}

TEST_F(AppTest, MessagesOfOneFrameInArrivalOrder) {
  auto a = make();
  std::vector<std::string> applied;
  auto answer = [&](std::string name) {
    // No account change has happened here, so generation 0 is accepted.
    return Msg{0, Msg::Apply{app::Once([&applied, name](App&) { applied.push_back(name); })}};
  };
  a->tx.send(answer("suggestions"));
  a->tx.send(Msg{0, app::toast_answer("premier")});
  a->tx.send(Msg{0, app::toast_answer("second")});
  a->tx.send(answer("last"));
  a->tick();
  // One tick empties the whole queue in the order of sending. The two toasts between these answers
  // replace each other, so the later one remains.
  EXPECT_EQ(applied, (std::vector<std::string>{"suggestions", "last"}));
  EXPECT_EQ(a->current_toast()->text, "second");
}

// ---------------------------------------------------------------------------------------------
// Start-up

TEST(EngineSettings, PreferencesAreClamped) {
  // Stored preferences may hold anything, so the engine receives values brought into range: volume
  // 0 to 1, gains -12 to 12, speed 0.2 to 2, bass at most 4. Values already inside, such as the
  // gain 3, pass unchanged.
  session::Prefs p;
  p.volume = 1.5f;
  p.eq_gains = {-20, 3, 12.5f, 0, -12};
  p.music_speed = 5;
  p.bass_boost = 9;
  p.eq_enabled = true;
  auto s = app::engine_settings(p);
  EXPECT_EQ(s.volume, 1.0f);
  EXPECT_EQ(s.eq_gains, (std::array<float, 5>{-12, 3, 12, 0, -12}));
  EXPECT_EQ(s.speed, 2.0f);
  EXPECT_EQ(s.bass, 4u);
  EXPECT_TRUE(s.eq_enabled);
  p.volume = -1;
  p.music_speed = 0.1f;
  EXPECT_EQ(app::engine_settings(p).volume, 0.0f);
  EXPECT_EQ(app::engine_settings(p).speed, 0.2f);
}

TEST_F(AppTest, CreateLoadsPreferencesAndStartsSigningIn) {
  // The preferences and the theme cache have to be on disk before make(), because they are read
  // while the App is created.
  platform::private_dir(config_dir());
  write_all(config_dir() + "/desktop.json",
            R"({"volume":1.5,"theme":"light","accent":"rose","bass_boost":2})");
  theme::site::ThemeDef def{"ocean", "Océan", {{"--bg", "#001020"}}, false, true};
  theme::site::save_cache({def});
  auto a = make("on-mira://track/abc");
  EXPECT_EQ(a->appearance.site_themes, std::vector<theme::site::ThemeDef>{def});
  // The expected palette is built in the same two steps: the "light" base, looked up with the
  // cached site themes, then the accent on top.
  EXPECT_EQ(a->appearance.palette, theme::Palette::with_site_accent(theme::Palette::of("light", {def}),
                                                         "light", std::string("rose")));
  EXPECT_EQ(a->prefs.theme, "light");
  EXPECT_EQ(a->appearance.theme, "light");
  EXPECT_EQ(a->appearance.accent, std::optional<std::string>("rose"));
  EXPECT_EQ(a->sound.volume, 1.0f);  // an out-of-range stored value is clamped when read
  ASSERT_TRUE(engine->settings);
  EXPECT_EQ(engine->settings->volume, 1.0f);
  EXPECT_EQ(engine->settings->bass, 2u);
  EXPECT_EQ(a->updates.due, clock->t + 10s);
  // The link given at start-up is kept as pending while sign-in is still running.
  EXPECT_EQ(a->login.pending_link, std::optional<std::string>("on-mira://track/abc"));
  EXPECT_TRUE(a->login.signing_in);
  EXPECT_EQ(a->navigation.page, Page::home());
  EXPECT_EQ(a->browsing.stats.range, "year");
  EXPECT_TRUE(a->chrome.window_visible);
}

// A stored session is restored only with a token and an origin exactly equal to the service's;
// anything else leads to the import path. Each case changes one field of a valid session, so the
// result can come from that field alone.
TEST_F(AppTest, StoredSessionDecidesBetweenRestoreAndImport) {
  session::StoredSession s{platform::service_origin(), "tok", "u1", "ana", false};
  EXPECT_EQ(app::start_session(s), app::StartSession::Restore);
  auto other = s;
  other.origin += "x";  // one character off
  EXPECT_EQ(app::start_session(other), app::StartSession::Import);
  auto empty = s;
  empty.token.clear();
  EXPECT_EQ(app::start_session(empty), app::StartSession::Import);
  EXPECT_EQ(app::start_session(std::nullopt), app::StartSession::Import);
}

// ---------------------------------------------------------------------------------------------
// The tick

TEST_F(AppTest, DeepLinksRaiseTheWindow) {
  auto a = make();
  a->chrome.window_visible = false;
  links.send("activate");
  links.send("onmira://playlist/xyz");
  a->tick();
  using C = app::WindowCmd;
  // Each message raises the window by itself, in the order show, unminimize, focus. "activate"
  // does only that, so the pending link is the second message.
  EXPECT_EQ(window.commands,
            (std::vector<C>{C::Show, C::Unminimize, C::Focus, C::Show, C::Unminimize, C::Focus}));
  EXPECT_TRUE(a->chrome.window_visible);
  EXPECT_EQ(a->login.pending_link, std::optional<std::string>("onmira://playlist/xyz"));
}

TEST(RepaintPacing, Table) {
  using ms = std::chrono::milliseconds;
  auto snap = [](bool playing, bool buffering, double pos, double dur) {
    audio::Snapshot s;
    s.playing = playing;
    s.buffering = buffering;
    s.position = pos;
    s.duration = dur;
    return s;
  };
  // Only the status changes, so the playing and buffering flags stay as they were, which is the
  // state the last two rows need.
  auto failed = [](audio::Snapshot s) {
    s.status = audio::Status::failed("Lecture impossible");
    return s;
  };
  struct Case {
    audio::Snapshot s;
    bool visible, minimized, lyrics;
    std::optional<ms> want;
  };
  // A hidden or minimized window needs one frame a second, and lyrics one every 33 ms. Otherwise
  // the delay is the shorter of one pixel of progress and the next whole second plus 20 ms, kept
  // between 16 and 1000. At 10.5 of 200 s, a pixel takes 215 ms and the second 520, so 215; at
  // 10.875 of 600 s, a pixel takes 645 and the second 145, so 145. For 5 s, a pixel takes about 5
  // ms, raised to 16.
  const Case cases[] = {
      {snap(false, false, 10, 200), true, false, false, std::nullopt},
      {snap(true, false, 10.5, 200), false, false, true, ms(1000)},
      {snap(true, false, 10.5, 200), true, true, false, ms(1000)},
      {snap(false, true, 10.5, 200), true, false, true, ms(33)},
      {snap(true, false, 10.5, 200), true, false, false, ms(215)},  // 200 s / 930 px
      {snap(true, false, 10.875, 600), true, false, false, ms(145)},  // next second + 20
      {snap(true, false, 10.0, 0), true, false, false, ms(1000)},   // unknown length
      {snap(true, false, 1, 5), true, false, false, ms(16)},  // floor of the clamp
      // A failed stream still says playing, but nothing moves: no frame is asked for.
      {failed(snap(true, false, 3.999, 200)), true, false, false, std::nullopt},
      {failed(snap(false, true, 3.999, 200)), true, false, true, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::repaint_delay(c.s, c.visible, c.minimized, c.lyrics), c.want)
        << c.s.position << " " << c.s.duration;
}

TEST_F(AppTest, HiddenWindowRepaintsOncePerSecondWhilePlaying) {
  auto a = make();
  engine->play(3.2, 180);
  a->chrome.window_visible = false;
  a->tick();
  // If it were visible, this 180 s track would ask for a frame about every 193 ms.
  EXPECT_EQ(window.earliest(), std::chrono::milliseconds(1000));
  // Cleared so that the next check sees only what the second tick asks for.
  window.repaints.clear();
  engine->snap.playing = false;
  a->tick();  // idle: nothing asks for a frame
  EXPECT_TRUE(window.repaints.empty());
}

// ---------------------------------------------------------------------------------------------
// Sleep timer and alarm

TEST(SleepClock, ParseHhmm) {
  using app::sleep::parse_hhmm;
  // The result is minutes since midnight: 7 * 60 + 30 = 450. Midnight itself is 0, a valid time,
  // so callers must test whether there is a value and not whether it is zero.
  EXPECT_EQ(parse_hhmm("07:30"), 450u);
  EXPECT_EQ(parse_hhmm("  7:5 "), 425u);
  EXPECT_EQ(parse_hhmm("\u00a007:30\u2003"), 450u);  // any Unicode white space around it
  EXPECT_EQ(parse_hhmm("0:0"), 0u);
  EXPECT_EQ(parse_hhmm("+7:30"), 450u);
  EXPECT_EQ(parse_hhmm("0007:0030"), 450u);
  EXPECT_EQ(parse_hhmm("23:59"), 1439u);
  // White space is accepted around the time but not inside it, and each side needs at least one
  // digit. The last entry is too large for 32 bits and must be refused, not wrapped into a
  // plausible hour.
  for (const char* bad : {"24:00", "23:60", "7h30", "7:", ":30", "7 : 30", "07:30:00", "-1:30",
                          "", "+:30", "99999999999:00"})
    EXPECT_FALSE(parse_hhmm(bad)) << bad;
}

TEST(Alarm, ArmingTable) {
  // Any fixed instant will do, since the expected times are offsets from it.
  const std::int64_t now = 1'000'000'000'000;
  session::Alarm weekdays;
  weekdays.time = "07:30";
  weekdays.days = {1, 2, 3, 4, 5};
  session::Alarm daily = weekdays;
  // An empty list of days means every day, whereas a list that names no real weekday, such as 9,
  // never rings.
  daily.days.clear();
  session::Alarm never = weekdays;
  never.days = {9};
  session::Alarm broken = weekdays;
  broken.time = "7h30";
  session::Alarm wednesday = weekdays;
  wednesday.days = {3};
  struct Case {
    const session::Alarm* alarm;
    om::LocalTime local;
    std::optional<std::int64_t> minutes_ahead;  // from the start of the current minute
  };
  // The local time reads hour, minute, second, weekday, with Sunday as 0. From Saturday 10:00 to
  // Monday 07:30 is two days less two and a half hours: 2880 - 150 = 2730 minutes.
  const Case cases[] = {
      {&weekdays, {10, 0, 0, 6}, 2 * 1440 - 150},    // Saturday 10:00 → Monday 07:30
      {&weekdays, {7, 30, 20, 1}, 1440},             // Monday 07:30:20 → Tuesday
      {&weekdays, {7, 29, 0, 1}, 1},                 // Monday 07:29 → in a minute
      {&weekdays, {8, 0, 0, 5}, 3 * 1440 - 30},      // Friday 08:00 → Monday
      {&daily, {6, 0, 0, 0}, 90},                    // today
      {&daily, {7, 30, 0, 0}, 1440},                 // the minute itself rings tomorrow
      {&wednesday, {7, 30, 0, 3}, 7 * 1440},        // its own minute → next Wednesday
      {&wednesday, {9, 0, 0, 3}, 7 * 1440 - 90},    // later that Wednesday → next week
      {&wednesday, {7, 0, 0, 4}, 6 * 1440 + 30},    // Thursday 07:00 → six days on
      {&never, {6, 0, 0, 0}, std::nullopt},
      {&broken, {6, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = app::sleep::next_alarm_ms(*c.alarm, c.local, now);
    if (!c.minutes_ahead) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    // The seconds already elapsed are taken off, so the alarm falls on the start of its minute:
    // from Monday 07:30:20 it is 24 hours less 20 s away.
    EXPECT_EQ(*got, now + *c.minutes_ahead * 60000 - c.local.second * 1000)
        << c.local.weekday << " " << c.local.hour << ":" << c.local.minute;
  }
}

TEST(Alarm, ShuffleIsTheSeededGenerator) {
  std::vector<int> one{7};
  // A single item needs no draw and must come out unchanged.
  app::sleep::alarm_shuffle(one, 5);
  EXPECT_EQ(one, std::vector<int>{7});
  std::vector<int> v{0, 1, 2, 3, 4};
  app::sleep::alarm_shuffle(v, 1000);  // seed 1001
  // The same draws written out: state = state * a + c, j = (state >> 33) mod (i + 1).
  std::vector<int> want{0, 1, 2, 3, 4};
  std::uint64_t st = 1001;
  // Walks from the last index down to 1, swapping each item with one at or before it. Stopping at
  // 1 matters, as the index is unsigned and would wrap below zero.
  for (std::size_t i = 4; i >= 1; --i) {
    // The unsigned arithmetic wraps at 64 bits by design. The draw uses the high bits, since the
    // low bits of such a generator repeat in short cycles.
    st = st * 6364136223846793005ull + 1442695040888963407ull;
    std::swap(want[i], want[(st >> 33) % (i + 1)]);
  }
  EXPECT_EQ(v, want);
  std::vector<int> before{-1, 2};
  // A negative time counts as 0 and one is added, giving seed 1. Two items need one draw: 0 swaps
  // them, 1 leaves them.
  app::sleep::alarm_shuffle(before, -5);  // before the epoch: seed 1
  std::uint64_t s1 = 1 * 6364136223846793005ull + 1442695040888963407ull;
  EXPECT_EQ(before, ((s1 >> 33) % 2 == 0 ? std::vector<int>{2, -1} : std::vector<int>{-1, 2}));
}

TEST_F(AppTest, AlarmWaitsRingsAndDropsLateOnes) {
  auto a = make();
  a->prefs.alarm.enabled = true;
  a->prefs.alarm.time = "07:30";
  a->prefs.alarm.days.clear();
  // The fake local time is set apart from the clock's other values: 07:29:50 leaves ten seconds
  // before the alarm.
  clock->lt = {7, 29, 50, 2};
  a->tick();
  ASSERT_TRUE(a->sleep.alarm_next_ms);
  EXPECT_EQ(*a->sleep.alarm_next_ms, clock->wall + 10000);
  EXPECT_EQ(window.earliest(), std::chrono::milliseconds(10000));
  window.repaints.clear();
  // Only 100 ms remain, but the wait requested never goes below 250 here.
  clock->advance(9900ms);
  a->tick();
  EXPECT_EQ(window.earliest(), std::chrono::milliseconds(250));  // clamped up

  // Due while music plays: said so, nothing else.
  engine->play(1, 100);
  // This puts the clock 100 ms past the alarm, which is late but still counts as on time.
  clock->advance(200ms);
  a->tick();
  EXPECT_FALSE(a->sleep.alarm_next_ms);
  EXPECT_EQ(a->current_toast()->text, "⏰ Réveil : la musique joue déjà");

  // Twenty minutes late (the machine slept): dropped without a word.
  a->toast("autre");
  // The earlier toast serves as a witness: if the late alarm said anything, "autre" would be
  // replaced.
  a->sleep.alarm_next_ms = clock->wall - 20 * 60000;
  a->tick();
  EXPECT_EQ(a->current_toast()->text, "autre");
  EXPECT_FALSE(a->sleep.alarm_next_ms);

  // Screenshot mode never arms it.
  env_.set("OM_DEBUG_SHOT", "1");
  // The alarm is still enabled with a valid time, so without the variable this tick would arm it
  // again.
  a->tick();
  EXPECT_FALSE(a->sleep.alarm_next_ms);
}

TEST_F(AppTest, TimedSleepFadesThenPauses) {
  auto a = make();
  a->sound.volume = 0.8f;
  engine->play(10, 300);
  a->sleep.deadline = clock->t + 60s;
  a->sleep.minutes = 15;
  a->tick();
  EXPECT_FALSE(a->sleep.fading);
  // With 60 s left the fade has not begun. The request comes from the progress bar: 300 s over 930
  // pixels is 322 ms a pixel, sooner than anything the timer needs.
  EXPECT_EQ(window.earliest(), std::chrono::milliseconds(322));  // the earliest request wins
  clock->advance(45s);  // 15 s left: half volume
  a->tick();
  EXPECT_TRUE(a->sleep.fading);
  // The fade covers the last 30 s and scales the chosen volume: 15 / 30 * 0.8 = 0.4. Only the
  // engine's output changes.
  EXPECT_FLOAT_EQ(engine->out_volume, 0.4f);
  clock->advance(15s);
  a->tick();
  EXPECT_TRUE(engine->is_paused);
  // After the pause the output goes back to the chosen volume, or the next track would start
  // silent.
  EXPECT_FLOAT_EQ(engine->out_volume, 0.8f);
  EXPECT_FALSE(a->sleep.deadline);
  EXPECT_FALSE(a->sleep.minutes);
  EXPECT_FALSE(a->sleep.fading);
  EXPECT_EQ(a->current_toast()->text, "Minuterie terminée, bonne nuit");
}

TEST_F(AppTest, FadeOnlyWithThePreferenceAndEndOfTrackUsesTheSnapshot) {
  auto a = make();
  a->sound.volume = 1.0f;
  a->prefs.sleep_fade = false;
  a->sleep.end_of_track = true;
  engine->play(290, 300);  // 10 s left
  a->tick();
  EXPECT_FALSE(a->sleep.fading);
  // -1 is outside the volume range and shows that nothing has set the output yet.
  EXPECT_EQ(engine->out_volume, -1.0f);
  a->prefs.sleep_fade = true;
  a->tick();
  EXPECT_TRUE(a->sleep.fading);
  // The time left comes from the track itself: 300 - 290 = 10 s of the 30 s fade, a third of the
  // volume.
  EXPECT_NEAR(engine->out_volume, 1.0f / 3, 1e-6);
  a->clear_sleep();  // giving up the timer gives the volume back
  EXPECT_FALSE(a->sleep.fading);
  EXPECT_EQ(engine->out_volume, 1.0f);
}

TEST_F(AppTest, AlarmRampRisesAndEndsOnAVolumeChange) {
  auto a = make();
  a->sound.volume = 0.8f;
  engine->play(0, 200);
  // The ramp holds its start, its length in minutes and its target volume.
  a->sleep.alarm_ramp = app::sleep::AlarmRamp{clock->t, 10.0f, 0.8f};
  clock->advance(5min);
  a->tick();
  // Halfway through, the output is a quarter of the target, not half: the rise follows the square
  // of the elapsed share, 0.5 * 0.5 * 0.8 = 0.2.
  EXPECT_NEAR(engine->out_volume, 0.2f, 1e-6);  // a quarter of the target
  ASSERT_TRUE(a->sleep.alarm_ramp);
  // The volume no longer equals the ramp's target, which is how the tick recognises a change by
  // the user. The ramp gives way and the new volume applies at once.
  a->sound.volume = 0.5f;  // the user moved the slider
  a->tick();
  EXPECT_FALSE(a->sleep.alarm_ramp);
  EXPECT_EQ(engine->out_volume, 0.5f);

  // Not playing yet: the ramp is abandoned past 5 %.
  engine->snap.playing = false;
  // Five percent of ten minutes is 30 s, so a ramp without sound survives at 29 s and is gone at
  // 31 s.
  a->sleep.alarm_ramp = app::sleep::AlarmRamp{clock->t, 10.0f, 0.5f};
  clock->advance(29s);
  a->tick();
  EXPECT_TRUE(a->sleep.alarm_ramp);
  clock->advance(2s);
  a->tick();
  EXPECT_FALSE(a->sleep.alarm_ramp);
}

// ---------------------------------------------------------------------------------------------
// Decisions of the tick

TEST(Presence, SendRules) {
  using app::PresenceKey;
  // A key is the track, whether it plays, and the position's bucket, so a send is decided by
  // comparing the last key with the new one.
  auto key = [](std::optional<std::string> t, bool playing, std::int64_t b) {
    return PresenceKey{std::move(t), playing, b};
  };
  const std::optional<PresenceKey> none;
  EXPECT_TRUE(app::presence_due(none, key("a", true, 0), false));
  EXPECT_FALSE(app::presence_due(none, key("a", true, 0), true));   // buffering
  EXPECT_FALSE(app::presence_due(none, key({}, false, 0), false));  // no track yet
  // While the same track plays, one bucket further is ordinary progress and is not sent. Two
  // further, or any step back, is.
  auto last = std::optional<PresenceKey>(key("a", true, 3));
  EXPECT_FALSE(app::presence_due(last, key("a", true, 4), false));
  EXPECT_TRUE(app::presence_due(last, key("a", true, 5), false));
  EXPECT_TRUE(app::presence_due(last, key("a", true, 1), false));   // a seek back
  EXPECT_FALSE(app::presence_due(last, key("a", true, 9), true));
  EXPECT_TRUE(app::presence_due(last, key("a", false, 3), false));  // paused
  EXPECT_TRUE(app::presence_due(last, key("b", true, 0), false));
  EXPECT_TRUE(app::presence_due(last, key({}, false, 0), false));   // cleared
  // When paused on both sides the bucket is ignored, so even a jump from 3 to 9 sends nothing.
  auto paused = std::optional<PresenceKey>(key("a", false, 3));
  EXPECT_FALSE(app::presence_due(paused, key("a", false, 9), false));
  // Buckets are five seconds wide and rounded down: 14.9 / 5 gives 2. NaN becomes 0 and a huge
  // position the largest integer, because converting either directly is undefined in C++.
  EXPECT_EQ(app::presence_bucket(14.9), 2);
  EXPECT_EQ(app::presence_bucket(std::nan("")), 0);
  EXPECT_EQ(app::presence_bucket(1e300), std::numeric_limits<std::int64_t>::max());
  // The distance between these two buckets does not fit in 64 signed bits, so a plain subtraction
  // would overflow instead of reporting the seek.
  auto huge = std::optional<PresenceKey>(key("a", true, std::numeric_limits<std::int64_t>::max()));
  EXPECT_TRUE(app::presence_due(huge, key("a", true, std::numeric_limits<std::int64_t>::min()), false));
}

TEST(NowPlaying, DriftWithinTwoSecondsIsNotReported) {
  const app::Instant t0{std::chrono::hours(5)};
  // The last report says 30 s at t0, playing. A new one is due when the track or the playing state
  // changes, or when the position differs from what that report predicts.
  std::optional<together::NowPlayingReport> last = together::NowPlayingReport{"a", t0, 30.0, true};
  EXPECT_TRUE(app::now_playing_due(std::nullopt, "a", true, 0, 1, t0));
  // After 10 s the prediction is 30 + 10 = 40, so 40.5 is within two seconds. At double speed it
  // is 50, so 51 passes as well.
  EXPECT_FALSE(app::now_playing_due(last, "a", true, 40.5, 1.0, t0 + 10s));  // follows the clock
  EXPECT_FALSE(app::now_playing_due(last, "a", true, 51.0, 2.0, t0 + 10s));  // at double rate
  EXPECT_TRUE(app::now_playing_due(last, "a", true, 50.0, 1.0, t0 + 10s));   // a seek of 10 s
  EXPECT_TRUE(app::now_playing_due(last, "a", false, 40.0, 1.0, t0 + 10s));  // paused
  EXPECT_TRUE(app::now_playing_due(last, "b", true, 40.0, 1.0, t0 + 10s));
  // A paused report predicts 30 whatever time has passed, so 31 a minute later is only one second
  // off.
  last->playing = false;
  EXPECT_FALSE(app::now_playing_due(last, "a", false, 31.0, 1.0, t0 + 60s));  // paused stays put
  EXPECT_FALSE(app::now_playing_due(last, "a", false, 30.0, 1.0, t0 - 5s));  // clock went back
}

TEST(RemoteDebug, ScriptItems) {
  // The text before the colon is the device, then come items of the form number@action. An item
  // without a plain unsigned number in front is skipped without stopping the rest: a minus sign, a
  // lone plus, letters or nothing. So is the value one above the largest 64-bit number, while the
  // largest itself is kept. A leading plus or zeros are accepted.
  auto s = app::parse_remote_debug("Salon:3@toggle,+5@next,-1@prev,+@x,@y,1a@z,18446744073709551615@w,18446744073709551616@v,bad,007@resume,resume@8");
  EXPECT_EQ(s.device, "Salon");
  EXPECT_EQ(s.items, (std::vector<app::RemoteDebugItem>{
                         {"toggle", 3}, {"next", 5}, {"w", 18446744073709551615ull}, {"resume", 7}}));
  // Without a colon the whole text is the device and there is nothing to run.
  auto bare = app::parse_remote_debug("TV");
  EXPECT_EQ(bare.device, "TV");
  EXPECT_TRUE(bare.items.empty());
}
