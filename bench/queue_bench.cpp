// The queue panel headless, fonts installed, with 3, 30 (more than the card shows), 500 and
// 5,000 upcoming titles (long French
// titles, CJK, emoji), the pointer over an upcoming row so that it is lit and shows its remove
// button. The CPU time of one frame:
// - QueuePanel/{n}: the floating card alone;
// - QueueWindow/{n}: the whole window with the card open over the home page.
// Rows out of view cost only their height, so 5,000 titles should cost about what 30 do.
#include <benchmark/benchmark.h>

#include <string>

#include "app/app.hpp"
#include "support.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/gui.hpp"
#include "ui/panels.hpp"
#include "ui/toolkit.hpp"

namespace {

const char* const kTitles[] = {"Les Feuilles mortes (version intégrale remasterisée en 2024)", "夜に駆ける",
                               "Ça plane pour moi 🚀", "Je ne regrette rien", "Sous le ciel de Paris"};
const char* const kArtists[] = {"Yves Montand et l'Orchestre de la Radio-Télévision française", "YOASOBI",
                                "Plastic Bertrand", "Édith Piaf", "Zaz"};

template <class Draw>
void run(benchmark::State& state, bool window, Draw draw) {
  ui::Context ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  app::Services s;
  s.toolkit = ui::toolkit_of(ctx);
  auto app = bench::make_app(std::move(s));
  models::User u;
  u.id = "u1";
  u.username = "Zoé";
  app->login.user = u;
  const auto n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < n + 1; ++i) {
    models::Track t;
    t.id = "t" + std::to_string(i);
    t.title = kTitles[i % 5];
    t.artist = kArtists[i % 5];
    t.durationMs = 60000 + static_cast<std::int64_t>(i) * 37000;
    app->playback.queue.push_back(std::move(t));
  }
  app->playback.queue_index = 0;
  app->chrome.right_panel = app::RightPanel::Queue;
  // The card's lower rows sit just above the player bar; the pointer rests on one of them.
  const ui::Vec2 pointer{1400 - 8 - 180, 900 - 98 - 80};
  auto frame = [&] {
    ctx.end_frame();
    ctx.feed_pointer(pointer, false);
    ctx.begin_frame();
    draw(ctx, *app);
    if (window) app->tick();
  };
  for (int i = 0; i < 10; ++i) frame();  // the card takes its measured height
  for (auto _ : state) frame();
  state.SetLabel(std::to_string(n) + " à suivre");
}

void QueuePanel(benchmark::State& state) {
  run(state, false, [](ui::Context& c, app::App& a) { ui::panels::queue(c, a); });
}
BENCHMARK(QueuePanel)->Arg(3)->Arg(30)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void QueueWindow(benchmark::State& state) {
  ui::TextureHandle coin;
  run(state, true, [&](ui::Context& c, app::App& a) { ui::frame(c, a, coin); });
}
BENCHMARK(QueueWindow)->Arg(3)->Arg(30)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
