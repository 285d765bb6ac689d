// The sidebar's library list with 10, 300 and 3,000 playlists, each with its own cover served
// by the loopback service: the CPU time of a whole frame once the covers have arrived and the
// private memory the process then holds (counters "frame_ms" and "private_mib").
#include <benchmark/benchmark.h>

#include <stb/stb_image_write.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "served.hpp"
#include "support/test_server.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/gui.hpp"
#include "ui/toolkit.hpp"

namespace {

std::string png(int w, int h, std::uint8_t shade) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, shade);
  std::string out;
  stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                         &out, w, h, 4, px.data(), w * 4);
  return out;
}

double cpu_seconds() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void LibraryList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool covers = state.range(1) != 0;
  bench::PrivateHome home;
  testing_support::ScopedEnv& env = home.env;
  env.set("OM_DEBUG_SHOT", "1");
  testing_support::TestServer srv;
  const std::string cover = png(600, 600, 120);
  srv.on_prefix("GET", "/c/", [&](const testing_support::Request&) {
    return testing_support::Reply::text(cover, 200, "image/png");
  });
  srv.on("PUT", "/api/settings", testing_support::Reply::json("{}"));
  env.set("ONMIRA_ORIGIN", srv.origin());
  ui::Context ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  app::Services s;
  s.toolkit = ui::toolkit_of(ctx);
  auto app = app::App::create(std::move(s), std::nullopt, channel::make<std::string>().second);
  models::User u;
  u.id = "u1";
  u.username = "Zoé";
  app->login.user = u;
  for (int i = 0; i < n; ++i) {
    models::Playlist p;
    p.id = "p" + std::to_string(i);
    p.name = "Playlist du soir numéro " + std::to_string(i) + " — écoute prolongée";
    p.trackCount = 12;
    if (covers) p.cover = srv.url("/c/" + std::to_string(i) + ".png");
    app->library.playlists.push_back(std::move(p));
  }
  ui::TextureHandle coin;
  auto draw = [&] {  // a headless context starts with its first frame open
    ui::frame(ctx, *app, coin);
    ctx.end_frame();
    ctx.begin_frame();
    app->tick();
  };
  // Let the covers in view (or all of them, when every row is drawn) arrive.
  for (int i = 0; i < 400; ++i) {
    draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  double cpu = 0;
  int frames = 0;
  for (auto _ : state) {
    const double c0 = cpu_seconds();
    draw();
    cpu += cpu_seconds() - c0;
    ++frames;
  }
  state.counters["frame_ms"] = 1000 * cpu / frames;
  state.counters["private_mib"] = bench::private_mib();
}
BENCHMARK(LibraryList)->Args({10, 1})->Args({300, 0})->Args({300, 1})->Args({3000, 1})
    ->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
