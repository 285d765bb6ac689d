// One frame of the DJ console at 1920×1080 in a headless toolkit context (layout, widgets and
// the painter's draw lists; no GL), with two decks playing five-minute analysed tracks whose
// waveforms scroll by one frame's worth of audio each frame, both FX units and the mixer; the
// same with both decks filled as a set shows them (title, artist, key, eight hot cues, a loop)
// over a browser of N liked tracks (ConsoleFilled/rows:N); the two decks' overview and jog
// disc alone; and the browser over 100 or 10,000 tracks (BrowserRows/rows:N/sort:S).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "app/app.hpp"
#include "dj/console/mod.hpp"
#include "dj/console/view.hpp"
#include "support.hpp"
#include "ui/fonts.hpp"

namespace {

std::unique_ptr<dj::Dj> playing_decks() {
  dj::Services s;
  auto d = std::make_unique<dj::Dj>(std::move(s));
  d->open = true;
  for (int deck = 0; deck < 2; ++deck) {
    const double seconds = 300;
    auto pcm = std::make_shared<dj::engine::Pcm>();
    pcm->left.assign(static_cast<std::size_t>(seconds * 48000), 0.f);
    pcm->right = pcm->left;
    dj::analysis::Analysis a;
    a.bpm = 124 + deck;
    const auto frames = static_cast<std::size_t>(seconds * 150);
    for (auto* band : {&a.wave.low, &a.wave.mid, &a.wave.high, &a.wave.peak}) band->resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = i / 150.0;
      a.wave.low[i] = static_cast<std::uint8_t>(200 * std::exp(-8 * std::fmod(t, 60 / a.bpm)) + 30);
      a.wave.mid[i] = static_cast<std::uint8_t>(90 + 60 * std::sin(t * 3.1));
      a.wave.high[i] = static_cast<std::uint8_t>(60 + 50 * std::sin(t * 17.3));
      a.wave.peak[i] = a.wave.low[i];
    }
    d->decks[deck].track = models::Track{};
    d->decks[deck].track->id = "bench-" + std::to_string(deck);
    auto wave = std::make_shared<dj::analysis::Waveform>(a.wave);
    d->apply(dj::msg::Loaded{deck, d->decks[deck].load_gen, a, pcm, wave});
    d->decks[deck].hot_cues[0] = dj::HotCue{30, "#ff4d6d"};
    d->decks[deck].playing = true;
  }
  return d;
}

// `n` liked tracks of titles in a shuffled order, a third of them analysed in `d`'s store.
std::vector<models::Track> liked_tracks(dj::Dj& d, int n) {
  std::vector<models::Track> list;
  list.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    models::Track& t = list.emplace_back();
    t.id = "t" + std::to_string(i);
    t.title = "Titre numéro " + std::to_string((i * 7919) % 10000);
    t.artist = "Artiste " + std::to_string(i % 300);
    t.durationMs = 180000 + i;
    if (i % 3 == 0) {
      dj::Meta& m = d.meta.edit()[t.id];
      m.v = 6;
      m.bpm = 120.0 + i % 20;
      m.key = i % 24;
    }
  }
  return list;
}

// One frame of the console with both decks playing 1/60 s further on; `fill` completes what the
// frame is drawn with.
template <class Fill>
void playing_frame(ui::Context& ctx, dj::Dj& d, double& t, Fill fill) {
  t += 1.0 / 60;
  {
    std::lock_guard<std::mutex> g(d.mixer->mu);
    for (int deck = 0; deck < 2; ++deck) d.mixer->mixer.players[deck].position = t * 48000;
  }
  d.tick();
  ui::Ui root = ctx.screen_ui();
  dj::view::Ctx c = dj::view::make_ctx(root.max_rect(), ui::Color::hex(0x1db954));
  fill(c);
  dj::view::frame(root, d, c);
  ctx.end_frame();
  ctx.begin_frame();
}

void ConsoleFrame(benchmark::State& state) {
  auto ctx = ui::Context::headless({1920, 1080}, 1);
  ui::install_fonts(ctx);
  auto d = playing_decks();
  double t = 20;
  auto one = [&] { playing_frame(ctx, *d, t, [](dj::view::Ctx&) {}); };
  for (int i = 0; i < 5; ++i) one();  // warm the glyph atlas and the layout cache
  for (auto _ : state) one();
}
BENCHMARK(ConsoleFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// What a set shows: both decks with their track's names, key, hot cues and a loop, the browser
// below over `rows` liked tracks, a third of them analysed.
void ConsoleFilled(benchmark::State& state) {
  auto ctx = ui::Context::headless({1920, 1080}, 1);
  ui::install_fonts(ctx);
  auto app = bench::make_app();
  auto d = playing_decks();
  for (int deck = 0; deck < 2; ++deck) {
    auto& k = d->decks[deck];
    k.track->title = deck ? "Nuits blanches sur le périphérique (version longue)" : "Lumière d’août";
    k.track->artist = deck ? "Les Filles du Quai" : "Orchestre de la Gare du Nord";
    k.track->album = "Face A";
    if (k.analysis) k.analysis->key = 9 + deck;
    for (int c = 0; c < 8; ++c) k.hot_cues[c] = dj::HotCue{20.0 + 30 * c, "#ff4d6d"};
    k.loop_in = 60;
    k.loop_out = 62;
    k.loop_on = true;
  }
  d->browser.source = "liked";
  std::vector<models::Track> list = liked_tracks(*d, static_cast<int>(state.range(0)));
  app->library.liked = std::move(list);
  double t = 20;
  auto one = [&] { playing_frame(ctx, *d, t, [&](dj::view::Ctx& c) { c.tracks = dj::view::browser_rows(*d, *app); }); };
  for (int i = 0; i < 5; ++i) one();
  for (auto _ : state) one();
}
BENCHMARK(ConsoleFilled)->ArgName("rows")->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Both decks' overview and disc at their 1400 × 900 sizes, the positions moving each frame.
void DeckOverviewAndJog(benchmark::State& state) {
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  auto d = playing_decks();
  for (int deck = 0; deck < 2; ++deck) {
    for (int k = 0; k < 8; ++k) d->decks[deck].hot_cues[k] = dj::HotCue{20.0 + 30 * k, "#ff4d6d"};
    d->decks[deck].loop_in = 60;
    d->decks[deck].loop_out = 62;
    d->decks[deck].loop_on = true;
  }
  dj::view::Ctx c = dj::view::make_ctx(ui::Rect({0, 0}, {1400, 900}), ui::Color::hex(0x1db954));
  double t = 20;
  auto one = [&] {
    t += 1.0 / 60;
    for (int deck = 0; deck < 2; ++deck) d->decks[deck].position = t;
    ui::Ui root = ctx.screen_ui();
    for (int deck = 0; deck < 2; ++deck) {
      const float x = 8 + deck * 900.0f;
      dj::view::overview(root, *d, deck, ui::Rect({x + 7, 300}, {x + 480, 336}), c.colours[deck]);
      dj::view::jog_disc(root, *d, c, deck, ui::Rect({x + 70, 341}, {x + 340, 520}), c.colours[deck]);
      dj::view::beat_squares(root.painter(), d->decks[deck], x + 205, 528, c.colours[deck]);
    }
    ctx.end_frame();
    ctx.begin_frame();
  };
  for (int i = 0; i < 5; ++i) one();
  for (auto _ : state) one();
}
BENCHMARK(DeckOverviewAndJog)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The bottom band with `rows` liked tracks in the selected source, sorted by title (1) or
// unsorted (255), and the console's displayed rows asked for each frame as the console does.
void BrowserRows(benchmark::State& state) {
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  auto app = bench::make_app();
  auto d = std::make_unique<dj::Dj>(dj::Services{});
  d->browser.source = "liked";
  d->open = true;
  std::vector<models::Track> list = liked_tracks(*d, static_cast<int>(state.range(0)));
  d->browser.sort_col = static_cast<std::uint8_t>(state.range(1));
  app->library.liked = std::move(list);
  auto one = [&] {
    ui::Ui root = ctx.screen_ui();
    dj::view::Ctx c = dj::view::make_ctx(root.max_rect(), ui::Color::hex(0x1db954));
    c.tracks = dj::view::browser_rows(*d, *app);
    dj::view::bottom_view(root, *d, c, ui::Rect({8, 620}, {1392, 892}));
    ctx.end_frame();
    ctx.begin_frame();
  };
  for (int i = 0; i < 5; ++i) one();
  for (auto _ : state) one();
}
BENCHMARK(BrowserRows)
    ->ArgNames({"rows", "sort"})
    ->Args({100, 255})
    ->Args({10000, 255})
    ->Args({100, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();


}  // namespace

BENCHMARK_MAIN();
