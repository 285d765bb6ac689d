#include "entry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>

#include "base/applog.hpp"
#include "base/channel.hpp"
#include "base/heap.hpp"
#include "base/platform.hpp"
#include "service/session.hpp"
#include "ui/fonts.hpp"
#include "base/textutil.hpp"
#include "ui/frame.hpp"
#include "ui/frame/mod.hpp"
#include "ui/gui/errors.hpp"

namespace entry {
namespace {
constexpr const char* kTarget = "onmira_tavrel";
constexpr const char* kTitle = "Onmira Tavrel";
constexpr const char* kAppId = "com.onmira.tavrel";  // the window class

std::optional<double> read_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string t(s);
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  // Only plain decimal numbers: no hexadecimal, no exponent-less words like "inf".
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+'))
      return std::nullopt;
  return v;
}

// Keeps sizes from the environment inside what a window can be.
float bound(double v) { return static_cast<float>(std::clamp(v, 1.0, 16384.0)); }
}  // namespace

Args parse_args(const std::vector<std::string>& args) {
  Args a;
  for (const auto& s : args) {
    if (s == "--debug-log") a.debug_log = true;
    else if (s == "--crash-test") a.crash_test = true;
    else if (a.deep_link || a.link_too_long || s.starts_with("--")) continue;
    // An overlong link is refused whole, as the instance socket refuses it: its head alone
    // would be acted on as a link of its own.
    else if (s.size() > platform::kMaxInstanceMessage) a.link_too_long = true;
    else a.deep_link = s;
  }
  return a;
}

std::optional<Size> parse_size_env(const std::string& text) {
  std::vector<double> nums;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t j = text.find_first_of("xX,", i);
    if (j == std::string::npos) j = text.size();
    if (auto v = read_number(textutil::trim(std::string_view(text).substr(i, j - i))))
      nums.push_back(*v);
    i = j + 1;
  }
  if (nums.size() != 2) return std::nullopt;
  return Size{bound(nums[0]), bound(nums[1])};
}

std::optional<Size> parse_offscreen(const std::string& text) {
  auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  auto w = read_number(std::string_view(text).substr(0, x));
  auto h = read_number(std::string_view(text).substr(x + 1));
  if (!w || !h) return std::nullopt;
  return Size{bound(*w), bound(*h)};
}

WindowPlan plan_window(float pref_w, float pref_h, bool pref_maximized, bool first_run,
                       const std::optional<std::string>& onmira_size,
                       const std::optional<std::string>& offscreen) {
  WindowPlan p;
  // A stored size comes from a file: anything but a window-sized number falls back or is bounded.
  p.size.w = std::isnan(pref_w) ? 800.f : bound(std::max(pref_w, 800.f));
  p.size.h = std::isnan(pref_h) ? 560.f : bound(std::max(pref_h, 560.f));
  if (onmira_size)
    if (auto s = parse_size_env(*onmira_size)) p.size = *s;
  p.maximized = (first_run || pref_maximized) && !onmira_size;
  if (offscreen) p.offscreen = parse_offscreen(*offscreen);
  if (p.offscreen) p.maximized = false;
  return p;
}

ui::NativeOptions window_options(const WindowPlan& plan) {
  ui::NativeOptions o;
  o.app_id = kAppId;
  o.inner_size = {plan.size.w, plan.size.h};
  o.min_inner_size = ui::kLeastWindow;
  o.maximized = plan.maximized;
  if (plan.offscreen) {
    o.position = ui::Vec2{-6000, -6000};
    o.inner_size = {plan.offscreen->w, plan.offscreen->h};
    o.maximized = false;
    o.decorations = false;
    o.active = false;
  }
  return o;
}

std::string fatal_window_text(const std::string& error, const std::string& log_path) {
  // Without any display the toolkit's words (English) say nothing to a user; the log has them.
  if (error.starts_with(ui::kNoDisplayError))
    return applog::fill("{} n'a pas pu ouvrir sa fenêtre : aucun affichage graphique (X11 ou Wayland) "
                        "n'a pu être ouvert.\n\nLe détail est dans le journal :\n{}\n",
                        {kTitle, log_path});
  return applog::fill("{} n'a pas pu ouvrir sa fenêtre (OpenGL indisponible ?).\n\n{}\n\n"
                      "Le détail est dans le journal :\n{}\n",
                      {kTitle, error, log_path});
}

int run(int argc, char** argv) {
  heap::set_up();
  std::vector<std::string> argl;
  for (int i = 1; i < argc; ++i) argl.emplace_back(textutil::sanitize_utf8(argv[i]));
  Args args = parse_args(argl);
  applog::init(args.debug_log);
  applog::info(kTarget, applog::fill("{} 1.1.0 démarre ({})", {"Onmira Tavrel", "x86_64"}));
  if (args.crash_test) OM_FATAL("--crash-test : plantage volontaire");
  if (args.link_too_long)
    applog::warn(kTarget, applog::fill("Lien refusé : plus de {} octets",
                                       {std::to_string(platform::kMaxInstanceMessage)}));

  platform::Instance inst = platform::acquire_instance(args.deep_link.value_or("activate"));
  if (inst.other) {
    // A lost message is not reported as delivered; the exit is the same either way.
    if (inst.delivered) applog::info(kTarget, "Une instance tourne déjà : message transmis");
    else applog::warn(kTarget, "Une instance tourne déjà, mais le message n'a pas pu lui être transmis");
    applog::flush();
    return 0;
  }
  applog::rotate();

  // The window class is named through the environment. Named now, before the threads below:
  // a spawn that reads the environment while it changes reads freed memory.
  ui::name_window_class(kAppId);
  // What the window needs before its first frame but not to open (its icon, the faces the
  // views' text is laid out with) is made meanwhile.
  std::future<imaging::Image> icon = std::async(std::launch::async, [] { return ui::client_icon(256); });
  ui::look_up_fonts();

  auto [links_tx, links_rx] = channel::make<std::string>();
  session::Prefs prefs = session::Prefs::load();
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  // "Set" for the maximised rule is any value at all; the size itself needs readable text.
  std::optional<std::string> size_env = env("ONMIRA_SIZE");
  if (size_env && !textutil::valid_utf8(*size_env)) size_env = std::string();
  std::optional<std::string> off_env = env("OM_DEBUG_OFFSCREEN");
  if (off_env && !textutil::valid_utf8(*off_env)) off_env.reset();
  struct stat st;
  bool first_run = ::stat(platform::join(platform::config_dir(), "desktop.json").c_str(), &st) != 0;
  WindowPlan plan = plan_window(prefs.window_width, prefs.window_height, prefs.maximized, first_run,
                                size_env, off_env);

  ui::NativeOptions opt = window_options(plan);
  opt.icon = [&icon]() -> std::optional<ui::WindowIcon> {
    imaging::Image i = icon.get();
    return ui::WindowIcon{std::move(i.rgba), i.width, i.height};
  };

  applog::info(kTarget, applog::fill("Rendu : {}", {ui::renderer_name()}));
  std::optional<ui::HandOff> slot =
      ui::HandOff{std::move(links_tx), std::move(links_rx), args.deep_link};
  auto r = ui::run_native(kTitle, opt, [&slot](ui::CreationContext& cc) { return ui::create_shell(cc, slot); });
  if (!r.ok()) {
    if (slot) {
      applog::warn(kTarget, applog::fill("Rendu {} indisponible : {}", {ui::renderer_name(), r.error()}));
    }
    applog::error(kTarget, applog::fill("Fenêtre impossible à créer : {}", {r.error()}));
    std::string text = fatal_window_text(r.error(), applog::log_path());
    (void)!::write(2, text.data(), text.size());
  }
  if (inst.fd >= 0) ::close(inst.fd);
  // A window that never opened is a failure: neither the log nor the exit status calls it a
  // normal stop, so scripts and the desktop launcher can tell.
  if (r.ok()) applog::info(kTarget, "Arrêt normal");
  applog::flush();
  return r.ok() ? 0 : 1;
}

}  // namespace entry
