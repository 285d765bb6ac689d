// The shop page's cost on the UI thread: ShopFrame/items:N/scroll:S is one frame of the
// catalogue with N items of every kind (animated name styles and the pulsing frame among them)
// in a 1100 × 800 view scrolled S points down, warm atlas and layout cache (CPU time per
// frame); at the top of the list and scrolled into its middle, where most rows lie outside the
// clip. A catalogue of 5,000 costs a frame what one of 50 does; scrolled 2,000 points down,
// inside the themes of every size from 500 on (the same cards in view), one of 50,000 costs
// what one of 500 does.
#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "support.hpp"
#include "ui/fonts.hpp"
#include "ui/shop.hpp"

namespace {

models::Shop catalogue(int n) {
  models::Shop s;
  s.balance = 123456;
  const char* kinds[] = {"theme", "frame", "badge", "nameStyle", "banner"};
  const char* ids[][4] = {{"theme-neon", "theme-vapor", "theme-dyn", "theme-winter"},
                          {"frame-gold", "frame-bp2-pulse", "frame-rainbow", "frame-bp2-vinyl"},
                          {"badge-fire", "badge-crown", "badge-star", "badge-x"},
                          {"name-bp2-aurora", "name-anniv-gold", "name-rainbow", "name-fire"},
                          {"banner-bp2-equalizer", "banner-anniv-party", "banner-bp2-waves", "banner-galaxy"}};
  for (int i = 0; i < n; ++i) {
    models::ShopItem it;
    it.type = kinds[i % 5];
    it.id = std::string(ids[i % 5][(i / 5) % 4]);
    it.name = "Article numéro " + std::to_string(i) + " de la collection d'hiver";
    it.desc = i % 3 ? "Une description de quelques mots pour le décrire." : "";
    it.price = 100 + i;
    it.seasonal = i % 7 == 0;
    it.inSeason = i % 14 == 0;
    it.owned = i % 11 == 0;
    it.affordable = i % 2 == 0;
    s.items.push_back(std::move(it));
  }
  return s;
}

void frame(ui::Context& ctx, app::App& app, float scroll) {
  ui::Ui root = ctx.screen_ui();
  // The page as the scroll area lays it out: the content moved up by the offset, clipped to
  // the window.
  ui::Ui page = root.child(ui::Rect({0, -scroll}, {1100, 1e7f}), "page");
  page.painter_mut() = root.painter().with_clip_rect(ui::Rect({0, 0}, {1100, 800}));
  ui::shop::page(page, app);
  ctx.end_frame();
  ctx.begin_frame();
}

void ShopFrame(benchmark::State& state) {
  auto ctx = ui::Context::headless({1100, 800}, 1);
  ui::install_fonts(ctx);
  auto app = bench::make_app();
  app->shop.catalogue = catalogue(static_cast<int>(state.range(0)));
  const float scroll = static_cast<float>(state.range(1));
  for (int i = 0; i < 3; ++i) frame(ctx, *app, scroll);
  for (auto _ : state) frame(ctx, *app, scroll);
}
BENCHMARK(ShopFrame)
    ->ArgNames({"items", "scroll"})
    ->Args({50, 0})
    ->Args({500, 0})
    ->Args({5000, 0})
    ->Args({500, 20000})
    ->Args({5000, 20000})
    ->Args({500, 2000})
    ->Args({5000, 2000})
    ->Args({50000, 2000})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
