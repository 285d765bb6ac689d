#pragma once
// The tray icon and its menu: what plays, play or pause, next, previous, show or hide the
// window, reload without plugins, quit. While the icon is shown, closing the window only
// hides it; the first time, a desktop notification says so.
#include <gtk/gtk.h>

#include <string>

namespace webview {
class Webview;
}

namespace tray {

void CreateTray(webview::Webview* view);
void RefreshTrayMenu();
void ShowBackgroundNotice();
void DestroyTray();

// For tests and the page actions: the menu, and whether the desktop shows the icon.
GtkMenu* Menu();
bool TrayShown();
std::string TraySyncScript();
// The script that calls the page's transport function, else clicks its button.
std::string PageActionScript(const char* function, const char* button);

}  // namespace tray
