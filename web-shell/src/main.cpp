// on-mira: the desktop web shell around the service's web player.
#include <glib.h>

#include <cstring>

#include "instance.hpp"
#include "plugins.hpp"
#include "shell.hpp"

int main(int argc, char** argv) {
  // The switches must be read before RunShell, which starts the shell. They stay in argv, where
  // ParseStartupLink skips them because "--safe-mode" parses as no link address.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--safe-mode") == 0) plugins::EnableSafeMode();
    if (std::strcmp(argv[i], "--no-audio-fx") == 0) g_setenv("ONMIRA_NO_AUDIO_FX", "1", TRUE);
  }
  auto target = instance::ParseStartupLink(argc, argv);
  if (target) g_message("[DeepLink] Startup target %s", target->c_str());
  return shell::RunShell(target);
}
