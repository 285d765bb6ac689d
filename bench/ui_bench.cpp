// The toolkit's costs on the UI thread:
// - TextFrame: one frame laying out and painting 300 one-line texts and 50 wrapped paragraphs,
//   glyph atlas warm (CPU time per frame);
// - WidgetMemory50k: 50,000 widgets reading their per-widget memory in one frame;
// - InstallFonts / FcMatch: the font set-up at start, and the share its fc-match lookups take;
// - Window (needs a display): start-up to the first frame ("first_frame_ms") and the CPU a
//   window on a static page uses over 10 s of idling ("idle_cpu_percent").
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/platform.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/gui.hpp"

namespace {

const char* kParagraph =
    "Écoutez les nouveautés de la semaine, les titres que vos amis aiment et les sorties des "
    "artistes que vous suivez, réunis dans une seule liste mise à jour chaque lundi matin.";

void paint_page(ui::Ui& u, int frame) {
  ui::Color c = ui::Color::rgb(230, 230, 230);
  const ui::FontId fonts[] = {ui::FontId::proportional(14), ui::FontId::named(15, "medium"),
                              ui::FontId::named(13, "bold"), ui::FontId::named(13, "jb-mono")};
  for (int i = 0; i < 300; ++i) {
    const auto& f = fonts[i % 4];
    std::string text = "Titre numéro " + std::to_string(i) + " — Artiste " + std::to_string(i % 37);
    ui::css::put(u, f, ui::css::galley(u, text, f, c, 0, 260), c, 10 + (i % 3) * 270.0f,
                 static_cast<float>(i / 3) * 8, 20);
  }
  for (int i = 0; i < 50; ++i)
    ui::css::paragraph(u, ui::FontId::proportional(13), c, kParagraph, 3, 10, 10.0f * i, 300 + (i % 5) * 20, 18, true);
  (void)frame;
}

void TextFrame(benchmark::State& state) {
  auto ctx = ui::Context::headless({1280, 800}, 1);
  ui::install_fonts(ctx);
  for (int i = 0; i < 3; ++i) {  // warm the atlas and the layout cache
    auto u = ctx.screen_ui();
    paint_page(u, i);
    ctx.end_frame();
    ctx.begin_frame();
  }
  int frame = 0;
  for (auto _ : state) {
    auto u = ctx.screen_ui();
    paint_page(u, frame++);
    ctx.end_frame();
    ctx.begin_frame();
  }
}
BENCHMARK(TextFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One frame's lookups of the per-widget memory by 50,000 widgets that each keep a value, as the
// rows of a 50,000-element list do.
void WidgetMemory50k(benchmark::State& state) {
  auto ctx = ui::Context::headless({1280, 800}, 1);
  const ui::Id list = ui::Id::of("list");
  for (std::uint64_t i = 0; i < 50000; ++i) ctx.data<float>(list.with(i), 1.0f);
  for (auto _ : state) {
    float sum = 0;
    for (std::uint64_t i = 0; i < 50000; ++i) sum += ctx.data<float>(list.with(i));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(WidgetMemory50k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void InstallFonts(benchmark::State& state) {
  auto ctx = ui::Context::headless({400, 300}, 1);
  for (auto _ : state) ui::install_fonts(ctx);
}
BENCHMARK(InstallFonts)->Unit(benchmark::kMillisecond)->UseRealTime();

void FcMatch(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(platform::run_output({"fc-match", "-f", "%{file}|%{index}", "sans-serif:weight=80"}));
}
BENCHMARK(FcMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

double cpu_seconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

class StaticPage : public ui::WindowApp {
 public:
  std::chrono::steady_clock::time_point start, first;
  double idle_cpu = 0;
  bool measured = false;
  std::thread idler;
  explicit StaticPage(ui::Context ctx, std::chrono::steady_clock::time_point t0) : start(t0) {
    ui::install_fonts(ctx);
    // After the first frames, measure 10 s of nothing happening, then close.
    idler = std::thread([this, ctx] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      double c0 = cpu_seconds();
      std::this_thread::sleep_for(std::chrono::seconds(10));
      idle_cpu = (cpu_seconds() - c0) / 10.0 * 100.0;
      measured = true;
      ctx.request_repaint();
    });
  }
  ~StaticPage() override { idler.join(); }
  void ui(ui::Context& ctx) override {
    if (first == std::chrono::steady_clock::time_point{}) first = std::chrono::steady_clock::now();
    auto u = ctx.screen_ui();
    paint_page(u, 0);
    if (measured) ctx.send_viewport_cmd(ui::ViewportCommand::close());
  }
};

void Window(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    double first_ms = 0, idle = 0;
    auto t0 = std::chrono::steady_clock::now();
    ui::NativeOptions opt;
    opt.inner_size = {1280, 800};
    struct Out {
      double* first_ms;
      double* idle;
    } out{&first_ms, &idle};
    class Recorder : public StaticPage {
     public:
      Out o;
      Recorder(ui::Context c, std::chrono::steady_clock::time_point t, Out out) : StaticPage(c, t), o(out) {}
      void on_exit() override {
        *o.first_ms = std::chrono::duration<double, std::milli>(first - start).count();
        *o.idle = idle_cpu;
      }
    };
    auto r = ui::run_native("bench", opt, [&](ui::CreationContext& cc) {
      return std::make_unique<Recorder>(cc.ctx, t0, out);
    });
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    state.counters["first_frame_ms"] = first_ms;
    state.counters["idle_cpu_percent"] = idle;
  }
}
BENCHMARK(Window)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
