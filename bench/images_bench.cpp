// Loader throughput: one thread decoding and scaling covers as the loader threads do.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <string>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "desktop/glass/scene.hpp"
#include "desktop/images.hpp"
#include "base/imaging.hpp"
#include "ui/gui.hpp"
#include "base/platform.hpp"
#include "ui/toolkit.hpp"

namespace {

// The gradients fit a byte: y / 3 reaches 213 and (x + y) / 5 reaches 255. Red wraps instead: at x
// = 40, y = 3, 280 ^ 3 is 283, stored as 27, which gives the encoder fine detail to keep.
std::string cover_jpeg() {
  imaging::Image img{640, 640, {}};
  img.rgba.reserve(640 * 640 * 4);
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 640; ++x)
      img.rgba.insert(img.rgba.end(), {static_cast<std::uint8_t>(x * 7 ^ y), static_cast<std::uint8_t>(y / 3),
                                       static_cast<std::uint8_t>((x + y) / 5), 255});
  std::string out;
  // stb may hand over the JPEG in several pieces, so the callback appends. It captures nothing, as
  // a plain function pointer must, and reaches the string through the context argument.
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
  // kIsRate divides the iteration count by the measured time when the run is reported.
  st.counters["covers/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoverTo120)->Unit(benchmark::kMillisecond);

void BM_CoverDecodeOnly(benchmark::State& st) {
  const std::string jpg = cover_jpeg();
  for (auto _ : st) benchmark::DoNotOptimize(imaging::decode(jpg));
}
BENCHMARK(BM_CoverDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_GlassScene(benchmark::State& st) {
  // Decoded once, outside the loop, so that only the scene's construction is timed.
  const auto img = imaging::decode(cover_jpeg());
  for (auto _ : st) benchmark::DoNotOptimize(glass::scene_from_cover(*img));
}
BENCHMARK(BM_GlassScene)->Unit(benchmark::kMillisecond);

// Fifty 480 px covers arriving at once (read from the disk cache): how many frames the upload
// budget spreads them over, and the bytes uploaded per frame.
void BM_FiftyCoversArrive(benchmark::State& st) {
  const std::string dir = "/tmp/om-images-bench";
  // Set before the cache paths are asked for; the variable stays set for the rest of the process.
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  std::filesystem::create_directories(images::cache_dir());
  imaging::Image img{480, 480, std::vector<std::uint8_t>(480 * 480 * 4, 120)};
  std::string png;
  stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                         &png, 480, 480, 4, img.rgba.data(), 480 * 4);
  std::vector<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    // Each key differs though the picture is the same, so the fifty requests name fifty separate
    // files.
    keys.push_back("http://covers.invalid/" + std::to_string(i));
    platform::write_atomic(images::cache_file(keys.back()), png);
  }
  double frames = 0, max_frame_bytes = 0;
  for (auto _ : st) {
    ui::Context ctx = ui::Context::headless({1280, 800}, 1);
    images::Images im(ui::toolkit_of(ctx));
    for (const auto& k : keys) im.get(k);
    // This wait is inside the timed loop and adds half a second to the wall time; the two counters
    // carry the result.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all decoded
    std::uint64_t before = 0;
    int n = 0;
    // The target is 46,080,000 bytes, fifty full RGBA covers. The 1000-frame cap ends the loop if
    // some never arrive.
    while (im.bytes() < 50ull * 480 * 480 * 4 && n < 1000) {
      im.begin_frame();
      max_frame_bytes = std::max(max_frame_bytes, double(im.bytes() - before));
      before = im.bytes();
      ++n;
    }
    frames = n;
  }
  st.counters["frames"] = frames;
  st.counters["max_bytes_per_frame"] = max_frame_bytes;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FiftyCoversArrive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
