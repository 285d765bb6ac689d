#include "shell.hpp"

#include <glib-unix.h>
#include <signal.h>
#include <sys/stat.h>

#include <memory>

#include "base/files.hpp"
#include "bridge.hpp"
#include "core.hpp"
#include "instance.hpp"
#include "overlays.hpp"
#include "plugins.hpp"
#include "presence.hpp"
#include "session_link.hpp"
#include "scripts.hpp"
#include "tray.hpp"
#include "updater.hpp"
#include "webview.hpp"

namespace shell {

namespace {

webview::Webview* the_view = nullptr;

constexpr const char* kIconName = "com.onmira";
constexpr const char* kIconFiles[] = {"/usr/share/on-mira/assets/logo/onmira_logo.png",
                                      "assets/logo/onmira_logo.png"};

void SetMainWindowGeometry(webview::Webview* view) {
  if (view->window()) gtk_window_set_title(view->window(), "Onmira");
  view->set_size(1200, 800, webview::Webview::Hint::kNone);
  view->set_size(400, 300, webview::Webview::Hint::kMin);
}

// Dispatched only once the main loop runs, so the view exists by then.
gboolean OnQuitSignal(gpointer) {
  if (the_view) the_view->terminate();
  return G_SOURCE_REMOVE;
}

void InstallSignalHandlers() {
  signal(SIGPIPE, SIG_IGN);
  g_unix_signal_add(SIGINT, OnQuitSignal, nullptr);
  g_unix_signal_add(SIGTERM, OnQuitSignal, nullptr);
}

void SetIfUnset(const std::string& name, const char* value) {
  if (!g_getenv(name.c_str())) g_setenv(name.c_str(), value, TRUE);
}

}  // namespace

void PrepareEnvironment() {
  if (g_file_test("/proc/driver/nvidia/version", G_FILE_TEST_EXISTS) &&
      g_getenv("WAYLAND_DISPLAY") && !g_getenv("GDK_BACKEND") &&
      !g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) {
    const char* native = g_getenv("ONMIRA_NATIVE_WAYLAND");
    if ((native && *native && g_strcmp0(native, "0") != 0) || !g_getenv("DISPLAY")) {
      g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
      g_message("[Graphics] NVIDIA driver on Wayland: WebKit DMA-BUF renderer disabled.");
    } else {
      g_setenv("GDK_BACKEND", "x11", TRUE);
      g_message("[Graphics] NVIDIA driver on Wayland: using XWayland.");
    }
  }
  g_set_prgname("com.onmira.Onmira");
  gdk_set_program_class("com.onmira.Onmira");
  g_set_application_name("Onmira");
  const char* props[][2] = {{"application.name", "Onmira"},
                            {"application.id", "com.onmira.Onmira"},
                            {"application.icon_name", "com.onmira"},
                            {"media.role", "music"}};
  for (auto& p : props) {
    SetIfUnset(std::string("PULSE_PROP_") + p[0], p[1]);
    SetIfUnset(std::string("PULSE_PROP_OVERRIDE_") + p[0], p[1]);
  }
}

// Cookies persist in a private SQLite file so the web sign-in survives restarts; tracking
// prevention is off so the player's own storage is never aged out.
void ConfigureStorage() {
  WebKitWebsiteDataManager* data =
      webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
  webkit_website_data_manager_set_itp_enabled(data, FALSE);
  std::string folder = core::DataDir();
  (void)platform::make_dirs(folder, 0700);
  gchar* file = g_build_filename(folder.c_str(), "cookies.sqlite", nullptr);
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data);
  webkit_cookie_manager_set_persistent_storage(cookies, file,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  g_message("[Storage] Persistent SQLite storage configured at %s", file);
  g_free(file);
}

std::string SplashHtml() {
  return core::Substitute(scripts::get("splash.html"), "__OM_LOGO_SVG__", overlays::LogoSvg());
}

void ShowMainWindow() {
  webview::Webview* view = the_view;
  if (!view) return;
  if (GtkWindow* window = view->window()) {
    gtk_window_set_decorated(window, TRUE);
    gtk_window_set_icon_name(window, kIconName);
    for (const char* path : kIconFiles) {
      if (!g_file_test(path, G_FILE_TEST_IS_REGULAR)) continue;
      GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(path, 256, 256, nullptr);
      if (!icon) continue;
      gtk_window_set_icon(window, icon);
      g_object_unref(icon);
      break;
    }
  }
  view->set_size(1200, 800, webview::Webview::Hint::kNone);
  view->set_size(400, 300, webview::Webview::Hint::kMin);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_monitor(display, 0) : nullptr;
  if (view->window() && monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    gtk_window_move(view->window(), (area.width - 1200) / 2, (area.height - 800) / 2);
  }
  view->navigate(instance::StartTarget());
}

int RunShell(const std::optional<std::string>& start_target) {
  PrepareEnvironment();
  instance::AcquireSingleInstance(start_target);
  // Without a display neither WebKit's storage nor the window can be set up. That is a failed
  // start, so it says why and exits with 1 rather than reporting success.
  std::unique_ptr<webview::Webview> view;
  if (gtk_init_check(nullptr, nullptr)) {
    ConfigureStorage();
    view = webview::Webview::create();
  }
  if (!view) {
    g_printerr("Onmira n'a pas pu ouvrir sa fenêtre (aucun affichage disponible).\n");
    instance::ReleaseSingleInstance();
    return 1;
  }
  webview::Webview* w = view.get();
  the_view = w;
  InstallSignalHandlers();
  instance::WatchLinkSocket(w);
  SetMainWindowGeometry(w);
  w->set_size(350, 500, webview::Webview::Hint::kNone);
  if (w->window()) {
    gtk_window_set_decorated(w->window(), FALSE);
    gtk_window_set_position(w->window(), GTK_WIN_POS_CENTER);
  }
  w->set_html(SplashHtml());
  updater::SetUpdaterEngine(w);
  instance::SetStartTarget(start_target ? start_target->c_str() : nullptr);
  updater::StartUpdateThread(w);
  bridge::InstallLinkPolicy(w);
  presence::InstallPresenceBindings(w);
  plugins::RegisterPluginBindings(w);
  session_link::InstallSessionLink(w, core::ServiceOrigin());
  overlays::InjectSplashOverlay(w);
  overlays::InjectPresenceObserver(w);
  overlays::InjectProgressBar(w);
  tray::CreateTray(w);
  w->run();
  tray::DestroyTray();
  presence::ShutdownPresence();
  instance::ReleaseSingleInstance();
  the_view = nullptr;
  view.reset();
  return 0;
}

}  // namespace shell
