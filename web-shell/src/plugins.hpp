#pragma once
// Userscript plugins: files in the plugins folder, their settings in plugins.json, the
// bindings the page's plugin manager calls, and the safe mode of the current run.
namespace plugins {

void EnableSafeMode();
bool SafeMode();

}  // namespace plugins
