// The live channels against the loopback WebSocket server:
// - SendWhileIdle: a text queued after the channel sat idle, until the server has it
//   (counter "latency_ms");
// - IdleCpu: the CPU the whole process spends over two idle seconds with both channels open,
//   no frame drawn (counter "cpu_percent" of one core);
// - Burst1000: 1,000 device messages sent at once, applied by ticks with a headless frame
//   drawn after each; the longest tick-and-frame (counter "max_frame_ms");
// - DeviceListFlood100k: 100,000 device lists sent at once, taken by ticks with a frame drawn
//   after each until the newest is shown; the longest tick-and-frame and the most arrivals
//   ever waiting for the UI thread (counters "max_frame_ms", "peak_waiting").
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app.hpp"
#include "live/devices.hpp"
#include "support/test_env.hpp"
#include "support/ws_server.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::WsServer;

double process_cpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// A signed-in app with both channels open on `ws`, in a private home.
struct Live {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  ui::Context ctx = ui::Context::headless({1400, 900}, 1);
  std::unique_ptr<app::App> app;

  // One tick and one frame of the whole window; its time in milliseconds.
  double timed_frame(const ui::TextureHandle& coin) {
    const auto t0 = Clock::now();
    app->tick();
    ui::frame(ctx, *app, coin);
    ctx.end_frame();
    ctx.begin_frame();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }

  explicit Live(WsServer& ws) {
    for (const char* d : {"home", "config", "data", "run", "cache"}) std::filesystem::create_directories(dir / d);
    env.set("HOME", dir / "home");
    env.set("XDG_CONFIG_HOME", dir / "config");
    env.set("XDG_DATA_HOME", dir / "data");
    env.set("XDG_CACHE_HOME", dir / "cache");
    env.set("XDG_RUNTIME_DIR", dir / "run");
    env.set("ONMIRA_ORIGIN", ws.origin());
    ui::install_fonts(ctx);
    app::Services s;
    s.toolkit = ui::toolkit_of(ctx);
    app = app::App::create(std::move(s), std::nullopt, channel::make<std::string>().second);
    app->api->set_token("tok");
    app->open_channels();
    const auto end = Clock::now() + 10s;
    while (!(app->remote.devices.connected && app->remote.together.connected) && Clock::now() < end) {
      app->tick();
      std::this_thread::sleep_for(5ms);
    }
    if (!app->remote.devices.connected) std::abort();
  }
};

void SendWhileIdle(benchmark::State& state) {
  WsServer ws;
  Live live(ws);
  double total_ms = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(500ms);  // long enough for any wait of the thread to settle
    const std::size_t before = ws.received("devices").size();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    live.app->remote.devices.send({{"type", "rename"}, {"name", "Salon " + std::to_string(n)}});
    while (ws.received("devices").size() == before) std::this_thread::sleep_for(200us);
    total_ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ++n;
  }
  state.counters["latency_ms"] = total_ms / n;
}
BENCHMARK(SendWhileIdle)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void IdleCpu(benchmark::State& state) {
  WsServer ws;
  Live live(ws);
  double percent = 0;
  for (auto _ : state) {
    const double c0 = process_cpu();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(2s);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    percent = 100 * (process_cpu() - c0) / wall;
  }
  state.counters["cpu_percent"] = percent;
}
BENCHMARK(IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Burst1000(benchmark::State& state) {
  WsServer ws;
  Live live(ws);
  ui::TextureHandle coin;
  double worst = 0;
  ws.send("devices", R"({"type":"registered","deviceId":"me","devices":[{"deviceId":"tv","name":"Salon","kind":"tv"}]})");
  for (auto end = Clock::now() + 10s; live.app->remote.devices.devices.empty() && Clock::now() < end;) {
    live.app->tick();
    std::this_thread::sleep_for(5ms);
  }
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i)
      ws.send("devices", R"({"type":"device-state","deviceId":"tv","currentTime":)" + std::to_string(i) +
                             R"(,"isPlaying":true,"volume":0.5})");
    ws.send("devices", R"({"type":"device-renamed","deviceId":"tv","name":"fin"})");
    const auto end = Clock::now() + 10s;
    for (bool done = false; !done && Clock::now() < end;) {
      worst = std::max(worst, live.timed_frame(coin));
      done = !live.app->remote.devices.devices.empty() && live.app->remote.devices.devices[0].name == "fin";
      std::this_thread::sleep_for(1ms);
    }
  }
  state.counters["max_frame_ms"] = worst;
  if (live.app->remote.devices.devices.empty() || live.app->remote.devices.devices[0].name != "fin")
    state.SkipWithError("the burst was not applied");
}
BENCHMARK(Burst1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void DeviceListFlood100k(benchmark::State& state) {
  WsServer ws;
  Live live(ws);
  ui::TextureHandle coin;
  auto q = live.app->remote.devices.out->state();
  double worst = 0;
  std::size_t peak = 0;
  const std::string devices = R"({"deviceId":"tv","name":"Salon","kind":"tv"},{"deviceId":"pc","name":"Bureau","kind":"browser"})";
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i)
      ws.send("devices", R"({"type":"device-list","devices":[)" + devices + R"(,{"deviceId":"n)" + std::to_string(i) + R"("}]})");
    const auto end = Clock::now() + 120s;
    for (bool done = false; !done && Clock::now() < end;) {
      worst = std::max(worst, live.timed_frame(coin));
      {
        std::lock_guard<std::mutex> g(q->mu);
        peak = std::max(peak, q->arrivals.size());
      }
      done = live.app->remote.devices.devices.size() == 3 && live.app->remote.devices.devices[2].id == "n99999";
      std::this_thread::sleep_for(1ms);
    }
  }
  state.counters["max_frame_ms"] = worst;
  state.counters["peak_waiting"] = static_cast<double>(peak);
  if (live.app->remote.devices.devices.size() != 3 || live.app->remote.devices.devices[2].id != "n99999")
    state.SkipWithError("the newest list was not applied");
}
BENCHMARK(DeviceListFlood100k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
