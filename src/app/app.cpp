/*
 * Builds the client, closes it down, and holds the small rules and actions that the rest of it
 * leans on. App::create loads the preferences first, because the palette, the engine and the
 * desktop links are all set from them, and starts the sign-in last, once the channels and services
 * exist. Most of those parts are optional: without a window, an engine or a toolkit the App still
 * runs, and the methods here check before using one. App::shut_down saves the state within a short
 * time limit and leaves the installer for the end. The free functions take their inputs as
 * arguments, so timing, engine limits and random codes do not depend on an App.
 */
#include "app/app.hpp"
#include "base/textutil.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <thread>

#include "base/applog.hpp"
#include "audio/engine.hpp"
#include "service/crash.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"

namespace app {

namespace {

// std::clamp would hand a NaN back unchanged, since every comparison with it is false. Here it
// becomes the lower bound, which for a volume means silence.
float clamp_f(float v, float lo, float hi) {
  if (std::isnan(v)) return lo;
  return std::clamp(v, lo, hi);
}

}  // namespace

// The preferences come from a file and may hold any value, so each number is brought into range
// before the engine sees it.
EngineSettings engine_settings(const session::Prefs& p) {
  EngineSettings s;
  s.volume = clamp_f(p.volume, 0.0f, 1.0f);
  s.eq_enabled = p.eq_enabled;
  s.normalize = p.normalize;
  for (std::size_t i = 0; i < s.eq_gains.size(); ++i) {
    // A stored list shorter than the engine's bands is filled up with flat ones, and extra entries
    // are ignored.
    float g = i < p.eq_gains.size() ? p.eq_gains[i] : 0.0f;
    // A NaN becomes 0, a flat band; clamp_f would have made it -12, the deepest cut. A stored 15
    // becomes 12.
    s.eq_gains[i] = std::isnan(g) ? 0.0f : std::clamp(g, -12.0f, 12.0f);
  }
  // A NaN plays at normal speed rather than at the lowest one.
  s.speed = std::isnan(p.music_speed) ? 1.0f : std::clamp(p.music_speed, 0.2f, 2.0f);
  s.bass = std::min<std::uint32_t>(p.bass_boost, 4);
  return s;
}

// Joins one sentence per file that stored::news reports an error for, in the order of the table,
// with a space between them. Nothing to report gives no notice at all.
std::optional<std::string> unreadable_notice() {
  struct File {
    std::string path;
    const char* name;
    const char* then;
  };
  const File files[] = {
      {session::prefs_path(), "desktop.json", "préférences par défaut pour cette session, rien n'y sera enregistré."},
      {session::desktop_session_path(), "desktop-session.dat",
       "la connexion ne sera pas retenue, rien n'y sera enregistré pendant cette session."},
      {theme::site::cache_path(), "themes.json",
       "les thèmes du site ne seront pas gardés, rien n'y sera enregistré pendant cette session."},
  };
  std::string text;
  for (const File& f : files) {
    if (auto error = stored::news(f.path))
      text += applog::fill("{}Impossible de lire {} ({}) : {}",
                           {text.empty() ? "" : " ", f.name, stored::reason(*error), f.then});
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// A stored session that cannot be used for a restore is treated like none: both lead to the
// import.
StartSession start_session(const std::optional<session::StoredSession>& stored) {
  return stored && session::usable_for_restore(*stored) ? StartSession::Restore
                                                        : StartSession::Import;
}

// Turns 24 random bytes into 48 lowercase hex digits. When the source fails there is no code at
// all, never one made from bytes that were not filled.
om::Result<std::string, std::string> random_code_from(
    const std::function<bool(unsigned char*, std::size_t)>& fill) {
  unsigned char bytes[24];
  if (!fill(bytes, sizeof bytes)) {
    applog::error(kLogTarget, "Source aléatoire du système indisponible : aucun code créé");
    return om::err(std::string(kRandomFailed));
  }
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(48);
  for (unsigned char b : bytes) {
    // High half first, so the byte 0xA7 gives "a7".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool os_random(void* out, std::size_t n) {
  auto* buf = static_cast<unsigned char*>(out);
  std::size_t got = 0;
  while (got < n) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what it already has and gives up only on another error.
    ssize_t r = ::getrandom(buf + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

om::Result<std::string, std::string> random_code() {
  return random_code_from([](unsigned char* buf, std::size_t n) { return os_random(buf, n); });
}

// Waits for whichever comes first, the next whole second or the bar's next pixel. At 12.25 s of a
// 186 s track on 930 pixels, the second changes in 750 + 20 ms and a pixel lasts 200 ms, so the
// delay is 200 ms. On an 1860 s track a pixel lasts 2000 ms, and the delay is 770 ms.
std::chrono::milliseconds seek_bar_delay(const audio::Snapshot& snap, double bar_pixels) {
  double pos = std::max(0.0, snap.position);
  // The extra 20 ms puts the repaint just after the second has changed; one that came early would
  // draw the old time again.
  double to_second = (1.0 - (pos - std::floor(pos))) * 1000.0 + 20.0;
  // Without a known duration or a drawable bar, the pixel gives no limit below the one-second
  // ceiling.
  double per_pixel = snap.duration > 0 && bar_pixels >= 1 ? snap.duration * 1000.0 / bar_pixels : 1000.0;
  double ms = std::clamp(std::min(to_second, per_pixel), 16.0, 1000.0);
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

std::optional<std::chrono::milliseconds> repaint_delay(const audio::Snapshot& snap, bool visible,
                                                       bool minimized, bool lyrics_animating) {
  using std::chrono::milliseconds;
  if (!snap.playing && !snap.buffering) return std::nullopt;
  // A stream that failed keeps its playing flag until the user acts, but nothing moves.
  if (snap.status.kind == audio::Status::Kind::Error) return std::nullopt;
  // Tested before the lyrics, so a hidden or minimized window falls to one repaint a second even
  // while they animate.
  if (!visible || minimized) return milliseconds(1000);
  if (lyrics_animating) return kLyricsFrame;
  // The player bar's seek bar.
  return seek_bar_delay(snap, 930);
}

App::~App() = default;

std::unique_ptr<App> App::create(Services services, std::optional<std::string> first_link,
                                 channel::Receiver<std::string> links_rx) {
  std::unique_ptr<App> app(new App());
  App& a = *app;
  a.clock = services.clock ? std::move(services.clock) : om::system_clock();
  a.window = services.window;
  // An empty function stands in for a missing one, so it can be called without a check.
  a.repaint = services.repaint ? std::move(services.repaint) : audio::Repaint([] {});
  a.links_rx = std::move(links_rx);
  a.console = std::move(services.console);

  a.prefs = session::Prefs::load();
  a.appearance.site_themes = theme::site::load_cache();
  a.appearance.palette = theme::Palette::with_site_accent(
      theme::Palette::of(a.prefs.theme, a.appearance.site_themes), a.prefs.theme, a.prefs.accent);

  a.api = api::Api::create();
  if (services.toolkit) {
    a.toolkit = std::move(services.toolkit);
    // The palette has to be complete by now, which is why the theme cache and the preferences are
    // read first.
    a.toolkit->restyle(a.appearance.palette);
  }

  auto [tx, rx] = channel::make<Msg>();
  a.tx = std::move(tx);
  a.rx = std::move(rx);

  a.engine = std::move(services.engine);
  // A window of its own plays through the real engine; without one nothing plays.
  if (!a.engine && a.window) a.engine = playback_of(audio::Engine::create(a.repaint));
  // The engine may still be null here, so code that uses it has to check, as output_volume does.
  if (a.engine) a.engine->configure(engine_settings(a.prefs));
  a.sound.volume = a.prefs.volume;

  if (services.desktop) {
    auto [rtx, rrx] = channel::make<integrations::Remote>();
    a.desktop.remote_rx = std::move(rrx);
    a.desktop.media_controls = integrations::MediaControls::create(std::move(rtx), a.repaint);
    // Missing media controls are only logged; the client starts without them.
    if (!a.desktop.media_controls) applog::warn(kLogTarget, "Contrôles multimédias du système indisponibles");
    if (a.prefs.discord_presence && !session::screenshot_mode())
      a.desktop.presence_tx = integrations::Discord::start();
  }

  a.appearance.theme = a.prefs.theme;
  a.appearance.accent = a.prefs.accent;
  if (a.toolkit) a.images = std::make_unique<images::Images>(a.toolkit);

  const Instant now = a.clock->now();
  a.tick_times.last_tick = now;
  // Counted from the start, so the first interval for saving the session is a full one.
  a.tick_times.last_session_save = now;
  a.updates.due = now + std::chrono::seconds(10);
  // The link is only kept here, not acted on.
  a.login.pending_link = std::move(first_link);

  if (a.prefs.send_crash_reports) crash::upload_pending();

  // Either way the client starts signing in; the start-up job's answer ends it.
  a.restore_or_import_session();
  return app;
}

void App::shut_down() {
  // One limit for the whole shutdown, fixed on entry: time spent on the saves below also counts
  // towards the 3 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // A sign-out still waiting for its save goes now: the window waits for it, within the 3 s.
  if (login.signing_out) login.signing_out->hurry.store(true);
  // A delayed equalizer save is still due and would be lost with the client, so it is done now.
  if (sound.eq_save_at) save_eq();
  save_session_now();
  // Ends as soon as the sign-out is marked as sent, and is skipped when there is none.
  while (login.signing_out && !login.signing_out->sent.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  prefs.save();
  desktop.clear_presence();
  // A verified update waiting: its installer runs now, without starting the client again.
  if (prefs.auto_update) launch_installer(false);
}

// There is one toast slot: a new text replaces the one shown and starts its own lifetime. This
// text is not redacted, so words from outside belong in toast_error.
void App::toast(std::string text) { chrome.toast = Toast{std::move(text), now() + kToastLife}; }
// A failure's text may come from outside: it never shows an address's query or a secret.
void App::toast_error(std::string text) {
  chrome.toast = Toast{textutil::redact_secrets(text), now() + kToastLife, true};
}

void App::clear_sleep() {
  sleep.deadline.reset();
  sleep.minutes.reset();
  sleep.tracks_left.reset();
  sleep.end_of_track = sleep.end_of_queue = false;
  // The fade had lowered only the output, so the user's own volume is still in `sound.volume` and
  // is put back. Without a fade the output is left alone.
  if (sleep.fading) {
    sleep.fading = false;
    output_volume(sound.volume);
  }
}

// Changes what is heard and not the stored volume, which is what lets clear_sleep restore it.
void App::output_volume(float v) {
  if (engine) engine->set_volume(clamp_f(v, 0.0f, 1.0f));
}

// The visible flag is set even without a window. Focus comes last, after the window has been shown
// and unminimized.
void App::raise_window() {
  chrome.window_visible = true;
  if (!window) return;
  window->command(WindowCmd::Show);
  window->command(WindowCmd::Unminimize);
  window->command(WindowCmd::Focus);
}

void App::request_quit() {
  // Set before the close command goes out, so the request is already recorded when the window acts
  // on it.
  chrome.quit_requested = true;
  if (window) window->command(WindowCmd::Close);
}

void App::repaint_after(std::chrono::milliseconds delay) {
  if (window) window->repaint_after(delay);
}

}  // namespace app
