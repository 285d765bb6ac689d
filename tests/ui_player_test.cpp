// The player bar, its knobs and popovers, the sleep timer's texts and modes, the one settings
// writer and the mini player. Pure rules are checked as tables; the views are driven in a
// headless context over a central state with a fake engine, the pointer fed frame by frame;
// settings reach a loopback service.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "app/app.hpp"
#include "audio/engine.hpp"
#include "audio/mixer.hpp"
#include "service/session.hpp"
#include "app/sleep.hpp"
#include "support/app_fakes.hpp"
#include "ui/fonts.hpp"
#include "support/view_test.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/player.hpp"
#include "ui/sleep.hpp"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using ui::Rect;
using ui::Vec2;
namespace player = ui::player;

// ---- pure rules

TEST(PlayerBar, BreakpointTable) {
  // The window width gives the inner half width h = (w − 32) / 2.
  struct Case {
    float half;
    float right_w;
    bool devices, download, sleep, crossfade, dj;
  } cases[] = {
      {366, 327, false, false, false, false, false}, {367, 367, true, false, false, false, false},
      {406, 367, true, false, false, false, false},  {407, 407, true, true, false, false, false},
      {447, 447, true, true, true, false, false},    {486, 447, true, true, true, false, false},
      {487, 487, true, true, true, true, false},     {526, 487, true, true, true, true, false},
      {527, 527, true, true, true, true, true},      {684, 527, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    const float w = 2 * c.half + 32;
    const auto g = player::geometry(Rect({0, 810}, {w, 900}), 1, 14);
    EXPECT_EQ(g.right_w, c.right_w) << c.half;
    EXPECT_EQ(g.devices, c.devices) << c.half;
    EXPECT_EQ(g.download, c.download) << c.half;
    EXPECT_EQ(g.sleep, c.sleep) << c.half;
    EXPECT_EQ(g.crossfade, c.crossfade) << c.half;
    EXPECT_EQ(g.dj, c.dj) << c.half;
    EXPECT_EQ(g.right_start, w - 16 - c.right_w);
  }
  // The window sizes the client meets: 1400 and 1100 show everything, 900 loses the sleep,
  // crossfade and DJ buttons, the 820 minimum keeps only the devices among the optional ones.
  EXPECT_TRUE(player::geometry(Rect({0, 0}, {1100, 90}), 1, 14).dj);
  const auto g900 = player::geometry(Rect({0, 0}, {900, 90}), 1, 14);
  EXPECT_TRUE(g900.download);
  EXPECT_FALSE(g900.sleep);
  const auto g820 = player::geometry(Rect({0, 0}, {820, 90}), 1, 14);
  EXPECT_TRUE(g820.devices);
  EXPECT_FALSE(g820.download);
}

TEST(PlayerBar, ColumnsAndRowsStayInTheirBounds) {
  struct Case {
    float w;
    float left_end, cl, cr;
  } cases[] = {
      {820, 193, 193, 437},           // the title takes the centre's room beyond its transport row
      {600, 166, 131.5f, 291.5f},     // the centre column keeps 160 points even when squeezed
      {3000, 829.667f, 1283.333f, 2003.333f},  // and never grows past 720
  };
  for (const auto& c : cases) {
    const auto g = player::geometry(Rect({0, 0}, {c.w, 90}), 1, 14);
    EXPECT_NEAR(g.left_end, c.left_end, 0.01) << c.w;
    EXPECT_NEAR(g.cl, c.cl, 0.01) << c.w;
    EXPECT_NEAR(g.cr, c.cr, 0.01) << c.w;
    EXPECT_GE(g.cr - g.cl, 160);
    EXPECT_LE(g.cr - g.cl, 720);
  }
  // Rows: a one-pixel rule at 1×, half a point at 2×; the transport row above the centre
  // line and the time row below it, the status line under both, all inside the bar.
  auto g = player::geometry(Rect({0, 810}, {1400, 900}), 1, 14);
  EXPECT_EQ(g.rule, 1);
  EXPECT_FLOAT_EQ(g.cy, 855.5f);
  EXPECT_LT(g.transport_y, g.cy);
  EXPECT_GT(g.time_y, g.cy);
  EXPECT_GT(g.status_y, g.time_y);
  for (float y : {g.transport_y, g.time_y, g.status_y}) {
    EXPECT_GT(y, 810);
    EXPECT_LT(y, 900);
  }
  EXPECT_FLOAT_EQ(player::geometry(Rect({0, 810}, {1400, 900}), 2, 14).rule, 1);
  EXPECT_FLOAT_EQ(player::geometry(Rect({0, 810}, {1400, 900}), 1.5f, 14).rule, 1 / 1.5f);
}

TEST(PlayerBar, TimeTexts) {
  const std::pair<double, const char*> cases[] = {
      {0, "0:00"},         {59.4, "0:59"},        {59.5, "1:00"},     {3599.4, "59:59"},
      {3599.5, "1:00:00"}, {7261, "2:01:01"},     {-4, "0:00"},       {NAN, "0:00"},
      {INFINITY, "2500000000:00:00"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(player::time_text(v), want) << v;
  EXPECT_EQ(ui::mini::time_text(75 * 60), "75:00");
  EXPECT_EQ(ui::mini::time_text(9.99), "0:09");
  EXPECT_EQ(ui::mini::time_text(-1), "0:00");
  EXPECT_EQ(ui::mini::time_text(NAN), "0:00");
}

player::KnobInput drag_to(float k) {
  player::KnobInput in;
  in.drag = true;
  in.dragged = k;
  return in;
}
player::KnobInput wheel(float w) {
  player::KnobInput in;
  in.wheel = w;
  return in;
}
player::KnobInput click() {
  player::KnobInput in;
  in.click = true;
  return in;
}

TEST(Knobs, SpeedRules) {
  const float up40 = 0.5f + 40.0f / 160, down40 = 0.5f - 40.0f / 160;
  struct Case {
    float from;
    player::KnobInput in;
    bool shift;
    float want;
  } cases[] = {
      {1, drag_to(up40), false, 1.5f},  {1, drag_to(down40), false, 0.6f},
      {1, drag_to(1.0f), false, 2.0f},  {1, drag_to(0.0f), false, 0.2f},
      {1, drag_to(1.8f), false, 2.0f},  {1, drag_to(-0.7f), false, 0.2f},
      {1, drag_to(player::speed_position(1.03f)), false, 1.0f},  // the detent
      {1, drag_to(player::speed_position(0.97f)), false, 1.0f},
      {1, drag_to(player::speed_position(1.05f)), false, 1.05f},
      {1.6f, click(), false, 1.0f},     {1, wheel(50), false, 1.05f},
      {1, wheel(-50), false, 0.95f},    {1, wheel(3), true, 1.01f},
      {2, wheel(50), false, 2.0f},      {0.2f, wheel(-50), false, 0.2f},
      {1.3f, {}, false, 1.3f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(player::next_speed(c.from, c.in, c.shift), c.want) << c.from;
  EXPECT_FLOAT_EQ(player::speed_position(0.2f), 0);
  EXPECT_FLOAT_EQ(player::speed_position(1), 0.5f);
  EXPECT_FLOAT_EQ(player::speed_position(2), 1);
  EXPECT_EQ(player::speed_text(1.25f), "1,25×");
  EXPECT_EQ(player::speed_text(0.5f), "0,5×");
  EXPECT_EQ(player::speed_text(1), "1×");
}

TEST(Knobs, BassRules) {
  struct Case {
    std::uint8_t from;
    player::KnobInput in;
    bool due;
    std::uint8_t want;
  } cases[] = {
      {0, drag_to(0.6f), true, 2}, {0, drag_to(2), true, 4}, {3, drag_to(-1), true, 0},
      {3, click(), true, 0},       {1, wheel(50), true, 2},  {1, wheel(-2), true, 0},
      {1, wheel(50), false, 1},    {4, wheel(50), true, 4},  {0, wheel(-50), true, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(player::next_bass(c.from, c.in, c.due), c.want) << int(c.from);
  EXPECT_EQ(player::bass_label(0), "Graves : Normal");
  EXPECT_EQ(player::bass_label(3), "Graves : Fort (+9 dB)");
  EXPECT_EQ(player::bass_label(9), "Graves : Maximum (+12 dB)");
}

TEST(Crossfade, ShownSeconds) {
  const std::pair<float, std::uint32_t> cases[] = {{6.4f, 6}, {6.5f, 7}, {0.3f, 1}, {40, 12}, {NAN, 6}, {-3, 1}};
  for (const auto& [v, want] : cases) EXPECT_EQ(ui::crossfade::shown_seconds(v), want) << v;
}

TEST(MiniPlayer, Geometry) {
  struct Case {
    float w, h;
    float cover, controls_y;
  } cases[] = {{320, 400, 214, 378}, {260, 340, 154, 318}, {200, 200, 80, 244}, {600, 700, 514, 678}};
  for (const auto& c : cases) {
    const auto g = ui::mini::geometry(Rect({0, 0}, {c.w, c.h}));
    EXPECT_EQ(g.cover.width(), c.cover) << c.w;
    EXPECT_EQ(g.cover.center().x, c.w / 2);
    EXPECT_EQ(g.controls_y, c.controls_y) << c.w;
    EXPECT_EQ(g.back, Rect({c.w - 44, 16}, {c.w - 16, 44}));
  }
}

TEST(SleepPopover, DaysAndTimeFields) {
  std::vector<std::uint8_t> days;
  ui::sleep::click_day(days, 0);
  ui::sleep::click_day(days, 1);
  EXPECT_EQ(days, (std::vector<std::uint8_t>{0, 1}));
  ui::sleep::click_day(days, 0);
  EXPECT_EQ(days, (std::vector<std::uint8_t>{1}));
  days = {3, 1, 3};
  ui::sleep::click_day(days, 3);  // every occurrence leaves
  EXPECT_EQ(days, (std::vector<std::uint8_t>{1}));
  const std::pair<const char*, const char*> times[] = {
      {"7:5", "07:05"}, {" 23:59 ", "23:59"}, {"25:00", "07:30"}, {"", "07:30"}, {"0007:0030", "07:30"}};
  for (const auto& [in, want] : times) EXPECT_EQ(ui::sleep::tidy_time(in), want) << in;
}

TEST(SleepTimer, StatusTexts) {
  using app::sleep::State;
  const auto now = std::chrono::steady_clock::time_point(std::chrono::hours(100));
  struct Case {
    State s;
    om::LocalTime local;
    const char* want;
  };
  auto deadline = [&](app::Duration left) {
    State s;
    s.deadline = now + left;
    return s;
  };
  auto tracks = [](std::uint32_t n) {
    State s;
    s.tracks_left = n;
    return s;
  };
  State eot, eoq;
  eot.end_of_track = true;
  eoq.end_of_queue = true;
  const Case cases[] = {
      {deadline(12min + 5s), {23, 29, 10, 0}, "Arrêt dans 12:05 (23:41)"},
      {deadline(65min), {23, 35, 0, 0}, "Arrêt dans 1 h 05 min (00:40)"},
      {deadline(60min - 1ms), {10, 0, 0, 0}, "Arrêt dans 59:59 (10:59)"},
      {deadline(90min - 1ms), {10, 0, 0, 0}, "Arrêt dans 1 h 29 min (11:29)"},
      {deadline(900ms), {10, 0, 0, 0}, "Arrêt dans 0:00 (10:00)"},
      {deadline(-5s), {10, 0, 0, 0}, "Arrêt dans 0:00 (10:00)"},
      {tracks(3), {}, "Arrêt dans 3 titres"},
      {tracks(1), {}, "Arrêt à la fin du titre"},
      {eot, {}, "Arrêt à la fin du titre"},
      {eoq, {}, "Arrêt à la fin de la file"},
      {State{}, {}, "Désactivée"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::sleep::status_text(c.s, now, c.local), c.want);
}

// ---- the state's actions

class PlayerState : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    a = make();
    a->prefs.autoplay = false;
  }
  std::string toast() const { return a->current_toast() ? a->current_toast()->text : ""; }
  std::unique_ptr<app::App> a;
};

TEST_F(PlayerState, SleepModesAndTheirRefusals) {
  // Without a current track, the modes that count tracks refuse and change nothing.
  a->set_sleep_count(3);
  EXPECT_EQ(toast(), "Lancez un titre avant d'activer cette minuterie");
  a->sleep_at_track_end();
  a->sleep_at_queue_end();
  EXPECT_FALSE(a->sleep.active());

  a->set_sleep_timer(30);
  EXPECT_EQ(toast(), "Minuterie activée pour 30 min");
  EXPECT_EQ(a->sleep.minutes, 30u);
  EXPECT_EQ(*a->sleep.deadline - clock->t, 30min);

  a->play_list({queues::timed("a"), queues::timed("b")}, 0);
  a->set_sleep_count(0);  // counts as one, singular
  EXPECT_EQ(toast(), "La lecture s'arrêtera après 1 titre, celui-ci compris");
  EXPECT_EQ(a->sleep.tracks_left, 1u);
  EXPECT_FALSE(a->sleep.deadline);  // the duration mode is gone
  EXPECT_FALSE(a->sleep.minutes);
  a->set_sleep_count(5);
  EXPECT_EQ(toast(), "La lecture s'arrêtera après 5 titres, celui-ci compris");
  a->sleep_at_queue_end();
  EXPECT_EQ(toast(), "La lecture s'arrêtera à la fin de la file");
  EXPECT_TRUE(a->sleep.end_of_queue);
  EXPECT_FALSE(a->sleep.tracks_left);
  a->sleep_at_queue_end();  // chosen again: still set, never toggled off
  EXPECT_TRUE(a->sleep.end_of_queue);
  a->sleep_at_track_end();
  EXPECT_TRUE(a->sleep.end_of_track);
  EXPECT_FALSE(a->sleep.end_of_queue);

  a->set_sleep_timer(std::nullopt);
  EXPECT_EQ(toast(), "Minuterie annulée");
  EXPECT_FALSE(a->sleep.active());
}

TEST_F(PlayerState, ClockModeCountsToTheNextOccurrence) {
  clock->lt = {22, 30, 15, 3};
  a->prefs.sleep_clock = " 23:00";
  a->set_sleep_clock();
  EXPECT_EQ(*a->sleep.deadline - clock->t, 29min + 45s);
  EXPECT_EQ(toast(), "La lecture s'arrêtera à  23:00");  // the entry as stored
  EXPECT_TRUE(std::filesystem::exists(session::prefs_path()));
  // The current minute means tomorrow, less the seconds already past.
  a->prefs.sleep_clock = "22:30";
  a->set_sleep_clock();
  EXPECT_EQ(*a->sleep.deadline - clock->t, 24h - 15s);
  // A clock that does not read changes nothing.
  const auto before = a->sleep.deadline;
  a->prefs.sleep_clock = "7h30";
  a->set_sleep_clock();
  EXPECT_EQ(toast(), "Choisissez une heure");
  EXPECT_EQ(a->sleep.deadline, before);
}

class RealEngine : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.unset("OM_DEBUG_SHOT");
    env_.set("ONMIRA_ORIGIN", "http://127.0.0.1:9");
  }
};

TEST_F(RealEngine, SleepFadeAndWakeUpRampWriteTheOutputVolume) {
  auto engine = audio::Engine::create([] {}, [](std::shared_ptr<audio::Ring>, std::shared_ptr<audio::Parker>, audio::Repaint) {});
  auto clock = std::make_shared<FakeClock>();
  app::Services s;
  s.clock = clock;
  s.engine = app::playback_of(engine);
  s.desktop = false;
  s.repaint = [] {};
  auto a = app::App::create(std::move(s), std::nullopt, channel::make<std::string>().second);
  a->sound.volume = 0.8f;
  a->prefs.sleep_fade = true;
  a->set_sleep_timer(15);
  clock->advance(15min - 15s);
  a->tick();
  EXPECT_NEAR(engine->ring()->volume.load(), 0.4f, 1e-5);  // half way down the last 30 s
  a->set_sleep_timer(std::nullopt);  // cancelling gives the volume back at once
  EXPECT_FLOAT_EQ(engine->ring()->volume.load(), 0.8f);

  // The wake-up ramp: quadratic, while the engine still loads only over its first 5 %.
  a->sleep.alarm_ramp = app::sleep::AlarmRamp{clock->t, 3.0f, 0.8f};
  clock->advance(9s);  // t = 0.05
  a->tick();
  EXPECT_NEAR(engine->ring()->volume.load(), 0.8f * 0.05f * 0.05f, 1e-6);
  clock->advance(1s);
  a->tick();
  EXPECT_FALSE(a->sleep.alarm_ramp);
  EXPECT_FLOAT_EQ(engine->ring()->volume.load(), 0.8f);
}

// ---- the settings writer

class Settings : public ServedApp {};

TEST_F(Settings, OneKeyReachesTheServiceInOrderAndEndsOnTheLastValue) {
  srv.on("PUT", "/api/settings", [](const Request&) {
    Reply r = Reply::json("{}");
    r.delay_ms = 150;
    return r;
  });
  a->save_setting({{"crossfadeDuration", 3}});
  a->save_setting({{"crossfadeDuration", 4}});
  a->save_setting({{"crossfadeDuration", 5}});
  a->save_setting({{"theme", "dark"}});  // another key does not wait
  ASSERT_TRUE(until([&] { return srv.count("PUT", "/api/settings") == 3 && a->settings_out.sending.empty(); }));
  // The two keys travel apart; each key's own requests keep their order.
  std::vector<api::Json> lengths, themes;
  for (const auto& r : requests("/api/settings")) {
    const auto b = body_of(r);
    (b.contains("theme") ? themes : lengths).push_back(b);
  }
  EXPECT_EQ(themes, (std::vector<api::Json>{{{"theme", "dark"}}}));
  // 4 was overtaken while it waited.
  EXPECT_EQ(lengths, (std::vector<api::Json>{{{"crossfadeDuration", 3}}, {{"crossfadeDuration", 5}}}));
}

TEST_F(Settings, AFailureSaysSoAndKeepsTheLocalValue) {
  srv.on("PUT", "/api/settings", Reply::json(R"({"error":"Service indisponible"})", 503));
  a->set_crossfade(true);
  EXPECT_TRUE(until([&] { return toast() == "Service indisponible"; })) << toast();
  EXPECT_TRUE(a->prefs.crossfade);
  EXPECT_FLOAT_EQ(engine->crossfade, 6);
  // The key is free again: the next change is sent.
  srv.on("PUT", "/api/settings", Reply::json("{}"));
  a->set_crossfade(false);
  ASSERT_TRUE(until([&] { return srv.count("PUT", "/api/settings") == 2 && a->settings_out.sending.empty(); }));
  EXPECT_EQ(body_of(requests("/api/settings").back()), (api::Json{{"crossfade", false}}));
  EXPECT_FLOAT_EQ(engine->crossfade, 0);
}

// ---- the views, headless

// Draws the bar (or the mini player) of a 1400 × 900 window frame by frame with the pointer
// where the test puts it.
class BarView : public ServedApp {
 protected:
  void SetUp() override {
    ServedApp::SetUp();
    ui::install_fonts(ctx);
    a->playback.queue = {track("t1")};
    a->playback.queue_index = 0;
  }
  models::Track track(std::string id) {
    models::Track t;
    t.id = std::move(id);
    t.title = "Titre";
    t.artist = "Artiste";
    t.durationMs = 200000;
    return t;
  }
  Rect bar_rect() const { return Rect({0, 810}, {size.x, 900}); }
  player::Geometry geo() {
    auto u = ctx.screen_ui();
    return player::geometry(bar_rect(), 1, ui::css::line_h(u, ui::FontId::proportional(11)));
  }
  void frame(std::optional<Vec2> at, bool down, Vec2 wheel_by = {}, bool mini = false) {
    ctx.end_frame();
    ctx.feed_pointer(at, down);
    ctx.begin_frame();
    ctx.input_mut().wheel = wheel_by;
    if (seconds) ctx.input_mut().time = *seconds;
    auto u = ctx.screen_ui();
    if (mini) ui::mini::show(u, *a);
    else player::bar(u, *a, bar_rect());
  }
  void click(Vec2 at, bool mini = false) {
    frame(at, false, {}, mini);
    frame(at, true, {}, mini);
    frame(at, false, {}, mini);
  }
  // A press at `from`, moves in steps to `to`, and the release there.
  void drag(Vec2 from, Vec2 to, const std::function<void()>& midway = {}) {
    frame(from, false);
    frame(from, true);
    for (int i = 1; i <= 8; ++i) frame(from + (to - from) * (i / 8.0f), true);
    if (midway) midway();
    frame(to, false);
  }
  // The centre of the bar's widget under this id as drawn (the rectangles read are those of
  // the last finished frame).
  Vec2 at(ui::Id id) {
    frame(std::nullopt, false);
    frame(std::nullopt, false);
    const auto r = ctx.widget_rect(id);
    EXPECT_TRUE(r) << "no such widget";
    return r ? r->center() : Vec2{-1, -1};
  }
  static ui::Id button(const char* name) { return ui::Id::of("root").with("css-btn").with(name); }
  static ui::Id knob(const char* name) { return ui::Id::of("root").with("knob").with(name); }
  static ui::Id slider(const char* name) { return ui::Id::of("root").with("slider").with(name); }
  std::optional<Rect> rect(ui::Id id) const { return ctx.widget_rect(id); }
  Vec2 size{1400, 900};
  // Set: the frames' input time, so that a test steps time instead of sleeping.
  std::optional<double> seconds;
  ui::Context ctx = ui::Context::headless({1400, 900}, 1);
};

TEST_F(BarView, SpeedKnobDragSavesAtTheEnd) {
  const Vec2 knob = at(BarView::knob("speed"));
  drag(knob, knob - Vec2(0, 40), [&] {
    EXPECT_FLOAT_EQ(a->prefs.music_speed, 1.5f);
    EXPECT_FALSE(std::filesystem::exists(session::prefs_path()));  // not saved during the drag
  });
  EXPECT_FLOAT_EQ(engine->speed, 1.5f);
  EXPECT_TRUE(std::filesystem::exists(session::prefs_path()));
  // A press that moves less than 3 points is a click: back to 1×.
  drag(knob, knob - Vec2(0, 2));
  EXPECT_FLOAT_EQ(a->prefs.music_speed, 1.0f);
}

TEST_F(BarView, SpeedKnobWheelClickAndTheHostsSpeed) {
  const Vec2 knob = at(BarView::knob("speed"));
  frame(knob, false);
  frame(knob, false, {0, 50});
  EXPECT_FLOAT_EQ(a->prefs.music_speed, 1.05f);
  EXPECT_FLOAT_EQ(engine->speed, 1.05f);
  EXPECT_TRUE(std::filesystem::exists(session::prefs_path()));  // a wheel step is saved at once
  click(knob);  // back to 1×
  EXPECT_FLOAT_EQ(a->prefs.music_speed, 1.0f);
  // A listener follows the host's speed.
  a->remote.together.role = app::Role::Listener;
  frame(knob, false, {0, 50});
  EXPECT_FLOAT_EQ(a->prefs.music_speed, 1.0f);
  EXPECT_EQ(toast(), "Vous suivez la vitesse de l'hôte");
}

TEST_F(BarView, BassWheelStepsAtMostOncePer120Milliseconds) {
  const Vec2 knob = at(BarView::knob("bass"));
  seconds = 100;
  frame(knob, false);
  frame(knob, false, {0, 50});
  *seconds += 0.1;  // within the 0.12 s gap
  frame(knob, false, {0, 50});
  EXPECT_EQ(a->prefs.bass_boost, 1);
  EXPECT_EQ(engine->bass, 1);
  *seconds += 0.03;  // past it
  frame(knob, false, {0, 50});
  EXPECT_EQ(a->prefs.bass_boost, 2);
  click(knob);
  EXPECT_EQ(a->prefs.bass_boost, 0);
}

TEST_F(BarView, SeekDragShowsTheTimeAndSeeksOnRelease) {
  frame(std::nullopt, false);
  frame(std::nullopt, false);
  const auto bar = rect(slider("seek"));
  ASSERT_TRUE(bar);
  const float left = bar->min.x, right = bar->max.x, y = bar->center().y;
  // The engine knows no duration yet: the track's own gives it.
  drag({left + (right - left) / 4, y}, {left + (right - left) / 2, y}, [&] {
    EXPECT_NEAR(*a->playback.pending_seek, 100, 1);
    EXPECT_TRUE(engine->seeks.empty());
  });
  ASSERT_EQ(engine->seeks.size(), 1u);
  EXPECT_NEAR(engine->seeks[0], 100, 1);
  EXPECT_FALSE(a->playback.pending_seek);
}

TEST_F(BarView, SeekClickOnceAndMuteRestores) {
  frame(std::nullopt, false);
  frame(std::nullopt, false);
  const auto bar = rect(slider("seek"));
  ASSERT_TRUE(bar);
  click({bar->min.x + bar->width() / 4, bar->center().y});
  ASSERT_EQ(engine->seeks.size(), 1u);  // the track's own duration: the engine knows none yet
  EXPECT_NEAR(engine->seeks[0], 50, 1);
  EXPECT_FALSE(a->playback.pending_seek);

  // Mute: 0.7 → 0 → 0.7, the preferences untouched.
  a->sound.volume = 0.7f;
  a->prefs.volume = 0.7f;
  const Vec2 mute = at(button("mute"));
  click(mute);
  EXPECT_EQ(a->sound.volume, 0);
  EXPECT_EQ(engine->out_volume, 0);
  EXPECT_FLOAT_EQ(a->prefs.volume, 0.7f);
  click(mute);
  EXPECT_FLOAT_EQ(a->sound.volume, 0.7f);
  EXPECT_FLOAT_EQ(engine->out_volume, 0.7f);
}

// The cover and the "np-view" button open and close the side panel, fetching the track's lyrics
// once; the heart likes the track, the download button saves it, the volume slider sets it.
TEST_F(BarView, SidePanelLyricsLikeDownloadAndVolume) {
  const std::string lyrics = "/api/lyrics/t1";
  const ui::Id cover = ui::Id::of("root").with("np-cover");
  std::size_t asked = 0;
  for (const ui::Id& opener : {cover, button("np-view")}) {
    a->lyrics.cache.clear();  // each opener must ask on its own, not find the other's answer
    click(at(opener));
    EXPECT_EQ(a->chrome.right_panel, app::RightPanel::NowPlaying);
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(srv.count("GET", lyrics), ++asked);
    click(at(opener));  // closing asks nothing
    EXPECT_EQ(a->chrome.right_panel, app::RightPanel::Closed);
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(srv.count("GET", lyrics), asked);
  }

  click(at(button("np-like")));
  EXPECT_TRUE(a->library.liked_ids.count("t1"));

  // The file is asked of the service under the track's id (the loopback has no such file: the
  // download fails there, and opens no folder).
  click(at(button("download")));
  EXPECT_EQ(toast(), "Téléchargement de Artiste - Titre.mp3…");
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("GET", "/api/download/t1"), 1u);

  frame(std::nullopt, false);
  frame(std::nullopt, false);
  const auto volume = rect(slider("volume"));
  ASSERT_TRUE(volume);
  click({volume->min.x + volume->width() / 4, volume->center().y});
  EXPECT_NEAR(a->sound.volume, 0.25f, 0.03f);
  EXPECT_NEAR(engine->out_volume, a->sound.volume, 1e-6);
}

// The title opens the track's album, the artist the artist's page; without those ids they are
// plain texts.
TEST_F(BarView, TitleAndArtistOpenTheirPages) {
  a->playback.queue.edit()[0].albumId = "al1";
  a->playback.queue.edit()[0].artistId = "ar1";
  click(at(ui::Id::of("root").with("np-title")));
  EXPECT_EQ(a->navigation.page, app::Page::album("al1"));
  const Vec2 artist = at(ui::Id::of("root").with("np-artist"));
  frame(artist, false);  // the link lights under the pointer before it takes the click
  click(artist);
  EXPECT_EQ(a->navigation.page, app::Page::artist("ar1"));

  a->playback.queue.edit()[0].albumId.reset();
  a->playback.queue.edit()[0].artistId.reset();
  click(at(ui::Id::of("root").with("np-title")));
  click(at(ui::Id::of("root").with("np-artist")));
  EXPECT_EQ(a->navigation.page, app::Page::artist("ar1"));
}

TEST_F(BarView, RepeatCyclesAndPlayToggles) {
  const app::Repeat want[] = {app::Repeat::All, app::Repeat::One, app::Repeat::Off};
  for (auto r : want) {
    click(at(button("repeat")));
    EXPECT_EQ(a->playback.repeat, r);
  }
  click(at(ui::Id::of("root").with("np-play")));
  ASSERT_EQ(engine->loads.size(), 0u);  // a paused engine resumes
  EXPECT_FALSE(engine->is_paused);
}

TEST_F(BarView, AFailedTrackOffersPlayAndSaysWhyInsteadOfASpinner) {
  // The real engine over a page served where the stream should be, its device asking for
  // samples all along as a running output does.
  srv.on("GET", "/page", Reply::text("<!doctype html><html>" + std::string(70000, 'x') + "</html>", 200, "text/html"));
  auto quit = std::make_shared<std::atomic<bool>>(false);
  struct Unplug {
    std::shared_ptr<std::atomic<bool>> quit;
    ~Unplug() { quit->store(true); }
  } unplug{quit};
  auto real = audio::Engine::create([] {}, [quit](std::shared_ptr<audio::Ring> ring, std::shared_ptr<audio::Parker>,
                                                  audio::Repaint) {
    audio::Mixer mixer(ring, 2, 48000);
    std::vector<float> buf(2 * 480);
    while (!quit->load()) {
      mixer.fill(buf.data(), buf.size());
      std::this_thread::sleep_for(1ms);
    }
  });
  a->engine = app::playback_of(real);
  real->load(srv.url("/page"), std::nullopt, true, 0, 0);
  ASSERT_TRUE(until([&] {
    return real->snapshot().status.kind == audio::Status::Kind::Error && real->ring()->underrun.load();
  }));
  ctx.record_texts(true);
  frame(std::nullopt, false);
  frame(std::nullopt, false);
  const auto button = rect(ui::Id::of("root").with("np-play"));
  ASSERT_TRUE(button);
  bool offers_play = false, offers_pause = false, says_why = false;
  for (const auto& t : painted(ctx)) {
    offers_play |= t.text == ui::icon::play && button->contains(t.rect.center());
    offers_pause |= t.text == ui::icon::pause;
    says_why |= t.text == "Format audio non pris en charge" && bar_rect().contains(t.rect.center());
  }
  EXPECT_TRUE(offers_play);  // the glyph, not the spinner
  EXPECT_FALSE(offers_pause);
  EXPECT_TRUE(says_why);
  a->engine.reset();
  real->stop();
}

TEST_F(BarView, CrossfadePopoverSwitchAndDuration) {
  const Vec2 button = at(BarView::button("crossfade"));
  click(button);
  frame(std::nullopt, false);  // the popup measures itself, then takes its place above
  frame(std::nullopt, false);
  // The switch and the slider found by their ids inside the popover.
  const ui::Id popup = BarView::button("crossfade").with("menu-popup");
  const auto opener = rect(BarView::button("crossfade"));
  const auto sw = rect(popup.with("switch").with("crossfade"));
  const auto slider = rect(popup.with("crossfade-body").with("range").with("crossfade"));
  ASSERT_TRUE(opener && sw && slider);
  // Above its button and clear of it, centred on it, whole inside the window.
  for (const Rect& r : {*sw, *slider}) {
    EXPECT_LT(r.max.y, opener->min.y);
    EXPECT_GT(r.min.y, 0);
  }
  EXPECT_LT(opener->min.y - slider->max.y, 60) << "the popover floats away from its button";
  EXPECT_NEAR(slider->center().x, opener->center().x, 1);
  EXPECT_GT(sw->min.x, slider->center().x) << "the switch sits at the heading's right end";

  click(sw->center());
  EXPECT_TRUE(a->prefs.crossfade);
  EXPECT_FLOAT_EQ(engine->crossfade, 6);
  // The track runs between the knob's room at both ends of the row, from 1 to 12 s.
  auto at_seconds = [&](float d) {
    return Vec2(slider->min.x + 8 + (d - 1) / 11 * (slider->width() - 16), slider->center().y);
  };
  click(at_seconds(9));  // a press on the slider sets it
  EXPECT_FLOAT_EQ(a->prefs.crossfade_duration, 9);
  EXPECT_FLOAT_EQ(engine->crossfade, 9);
  click(sw->center());  // off: the engine stops blending, the length stays
  EXPECT_FALSE(a->prefs.crossfade);
  EXPECT_FLOAT_EQ(engine->crossfade, 0);
  click(at_seconds(2));  // still editable, still not blending
  EXPECT_FLOAT_EQ(a->prefs.crossfade_duration, 2);
  EXPECT_FLOAT_EQ(engine->crossfade, 0);
  // The account ends on the last choices, whatever the drags sent on the way.
  ASSERT_TRUE(until([&] { return a->settings_out.sending.empty() && a->settings_out.waiting.empty(); }));
  api::Json last_on, last_len;
  for (const auto& r : requests("/api/settings")) {
    const auto b = body_of(r);
    if (b.contains("crossfade")) last_on = b["crossfade"];
    if (b.contains("crossfadeDuration")) last_len = b["crossfadeDuration"];
  }
  EXPECT_EQ(last_on, false);
  EXPECT_EQ(last_len, 2);
}

TEST_F(BarView, MiniPlayerButtonsAndBack) {
  size = {320, 400};
  ctx = ui::Context::headless({320, 400}, 1);
  ui::install_fonts(ctx);
  a->chrome.mini_saved_maximized = true;
  a->chrome.mini_saved_size = {600, 300};
  auto at = [&](ui::Id id) {
    frame(std::nullopt, false, {}, true);
    frame(std::nullopt, false, {}, true);
    const auto r = ctx.widget_rect(id);
    EXPECT_TRUE(r && r->min.x >= 0 && r->max.x <= 320 && r->max.y <= 400) << "drawn inside the window";
    return r ? r->center() : Vec2{-1, -1};
  };
  auto mini_button = [&](const char* tip) { return at(ui::Id::of("mini").with(tip)); };
  // The heart at the row's right end, clear of the play button.
  const Vec2 heart = mini_button("Ajouter aux titres likés"), play = at(ui::Id::of("mini-play"));
  EXPECT_GT(heart.x, play.x);
  const auto play_rect = ctx.widget_rect(ui::Id::of("mini-play"));
  ASSERT_TRUE(play_rect);
  EXPECT_FALSE(play_rect->contains(heart));
  click(heart, true);
  EXPECT_TRUE(a->library.liked_ids.count("t1"));
  click(play, true);
  EXPECT_FALSE(engine->is_paused);
  // Shuffle, next and previous by their ids, over a queue of three.
  a->playback.queue = {track("t1"), track("t2"), track("t3")};
  a->playback.queue_index = 0;
  click(mini_button("Lecture aléatoire"), true);
  EXPECT_TRUE(a->playback.shuffle);
  a->playback.shuffle = false;  // next and previous in the queue's order
  click(mini_button("Suivant"), true);
  EXPECT_EQ(a->playback.queue_index, 1u);
  engine->snap.position = 1;  // early in the track: the previous one, not its start
  click(mini_button("Précédent"), true);
  EXPECT_EQ(a->playback.queue_index, 0u);

  click(at(ui::Id::of("mini-back")), true);
  EXPECT_FALSE(a->chrome.mini_saved_maximized);
  EXPECT_EQ(window.viewport, (std::vector<std::string>{"normal", "min 820x540", "size 820x540", "maximized"}));
}

}  // namespace

// At every width down to the smallest window the track block and its heart stay clear of the
// shuffle button, with a track and without one, and the no-track text is drawn whole; the play
// button sits inside the bar above the seek bar, both on the centre column.
TEST_F(BarView, TheHeartKeepsClearOfShuffleAtEveryWidth) {
  const ui::Id shuffle = ui::Id::of("root").with("css-btn").with("shuffle");
  const ui::Id like = ui::Id::of("root").with("css-btn").with("np-like");
  for (float w : {820.0f, 900.0f, 1400.0f}) {
    size = {w, 900};
    ctx = ui::Context::headless(size, 1);
    ctx.record_texts(true);
    ui::install_fonts(ctx);
    a->playback.queue = {track("t1")};
    a->playback.queue.edit()[0].title = "Là où le soleil se couche sur la mer";
    a->playback.queue_index = 0;
    frame(std::nullopt, false);
    frame(std::nullopt, false);
    const auto s = ctx.widget_rect(shuffle), l = ctx.widget_rect(like);
    ASSERT_TRUE(s && l) << w;
    EXPECT_FALSE(s->intersects(*l)) << w;
    const auto play = rect(ui::Id::of("root").with("np-play")), seek = rect(slider("seek"));
    ASSERT_TRUE(play && seek) << w;
    for (const Rect& r : {*play, *seek}) {
      EXPECT_GE(r.min.y, bar_rect().min.y) << w;
      EXPECT_LE(r.max.y, bar_rect().max.y) << w;
    }
    EXPECT_LE(play->max.y, seek->min.y) << w;
    EXPECT_NEAR(play->center().x, seek->center().x, 1) << w;

    a->playback.queue.clear();
    frame(std::nullopt, false);
    frame(std::nullopt, false);
    std::optional<Rect> heart, text;
    for (const auto& t : painted(ctx)) {
      if (t.text == "\uF004") heart = t.rect;  // the outline heart's glyph in the regular face
      if (t.text == "Aucun titre en cours") text = t.rect;
    }
    ASSERT_TRUE(heart && text) << w;
    EXPECT_GE(ctx.widget_rect(shuffle)->min.x - heart->max.x, 4) << w;
    EXPECT_GT(heart->min.x, text->max.x) << w;
  }
}

TEST_F(BarView, TheTitleStaysReadableAtEveryWidth) {
  // At the smallest window the title was cut to "Ch…" while the centre column had room to
  // spare: a short title shows whole, a long one keeps its first words, both clear of shuffle.
  const ui::Id shuffle = ui::Id::of("root").with("css-btn").with("shuffle");
  const std::string kLong = "Là où le soleil se couche sur la mer";
  for (float w : {820.0f, 900.0f, 1400.0f}) {
    size = {w, 900};
    ctx = ui::Context::headless(size, 1);
    ctx.record_texts(true);
    ui::install_fonts(ctx);
    for (const std::string& title : {std::string("Chanson"), kLong}) {
      a->playback.queue = {track("t1")};
      a->playback.queue.edit()[0].title = title;
      a->playback.queue_index = 0;
      frame(std::nullopt, false);
      frame(std::nullopt, false);
      std::optional<Painted> shown;
      for (const auto& t : painted(ctx))
        if (t.rect.min.y > bar_rect().min.y && t.text.rfind(title.substr(0, 2), 0) == 0) shown = t;
      ASSERT_TRUE(shown) << w << " " << title;
      const auto s = ctx.widget_rect(shuffle);
      ASSERT_TRUE(s);
      EXPECT_LT(shown->rect.max.x, s->min.x) << w << " " << title;
      if (title == "Chanson") EXPECT_EQ(shown->text, title) << w;
      else EXPECT_TRUE(shown->text.rfind("Là où l", 0) == 0) << w << " " << shown->text;  // its first words
    }
  }
}

namespace {

// The sleep timer and alarm popover's body drawn alone at the window's top left.
class SleepPopoverView : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::sleep::body(root, *a, a->appearance.palette);
    };
    frames();
  }
  static ui::Id slp(const char* id) { return ui::Id::of("root").with("slp").with(id); }
};

TEST_F(SleepPopoverView, PresetsTheCancelRowAndTheAlarmsEdits) {
  EXPECT_FALSE(rect_of(slp("sleep-cancel")));  // nothing to cancel
  for (const auto& [label, minutes] : {std::pair{"30 min", 30u}, std::pair{"1 h", 60u}}) {
    ASSERT_TRUE(click(slp(label))) << label;
    EXPECT_EQ(a->sleep.minutes, minutes) << label;
    EXPECT_TRUE(a->sleep.active()) << label;
    frames();
    EXPECT_TRUE(rect_of(slp("sleep-cancel"))) << label;
  }
  ASSERT_TRUE(click(slp("sleep-cancel")));
  EXPECT_FALSE(a->sleep.active());
  EXPECT_EQ(toast(), "Minuterie annulée");
  frames();
  EXPECT_FALSE(rect_of(slp("sleep-cancel")));

  // The alarm: switched on, Sunday added to the weekdays; each edit is stored and saved.
  ASSERT_TRUE(click(ui::Id::of("root").with("switch").with("alarm")));
  EXPECT_TRUE(a->prefs.alarm.enabled);
  ASSERT_TRUE(click(ui::Id::of("root").with("day").with(std::uint64_t{0})));
  std::vector<std::uint8_t> days = a->prefs.alarm.days;
  std::sort(days.begin(), days.end());
  EXPECT_EQ(days, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(session::Prefs::load().alarm, a->prefs.alarm);
}

TEST_F(SleepPopoverView, TheTimersChoicesAreSavedAtOnce) {
  const session::Prefs before = a->prefs;
  ASSERT_TRUE(click(ui::Id::of("root").with("opt").with("Fondu progressif jusqu'au silence")));
  ASSERT_TRUE(click(ui::Id::of("root").with("opt").with("Ignorer les podcasts")));
  ASSERT_TRUE(click(ui::Id::of("root").with("select").with("sleep-count")));
  frames();
  ASSERT_TRUE(click_text("10 titres"));
  const session::Prefs stored = session::Prefs::load();
  EXPECT_EQ(stored.sleep_fade, !before.sleep_fade);
  EXPECT_EQ(stored.sleep_skip_podcasts, !before.sleep_skip_podcasts);
  EXPECT_EQ(stored.sleep_count, 10u);
  EXPECT_FALSE(a->sleep.active());  // a choice alone starts nothing
}

}  // namespace
