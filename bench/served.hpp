#pragma once
// What the benchmarks that run the client against the loopback service share: a home of their
// own for its files, and the memory a process holds as the kernel counts it.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_env.hpp"

namespace bench {

// HOME, the XDG folders and the runtime folder in a fresh temporary folder, for as long as it
// lives.
struct PrivateHome {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  PrivateHome() {
    for (const char* d : {"home", "config", "data", "run"}) std::filesystem::create_directories(dir / d);
    env.set("HOME", dir / "home");
    env.set("XDG_CONFIG_HOME", dir / "config");
    env.set("XDG_DATA_HOME", dir / "data");
    env.set("XDG_RUNTIME_DIR", dir / "run");
  }
};

// The sum of one field of /proc/PID/smaps_rollup (this process for 0), in KiB.
inline double smaps_kib(pid_t pid, const char* key) {
  std::ifstream f("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/smaps_rollup");
  double kib = 0;
  for (std::string k; f >> k;) {
    double v;
    if (k == key && f >> v) kib += v;
  }
  return kib;
}

// Private pages, clean and dirty, in MiB.
inline double private_mib(pid_t pid = 0) {
  return (smaps_kib(pid, "Private_Clean:") + smaps_kib(pid, "Private_Dirty:")) / 1024;
}

}  // namespace bench
