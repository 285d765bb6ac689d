#pragma once
// What the benchmarks share: an App that writes its files into a private home and sends its
// requests to a closed loopback port, so that a run never touches the user's files, the real
// service, the session bus or Discord.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.hpp"

namespace bench {

// Once per process: HOME, the XDG folders and the runtime folder in a fresh temporary folder,
// the service origin a closed port.
inline void quiet_environment() {
  static const bool done = [] {
    char dir[] = "/tmp/om-bench-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    const std::string d = dir;
    setenv("HOME", d.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (d + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (d + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (d + "/cache").c_str(), 1);
    const std::string run = d + "/run";
    if (mkdir(run.c_str(), 0700) != 0) std::abort();
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("ONMIRA_ORIGIN", "http://127.0.0.1:9", 1);
    return true;
  }();
  (void)done;
}

// An App in the quiet environment, without the desktop integrations; `s` may carry a clock,
// an engine or a toolkit context.
inline std::unique_ptr<app::App> make_app(app::Services s = {}) {
  quiet_environment();
  s.desktop = false;
  return app::App::create(std::move(s), std::nullopt, channel::make<std::string>().second);
}

// The same, signed in as the benches' one user, for the pages that belong to an account.
inline std::unique_ptr<app::App> make_signed_in_app() {
  auto app = make_app();
  models::User u;
  u.id = "u1";
  u.username = "zoé";
  app->login.user = u;
  return app;
}

}  // namespace bench
