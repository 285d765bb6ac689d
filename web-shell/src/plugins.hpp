#pragma once
// Userscript plugins: one JavaScript file each in the plugins folder, their switches in
// plugins.json, the bindings the page's plugin manager calls, the start of every enabled
// plugin in the page, HTTPS downloads for plugins, and the safe mode of the current run.
#include <jansson.h>

#include <optional>
#include <string>
#include <vector>

namespace webview {
class Webview;
}

namespace plugins {

inline constexpr size_t kMaxPluginBytes = 2097152;
inline constexpr size_t kMaxSettingsBytes = 262144;
inline constexpr size_t kMaxFetchBytes = 5242880;
// The most plugin code one listing carries to the page (as JSON text) and one boot starts:
// a hundred files at their cap would be 200 MiB, six times that once escaped.
inline constexpr size_t kMaxListedBytes = size_t{16} << 20;

void RegisterPluginBindings(webview::Webview* view);
void EnableSafeMode();
bool SafeMode();
// The tray's "Recharger sans les plugins": safe mode on, then the page reloads.
void ReloadWithoutPlugins();

// Names a file in the folder may have to be listed and started.
bool IsValidPluginFileName(const std::string& name);
// The stricter rule for names the page installs.
bool IsValidInstallName(const std::string& name);

// `on-mira` under the user configuration directory, and its `plugins` subfolder.
std::string PluginFolder();
// A file of the configuration folder (`subfolder` "" for the folder itself); none when
// missing, unreadable, no regular file (a pipe is never waited on) or larger than `cap` bytes.
std::optional<std::string> ReadConfigFile(const std::string& subfolder, const std::string& name,
                                          size_t cap);
bool WriteConfigFile(const std::string& subfolder, const std::string& name,
                     const std::string& bytes);
// plugins.json with "enabled" (boolean), "disabled" and "allowed" (arrays) always present;
// the caller owns the object.
json_t* LoadPluginSettings();
// At most 100 listed names, sorted byte-wise.
std::vector<std::string> ListPluginFiles();
// The script that hands a plugin's text to the page's plugin host.
std::string StartScript(const std::string& name, const std::string& text);

}  // namespace plugins
