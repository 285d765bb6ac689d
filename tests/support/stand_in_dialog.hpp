#pragma once
// The native file dialog answering what a test says: no session bus (so no portal), and a
// stand-in `zenity` first on PATH that keeps its arguments and prints the chosen path, or exits
// 1 as a cancelled dialog does.
//
//   StandInDialog dialog(env_, dir_ / "dialog");
//   dialog.answer("/tmp/x/photo.png");  // the next dialog chooses it
//   dialog.cancel();                    // the next dialog is cancelled
//   dialog.remove();                    // no dialog program at all
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_env.hpp"

namespace testing_support {

class StandInDialog {
 public:
  // `dir`: a folder of the test's own, created here.
  StandInDialog(ScopedEnv& env, std::string dir) : dir_(std::move(dir)) {
    ::mkdir(dir_.c_str(), 0755);
    ::mkdir((dir_ + "/bin").c_str(), 0755);
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    env.set("PATH", dir_ + "/bin:/usr/bin:/bin");
    write_all(dir_ + "/bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir_ + "/args'\n[ -e '" + dir_ +
                                        "/cancel' ] && exit 1\ncat '" + dir_ + "/answer'\n");
    ::chmod((dir_ + "/bin/zenity").c_str(), 0755);
    answer("");
  }
  void answer(const std::string& path) {
    ::unlink((dir_ + "/cancel").c_str());
    write_all(dir_ + "/answer", path + "\n");
  }
  void cancel() { write_all(dir_ + "/cancel", ""); }
  void remove() { ::unlink((dir_ + "/bin/zenity").c_str()); }
  // The arguments of the last dialog, one a line; empty before the first.
  std::string args() const { return read_all(dir_ + "/args"); }

 private:
  std::string dir_;
};

}  // namespace testing_support
