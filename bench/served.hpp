#pragma once
// What the benchmarks that run the client against the loopback service share: a home of their
// own for its files, and the memory a process holds as the kernel counts it.
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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

using testing_support::private_mib;
using testing_support::smaps_kib;

// One field of /proc/PID/smaps summed over the mappings whose name `keep` accepts, in KiB.
template <class Keep>
double smaps_kib_of(pid_t pid, const char* key, Keep keep) {
  std::ifstream f("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/smaps");
  double kib = 0;
  bool kept = false;
  for (std::string line; std::getline(f, line);) {
    // A mapping's first line: "start-end perms offset dev inode [name]"; its fields follow.
    const auto dash = line.find('-');
    if (dash != std::string::npos && dash > 0 && line.find(':') > dash &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      std::size_t at = 0;
      for (int field = 0; field < 5 && at != std::string::npos; ++field) at = line.find_first_not_of(' ', line.find(' ', at));
      kept = keep(at == std::string::npos ? std::string() : line.substr(at));
    } else if (kept && line.rfind(key, 0) == 0) {
      kib += std::atof(line.c_str() + std::string_view(key).size());
    }
  }
  return kib;
}

}  // namespace bench
