// A site stylesheet with many custom properties, from its text to the themes the client keeps:
// read (parse), adopted by the App (themes.json written, palette rebuilt) and read back from
// themes.json as at the next start. Each stage runs with 30,000 and 300,000 properties; its
// time per property ("time_per_property", in seconds) stays flat where it grows linearly, and
// the fitted complexity is printed after each stage.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support.hpp"
#include "theme/site.hpp"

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

BENCHMARK(BM_Parse)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Adopt)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadCache)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
