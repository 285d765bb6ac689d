// Loader throughput: one thread decoding and scaling covers as the loader threads do.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <string>

#include "glass/scene.hpp"
#include "imaging.hpp"

namespace {

std::string cover_jpeg() {
  imaging::Image img{640, 640, {}};
  img.rgba.reserve(640 * 640 * 4);
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 640; ++x)
      img.rgba.insert(img.rgba.end(), {static_cast<std::uint8_t>(x * 7 ^ y), static_cast<std::uint8_t>(y / 3),
                                       static_cast<std::uint8_t>((x + y) / 5), 255});
  std::string out;
  stbi_write_jpg_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                         &out, 640, 640, 4, img.rgba.data(), 90);
  return out;
}

void BM_CoverTo120(benchmark::State& st) {
  const std::string jpg = cover_jpeg();
  for (auto _ : st) {
    auto img = imaging::decode(jpg);
    benchmark::DoNotOptimize(imaging::resize(*img, 120, 120, imaging::Filter::Triangle));
  }
  st.counters["covers/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoverTo120)->Unit(benchmark::kMillisecond);

void BM_CoverDecodeOnly(benchmark::State& st) {
  const std::string jpg = cover_jpeg();
  for (auto _ : st) benchmark::DoNotOptimize(imaging::decode(jpg));
}
BENCHMARK(BM_CoverDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_GlassScene(benchmark::State& st) {
  const auto img = imaging::decode(cover_jpeg());
  for (auto _ : st) benchmark::DoNotOptimize(glass::scene_from_cover(*img));
}
BENCHMARK(BM_GlassScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
