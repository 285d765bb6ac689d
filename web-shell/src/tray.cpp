/*
 * Puts an icon with a menu on the desktop and keeps it in step with the window and the page.
 * CreateTray builds the menu once and connects the signals; from then on page reports, window
 * signals and menu clicks update the shared record `t`, and RefreshTrayMenu redraws the labels
 * from it. Transport items go the other way, as scripts evaluated in the page. `t.shown` follows
 * the indicator's connection and decides whether closing the window may merely hide it.
 * DestroyTray disconnects the signals and clears the pointers.
 */
#include "tray.hpp"

#include <gio/gio.h>
#include <libayatana-appindicator/app-indicator.h>

#include "base/files.hpp"
#include "bridge.hpp"
#include "core.hpp"
#include "plugins.hpp"
#include "scripts.hpp"
#include "webview.hpp"

namespace tray {

namespace {

constexpr const char* kIconName = "com.onmira";
constexpr const char* kIconFile = "/usr/share/on-mira/assets/logo/onmira_logo.png";
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr size_t kTextChars = 128;  // of a title or an artist shown by the tray

// The single state of the tray. `indicator` and `bus` are references held here and released in
// DestroyTray; the view and window are borrowed, and the item pointers are valid only as long as
// the menu. A `notification` or `action_sub` of 0 stands for none.
struct Tray {
  webview::Webview* view = nullptr;
  GtkWindow* window = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* now_playing = nullptr;
  GtkWidget* now_separator = nullptr;
  GtkWidget* show_hide = nullptr;
  GtkWidget* play_pause = nullptr;
  bool shown = false;
  bool playing = false;
  std::string title, artist;
  GDBusConnection* bus = nullptr;
  guint action_sub = 0;
  guint32 notification = 0;
} t;

// The file's existence is the whole record that the notice was shown; its content is not read
// here.
std::string MarkerPath() { return core::ConfigDir() + "/tray-notice-shown"; }

// GTK's visible flag stays set while a window is minimised, so a minimised window counts as
// visible here.
bool WindowVisible() { return t.window && gtk_widget_get_visible(GTK_WIDGET(t.window)); }

// Handles both ways of being out of sight: show undoes a hide, deiconify undoes a minimise, and
// present then raises the window.
void PresentWindow() {
  if (!t.window) return;
  gtk_widget_show(GTK_WIDGET(t.window));
  gtk_window_deiconify(t.window);
  gtk_window_present(t.window);
}

// Until the first such signal `shown` is false, so closing the window before the desktop has taken
// the icon really closes it.
void OnConnectionChanged(AppIndicator*, gboolean connected, gpointer) {
  t.shown = connected;
  g_message("[Tray] Icône %s par le bureau", connected ? "affichée" : "non affichée");
}

// Hides the window only when the icon is there to bring it back. Without an icon a visible window
// is minimised instead, which leaves the user a way to reach it through the desktop.
void OnShowHide(GtkMenuItem*, gpointer) {
  if (WindowVisible() && t.shown) {
    gtk_widget_hide(GTK_WIDGET(t.window));
    ShowBackgroundNotice();
  } else if (WindowVisible()) {
    gtk_window_iconify(t.window);
  } else {
    PresentWindow();
  }
  RefreshTrayMenu();
}

void PageAction(const char* function, const char* button) {
  if (t.view) t.view->eval(PageActionScript(function, button));
}

// The window comes up first, so that the reload is seen even when it was asked for from the tray
// with the window hidden.
void OnReload(GtkMenuItem*, gpointer) {
  PresentWindow();
  plugins::ReloadWithoutPlugins();
}

// Ends the main loop directly instead of closing the window: a close request would go through
// OnDelete and only hide it.
void OnQuit(GtkMenuItem*, gpointer) {
  if (t.view) t.view->terminate();
}

// TRUE stops GTK from destroying the window. FALSE lets the destruction go on, and
// Webview::on_destroy then ends the main loop.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  if (!t.shown) return FALSE;
  gtk_widget_hide(GTK_WIDGET(t.window));
  RefreshTrayMenu();
  ShowBackgroundNotice();
  return TRUE;
}

// Covers visibility changes that do not refresh the menu themselves, such as PresentWindow called
// from a notification click.
void OnWindowShownOrHidden(GtkWidget*, gpointer) { RefreshTrayMenu(); }

// Forgets the window as GTK destroys it, so that WindowVisible, PresentWindow and DestroyTray do
// not touch a dead widget.
void OnWindowDestroyed(GtkWidget*, gpointer) { t.window = nullptr; }

// Takes a JSON array whose first element holds `playing`, `title` and `artist`. Anything but a
// JSON true counts as paused, and a missing title becomes empty, which hides the now-playing line.
// An argument that is not an object changes nothing but is still answered: the bridge starts no
// further call of this name until the running one is resolved.
void OnTraySync(webview::Webview* view, const std::string& id, const std::string& args) {
  if (!bridge::AllowedPage(view, id)) return;
  json_t* a = core::ParseArgs(args);
  json_t* o = json_array_get(a, 0);
  if (json_is_object(o)) {
    t.playing = json_is_true(json_object_get(o, "playing"));
    const char* title = core::StringMember(o, "title");
    const char* artist = core::StringMember(o, "artist");
    // The menu and the indicator show a line, not a book (and X refuses a title too long).
    t.title = core::CutChars(title ? title : "", kTextChars);
    t.artist = core::CutChars(artist ? artist : "", kTextChars);
    RefreshTrayMenu();
    if (t.indicator) {
      std::string label = t.title.empty() ? "Onmira" : "Onmira – " + t.title;
      app_indicator_set_title(t.indicator, label.c_str());
    }
  }
  // Released only after the title and artist have been copied into `t`.
  json_decref(a);
  bridge::ReplyNull(view, id);
}

// Appends to `t.menu`, so the order of the calls is the order on screen. A null action gives a
// greyed row, used for headings and the now-playing line.
GtkWidget* Item(const char* label, GCallback action) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  if (action)
    g_signal_connect(item, "activate", action, nullptr);
  else
    gtk_widget_set_sensitive(item, FALSE);
  gtk_menu_shell_append(GTK_MENU_SHELL(t.menu), item);
  return item;
}

GtkWidget* Separator() {
  GtkWidget* s = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(t.menu), s);
  return s;
}

// The service sends this signal for other programs' notifications too, hence the comparison with
// our own id; 0 is excluded because it means we have none. The type is checked before unpacking,
// as g_variant_get needs a matching format. `&s` borrows the key from `params`, so there is
// nothing to free.
void OnActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* params, gpointer) {
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* key = nullptr;
  g_variant_get(params, "(u&s)", &id, &key);
  if (id != 0 && id == t.notification) PresentWindow();
}

// The marker is written only once the service has accepted the notification, so after a failure
// the next hide tries again.
void OnNotified(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    g_warning("[Tray] Notification non affichée : %s", error ? error->message : "");
    g_clear_error(&error);
    return;
  }
  g_variant_get(reply, "(u)", &t.notification);
  g_variant_unref(reply);
  if (platform::make_dirs(core::ConfigDir(), 0700) == 0) (void)platform::write_atomic(MarkerPath(), "1\n");
}

}  // namespace

GtkMenu* Menu() { return t.menu ? GTK_MENU(t.menu) : nullptr; }
bool TrayShown() { return t.shown; }

std::string TraySyncScript() { return scripts::get("tray_sync.js"); }

// With "playNext" and "btn-next" the script calls window.playNext() and returns; the click on
// btn-next happens only if that is not a function or throws. Both names are pasted in unescaped,
// so they must be plain identifiers.
std::string PageActionScript(const char* function, const char* button) {
  std::string f = function, b = button;
  return "(function(){try{if(typeof window." + f + "==='function'){window." + f +
         "();return;}}catch(e){}var b=document.getElementById('" + b + "');if(b)b.click();})();";
}

// Can be called at any time: without a menu it does nothing. The title alone decides whether the
// now-playing line shows; title "A" with artist "B" reads "A – B", and an artist without a title
// is not shown.
void RefreshTrayMenu() {
  if (!t.menu) return;
  gtk_menu_item_set_label(GTK_MENU_ITEM(t.show_hide),
                          WindowVisible() ? "Masquer Onmira" : "Afficher Onmira");
  gtk_menu_item_set_label(GTK_MENU_ITEM(t.play_pause), t.playing ? "Mettre en pause" : "Lecture");
  if (!t.title.empty()) {
    std::string label = t.artist.empty() ? t.title : t.title + " – " + t.artist;
    gtk_menu_item_set_label(GTK_MENU_ITEM(t.now_playing), label.c_str());
    gtk_widget_show(t.now_playing);
    gtk_widget_show(t.now_separator);
  } else {
    gtk_widget_hide(t.now_playing);
    gtk_widget_hide(t.now_separator);
  }
}

// Returns without a notice once the marker exists or when there is no session bus. The call is
// asynchronous, and OnNotified receives the outcome.
void ShowBackgroundNotice() {
  if (platform::exists(MarkerPath())) return;
  if (!t.bus) t.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!t.bus) return;
  // Only the notification service itself may bring the window back.
  if (!t.action_sub)
    t.action_sub = g_dbus_connection_signal_subscribe(
        t.bus, kNotifications, kNotifications, "ActionInvoked", kNotificationsPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, OnActionInvoked, nullptr, nullptr);
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions are a flat list of key and label pairs; "default" is the key for a click on the
  // notification itself.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Ouvrir Onmira");
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("com.onmira.Onmira"));
  // 0u replaces no earlier notification and -1 leaves the expiry to the service. g_variant_new
  // consumes both builders. Requiring "(u)" turns a reply of another shape into an error, so
  // OnNotified can unpack without checking.
  g_dbus_connection_call(
      t.bus, kNotifications, kNotificationsPath, kNotifications, "Notify",
      g_variant_new("(susssasa{sv}i)", "Onmira", 0u, kIconName, "Onmira continue en arrière-plan",
                    "La musique continue. Cliquez sur l'icône Onmira pour revenir ; son menu "
                    "permet de quitter.",
                    &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnNotified, nullptr);
}

// Call it before the page is loaded: the bound function and the sync script are injected at
// document start, so a document already open would not get them.
void CreateTray(webview::Webview* view) {
  t.view = view;
  t.window = view->window();
  view->bind("omTraySync", [view](const std::string& id, const std::string& args) {
    OnTraySync(view, id, args);
  }, webview::Webview::Calls::kNewest);
  view->init(TraySyncScript());
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  const char* icon = theme && gtk_icon_theme_has_icon(theme, kIconName) ? kIconName : kIconFile;
  // The indicator asks for the session bus asynchronously and drops the icon for good if that
  // ask fails; holding the process's one connection from here on means it finds it made.
  if (!t.bus) t.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  t.indicator =
      app_indicator_new("on-mira", icon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(t.indicator, "Onmira");
  app_indicator_set_status(t.indicator, APP_INDICATOR_STATUS_ACTIVE);
  g_signal_connect(t.indicator, "connection-changed", G_CALLBACK(OnConnectionChanged), nullptr);

  t.menu = gtk_menu_new();
  t.now_playing = Item("", nullptr);
  t.now_separator = Separator();
  t.show_hide = Item("Masquer Onmira", G_CALLBACK(OnShowHide));
  Separator();
  t.play_pause = Item("Lecture", G_CALLBACK(+[](GtkMenuItem*, gpointer) {
                        PageAction("togglePlay", "btn-play");
                      }));
  Item("Titre suivant", G_CALLBACK(+[](GtkMenuItem*, gpointer) { PageAction("playNext", "btn-next"); }));
  Item("Titre précédent",
       G_CALLBACK(+[](GtkMenuItem*, gpointer) { PageAction("playPrev", "btn-prev"); }));
  Separator();
  Item("En cas de problème", nullptr);
  Item("Recharger sans les plugins", G_CALLBACK(OnReload));
  Separator();
  Item("Quitter Onmira", G_CALLBACK(OnQuit));
  gtk_widget_show_all(t.menu);
  // Has to follow show_all, which would otherwise reveal the empty now-playing line and its
  // separator.
  gtk_widget_hide(t.now_playing);
  gtk_widget_hide(t.now_separator);
  app_indicator_set_menu(t.indicator, GTK_MENU(t.menu));
  // A middle click on the icon acts as the show/hide item.
  app_indicator_set_secondary_activate_target(t.indicator, t.show_hide);

  if (t.window) {
    g_signal_connect(t.window, "delete-event", G_CALLBACK(OnDelete), nullptr);
    g_signal_connect(t.window, "show", G_CALLBACK(OnWindowShownOrHidden), nullptr);
    g_signal_connect(t.window, "hide", G_CALLBACK(OnWindowShownOrHidden), nullptr);
    g_signal_connect(t.window, "destroy", G_CALLBACK(OnWindowDestroyed), nullptr);
  }
  RefreshTrayMenu();
}

// Signals are disconnected first, so a later destruction of the window no longer reaches these
// handlers. A window already destroyed has cleared `t.window`, and that step is skipped.
void DestroyTray() {
  if (t.window) {
    g_signal_handlers_disconnect_by_func(t.window, reinterpret_cast<gpointer>(OnDelete), nullptr);
    g_signal_handlers_disconnect_by_func(t.window, reinterpret_cast<gpointer>(OnWindowShownOrHidden),
                                         nullptr);
    g_signal_handlers_disconnect_by_func(t.window, reinterpret_cast<gpointer>(OnWindowDestroyed),
                                         nullptr);
  }
  t.now_playing = t.now_separator = t.show_hide = t.play_pause = nullptr;
  if (t.bus) {
    // Unsubscribing needs the connection, so it comes before our reference is dropped.
    if (t.action_sub) g_dbus_connection_signal_unsubscribe(t.bus, t.action_sub);
    g_object_unref(t.bus);
  }
  t.bus = nullptr;
  t.action_sub = 0;
  if (t.indicator) g_object_unref(t.indicator);
  t.indicator = nullptr;
  // With the menu pointer cleared, a late RefreshTrayMenu does nothing.
  t.menu = nullptr;
  t.title.clear();
  t.artist.clear();
  t.window = nullptr;
  t.view = nullptr;
}

}  // namespace tray
