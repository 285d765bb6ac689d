// Volume, equaliser and stream quality.
#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "base/applog.hpp"

namespace app {

namespace {

using namespace std::chrono_literals;

// Applies the user's volume, equaliser and stream quality to the engine, when there is one, and
// mirrors them in the preferences. Volume changes stay in memory until commit_volume writes them,
// while equaliser changes arm a timer that App::tick turns into save_eq. The compressed-or-not
// decision goes through Sound::low_quality, and its result is stored as the fallback for the next
// run.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void App::set_volume(float v) {
  v = clamp01(v);
  // A command taken by the remote device ends here: local volume and preferences stay untouched.
  if (remote_command("volume", api::Json{{"volume", std::isfinite(v) ? api::Json(v) : api::Json(nullptr)}}))
    return;
  set_volume_local(v);
}

void App::set_volume_local(float v) {
  v = clamp01(v);
  sound.volume = v;
  // Setting a volume ends a mute; otherwise the next toggle would bring back the older level.
  sound.muted_volume.reset();
  if (engine) engine->set_volume(v);
  prefs.volume = v;
}

void App::commit_volume() { prefs.save(); }

void App::set_eq(bool enabled, std::vector<float> gains) {
  prefs.eq_enabled = enabled;
  prefs.eq_gains = std::move(gains);
  apply_eq();
}

void App::apply_eq() {
  if (engine) {
    const EngineSettings e = engine_settings(prefs);
    engine->set_eq(e.eq_enabled, e.eq_gains, e.normalize);
  }
  // Each change pushes the deadline back, so a dragged slider saves once. The repaint comes 50 ms
  // after it, so that a tick finds it due.
  sound.eq_save_at = now() + 600ms;
  repaint_after(650ms);
}

void App::save_eq() {
  // Disarmed first, or every later tick would save again.
  sound.eq_save_at.reset();
  prefs.save();
  api::Json gains = api::Json::array();
  for (float g : prefs.eq_gains) gains.push_back(g);
  api::Json body{{"eq", {{"enabled", prefs.eq_enabled}, {"gains", std::move(gains)}}},
                 {"normalize", prefs.normalize}};
  save_setting(std::move(body));
}

float Sound::toggle_mute() {
  if (muted_volume) {
    volume = *muted_volume;
    muted_volume.reset();
  } else {
    muted_volume = volume;
    volume = 0;
  }
  return volume;
}

bool Sound::low_quality(bool last_run) const {
  if (!quality) return measured_kbps ? *measured_kbps < 350.0 : last_run;
  // Without a measurement "auto" means uncompressed, whatever the last run used; exactly 350 also
  // does.
  if (*quality == "auto") return measured_kbps && *measured_kbps < 350.0;
  return *quality == "low";
}

bool App::low_quality() const { return sound.low_quality(prefs.low_quality); }

void App::set_quality(const std::string& value) {
  save_setting(api::Json{{"quality", value}});
  toast(value == "low" ? "Qualité compressée" : value == "high" ? "Qualité standard" : "Qualité auto");
  sound.quality = value;
  if (value == "auto") {
    // A rate still held would make measure_quality return at once.
    sound.measured_kbps.reset();
    measure_quality();
  }
  prefs.low_quality = low_quality();
  prefs.save();
}

void App::measure_quality() {
  if (sound.measured_kbps) return;
  run<std::optional<double>>(
      [clock = clock](const Handles& h) -> std::optional<double> {
        const Instant t0 = clock->now();
        auto r = h.api->download_size("/api/speedtest");
        if (!r.ok()) return std::nullopt;
        const Instant t1 = clock->now();
        double secs = t1 > t0 ? std::chrono::duration<double>(t1 - t0).count() : 0.0;
        secs = std::max(secs, 0.001);
        // Bytes to kbit/s: 500000 bytes in 2 s give 2000.
        return double(r.value()) * 8.0 / secs / 1000.0;
      },
      [](App& app, std::optional<double> kbps) {
        if (kbps) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.0f", *kbps);
          applog::info("onmira_tavrel::library", applog::fill("Débit mesuré : {} kbit/s", {buf}));
        }
        app.sound.measured_kbps = kbps;
        app.prefs.low_quality = app.low_quality();
      });
}

}  // namespace app
