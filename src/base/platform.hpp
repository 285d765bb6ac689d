#pragma once
// The few operations through which the client touches the desktop and the file system
// directly: private directories, atomic writes, mapped files, links, the user's folders and
// the single-instance lock and socket. Free functions, safe from any thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/channel.hpp"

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
// Creates the directory (and parents, 0700) when missing and sets its mode to 0700.
std::string private_dir(const std::string& path);
// The private configuration and data directories.
std::string config_dir();
std::string data_dir();
// The lock ("lock") or socket ("sock") path of the single instance.
std::string runtime_path(std::string_view suffix);

// Writes every byte, retrying short writes and interruptions; false on an error.
bool write_all(int fd, std::string_view bytes);
// A fresh name for the temporary sibling that write_atomic writes through: hidden, with the
// file's name, the process id and a random part (".desktop.json.1234.5f3a….tmp").
std::string temp_path(const std::string& path);
// Replaces the file with exactly these bytes: temporary file (0600, made new, never one that
// was there), fsync, rename, fsync of the directory. A symbolic link is kept: the file at the
// end of its chain is replaced, in that file's folder; a folder there is refused (EISDIR) and
// a device, pipe or socket never replaced (errno stored::kNotAFile), before anything is made. A
// settings file held unread (stored::read) is never replaced: false, errno telling why it was
// held. Writers of one path in this process are serialised. True on success;
// on a failure errno tells why.
bool write_atomic(const std::string& path, std::string_view bytes);
// Keeps the bytes of a stored file that could not be read whole, before a save replaces it:
// "<path>.bad", else "<path>.bad.2", "<path>.bad.3"… (at most 100), so that an earlier copy is
// never overwritten; a copy that already holds these bytes is reused. The copy's path, or absent
// when none could be written.
std::optional<std::string> keep_copy(const std::string& path, std::string_view bytes);
// Hook for sealing stored secrets; adds nothing on Linux.
std::string protect(std::string_view bytes);

// A read-only view of the whole file that lives as long as the process; absent for a
// missing, unreadable or empty file.
std::optional<std::string_view> map_file(const std::string& path);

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

// True when the file or directory exists.
bool exists(const std::string& path);
// Whole file as bytes (stored::read_whole), absent when it cannot be read or holds more than
// `cap` bytes; `error`, when given, then holds why (an errno value, EFBIG past the cap, worded by
// stored::reason). A folder, a pipe or a device is no file to read, never an empty one.
std::optional<std::string> read_file(const std::string& path, std::size_t cap, int* error = nullptr);
std::string join(std::string_view a, std::string_view b);

}  // namespace platform
