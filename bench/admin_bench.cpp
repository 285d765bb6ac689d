// The admin console's long lists on the UI thread, headless, fonts installed, atlas warm (CPU
// time per frame of a 1100 × 800 view):
// - AdminUsers/users:N/scroll:S: the users tab over N accounts, S points down its cards;
// - AdminLog/entries:N: the action log of N entries in its own scroll area;
// - AdminSearch/users:N: the users tab over N accounts while the search field's query changes
//   every frame (a keystroke a frame), the filter run again each time.
// Only what is in view is laid out, so 10,000 cost a frame what 100 do.
#include <benchmark/benchmark.h>

#include <string>

#include "app/app.hpp"
#include "support.hpp"
#include "ui/fonts.hpp"
#include "ui/admin.hpp"

namespace {

api::Json users(int n) {
  api::Json out = api::Json::array();
  for (int i = 0; i < n; ++i)
    out.push_back({{"id", "u" + std::to_string(i)},
                   {"username", "utilisateur" + std::to_string(i)},
                   {"email", "personne" + std::to_string(i) + "@exemple.fr"},
                   {"confirmed", i % 5 != 0},
                   {"isAdmin", i % 97 == 0},
                   {"createdAt", "2026-03-12T10:00:00Z"}});
  return out;
}

api::Json log_entries(int n) {
  api::Json out = api::Json::array();
  for (int i = 0; i < n; ++i)
    out.push_back({{"ts", 1767225600000 + static_cast<std::int64_t>(i) * 60000},
                   {"user", "utilisateur" + std::to_string(i % 50)},
                   {"method", "POST"},
                   {"path", "/api/admin/users/u" + std::to_string(i) + "/ban"},
                   {"status", i % 9 ? 200 : 403}});
  return out;
}

template <class Draw>
void frames(benchmark::State& state, float scroll, Draw draw) {
  auto ctx = ui::Context::headless({1100, 800}, 1);
  ui::install_fonts(ctx);
  auto app = bench::make_app();
  auto frame = [&] {
    ui::Ui root = ctx.screen_ui();
    // The tab as its scroll area lays it out: moved up by the offset, clipped to the window.
    ui::Ui page = root.child(ui::Rect({0, -scroll}, {1100, 1e7f}), "page");
    page.painter_mut() = root.painter().with_clip_rect(ui::Rect({0, 0}, {1100, 800}));
    draw(page, *app);
    ctx.end_frame();
    ctx.begin_frame();
  };
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : state) frame();
}

void AdminUsers(benchmark::State& state) {
  const api::Json list = users(static_cast<int>(state.range(0)));
  const api::Json console = api::Json::object();
  frames(state, static_cast<float>(state.range(1)),
         [&](ui::Ui& page, app::App& app) { ui::admin::users_tab(page, app, list, console); });
}
BENCHMARK(AdminUsers)
    ->ArgNames({"users", "scroll"})
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Args({10000, 400000})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void AdminSearch(benchmark::State& state) {
  const api::Json list = users(static_cast<int>(state.range(0)));
  const api::Json console = api::Json::object();
  // Typing "personne1" and taking the last letter back: matches a ninth of the accounts, then
  // every one of them.
  const char* queries[] = {"personne1", "personne"};
  int frame = 0;
  frames(state, 0, [&](ui::Ui& page, app::App& app) {
    app.admin.admin_search = queries[frame++ % 2];
    ui::admin::users_tab(page, app, list, console);
  });
}
BENCHMARK(AdminSearch)->ArgName("users")->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void AdminLog(benchmark::State& state) {
  const api::Json list = log_entries(static_cast<int>(state.range(0)));
  frames(state, 0, [&](ui::Ui& page, app::App& app) { ui::admin::logs_tab(page, app, list); });
}
BENCHMARK(AdminLog)->ArgName("entries")->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
