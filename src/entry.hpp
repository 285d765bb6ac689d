#pragma once
// The native client's process entry: the command line, the window size rules and the run
// sequence of main.
#include <optional>
#include <string>
#include <vector>

#include "ui/gui.hpp"

namespace entry {

struct Args {
  bool debug_log = false;
  bool crash_test = false;
  std::optional<std::string> deep_link;
  bool link_too_long = false;  // the link given was refused: longer than a message may be
};
Args parse_args(const std::vector<std::string>& args);

struct Size {
  float w = 0, h = 0;
};
// Two numbers from a text split at "x", "X" and ",", or absent.
std::optional<Size> parse_size_env(const std::string& text);
// "WxH" with a lower-case x, both sides plain decimal numbers, or absent.
std::optional<Size> parse_offscreen(const std::string& text);

struct WindowPlan {
  Size size;
  bool maximized = false;
  std::optional<Size> offscreen;
};
// The window's size and state from the saved size, whether desktop.json exists and the
// environment values (absent when unset).
WindowPlan plan_window(float pref_w, float pref_h, bool pref_maximized, bool first_run,
                       const std::optional<std::string>& onmira_size,
                       const std::optional<std::string>& offscreen);

// The window shell's options for the plan: title bar, class, sizes, and in off-screen mode an
// undecorated, unfocused window far outside the screen.
ui::NativeOptions window_options(const WindowPlan& plan);
// The text written to standard error when no window could be opened: six lines, or four when
// there was no display at all.
std::string fatal_window_text(const std::string& error, const std::string& log_path);

// The whole run; returns the process exit status.
int run(int argc, char** argv);

}  // namespace entry
