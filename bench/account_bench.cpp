// The account's heavier steps: a long legal page turned into text (done once per opening, on
// the UI thread when its reply arrives) and the avatar pipeline of a large photo (on its job:
// decode, centred square, Lanczos3 to 256 × 256, JPEG).
#include <benchmark/benchmark.h>

#include <string>

#include "account.hpp"
#include "imaging.hpp"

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

void BM_AvatarPipeline(benchmark::State& state) {
  imaging::Image photo;
  photo.width = 4000;
  photo.height = 3000;
  photo.rgba.resize(static_cast<std::size_t>(photo.width) * photo.height * 4);
  for (std::size_t i = 0; i < photo.rgba.size(); ++i) photo.rgba[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const std::string jpeg = imaging::encode_jpeg(photo, 90);
  for (auto _ : state) {
    auto img = imaging::decode(jpeg);
    auto out = imaging::encode_jpeg(imaging::resize(imaging::centre_square(*img), 256, 256, imaging::Filter::Lanczos3), 85);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AvatarPipeline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
