// The full-screen player and the now-playing panel drawn headless over a served App: the
// lyric beats with their timing and merge rules, the active lines, the column's spring, the
// visualiser's bands from a known sine and their fall in silence, when the column goes solo,
// the overlay's show and hide timing, seeking from the progress bar, Escape, and the panel's
// actions and how its lyric list follows the sung line.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <limits>
#include <thread>

#include "base/platform.hpp"
#include "support/view_test.hpp"
#include "ui/fullscreen.hpp"
#include "ui/kit/icons.hpp"
#include "ui/side.hpp"

using namespace testing_support;
namespace fs = ui::fullscreen;

namespace {

struct L {
  std::string text;
  double start, end;
};

models::Lyrics timed(const std::vector<L>& lines) {
  models::Lyrics l;
  for (const auto& x : lines) {
    models::LyricLine line;
    line.text = x.text;
    line.time = x.start;
    line.end = x.end;
    l.synced.push_back(line);
  }
  return l;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FullscreenBeats, TimingAndMergeRules) {
  struct Case {
    const char* name;
    std::vector<L> lines;
    double duration;
    std::vector<L> beats;  // empty text: a pause
  } cases[] = {
      {"no intro before 3 s", {{"a", 2.9, 5}}, 0, {{"a", 2.9, 5}}},
      {"intro pause from 3 s", {{"a", 3, 5}}, 0, {{"", 0, 3}, {"a", 3, 5}}},
      {"short gap folds into the line before", {{"a", 0, 2}, {"", 2, 4.4}, {"b", 4.4, 6}}, 0, {{"a", 0, 4.4}, {"b", 4.4, 6}}},
      {"long gap is a pause", {{"a", 0, 2}, {" ", 2, 4.5}, {"b", 4.5, 6}}, 0, {{"a", 0, 2}, {"", 2, 4.5}, {"b", 4.5, 6}}},
      {"open end lasts to the duration", {{"  Mon cœur  ", 1, kInf}}, 200, {{"Mon cœur", 1, 200}}},
      {"open end without duration lasts 5 s", {{"a", 1, kInf}}, 0, {{"a", 1, 6}}},
      {"duration before the start", {{"a", 10, kInf}}, 5, {{"", 0, 10}, {"a", 10, 15}}},
      {"empty lines alone leave nothing", {{"", 0, 1}, {"", 1, 2}}, 0, {}},
  };
  for (const auto& c : cases) {
    const models::Lyrics l = timed(c.lines);
    const auto got = fs::beats(l, c.duration);
    ASSERT_EQ(got.size(), c.beats.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.beats[i].text) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].start, c.beats[i].start) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].end, c.beats[i].end) << c.name << " #" << i;
    }
  }
}

TEST(FullscreenBeats, ActiveLines) {
  const models::Lyrics duet = timed({{"a", 0, 10}, {"b", 1, 10}, {"c", 2, 10}, {"d", 3, 10}, {"e", 4, 10}, {"f", 20, 22}});
  const auto b = fs::beats(duet, 0);
  const fs::Active intro = fs::active(fs::beats(timed({{"a", 3, 5}}), 0), 0.5);
  EXPECT_TRUE(intro.started);  // the intro pause is sounding
  EXPECT_EQ(intro.beats, (std::vector<std::size_t>{0}));
  const fs::Active none = fs::active(fs::beats(timed({{"a", 1, 5}}), 0), 0.5);
  EXPECT_FALSE(none.started);
  EXPECT_TRUE(none.beats.empty());
  const fs::Active four = fs::active(b, 5);
  EXPECT_EQ(four.beats, (std::vector<std::size_t>{1, 2, 3, 4}));  // the newest four, ascending
  EXPECT_EQ(four.first, 1u);
  EXPECT_EQ(four.last, 4u);
  EXPECT_EQ(fs::active(b, 15).beats, (std::vector<std::size_t>{4}));  // nothing sounds: the last started
  // Two lines read 0.1 s apart are sung together: both lit once the second starts (after the
  // intro pause, beat 0).
  const models::Lyrics close = models::Lyrics::from_json(api::Json::parse(
      R"({"synced":[{"time":10,"text":"un"},{"time":10.1,"text":"deux"},{"time":13,"text":"trois"}]})")).value();
  EXPECT_EQ(fs::active(fs::beats(close, 0), 10.5).beats, (std::vector<std::size_t>{1, 2}));
}

TEST(FullscreenColumn, SpringGlidesWithoutOvershootAndSettles) {
  float off = 0, vel = 0;
  bool settled = false;
  int frames = 0;
  for (; frames < 300 && !settled; ++frames) {
    const fs::Spring s = fs::spring(off, vel, 100, 1.0 / 60);
    EXPECT_LE(s.offset, 100.2f);
    off = s.offset;
    vel = s.velocity;
    settled = s.settled;
  }
  EXPECT_TRUE(settled);
  EXPECT_EQ(off, 100);
  EXPECT_GT(frames, 20);  // a glide, not a jump
  // A long pause between frames counts as 0.1 s.
  EXPECT_EQ(fs::spring(0, 0, 100, 5).offset, fs::spring(0, 0, 100, 0.1).offset);
}

TEST(FullscreenSpectrum, BarCount) {
  struct {
    float w, ppp;
    std::size_t n;
  } cases[] = {{1000, 1, 45}, {538, 1, 24}, {100, 1, 24}, {2101, 1, 96}, {5000, 1, 96}, {1000, 2, 91}};
  for (const auto& c : cases) EXPECT_EQ(fs::bar_count(c.w, c.ppp), c.n) << c.w << " at " << c.ppp;
}

TEST(FullscreenSpectrum, SineLightsItsBandAndSilenceFalls) {
  const std::size_t n = 45;
  std::vector<float> sine(4096);
  for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * i / 48000.0));
  std::vector<float> spectrum, bars;
  for (int f = 0; f < 40; ++f) fs::analyse(sine, 48000, spectrum, bars, n);
  ASSERT_EQ(spectrum.size(), 2048u);
  ASSERT_EQ(bars.size(), n);
  // The band holding 1 kHz: 50 × (16000 / 50)^(i / n) ≤ 1000 < the next edge.
  const auto band = static_cast<std::size_t>(std::floor(n * std::log(1000.0 / 50) / std::log(16000.0 / 50)));
  const auto peak = static_cast<std::size_t>(std::max_element(bars.begin(), bars.end()) - bars.begin());
  EXPECT_EQ(peak, band);
  EXPECT_GT(bars[band], 0.4f);  // a band of about eleven bins, five of them lit
  EXPECT_LT(bars[0], 0.2f);
  EXPECT_LT(bars[n - 1], 0.2f);
  // Silence: every bar falls, no faster than 0.9 a frame, down to nothing.
  const std::vector<float> before = bars;
  fs::analyse({}, 48000, spectrum, bars, n);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_LE(bars[i], before[i]);
    EXPECT_GE(bars[i], 0.9f * before[i] - 1e-6f);
  }
  for (int f = 0; f < 200; ++f) fs::analyse({}, 48000, spectrum, bars, n);
  EXPECT_LE(*std::max_element(bars.begin(), bars.end()), 0.01f);
  // Another width restarts the bars from zeros.
  fs::analyse(sine, 48000, spectrum, bars, 30);
  EXPECT_EQ(bars.size(), 30u);
}

models::Track song(std::string id = "aaaaaaaaaaa") {
  models::Track t;
  t.id = std::move(id);
  t.title = "Je ne regrette rien — version intégrale remasterisée";
  t.artist = "Édith Piaf";
  t.artistId = "ar1";
  t.albumId = "al1";
  t.durationMs = 200000;
  return t;
}

// The toolkit's animations run on the wall clock: frames for that long.
void wait_frames(ViewTest& t, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    t.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  t.frames(1);
}

class Fullscreen : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) { fs::show(c, *a); };
    a->playback.queue = {song()};
    a->playback.queue_index = 0;
    a->lyrics.cache[song().id] = app::Loadable<models::Lyrics>::ready(timed({{"Non, rien de rien", 1, 5}, {"Non, je ne regrette rien", 5, 9}}));
    a->prefs.fs_screen = false;
    a->chrome.fullscreen = true;
    engine->snap.status = audio::Status::playing();
    engine->snap.duration = 200;
    engine->snap.position = 6;
  }
  void playing(bool on) { engine->snap.playing = on; }
  void wait(double s) { wait_frames(*this, s); }
  bool toggles_shown() { return rect_of(ui::Id::of("fs-toggle").with(std::uint64_t{3})).has_value(); }
  // Frames until nothing moves any more (three frames in a row that ask for no other); false
  // when it never settles. Glides and fades run on the wall clock, so a slow machine is
  // still mid-way after a fixed number of frames.
  bool settle() {
    int still = 0;
    for (const auto end = std::chrono::steady_clock::now() + testing_support::kWaitLimit;
         still < 3 && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      frames(1);
      still = ctx.take_repaint_request() ? 0 : still + 1;
    }
    return still == 3;
  }
};

TEST_F(Fullscreen, SoloFollowsTheLyricsEntry) {
  struct Case {
    const char* name;
    std::optional<app::Loadable<models::Lyrics>> entry;
    bool radio;
    bool solo;
  } cases[] = {
      {"missing", std::nullopt, false, false},
      {"loading", app::Loadable<models::Lyrics>::loading(), false, false},
      {"failed", app::Loadable<models::Lyrics>::failed("x"), false, true},
      {"ready and empty", app::Loadable<models::Lyrics>::ready({}), false, true},
      {"plain", app::Loadable<models::Lyrics>::ready(models::Lyrics{{}, {"la"}, false, false, false, 0}), false, false},
      {"radio", app::Loadable<models::Lyrics>::failed("x"), true, false},
  };
  for (const auto& c : cases) {
    a->lyrics.cache.clear();
    models::Track t = song(c.radio ? "radio:fip" : "bbbbbbbbbbb");
    if (c.entry) a->lyrics.cache[t.id] = *c.entry;
    EXPECT_EQ(fs::solo(*a, t), c.solo) << c.name;
  }
  EXPECT_TRUE(fs::solo(*a, std::nullopt));
}

TEST_F(Fullscreen, OverlayShowsWhilePausedAndFadesWhenPlaying) {
  playing(false);
  frames(2);
  EXPECT_TRUE(toggles_shown());
  const ui::Rect like = *rect_of(ui::Id::of("fs-like"));
  playing(true);
  hover({1390, 890});  // away from the art
  wait(0.08);
  EXPECT_TRUE(toggles_shown());  // still fading
  wait(0.3);
  EXPECT_FALSE(toggles_shown());
  // The pointer on the cover brings it back.
  hover(like.center());
  wait(0.3);
  EXPECT_TRUE(toggles_shown());
}

TEST_F(Fullscreen, ProgressSeeksOnlyWithADuration) {
  playing(false);
  frames(2);
  const ui::Rect bar = *rect_of(ui::Id::of("fs-seek"));
  click({bar.min.x + bar.width() / 4, bar.center().y});
  ASSERT_EQ(engine->seeks.size(), 1u);
  EXPECT_NEAR(engine->seeks[0], 50, 1.5);
  // A live radio: nothing to seek to.
  models::Track radio = song("radio:fip");
  radio.durationMs.reset();
  a->playback.queue = {radio};
  engine->snap.duration = 0;
  frames(2);
  click({bar.min.x + bar.width() / 4, bar.center().y});
  EXPECT_EQ(engine->seeks.size(), 1u);
  EXPECT_FALSE(a->playback.pending_seek);
}

TEST_F(Fullscreen, PausedAndSettledAsksForNoRepaint) {
  // Each case starts with something moving (the column gliding to the next line, the bars up,
  // the overlay fading in); once that settles, neither the view nor the tick asks for a frame.
  struct Case {
    const char* name;
    bool viz, swap, compact;
  } cases[] = {{"lyrics", false, false, false},
               {"visualiser", true, false, false},
               {"swapped", true, true, false},
               {"compact", false, false, true}};
  playing(false);
  for (const Case& c : cases) {
    a->prefs.fs_viz = c.viz;
    a->prefs.fs_swap = c.swap;
    a->prefs.fs_compact = c.compact;
    engine->snap.position = 2;
    frames(2);
    for (float& b : a->chrome.viz_bars) b = 0.8f;
    engine->snap.position = 6;
    frames(1);
    EXPECT_TRUE(ctx.take_repaint_request()) << c.name;
    ASSERT_TRUE(settle()) << c.name << ": never stops repainting";
    window.repaints.clear();
    for (int i = 0; i < 10; ++i) {
      a->tick();
      frames(1);
      EXPECT_FALSE(ctx.take_repaint_request()) << c.name;
    }
    EXPECT_TRUE(window.repaints.empty()) << c.name;
  }
}

TEST_F(Fullscreen, PlayingAsksForFramesAtThePaceOfWhatMoves) {
  playing(true);
  a->prefs.fs_viz = false;
  // The first request that is not for the next frame at once, once glides and fades settle.
  auto settled_pace = [&]() -> std::optional<double> {
    const auto end = std::chrono::steady_clock::now() + testing_support::kWaitLimit;
    for (;;) {
      frames(1);
      const auto p = ctx.take_repaint_request();
      if (!p || *p > 0.02 || std::chrono::steady_clock::now() > end) return p;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  // After the last line only the progress bar moves: its own pace, far from every frame.
  engine->snap.position = 9.5;
  const auto bar = settled_pace();
  ASSERT_TRUE(bar);
  EXPECT_GT(*bar, 0.1);
  EXPECT_LE(*bar, 1.0);
  // The side panel's lyrics hidden under it do not count: the tick keeps the player bar's pace
  // (200 s over 930 pixels).
  a->chrome.side_lyrics_animating = true;
  window.repaints.clear();
  a->tick();
  EXPECT_EQ(window.earliest(), std::chrono::milliseconds(215));
  // A line being sung is lit at the lyrics' rate.
  engine->snap.position = 6;
  const auto sung = settled_pace();
  ASSERT_TRUE(sung);
  EXPECT_NEAR(*sung, 0.033, 0.01);
}

// The volume sits on the transport's row where the art column has room for it, else under it,
// inside the window; it never goes missing.
class SmallFullscreen : public Fullscreen {
 public:
  SmallFullscreen() { screen = {820, 540}; }
};

TEST_F(Fullscreen, VolumeBesideTheTransport) {
  playing(false);
  frames(2);
  const auto play = rect_of(ui::Id::of("fs-play")), volume = rect_of(ui::Id::of("fs-volume"));
  ASSERT_TRUE(play && volume);
  EXPECT_NEAR(volume->center().y, play->center().y, 1);
  EXPECT_GT(volume->min.x, play->max.x);
}

TEST_F(SmallFullscreen, VolumeUnderTheTransport) {
  playing(false);
  frames(2);
  const auto play = rect_of(ui::Id::of("fs-play")), volume = rect_of(ui::Id::of("fs-volume"));
  ASSERT_TRUE(play && volume);
  EXPECT_GT(volume->min.y, play->center().y);
  EXPECT_LE(volume->max.y, 540);
}

// The toggle row's entries with and without lyrics, and the system's full screen entered from
// it, left with the player and entered again with it, then turned off.
TEST_F(Fullscreen, TheToggleRowAndTheSystemsFullScreen) {
  playing(false);  // the overlay shows while paused
  ASSERT_TRUE(settle());
  auto toggle = [](std::uint64_t action) { return ui::Id::of("fs-toggle").with(action); };
  auto row = [&] {
    std::vector<std::uint64_t> shown;
    for (std::uint64_t k = 0; k < 8; ++k)
      if (rect_of(toggle(k))) shown.push_back(k);
    return shown;
  };
  // What the window was last told about the system's full screen, and how often.
  auto window_full = [&] {
    std::vector<bool> sent;
    for (const auto& c : ui::pending_commands(ctx))
      if (c.kind == ui::ViewportCommand::Kind::Fullscreen) sent.push_back(c.flag);
    return sent;
  };
  // Synced lyrics: compact, swap, full screen, visualiser, translation, karaoke, the two votes.
  EXPECT_EQ(row(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(window_full().empty());
  ASSERT_TRUE(click(toggle(2)));
  EXPECT_TRUE(a->prefs.fs_screen);
  frames(1);
  EXPECT_TRUE(a->chrome.os_fullscreen);
  EXPECT_EQ(window_full(), std::vector<bool>{true});
  press(ui::Key::Escape);
  frames(1);
  EXPECT_FALSE(a->chrome.fullscreen);
  EXPECT_FALSE(a->chrome.os_fullscreen);
  EXPECT_EQ(window_full(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(a->prefs.fs_screen);  // kept for the next opening

  // No lyrics: the track alone, with only full screen and the visualiser.
  a->lyrics.cache[song().id] = app::Loadable<models::Lyrics>::failed("Pas de paroles");
  a->chrome.fullscreen = true;
  ASSERT_TRUE(settle());  // the cover has glided to the middle, and the row with it
  EXPECT_TRUE(a->chrome.os_fullscreen);
  EXPECT_EQ(window_full(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(row(), (std::vector<std::uint64_t>{2, 3}));
  // The row rides on the cover, which glides to the middle once the lyrics are gone: a click
  // aimed at where the button was drawn misses when a slow frame moved it on.
  std::optional<ui::Rect> was;
  ASSERT_TRUE(drawn_until([&] {
    const auto now = rect_of(toggle(2));
    const bool still = now && was && now->min.x == was->min.x && now->min.y == was->min.y;
    was = now;
    return still;
  }));
  ASSERT_TRUE(click(toggle(2)));
  frames(1);
  EXPECT_FALSE(a->prefs.fs_screen);
  EXPECT_FALSE(a->chrome.os_fullscreen);
  EXPECT_EQ(window_full(), (std::vector<bool>{true, false, true, false}));
  EXPECT_TRUE(a->chrome.fullscreen);
  // Saved at once: the next start opens the player in the window again.
  EXPECT_FALSE(session::Prefs::load().fs_screen);
}

// Each layout switch of the row is saved as it is clicked: the next start opens the player laid
// out the same.
TEST_F(Fullscreen, TheLayoutSwitchesSurviveARestart) {
  playing(false);
  ASSERT_TRUE(settle());
  for (const std::uint64_t k : {3, 1, 0}) {  // visualiser, swap, compact
    ASSERT_TRUE(click(ui::Id::of("fs-toggle").with(k))) << k;
    ASSERT_TRUE(settle());
  }
  const session::Prefs stored = session::Prefs::load();
  EXPECT_TRUE(stored.fs_viz);
  EXPECT_TRUE(stored.fs_swap);
  EXPECT_TRUE(stored.fs_compact);
  EXPECT_FALSE(stored.fs_screen);
}

TEST_F(Fullscreen, AFailedTrackOffersPlayNotASpinner) {
  // As the engine shows a track whose stream is no audio: failed, not paused, waiting for nothing.
  engine->snap.status = audio::Status::failed("Format audio non pris en charge");
  playing(true);
  frames(2);
  const auto play = rect_of(ui::Id::of("fs-play"));
  const auto glyph = text_drawn(ui::icon::play);
  ASSERT_TRUE(play && glyph);
  EXPECT_TRUE(play->contains(glyph->rect.center()));
  EXPECT_FALSE(text_drawn(ui::icon::pause));
}

// The overlay's buttons act on playback, the library and the window.
TEST_F(Fullscreen, ControlsActOnPlaybackAndTheLikeAndCloseButtons) {
  playing(false);  // the overlay shows while paused
  a->playback.queue = {song(), song("bbbbbbbbbbb"), song("ccccccccccc")};
  a->playback.queue_index = 0;
  a->sound.volume = 0.6f;
  frames(3);
  auto button = [](const char* name) { return ui::Id::of("fullscreen").with("css-btn").with(name); };
  // Each playing step is followed by a pause of the engine's snapshot: the overlay stays up
  // for the next click instead of fading on the wall clock.
  ASSERT_TRUE(click(ui::Id::of("fs-play")));
  EXPECT_FALSE(engine->is_paused);
  playing(false);
  ASSERT_TRUE(click(button("fs-next")));
  EXPECT_EQ(a->playback.queue_index, 1u);
  EXPECT_EQ(engine->last_id(), "bbbbbbbbbbb");
  playing(false);
  engine->snap.position = 1;  // early in the track: the previous one, not its start
  ASSERT_TRUE(click(button("fs-prev")));
  EXPECT_EQ(a->playback.queue_index, 0u);
  playing(false);
  ASSERT_TRUE(click(button("fs-shuffle")));
  EXPECT_TRUE(a->playback.shuffle);
  ASSERT_TRUE(click(button("fs-repeat")));
  EXPECT_EQ(a->playback.repeat, app::Repeat::All);
  ASSERT_TRUE(click(ui::Id::of("fs-like")));
  EXPECT_TRUE(a->library.liked_ids.count(a->current()->id));
  ASSERT_TRUE(click(button("fs-mute")));
  EXPECT_EQ(a->sound.volume, 0);
  EXPECT_EQ(engine->out_volume, 0);
  ASSERT_TRUE(click(button("fs-close")));
  EXPECT_FALSE(a->chrome.fullscreen);
  ASSERT_TRUE(all_answered());
}

TEST_F(Fullscreen, EscapeCloses) {
  frames(2);
  press(ui::Key::Escape);
  EXPECT_FALSE(a->chrome.fullscreen);
}

class NowPlaying : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::Ui side = root.child(ui::Rect({1060, 0}, {1400, bottom}), "right-column");
      panel = side.id();
      ui::side::show(side, *a);
    };
    a->chrome.right_panel = app::RightPanel::NowPlaying;
    a->playback.queue = {song()};
    a->playback.queue_index = 0;
  }
  ui::Id button(const char* id) const { return panel.with("css-btn").with(id); }
  bool shown(const char* id) const { return rect_of(button(id)).has_value(); }
  ui::Id panel;
  float bottom = 810;
};

// The panel of a small window (450 points high): a long title and artist still leave the
// actions and the sung lines in view; the cover gives up the room.
TEST_F(NowPlaying, AShortPanelKeepsTheActionsAndTheLyricsInView) {
  bottom = 450;
  a->playback.queue.edit()[0].title = "Sous le ciel de Paris — version orchestrale intégrale, enregistrée en public à l'Olympia";
  a->playback.queue.edit()[0].artist = "Zoé Lefèvre & l'Orchestre de chambre de Montréal, avec le chœur de la Radio";
  a->lyrics.cache[song().id] = app::Loadable<models::Lyrics>::ready(timed({{"Sous le ciel de Paris", 0, 5}, {"S'envole une chanson", 5, 9}}));
  engine->snap.position = 1;
  frames(6);
  const auto like = rect_of(button("rp-like")), line = rect_of(ui::Id::of("line").with(std::uint64_t{0}));
  ASSERT_TRUE(like && line);
  EXPECT_LT(like->max.y, line->min.y);
  EXPECT_LE(line->max.y, bottom - 24);
}

// The same small window after a failed lyrics load: the error's words and the retry show whole
// inside the lyrics box, without scrolling, and the retry asks again.
TEST_F(NowPlaying, AShortPanelShowsAFailedLoadAndItsRetry) {
  bottom = 450;
  a->playback.queue.edit()[0].title = "Sous le ciel de Paris — version orchestrale intégrale, enregistrée en public à l'Olympia";
  for (const char* message : {"Erreur du serveur (500)", "Serveur injoignable (Connection Failed)"}) {
    a->lyrics.cache[song().id] = app::Loadable<models::Lyrics>::failed(message);
    frames(4);
    ASSERT_TRUE(drawn_whole("Réessayer")) << message;
    const auto retry = text_rect("Réessayer"), like = rect_of(button("rp-like"));
    ASSERT_TRUE(retry && like);
    EXPECT_LE(retry->max.y, bottom - 24 - 8) << message;  // inside the box, above its margin
    EXPECT_GT(retry->min.y, like->max.y) << message;
    EXPECT_TRUE(shows("Serveur injoignable") || shows(message)) << message;
  }
  const std::size_t before = srv.count("GET", "/api/lyrics/" + song().id);
  ASSERT_TRUE(click_text("Réessayer"));
  EXPECT_TRUE(drawn_until([&] { return srv.count("GET", "/api/lyrics/" + song().id) > before; }));
}

// The same small window while the lyrics load, and once they are known to be none: the
// loading line and the note show whole inside the lyrics box.
TEST_F(NowPlaying, AShortPanelShowsTheLoadingLineAndTheNoteWhole) {
  bottom = 450;
  a->playback.queue.edit()[0].title = "Sous le ciel de Paris — version orchestrale intégrale, enregistrée en public à l'Olympia";
  const std::pair<app::Loadable<models::Lyrics>, const char*> states[] = {
      {app::Loadable<models::Lyrics>::loading(), "Chargement des paroles..."},
      {app::Loadable<models::Lyrics>::ready(models::Lyrics{}), "Aucune parole disponible"}};
  for (const auto& [state, text] : states) {
    a->lyrics.cache[song().id] = state;
    frames(4);
    EXPECT_TRUE(drawn_whole(text)) << text;
    const auto r = text_rect(text);
    ASSERT_TRUE(r) << text;
    EXPECT_LE(r->max.y, bottom - 24) << text;  // inside the box
  }
}

TEST_F(NowPlaying, ActionsAndTools) {
  std::vector<L> lines;
  for (int i = 0; i < 3; ++i) lines.push_back({"Ligne " + std::to_string(i), i * 3.0, i * 3.0 + 3});
  a->lyrics.cache[song().id] = app::Loadable<models::Lyrics>::ready(timed(lines));
  frames(2);
  for (const char* id : {"rp-like", "rp-share", "rp-album", "bad", "good", "translate"}) EXPECT_TRUE(shown(id)) << id;
  EXPECT_TRUE(shown("rp-version"));  // an id of the video host
  ASSERT_TRUE(click(button("rp-share")));
  EXPECT_EQ(toast(), "Lien copié");
  EXPECT_EQ(ui::side::share_link("a b/é"), std::string(ui::side::kWebOrigin) + "/?play=a%20b%2F%C3%A9");
  EXPECT_NE(ui::side::share_link("x").rfind(platform::service_origin(), 0), 0u);  // never the API origin

  // A local upload: only the like button, and no vote or translation tool.
  models::Track local = song("local_42");
  a->playback.queue = {local};
  a->lyrics.cache[local.id] = app::Loadable<models::Lyrics>::ready(timed(lines));
  frames(2);
  EXPECT_TRUE(shown("rp-like"));
  for (const char* id : {"rp-share", "rp-album", "bad", "good", "translate"}) EXPECT_FALSE(shown(id)) << id;
}

TEST_F(NowPlaying, ListJumpsToTheSungLineThenGlides) {
  std::vector<L> lines;
  for (int i = 0; i < 60; ++i) lines.push_back({"Ligne numéro " + std::to_string(i), i * 3.0, i * 3.0 + 3});
  a->lyrics.cache[song().id] = app::Loadable<models::Lyrics>::ready(timed(lines));
  engine->snap.status = audio::Status::playing();
  engine->snap.position = 90.5;  // line 30
  const ui::Id offset = ui::Id::of("rp-lyrics").with(song().id).with("offset");
  frames(6);
  const float first = ctx.data_get<float>(offset).value_or(0);
  EXPECT_GT(first, 300);  // the list jumped far down at once
  frames(3);
  EXPECT_EQ(ctx.data_get<float>(offset).value_or(0), first);
  engine->snap.position = 93.5;  // line 31
  wait_frames(*this, 0.12);
  const float mid = ctx.data_get<float>(offset).value_or(0);
  EXPECT_GT(mid, first);
  wait_frames(*this, 0.5);
  const float end = ctx.data_get<float>(offset).value_or(0);
  EXPECT_GT(end, mid);  // it glided over several frames
  EXPECT_NEAR(end - first, 34, 4);  // one row further
  // A click on a line seeks to its start.
  ASSERT_TRUE(click(ui::Id::of("line").with(std::uint64_t{31})));
  ASSERT_FALSE(engine->seeks.empty());
  EXPECT_DOUBLE_EQ(engine->seeks.back(), 93);
}

TEST_F(NowPlaying, NoTrackAndNoLyricsShowTheNote) {
  a->playback.queue.clear();
  a->playback.queue_index.reset();
  frames(2);
  EXPECT_FALSE(shown("rp-like"));
  EXPECT_TRUE(shown("close-panel"));
  ASSERT_TRUE(click(button("close-panel")));
  EXPECT_EQ(a->chrome.right_panel, app::RightPanel::Closed);
}

}  // namespace
