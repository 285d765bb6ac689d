// A site stylesheet with many custom properties, from its text to the themes the client keeps:
// read (parse), adopted by the App (themes.json written, palette rebuilt) and read back from
// themes.json as at the next start. Each stage runs with 30,000 and 300,000 properties; its
// time per property ("time_per_property", in seconds) stays flat where it grows linearly, and
// the fitted complexity is printed after each stage. At 300,000 the sheet is past what one
// reading keeps (themes.json's bound), so that stage reads it all and keeps the first 4 MiB.
// Then the sheets that once expanded without bound, at full size.
// Last, SettingsPage/themes:N/offset:O/step:S: the whole settings page over N site themes, none
// of them listed (so that every one is a tile), headless at 1400×900, fonts installed, O points
// down and S more every frame (CPU time per frame; "arrival_frame_ms" is the frame after the list
// replaces the built-in one, "slowest_frame_ms" the slowest frame timed: only the tiles in view
// are drawn, and the labels are measured a share at a time, so 58,435 themes cost what 14 do).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support.hpp"
#include "theme/site.hpp"
#include "ui/fonts.hpp"
#include "ui/gui.hpp"
#include "ui/settings.hpp"

namespace {

// The base theme holds n properties, one in ten a reference to another; a second theme
// redefines one in a hundred.
std::string sheet(std::size_t n) {
  std::string css = "[data-theme=\"dark\"] { --bg: #101010; --primary: #1db954;";
  char buf[96];
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 10 == 9)
      std::snprintf(buf, sizeof buf, " --v%zu: var(--v%zu);", i, i - 1);
    else
      std::snprintf(buf, sizeof buf, " --v%zu: #%06zx;", i, i & 0xFFFFFF);
    css += buf;
  }
  css += " }\n[data-theme=\"ocean\"] {";
  for (std::size_t i = 0; i < n; i += 100) {
    std::snprintf(buf, sizeof buf, " --v%zu: #0a1520;", i);
    css += buf;
  }
  return css + " }\n";
}

const char* kMenu = R"(<button class="theme-option" data-theme="ocean"><span>Océan</span></button>)";

void per_property(benchmark::State& state) {
  state.SetComplexityN(state.range(0));
  state.counters["time_per_property"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Parse(benchmark::State& state) {
  const std::string css = sheet(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(theme::site::parse(css, kMenu));
  per_property(state);
}

void BM_Adopt(benchmark::State& state) {
  const auto themes = theme::site::parse(sheet(static_cast<std::size_t>(state.range(0))), kMenu);
  auto app = bench::make_app();
  for (auto _ : state) app->adopt_site_themes(themes);
  per_property(state);
}

void BM_ReadCache(benchmark::State& state) {
  bench::quiet_environment();
  theme::site::save_cache(theme::site::parse(sheet(static_cast<std::size_t>(state.range(0))), kMenu));
  for (auto _ : state) benchmark::DoNotOptimize(theme::site::load_cache());
  per_property(state);
}

std::string repeated(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 0: var() references nested to grow exponentially (11 KB; 541 MB once expanded); 1: a dark
// base of 3,000 properties merged into 3,000 small themes (136 KB); 2: one selector list of
// 2,000 themes sharing 2,000 properties.
std::string expanding(std::int64_t which) {
  std::string css;
  char buf[96];
  if (which == 0) {
    css = "[data-theme=\"dark\"] { --z: " + std::string(1000, 'z') + "; --y: " + repeated("var(--z)", 100) +
          "; --x: " + repeated("var(--y)", 9) + ";";
    for (int i = 0; i < 600; ++i) {
      std::snprintf(buf, sizeof buf, " --p%d: var(--x);", i);
      css += buf;
    }
    return css + " }";
  }
  if (which == 1) {
    css = "[data-theme=\"dark\"] {";
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(buf, sizeof buf, " --d%d: #%06d;", i, 100000 + i);
      css += buf;
    }
    css += " }\n";
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(buf, sizeof buf, "[data-theme=\"t%d\"] { --d%d: #ffffff; }\n", i, i);
      css += buf;
    }
    return css;
  }
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(buf, sizeof buf, "%s[data-theme=\"s%d\"]", i ? ", " : "", i);
    css += buf;
  }
  css += " {";
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(buf, sizeof buf, " --c%d: #%06d;", i, 100000 + i);
    css += buf;
  }
  return css + " }";
}

// Read and encoded as themes.json: "sheet_bytes" and "cache_bytes" show what is kept held to a
// small multiple of the sheet.
void BM_ExpandingSheet(benchmark::State& state) {
  const std::string css = expanding(state.range(0));
  std::size_t cached = 0;
  for (auto _ : state) cached = theme::site::encode_cache(theme::site::parse(css, "")).size();
  state.counters["sheet_bytes"] = static_cast<double>(css.size());
  state.counters["cache_bytes"] = static_cast<double>(cached);
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Names as a site gives them, short and long.
std::vector<theme::site::ThemeDef> many_themes(std::size_t n) {
  static const char* kNames[] = {"Rose", "Nuit d'été", "Océan profond", "Forêt", "Aurore boréale sur la baie"};
  std::vector<theme::site::ThemeDef> out;
  out.reserve(n);
  char bg[16], primary[16];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(bg, sizeof bg, "#%06zx", (i * 2654435761u) & 0x3f3f3f);
    std::snprintf(primary, sizeof primary, "#%06zx", (i * 40503u) & 0xffffff);
    out.push_back({"t" + std::to_string(i), std::string(kNames[i % 5]) + " " + std::to_string(i),
                   {{"--bg", bg}, {"--primary", primary}}, false, false});
  }
  return out;
}

void SettingsPage(benchmark::State& state) {
  auto app = bench::make_signed_in_app();
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  auto offset = static_cast<float>(state.range(1));
  auto frame = [&] {
    ui::Ui root = ctx.screen_ui();
    root.scroll_area(root.max_rect(), "page", [&](ui::Ui& area) { ui::settings::show(area, *app); }, true, false, offset);
    ctx.end_frame();
    ctx.begin_frame();
    offset += static_cast<float>(state.range(2));
  };
  // The page first shows the built-in themes, as before the site's list has come.
  for (int i = 0; i < 5; ++i) frame();
  app->appearance.site_themes = many_themes(static_cast<std::size_t>(state.range(0)));
  const double t0 = thread_cpu_ms();
  frame();
  state.counters["arrival_frame_ms"] = thread_cpu_ms() - t0;
  for (int i = 0; i < 4; ++i) frame();
  double slowest = 0;
  for (auto _ : state) {
    const double t = thread_cpu_ms();
    frame();
    slowest = std::max(slowest, thread_cpu_ms() - t);
  }
  state.counters["slowest_frame_ms"] = slowest;
}

BENCHMARK(BM_Parse)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Adopt)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadCache)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ExpandingSheet)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(SettingsPage)
    ->ArgNames({"themes", "offset", "step"})
    ->Args({14, 0, 0})
    ->Args({58435, 0, 0})
    ->Args({58435, 150000, 37})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
