#pragma once
// The program's frame: environment fixes before GTK starts, the cookie store, the splash and
// main faces of the window, signals, and the order of set-up and teardown.
#include <optional>
#include <string>

namespace shell {

// The whole run; the process exit status (non-zero when no window could be opened).
int RunShell(const std::optional<std::string>& start_target);
void PrepareEnvironment();
void ConfigureStorage();
void ShowMainWindow();
std::string SplashHtml();

}  // namespace shell
