// The account's heavier steps: a long legal page turned into text (done once per opening, on
// the UI thread when its reply arrives) and the avatar pipeline of a large photo (on its job:
// decode, centred square, Lanczos3 to 256 × 256, JPEG).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "service/account.hpp"
#include "base/imaging.hpp"
#include "base/platform.hpp"
#include "app/profile.hpp"

namespace {

std::string long_page() {
  std::string html = "<html><head><style>p{}</style></head><body><nav><a>Accueil</a></nav><main>";
  for (int i = 0; i < 400; ++i)
    html += "<h2>Article " + std::to_string(i) +
            "</h2><p>Les données personnelles sont traitées conformément au règlement&nbsp;; vous pouvez "
            "exercer vos droits d&rsquo;accès et d&rsquo;effacement à tout moment.</p><ul><li>Premier point</li>"
            "<li>Second point</li></ul>";
  return html + "</main><footer>©</footer></body></html>";
}

void BM_LegalText(benchmark::State& state) {
  const std::string html = long_page();
  for (auto _ : state) benchmark::DoNotOptimize(account::html_to_text(html));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_LegalText)->Unit(benchmark::kMillisecond);

// The avatar job's work after the dialog, on a 4000 × 3000 photo read from a file: read, size
// check, decode, centred square, Lanczos3 to 256 × 256, JPEG, data URL.
void BM_AvatarPipeline(benchmark::State& state) {
  imaging::Image photo;
  photo.width = 4000;
  photo.height = 3000;
  photo.rgba.resize(static_cast<std::size_t>(photo.width) * photo.height * 4);
  // Gradients with a fine grain: a camera picture's size as a JPEG (a few MB, under 10 MiB).
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      std::uint8_t* p = &photo.rgba[(static_cast<std::size_t>(y) * photo.width + x) * 4];
      const int grain = static_cast<int>((x * 7 + y * 13) % 17);
      p[0] = static_cast<std::uint8_t>(x * 255 / photo.width / 2 + grain);
      p[1] = static_cast<std::uint8_t>(y * 255 / photo.height / 2 + grain);
      p[2] = static_cast<std::uint8_t>(((x + y) / 40) % 128 + grain);
      p[3] = 255;
    }
  char path[] = "/tmp/om-avatar-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return state.SkipWithError("no temporary file");
  ::close(fd);
  if (!platform::write_atomic(path, imaging::encode_jpeg(photo, 90))) return state.SkipWithError("cannot write");
  for (auto _ : state) {
    auto body = app::avatar_upload_body(path);
    if (!body) state.SkipWithError(body.error().c_str());
    benchmark::DoNotOptimize(body);
  }
  ::unlink(path);
}
BENCHMARK(BM_AvatarPipeline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
