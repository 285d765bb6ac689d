#include <gtest/gtest.h>

#include <limits>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "base/applog.hpp"
#include "dj/engine/midi.hpp"
#include "dj/console/mod.hpp"
#include "dj/console/values.hpp"
#include "support/dj_fakes.hpp"
#include "support/test_env.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class Controls : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    clock = std::make_shared<DjClock>();
  }
  std::unique_ptr<dj::Dj> make() { return make_dj(clock, ports); }
  // A deck with a silent track of that length, analysed at a tempo with its anchor at 0.
  void load(dj::Dj& d, int deck, double seconds, double bpm) {
    auto pcm = std::make_shared<dj::engine::Pcm>();
    pcm->left.assign(static_cast<std::size_t>(seconds * 48000), 0.f);
    pcm->right = pcm->left;
    d.decks[deck].track = models::Track{.id = "t" + std::to_string(deck)};
    d.apply(dj::msg::Loaded{deck, d.decks[deck].load_gen, dj::analysis::Analysis{{}, bpm, 0, 0, 9}, pcm,
                            std::make_shared<dj::analysis::Waveform>()});
  }
  // Switches MIDI on and plugs a DDJ-FLX4 in (seen at the next tick); its port's name.
  std::string plug_flx4(dj::Dj& d) {
    d.set_learn(true);
    d.set_learn(false);
    const std::string port = "DDJ-FLX4:DDJ-FLX4 MIDI 1";
    {
      std::lock_guard<std::mutex> g(ports->mu);
      ports->inputs = {port};
      ports->outputs = {port};
    }
    d.tick();
    return port;
  }
  void at(dj::Dj& d, int deck, double t) {
    d.decks[deck].position = t;
    std::lock_guard<std::mutex> g(d.mixer->mu);
    d.mixer->mixer.players[deck].position = t * 48000;
  }

  std::shared_ptr<DjClock> clock;
  std::shared_ptr<FakePorts::Shared> ports;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vocabulary

TEST(DjNames, KindsAndDisplayForms) {
  const std::pair<const char*, const char*> kinds[] = {
      {"b.jog", "jog"},         {"browser.scroll", "jog"}, {"b.jog.touch", "btn"}, {"d.volume", "val"},
      {"d.volume.x", "btn"},    {"e.volume", "btn"},       {"xfader", "val"},      {"fx2.param", "val"},
      {"a.trim", "val"},        {"a.play", "btn"},         {".jog", "jog"},        {"a.jog", "jog"}};
  for (const auto& [name, kind] : kinds) EXPECT_STREQ(dj::ctl_kind(name), kind) << name;
  const std::pair<double, const char*> bpm[] = {{0, "-"}, {-3, "-"}, {NAN, "-"}, {127.999, "128,00"}, {95.531, "95,53"}};
  for (const auto& [v, text] : bpm) EXPECT_EQ(dj::fmt_bpm(v), text) << v;
  const std::pair<double, const char*> times[] = {
      {83.45, "1:23.4"}, {-5, "-0:05.0"}, {3725, "62:05.0"}, {-0.04, "-0:00.0"}, {INFINITY, "-:--"}, {NAN, "-:--"}};
  for (const auto& [v, text] : times) EXPECT_EQ(dj::fmt_time(v), text) << v;
}

TEST_F(Controls, NumbersCyclesAndLights) {
  auto d = make();
  load(*d, 0, 60, 120);
  // Hot-cue numbers: 0 and 1 are the first cue, 12 the eighth; malformed numbers do nothing.
  d->press("a.hot.0");
  EXPECT_TRUE(d->decks[0].hot_cues[0]);
  d->press("a.hot.12");
  EXPECT_TRUE(d->decks[0].hot_cues[7]);
  d->press("shift");
  d->press("a.hot.123456789012345");  // however long, a number past the last cue is the eighth
  d->release("shift");
  EXPECT_FALSE(d->decks[0].hot_cues[7]);
  d->press("a.hot.12");
  for (const char* bad : {"a.hot.x", "a.hot.-1", "a.hot.", "a.hot.+"}) d->press(bad);
  EXPECT_EQ(std::count_if(d->decks[0].hot_cues.begin(), d->decks[0].hot_cues.end(), [](auto& c) { return c.has_value(); }), 2);
  EXPECT_FALSE(d->lit("a.hot.1"));
  EXPECT_TRUE(d->lit("a.pad.1"));
  d->press("a.hot.+2");
  EXPECT_TRUE(d->decks[0].hot_cues[1]);

  std::vector<double> ranges;
  for (int i = 0; i < 7; ++i) {
    d->press("a.range");
    ranges.push_back(d->decks[0].pitch_range);
  }
  EXPECT_EQ(ranges, (std::vector<double>{0.1, 0.16, 0.25, 0.5, 0.04, 0.06, 0.08}));
  for (int i = 0; i < 3; ++i) d->press("xfcurve");
  EXPECT_EQ(d->prefs.xf_curve, "smooth");
  d->press("a.xfassign");
  EXPECT_EQ(d->decks[0].xf_side, 'T');
  EXPECT_FALSE(d->lit("a.xfassign"));
  d->press("a.xfassign");
  EXPECT_EQ(d->decks[0].xf_side, 'B');
  EXPECT_TRUE(d->lit("a.xfassign"));
  d->press("a.padmode.warp");
  EXPECT_TRUE(d->lit("a.padmode.hot"));
  d->press("c.pfl");  // deck c exists in 2-deck mode
  EXPECT_TRUE(d->lit("c.pfl"));
  d->press("a.kill.treble");  // a band that is none of the three kills nothing
  EXPECT_FALSE(d->lit("a.kill.low") || d->lit("a.kill.mid") || d->lit("a.kill.high"));
  d->press("a.kill.low");
  EXPECT_TRUE(d->lit("a.kill.low"));

  d->fx[0].type = 9;
  d->press("fx1.next");
  EXPECT_EQ(d->fx[0].type, 0);
  d->press("fx1.prev");
  EXPECT_EQ(d->fx[0].type, 9);
  d->fx[1].beats = 7;
  d->press("fx2.beats.up");
  EXPECT_EQ(d->fx[1].beats, 7);
  d->press("fx2.assign.c");
  EXPECT_TRUE(d->lit("fx2.assign.c"));
  EXPECT_TRUE(fs::exists(config_dir() + "/dj-prefs.json"));
  d->press("decks");
  EXPECT_EQ(d->deck_count(), 4);
  d->press("sampler.3");
  EXPECT_TRUE(d->lit("sampler.3"));
  d->press("shift");
  d->press("sampler.3");
  EXPECT_FALSE(d->lit("sampler.3"));
  d->release("shift");
  EXPECT_FALSE(d->shift);
}

TEST_F(Controls, ValuesByName) {
  auto d = make();
  dj::view::val_set(*d, "a.trim", 20);
  EXPECT_EQ(d->decks[0].trim, 12);
  dj::view::val_set(*d, "a.volume", -0.5f);
  EXPECT_EQ(d->decks[0].volume, 0);
  d->decks[0].pitch = 0.04;
  EXPECT_FLOAT_EQ(dj::view::val_get(*d, "a.pitch").value, 0.5f);
  EXPECT_TRUE(dj::view::val_get(*d, "a.pitch").pitch);
  dj::view::val_set(*d, "a.pitch", -1);
  EXPECT_DOUBLE_EQ(d->decks[0].pitch, -0.08);
  dj::view::val_set(*d, "a.kill", 0.3f);  // any other second part is the fader
  EXPECT_FLOAT_EQ(d->decks[0].volume, 0.3f);
  EXPECT_EQ(dj::view::val_get(*d, "e.trim").max, 1);
  dj::view::val_set(*d, "fx2.param", 0.25f);
  EXPECT_EQ(d->fx[1].param, 0.25f);
  EXPECT_EQ(dj::read_prefs(read_all(config_dir() + "/dj-prefs.json")).prefs.fx->at(1).param, 0.25f);
  dj::view::val_set(*d, "b.volume", 0.5f);
  EXPECT_EQ(d->decks[1].volume, 0.5);
}

// ---------------------------------------------------------------------------------------------
// Transport, cues and loops

TEST_F(Controls, CuePreviewAgainstCueMove) {
  auto d = make();
  load(*d, 0, 60, 120);
  dj::Deck& k = d->decks[0];
  k.quantize = false;
  k.cue = 5;
  at(*d, 0, 5.01);
  d->press("a.cue");
  EXPECT_TRUE(k.playing);
  EXPECT_EQ(k.gesture, dj::Gesture::CuePreview);
  d->release("a.cue");
  EXPECT_FALSE(k.playing);
  EXPECT_EQ(k.position, 5);
  at(*d, 0, 5.03);
  d->press("a.cue");
  EXPECT_FALSE(k.playing);
  EXPECT_EQ(k.cue, 5.03);
  // Play while a hot preview is held keeps the deck playing after the release.
  k.hot_cues[0] = dj::HotCue{8, "#ff4d6d"};
  d->press("a.hot.1");
  EXPECT_TRUE(k.playing);
  d->press("a.play");
  d->release("a.hot.1");
  EXPECT_TRUE(k.playing);
  d->press("a.play");
  // Empty deck.
  d->press("b.play");
  EXPECT_EQ(d->notice->first, "Charge d'abord un titre sur la platine 2");
}

TEST_F(Controls, QuantisedCuesLoopsAndJumps) {
  auto d = make();
  load(*d, 0, 120, 120);
  dj::Deck& k = d->decks[0];
  at(*d, 0, 10.26);
  d->press("a.hot.1");
  EXPECT_DOUBLE_EQ(k.hot_cues[0]->t, 10.5);
  EXPECT_EQ(k.hot_cues[0]->color, "#ff4d6d");
  // A playing quantised deck keeps its place in the beat when it jumps to a hot cue.
  k.hot_cues[1] = dj::HotCue{20.1, "#ff9f1c"};
  d->start_deck(0);
  at(*d, 0, 10.35);
  d->press("a.hot.2");
  EXPECT_NEAR(k.position, 20.35, 1e-9);
  d->stop_deck(0);

  at(*d, 0, 10.26);
  d->auto_loop(0, 4);
  EXPECT_DOUBLE_EQ(k.loop_in, 10.0);
  EXPECT_DOUBLE_EQ(k.loop_out, 12.0);
  EXPECT_TRUE(k.loop_on);
  d->auto_loop(0, 4);
  EXPECT_FALSE(k.loop_on);
  d->auto_loop(0, 0.25);  // a quarter-beat grid
  EXPECT_DOUBLE_EQ(k.loop_in, 10.25);
  d->exit_loop(0);

  const std::tuple<double, int, double> resize[] = {{3, 1, 4}, {3, -1, 4}, {32, 1, 32}, {4, -1, 2}, {1.0 / 32, -1, 1.0 / 32}};
  for (const auto& [from, step, want] : resize) {
    k.loop_beats = from;
    d->loop_resize(0, step);
    EXPECT_EQ(k.loop_beats, want) << from << " " << step;
  }
  at(*d, 0, 30);
  d->loop_in(0);
  at(*d, 0, 30.01);
  k.quantize = false;
  d->loop_out(0);
  EXPECT_FALSE(k.loop_on);

  auto e = make();
  load(*e, 1, 120, 128);
  e->decks[1].pad_mode = 2;
  at(*e, 1, 10);
  e->press("b.pad.4");
  EXPECT_NEAR(e->decks[1].position, 11.875, 1e-9);
}

// A beat jump with a loop on carries the loop along, its end with its start, and the voice
// goes on looping over the moved stretch: by the jump buttons (the loop's 4 beats) and by the
// pads in jump mode (their own beats), at 120 BPM.
TEST_F(Controls, ABeatJumpCarriesTheWholeLoop) {
  struct Case {
    const char* control;
    double by;  // seconds
  } cases[] = {{"a.jump.fwd", 2}, {"a.jump.back", -2}, {"a.pad.4", 2}, {"a.pad.7", -8}};
  auto d = make();
  load(*d, 0, 120, 120);
  dj::Deck& k = d->decks[0];
  const dj::engine::Player& p = d->mixer->mixer.players[0];
  std::vector<float> buf(2 * 4800);
  d->start_deck(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    d->press(std::string_view(c.control).starts_with("a.pad") ? "a.padmode.jump" : "a.padmode.hot");
    at(*d, 0, 40.1);
    d->auto_loop(0, 4);
    ASSERT_TRUE(k.loop_on);
    ASSERT_DOUBLE_EQ(k.loop_in, 40);
    d->press(c.control);
    EXPECT_TRUE(k.loop_on);
    EXPECT_DOUBLE_EQ(k.loop_in, 40 + c.by);
    EXPECT_DOUBLE_EQ(k.loop_out, 42 + c.by);
    EXPECT_NEAR(k.position, 40.1 + c.by, 1e-9);
    // Three seconds played: the voice wraps inside the moved loop, never past its end.
    double furthest = 0;
    for (int i = 0; i < 30; ++i) {
      std::lock_guard<std::mutex> g(d->mixer->mu);
      d->mixer->mixer.render(buf, 2);
      furthest = std::max(furthest, p.position / 48000);
      EXPECT_GE(p.position / 48000, 40 + c.by - 1e-6) << i;
    }
    EXPECT_LT(furthest, 42 + c.by);
    EXPECT_GT(furthest, 41.5 + c.by);
    d->exit_loop(0);
  }
}

TEST_F(Controls, RollReturnsWhereTheDeckWouldHaveBeen) {
  auto d = make();
  load(*d, 0, 60, 120);
  dj::Deck& k = d->decks[0];
  k.pad_mode = 1;
  d->start_deck(0);
  std::vector<float> buf(2 * 4800);
  auto render = [&] {
    std::lock_guard<std::mutex> g(d->mixer->mu);
    d->mixer->mixer.render(buf, 2);
  };
  render();
  d->tick();
  d->press("a.pad.5");  // one beat
  EXPECT_TRUE(k.roll);
  for (int i = 0; i < 10; ++i) render();  // 1 s: the loop of 0.5 s wraps
  d->release("a.pad.5");
  d->tick();
  EXPECT_FALSE(k.loop_on);
  EXPECT_NEAR(k.position, 1.1, 0.01);  // 0.1 s before the roll, then 1 s of ghost
}

TEST_F(Controls, TempoSyncKeyAndGrid) {
  auto d = make();
  load(*d, 0, 60, 175);
  load(*d, 1, 60, 90);
  EXPECT_EQ(d->master, 0);
  d->sync_tempo(1);
  EXPECT_NEAR(d->decks[1].pitch, 175.0 / 2 / 90 - 1, 1e-12);

  auto e = make();
  load(*e, 0, 60, 130);
  load(*e, 1, 60, 100);
  e->sync_tempo(1);
  EXPECT_EQ(e->decks[1].pitch_range, 0.5);
  EXPECT_NEAR(e->decks[1].pitch, 0.3, 1e-12);

  // Key sync: a deck in A minor to a master in C major stays; E minor moves by +5.
  d->decks[0].analysis->key = 0;
  d->decks[1].analysis->key = 12 + 9;
  d->decks[1].keylock = true;
  d->key_sync(1);
  EXPECT_EQ(d->decks[1].key_shift, 0);
  d->decks[1].analysis->key = 12 + 4;
  d->key_sync(1);
  EXPECT_EQ(d->decks[1].key_shift, 5);

  // Tap tempo: taps 500 ms apart give 120.00; a pause over 3 s starts again.
  for (int i = 0; i < 4; ++i) {
    d->grid_edit(0, "tap");
    clock->advance(0.5);
  }
  EXPECT_DOUBLE_EQ(d->decks[0].bpm(), 120.0);
  EXPECT_TRUE(d->decks[0].analysis->edited);
  clock->advance(4);
  d->grid_edit(0, "tap");
  EXPECT_EQ(d->decks[0].taps.size(), 1u);
  d->decks[0].analysis->bpm = 160;
  d->grid_edit(0, "x2");
  EXPECT_EQ(d->decks[0].bpm(), 160);  // 320 is refused
  EXPECT_TRUE(d->meta.at("t0").edited);

  // Key lock and shift: the pitch ratio.
  d->decks[0].key_shift = 2;
  d->decks[0].keylock = true;
  d->decks[0].pitch = 0.05;
  d->apply_rate(0);
  std::lock_guard<std::mutex> g(d->mixer->mu);
  EXPECT_NEAR(d->mixer->mixer.players[0].pitch, std::pow(2.0, 2 / 12.0), 1e-12);
  EXPECT_TRUE(d->mixer->mixer.players[0].stretch);
}

TEST_F(Controls, SyncMasterAndEject) {
  auto d = make();
  load(*d, 1, 60, 128);  // loaded first: the master
  load(*d, 0, 60, 120);
  EXPECT_EQ(d->master, 1);
  d->eject(1);
  EXPECT_EQ(d->master, 0);  // passed on to the other loaded deck
  d->eject(0);
  EXPECT_EQ(d->master, -1);
  load(*d, 0, 60, 120);
  load(*d, 1, 60, 128);
  d->master = -1;
  d->toggle_sync(0);  // deck 2 loaded, analysed but stopped becomes the master
  EXPECT_EQ(d->master, 1);
  EXPECT_TRUE(d->decks[0].sync);
  EXPECT_NEAR(d->decks[0].pitch, 128.0 / 120 - 1, 1e-12);
  d->set_pitch(0, false, 0.01);  // a manual pitch change drops sync
  EXPECT_FALSE(d->decks[0].sync);
  d->start_deck(0);
  d->press("a.eject");
  EXPECT_EQ(d->notice->first, "Arrête la platine 1 avant de l'éjecter");
  EXPECT_TRUE(d->decks[0].loaded);
  auto e = make();
  load(*e, 0, 60, 0);
  e->toggle_sync(0);
  EXPECT_EQ(e->notice->first, "Aucune autre platine analysée pour se caler");
}

// SYNC matches the tempo the master plays at, its pitch included: when pressed after the
// master's pitch moved, and again each time the master's pitch moves while synced.
TEST_F(Controls, SyncFollowsTheMastersPitchedTempo) {
  auto d = make();
  load(*d, 0, 60, 128);  // loaded first: the master
  load(*d, 1, 60, 120);
  ASSERT_EQ(d->master, 0);
  auto played = [&](int deck) { return d->decks[deck].bpm() * (1 + d->decks[deck].pitch); };
  d->set_pitch(0, false, 0.05);  // the master plays at 134.4
  d->toggle_sync(1);
  ASSERT_TRUE(d->decks[1].sync);
  EXPECT_NEAR(played(1), 134.4, 1e-9);
  EXPECT_EQ(d->decks[1].pitch_range, 0.16);  // +12 % is past the default ±8 %
  for (double pitch : {-0.03, 0.0}) {
    d->set_pitch(0, false, pitch);
    EXPECT_TRUE(d->decks[1].sync) << pitch;
    EXPECT_NEAR(played(1), 128 * (1 + pitch), 1e-9) << pitch;
    std::lock_guard<std::mutex> g(d->mixer->mu);
    EXPECT_NEAR(d->mixer->mixer.players[1].rate * 120, 128 * (1 + pitch), 1e-9) << pitch;
  }
}

TEST_F(Controls, FrameTickMetersBendAndBeatLock) {
  EXPECT_NEAR(dj::meter_level(1.0f), 48.f / 51, 1e-6);
  EXPECT_EQ(dj::meter_level(0.001f), 0.f);
  auto d = make();
  load(*d, 0, 60, 120);
  load(*d, 1, 60, 120);
  // A jog nudge of 0.1 falls under 0.002 after 25 frames and snaps to 0.
  d->start_deck(1);
  d->decks[1].bend = 0.1;
  d->decks[1].bend_from_jog = true;
  for (int i = 0; i < 24; ++i) d->tick();
  EXPECT_GT(d->decks[1].bend, 0.0019);
  d->tick();
  EXPECT_EQ(d->decks[1].bend, 0);
  // A synced deck 0.01 s behind the master is pulled by +0.009.
  d->start_deck(0);
  d->set_master(0);
  d->decks[1].sync = true;
  at(*d, 0, 10.5);
  at(*d, 1, 10.49);
  d->tick();
  EXPECT_NEAR(d->decks[1].phase_fix, 0.009, 1e-4);
  at(*d, 1, 10.497);
  d->tick();
  EXPECT_EQ(d->decks[1].phase_fix, 0);
  // The notice lives 4 s.
  d->notify("x");
  clock->advance(3.9);
  d->tick();
  EXPECT_TRUE(d->notice);
  clock->advance(0.1);
  d->tick();
  EXPECT_FALSE(d->notice);
}

TEST_F(Controls, RecordingIsNamedAfterTheLocalDateAndMinute) {
  env_.set("TZ", "UTC");
  tzset();
  fs::create_directories(home() + "/Music");
  auto d = make();
  d->press("rec");
  EXPECT_TRUE(d->lit("rec"));
  d->press("rec");
  ASSERT_TRUE(wait_until([&] {
    d->tick();
    return d->notice.has_value();
  }));
  EXPECT_EQ(d->notice->first, "Mix enregistré : " + home() + "/Music/Onmira-mix-20261225-1930.wav");
}

TEST_F(Controls, ShiftFromTheKeyboardIsNotStuck) {
  auto d = make();
  d->key_event("ShiftLeft", true);
  d->key_event("ShiftLeft", true);  // repeat
  EXPECT_TRUE(d->shift);
  d->key_event("ShiftLeft", false);
  EXPECT_FALSE(d->shift);
  d->key_event("ShiftRight", true);
  d->close();  // the release is never seen by the console
  EXPECT_FALSE(d->shift);
  d->key_event("KeyF", true);
  EXPECT_TRUE(d->decks[0].pfl);
}

// ---------------------------------------------------------------------------------------------
// MIDI

TEST(DjMidi, DecodingAndDescriptions) {
  using dj::midi::decode;
  auto on0 = decode("p", std::vector<std::uint8_t>{0x90, 11, 0});
  ASSERT_TRUE(on0);
  EXPECT_STREQ(on0->kind, "note");
  EXPECT_FALSE(*on0->on);
  auto cc2 = decode("p", std::vector<std::uint8_t>{0xB3, 7});
  EXPECT_EQ(cc2->raw, 0);
  EXPECT_EQ(cc2->ch, 3);
  auto pb = decode("p", std::vector<std::uint8_t>{0xE0, 0x00, 0x40});
  EXPECT_EQ(pb->raw, 8192);
  EXPECT_EQ(pb->num, 0);
  for (auto bytes : {std::vector<std::uint8_t>{0xC0, 1}, {0xD0, 1}, {0xF8, 0}, {0xFE, 0}, {0xF0, 1, 2, 0xF7}, {0x40, 1, 2}, {0x90}})
    EXPECT_FALSE(decode("p", bytes));
  EXPECT_EQ(dj::midi::describe("note", 0, 11), "Note 11 · canal 1");
  EXPECT_EQ(dj::midi::describe("cc", 15, 11), "CC 11 · canal 16");
  EXPECT_EQ(dj::midi::describe("pb", 0, 11), "Pitch bend · canal 1");
  EXPECT_EQ(dj::midi::describe("x", 0, 11), "Pitch bend 11 · canal 1");
  EXPECT_EQ(dj::midi::stable_name("DDJ-400:DDJ-400 MIDI 1 24:0"), "DDJ-400:DDJ-400 MIDI 1");
  EXPECT_EQ(dj::midi::stable_name("Clavier:port 1"), "Clavier:port 1");
}

TEST(DjMidi, Profiles) {
  const auto a = dj::midi::ddj400(), b = dj::midi::inpulse(), c = dj::midi::keys();
  EXPECT_EQ(a.size(), 56u);
  EXPECT_EQ(b.size(), 40u);
  EXPECT_EQ(c.size(), 34u);
  EXPECT_EQ(a.front(), dj::midi::n(0, 11, "a.play"));
  EXPECT_EQ(a.back().ctl, "browser.scroll");
  EXPECT_EQ(a.back().ticks, 8.0);
  EXPECT_EQ(a.back().ch, 6);
  EXPECT_EQ(a.back().num, 64);
  EXPECT_EQ(a[17].ctl, "a.filter");
  EXPECT_EQ(a[17].ch, 6);
  EXPECT_EQ(a[19 + 8 + 19].ch, 9);  // deck b's first pad
  for (const auto* list : {&a, &b, &c})
    for (const auto& m : *list) EXPECT_TRUE(m.dev.empty() && !m.shift && !m.invert);
  EXPECT_TRUE(dj::midi::PROFILES[2].patterns.empty());
}

TEST(DjMidi, FileFormat) {
  using dj::midi::read_saved;
  EXPECT_TRUE(read_saved(R"({"enabled": true})").saved.enabled);
  auto r = read_saved(
      R"({"maps": [{"dev": "A 20:0", "type": "cc", "ch": 0, "num": 7, "ctl": "xfader", "mode": "abs", "ticks": 720},)"
      R"( ["*", "note", 1, 3, "b.play", "btn"]], "applied": {"A 20:0": "keys"}, "enabled": true})");
  EXPECT_TRUE(r.whole);
  EXPECT_TRUE(r.flaws.empty());
  const dj::midi::Saved s = r.saved;
  ASSERT_EQ(s.maps.size(), 2u);
  EXPECT_EQ(s.maps[0].dev, "A");  // numbers of the sequencer are dropped
  EXPECT_EQ(s.maps[0].ticks, 720.0);
  EXPECT_EQ(s.maps[1].dev, "*");
  EXPECT_EQ(s.applied.at("A"), "keys");
  EXPECT_EQ(read_saved(dj::midi::saved_json(s)).saved, s);
  EXPECT_EQ(dj::midi::saved_json(dj::midi::Saved{}), "{\n  \"maps\": [],\n  \"applied\": {},\n  \"enabled\": false\n}");
  // A turn count that is not a number is written as null, which reads back as the default.
  dj::midi::Saved odd;
  odd.maps.push_back(dj::midi::cc(0, 1, "jog1", "rel64"));
  odd.maps[0].ticks = std::numeric_limits<double>::infinity();
  EXPECT_NE(dj::midi::saved_json(odd).find("\"ticks\": null"), std::string::npos);
  EXPECT_FALSE(read_saved(dj::midi::saved_json(odd)).saved.maps[0].ticks);
}

// One bad value costs that value only: every other mapping, applied profile and the switch stay.
TEST(DjMidi, FileKeepsEveryMemberThatReadsWell) {
  dj::midi::Saved good;
  good.maps = {dj::midi::n(0, 11, "a.play"), dj::midi::cc(0, 7, "xfader", "abs"), dj::midi::n(1, 11, "b.play")};
  for (auto& m : good.maps) m.dev = "DDJ-400:DDJ-400 MIDI 1";
  good.applied = {{"DDJ-400:DDJ-400 MIDI 1", "ddj400"}, {"Clavier:port 1", "keys"}};
  good.enabled = true;
  const std::string text = dj::midi::saved_json(good);
  using Flaws = std::vector<std::string>;
  struct Case {
    std::string from, to;  // one change to the good file
    std::function<void(dj::midi::Saved&)> want;
    Flaws flaws;
  } cases[] = {
      {"\"enabled\": true", "\"enabled\": \"oui\"", [](dj::midi::Saved& s) { s.enabled = false; }, {"enabled"}},
      {"\"ddj400\"", "[\"ddj400\"]", [](dj::midi::Saved& s) { s.applied.erase("DDJ-400:DDJ-400 MIDI 1"); },
       {"applied.DDJ-400:DDJ-400 MIDI 1"}},
      {"\"keys\"", "null", [](dj::midi::Saved& s) { s.applied.erase("Clavier:port 1"); }, {"applied.Clavier:port 1"}},
      {"\"applied\": {", "\"applied\": 3, \"x\": {", [](dj::midi::Saved& s) { s.applied.clear(); }, {"applied"}},
      // A key given twice outside the mappings: its last value that reads well.
      {"\"enabled\": true", "\"enabled\": false, \"enabled\": true", [](dj::midi::Saved&) {}, {}},
      {"\"enabled\": true", "\"enabled\": true, \"enabled\": 1", [](dj::midi::Saved&) {}, {"enabled"}},
      {"\"applied\": {", "\"applied\": {}, \"applied\": {", [](dj::midi::Saved&) {}, {}},
      // A mapping that breaks the format is left out alone, a key given twice inside it too.
      {"\"mode\": \"abs\"", "\"mode\": 3", [](dj::midi::Saved& s) { s.maps.erase(s.maps.begin() + 1); }, {"maps.2"}},
      {"\"ctl\": \"xfader\"", "\"ctl\": \"xfader\", \"ctl\": \"a.play\"",
       [](dj::midi::Saved& s) { s.maps.erase(s.maps.begin() + 1); }, {"maps.2"}},
      {"\"maps\": [", "\"maps\": [7, ", [](dj::midi::Saved&) {}, {"maps.1"}},
      {"\"maps\": [", "\"maps\": {}, \"x\": [", [](dj::midi::Saved& s) { s.maps.clear(); }, {"maps"}},
      // A byte-order mark, as some editors write it, is passed over.
      {"{\n  \"maps\"", "\xEF\xBB\xBF{\n  \"maps\"", [](dj::midi::Saved&) {}, {}},
  };
  for (const Case& c : cases) {
    std::string damaged = text;
    const auto at = damaged.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    damaged.replace(at, c.from.size(), c.to);
    dj::midi::Saved want = good;
    c.want(want);
    const dj::midi::SavedRead r = dj::midi::read_saved(damaged);
    EXPECT_TRUE(r.whole) << damaged;
    EXPECT_EQ(r.saved, want) << damaged;
    EXPECT_EQ(r.flaws, c.flaws) << damaged;
  }
  // Cut short: what was read before the cut stays.
  const dj::midi::SavedRead cut = dj::midi::read_saved(text.substr(0, text.size() - 5));  // inside "true"
  EXPECT_FALSE(cut.whole);
  EXPECT_EQ(cut.flaws, Flaws{"fin du fichier"});
  EXPECT_EQ(cut.saved.maps, good.maps);
  EXPECT_EQ(cut.saved.applied, good.applied);
  EXPECT_FALSE(cut.saved.enabled);
  // No record at all: nothing.
  for (const char* bad : {"", "null", "7", "[[], {}, true, 1]"}) {
    const dj::midi::SavedRead r = dj::midi::read_saved(bad);
    EXPECT_FALSE(r.whole) << bad;
    EXPECT_EQ(r.saved, dj::midi::Saved{}) << bad;
  }
}

// The runtime opens with what was kept, copies the damaged file aside, and its next save writes
// the kept mappings back.
TEST_F(TestEnv, DjMidiDamagedFileKeepsItsMappingsThroughTheNextSave) {
  applog::init(false);
  fs::create_directories(config_dir());
  const std::string path = config_dir() + "/dj-midi.json";
  const std::string bad =
      R"({"maps": [{"dev": "A"}, ["B", "cc", 0, 1, "xfader", "abs"]], "applied": {"B": 7}, "enabled": true})";
  write_all(path, bad);
  {
    dj::midi::Midi m(nullptr, nullptr, nullptr);
    ASSERT_EQ(m.maps.size(), 1u);
    EXPECT_EQ(m.maps[0].ctl, "xfader");
    EXPECT_TRUE(m.applied.empty());
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(read_all(path + ".bad"), bad);
    EXPECT_NE(read_all(applog::log_path())
                  .find("dj-midi.json en partie illisible (maps.1, applied.B), défauts pour ceux-ci, le reste est "
                        "gardé : copie gardée dans " + path + ".bad"),
              std::string::npos);
    m.apply_profile("C", "keys");  // any change saves
  }
  const dj::midi::SavedRead back = dj::midi::read_saved(read_all(path));
  EXPECT_TRUE(back.flaws.empty());
  EXPECT_TRUE(back.saved.enabled);
  EXPECT_EQ(back.saved.maps.size(), 1u + dj::midi::keys().size());
  EXPECT_EQ(back.saved.maps[0].ctl, "xfader");
}

// A file cut inside its list of mappings, or with a comma missing between two of them, keeps
// every whole mapping before the break, and names the first one lost; a NUL byte inside a
// mapping loses that one alone, each named. The runtime's next save writes them back, the
// damaged file copied aside, and its one report names every mapping lost.
TEST_F(TestEnv, DjMidiListCutOrBrokenKeepsTheMappingsBeforeTheBreak) {
  applog::init(false);
  using dj::midi::cc;
  using dj::midi::n;
  dj::midi::Saved good;
  good.maps = {n(0, 11, "a.play"), cc(0, 7, "xfader", "abs"), n(1, 11, "b.play"), n(1, 12, "b.cue")};
  for (auto& m : good.maps) m.dev = "DDJ-400:DDJ-400 MIDI 1";
  good.applied = {{"DDJ-400:DDJ-400 MIDI 1", "ddj400"}};
  good.enabled = true;
  const std::string text = dj::midi::saved_json(good);
  std::vector<std::size_t> starts;  // where each mapping opens
  for (std::size_t at = text.find("\"dev\""); at != std::string::npos; at = text.find("\"dev\"", at + 1))
    starts.push_back(text.rfind('{', at));
  ASSERT_EQ(starts.size(), 4u);
  const std::size_t end_of_2nd = text.rfind('}', starts[2]) + 1;
  std::string no_comma = text;
  no_comma.erase(no_comma.rfind(',', starts[2]), 1);
  // A raw NUL byte inside the second and the fourth mappings' port names.
  std::string nuls = text;
  for (std::size_t k : {3, 1}) nuls.insert(nuls.find("DDJ-400 MIDI", starts[k]), 1, '\0');
  using Maps = std::vector<dj::midi::MidiMap>;
  using Flaws = std::vector<std::string>;
  struct Case {
    std::string what, text;
    Maps maps;
    Flaws flaws;
    bool whole;
  } cases[] = {
      {"cut inside the first", text.substr(0, starts[0] + 20), {}, {"fin du fichier", "maps.1"}, false},
      {"cut inside the second", text.substr(0, (starts[1] + starts[2]) / 2), {good.maps[0]},
       {"fin du fichier", "maps.2"}, false},
      {"cut after the second", text.substr(0, end_of_2nd), {good.maps[0], good.maps[1]},
       {"fin du fichier", "maps.3"}, false},
      {"no comma after the second", no_comma, {good.maps[0], good.maps[1]}, {"maps.3"}, true},
      {"a NUL inside the second and the fourth", nuls, {good.maps[0], good.maps[2]}, {"maps.2", "maps.4"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const dj::midi::SavedRead r = dj::midi::read_saved(c.text);
    EXPECT_EQ(r.saved.maps, c.maps);
    EXPECT_EQ(r.flaws, c.flaws);
    EXPECT_EQ(r.whole, c.whole);
    if (c.whole) {
      EXPECT_EQ(r.saved.applied, good.applied);
      EXPECT_TRUE(r.saved.enabled);
    }
  }
  // One and a half mappings before the cut: the whole one stays through the next save.
  fs::create_directories(config_dir());
  const std::string path = config_dir() + "/dj-midi.json";
  const std::string cut = cases[1].text;
  write_all(path, cut);
  {
    dj::midi::Midi m(nullptr, nullptr, nullptr);
    ASSERT_EQ(m.maps, Maps{good.maps[0]});
    m.apply_profile("C", "keys");  // any change saves
  }
  EXPECT_EQ(read_all(path + ".bad"), cut);
  const dj::midi::SavedRead back = dj::midi::read_saved(read_all(path));
  EXPECT_TRUE(back.flaws.empty());
  ASSERT_EQ(back.saved.maps.size(), 1u + dj::midi::keys().size());
  EXPECT_EQ(back.saved.maps[0], good.maps[0]);

  write_all(path, nuls);
  {
    dj::midi::Midi m(nullptr, nullptr, nullptr);
    EXPECT_EQ(m.maps, (Maps{good.maps[0], good.maps[2]}));
    EXPECT_EQ(m.applied, good.applied);
    EXPECT_TRUE(m.enabled);
  }
  EXPECT_EQ(read_all(path + ".bad.2"), nuls);  // beside the first copy, kept
  EXPECT_NE(read_all(applog::log_path()).find("dj-midi.json en partie illisible (maps.2, maps.4), défauts pour ceux-ci"),
            std::string::npos);
}

// A mapping's flags survive the file: a jog that knows its touch, a fader turned the other way.
TEST_F(TestEnv, DjMidiMappingFlagsSurviveASaveAndARead) {
  fs::create_directories(config_dir());
  using dj::midi::cc;
  using dj::midi::n;
  std::vector<dj::midi::MidiMap> maps = {cc(0, 33, "a.jog", "rel64"), cc(0, 19, "a.volume", "abs"),
                                         n(0, 54, "a.jog.touch"), n(0, 11, "a.play")};
  maps[0].touch = true;
  maps[1].invert = true;
  maps[2].touch = maps[2].invert = true;
  maps[3].shift = true;
  {
    dj::midi::Midi m(nullptr, nullptr, nullptr);
    m.maps = maps;
    m.save();
  }
  dj::midi::Midi back(nullptr, nullptr, nullptr);
  EXPECT_EQ(back.maps, maps);
}

TEST_F(TestEnv, DjMidiWithoutASequencerSaysSo) {
  auto ports = dj::midi::alsa_ports();
  auto in = ports->list_inputs();
  ASSERT_FALSE(in);  // these machines have no sequencer
  EXPECT_TRUE(in.error().starts_with("le séquenceur MIDI ALSA ne s'ouvre pas")) << in.error();
  dj::midi::Midi m(nullptr, std::move(ports), nullptr);
  m.enabled = true;
  EXPECT_TRUE(m.poll().empty());
  ASSERT_TRUE(m.notice);
  // Our words, never the system's English.
  EXPECT_EQ(*m.notice, "MIDI indisponible : le séquenceur MIDI ALSA ne s'ouvre pas (aucun séquenceur sur cette machine)");
  m.notice.reset();
  m.last_scan.reset();
  m.poll();
  EXPECT_FALSE(m.notice);  // said once
}

TEST_F(Controls, ControllerPlaysThroughItsProfileWithLights) {
  auto d = make();
  const std::string port = plug_flx4(*d);
  EXPECT_EQ(d->notice->first, "Contrôleur « " + port + " » reconnu : profil Pioneer DDJ-400 / DDJ-FLX4 appliqué");
  EXPECT_EQ(d->midi->maps.size(), 56u);
  EXPECT_EQ(d->midi->applied.at(port), "ddj400");
  // Every LED of the profile is sent once, off.
  std::size_t leds;
  {
    std::lock_guard<std::mutex> g(ports->mu);
    leds = ports->sent[port].size();
    EXPECT_EQ(leds, 2u * (10 + 8));  // every note mapping of both decks, "shift" included
    ports->sent[port].clear();
  }
  load(*d, 0, 60, 120);
  play(*ports, port, {0x90, 84, 127});  // a.pfl
  play(*ports, port, {0x80, 84, 0});
  play(*ports, port, {0x90, 11, 127});  // a.play
  d->tick();
  EXPECT_TRUE(d->decks[0].pfl);
  EXPECT_TRUE(d->decks[0].playing);
  {
    std::lock_guard<std::mutex> g(ports->mu);
    const auto& sent = ports->sent[port];
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::vector<std::uint8_t>{0x90, 84, 127}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::vector<std::uint8_t>{0x90, 11, 127}), sent.end());
    ports->sent[port].clear();
  }
  d->tick();
  {
    std::lock_guard<std::mutex> g(ports->mu);
    EXPECT_TRUE(ports->sent[port].empty());  // nothing changed: nothing sent
  }
  // The crossfader is absolute; the jog (rel64, 720 ticks) nudges a playing deck; the browser
  // scroll moves at least one row.
  play(*ports, port, {0xB6, 31, 127});
  d->shown = std::vector<models::Track>{models::Track{.id = "x"}, models::Track{.id = "y"},
                                        models::Track{.id = "z"}};
  play(*ports, port, {0xB6, 64, 1});
  play(*ports, port, {0xB0, 33, 65});
  d->tick();
  EXPECT_EQ(d->xfader, 1.0);
  EXPECT_EQ(d->browser.sel, 0);
  EXPECT_NEAR(d->decks[0].bend, 0.6 / 720, 1e-9);
  play(*ports, port, {0xB6, 64, 127});
  d->tick();
  EXPECT_EQ(d->browser.sel, 0);
  // The scroll (rel2c, 8 ticks) from the selection it finds: the selection never leaves the
  // list, and a message that turns nothing moves no row but brings the selection into it.
  struct Scroll {
    std::int32_t from;
    std::uint8_t raw;
    std::int32_t to;
  } scrolls[] = {{0, 1, 1}, {1, 127, 0}, {2, 1, 2}, {2, 16, 2}, {-1, 0, 0}, {7, 0, 2}, {1, 0, 1}};
  for (const Scroll& s : scrolls) {
    d->browser.sel = s.from;
    play(*ports, port, {0xB6, 64, s.raw});
    d->tick();
    EXPECT_EQ(d->browser.sel, s.to) << s.from << " " << int{s.raw};
  }
  // Relative value controls: rel2c 127 and rel64 63 both step down by 1/128 of the range.
  d->midi->maps.push_back(dj::midi::cc(0, 90, "master.vol", "rel2c"));
  d->midi->maps.back().dev = "*";
  d->midi->maps.push_back(dj::midi::cc(0, 91, "master.vol", "rel64"));
  d->midi->maps.back().dev = "*";
  play(*ports, port, {0xB0, 90, 127});
  d->tick();
  EXPECT_NEAR(d->master_vol, 0.8 - 1.0 / 128, 1e-6);
  play(*ports, port, {0xB0, 91, 63});
  d->tick();
  EXPECT_NEAR(d->master_vol, 0.8 - 2.0 / 128, 1e-6);

  // Input while the DJ mode is closed is not replayed when it opens again.
  ASSERT_TRUE(d->decks[0].pfl);
  d->close();
  play(*ports, port, {0x90, 84, 127});
  d->reopen();
  d->tick();
  EXPECT_TRUE(d->decks[0].pfl);
  // The queue between two frames is bounded.
  for (int i = 0; i < 3000; ++i) play(*ports, port, {0xB6, 31, 0});
  EXPECT_EQ(d->midi->poll().size(), dj::midi::Midi::kQueue);
}

// SHIFT held on the controller: a control without a SHIFT mapping acts as without it, one with
// a SHIFT mapping acts through that one alone (and lights nothing through it), and SHIFT's own
// release is seen.
TEST_F(Controls, ControllerShiftLayer) {
  auto d = make();
  const std::string port = plug_flx4(*d);
  ASSERT_EQ(d->midi->applied.at(port), "ddj400");
  // Deck 1's loop-in button has a second function with SHIFT: the high kill.
  dj::midi::MidiMap second = dj::midi::n(0, 16, "a.kill.high");
  second.dev = port;
  second.shift = true;
  d->midi->maps.push_back(second);
  load(*d, 0, 60, 120);
  at(*d, 0, 10);
  d->tick();
  {
    std::lock_guard<std::mutex> g(ports->mu);
    ports->sent[port].clear();
  }
  const std::vector<std::uint8_t> shift_down{0x90, 63, 127}, shift_up{0x80, 63, 0};
  play(*ports, port, shift_down);
  d->tick();
  ASSERT_TRUE(d->shift);
  play(*ports, port, {0x90, 84, 127});  // headphones: no SHIFT mapping
  play(*ports, port, {0x80, 84, 0});
  play(*ports, port, {0xB0, 19, 32});   // the volume fader
  play(*ports, port, {0x90, 16, 127});  // loop in with SHIFT: the kill, not the loop
  play(*ports, port, {0x80, 16, 0});
  d->tick();
  EXPECT_TRUE(d->shift);
  EXPECT_TRUE(d->decks[0].pfl);
  EXPECT_NEAR(dj::view::val_get(*d, "a.volume").value, 32 / 127.0, 1e-6);
  EXPECT_TRUE(d->decks[0].kill_high);
  EXPECT_LT(d->decks[0].loop_in, 0);
  {
    std::lock_guard<std::mutex> g(ports->mu);
    const auto& sent = ports->sent[port];
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::vector<std::uint8_t>{0x90, 84, 127}), sent.end());
    // The loop-in LED follows the loop only, never the kill behind SHIFT.
    EXPECT_EQ(std::find(sent.begin(), sent.end(), std::vector<std::uint8_t>{0x90, 16, 127}), sent.end());
  }
  // SHIFT let go in the same frame as other messages: the messages after it are unshifted.
  play(*ports, port, {0x90, 16, 127});
  play(*ports, port, shift_up);
  play(*ports, port, {0x90, 16, 127});
  d->tick();
  EXPECT_FALSE(d->shift);
  EXPECT_FALSE(d->decks[0].kill_high);  // toggled back by the first, under SHIFT
  EXPECT_GE(d->decks[0].loop_in, 0);    // the second, without it, sets the loop's start
  // SHIFT from deck 2's side acts for the whole controller too.
  play(*ports, port, {0x91, 63, 127});
  play(*ports, port, {0x90, 16, 127});
  d->tick();
  EXPECT_TRUE(d->decks[0].kill_high);
  play(*ports, port, {0x81, 63, 0});
  d->tick();
  EXPECT_FALSE(d->shift);
}

// A controller unplugged and plugged in again: its connection goes with it and comes back at the
// next scan, with the user's mappings as they were and no second recognition.
TEST_F(Controls, ControllerUnpluggedAndPluggedBack) {
  auto d = make();
  d->set_learn(true);
  d->set_learn(false);
  const std::string port = "DDJ-400:DDJ-400 MIDI 1";
  {
    std::lock_guard<std::mutex> g(ports->mu);
    ports->inputs = {port};
  }
  d->tick();
  ASSERT_EQ(d->midi->inputs.size(), 1u);
  d->notice.reset();
  d->midi->maps.push_back(dj::midi::n(0, 90, "b.pfl"));  // learned later on the same port
  d->midi->maps.back().dev = port;
  const std::vector<dj::midi::MidiMap> maps = d->midi->maps;
  {
    std::lock_guard<std::mutex> g(ports->mu);
    ports->inputs.clear();
  }
  clock->advance(1);
  d->tick();
  EXPECT_EQ(d->midi->inputs.size(), 1u);  // scans come 2 s apart
  clock->advance(1);
  d->tick();
  EXPECT_TRUE(d->midi->inputs.empty());
  EXPECT_TRUE(d->midi->ports.empty());
  {
    std::lock_guard<std::mutex> g(ports->mu);
    ports->inputs = {port};
    ports->callbacks.clear();
  }
  clock->advance(2);
  d->tick();
  EXPECT_EQ(d->midi->inputs.size(), 1u);
  EXPECT_FALSE(d->notice);  // not recognised a second time
  EXPECT_EQ(d->midi->maps, maps);
  play(*ports, port, {0x90, 90, 127});
  d->tick();
  EXPECT_TRUE(d->decks[1].pfl);

  // Choosing a profile for the port replaces its mappings, learned ones too; mappings of any
  // port stay. An unknown profile changes nothing.
  d->midi->maps.push_back(dj::midi::n(0, 91, "a.pfl"));
  d->midi->maps.back().dev = "*";
  d->midi->apply_profile(port, "keys");
  EXPECT_EQ(d->midi->maps.size(), 1u + dj::midi::keys().size());
  EXPECT_EQ(d->midi->maps.front().dev, "*");
  EXPECT_EQ(d->midi->applied.at(port), "keys");
  const std::string file = read_all(config_dir() + "/dj-midi.json");
  d->midi->apply_profile(port, "inconnu");
  EXPECT_EQ(d->midi->applied.at(port), "keys");
  EXPECT_EQ(read_all(config_dir() + "/dj-midi.json"), file);
}

// A button learned on a control change is pressed by any value above 0 and released by 0, the
// way a pad sends them: play toggles once a press, and the cue held on a pad previews until
// the pad is let go.
TEST_F(Controls, AButtonLearnedOnAControlChangeIsPressedAboveZeroNotByItsRelease) {
  auto d = make();
  load(*d, 0, 60, 120);
  dj::Deck& k = d->decks[0];
  k.quantize = false;
  d->set_learn(true);
  {
    std::lock_guard<std::mutex> g(ports->mu);
    ports->inputs = {"Boîte:pads"};
  }
  d->tick();
  auto cc = [&](std::uint8_t num, std::uint8_t value) {
    play(*ports, "Boîte:pads", {0xB0, num, value});
    d->tick();
  };
  // Learned on the pads' presses; their releases come after, with no control picked.
  d->pick_learn_target("a.play");
  cc(9, 127);
  cc(9, 0);
  d->pick_learn_target("a.cue");
  cc(10, 127);
  cc(10, 0);
  d->set_learn(false);
  ASSERT_EQ(d->midi->maps.size(), 2u);
  for (const auto& m : d->midi->maps) {
    EXPECT_EQ(m.type, "cc");
    EXPECT_EQ(m.mode, "btn");
  }

  const std::pair<std::uint8_t, bool> presses[] = {{127, true}, {0, true}, {1, false}, {0, false}, {64, true}, {0, true}};
  for (const auto& [value, playing] : presses) {
    cc(9, value);
    EXPECT_EQ(k.playing, playing) << int(value);
  }
  cc(9, 127);
  ASSERT_FALSE(k.playing);

  k.cue = 5;
  at(*d, 0, 5.01);
  cc(10, 100);
  EXPECT_TRUE(k.playing);
  EXPECT_EQ(k.gesture, dj::Gesture::CuePreview);
  cc(10, 0);
  EXPECT_FALSE(k.playing);
  EXPECT_EQ(k.position, 5);
  EXPECT_EQ(k.cue, 5);
}

TEST_F(Controls, LearnAndPickup) {
  auto d = make();
  d->set_learn(true);
  {
    std::lock_guard<std::mutex> g(ports->mu);
    ports->inputs = {"Boîte:knobs"};
  }
  d->tick();
  EXPECT_TRUE(d->midi->maps.empty());  // nothing known: no profile
  play(*ports, "Boîte:knobs", {0x90, 5, 100});
  d->tick();
  EXPECT_EQ(d->learn_text, "Message reçu : Note 5 · canal 1. Clique d'abord une commande à l'écran.");
  d->pick_learn_target("xfader");
  play(*ports, "Boîte:knobs", {0x90, 5, 100});
  d->tick();
  EXPECT_EQ(d->learn_text, "« xfader » attend un potentiomètre ou un fader, pas un bouton.");
  EXPECT_EQ(d->learn_target, "xfader");
  play(*ports, "Boîte:knobs", {0xB0, 7, 10});
  d->tick();
  EXPECT_EQ(d->learn_text, "« xfader » relié à CC 7 · canal 1 (Boîte:knobs). Clique une autre commande ou termine.");
  d->pick_learn_target("a.jog");
  play(*ports, "Boîte:knobs", {0xB0, 20, 65});
  d->tick();
  EXPECT_EQ(d->midi->maps.back().mode, "rel64");
  EXPECT_EQ(d->midi->maps.back().ticks, 128.0);
  d->pick_learn_target("b.jog");
  play(*ports, "Boîte:knobs", {0xB0, 21, 1});
  d->tick();
  EXPECT_EQ(d->midi->maps.back().mode, "rel2c");
  d->pick_learn_target("a.play");
  d->shift = true;
  play(*ports, "Boîte:knobs", {0x90, 5, 100});
  d->tick();
  EXPECT_TRUE(d->midi->maps.back().shift);
  EXPECT_EQ(d->learn_text, "« a.play » relié à Note 5 · canal 1 avec SHIFT (Boîte:knobs). Clique une autre commande ou termine.");
  d->pick_learn_target("xfader");
  EXPECT_EQ(d->learn_text, "« xfader » : touche maintenant un potentiomètre ou un fader du contrôleur (déjà : CC 7 · canal 1).");
  d->set_learn(false);
  d->shift = false;
  EXPECT_EQ(dj::read_prefs("{}").prefs.deck_count, 2u);
  EXPECT_EQ(dj::midi::read_saved(read_all(config_dir() + "/dj-midi.json")).saved.maps.size(), 4u);

  // Pick-up: the knob at 0.2 does nothing while the screen says 0.6, then takes over.
  dj::view::val_set(*d, "xfader", 0.6f);
  d->pickup.insert("xfader");
  auto knob = [&](int raw) {
    play(*ports, "Boîte:knobs", {0xB0, 7, static_cast<std::uint8_t>(raw)});
    d->tick();
    return d->xfader;
  };
  EXPECT_FLOAT_EQ(knob(25), 0.6f);   // 0.197
  EXPECT_FLOAT_EQ(knob(64), 0.6f);   // 0.504
  EXPECT_NEAR(knob(73), 73 / 127.0, 1e-6);  // 0.575: within 0.04
  EXPECT_FALSE(d->pickup.count("xfader"));
  d->pickup.insert("xfader");
  dj::view::val_set(*d, "xfader", 0.6f);
  knob(60);
  EXPECT_NEAR(knob(90), 90 / 127.0, 1e-6);  // crossed 0.6 between two messages
}
