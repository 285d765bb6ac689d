#pragma once
// The few operations through which the client touches the desktop directly: its folders, links
// handed to the desktop, programs started, the user's folders, threads and the single-instance
// lock and socket. What opens, writes or removes a file is the file layer's (base/files.hpp,
// included here), which the web shell links too. Free functions, safe from any thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/channel.hpp"
#include "base/files.hpp"

namespace platform {

inline constexpr const char* kDirName = "onmira-tavrel";

// The service origin: ONMIRA_ORIGIN when set and not empty, else the configured default.
std::string service_origin();
// The same without a copy; valid until the environment changes.
std::string_view service_origin_view();
// The service's public web site, a fixed value of the build: links given to people (shares,
// the presence button, the TV page) must open the public player, never a configured API origin.
inline constexpr std::string_view kWebOrigin = "https://onmira.fr";

// $VAR (when absolute) or $HOME/fallback, joined with the client's directory name.
std::string xdg(const char* var, const char* fallback);
// private_dir, the writers and the readers of files are the file layer's (base/files.hpp).
// The private configuration and data directories.
std::string config_dir();
std::string data_dir();
// The lock ("lock") or socket ("sock") path of the single instance.
std::string runtime_path(std::string_view suffix);

// Hook for sealing stored secrets; adds nothing on Linux.
std::string protect(std::string_view bytes);

// Runs a program with these arguments (no shell), waits for it and returns what it wrote on
// its standard output; absent when it could not be started. `exit_code` receives its exit
// status (-1 when a signal ended it).
std::optional<std::string> run_output(const std::vector<std::string>& argv, int* exit_code = nullptr);

// Hands an http(s) link to the desktop (xdg-open, the link as its single argument).
void open_url(std::string_view url);
void open_folder(const std::string& path);
// Starts a program with these arguments, without a shell and without waiting. False when it
// could not be started.
bool spawn_detached(const std::vector<std::string>& argv);
// The user's folder for a key of user-dirs.dirs ("MUSIC", "DOWNLOAD"), when it exists.
std::optional<std::string> user_dir(std::string_view key, std::string_view fallback);

// Single instance. `other` is true when another instance holds the lock; the message has
// then been delivered when `delivered` is true. `fd` is the held lock (-1 when none).
struct Instance {
  bool other = false;
  int fd = -1;
  bool delivered = false;
};
Instance acquire_instance(std::string_view message);
// The longest message (a deep link) one connection may carry, in bytes; a longer one is
// refused, never cut.
inline constexpr std::size_t kMaxInstanceMessage = 4096;
// Starts the "instances" listener thread: every message is sent on `out`, and each
// connection ends with a repaint request. A connection is served for 2 s at most.
void listen_instances(channel::Sender<std::string> out, std::function<void()> repaint);

// The name of the calling thread ("main" for the process's first thread, "?" when unnamed).
std::string thread_name();
void set_thread_name(const char* name);
// How long a thread started by spawn_thread lives: a task ends by itself, a service as long as
// the object that owns it (a live channel's socket), a listener (the instance socket's, a job
// worker) as long as the process or until it ends by its own rule (a job worker idle a minute);
// none of them is counted among the tasks.
enum class ThreadLife { Task, Service, Listener };
// Runs the body on a detached thread of that name, with a stack of `stack` bytes (the
// system's default size when 0). Why no thread could be started, in French words
// (stored::reason), when none was; the caller decides what that means. Throws std::bad_alloc,
// having started nothing, when memory ran out.
std::optional<std::string> spawn_thread(std::string name, std::function<void()> body,
                                        ThreadLife life = ThreadLife::Task, std::size_t stack = 0);
// The soft limit of open files. It is left as the client was started with: the programs it
// starts take it on (those that use select() break past 1,024), and the job runner keeps its
// sockets within it.
long open_file_limit();

// How many threads started by spawn_thread as tasks are still running.
int tasks_running();
// How many started as services are still running: one outlives its owner until it notices
// the owner is gone.
int services_running();


}  // namespace platform
