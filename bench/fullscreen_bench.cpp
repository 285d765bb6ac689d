// The full-screen player's cost on the UI thread at 1920 × 1080, headless, fonts installed,
// atlas warm: a playing track with 60 timed lines (syllable timings, a French translation on
// every line) moving through the song, and the visualiser fed with a chord (CPU time per
// frame; the lines are laid out once, in the warm-up); and the frames a second it asks for
// (FullscreenRepaint, below).
#include <benchmark/benchmark.h>

#include <cmath>
#include <chrono>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "support.hpp"
#include "ui/fonts.hpp"
#include "ui/fullscreen.hpp"

namespace {

// A player whose clock the benchmark moves, with a tap holding a chord.
class Player final : public app::Playback {
 public:
  audio::Snapshot snap;
  audio::viz::Tap viz;
  audio::Snapshot snapshot() override { return snap; }
  bool paused() override { return !snap.playing; }
  void set_paused(bool p) override { snap.playing = !p; }
  void set_volume(float) override {}
  void configure(const app::EngineSettings&) override {}
  void set_speed(float) override {}
  void set_bass(std::uint32_t) override {}
  void set_eq(bool, const std::array<float, 5>&, bool) override {}
  void load(const std::string&, std::optional<std::string>, bool, double, double) override {}
  void seek(double s) override { snap.position = s; }
  void stop() override {}
  void set_crossfade(float) override {}
  void request_crossfade() override {}
  bool chain_ready() override { return false; }
  bool take_ended() override { return false; }
  audio::viz::Tap* tap() override { return &viz; }
};

models::Lyrics song_lyrics() {
  const char* words[] = {"Sous", "le", "ciel", "de", "Paris", "s'envole", "une", "chanson", "東京", "の", "夜", "🎶"};
  models::Lyrics l;
  for (int i = 0; i < 60; ++i) {
    models::LyricLine line;
    line.time = 4 + i * 3.5;
    line.end = line.time + 3.3;
    for (int k = 0; k < 9; ++k) {
      models::LyricWord w;
      const std::string t = words[(i + k) % 12];
      const double s = line.time + k * 0.35;
      w.parts = {{t.substr(0, t.size() / 2), s, s + 0.17}, {t.substr(t.size() / 2), s + 0.17, s + 0.35}};
      w.space_after = true;
      line.text += (k ? " " : "") + t;
      line.words.push_back(w);
    }
    l.synced.push_back(line);
  }
  return l;
}

// The app playing a track with those lyrics, the visualiser fed with a chord, and the
// full-screen player drawn in a headless 1920 × 1080 context.
struct Scene {
  std::unique_ptr<app::App> app = bench::make_app();
  std::shared_ptr<Player> player = std::make_shared<Player>();
  ui::Context ctx = ui::Context::headless({1920, 1080}, 1);
  void frame() {
    ui::fullscreen::show(ctx, *app);
    ctx.end_frame();
    ctx.begin_frame();
  }
  Scene() {
    ui::install_fonts(ctx);
    app->engine = player;
    models::Track t;
    t.id = "dQw4w9WgXcQ";
    t.title = "Sous le ciel de Paris — version orchestrale intégrale (東京ライブ 🎶)";
    t.artist = "Zoé Lefèvre & l'Orchestre de chambre de Montréal";
    t.durationMs = 230000;
    app->playback.queue = {t};
    app->playback.queue_index = 0;
    app->lyrics.cache[t.id] = app::Loadable<models::Lyrics>::ready(song_lyrics());
    app->prefs.lyrics_translation = true;
    app->lyrics.tools.translation_state = app::lyrics::ToolState::Ready;
    for (const auto& line : app->lyrics.cache[t.id].value()->synced)
      app->lyrics.tools.translations[app::lyrics::line_key(line.text)] = "Sous le ciel de Paris s'envole une chanson";
    app->prefs.fs_viz = true;
    app->prefs.fs_screen = false;
    app->chrome.fullscreen = true;
    player->snap.status = audio::Status::playing();
    player->snap.playing = true;
    player->snap.duration = 230;
    player->snap.position = 30;
    for (int i = 0; i < 4096; ++i) {
      const double x = i / 48000.0;
      player->viz.samples.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * x) + 0.2 * std::sin(2 * M_PI * 1760 * x)));
    }
  }
};

void FullscreenLyricsAndSpectrum(benchmark::State& state) {
  Scene scene;
  auto& player = scene.player;
  auto frame = [&] {
    scene.frame();
    player->snap.position += 1.0 / 60;
    if (player->snap.position > 220) player->snap.position = 30;
  };
  for (int i = 0; i < 120; ++i) frame();  // warm the atlas and the layouts
  for (auto _ : state) frame();
}
BENCHMARK(FullscreenLyricsAndSpectrum)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The frames a second the full-screen player asks for while music plays, as a window that
// draws when asked (at most 60 a second) would draw them: FullscreenRepaint/shows:0 the cover
// alone (a track without lyrics, visualiser off), 1 the lyrics being sung, 2 the visualiser.
// The song's clock moves by each frame's wait, over 20 s of it ("frames_per_s").
void FullscreenRepaint(benchmark::State& state) {
  Scene scene;
  auto& app = scene.app;
  auto& player = scene.player;
  auto& ctx = scene.ctx;
  const int shows = static_cast<int>(state.range(0));
  app->prefs.fs_viz = shows == 2;
  if (shows == 0) app->lyrics.cache[app->playback.queue[0].id] = app::Loadable<models::Lyrics>::ready({});
  // The glides and fades of the opening run on the wall clock: let them end.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2); std::chrono::steady_clock::now() < until;) {
    scene.frame();
    (void)ctx.take_repaint_request();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  double frames = 0, song_s = 0;
  for (auto _ : state) {
    frames = song_s = 0;
    player->snap.position = 40;
    while (song_s < 20) {
      scene.frame();
      ++frames;
      const double wait = std::max(1.0 / 60, ctx.take_repaint_request().value_or(1.0));
      player->snap.position += wait;
      song_s += wait;
    }
  }
  state.counters["frames_per_s"] = frames / song_s;
}
BENCHMARK(FullscreenRepaint)->ArgName("shows")->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
